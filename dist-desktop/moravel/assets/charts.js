// The charts the result screens draw (the landmine chart, the balances
// chart) and their shared pieces; they arrive with the result screens.
'use strict';

(function (scope) {
  scope.Charts = scope.Charts || {};
})(window);
