// The inputs and the napkin ("Your numbers"); they register in SV.screens
// when they arrive.
'use strict';

(function (scope) {
  scope.SV = scope.SV || {};
})(window);
