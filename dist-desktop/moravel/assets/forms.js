// The Form 1040 proof: every planned year's return, line by line, with its
// state return and what-if buttons; it arrives with the result screens.
'use strict';

(function (scope) {
  scope.SV = scope.SV || {};
})(window);
