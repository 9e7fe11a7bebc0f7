// This app's own module: its three sample households and its start screen,
// where first-time users land.
'use strict';

(function (scope) {
  const SV = scope.SV;

  SV.addSample({
    id: 'tom',
    title: 'Tom and Linda, 63 and 61',
    line: '$2.4M pre-tax, $900K brokerage, retiring now. Georgia.',
    state: 'GA',
    married: true,
    people: [
      { name: 'Tom', age: 63, month: 4, pretax: 1600000, roth: 100000, pia: 3600 },
      { name: 'Linda', age: 61, month: 9, pretax: 800000, roth: 50000, pia: 2000 },
    ],
    spend_month: 11000,
    taxable: 900000,
    gain_share: 0.5,
    cash: 100000,
    giving: 6000,
    ui: { ages: [63, 61] },
  });

  SV.addSample({
    id: 'ken',
    title: 'Ken and Janet, 66 and 64',
    line: '$2.6M pre-tax: a large required-withdrawal bill ahead, widow shield on. Texas.',
    state: 'TX',
    married: true,
    people: [
      { name: 'Ken', age: 66, month: 6, pretax: 1800000, roth: 60000, pia: 3900 },
      { name: 'Janet', age: 64, month: 10, pretax: 800000, roth: 40000, pia: 2200 },
    ],
    spend_month: 13000,
    taxable: 400000,
    gain_share: 0.5,
    cash: 100000,
    giving: 10000,
    opts: { widow: true },
    ui: { ages: [66, 64] },
  });

  SV.addSample({
    id: 'ruth',
    title: 'Ruth, 68',
    line: 'Widowed, a small pension, $1.2M IRA and charity gifts. California.',
    state: 'CA',
    married: false,
    // The second person is not planned: the household is single.
    people: [{ name: 'Ruth', age: 68, month: 2, pretax: 1200000, roth: 0, pia: 2800 }, { age: 66 }],
    spend_month: 6500,
    taxable: 300000,
    gain_share: 0.7,
    cash: 50000,
    giving: 8000,
    pensions: [{ owner: 0, amount: 18000, start_age: 62, cola: 0, survivor: 0, taxable: 1 }],
    ui: { ages: [68, 66], profit: 'deep' },
  });

  // The start screen: the way back to a plan in progress, the head, the
  // samples, the documents and the six-answer napkin.
  function drawStart(main) {
    const { el } = SV;
    const S = SV.S;
    const own = SV.isReady() && !S.h.ui.sample;
    const napkin = SV.napkin();
    const screen = el('section', { class: 'screen screen-start' }, [
      own &&
        el('div', { class: 'banner banner-good' }, [
          SV.icon('ok'),
          el('p', {}, ['The plan is still here. ', el('a', { attrs: { href: '#/overview' }, text: 'Continue where you left off' }), '.']),
        ]),
      el('header', { class: 'head' }, [
        el('p', { class: 'eyebrow', text: 'Roth conversions \u00b7 Social Security \u00b7 Medicare IRMAA' }),
        el('h1', { class: 'title' }, ['Decades of tax, ', el('span', { class: 'grad', text: 'planned in one place' })]),
        el('p', {
          class: 'lede',
          text: "Six answers in about a minute, or start from last year's return, the Social Security statement and a brokerage export. Every year comes with its own line-by-line Form 1040.",
        }),
      ]),
      el('section', { class: 'card', attrs: { 'aria-labelledby': 'sv-samples-title' } }, [
        el('div', { class: 'card-head' }, [
          el('h2', { attrs: { id: 'sv-samples-title' }, text: 'See it with a sample first' }),
          el('span', { class: 'card-aside', text: SV.dropText('Hypothetical households, one click') }),
        ]),
        SV.sampleCards(),
      ]),
      el('section', { class: 'card', attrs: { 'aria-labelledby': 'sv-docs-title' } }, [
        el('div', { class: 'card-head' }, [el('h2', { attrs: { id: 'sv-docs-title' }, text: 'Start from documents' })]),
        el('p', {
          class: 'muted',
          text: 'Form 1040 (PDF), the Social Security statement (XML from ssa.gov) and brokerage lots (CSV). Read here; every figure is shown for confirmation.',
        }),
        SV.docsBox(),
      ]),
      el('h2', { class: 'napkin-title', text: 'Or the 60-second napkin version' }),
      napkin.node,
    ]);
    main.append(screen);
    // The screen's view is the napkin's: its live answer repaints on every
    // result.
    return { refresh: napkin.refresh };
  }

  SV.screens.start = drawStart;
})(window);

// ---------------------------------------------------------------------------
// The full multi-year plan as a PDF, and its card after the checklist's
// steps.
(function (scope) {
  const SV = scope.SV;

  // Made from the answers already on screen; nothing without a report.
  async function planPdf() {
    const S = SV.S;
    if (!S.rep) return;
    const bytes = SV.pdf.planDocument({ rep: S.rep, h: S.h, bt: S.bt, date: new Date() }).build();
    await SV.download(SV.pdf.planName((S.rep.action || {}).year || SV.YEAR), bytes, 'application/pdf');
  }
  SV.planPdf = planPdf;

  SV.checklistCards.push(() =>
    SV.card('The full multi-year plan', null, [
      SV.el('p', {
        class: 'muted',
        text: "Every year's conversion, withdrawal, tax and Medicare tier, the comparison with the usual rules, and the reasoning, in one PDF.",
      }),
      SV.handoutButton('Download the full plan (PDF)', planPdf),
    ]),
  );
})(window);
