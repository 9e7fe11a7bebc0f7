// Sample households: one-click hypothetical families that show the planner
// at work before anyone types a figure. The app module registers its own;
// loading one puts the user's figures aside until "Back to my numbers".
'use strict';

(function (scope) {
  const SV = scope.SV;
  const samples = [];

  // A person of the sample table: the blank person of that age, born in the
  // given month, with the figures named.
  function samplePerson({ age, month, ...figures }) {
    return { ...SV.blankPerson(age), ...(month ? { birth_month: month } : {}), ...figures };
  }

  // Registers a sample: {id, title, line, household(): the figures laid
  // over the blank household, ages: [a, b], people: [...]}.
  function addSample({ id, title, line, people, ui, ...figures }) {
    const blank = SV.blankHousehold();
    const household = {
      ...blank,
      ...figures,
      people: people.map(samplePerson),
      opts: { ...blank.opts, ...(figures.opts || {}) },
      ui: {
        brand: scope.BRAND.id,
        sample: true,
        from_sample: true,
        split: 'mine',
        profit: 'half',
        ...ui,
      },
    };
    samples.push({ id, title, line, household });
  }

  function sample(id) {
    return samples.find((s) => s.id === id) || samples[0];
  }

  // Loads a deep copy of the sample (or the first) and shows the home screen.
  function loadSample(id) {
    const chosen = sample(id);
    SV.stashOwn();
    SV.load(JSON.parse(JSON.stringify(chosen.household)));
    SV.go(scope.BRAND.app.home);
  }

  function sampleCards() {
    const { el, icon } = SV;
    return el(
      'div',
      { class: 'sample-cards' },
      samples.map((s) =>
        el('button', { class: 'sample-card', attrs: { type: 'button' }, on: { click: () => loadSample(s.id) } }, [
          icon('spark'),
          el('span', { class: 'sample-title', text: s.title }),
          el('span', { class: 'sample-line', text: s.line }),
          el('span', { class: 'sample-go' }, ['See the live result ', icon('arrow')]),
        ]),
      ),
    );
  }

  Object.assign(SV, { addSample, sample, loadSample, sampleCards, samples });
})(window);
