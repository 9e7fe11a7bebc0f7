// The screens drawn from the plan and the household: they register their
// drawing functions in SV.screens when they arrive.
'use strict';

(function (scope) {
  scope.SV = scope.SV || {};
})(window);
