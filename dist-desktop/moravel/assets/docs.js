// Reading the household's own documents. For now: files let go anywhere on
// the window, which open sealed files in the open dialog and hand any other
// document to the drop box on screen.
'use strict';

(function (scope) {
  const SVDocs = (scope.SVDocs = scope.SVDocs || {});

  // files: File objects, or {name, text} records from the desktop host.
  SVDocs.dropAnywhere = function dropAnywhere(files) {
    const sealed = files.find((file) => /\.selvane$/i.test(file.name || ''));
    if (sealed) {
      scope.SV.openVault(sealed);
      return;
    }
    const box = scope.document.querySelector('[data-drop]');
    if (box) box.dispatchEvent(new CustomEvent('sv-drop', { detail: files }));
  };
})(window);
