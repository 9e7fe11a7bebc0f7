// The screens drawn from the plan and the household: they register their
// drawing functions in SV.screens when they arrive.
'use strict';

(function (scope) {
  scope.SV = scope.SV || {};
})(window);

// ---------------------------------------------------------------------------
// The result screens: the overview, the landmine map and the lifetime view,
// and the pieces they share with the proof screen and the app module. Every
// one is live: a new answer (quick plan, full plan, backtest) redraws it
// whole, so no screen mixes figures from two runs.
(function (scope) {
  const SV = scope.SV;
  const Charts = scope.Charts;
  const { el, icon, button, money, signed, pct, compact, cap } = SV;
  const S = SV.S;

  // States with no income-tax return to file.
  const NO_TAX = ['AK', 'FL', 'NV', 'NH', 'SD', 'TN', 'TX', 'WY'];

  // The state's name: the inputs' table when present, else the report's
  // state note, which always starts with it ("Georgia: ...").
  function stateName(rep) {
    const code = S.h.state;
    if (typeof SV.stateName === 'function' && SV.stateName(code)) return SV.stateName(code);
    const note = rep && rep.notes && rep.notes[0];
    const at = note ? note.indexOf(':') : -1;
    return at > 0 ? note.slice(0, at) : code;
  }
  const noIncomeTax = () => NO_TAX.includes(S.h.state);

  function returnsPhrase(rep) {
    const name = stateName(rep);
    return noIncomeTax() ? 'a line-by-line Form 1040 (' + name + ' has no income tax)' : 'a line-by-line Form 1040 and ' + name + ' return';
  }

  // A yearly row's amount in today's dollars.
  const today = (row, key) => (Number(row[key]) || 0) / (Number(row.idx) || 1);

  // ---------------------------------------------------------------------
  // Shared pieces

  function head(eyebrow, title, lede, extra) {
    return el('header', { class: 'head' }, [
      el('p', { class: 'eyebrow', text: eyebrow }),
      el('h1', { class: 'title', text: title }),
      lede && el('p', { class: 'lede', text: lede }),
      extra,
    ]);
  }

  function card(title, aside, children, extraClass) {
    return el('section', { class: 'card' + (extraClass ? ' ' + extraClass : '') }, [
      el('div', { class: 'card-head' }, [el('h2', { text: title }), aside && el('span', { class: 'card-aside', text: aside })]),
      ...children,
    ]);
  }

  // kind: good, warn, bad or wait (a spinner).
  function chip(kind, text, href, title) {
    const mark = kind === 'wait' ? el('span', { class: 'spinner', attrs: { 'aria-hidden': 'true' } }) : icon(kind === 'good' ? 'ok' : kind === 'bad' ? 'warn' : 'info');
    return el(href ? 'a' : 'span', { class: 'chip chip-' + kind, attrs: { href, title } }, [mark, el('span', { text })]);
  }

  const BARS = [38, 62, 50, 74, 58, 86, 66, 48, 70, 54, 80, 60];

  // Before the first report: the error card, or a skeleton of the screen.
  function waiting(text) {
    if (S.error) {
      return el('section', { class: 'screen waiting' }, [
        el('div', { class: 'card error-card', attrs: { role: 'alert' } }, [
          el('h2', { text: 'The plan could not be worked out' }),
          el('p', { text: S.error }),
          el('div', { class: 'actions' }, [
            button('Try again', { class: 'btn btn-primary', on: { click: () => SV.plan() } }),
            el('a', { class: 'btn', attrs: { href: '#/numbers' }, text: 'Check your numbers' }),
          ]),
        ]),
      ]);
    }
    return el('section', { class: 'screen waiting skeleton', attrs: { 'aria-busy': 'true' } }, [
      el('div', { class: 'skel-bar skel-eyebrow' }),
      el('div', { class: 'skel-bar skel-title' }),
      el('div', { class: 'skel-cards' }, [el('div', { class: 'skel-card' }), el('div', { class: 'skel-card' }), el('div', { class: 'skel-card' })]),
      el('p', { class: 'skel-status', attrs: { role: 'status' } }, [el('span', { class: 'spinner', attrs: { 'aria-hidden': 'true' } }), ' ' + (text || 'Finding your best plan\u2026')]),
      el('div', { class: 'skel-chart', attrs: { 'aria-hidden': 'true' } }, BARS.map((height) => {
        const bar = el('span', { class: 'skel-col' });
        bar.style.height = height + '%';
        return bar;
      })),
    ]);
  }

  function verifiedChip(rep) {
    if (!S.full) return chip('wait', 'Refining\u2026');
    const v = rep.verify || {};
    if (v.ok) return chip('good', 'Verified line by line on Form 1040', '#/proof', 'Re-run from scratch: ' + v.years + ' years, largest difference ' + money(v.max_diff));
    return chip('warn', "Re-check found a difference: numbers shown are the re-run's");
  }

  function stateChip(rep) {
    const name = stateName(rep);
    if (rep.state_override) return chip('good', name + ': your own flat rate');
    if (noIncomeTax()) return chip('good', 'No ' + name + ' income tax');
    if (rep.state_exact) return chip('good', name + ' modeled exactly');
    return chip('warn', name + ' estimated: set your own rate', '#/numbers/stateov');
  }

  function historyChip(rep, bt) {
    const outcome = rep.outcome || {};
    if (outcome.shortfall > 1) return chip('bad', 'Runs short in ' + outcome.first_short + ', even with steady markets');
    if (!bt) return chip('wait', 'Testing against every market since 1928\u2026');
    if (bt.passed === bt.total) return chip('good', 'Safe through all ' + bt.total + ' market histories since ' + bt.first + ', including 1929 and 1966');
    return chip('warn', 'Runs short in ' + (bt.total - bt.passed) + ' of ' + bt.total + ' market histories since ' + bt.first);
  }

  // The inherited IRAs taken in a row: [{label, take, req}] with labels
  // numbered when missing or equal, keeping those with more than 0.5 taken.
  function inheritedTakes(row) {
    const list = (S.h.inherited || []).slice(0, 3);
    const labels = list.map((ira, i) => String((ira && ira.label) || '').trim());
    const clash = labels.some((l, i) => !l || labels.indexOf(l) !== i);
    const each = row.inherited_each || [];
    const req = row.inherited_req_each || [];
    const idx = Number(row.idx) || 1;
    return list
      .map((_, i) => ({
        label: clash || !labels[i] ? 'inherited IRA ' + (i + 1) : labels[i],
        take: (Number(each[i]) || 0) / idx,
        req: (Number(req[i]) || 0) / idx,
      }))
      .filter((a) => a.take > 0.5);
  }

  function inheritedPhrase(row) {
    const takes = inheritedTakes(row);
    if (takes.length < 2) return money(today(row, 'inherited')) + ' from the inherited IRA';
    const parts = takes.map((a) => money(a.take) + ' from ' + a.label);
    return parts.length === 2 ? parts.join(' and ') : parts.join(', ');
  }

  function inheritedLines(row) {
    const takes = inheritedTakes(row);
    if (takes.length < 2) return '';
    return takes.map((a) => a.label + ': ' + money(a.take) + (a.req > 1 ? ' (' + money(a.req) + ' of it required)' : '')).join('; ') + '.';
  }

  // A row of year buttons that scrolls sideways and keeps the chosen one
  // centred without moving the page.
  function yearRow(years, chosen, onPick, label) {
    const row = el('div', { class: 'year-row', attrs: { role: 'group', 'aria-label': label || 'Year' } });
    for (const year of years) {
      row.append(button(String(year), { class: 'year-btn', attrs: { 'aria-pressed': String(year === chosen) }, on: { click: () => onPick(year) } }));
    }
    const centre = () => {
      const picked = row.querySelector('[aria-pressed="true"]');
      if (picked && row.scrollWidth > row.clientWidth) row.scrollLeft = picked.offsetLeft - (row.clientWidth - picked.offsetWidth) / 2;
      row.classList.toggle('scrolled', row.scrollLeft > 4);
    };
    row.addEventListener('scroll', () => row.classList.toggle('scrolled', row.scrollLeft > 4));
    scope.requestAnimationFrame(centre);
    return row;
  }

  // A group of choice buttons; one pressed.
  function choices(label, options, current, onPick) {
    return el('div', { class: 'choice-group' }, [
      el('p', { class: 'choice-label', text: label }),
      el(
        'div',
        { class: 'choice-row', attrs: { role: 'group', 'aria-label': label } },
        options.map(([value, text]) =>
          button(text, { class: 'btn btn-small choice', attrs: { 'aria-pressed': String(value === current) }, on: { click: () => onPick(value) } }),
        ),
      ),
    ]);
  }

  function bold(text) {
    return el('strong', { text });
  }

  Object.assign(SV, { waiting, verifiedChip, stateChip, historyChip, inheritedPhrase, inheritedLines, yearRow, card, chip });

  // A live result screen: the waiting placeholder until there is a report.
  function resultScreen(draw, waitText) {
    return function (main, sub) {
      if (!S.rep) {
        main.append(waiting(waitText));
        return { live: true };
      }
      const cleanup = [];
      draw(main, S.rep, cleanup, sub);
      return {
        live: true,
        destroy() {
          for (const fn of cleanup) fn();
        },
      };
    };
  }

  // ---------------------------------------------------------------------
  // The overview

  const COMPARE_SHORT = { nothing: 'Minimum only', fill12: 'Fill 12%', fill22: 'Fill 22%', fill24: 'Fill 24%' };

  function drawOverview(main, rep, cleanup) {
    const strategies = rep.strategies || [];
    const best = strategies[0] || {};
    const nothing = strategies.find((st) => st.key === 'nothing');
    const fills = strategies.slice(2);
    const sum = rep.summary || {};
    const action = rep.action || {};
    const first = (rep.years || [])[0] || {};
    const year = action.year || SV.YEAR;
    const names = SV.nameList(rep.names || []);
    const bt = S.bt;

    const screen = el('section', { class: 'screen screen-overview' });
    screen.append(
      head(
        S.h.ui.sample ? 'Sample couple' : 'Your plan',
        names.length ? names.join(' and ') + ", here's your plan." : "Here's your plan.",
        'Every number below comes from ' + returnsPhrase(rep) + ' for each year, checked against ' + Math.max(0, strategies.length - 1) + ' standard strategies. Open any year in the Proof tab.',
        el('div', { class: 'chips' }, [verifiedChip(rep), stateChip(rep)]),
      ),
    );

    // Take-home.
    const safe = bt && bt.safe_month > 0
      ? bt.safe_month >= sum.take_home
        ? 'Up to ' + money(bt.safe_month) + '/month would still have survived every one of those histories.'
        : money(bt.safe_month) + '/month is the most that survived every history.'
      : null;
    const takeHome = card('Your monthly take-home', null, [
      el('p', { class: 'big fig', attrs: { 'data-figure': 'take-home' } }, [money(sum.take_home), el('span', { class: 'per', text: '/month' })]),
      el('p', { class: 'muted', text: 'After every federal and state tax and every Medicare premium, rising with inflation.' }),
      el('div', { class: 'chips' }, [historyChip(rep, bt)]),
      safe && el('p', { class: 'small', text: safe }),
    ], 'ov-card');

    // Rescued.
    const rescued = sum.vs_nothing > 0;
    const bestFill = fills.reduce((top, st) => (!top || st.value > top.value ? st : top), null);
    let under;
    if (rescued) under = el('p', { class: 'muted', text: "more for your family (today's dollars, after every tax including your heirs') than taking only required withdrawals." });
    else if (sum.runs_out > 0) {
      under = el('p', { class: 'muted' }, [
        'At ' + money(sum.take_home) + '/month the savings run out in ' + sum.runs_out + ' whichever way they are drawn, so there is nothing for a strategy to rescue yet. ',
        el('a', { attrs: { href: '#/numbers/spending' }, text: 'Lower the monthly spending' }),
        ' to compare plans.',
      ]);
    } else under = el('p', { class: 'muted', text: 'Your best plan is the simple one: take what the IRS requires and no more.' });
    let diffs = null;
    if (best.key !== 'nothing' && rescued && nothing) {
      const rows = [
        ['Income tax, lifetime', 'taxes'],
        ['Medicare surcharges', 'irmaa'],
        ['Health subsidies lost', 'aca'],
        ["Heirs' tax on what is left", 'heirs_tax'],
      ]
        .map(([label, key]) => [label, (best[key] || 0) - (nothing[key] || 0)])
        .filter(([, d]) => Math.abs(d) >= 500);
      if (rows.length) {
        diffs = el('dl', { class: 'diffs' }, rows.flatMap(([label, d]) => [el('dt', { text: label }), el('dd', { class: 'fig' + (d < 0 ? ' good' : ''), text: signed(d) })]));
      }
    }
    const rescue = card('Avoidable taxes rescued', null, [
      el('p', { class: 'big fig good-figure', attrs: { 'data-figure': 'rescued' }, text: rescued ? signed(sum.vs_nothing) : '$0' }),
      under,
      sum.vs_best_fill > 0 && bestFill && el('div', { class: 'chips' }, [chip('good', signed(sum.vs_best_fill) + ' more than \u201c' + bestFill.name.toLowerCase() + '\u201d')]),
      diffs,
    ], 'ov-card');

    // This year's to-do.
    const todo = el('ol', { class: 'todo' });
    if (today(first, 'inherited') > 500) {
      const req = today(first, 'inherited_req');
      todo.append(el('li', {}, ['Take ', bold(inheritedPhrase(first)), ' by December 31, ' + year + (req > 1 ? ' (' + money(req) + ' of it is the required minimum)' : '') + '.']));
    }
    if (action.convert > 500) todo.append(el('li', { attrs: { 'data-figure': 'convert' } }, [bold('Convert ' + money(action.convert) + ' to Roth'), ' before December 31, ' + year + '.']));
    else todo.append(el('li', { attrs: { 'data-figure': 'convert' } }, [bold('No Roth conversion'), ' this year: it would cost more than it saves.']));
    for (const c of action.claims || []) {
      if (c.already) todo.append(el('li', { text: c.name + ': keep collecting Social Security.' }));
      else todo.append(el('li', {}, [c.name + ': claim Social Security at ', bold(SV.ageText(c.months)), ' (' + c.year + '), about ' + money(c.monthly) + "/month in today's dollars."]));
    }
    if (action.qcd > 0) todo.append(el('li', { text: 'Give ' + money(action.qcd) + ' to charity straight from the IRA (a qualified charitable distribution).' }));
    const stateName_ = stateName(rep);
    todo.append(
      el('li', { attrs: { 'data-figure': 'tax' } }, [
        'Estimated ' + year + ' tax: ',
        bold(money(action.total_tax)),
        action.state > 0 ? ' (federal ' + money(action.fed) + ' + ' + stateName_ + ' ' + money(action.state) + ').' : ' (all federal; ' + stateName_ + ' has no income tax on it).',
      ]),
    );
    const todoCard = card('Your ' + year + ' to-do', null, [todo, el('a', { class: 'btn', attrs: { href: '#/checklist' }, text: 'Open the checklist' })]);

    // Where the money goes.
    const chart = Charts.stack(best.series || {}, {});
    cleanup.push(() => chart.destroy());
    const moneyCard = card('Where your money goes', null, [
      el('p', { class: 'muted', text: "End-of-year balances in today's dollars. Pre-tax money moves into Roth before required withdrawals grow." }),
      el('div', { class: 'card-tools' }, [Charts.legend(Charts.accounts()), el('a', { class: 'btn btn-small', attrs: { href: '#/life' }, text: 'Stress-test it' })]),
      chart.element,
    ]);

    // Against the usual rules.
    const top = Math.max(1, ...strategies.map((st) => st.value || 0));
    const bars = el('ol', { class: 'bars' });
    strategies.forEach((st, i) => {
      const fill = el('span', { class: 'bar-fill' + (i === 0 ? ' best' : '') });
      fill.style.width = Math.max(1, (100 * Math.max(0, st.value || 0)) / top) + '%';
      const amount = (st.value || 0) >= 1e6 ? '$' + (st.value / 1e6).toFixed(2) + 'M' : compact(st.value || 0);
      const gap = i > 0 && strategies[0].value - st.value > 500 ? compact(strategies[0].value - st.value) + ' less' : null;
      bars.append(
        el('li', { class: 'bar-row' }, [
          el('span', { class: 'bar-name' }, [st.name, i === 0 && el('span', { class: 'tag-best', text: 'Best' })]),
          el('span', { class: 'bar-track' }, [fill]),
          el('span', { class: 'bar-amount fig', text: amount }),
          gap && el('span', { class: 'bar-gap small', text: gap }),
        ]),
      );
    });
    let survivor = null;
    const widowOn = S.h.married && S.h.opts && S.h.opts.widow;
    const leader = strategies.reduce((t, st) => (!t || st.value > t.value ? st : t), null);
    if (widowOn && leader && leader !== strategies[0] && leader.value - strategies[0].value >= 1) {
      const blendOf = (st) => st.blend || st.value;
      const lead = blendOf(strategies[0]) - Math.max(...strategies.slice(1).map(blendOf));
      survivor = el('p', {
        class: 'small',
        text:
          'Survivor protection is on: the plan was chosen across both of you living to the plan age and each of you dying at ' +
          Math.floor(S.h.opts.widow_age || 75) + ', weighted together' + (lead > 0 ? ', where it leads by ' + money(lead) : '') +
          '. If both of you live to the plan age, \u201c' + leader.name + '\u201d leaves ' + money(leader.value - strategies[0].value) + ' more.',
      });
    }
    const rulesCard = card('Your plan against the usual rules', null, [
      el('p', { class: 'muted', text: "What your family keeps at the end, today's dollars, after every tax including your heirs'." }),
      bars,
      survivor,
    ]);

    // Make it exact.
    const a = (S.h.assume || {});
    const exact = card('Make it exact', null, [
      el('p', { class: 'muted', text: 'The plan is only as exact as its numbers. Each of these takes a minute.' }),
      el('div', { class: 'actions' }, [
        el('a', { class: 'btn', attrs: { href: '#/numbers/docs' }, text: SV.dropText("Drop in last year's Form 1040") }),
        el('a', { class: 'btn', attrs: { href: '#/numbers/docs' }, text: 'Add brokerage lots (CSV)' }),
        el('a', { class: 'btn', attrs: { href: '#/numbers/events' }, text: 'Add life events' }),
      ]),
      (rep.notes || []).length ? el('ul', { class: 'notes-list' }, rep.notes.map((n) => el('li', { text: n }))) : null,
      el('p', { class: 'small' }, [
        'Assumes a ' + pct(a.ret) + ' yearly return, ' + pct(a.inflation) + ' inflation, and heirs paying ' + pct(a.heir_rate, 0) + ' on inherited pre-tax money. Change any of it in ',
        el('a', { attrs: { href: '#/numbers' }, text: 'Your numbers' }),
        '.',
      ]),
    ]);

    screen.append(el('div', { class: 'ov-grid' }, [takeHome, rescue]), todoCard, moneyCard, rulesCard, exact);
    main.append(screen);
  }

  // ---------------------------------------------------------------------
  // The landmine map

  const VERDICT_MS = 450;

  function drawMap(main, rep, cleanup) {
    const map = rep.map || { points: [], zones: [], walls: [], pin: 0, year: SV.YEAR };
    const action = rep.action || {};
    const year = map.year;
    const gen = S.gen;
    let asked = 0;
    let timer = 0;
    let dead = false;
    cleanup.push(() => {
      dead = true;
      scope.clearTimeout(timer);
    });

    const taxWords = noIncomeTax() ? 'federal tax' : 'federal and ' + stateName(rep) + ' tax';
    const back = button("Back to the plan's pin", { class: 'btn', on: { click: () => backToPin() } }, [icon('back'), el('span', { text: "Back to the plan's pin" })]);
    const screen = el('section', { class: 'screen screen-map' }, [
      head(
        year + ' \u00b7 everything included',
        'The Next-Dollar Landmine Map',
        'What each extra dollar you convert to Roth in ' + year + ' really costs: ' + taxWords +
          ', Social Security pulled into tax, capital gains pushed out of the 0% band, the senior deduction shrinking, lost health subsidies, and Medicare surcharges in ' +
          map.medicare_year + '. Drag the pin.',
        el('div', { class: 'actions' }, [back]),
      ),
    ]);

    const stat = (label, key) => {
      const value = el('span', { class: 'stat-value fig', attrs: { 'data-readout': key } });
      const note = el('span', { class: 'stat-note small' });
      return { node: el('div', { class: 'stat' }, [el('span', { class: 'stat-label', text: label }), value, note]), value, note };
    };
    const conv = stat('Conversion', 'conversion');
    const cost = stat('All-in cost of it', 'cost');
    const avg = stat('Average rate', 'average');
    const next = stat('Next dollar costs', 'next');
    const readout = el('div', { class: 'readout', attrs: { 'data-answer': '', 'aria-live': 'polite' } }, [conv.node, cost.node, avg.node, next.node]);
    conv.node.querySelector('.stat-label').setAttribute('data-answer-label', '');
    conv.value.setAttribute('data-answer-value', '');
    const verdict = el('div', { class: 'verdict', attrs: { 'aria-live': 'polite' } });
    verdict.hidden = true;

    function paint(x, rate, allIn) {
      conv.value.textContent = money(x);
      cost.value.textContent = money(allIn);
      avg.value.textContent = x > 0 ? pct(allIn / x) : '\u2014';
      const wall = (map.walls || []).find((w) => w.x >= x - 1 && w.x <= x + 250);
      if (wall) {
        next.value.textContent = money(wall.jump);
        next.note.textContent = (wall.kind === 'aca' ? 'Subsidy cliff, then ' : 'Medicare cliff, then ') + pct(rate);
      } else {
        next.value.textContent = pct(rate);
        next.note.textContent = '';
      }
    }
    const paintPlan = () => paint(map.pin || 0, map.pin_rate || 0, (map.pin || 0) > 1 ? (map.pin_avg || 0) * map.pin : 0);

    function hideVerdict() {
      asked++;
      scope.clearTimeout(timer);
      verdict.hidden = true;
      verdict.replaceChildren();
    }

    function ask(x) {
      const pinAt = map.pin || 0;
      if (Math.abs(x - pinAt) <= 600) {
        hideVerdict();
        return;
      }
      const mine = ++asked;
      verdict.className = 'verdict banner banner-neutral';
      verdict.replaceChildren(el('span', { class: 'spinner', attrs: { 'aria-hidden': 'true' } }), el('p', { text: 'Running the rest of your life both ways\u2026' }));
      verdict.hidden = false;
      const firstDraw = (rep.plan && rep.plan.draw && rep.plan.draw[0]) || 0;
      const delta = Math.round((map.base_draw || 0) + Charts.drawAt(map.points, x) - firstDraw);
      scope.Engine.whatif(SV.engineInput(S.h), rep.plan, action.year || year, delta, 'draw').then(
        (answer) => {
          if (dead || mine !== asked || S.gen !== gen) return;
          const richer = answer.value_change > 0;
          verdict.className = 'verdict banner ' + (richer ? 'banner-good' : 'banner-warn');
          verdict.replaceChildren(
            icon(richer ? 'ok' : 'warn'),
            el('p', {}, [
              bold('Converting ' + money(x) + ' instead of ' + money(pinAt) + ': your family ends up ' + money(Math.abs(answer.value_change)) + (richer ? ' richer' : ' poorer') + '.'),
              richer ? ' The plan will move to it next time it re-checks.' : " That's why the pin is where it is.",
            ]),
          );
          verdict.dataset.valueChange = String(answer.value_change);
        },
        (e) => {
          if (dead || (e && e.superseded) || mine !== asked || S.gen !== gen) return;
          verdict.hidden = true;
        },
      );
    }

    const chart = Charts.landmine(map, {
      pinLabel: 'Convert',
      onPin(x, { rate, cost: allIn }) {
        paint(x, rate, allIn);
        scope.clearTimeout(timer);
        timer = scope.setTimeout(() => ask(x), VERDICT_MS);
      },
    });
    cleanup.push(() => chart.destroy());

    function backToPin() {
      chart.setPin(map.pin || 0);
      paintPlan();
      hideVerdict();
    }

    paintPlan();
    screen.append(el('section', { class: 'card map-card' }, [chart.element, readout, verdict]));
    screen.append(card('Why the pin is here', null, [el('p', { class: 'why', text: map.why || '' })]));

    const walls = (map.walls || []).slice().sort((a, b) => a.x - b.x);
    if (walls.length) {
      const period = (t) => (/[.!?]$/.test(t) ? t : t + '.');
      screen.append(
        card('Cliffs on this map', null, [
          el('p', { class: 'muted', text: 'One dollar past each of these costs a lump, not a rate.' }),
          el('ul', { class: 'cliffs' }, walls.map((w) =>
            el('li', { class: 'cliff' }, [
              el('span', { class: 'cliff-text' }, [bold(cap(w.name || '')), ' ', period(cap(w.effect || ''))]),
              el('span', { class: 'cliff-figs fig' }, [money(w.x), el('span', { class: 'bad', text: ' +' + money(w.jump) })]),
            ]),
          )),
        ]),
      );
    }

    screen.append(
      card("What you're crossing", null, [
        el('p', { class: 'muted', text: 'Each stretch of the map, what it costs per dollar, and why.' }),
        el('ul', { class: 'zones' }, (map.zones || []).map((z) => {
          const key = el('span', { class: 'zone-key', attrs: { 'aria-hidden': 'true' } });
          key.style.background = Charts.zoneColor(z);
          return el('li', { class: 'zone' }, [
            key,
            el('span', { class: 'zone-text' }, [bold(z.label + ': ' + money(z.from) + ' to ' + money(z.to)), el('span', { class: 'small zone-parts', text: (z.parts || []).join(' + ') })]),
            el('span', { class: 'zone-rate fig', text: Math.round((z.rate || 0) * 100) + '%' }),
          ]);
        })),
      ]),
    );
    main.append(screen);
  }

  // ---------------------------------------------------------------------
  // The lifetime view

  const CREDIT = 'the yearly series published by Aswath Damodaran, NYU Stern';
  const MARKET_KEYS = ['2008', '1966', '1929', '2000'];

  function drawLife(main, rep) {
    const strategies = rep.strategies || [];
    const best = strategies[0] || { series: {} };
    const years = rep.years || [];
    const bt = S.bt;
    const people = S.h.people || [];
    const couple = S.h.married && people.length >= 2;
    const names = rep.names || [];
    const widowAge = Math.floor((S.h.opts && S.h.opts.widow_age) || 75);
    const redraw = () => SV.rerender();

    const screen = el('section', { class: 'screen screen-life' }, [
      head('Lifetime', 'Your money, year by year', "Today's dollars. Try a crash, a stagflation decade, or one of you passing early: the plan has to hold up in all of them."),
    ]);

    const controls = el('section', { class: 'card controls' });
    controls.append(
      choices('Compare with', [['none', 'Nothing'], ['nothing', 'Required only'], ['fill12', 'Fill 12%'], ['fill22', 'Fill 22%'], ['fill24', 'Fill 24%']], S.compare, (v) => {
        S.compare = v;
        redraw();
      }),
    );
    if (couple) {
      const liveTo = Math.floor(people[0].live_to || 95);
      const passes = (i) => {
        const name = names[i];
        if (name === 'You' || !name) return 'You pass at ' + widowAge;
        if (name === 'Your spouse') return 'Your spouse passes at ' + widowAge;
        return cap(name + ' passes at ' + widowAge);
      };
      controls.append(
        choices('Who lives how long', [['both', 'Both live to ' + liveTo], ['a', passes(0)], ['b', passes(1)]], S.who, (v) => {
          S.who = v;
          S.market = 'steady';
          redraw();
        }),
      );
    }
    controls.append(
      choices(
        'Markets',
        [['steady', 'Steady ' + pct((S.h.assume || {}).ret)], ['2008', '2008 crash tomorrow'], ['1966', '1966 stagflation'], ['1929', '1929 crash'], ['2000', '2000 lost decade']],
        S.market,
        (v) => {
          S.market = v;
          S.who = 'both';
          redraw();
        },
      ),
      el('p', { class: 'small', text: bt ? 'Real returns and inflation from those years on (' + CREDIT + ', then the steady assumption.)' : 'Loading market history\u2026' }),
    );
    screen.append(controls);

    // The case shown.
    let shown = { title: 'Your optimized plan', series: best.series || {}, value: best.value, short: (rep.outcome || {}).first_short || 0 };
    if (S.who === 'a' || S.who === 'b') {
      const w = (rep.widow || []).find((x) => x.key === (S.who === 'a' ? 'widow0' : 'widow1'));
      if (w) shown = { title: w.name, series: w.series || {}, value: w.value, short: w.first_short || 0 };
    } else if (S.market !== 'steady' && bt && MARKET_KEYS.includes(S.market)) {
      const run = (bt.named || []).find((x) => x.key === S.market);
      if (run) {
        const base = best.series || {};
        const rows = run.series || [];
        const series = { year: base.year, age: base.age, pretax: [], roth: [], taxable: [], cash: [] };
        rows.forEach((r) => {
          series.pretax.push(r[0]);
          series.roth.push(r[1]);
          series.taxable.push(r[2]);
          series.cash.push(r[3]);
        });
        shown = { title: run.name, series, value: run.value, short: run.runs_out || 0 };
      }
    }
    const other = S.compare !== 'none' ? strategies.find((st) => st.key === S.compare) : null;
    let compare = null;
    if (other) {
      const se = other.series || {};
      compare = {
        name: other.name,
        short: COMPARE_SHORT[other.key] || 'Compare',
        totals: (se.year || []).map((_, i) => ['pretax', 'roth', 'taxable', 'cash'].reduce((s, k) => s + Math.max(0, (se[k] || [])[i] || 0), 0)),
      };
    }
    const chart = Charts.stack(shown.series, { compare });
    const legendItems = Charts.accounts();
    if (other) legendItems.push({ name: other.name + ' (total)', color: 'var(--ink-2)', line: true });
    const chips = [shown.short > 0 ? chip('bad', 'Runs short in ' + shown.short) : chip('good', 'Family keeps ' + compact(shown.value) + " (today's dollars)")];
    if (other) {
      chips.push(
        el('p', {
          class: 'small compare-line',
          text:
            other.name + ': family keeps ' + compact(other.value) + ', ' + money(best.value - other.value) + ' less than your plan. Lifetime federal and state tax ' +
            compact(other.taxes) + ' vs ' + compact(best.taxes) + '; Medicare surcharges ' + compact(other.irmaa) + ' vs ' + compact(best.irmaa) + '.',
        }),
      );
    }
    const chartCard = el('section', { class: 'card' }, [
      el('div', { class: 'card-head' }, [el('h2', { text: shown.title }), el('div', { class: 'chips' }, chips[0])]),
      chips[1],
      Charts.legend(legendItems),
      chart.element,
    ]);
    screen.append(chartCard);

    // Every year.
    const table = el('table', { class: 'compare years-table' }, [
      el('thead', {}, [el('tr', {}, ['Year', 'Ages', 'Convert', 'Required', 'Fed + state tax', 'Medicare extra', 'MAGI', 'Total savings'].map((t) => el('th', { attrs: { scope: 'col' }, text: t })))]),
      el('tbody', {}, years.map((row) => {
        const ages = (row.age || []).slice(0, couple ? 2 : 1).join(' / ');
        const irmaa = today(row, 'irmaa');
        const total = ['end_pretax', 'end_roth', 'end_taxable', 'end_cash'].reduce((s, k) => s + today(row, k), 0);
        return el('tr', {}, [
          el('th', { attrs: { scope: 'row' } }, [
            button(String(row.year), {
              class: 'btn btn-quiet year-link',
              attrs: { 'aria-label': row.year + ': open its Form 1040' },
              on: {
                click: () => {
                  S.proofYear = row.year;
                  SV.go('proof');
                },
              },
            }),
          ]),
          el('td', { text: ages }),
          el('td', { class: 'fig', text: money(today(row, 'convert')) }),
          el('td', { class: 'fig', text: money(today(row, 'rmd')) }),
          el('td', { class: 'fig', text: money(today(row, 'fed') + today(row, 'state_tax') + today(row, 'local_tax')) }),
          el('td', { class: 'fig', text: irmaa ? money(irmaa) : '\u2014' }),
          el('td', { class: 'fig', text: money(today(row, 'magi')) }),
          el('td', { class: 'fig', text: compact(total) }),
        ]);
      })),
    ]);
    screen.append(card('Every year', null, [el('p', { class: 'muted', text: 'Choose a year to see its Form 1040.' }), el('div', { class: 'table-wrap' }, [table])]));
    main.append(screen);
    return () => chart.destroy();
  }

  SV.screens.overview = resultScreen(drawOverview);
  SV.screens.map = resultScreen(drawMap);
  SV.screens.life = resultScreen((main, rep, cleanup) => cleanup.push(drawLife(main, rep)));
  SV.resultScreen = resultScreen;
})(window);
