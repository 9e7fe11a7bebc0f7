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
  // six-answer napkin first (its first question on the first screen, even
  // on a phone), then the samples and the documents. A line in the head
  // takes the reader down to those, focus and all.
  function jumpTo(text, headingId) {
    return SV.button(text, {
      class: 'link-btn',
      on: {
        click: () => {
          const heading = document.getElementById(headingId);
          heading.scrollIntoView({ behavior: 'smooth', block: 'start' });
          heading.focus({ preventScroll: true });
        },
      },
    });
  }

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
      el('header', { class: 'head head-start' }, [
        el('p', { class: 'eyebrow', text: 'Roth conversions\u00a0\u00b7 Social Security\u00a0\u00b7 Medicare IRMAA' }),
        el('h1', { class: 'title' }, ['Decades of tax, ', el('span', { class: 'grad', text: 'planned in one place' })]),
        el('p', { class: 'lede', text: 'Six answers in about a minute. Every year comes with its own line-by-line Form 1040.' }),
        el('p', { class: 'start-other' }, [
          'Or ',
          jumpTo('see a sample household', 'sv-samples-title'),
          ', or ',
          jumpTo('start from your documents', 'sv-docs-title'),
          '.',
        ]),
      ]),
      el('h2', { class: 'visually-hidden', text: 'Six answers' }),
      napkin.node,
      el('section', { class: 'card start-card', attrs: { 'aria-labelledby': 'sv-samples-title' } }, [
        el('div', { class: 'card-head' }, [
          el('h2', { attrs: { id: 'sv-samples-title', tabindex: '-1' }, text: 'See it with a sample first' }),
          el('span', { class: 'card-aside', text: SV.dropText('Hypothetical households, one click') }),
        ]),
        SV.sampleCards(),
      ]),
      el('section', { class: 'card start-card', attrs: { 'aria-labelledby': 'sv-docs-title' } }, [
        el('div', { class: 'card-head' }, [el('h2', { attrs: { id: 'sv-docs-title', tabindex: '-1' }, text: 'Start from documents' })]),
        el('p', {
          class: 'muted',
          text: 'Form 1040 (PDF), the Social Security statement (XML from ssa.gov) and brokerage lots (CSV). Read here; every figure is shown for confirmation.',
        }),
        SV.docsBox(),
      ]),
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
    await SV.download(SV.pdf.planName((S.rep.action || {}).year || SV.YEAR, S.h), bytes, 'application/pdf');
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

// ===========================================================================
// "Big decisions": irreversible one-time choices, each version of the
// household planned start to finish with its own best plan, side by side.
(function (scope) {
  const SV = scope.SV;
  const S = SV.S;
  const { el, money, signed, compact, pct } = SV;
  const YEAR = SV.YEAR;

  const DECISIONS = [
    ['lump', 'Pension: lump sum or annuity'],
    ['nua', 'Employer stock (NUA)'],
    ['nqdc', 'Deferred comp payout'],
    ['rental', 'Rental: sell or hold'],
    ['move', 'Moving states'],
    ['widow', 'Widow shield & bear markets'],
  ];

  const copyOf = (x) => JSON.parse(JSON.stringify(x));
  const num = (x) => Number(x) || 0;
  const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

  // ---------------------------------------------------------------------
  // The panels' inputs as first shown. Money the household doesn't hold
  // (an offer, a statement's figures) starts empty (null): a panel plans
  // nothing until those are typed, so no figure on it is made up.

  function startInputs(panel, h) {
    const first = (h.people || [])[0] || {};
    if (panel === 'lump') {
      const p = (h.pensions || [])[0];
      return {
        amount: p ? num(p.amount) : null,
        start: p ? num(p.start_age) : 65,
        raise: p ? num(p.cola) * 100 : 0,
        survivor: p ? num(p.survivor) * 100 : 50,
        lump: null,
        owner: 0,
      };
    }
    if (panel === 'nua') return { stock: null, basis: null, owner: 0, leave: YEAR - num(first.birth_year) };
    if (panel === 'nqdc') return { balance: null, year: YEAR + 1, years: 5 };
    if (panel === 'rental') {
      const q = (h.property || [])[0];
      return {
        value: q ? num(q.value) : null,
        basis: q ? num(q.basis) : null,
        depreciation: q ? num(q.depreciation) : null,
        depYear: q ? num(q.dep_year) : null,
        rent: q ? num(q.rent) : null,
        growth: 3,
        year: YEAR + 1,
      };
    }
    if (panel === 'move') return { to: h.state === 'FL' ? 'TN' : 'FL' };
    return {};
  }

  // ---------------------------------------------------------------------
  // The versions each panel plans: [{name, household}], every household a
  // copy of the current one.

  // The brokerage total as the engine splits it when there are no lots, so
  // a version that adds a lot keeps the same brokerage as one that doesn't.
  function splitLots(h) {
    const total = num(h.taxable);
    if (total <= 0) return [];
    const g = clamp(num(h.gain_share), 0, 0.98);
    const weights = [0.3, 0.4, 0.3];
    const shares = [g * 0.35, g, g * 1.5].map((s) => Math.min(s, 0.95));
    const average = weights.reduce((sum, w, i) => sum + w * shares[i], 0);
    const k = average > 0 ? g / average : 0;
    return weights.map((w, i) => {
      const value = total * w;
      return { value: Math.round(value), basis: Math.round(value * (1 - Math.min(shares[i] * k, 0.97))), short: false, old: false, er: 0 };
    });
  }

  const withEvents = (h, added) => [...copyOf(h.events || []), ...added];

  function lumpVersions(h, v) {
    const others = (h.pensions || []).slice(1);
    const annuity = copyOf(h);
    annuity.pensions = [
      ...copyOf(others),
      { owner: v.owner, amount: v.amount, start_age: v.start, cola: v.raise / 100, survivor: v.survivor / 100, taxable: 1 },
    ];
    const rolled = copyOf(h);
    rolled.pensions = copyOf(others);
    rolled.people[v.owner].pretax = num(rolled.people[v.owner].pretax) + v.lump;
    return [
      { name: 'Annuity: ' + money(v.amount) + '/yr', household: annuity },
      { name: 'Lump sum: ' + compact(v.lump) + ' rolled to an IRA', household: rolled },
    ];
  }

  function nuaVersions(h, v) {
    const roll = copyOf(h);
    roll.people[v.owner].pretax = Math.max(num(roll.people[v.owner].pretax), v.stock);
    const out = copyOf(h);
    const owner = out.people[v.owner];
    owner.pretax = Math.max(0, num(owner.pretax) - v.stock);
    const lots = h.lots && h.lots.length ? copyOf(h.lots) : splitLots(h);
    out.lots = [...lots, { value: v.stock, basis: v.basis, short: false, old: false, er: 0, nostep: true }];
    out.taxable = num(out.taxable) + v.stock;
    // Leaving the job before 55 takes the 10% penalty on the basis before 59½.
    const penalty = v.leave < 55 && YEAR - num(owner.birth_year) < 59.5;
    out.events = withEvents(h, [
      { kind: 'income', year: YEAR, years: 1, amount: v.basis, label: 'NUA: cost basis taxed' },
      { kind: 'expense', year: YEAR, years: 1, amount: v.basis + (penalty ? v.basis * 0.1 : 0), label: 'NUA: basis is not cash' },
    ]);
    return [
      { name: 'Roll the stock into an IRA', household: roll },
      { name: 'Take the stock out (NUA)', household: out },
    ];
  }

  const installmentYears = (years) => clamp(Math.round(num(years)), 2, 15);

  function nqdcVersions(h, v) {
    const year = Math.round(v.year);
    const years = installmentYears(v.years);
    const lump = copyOf(h);
    lump.events = withEvents(h, [{ kind: 'income', year, years: 1, amount: v.balance, label: 'Deferred comp, lump sum' }]);
    const spread = copyOf(h);
    spread.events = withEvents(h, [{ kind: 'income', year, years, amount: v.balance / years, label: 'Deferred comp, installments' }]);
    return [
      { name: 'Lump sum in ' + year, household: lump },
      { name: years + ' yearly installments', household: spread },
    ];
  }

  function rentalVersions(h, v) {
    const year = Math.round(v.year);
    const version = (sellYear) => {
      const x = copyOf(h);
      x.property = [
        { owner: 0, value: v.value, basis: v.basis, depreciation: num(v.depreciation), dep_year: num(v.depYear), rent: num(v.rent), growth: v.growth / 100, sale_cost: 0.06, sell_year: sellYear },
      ];
      return x;
    };
    return [
      { name: 'Hold for the step-up at death', household: version(0) },
      { name: 'Sell in ' + year, household: version(year) },
    ];
  }

  const MOVE_YEARS = [0, 1, 3, 5].map((k) => YEAR + k);

  function moveVersions(h, v) {
    const stays = (h.events || []).filter((e) => !e || e.kind !== 'move');
    return [
      { name: 'Stay in ' + SV.stateName(h.state), household: copyOf(h) },
      ...MOVE_YEARS.map((year) => {
        const x = copyOf(h);
        x.events = [...copyOf(stays), { kind: 'move', year, years: 1, amount: 0, state: v.to, label: 'Move' }];
        return { name: 'Move in ' + year, household: x };
      }),
    ];
  }

  const VERSIONS = { lump: lumpVersions, nua: nuaVersions, nqdc: nqdcVersions, rental: rentalVersions, move: moveVersions };

  // ---------------------------------------------------------------------
  // Reading the answers

  // The version with the highest value (the first on ties), and the
  // verdict: {same, best, gap, share}.
  function verdict(versions, results) {
    let best = 0;
    results.forEach((r, i) => {
      if (num(r.value) > num(results[best].value)) best = i;
    });
    const top = num(results[best].value);
    const gap = top - Math.min(...results.map((r) => num(r.value)));
    return { best, gap, share: gap / Math.max(Math.abs(top), 1), same: gap < 0.01 * Math.abs(top), name: versions[best].name };
  }

  function verdictBanner(v, note) {
    const lead = v.same
      ? [el('strong', { text: 'About the same for the family. ' }),
         v.name + ' comes out ' + money(v.gap) + ' ahead over the whole retirement, ' + pct(v.share, 1) +
           ' of what the family keeps: a small change in returns or tax law could reverse it, so the other rows above may decide it.']
      : [el('strong', { text: v.name + ': ' + signed(v.gap) + ' more for the family' }),
         ' in this hypothetical projection, each version with its own best plan of conversions and claims.'];
    return el('div', { class: 'banner elx-verdict ' + (v.same ? 'banner-neutral' : 'banner-good') }, [
      SV.icon(v.same ? 'info' : 'ok'),
      el('p', {}, [...lead, ' ' + note]),
    ]);
  }

  function comparisonTable(versions, results, best) {
    const h = S.h;
    const rows = [['Family keeps at the end (after every tax)', (r) => money(r.value), true]];
    if (h.married && (h.people || []).length >= 2) {
      const names = (S.rep && S.rep.names) || ['You', 'Spouse'];
      const age = Math.floor(num(h.opts && h.opts.widow_age) || 75);
      [0, 1].forEach((i) => {
        // A case that can't happen (that age past the plan's lifespan) is
        // 0 in every version: no row.
        if (results.every((r) => !num((r.widow || [])[i]) && !num((r.widow_short || [])[i]))) return;
        rows.push([
          'If ' + SV.says(names[i], 'dies', 'die') + ' at ' + age,
          (r) => (num((r.widow_short || [])[i]) > 0 ? 'Runs short in ' + r.widow_short[i] : money((r.widow || [])[i])),
        ]);
      });
    }
    rows.push(
      ['Lifetime federal and state tax', (r) => money(r.taxes)],
      ['Medicare surcharges', (r) => money(r.irmaa)],
      [YEAR + ' tax', (r) => money(r.first_tax)],
      ['Money runs short', (r) => (num(r.first_short) > 0 ? String(r.first_short) : 'Never')],
    );
    return el('div', { class: 'table-wrap' }, [
      el('table', { class: 'compare elx-table' }, [
        el('thead', {}, [
          el('tr', {}, [
            el('th', { attrs: { scope: 'col' } }, [el('span', { class: 'visually-hidden', text: 'Result' })]),
            ...versions.map((v, i) => el('th', { attrs: { scope: 'col' } }, [v.name, i === best && SV.chip('good', 'Higher')])),
          ]),
        ]),
        el('tbody', {}, rows.map(([label, cell, strong]) =>
          el('tr', {}, [
            el('th', { attrs: { scope: 'row' }, text: label }),
            ...results.map((r, i) =>
              el('td', { class: 'fig' + (strong ? ' elx-strong' : '') }, [
                // Phones show no column headings: the mark goes with the figure.
                strong && i === best && el('span', { class: 'chip chip-good elx-higher', text: 'Higher' }),
                cell(r),
              ])),
          ]))),
      ]),
    ]);
  }

  // ---------------------------------------------------------------------
  // Comparisons: one "compare" request per new set of versions. Answers
  // are kept per panel with the versions they answer and the planning run
  // they belong to; only the one the screen still shows is drawn.

  const cache = {}; // panel → {sig, results}
  const pending = {}; // panel → {sig}, the request the panel waits for
  let shown = null; // {panel, sig, slot, versions, note}

  function paintResults(target, results) {
    const v = verdict(target.versions, results);
    target.slot.replaceChildren(comparisonTable(target.versions, results, v.best), verdictBanner(v, target.note));
  }

  function compare(panel, versions, slot, note) {
    const variants = versions.map((v) => SV.engineInput(v.household));
    const sig = JSON.stringify(variants) + '#' + S.gen;
    shown = { panel, sig, slot, versions, note };
    const hit = cache[panel];
    if (hit && hit.sig === sig) {
      paintResults(shown, hit.results);
      return;
    }
    slot.replaceChildren(
      el('p', { class: 'elx-status', attrs: { role: 'status' } }, [
        el('span', { class: 'spinner', attrs: { 'aria-hidden': 'true' } }),
        'Planning ' + versions.length + ' versions of the whole retirement\u2026',
      ]),
    );
    if (pending[panel] && pending[panel].sig === sig) return;
    const job = { sig };
    pending[panel] = job;
    const wanted = () => shown && shown.panel === panel && shown.sig === sig && shown.slot.isConnected;
    scope.Engine.compare(variants, 'quick', 'cmp').then(
      (results) => {
        if (pending[panel] !== job) return;
        delete pending[panel];
        cache[panel] = { sig, results };
        if (wanted()) paintResults(shown, results);
      },
      (e) => {
        if (pending[panel] === job) delete pending[panel];
        if (e && e.superseded) return;
        if (wanted()) shown.slot.replaceChildren(el('p', { class: 'muted', text: (e && e.message) || 'The comparison failed.' }));
      },
    );
  }

  // ---------------------------------------------------------------------
  // Drawing

  // Kept for the page's life: the chosen decision, what is typed in each
  // panel, and what each panel last compared.
  let chosen = 'lump';
  const typed = {};
  const used = {};
  // The box that had the focus when a new answer redrew the screen.
  let focusKept = null;

  const PANELS = {
    lump: {
      sub: 'A pension offered as a monthly annuity or a one-time lump sum. The lump sum is assumed rolled directly into an IRA (no tax at rollover).',
      fields: [
        ['amount', 'Annuity per year when it starts', 'money'],
        ['lump', 'Lump sum offered', 'money'],
        ['start', 'Annuity starts at age', 'years'],
        ['raise', 'Yearly raise (COLA)', 'pct'],
        ['survivor', 'Survivor share', 'pct'],
      ],
      note: "The lump sum rolled straight into an IRA isn't taxed until it comes out; the annuity is taxed as it is paid.",
      needs: ['amount', 'lump'],
      lacks: (h) => !(h.pensions || []).length && 'Your numbers list no pension.',
    },
    nua: {
      sub: 'Employer stock inside a 401(k): roll it into an IRA (everything taxed as ordinary income later) or distribute the shares under the net-unrealized-appreciation rules (IRC 402(e)(4)) after a lump-sum distribution of the whole plan.',
      fields: [
        ['stock', 'Employer stock value in the 401(k)', 'money'],
        ['basis', "Its cost basis (the plan's statement)", 'money'],
        ['leave', 'Age when leaving the job', 'years', 'Leaving before 55: the basis also owes the 10% penalty before 59\u00bd.'],
      ],
      note: 'With NUA the cost basis is taxed now as ordinary income; the growth is taxed later at long-term capital gain rates, and gets no step-up at death.',
      needs: ['stock', 'basis'],
    },
    nqdc: {
      sub: 'A non-qualified deferred compensation balance paid out at separation: all at once, or in installments across lower-income years.',
      fields: [
        ['balance', 'Deferred balance', 'money'],
        ['year', 'First payout year', 'year'],
        ['years', 'Installment years', 'years'],
      ],
      note: "Deferred pay is ordinary income when paid; the payout election usually can't be changed later (IRC 409A).",
      needs: ['balance'],
    },
    rental: {
      sub: 'A rental property: sell it (depreciation recapture and capital gains) or keep collecting rent and pass it on with a stepped-up basis.',
      fields: [
        ['value', 'Value today', 'money'],
        ['basis', 'Adjusted basis today', 'money', 'Purchase price plus improvements, less depreciation taken.'],
        ['depreciation', 'Depreciation taken so far', 'money'],
        ['depYear', 'Depreciation each further year', 'money'],
        ['rent', 'Net rent per year (before depreciation)', 'signed money'],
        ['growth', 'Yearly change in value', 'pct'],
        ['year', 'Year it would be sold', 'year'],
      ],
      note: 'Selling taxes the depreciation taken (unrecaptured section 1250 gain) at up to 25%, the rest at 0/15/20% plus the 3.8% surtax; held until death, the basis steps up and both disappear.',
      needs: ['value', 'basis'],
      lacks: (h) => !(h.property || []).length && 'Your numbers list no rental property.',
    },
    move: {
      sub: 'The same household moving to another state in different years: often the right move is to convert after arriving.',
      fields: [['to', 'Moving to', 'state']],
      button: 'Compare years',
      note: 'Taxes follow the new state from January of the move year; the conversions are re-planned around each date.',
    },
  };

  function inputBox(panel, [key, , kind]) {
    const id = 'sv-elx-' + panel + '-' + key;
    const values = typed[panel];
    const write = (v) => (values[key] = v);
    const { moneyInput, numInput, selectInput, STATE_OPTIONS } = SV.ui;
    // A figure the panel waits for reads as missing, not as a zero.
    const placeholder = (PANELS[panel].needs || []).includes(key) ? 'Not entered' : undefined;
    if (kind === 'money' || kind === 'signed money') return moneyInput(values[key], write, { id, signed: kind === 'signed money', placeholder });
    if (kind === 'pct') return numInput(values[key], write, { id, after: '%', decimals: 2 });
    if (kind === 'years') return numInput(values[key], write, { id, after: 'years', decimals: 2 });
    if (kind === 'year') return numInput(values[key], write, { id, decimals: 0 });
    return selectInput(STATE_OPTIONS, values[key], write, { id });
  }

  function drawPanel(panel) {
    const about = PANELS[panel];
    const slot = el('div', { class: 'elx-result' });
    const boxes = {};
    const fields = about.fields.map((f) => {
      boxes[f[0]] = inputBox(panel, f);
      return SV.ui.field(f[1], boxes[f[0]], f[3]);
    });
    const run = () => {
      const missing = (about.needs || []).filter((key) => used[panel][key] === null);
      if (!missing.length) return compare(panel, VERSIONS[panel](S.h, used[panel]), slot, about.note);
      shown = null;
      const names = missing.map((key) => '\u201c' + about.fields.find((f) => f[0] === key)[1] + '\u201d');
      const lacks = about.lacks && about.lacks(S.h);
      slot.replaceChildren(
        el('p', { class: 'elx-wait', attrs: { role: 'status' } }, [
          (lacks ? lacks + ' ' : '') + 'Type ' + names.join(' and ') + ' above and press ' + (about.button || 'Compare') + ': nothing is planned until then.',
        ]),
      );
    };
    const press = () => {
      if (panel === 'nqdc') {
        typed.nqdc.years = installmentYears(typed.nqdc.years);
        boxes.years.set(typed.nqdc.years);
      }
      used[panel] = { ...typed[panel] };
      run();
    };
    const node = el('div', { class: 'elx-panel' }, [
      el('p', { class: 'muted elx-sub', text: about.sub }),
      el('div', { class: 'elx-fields' }, fields),
      el('div', { class: 'actions' }, [SV.button(about.button || 'Compare', { class: 'btn btn-primary', attrs: { id: 'sv-elx-' + panel + '-go' }, on: { click: press } })]),
      slot,
    ]);
    return { node, run };
  }

  function bearSentence(bt) {
    if (!bt) return el('p', { class: 'muted', text: 'Testing against market history\u2026' });
    const bear = bt.bear || {};
    if (!(num(bear.windows) > 0)) return el('p', { text: 'No historical sequence in range had a 15% drop during a conversion year.' });
    const median = num(bear.median_gain);
    return el('p', {
      text:
        'In ' + bear.windows + ' of the ' + bt.total + ' historical sequences since ' + bt.first +
        ' a year fell 15% or more. Converting half again as much right after it helped in ' + bear.better + ' of them' +
        (Math.abs(median) < 500 ? ', and in a typical one it made little difference' : '; the median change was ' + signed(median) + ' for the family') + '.',
    });
  }

  function drawWidow(rep) {
    const h = S.h;
    const age = Math.floor(num(h.opts && h.opts.widow_age) || 75);
    const box = el('input', { attrs: { type: 'checkbox', id: 'sv-elx-widow-on' } });
    box.checked = !!(h.opts && h.opts.widow);
    box.addEventListener('change', () => SV.update((x) => (x.opts.widow = box.checked)));
    const cases = rep.widow || [];
    const best = (rep.strategies || [])[0] || {};
    const row = (name, value, delta) =>
      el('tr', {}, [el('th', { attrs: { scope: 'row' }, text: name }), el('td', { class: 'fig', text: compact(value) }), el('td', { class: 'fig', text: signed(delta) })]);
    const table = cases.length
      ? el('div', { class: 'table-wrap' }, [
          el('table', { class: 'compare elx-widow-table' }, [
            el('thead', {}, [el('tr', {}, ['Case', 'Family keeps', 'vs. Required withdrawals only'].map((t) => el('th', { attrs: { scope: 'col' }, text: t })))]),
            el('tbody', {}, [
              row('Both live to the plan age', best.value, (rep.summary || {}).vs_nothing),
              ...cases.map((c) => row(c.name, c.value, c.delta)),
            ]),
          ]),
        ])
      : el('p', { class: 'muted', text: 'Single household: no widow case.' });
    const node = el('div', { class: 'elx-panel' }, [
      el('div', { class: 'field field-check' }, [
        el('label', { class: 'check' }, [
          box,
          el('span', {}, [
            el('strong', { text: 'Widow-Shield mode. ' }),
            'Plan as if either spouse might die at ' + age + ': the survivor files single with half the brackets and Medicare lines, so the plan converts more while both file jointly.',
          ]),
        ]),
      ]),
      table,
      el('h3', { class: 'elx-heading', text: 'Bear-market conversions' }),
      bearSentence(S.bt),
    ]);
    return { node, run: () => {} };
  }

  function decisionBar(onPick) {
    const bar = el('div', { class: 'elx-bar', attrs: { role: 'group', 'aria-labelledby': 'sv-elx-decision' } },
      DECISIONS.map(([key, label]) =>
        SV.button(label, { class: 'seg-btn elx-choice', attrs: { id: 'sv-elx-pick-' + key, 'aria-pressed': String(key === chosen) }, on: { click: () => onPick(key) } })));
    // An edge fades while there is more of the row beyond it.
    const edges = () => {
      bar.classList.toggle('fade-start', bar.scrollLeft > 4);
      bar.classList.toggle('fade-end', bar.scrollLeft + bar.clientWidth < bar.scrollWidth - 4);
    };
    bar.addEventListener('scroll', edges, { passive: true });
    new scope.ResizeObserver(edges).observe(bar);
    // The chosen decision stays in view without moving the page.
    scope.requestAnimationFrame(() => {
      const picked = bar.querySelector('[aria-pressed="true"]');
      if (picked && bar.scrollWidth > bar.clientWidth) bar.scrollLeft = picked.offsetLeft - bar.offsetLeft - (bar.clientWidth - picked.offsetWidth) / 2;
      edges();
    });
    return el('div', { class: 'elx-choose' }, [el('p', { class: 'choice-label', attrs: { id: 'sv-elx-decision' }, text: 'Decision' }), bar]);
  }

  function drawElections(main, rep, cleanup) {
    if (!typed[chosen]) {
      typed[chosen] = startInputs(chosen, S.h);
      used[chosen] = { ...typed[chosen] };
    }
    const panel = chosen === 'widow' ? drawWidow(rep) : drawPanel(chosen);
    const label = DECISIONS.find(([key]) => key === chosen)[1];
    main.append(
      el('section', { class: 'screen screen-elections' }, [
        el('header', { class: 'head' }, [
          el('p', { class: 'eyebrow', text: 'Irreversible decisions' }),
          el('h1', { class: 'title', text: 'The big one-time choices' }),
          el('p', {
            class: 'lede',
            text: 'Each choice is planned twice, start to finish, and both versions are run through the line-by-line Form 1040 simulator: the whole retirement each way, the widow cases too.',
          }),
        ]),
        decisionBar((key) => {
          chosen = key;
          SV.rerender();
        }),
        el('section', { class: 'card elx-card', attrs: { 'aria-labelledby': 'sv-elx-title' } }, [
          el('div', { class: 'card-head' }, [el('h2', { attrs: { id: 'sv-elx-title' }, text: label })]),
          panel.node,
        ]),
      ]),
    );
    panel.run();
    if (focusKept) {
      const again = scope.document.getElementById(focusKept.id);
      if (again) {
        again.focus();
        if (focusKept.start !== null && typeof again.setSelectionRange === 'function') again.setSelectionRange(focusKept.start, focusKept.end);
      }
      focusKept = null;
    }
    cleanup.push(() => {
      const active = scope.document.activeElement;
      focusKept = active && active.id && active.id.startsWith('sv-elx-') && main.contains(active)
        ? { id: active.id, start: active.selectionStart ?? null, end: active.selectionEnd ?? null }
        : null;
    });
  }

  SV.screens.elections = SV.resultScreen(drawElections);
  // The rules behind the versions and the verdict, for the page's tests.
  SV.decisions = { startInputs, splitLots, versions: VERSIONS, verdict, installmentYears };
})(window);
