// This app's identity: name, words, logo, colours and the screens it offers.
'use strict';

(function (scope) {
  const BRAND = Object.freeze({
    id: 'moravel',
    name: 'Kestrova',
    tagline: 'Roth conversions, Social Security timing and Medicare cliffs, planned for decades.',
    // Three steps up on a base line, in a 24-unit box.
    mark: Object.freeze(['M4 4.5h5v5h5v5h6', 'M4 19.5h16']),
    colors: Object.freeze({
      a: '#154b78', b: '#1f78c8', c: '#25aebb',
      a_d: '#5b9ae0', b_d: '#58a6f2', c_d: '#45cfd9',
    }),
    app: Object.freeze({
      home: 'overview',
      scripts: Object.freeze(['moravel.js']),
      tabs: Object.freeze([
        Object.freeze({ id: 'overview', name: 'Overview', short: 'Overview', icon: 'overview' }),
        Object.freeze({ id: 'map', name: 'Landmine map', short: 'Map', icon: 'map' }),
        Object.freeze({ id: 'life', name: 'Lifetime', short: 'Lifetime', icon: 'life' }),
        Object.freeze({ id: 'elections', name: 'Big decisions', short: 'Decisions', icon: 'spark' }),
        Object.freeze({ id: 'proof', name: 'Form 1040 proof', short: 'Proof', icon: 'proof' }),
        Object.freeze({ id: 'checklist', name: 'Checklist', short: 'Checklist', icon: 'check' }),
      ]),
      sections: Object.freeze([
        'docs', 'people', 'money', 'pensions', 'spending', 'health', 'prior', 'events', 'assume', 'options',
      ]),
    }),
  });

  if (typeof module === 'object' && module.exports) module.exports = { BRAND };
  else scope.BRAND = BRAND;
})(typeof window === 'object' ? window : globalThis);
