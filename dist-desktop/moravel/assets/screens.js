// The result screens: overview, landmine map, lifetime and the proof; they
// register in SV.screens when they arrive.
'use strict';

(function (scope) {
  scope.SV = scope.SV || {};
})(window);
