// The PDF writer for the handouts; it arrives with them.
'use strict';

(function (scope) {
  scope.SV = scope.SV || {};
})(window);
