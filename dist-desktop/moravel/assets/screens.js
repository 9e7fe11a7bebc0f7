// The screens drawn from the plan and the household: they register their
// drawing functions in SV.screens when they arrive. Each part of this file
// is its own section; pure rules are also exported for Node's tests.
'use strict';

// =========================================================================
// Inputs: the controls every screen types into (SV.ui), the reading rule
// for typed money, the six-answer napkin and the "Your numbers" screen.

(function (scope) {
  // The state facts of the engine's state table `rows` (the "states"
  // answer; null until it arrives): nothing is claimed about a state before.
  const stateRow = (code, rows) => (rows && rows.find((r) => r.code === code)) || null;

  // A code not in the table is shown as itself.
  function stateName(code, rows) {
    const row = stateRow(code, rows);
    return row ? row.name : String(code || '');
  }

  const noIncomeTax = (code, rows) => (stateRow(code, rows) || {}).kind === 'none';

  function stateReturns(code, rows) {
    const name = stateName(code, rows);
    return noIncomeTax(code, rows)
      ? 'a line-by-line Form 1040 (' + name + ' has no income tax)'
      : 'a line-by-line Form 1040 and ' + name + ' return';
  }

  // The state-tax section's sub-title. The no-income-tax test comes first:
  // Florida, Texas and Tennessee are also modeled exactly.
  function stateTaxLine(code, rows) {
    const name = stateName(code, rows);
    if (noIncomeTax(code, rows)) {
      return name + ' has no income tax, so there is nothing to estimate. A flat rate can still be set, for example ahead of a move.';
    }
    const row = stateRow(code, rows);
    if (code && !row) return name + ' is modeled from its published rules. A flat rate can still be used instead.';
    if (row && row.exact) {
      const exact = rows.filter((r) => r.exact).length;
      return name + ' is one of the ' + exact + ' states modeled exactly. A flat rate can still be used instead.';
    }
    return (
      (code ? name : 'your state') +
      ' is modeled from its published rules with some income tests simplified (see the note on the overview). For a figure that matches a past return, enter a flat rate here.'
    );
  }

  // ---------------------------------------------------------------------
  // Reading typed figures

  const MULTIPLIERS = [
    [/\d\s*(?:k|thousand)\b/, 1e3],
    [/\d\s*(?:m|mm|mil|million)\b/, 1e6],
    [/\d\s*(?:b|bn|billion)\b/, 1e9],
  ];

  // Every typed amount: "250k" is 250,000 and "(5,000)" is -5,000; a word
  // that merely begins with m ("12 months") takes no multiplier. Text
  // without a number reads 0: nothing typed is ever refused.
  function parseMoney(text) {
    const t = String(text === undefined || text === null ? '' : text).trim().toLowerCase();
    const negative = /^\(.*\)$/.test(t) || /^[$\s]*-/.test(t);
    const found = MULTIPLIERS.find(([pattern]) => pattern.test(t));
    const multiplier = found ? found[1] : 1;
    const digits = /^(\d+\.?\d*|\.\d+)/.exec(t.replace(/[^\d.]/g, ''));
    if (!digits) return 0;
    const cents = Math.round(Number(digits[1]) * multiplier * 100) / 100;
    return negative && cents !== 0 ? -cents : cents;
  }

  // Two amounts joined by a dash or "to": parseMoney would run their digits
  // together ("900k-1m" reads 9,001,000).
  const RANGE = /\d\s*(?:k|thousand|m|mm|mil|million|b|bn|billion)?\s*(?:-|\u2013|\u2014|to\b)\s*\$?\s*\.?\d/;
  // Larger amounts are asked about before the plan takes them.
  const CONFIRM_OVER = 50e6;
  const MONEY_SAYS = {
    range: 'That reads as a range: type one amount, your best estimate.',
    negative: "This can't be below zero: type the amount without a minus sign.",
  };

  // What a money box makes of its text: { value } to use, { problem } (a
  // sentence; nothing is used) or { value, confirm } (a question answered
  // before the value is used). Only `signed` boxes, for figures that can be
  // losses, take a negative amount.
  function readMoney(text, options) {
    const t = String(text === undefined || text === null ? '' : text).trim().toLowerCase();
    if (RANGE.test(t)) return { problem: MONEY_SAYS.range };
    const value = parseMoney(t);
    if (value < 0 && !(options && options.signed)) return { problem: MONEY_SAYS.negative };
    if (Math.abs(value) <= CONFIRM_OVER) return { value };
    const amount = (value < 0 ? '-$' : '$') + moneyText(Math.abs(value));
    return { value, confirm: 'Is ' + amount + ' right? The plan waits for a yes above $50,000,000.' };
  }

  const thousands = (whole) => String(whole).replace(/\B(?=(\d{3})+(?!\d))/g, ',');

  // A money box's standard form: whole dollars with commas, nothing for 0.
  function moneyText(value) {
    const number = Number(value);
    if (!Number.isFinite(number)) return '';
    const whole = Math.round(Math.abs(number));
    if (whole === 0) return '';
    return (number < 0 ? '-' : '') + thousands(whole);
  }

  // A number box's reading: everything but digits, the point and the minus
  // sign removed; null when what is left is no number.
  function readNumber(text) {
    const cleaned = String(text === undefined || text === null ? '' : text).replace(/[^\d.-]/g, '');
    if (!/\d/.test(cleaned)) return null;
    const number = Number(cleaned);
    return Number.isFinite(number) ? number : null;
  }

  // A figure shown in a number box, without the binary float's noise
  // (0.07 × 100 shows 7, not 7.000000000000001).
  function numberText(value, decimals) {
    const number = Number(value);
    if (!Number.isFinite(number)) return '';
    return String(Number(number.toFixed(decimals === undefined ? 4 : decimals)));
  }

  function stepValue(value, min, max) {
    return Math.min(max, Math.max(min, Math.round(value)));
  }

  // The state a few typed letters name in a list of [code, name] pairs: two
  // letters that are a code name that state ("ny", "ma"), else the first
  // name they begin ("geo", "new y"); null when none.
  function stateTyped(typed, states) {
    const text = String(typed || '').trimStart().toLowerCase();
    if (!text) return null;
    const code = text.length === 2 && states.find(([c]) => c.toLowerCase() === text);
    if (code) return code[0];
    const named = states.find(([, name]) => name.toLowerCase().startsWith(text));
    return named ? named[0] : null;
  }

  // A segmented row shares one line on a phone when its labels fit it.
  function segFits(labels) {
    const characters = labels.reduce((sum, label) => sum + String(label).length, 0);
    return characters * 8.5 + 24 * labels.length <= 330;
  }

  // ---------------------------------------------------------------------
  // The napkin's rules

  const SHARES = { mine: 0.75, even: 0.5, spouse: 0.25 };
  const GAIN_SHARES = { new: 0.15, half: 0.5, deep: 0.8 };

  // A total split between the two people: each share rounded on its own.
  function splitTotal(total, split, married) {
    const share = married ? (SHARES[split] ?? 0.5) : 1;
    const first = Math.round(total * share);
    const second = married ? Math.round(total * (1 - share)) : 0;
    return [first, second];
  }

  // Workplace-plan deferral limit by age under the engine's `law`: the base,
  // the catch-up from 50, and the larger one from 60 to 63.
  function deferralLimit(age, law) {
    const [catchUp, catchUp60] = law.deferral_catchup;
    if (age >= 60 && age <= 63) return law.deferral_base + catchUp60;
    if (age >= 50) return law.deferral_base + catchUp;
    return law.deferral_base;
  }

  // The part of the catch-up that goes in as Roth for pay over the law's line.
  function rothCatchUp(person, age, law) {
    if (!(age >= 50) || !(Number(person.wages) > law.roth_catchup_wages)) return 0;
    const over = (k) => Math.max(0, (Number(person[k]) || 0) - law.deferral_base);
    return over('k401') + over('k457');
  }

  // ---------------------------------------------------------------------
  // Life events

  const EVENT_KINDS = [
    ['move', 'Move to another state'],
    ['expense', 'Big purchase or gift'],
    ['inflow', 'Money coming in'],
    ['income', 'Part-time work or rent'],
    ['giving', 'One-time gift to charity'],
    ['care', 'Care reserve'],
  ];
  const kindName = (kind) => (EVENT_KINDS.find(([k]) => k === kind) || [kind, kind])[1];
  const REPEATS = ['income', 'care'];

  // The event the dialog stores from what was typed: the care reserve is an
  // expense; only part-time work and the care reserve repeat.
  function newEvent({ kind, year, years, amount, state, name }) {
    const typedYear = readNumber(year);
    const typedYears = readNumber(years);
    const label = String(name || '').trim();
    return {
      kind: kind === 'care' ? 'expense' : kind,
      year: typedYear === null ? 2027 : Math.round(typedYear),
      years: REPEATS.includes(kind) ? Math.max(1, typedYears === null ? 1 : Math.round(typedYears)) : 1,
      amount: parseMoney(amount),
      state,
      label: label || kindName(kind),
    };
  }

  const pure = {
    stateName,
    noIncomeTax,
    stateReturns,
    stateTaxLine,
    parseMoney,
    readMoney,
    MONEY_SAYS,
    moneyText,
    readNumber,
    numberText,
    stepValue,
    stateTyped,
    segFits,
    splitTotal,
    deferralLimit,
    rothCatchUp,
    newEvent,
  };

  if (typeof module === 'object' && module.exports) {
    Object.assign(module.exports, pure);
    return;
  }

  // =====================================================================
  // In the page

  const SV = scope.SV;
  const doc = scope.document;
  const YEAR = SV.YEAR;
  // The state words for the rest of the page, from the engine's table.
  Object.assign(SV, pure, {
    stateName: (code) => stateName(code, SV.S.states),
    noIncomeTax: (code) => noIncomeTax(code, SV.S.states),
    stateReturns: (code) => stateReturns(code, SV.S.states),
  });
  const el = (...args) => SV.el(...args);

  let seq = 0;
  const newId = () => 'sv-in-' + ++seq;

  // ---------------------------------------------------------------------
  // The controls. Each answers an element; `control` is what its label
  // focuses and names, `set(value)` shows a value written from elsewhere.

  function selectOnEnter(input) {
    // A click would otherwise undo the selection made on focus.
    let justFocused = false;
    input.addEventListener('focus', () => {
      input.select();
      justFocused = true;
    });
    input.addEventListener('mouseup', (event) => {
      if (justFocused) event.preventDefault();
      justFocused = false;
    });
  }

  // A refused amount or a question shows in a line placed after the box;
  // until it is answered the plan keeps the last amount used.
  function moneyInput(value, onValue, options) {
    const o = options || {};
    const id = o.id || newId();
    const input = el('input', {
      class: 'input',
      attrs: { id, type: 'text', inputmode: 'numeric', autocomplete: 'off', spellcheck: 'false', placeholder: o.placeholder || '0' },
    });
    input.value = moneyText(value);
    selectOnEnter(input);
    const note = el('p', { class: 'money-note', attrs: { id: id + '-note', 'aria-live': 'polite' } });
    note.hidden = true;
    let confirmed = null;
    let waiting = false;
    const say = (text, question) => {
      note.replaceChildren();
      note.hidden = !text;
      waiting = !!text;
      if (text && !question) input.setAttribute('aria-invalid', 'true');
      else input.removeAttribute('aria-invalid');
      if (!text) return;
      note.classList.toggle('bad', !question);
      note.append(el('span', { text }));
      if (question) note.append(linkButton('Yes, use it', question));
      if (!note.isConnected) box.after(note);
      const described = (input.getAttribute('aria-describedby') || '').split(' ').filter((x) => x && x !== note.id);
      input.setAttribute('aria-describedby', [...described, note.id].join(' '));
    };
    input.addEventListener('input', () => {
      const read = readMoney(input.value, o);
      if (read.problem) return say(read.problem);
      if (read.confirm && read.value !== confirmed) {
        return say(read.confirm, () => {
          confirmed = read.value;
          say('');
          onValue(read.value);
          input.focus();
        });
      }
      say('');
      onValue(read.value);
    });
    input.addEventListener('blur', () => {
      if (input.value.trim() !== '' && !readMoney(input.value, o).problem) input.value = moneyText(parseMoney(input.value));
    });
    const box = el('div', { class: 'ui-box' }, [
      el('span', { class: 'ui-before', text: '$', attrs: { 'aria-hidden': 'true' } }),
      input,
      o.unit && el('span', { class: 'ui-after', text: o.unit }),
    ]);
    box.control = input;
    box.set = (v) => {
      input.value = moneyText(v);
      say('');
    };
    // True while the box shows a refusal or an unanswered question.
    box.waiting = () => waiting;
    return box;
  }

  function numInput(value, onValue, options) {
    const o = options || {};
    const show = (v) => (o.blankZero && Number(v) === 0 ? '' : numberText(v, o.decimals));
    const input = el('input', {
      class: 'input',
      attrs: { id: o.id || newId(), type: 'text', inputmode: 'decimal', autocomplete: 'off', spellcheck: 'false', placeholder: o.placeholder },
    });
    let last = Number(value) || 0;
    input.value = show(last);
    selectOnEnter(input);
    input.addEventListener('input', () => {
      const number = readNumber(input.value);
      if (number === null) return;
      last = number;
      onValue(number);
    });
    // The box never disagrees with the plan: no number shows the last one.
    input.addEventListener('blur', () => {
      if (readNumber(input.value) === null) input.value = show(last);
    });
    const box = el('div', { class: 'ui-box' + (o.after ? ' ui-short' : '') }, [
      o.before && el('span', { class: 'ui-before', text: o.before, attrs: { 'aria-hidden': 'true' } }),
      input,
      o.after && el('span', { class: 'ui-after', text: o.after }),
    ]);
    box.control = input;
    box.set = (v) => {
      last = Number(v) || 0;
      input.value = show(last);
    };
    return box;
  }

  // The box takes typing and the arrow keys, like a spin button; its Less
  // and More buttons are for the pointer, so Tab goes from box to box.
  function stepper(value, onValue, options) {
    const o = options || {};
    const min = o.min ?? 0;
    const max = o.max ?? 120;
    let current = stepValue(Number(value) || 0, min, max);
    const input = el('input', {
      class: 'input stepper-box',
      attrs: {
        id: o.id || newId(),
        type: 'text',
        role: 'spinbutton',
        inputmode: 'numeric',
        autocomplete: 'off',
        spellcheck: 'false',
        'aria-valuemin': String(min),
        'aria-valuemax': String(max),
      },
    });
    const show = () => {
      input.value = String(current);
      input.setAttribute('aria-valuenow', String(current));
    };
    show();
    const take = (v) => {
      const next = stepValue(v, min, max);
      const changed = next !== current;
      current = next;
      show();
      if (changed) onValue(next);
    };
    selectOnEnter(input);
    input.addEventListener('change', () => {
      const number = readNumber(input.value);
      if (number === null) show();
      else take(number);
    });
    input.addEventListener('keydown', (event) => {
      const steps = { ArrowUp: 1, ArrowDown: -1 };
      if (event.key === 'Enter') take(readNumber(input.value) ?? current);
      else if (event.key in steps) {
        event.preventDefault();
        take((readNumber(input.value) ?? current) + steps[event.key]);
        input.select();
      }
    });
    const stepButton = (text, by) =>
      SV.button(text, { class: 'btn stepper-btn', attrs: { 'aria-controls': input.id, tabindex: '-1' }, on: { click: () => take(current + by) } });
    const box = el('div', { class: 'stepper' }, [stepButton('Less', -1), input, stepButton('More', 1)]);
    box.control = input;
    return box;
  }

  // options: [value, text] pairs.
  function seg(options, value, onValue, settings) {
    const o = settings || {};
    const id = o.id || newId();
    let chosen = value;
    const buttons = options.map(([v, text], i) =>
      SV.button(text, {
        class: 'seg-btn',
        attrs: { id: id + '-' + i, 'aria-pressed': String(v === chosen) },
        on: {
          click: () => {
            for (const b of buttons) b.setAttribute('aria-pressed', String(b === buttons[i]));
            if (v === chosen) return;
            chosen = v;
            onValue(v);
          },
        },
      }),
    );
    const fits = segFits(options.map(([, text]) => text));
    const group = el('div', { class: 'seg ' + (fits ? 'seg-row' : 'seg-cols'), attrs: { role: 'group', id } }, buttons);
    group.isGroup = true;
    Object.defineProperty(group, 'control', { get: () => buttons.find((b) => b.getAttribute('aria-pressed') === 'true') || buttons[0] });
    return group;
  }

  function selectInput(options, value, onValue, settings) {
    const o = settings || {};
    const list = options.some(([v]) => v === value) ? options : [[value, String(value)], ...options];
    const select = el(
      'select',
      { class: 'input', attrs: { id: o.id || newId() } },
      list.map(([v, text]) => el('option', { attrs: { value: String(v) }, text })),
    );
    select.value = String(value);
    select.addEventListener('change', () => {
      const picked = list.find(([v]) => String(v) === select.value);
      onValue(picked ? picked[0] : select.value);
    });
    select.control = select;
    return select;
  }

  // A state list takes the letters typed on it: a two-letter code or the
  // start of a name, within a moment of each other (the list's own search
  // knows names only).
  function pickStateByTyping(select) {
    let typed = '';
    let timer = 0;
    select.addEventListener('keydown', (event) => {
      if (event.ctrlKey || event.altKey || event.metaKey || event.key.length !== 1) return;
      if (event.key === ' ' && !typed) return;
      event.preventDefault();
      typed += event.key;
      scope.clearTimeout(timer);
      timer = scope.setTimeout(() => (typed = ''), 1500);
      const code = stateTyped(typed, stateOptions());
      if (!code || code === select.value) return;
      select.value = code;
      select.dispatchEvent(new Event('change'));
    });
  }

  const NAME_HELP = 'Optional, up to ' + SV.LIMITS.name + ' characters.';

  function textInput(value, onValue, settings) {
    const o = settings || {};
    const input = el('input', {
      class: 'input',
      attrs: { id: o.id || newId(), type: 'text', autocomplete: 'off', placeholder: o.placeholder, maxlength: o.max },
    });
    input.value = String(value || '');
    input.addEventListener('input', () => onValue(input.value.trim()));
    input.control = input;
    return input;
  }

  // A label tied to its control, and a help line read as its description.
  function field(label, control, help, settings) {
    const o = settings || {};
    const target = control.control || control;
    const id = control.isGroup ? control.id : target.id;
    const labelId = id + '-label';
    const hintId = id + '-hint';
    const labelNode = control.isGroup
      ? el('span', { class: 'field-label', attrs: { id: labelId }, text: label, on: { click: () => control.control.focus() } })
      : el('label', { class: 'field-label', attrs: { for: target.id, id: labelId }, text: label });
    if (control.isGroup) control.setAttribute('aria-labelledby', labelId);
    if (help) (control.isGroup ? control : target).setAttribute('aria-describedby', hintId);
    const hint = el('p', { class: 'field-hint', attrs: { id: hintId }, text: help || '' });
    if (!help) hint.hidden = true;
    const node = el('div', { class: 'field' + (o.class ? ' ' + o.class : '') }, [labelNode, control, hint]);
    node.label = labelNode;
    node.hint = hint;
    node.setHelp = (text) => {
      hint.textContent = text || '';
      hint.hidden = !text;
      if (text) (control.isGroup ? control : target).setAttribute('aria-describedby', hintId);
      else (control.isGroup ? control : target).removeAttribute('aria-describedby');
    };
    return node;
  }

  function check(label, checked, onValue, settings) {
    const o = settings || {};
    const input = el('input', { attrs: { type: 'checkbox', id: o.id || newId() } });
    input.checked = !!checked;
    input.addEventListener('change', () => onValue(input.checked));
    const hintId = input.id + '-hint';
    if (o.help) input.setAttribute('aria-describedby', hintId);
    const node = el('div', { class: 'field field-check' }, [
      el('label', { class: 'check' }, [input, el('span', { text: label })]),
      o.help && el('p', { class: 'field-hint', attrs: { id: hintId }, text: o.help }),
    ]);
    node.control = input;
    return node;
  }

  const stateOptions = () => (SV.S.states || []).map((r) => [r.code, r.name]);

  SV.ui = {
    moneyInput, numInput, stepper, seg, selectInput, textInput, field, check,
    get STATE_OPTIONS() {
      return stateOptions();
    },
  };

  // A button that reads as a link (an action, not a place).
  const linkButton = (text, onClick, attrs) => SV.button(text, { class: 'link-btn', attrs, on: { click: onClick } });

  // A percentage box: the fraction × 100 shown, written back ÷ 100.
  function pctInput(value, onValue, options) {
    const o = options || {};
    return numInput((Number(value) || 0) * 100, (v) => onValue(v / 100), { ...o, after: '%', decimals: o.whole ? 0 : 2 });
  }

  const update = (change, options) => SV.update(change, options);
  const person = (h, i) => h.people[i];
  const personLabel = (h, i) => (h.people[i] && h.people[i].name ? h.people[i].name : i === 0 ? 'You' : 'Your spouse');

  // ---------------------------------------------------------------------
  // The napkin: six answers and the live answer beside them

  function readyNapkinHousehold(h) {
    if (!Array.isArray(h.people)) h.people = [];
    while (h.people.length < 2) h.people.push(SV.blankPerson(h.people.length === 0 ? 63 : 61));
    h.ui = h.ui || {};
    if (!h.ui.split) h.ui.split = 'even';
    if (!h.ui.profit) h.ui.profit = 'half';
    if (!Array.isArray(h.ui.ages)) h.ui.ages = h.people.slice(0, 2).map((p) => YEAR - p.birth_year);
  }

  function sumOver(h, key) {
    const people = h.married ? h.people.slice(0, 2) : h.people.slice(0, 1);
    return people.reduce((sum, p) => sum + (Number(p[key]) || 0), 0);
  }

  const STEP_SPLIT = [['mine', 'Mostly mine'], ['even', 'About even'], ['spouse', "Mostly my spouse's"]];
  const STEP_PROFIT = [['new', 'Mostly new money'], ['half', 'About half growth'], ['deep', 'Long-held, deep gains']];

  function drawNapkin() {
    const S = SV.S;
    const h = S.h;
    readyNapkinHousehold(h);
    // The typed totals, kept while on screen so a new split splits them.
    const totals = { pretax: sumOver(h, 'pretax'), roth: sumOver(h, 'roth') };
    const spouseOnly = [];
    const spouse = (node) => {
      spouseOnly.push(node);
      node.hidden = !h.married;
      return node;
    };

    const resplit = (hh, key) => {
      const [a, b] = splitTotal(totals[key], hh.ui.split, hh.married);
      hh.people[0][key] = a;
      hh.people[1][key] = b;
    };
    // Every napkin change repaints the live answer: its "Still needed" list
    // follows the household, not only the results.
    const change = (fn, options) => {
      update(fn, options);
      paint();
    };

    const stepNo = { n: 0 };
    const step = (title, line, children) => {
      stepNo.n += 1;
      const headId = 'sv-step-' + stepNo.n;
      return el('section', { class: 'step', attrs: { 'aria-labelledby': headId } }, [
        el('h3', { class: 'step-title', attrs: { id: headId } }, [
          el('span', { class: 'step-num', attrs: { 'aria-hidden': 'true' }, text: String(stepNo.n) }),
          el('span', { text: title }),
        ]),
        line && el('p', { class: 'step-line', text: line }),
        ...children,
      ]);
    };

    // 1. Who
    const setAge = (i, age) =>
      change((hh) => {
        hh.ui.ages = [...(hh.ui.ages || [63, 61])];
        hh.ui.ages[i] = age;
        hh.people[i].birth_year = YEAR - age;
      });
    const marriedSeg = seg([[false, 'Just me'], [true, 'Me and my spouse']], !!h.married, (married) => {
      change((hh) => {
        hh.married = married;
        if (married && hh.people.length < 2) hh.people.push(SV.blankPerson(hh.ui.ages[1] || 61));
        resplit(hh, 'pretax');
        resplit(hh, 'roth');
      });
      for (const node of spouseOnly) node.hidden = !married;
    }, { id: 'sv-k-married' });
    const ages = h.ui.ages;
    const stateSelect = selectInput([['', 'Choose your state'], ...stateOptions()], h.state || '', (v) => change((hh) => (hh.state = v)), { id: 'sv-k-state' });
    pickStateByTyping(stateSelect);
    // The optional names come after the state: the answers the plan needs
    // are first in the order of the keys.
    const stepWho = step('Who is this plan for?', '', [
      marriedSeg,
      el('div', { class: 'pair' }, [
        field('Your age', stepper(ages[0] || 63, (v) => setAge(0, v), { min: 40, max: 100, id: 'sv-k-age-0' })),
        spouse(field("Your spouse's age", stepper(ages[1] || 61, (v) => setAge(1, v), { min: 30, max: 100, id: 'sv-k-age-1' }))),
      ]),
      field('State you live in', stateSelect, 'Type its name or its two letters, like GA.'),
      el('div', { class: 'pair' }, [
        field('First name', textInput(h.people[0].name, (v) => change((hh) => (hh.people[0].name = v), { replan: false }), { id: 'sv-k-name-0', max: SV.LIMITS.name }), NAME_HELP),
        spouse(field("Spouse's first name", textInput(h.people[1].name, (v) => change((hh) => (hh.people[1].name = v), { replan: false }), { id: 'sv-k-name-1', max: SV.LIMITS.name }), NAME_HELP)),
      ]),
    ]);

    marriedSeg.setAttribute('aria-labelledby', 'sv-step-1');

    // 2-4. Savings
    const totalBox = (key, label, id) =>
      field(label, moneyInput(totals[key], (v) => {
        totals[key] = v;
        change((hh) => resplit(hh, key));
      }, { id }));
    const stepPretax = step('Pre-tax retirement savings', "Traditional IRA, 401(k), 403(b), TSP: money you haven't paid income tax on yet.", [
      totalBox('pretax', 'Total, all accounts', 'sv-k-pretax'),
      spouse(field('In whose name, mostly?', seg(STEP_SPLIT, h.ui.split, (v) => change((hh) => {
        hh.ui.split = v;
        resplit(hh, 'pretax');
        resplit(hh, 'roth');
      }), { id: 'sv-k-split' }), "Required withdrawals start by each person's age, so this matters a little.")),
    ]);
    const stepRoth = step('Roth savings', 'Roth IRA and Roth 401(k): already taxed, and tax-free from here on.', [
      totalBox('roth', 'Total, all Roth accounts', 'sv-k-roth'),
    ]);
    const stepBrokerage = step('Brokerage and cash', 'Regular (taxable) investment accounts, plus savings and money market.', [
      el('div', { class: 'pair' }, [
        field('Brokerage accounts', moneyInput(h.taxable, (v) => change((hh) => (hh.taxable = v)), { id: 'sv-k-taxable' })),
        field('Cash and savings', moneyInput(h.cash, (v) => change((hh) => (hh.cash = v)), { id: 'sv-k-cash' })),
      ]),
      field('Roughly how much of the brokerage is profit?', seg(STEP_PROFIT, h.ui.profit, (v) => change((hh) => {
        hh.ui.profit = v;
        hh.gain_share = GAIN_SHARES[v];
      }), { id: 'sv-k-profit' }), "This decides which shares to sell first and which to keep for your heirs' tax-free step-up."),
    ]);

    // 5. Social Security
    const stepSS = step('Social Security', "From your SSA statement. We'll work out the best age for each of you to claim.", [
      ssBlock(0, change),
      spouse(ssBlock(1, change)),
    ]);

    // 6. Spending
    const spendHead = 'sv-k-spend-head';
    // Until a take-home is typed or chosen the thumb rests at the start,
    // dimmed, and says so: it never suggests an amount nobody gave.
    const slider = el('input', {
      class: 'range',
      attrs: { type: 'range', min: '1000', max: '40000', step: '250', id: 'sv-k-spend-slider', 'aria-labelledby': spendHead },
    });
    const paintSlider = (v) => {
      const set = v > 0;
      slider.value = String(set ? Math.min(40000, v) : 1000);
      slider.classList.toggle('range-unset', !set);
      slider.setAttribute('aria-valuetext', set ? SV.money(Number(slider.value)) + ' a month' : 'Not set yet');
    };
    const spendBox = moneyInput(h.spend_month, (v) => {
      paintSlider(v);
      change((hh) => (hh.spend_month = v));
    }, { unit: '/month', id: 'sv-k-spend' });
    spendBox.control.setAttribute('aria-labelledby', spendHead);
    paintSlider(h.spend_month);
    slider.addEventListener('input', () => {
      const v = Number(slider.value);
      spendBox.set(v);
      paintSlider(v);
      change((hh) => (hh.spend_month = v));
    });
    const stepSpend = step('Take-home you want each month', "What you want to spend after every tax and Medicare premium is paid. Today's dollars; we raise it with inflation.", [
      el('div', { class: 'field' }, [spendBox, slider]),
    ]);
    stepSpend.querySelector('h3').id = spendHead;

    // The live answer
    const answer = el('div', { class: 'live', attrs: { 'aria-live': 'polite' } });
    const side = el('aside', { class: 'answer', attrs: { 'aria-label': 'Your plan' } }, [answer]);

    function paint() {
      answer.replaceChildren(...liveAnswer());
    }

    const steps = el('div', { class: 'steps' }, [stepWho, stepPretax, stepRoth, stepBrokerage, stepSS, stepSpend]);
    // Enter in an answer moves to the next answer the plan needs, past the
    // optional ones (names, splits, the estimator).
    const answers = ['sv-k-age-0', 'sv-k-age-1', 'sv-k-state', 'sv-k-pretax', 'sv-k-roth', 'sv-k-taxable', 'sv-k-cash', 'sv-k-ss-0', 'sv-k-ss-1', 'sv-k-spend'];
    steps.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.shiftKey || event.altKey || event.ctrlKey || event.metaKey) return;
      const at = answers.indexOf(event.target.id);
      if (at < 0) return;
      const next = answers
        .slice(at + 1)
        .map((id) => steps.querySelector('#' + id))
        .find((node) => node && node.getClientRects().length > 0);
      if (!next) return;
      event.preventDefault();
      next.focus();
    });
    const node = el('div', { class: 'split napkin' }, [steps, side]);
    return { node, refresh: paint };
  }

  function liveAnswer() {
    const S = SV.S;
    const h = S.h;
    if (!SV.isReady()) {
      const missing = [];
      if (!h.state) missing.push('your state');
      const savings = sumOver(h, 'pretax') + sumOver(h, 'roth') + (Number(h.taxable) || 0) + (Number(h.cash) || 0);
      if (!(savings > 0)) missing.push('your savings');
      if (SV.asksPretax(h)) missing.push('your pre-tax savings (or that you have none)');
      if (!(Number(h.spend_month) > 0)) missing.push('the take-home you want');
      return [
        el('p', { class: 'eyebrow', text: 'Your plan' }),
        el('h3', { class: 'live-title', text: 'Appears here as you answer' }),
        el('p', { class: 'muted', text: missing.length ? 'Still needed: ' + missing.join(', ') + '.' : 'Almost there.' }),
      ];
    }
    const rep = S.rep;
    if (!rep || !rep.summary) {
      if (S.error) return [el('p', { class: 'eyebrow', text: 'Your plan' }), el('p', { class: 'bad', text: S.error })];
      return [
        el('p', { class: 'live-working waiting' }, [el('span', { class: 'spinner', attrs: { 'aria-hidden': 'true' } }), 'Working it out\u2026']),
      ];
    }
    const summary = rep.summary;
    const action = rep.action || {};
    const convert = Number(action.convert) || 0;
    const liveTo = Number(h.people[0].live_to) || 95;
    const short = Number(summary.runs_out) > 0;
    return [
      el('p', { class: 'eyebrow', text: S.full ? 'Your plan' : 'First look (refining\u2026)' }),
      el('div', { class: 'live-figure', attrs: { 'data-answer': '' } }, [
        el('p', { class: 'live-label', attrs: { 'data-answer-label': '' }, text: 'More for your family' }),
        el('p', { class: 'live-value fig' + (summary.vs_nothing > 0 ? ' good-figure' : ''), attrs: { 'data-answer-value': '' }, text: SV.signed(summary.vs_nothing) }),
        el('p', { class: 'small', text: 'than \u201cRequired withdrawals only\u201d, after every tax.' }),
      ]),
      el('div', { class: 'live-row' }, [
        el('span', { class: 'live-row-label', text: (action.year || YEAR) + ' Roth conversion' }),
        el('span', { class: 'fig live-row-value', text: convert > 500 ? SV.money(convert) : 'None' }),
      ]),
      el('p', { class: 'chip live-chip ' + (short ? 'chip-bad' : 'chip-good') }, [
        SV.icon(short ? 'warn' : 'ok'),
        // The napkin's test is the steady return; the overview's chip tests
        // market history, so each verdict names its measure.
        (short
          ? 'Money runs short in ' + summary.runs_out + ', even'
          : SV.money(h.spend_month) + '/month lasts to age ' + liveTo) + ' at the steady ' + SV.pct((h.assume || {}).ret) + ' return you assumed',
      ]),
      el('a', { class: 'btn btn-primary live-go', attrs: { href: '#/' + scope.BRAND.app.home } }, ['See my full plan', SV.icon('arrow')]),
    ];
  }

  // One person's Social Security: the figure, "Already collecting", and
  // the estimator from a career's salary.
  function ssBlock(i, change) {
    const h = SV.S.h;
    const p = person(h, i);
    const base = 'sv-k-ss-' + i;
    const headId = base + '-head';
    let collecting = Number(p.ss_now) > 0;
    const labelText = () => (collecting ? 'Monthly benefit now' : 'Monthly benefit at full retirement age');
    const box = moneyInput(collecting ? p.ss_now : p.pia, (v) => change((hh) => {
      if (collecting) hh.people[i].ss_now = v;
      else {
        hh.people[i].pia = v;
        hh.people[i].ss_now = 0;
      }
    }), { unit: '/month', id: base });
    const benefit = field(labelText(), box);
    box.control.setAttribute('aria-labelledby', headId + ' ' + base + '-label');
    const already = check('Already collecting', collecting, (on) => {
      collecting = on;
      benefit.label.textContent = labelText();
      change((hh) => {
        const q = hh.people[i];
        if (on && Number(q.pia) !== 0) {
          q.ss_now = q.pia;
          q.pia = 0;
        } else if (!on && Number(q.ss_now) !== 0) {
          q.pia = q.ss_now;
          q.ss_now = 0;
        }
      });
    }, { id: base + '-now' });

    // The estimator: the engine's benefit for what was typed, the latest
    // question's answer shown.
    let salary = 0;
    let years = 35;
    let e = 0;
    let asked = 0;
    const result = el('p', { class: 'estimate', attrs: { 'aria-live': 'polite' } });
    const use = SV.button('Use this estimate', { class: 'btn btn-small', attrs: { id: base + '-use' } });
    const paintEstimate = () => {
      result.textContent = e > 0
        ? 'About ' + SV.money(e) + " a month at full retirement age (in today's dollars). Your SSA statement at ssa.gov is exact."
        : '';
      use.hidden = !(e > 0);
    };
    const estimate = () => {
      const question = ++asked;
      const answered = (pia) => {
        if (question !== asked) return;
        e = pia;
        paintEstimate();
      };
      if (salary > 0) scope.Engine.pia(salary, years).then((a) => answered(a.pia), () => {});
      else answered(0);
    };
    const panel = el('div', { class: 'estimator', attrs: { id: base + '-est' } }, [
      field('Average yearly salary over your career', moneyInput(0, (v) => {
        salary = v;
        estimate();
      }, { unit: '/year', id: base + '-salary' })),
      field('Years you worked', numInput(35, (v) => {
        years = v;
        estimate();
      }, { after: 'years', id: base + '-years' })),
      result,
      use,
    ]);
    panel.hidden = true;
    paintEstimate();
    const toggle = linkButton('Not sure? Estimate it from your salary', () => {
      panel.hidden = !panel.hidden;
      toggle.setAttribute('aria-expanded', String(!panel.hidden));
    }, { 'aria-expanded': 'false', 'aria-controls': panel.id });
    use.addEventListener('click', () => {
      collecting = false;
      already.control.checked = false;
      benefit.label.textContent = labelText();
      box.set(e);
      change((hh) => {
        hh.people[i].pia = e;
        hh.people[i].ss_now = 0;
      });
      panel.hidden = true;
      toggle.setAttribute('aria-expanded', 'false');
      box.control.focus();
    });
    return el('div', { class: 'ss-block' }, [
      el('h4', { class: 'ss-who', attrs: { id: headId }, text: i === 0 ? 'You' : 'Your spouse' }),
      benefit,
      already,
      toggle,
      panel,
    ]);
  }

  SV.napkin = drawNapkin;

  // ---------------------------------------------------------------------
  // The start screen's documents card: the documents reader adds its drop
  // box through SVDocs.dropBox when it has one.
  SV.docsBox = () => (scope.SVDocs && typeof scope.SVDocs.dropBox === 'function' ? scope.SVDocs.dropBox() : null);

  // ---------------------------------------------------------------------
  // "Your numbers": every figure the plan knows, in sections

  const CHIPS = {
    docs: 'Documents',
    people: 'People',
    stateov: 'State tax',
    money: 'Brokerage',
    pensions: 'Pensions',
    spending: 'Spending',
    health: 'Health',
    prior: 'Last year',
    events: 'Events',
    assume: 'Assumptions',
    options: 'Options',
  };
  const FOLDED = ['inherited', 'work', 'advisor'];
  const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

  let foldOpen = false;

  function drawNumbers(main, sub) {
    const S = SV.S;
    const h = S.h;
    const id = (key) => 'sv-n-' + key;
    const ids = new Set();
    const key = (k) => {
      ids.add(k);
      return id(k);
    };

    // Field helpers: each reads the household at draw time and writes
    // through update.
    const money = (k, label, get, set, o) =>
      field(label, moneyInput(get(h), (v) => update((hh) => set(hh, v)), { id: key(k), unit: o && o.unit, placeholder: o && o.placeholder, signed: o && o.signed }), o && o.help);
    const pctField = (k, label, get, set, o) =>
      field(label, pctInput(get(h), (v) => update((hh) => set(hh, v)), { id: key(k), whole: o && o.whole }), o && o.help);
    const checkField = (k, label, get, set, o) => check(label, get(h), (v) => update((hh) => set(hh, v)), { id: key(k), help: o && o.help });

    // A married change or a limit link draws the screen again; focus stays
    // on the control that did it.
    const redraw = () => {
      const focused = doc.activeElement && doc.activeElement.id;
      SV.rerender();
      const again = focused && doc.getElementById(focused);
      if (again) again.focus({ preventScroll: true });
    };

    // Adds an entry to a list of the household (made when missing), draws
    // the list again and puts the cursor in the new entry's first box.
    const addButton = (label, listKey, entry, paint, list) =>
      SV.button(label, {
        class: 'btn add-btn',
        on: {
          click: () => {
            update((hh) => {
              if (!Array.isArray(hh[listKey])) hh[listKey] = [];
              hh[listKey].push({ ...entry });
            });
            paint();
            const added = list.lastElementChild;
            if (added) added.querySelector('input').focus();
          },
        },
      }, [SV.icon('plus'), label]);

    // One entry of a list of the household, with its title and "Remove".
    const entryBox = (title, name, listKey, i, paint, removeName, children) =>
      el('div', { class: 'entry', attrs: { role: 'group', 'aria-label': name } }, [
        el('div', { class: 'entry-head' }, [
          el('h3', { class: 'sub-title', text: title }),
          linkButton('Remove', () => {
            update((hh) => hh[listKey].splice(i, 1));
            paint();
          }, { 'aria-label': removeName }),
        ]),
        ...children,
      ]);

    const sections = {};
    const card = (name, title, line, children) => {
      const node = el('section', { class: 'card numbers-section', attrs: { id: 'sv-sec-' + name, 'aria-labelledby': 'sv-sec-' + name + '-title', 'data-section': name } }, [
        el('div', { class: 'card-head' }, [el('h2', { attrs: { id: 'sv-sec-' + name + '-title' }, text: title })]),
        line && el('p', { class: 'section-line', text: line }),
        ...children,
      ]);
      sections[name] = node;
      return node;
    };

    const people = () => (h.married ? h.people.slice(0, 2) : h.people.slice(0, 1));

    // --- docs
    const docs = () =>
      card('docs', 'Make it exact from your documents', 'Read in this window, on this device. Every figure is shown for you to confirm before it is used.', [SV.docsBox()]);

    // --- people
    let stateLine = null;
    const peopleCard = () => {
      const rows = [
        field('Household', seg([[false, 'Single'], [true, 'Married, filing jointly']], !!h.married, (married) => {
          update((hh) => {
            hh.married = married;
            if (married && hh.people.length < 2) hh.people.push(SV.blankPerson(61));
          });
          redraw();
        }, { id: key('married') })),
        field('State', selectInput(h.state ? stateOptions() : [['', 'Choose your state'], ...stateOptions()], h.state, (v) => {
          update((hh) => (hh.state = v));
          if (stateLine) stateLine.textContent = stateTaxLine(v, S.states);
          paintBailey();
        }, { id: key('state') })),
      ];
      people().forEach((p, i) => rows.push(personBlock(p, i)));
      return card('people', 'People', '', rows);
    };

    const CLAIMS = [[0, 'Let the plan choose'], ...Array.from({ length: 9 }, (_, k) => [(62 + k) * 12, 'At ' + (62 + k)])];

    function personBlock(p, i) {
      const ssKey = Number(p.ss_now) > 0 ? 'ss_now' : 'pia';
      const born = el('div', { class: 'field' }, [
        el('label', { class: 'field-label', attrs: { for: id('p' + i + '-month') }, text: 'Born' }),
        el('div', { class: 'born' }, [
          selectInput(MONTHS.map((m, k) => [k + 1, m]), p.birth_month, (v) => update((hh) => (hh.people[i].birth_month = v)), { id: key('p' + i + '-month') }),
          numInput(p.birth_year, (v) => update((hh) => {
            const year = Math.round(v);
            hh.people[i].birth_year = year;
            hh.ui.ages = [...(hh.ui.ages || [63, 61])];
            hh.ui.ages[i] = YEAR - year;
          }), { id: key('p' + i + '-year'), decimals: 0 }),
        ]),
      ]);
      born.querySelector('#' + id('p' + i + '-year')).setAttribute('aria-label', 'Year born');
      return el('div', { class: 'person-block' }, [
        el('h3', { class: 'sub-title', text: personLabel(h, i) }),
        el('div', { class: 'grid' }, [
          field('First name', textInput(p.name, (v) => update((hh) => (hh.people[i].name = v), { replan: false }), { id: key('p' + i + '-name'), max: SV.LIMITS.name }), NAME_HELP),
          born,
          money('p' + i + '-pretax', 'Pre-tax (IRA, 401k, 403b, TSP)', (hh) => hh.people[i].pretax, (hh, v) => (hh.people[i].pretax = v)),
          money('p' + i + '-roth', 'Roth', (hh) => hh.people[i].roth, (hh, v) => (hh.people[i].roth = v)),
          money('p' + i + '-basis', 'After-tax money already in the traditional IRA', (hh) => hh.people[i].basis, (hh, v) => (hh.people[i].basis = v), {
            help: 'The Form 8606 basis, if non-deductible contributions were ever made. Most people: $0.',
          }),
          money('p' + i + '-ss', ssKey === 'ss_now' ? 'Social Security now (monthly)' : 'Social Security at full retirement age (monthly)',
            (hh) => hh.people[i][ssKey], (hh, v) => (hh.people[i][ssKey] = v), { unit: '/mo' }),
          field('When to claim', selectInput(CLAIMS, Number(p.claim) || 0, (v) => update((hh) => (hh.people[i].claim = v)), { id: key('p' + i + '-claim') })),
          field('Plan for money to last to age', numInput(Number(p.live_to) || 95, (v) => update((hh) => (hh.people[i].live_to = v)), { id: key('p' + i + '-live'), after: 'years' }),
            'Longer is safer for spending; the widow test covers an early death.'),
        ]),
      ]);
    }

    // --- state tax
    const stateCard = () => {
      const ov = h.state_override || {};
      stateLine = el('p', { class: 'section-line', attrs: { id: 'sv-state-line' }, text: stateTaxLine(h.state, S.states) });
      const details = el('div', { class: 'grid' }, [
        field('Flat rate on state taxable income', pctInput(ov.rate === undefined ? 0.05 : ov.rate, (v) => update((hh) => (override(hh).rate = v)), { id: key('ov-rate') })),
        checkField('ov-ss', 'The state leaves Social Security untaxed', () => ov.exempt_ss !== false, (hh, v) => (override(hh).exempt_ss = v)),
        checkField('ov-ret', 'The state leaves pensions and IRA money untaxed', () => !!ov.exempt_ret, (hh, v) => (override(hh).exempt_ret = v)),
      ]);
      details.hidden = !ov.on;
      const on = checkField('ov-on', "Use my own flat state rate. Clearly labeled as the household's own figure in every result and PDF.", () => !!ov.on, (hh, v) => {
        const o = override(hh);
        o.on = v;
        if (v) {
          if (o.rate === undefined) o.rate = 0.05;
          if (o.exempt_ss === undefined) o.exempt_ss = true;
          if (o.exempt_ret === undefined) o.exempt_ret = false;
        }
        details.hidden = !v;
      });
      const node = card('stateov', 'State tax', '', [on, details]);
      node.querySelector('.card-head').after(stateLine);
      return node;
    };
    const override = (hh) => (hh.state_override = hh.state_override && typeof hh.state_override === 'object' ? hh.state_override : {});

    // --- brokerage, cash and income
    const moneyCard = () => {
      const lots = Array.isArray(h.lots) ? h.lots.length : 0;
      return card('money', 'Brokerage, cash and income', '', [
        el('div', { class: 'grid' }, [
          money('taxable', 'Brokerage total', (hh) => hh.taxable, (hh, v) => (hh.taxable = v), {
            help: lots ? 'Using ' + SV.plural(lots, 'lot group') + ' from your statement.' : '',
          }),
          pctField('gain', 'Share of it that is profit', (hh) => hh.gain_share, (hh, v) => (hh.gain_share = Math.min(0.98, Math.max(0, v)))),
          money('cash', 'Cash and savings', (hh) => hh.cash, (hh, v) => (hh.cash = v)),
          money('muni', 'Tax-free (municipal bond) interest per year', (hh) => hh.muni, (hh, v) => (hh.muni = v), {
            help: "Counts toward Social Security tax and Medicare tiers even though it isn't taxed.",
          }),
          money('lt', 'Capital loss carryover, long-term', (hh) => hh.lt_carry, (hh, v) => (hh.lt_carry = v), { help: "From last year's Schedule D." }),
          money('st', 'Capital loss carryover, short-term', (hh) => hh.st_carry, (hh, v) => (hh.st_carry = v)),
        ]),
      ]);
    };

    // --- pensions
    const KINDS = [['', 'Private employer'], ['state', 'State or local (teacher, police, fire)'], ['fers', 'Federal FERS'], ['csrs', 'Federal CSRS'], ['military', 'Military']];
    const baileys = [];
    function paintBailey() {
      for (const paint of baileys) paint();
    }
    const pensionList = el('div', { class: 'entries' });
    function paintPensions() {
      baileys.length = 0;
      const list = Array.isArray(h.pensions) ? h.pensions : [];
      pensionList.replaceChildren(...list.map((pension, i) => pensionEntry(pension, i)));
    }
    function pensionEntry(pn, i) {
      const set = (k, fn) => (v) => update((hh) => fn(hh.pensions[i], v));
      const owners = people().map((p, k) => [k, p.name || (k === 0 ? 'You' : 'Spouse')]);
      const supplement = field('FERS annuity supplement per year', moneyInput(pn.supplement || 0, set('sup', (x, v) => (x.supplement = v)), { id: key('pn' + i + '-sup') }),
        'Paid until 62, reduced $1 for every $2 earned over the Social Security earnings limit.');
      supplement.hidden = pn.system !== 'fers';
      const bailey = check('Vested before August 12, 1989 (Bailey). North Carolina then leaves this pension untaxed.', !!pn.bailey, set('bailey', (x, v) => (x.bailey = v)), { id: key('pn' + i + '-bailey') });
      let system = pn.system || '';
      const paintOwn = () => {
        bailey.hidden = !(SV.S.h.state === 'NC' && system !== '');
      };
      baileys.push(paintOwn);
      paintOwn();
      const title = 'Pension ' + (i + 1);
      return entryBox(title, title, 'pensions', i, paintPensions, 'Remove pension ' + (i + 1), [
        el('div', { class: 'grid' }, [
          field('Whose', selectInput(owners, Number(pn.owner) || 0, set('owner', (x, v) => (x.owner = v)), { id: key('pn' + i + '-owner') })),
          field('Yearly amount when it starts', moneyInput(pn.amount, set('amount', (x, v) => (x.amount = v)), { id: key('pn' + i + '-amount') })),
          field('Starts at age', numInput(pn.start_age, set('age', (x, v) => (x.start_age = v)), { id: key('pn' + i + '-age'), after: 'years' })),
          field('Yearly raise', pctInput(pn.cola, set('cola', (x, v) => (x.cola = v)), { id: key('pn' + i + '-cola') })),
          field('Share that continues to the survivor', pctInput(pn.survivor, set('surv', (x, v) => (x.survivor = v)), { id: key('pn' + i + '-surv'), whole: true })),
          field('Kind of plan', selectInput(KINDS, system, (v) => {
            system = v;
            update((hh) => {
              hh.pensions[i].system = v;
              hh.pensions[i].public = v !== '';
            });
            supplement.hidden = v !== 'fers';
            paintOwn();
          }, { id: key('pn' + i + '-kind') })),
          field('State whose system pays it', selectInput([['', 'Same as where I live'], ...stateOptions()], pn.source || '', set('source', (x, v) => (x.source = v)), { id: key('pn' + i + '-source') }),
            'Some states exempt only their own public pensions.'),
          supplement,
        ]),
        bailey,
      ]);
    }
    const pensionsCard = () => {
      paintPensions();
      return card('pensions', 'Pensions', "Each pension's yearly amount when it starts, its raise, and the survivor's share. Government pensions get their own state rules.", [
        pensionList,
        addButton('Add a pension', 'pensions', { owner: 0, amount: 24000, start_age: 65, cola: 0, survivor: 0.5, taxable: 1 }, paintPensions, pensionList),
      ]);
    };

    // --- spending and giving
    const spendingCard = () =>
      card('spending', 'Spending and giving', '', [
        el('div', { class: 'grid' }, [
          money('spend', 'Monthly take-home', (hh) => hh.spend_month, (hh, v) => (hh.spend_month = v), { unit: '/mo', help: 'After every tax and Medicare premium.' }),
          money('giving', 'Gifts to charity per year', (hh) => hh.giving, (hh, v) => (hh.giving = v), { help: 'From 70\u00bd the plan gives from the IRA instead (tax-free).' }),
          money('proptax', 'Property tax per year', (hh) => hh.opts.property_tax, (hh, v) => (hh.opts.property_tax = v)),
          money('mortgage', 'Mortgage interest per year', (hh) => hh.opts.mortgage, (hh, v) => (hh.opts.mortgage = v)),
          money('medical', 'Medical costs per year', (hh) => hh.opts.medical, (hh, v) => (hh.opts.medical = v), {
            help: 'Only the part above 7.5% of income is deductible, and only when itemizing beats the standard deduction.',
          }),
        ]),
      ]);

    // --- health
    const healthCard = () =>
      card('health', 'Health coverage', '', [
        field('Before Medicare, after work stops', seg([['aca', 'Marketplace (ACA)'], ['employer', 'Retiree plan or COBRA']], h.health.pre65, (v) => update((hh) => (hh.health.pre65 = v)), { id: key('pre65') })),
        el('div', { class: 'grid' }, [
          money('aca', 'Marketplace benchmark premium (household, monthly)', (hh) => hh.health.aca_month, (hh, v) => (hh.health.aca_month = v), {
            placeholder: 'estimate by age',
            help: 'The second-cheapest silver plan at healthcare.gov before any credit. Leave it blank to estimate it from the ages.',
          }),
          money('employer', 'Retiree plan or COBRA cost (monthly)', (hh) => hh.health.employer_month, (hh, v) => (hh.health.employer_month = v)),
          money('medigap', 'Medigap or Advantage premium (each, monthly)', (hh) => hh.health.medigap_month, (hh, v) => (hh.health.medigap_month = v)),
          money('partd', 'Drug plan premium (each, monthly)', (hh) => hh.health.part_d_month, (hh, v) => (hh.health.part_d_month = v)),
        ]),
      ]);

    // --- last year's taxes
    const priorCard = () =>
      card('prior', "Last year's taxes", 'Medicare looks two years back; the IRS safe harbor looks at last year. A Form 1040 fills these in for you.', [
        el('div', { class: 'grid' }, [
          money('magi1', 'MAGI 2025 (AGI + tax-exempt interest)', (hh) => hh.prior.magi1, (hh, v) => (hh.prior.magi1 = v), { help: 'Sets the 2027 Medicare premiums.', signed: true }),
          money('magi2', 'MAGI 2024', (hh) => hh.prior.magi2, (hh, v) => (hh.prior.magi2 = v), { help: 'Sets the 2026 Medicare premiums.', signed: true }),
          money('tax1', 'Total tax 2025 (Form 1040 line 24)', (hh) => hh.prior.tax1, (hh, v) => (hh.prior.tax1 = v)),
          money('agi1', 'AGI 2025 (Form 1040 line 11a)', (hh) => hh.prior.agi1, (hh, v) => (hh.prior.agi1 = v), { signed: true }),
          money('paid', 'Federal tax already paid or withheld for 2026', (hh) => hh.prior.paid, (hh, v) => (hh.prior.paid = v)),
        ]),
      ]);

    // --- life events
    const eventList = el('div', { class: 'events' });
    function paintEvents() {
      const list = Array.isArray(h.events) ? h.events : [];
      if (!list.length) {
        eventList.replaceChildren(el('p', { class: 'muted', text: 'No life events yet. Add any big change already in view.' }));
        return;
      }
      const order = list.map((ev, i) => [ev, i]).sort((a, b) => (Number(a[0].year) || 0) - (Number(b[0].year) || 0));
      eventList.replaceChildren(
        el('ul', { class: 'event-list' }, order.map(([ev, i]) => {
          const years = Number(ev.years) || 1;
          const span = years > 1 ? ev.year + '\u2013' + (Number(ev.year) + years - 1) : String(ev.year);
          const what = ev.label || kindName(ev.kind);
          const detail = ev.kind === 'move' ? 'Move to ' + SV.stateName(ev.state) : SV.money(ev.amount) + (years > 1 ? ' a year' : '');
          return el('li', { class: 'event' }, [
            el('span', { class: 'event-year fig', text: span }),
            el('span', { class: 'event-what', text: what }),
            el('span', { class: 'event-detail fig', text: detail }),
            linkButton('Remove', () => {
              update((hh) => hh.events.splice(i, 1));
              paintEvents();
            }, { 'aria-label': 'Remove ' + what + ' (' + span + ')' }),
          ]);
        })),
      );
    }
    const eventsCard = () => {
      paintEvents();
      return card('events', 'Life events', 'Moves, big purchases, gifts, inheritances, part-time work, a care reserve.', [
        eventList,
        SV.button('Add life event', { class: 'btn add-btn', attrs: { id: key('add-event') }, on: { click: () => addEventDialog(paintEvents) } }, [SV.icon('plus'), 'Add life event']),
      ]);
    };

    // --- assumptions
    const assumeCard = () =>
      card('assume', 'Assumptions', 'Reasonable defaults, the same return for every account so no comparison is flattered by risk. Lower returns are the cautious choice.', [
        el('div', { class: 'grid' }, [
          pctField('ret', 'Yearly return, before inflation', (hh) => hh.assume.ret, (hh, v) => (hh.assume.ret = v)),
          pctField('infl', 'Inflation', (hh) => hh.assume.inflation, (hh, v) => (hh.assume.inflation = v)),
          pctField('stocks', 'Stocks share (for the history tests)', (hh) => hh.assume.stocks, (hh, v) => (hh.assume.stocks = v), { whole: true }),
          pctField('yield', 'Dividend yield of the brokerage account', (hh) => hh.assume.yield_, (hh, v) => (hh.assume.yield_ = v)),
          pctField('hinfl', 'Health premiums rise per year', (hh) => hh.assume.health_infl, (hh, v) => (hh.assume.health_infl = v)),
          pctField('heir', "Heirs' tax rate on inherited pre-tax money", (hh) => hh.assume.heir_rate, (hh, v) => (hh.assume.heir_rate = v), {
            whole: true,
            help: "Used when their income isn't given. Children inheriting an IRA must empty it within 10 years, usually in their peak earning years.",
          }),
          money('heirinc', "Heirs' own yearly income (optional)", (hh) => hh.assume.heir_income || 0, (hh, v) => (hh.assume.heir_income = v), {
            help: 'With it, their tax on what is left in pre-tax accounts is worked through the federal brackets over the ten years the SECURE Act gives them.',
          }),
          pctField('heirst', "Heirs' state income tax rate", (hh) => hh.assume.heir_state || 0, (hh, v) => (hh.assume.heir_state = v)),
        ]),
      ]);

    // --- options
    const optionsCard = () =>
      card('options', 'Options', '', [
        checkField('widow', 'Widow shield. Plan as if either of us might pass at ' + h.opts.widow_age + ': the survivor files single, with half the brackets and Medicare tiers.', (hh) => hh.opts.widow, (hh, v) => (hh.opts.widow = v)),
        checkField('qcd', 'Give from the IRA from 70\u00bd. Qualified charitable distributions count toward required withdrawals and are never taxed.', (hh) => hh.opts.qcd, (hh, v) => (hh.opts.qcd = v)),
        checkField('ssa44', 'File Form SSA-44 after work stops. Medicare then uses the lower recent income instead of the last working years.', (hh) => hh.opts.ssa44, (hh, v) => (hh.opts.ssa44 = v)),
      ]);

    // --- inherited IRAs
    const DEATH_YEARS = Array.from({ length: 11 }, (_, k) => [YEAR - k, String(YEAR - k)]);
    const inheritedList = el('div', { class: 'entries' });
    function paintInherited() {
      const list = Array.isArray(h.inherited) ? h.inherited : [];
      inheritedList.replaceChildren(...list.map((acct, i) => {
        const set = (fn) => (v) => update((hh) => fn(hh.inherited[i], v));
        const title = acct.label || 'Inherited IRA ' + (i + 1);
        return entryBox(title, title + ' (' + (i + 1) + ')', 'inherited', i, paintInherited, 'Remove inherited IRA ' + (i + 1), [
          el('div', { class: 'grid' }, [
            field('Balance today', moneyInput(acct.balance, set((x, v) => (x.balance = v)), { id: key('ih' + i + '-bal') })),
            field('Year the owner died', selectInput(DEATH_YEARS, Number(acct.death_year) || YEAR, set((x, v) => (x.death_year = v)), { id: key('ih' + i + '-year') })),
            field('Owner had started required withdrawals', seg([[true, 'Yes'], [false, 'No']], !!acct.after_rbd, set((x, v) => (x.after_rbd = v)), { id: key('ih' + i + '-rbd') })),
            field('Kind', seg([[false, 'Traditional'], [true, 'Roth']], !!acct.roth, set((x, v) => (x.roth = v)), { id: key('ih' + i + '-roth') })),
          ]),
        ]);
      }));
    }
    const inheritedCard = () => {
      paintInherited();
      return card('inherited', 'Inherited IRAs', 'From a parent or anyone other than a spouse: empty by December 31 of the tenth year after the death.', [
        inheritedList,
        addButton('Add an inherited IRA', 'inherited', { owner: 0, balance: 300000, death_year: 2025, after_rbd: true, roth: false, label: 'Inherited IRA' }, paintInherited, inheritedList),
      ]);
    };

    // --- work and workplace plans
    const hsaLimits = (law, age) =>
      law.year + ': ' + SV.money(law.hsa_limit[0]) + ' single, ' + SV.money(law.hsa_limit[1]) + ' family' +
      (age >= 55 ? ', +' + SV.money(law.hsa_catchup) + ' at 55' : '') + '.';
    const workCard = () =>
      card('work', 'Work and workplace plans', '', people().map((p, i) => {
        const age = YEAR - p.birth_year;
        const law = SV.S.law;
        const limit = law && deferralLimit(age, law);
        const rothLine = el('p', { class: 'field-hint roth-line', attrs: { 'aria-live': 'polite' } });
        const paintRoth = () => {
          const part = law ? rothCatchUp(SV.S.h.people[i], age, law) : 0;
          rothLine.textContent = part > 0
            ? 'With pay over ' + SV.money(law.roth_catchup_wages) + ', the ' + SV.money(part) + ' catch-up part goes in as Roth: it isn\'t deducted, and it grows tax-free. The plan counts it that way.'
            : '';
          rothLine.hidden = !(part > 0);
        };
        const write = (k) => (hh, v) => {
          hh.people[i][k] = v;
        };
        const withRoth = (k) => (hh, v) => {
          hh.people[i][k] = v;
          scope.setTimeout(paintRoth, 0);
        };
        const k401 = money('w' + i + '-k401', '401(k) / 403(b) / TSP deferrals per year', (hh) => hh.people[i].k401 || 0, withRoth('k401'));
        if (law) {
          k401.append(
            linkButton('Use the ' + law.year + ' maximum (' + SV.money(limit) + ')', () => {
              update((hh) => {
                const q = hh.people[i];
                q.k401 = Math.min(limit, Number(q.wages) || 0);
              });
              redraw();
            }, { id: key('w' + i + '-max') }),
          );
        }
        paintRoth();
        return el('div', { class: 'person-block' }, [
          el('h3', { class: 'sub-title', text: personLabel(h, i) }),
          el('div', { class: 'grid' }, [
            money('w' + i + '-wages', 'Yearly pay while working', (hh) => hh.people[i].wages, withRoth('wages'), { help: 'Leave at $0 if retired.' }),
            field('Stops working at age', numInput(p.retire_age, (v) => update((hh) => write('retire_age')(hh, v)), { id: key('w' + i + '-retire'), after: 'years', blankZero: true })),
            k401,
            money('w' + i + '-k457', 'Governmental 457(b) deferrals per year', (hh) => hh.people[i].k457 || 0, withRoth('k457'), { help: 'A separate limit on top of the 401(k)/403(b) one.' }),
            money('w' + i + '-hsa', 'HSA contributions per year', (hh) => hh.people[i].hsa || 0, write('hsa'), {
              help: law ? hsaLimits(law, age) : '',
            }),
            money('w' + i + '-p457', 'Of the pre-tax savings, in a governmental 457(b)', (hh) => hh.people[i].p457 || 0, write('p457'), {
              help: 'No 10% early-withdrawal penalty at any age after leaving the job.',
            }),
          ]),
          rothLine,
          checkField('w' + i + '-safety', "Public-safety employee. Police, firefighter, corrections or EMS: the plan's penalty-free age after leaving is 50 instead of 55.",
            (hh) => !!hh.people[i].public_safety, (hh, v) => (hh.people[i].public_safety = v)),
        ]);
      }));

    // --- advisor: its record is made by the first change
    const ADVISOR = { active: false, fee: 0.01, er_old: 0.0055, er_new: 0.0005, years: 0, ceiling: '' };
    const advisor = (hh) => {
      if (!hh.advisor || typeof hh.advisor !== 'object') hh.advisor = { ...ADVISOR };
      return hh.advisor;
    };
    const advisorCard = () => {
      const a = { ...ADVISOR, ...(h.advisor || {}) };
      const set = (fn) => (v) => update((hh) => fn(advisor(hh), v));
      const YEARS = [[0, 'Let the plan choose'], [2, '2 years'], [3, '3 years'], [4, '4 years'], [5, '5 years']];
      const CEILINGS = [['', 'Plan decides'], ['0', '0% gains band'], ['15', '15% gains band'], ['niit', '3.8% surtax line'], ['irmaa', 'Medicare tier']];
      return card('advisor', 'Advisor and fund costs', "The fee comparison is pure arithmetic on these figures. The replacement investments are the household's own choice; only their cost is needed.", [
        check('A paid advisor manages the money today.', a.active, set((x, v) => (x.active = v)), { id: key('adv-on') }),
        el('div', { class: 'grid' }, [
          field('Advisory fee per year', pctInput(a.fee, set((x, v) => (x.fee = v)), { id: key('adv-fee') })),
          field('Average fund expense ratio now', pctInput(a.er_old, set((x, v) => (x.er_old = v)), { id: key('adv-old') })),
          field('All-in yearly cost after leaving (your benchmark)', pctInput(a.er_new, set((x, v) => (x.er_new = v)), { id: key('adv-new') })),
          field('Exit window', selectInput(YEARS, Number(a.years) || 0, set((x, v) => (x.years = v)), { id: key('adv-years') })),
          field('Selling stays under', selectInput(CEILINGS, String(a.ceiling || ''), set((x, v) => (x.ceiling = v)), { id: key('adv-ceiling') })),
        ]),
      ]);
    };

    const BUILDERS = {
      docs,
      people: peopleCard,
      stateov: stateCard,
      money: moneyCard,
      pensions: pensionsCard,
      spending: spendingCard,
      health: healthCard,
      prior: priorCard,
      events: eventsCard,
      assume: assumeCard,
      options: optionsCard,
      inherited: inheritedCard,
      work: workCard,
      advisor: advisorCard,
    };

    const order = [];
    for (const name of scope.BRAND.app.sections) {
      order.push(name);
      if (name === 'people') order.push('stateov');
    }
    const top = order.filter((name) => BUILDERS[name]).map((name) => BUILDERS[name]());
    const fold = el('details', { class: 'fold', attrs: { id: 'sv-more' } }, [
      el('summary', { class: 'fold-summary' }, [SV.icon('down'), el('span', { text: 'More settings (not used by most households)' })]),
      ...FOLDED.map((name) => BUILDERS[name]()),
    ]);
    // A redraw (a limit link in the fold) keeps the fold as it was.
    fold.open = foldOpen || FOLDED.includes(sub);
    fold.addEventListener('toggle', () => {
      foldOpen = fold.open;
    });

    const head = el('header', { class: 'head' }, [
      el('p', { class: 'eyebrow', text: 'Your numbers' }),
      el('h1', { class: 'title', text: 'Everything the plan knows' }),
      el('p', { class: 'lede', text: 'Change anything: the plan re-solves as you type. All of it stays on this device; save an encrypted file to keep it.' }),
      el('div', { class: 'head-actions' }, [
        SV.button('Save encrypted file', { class: 'btn', on: { click: () => SV.saveVault() } }, [SV.icon('vault'), 'Save encrypted file']),
        SV.isReady() && el('a', { class: 'btn btn-primary', attrs: { href: '#/' + scope.BRAND.app.home } }, ['See the plan', SV.icon('arrow')]),
      ]),
    ]);

    let chipRow = null;
    let watcher = null;
    const chipNames = order.filter((name) => CHIPS[name] && sections[name]);
    if (chipNames.length > 3) {
      chipRow = el('nav', { class: 'chip-row', attrs: { 'aria-label': 'Sections' } }, chipNames.map((name) =>
        SV.button(CHIPS[name], {
          class: 'section-chip',
          attrs: { 'data-chip': name, 'aria-controls': 'sv-sec-' + name },
          on: {
            click: () => {
              const reduce = scope.matchMedia && scope.matchMedia('(prefers-reduced-motion: reduce)').matches;
              sections[name].scrollIntoView({ behavior: reduce ? 'auto' : 'smooth', block: 'start' });
            },
          },
        }),
      ));
    }

    const screen = el('section', { class: 'screen screen-numbers' }, [head, chipRow, ...top, fold]);
    main.append(screen);

    // The chip of the section in the reading band (35% from the top to 60%
    // from the bottom) is lit and kept in view within its row.
    if (chipRow && 'IntersectionObserver' in scope) {
      const inBand = new Set();
      const light = () => {
        const name = chipNames.find((n) => inBand.has(n));
        if (!name) return;
        for (const chip of chipRow.children) {
          const on = chip.getAttribute('data-chip') === name;
          chip.classList.toggle('on', on);
          if (on) chip.setAttribute('aria-current', 'true');
          else chip.removeAttribute('aria-current');
          if (on) {
            const left = chip.offsetLeft - chipRow.offsetLeft;
            if (left < chipRow.scrollLeft || left + chip.offsetWidth > chipRow.scrollLeft + chipRow.clientWidth) {
              chipRow.scrollLeft = Math.max(0, left - 16);
            }
          }
        }
      };
      watcher = new IntersectionObserver((entries) => {
        for (const entry of entries) {
          const name = entry.target.getAttribute('data-section');
          if (entry.isIntersecting) inBand.add(name);
          else inBand.delete(name);
        }
        light();
      }, { rootMargin: '-35% 0px -60% 0px' });
      for (const name of chipNames) watcher.observe(sections[name]);
    }

    let timer = 0;
    if (sub && sections[sub]) {
      timer = scope.setTimeout(() => sections[sub].scrollIntoView({ block: 'start' }), 60);
    }

    return {
      live: false,
      destroy() {
        if (watcher) watcher.disconnect();
        scope.clearTimeout(timer);
      },
    };
  }

  // "Add a life event": the kind decides which boxes show.
  function addEventDialog(done) {
    let kind = 'expense';
    const kindSeg = seg(EVENT_KINDS, kind, (v) => {
      kind = v;
      paintKind();
    }, { id: 'sv-ev-kind' });
    const year = numInput(2027, () => {}, { id: 'sv-ev-year', decimals: 0 });
    const amount = moneyInput(40000, () => {}, { id: 'sv-ev-amount' });
    const years = numInput(1, () => {}, { id: 'sv-ev-years', after: 'years', decimals: 0 });
    const stateSel = selectInput(stateOptions(), 'FL', () => {}, { id: 'sv-ev-state' });
    const name = textInput('', () => {}, { id: 'sv-ev-name', max: SV.LIMITS.label });
    const amountField = field("Amount (today's dollars)", amount);
    const yearsField = field('Repeats for', years, 'For example, 3 years of part-time work.');
    const stateField = field('Moving to', stateSel, 'From January of that year, taxes follow your new state.');
    const nameField = field('Name', name, 'Name it (optional), up to ' + SV.LIMITS.label + ' characters.');
    function paintKind() {
      amountField.hidden = kind === 'move';
      yearsField.hidden = !REPEATS.includes(kind);
      stateField.hidden = kind !== 'move';
    }
    paintKind();
    const add = () => {
      if (kind !== 'move' && amount.waiting()) {
        amount.control.focus();
        return;
      }
      const event = newEvent({
        kind,
        year: year.control.value,
        years: years.control.value,
        amount: amount.control.value,
        state: stateSel.value,
        name: name.value,
      });
      update((hh) => {
        if (!Array.isArray(hh.events)) hh.events = [];
        hh.events.push(event);
      });
      close();
      done();
    };
    const close = SV.modal(
      'Add a life event',
      [field('Kind', kindSeg), field('Year', year), amountField, yearsField, stateField, nameField],
      (closeIt) => [
        SV.button('Add it', { class: 'btn btn-primary', on: { click: add } }),
        SV.button('Cancel', { class: 'btn', on: { click: closeIt } }),
      ],
    );
  }

  SV.screens.numbers = drawNumbers;
})(typeof window === 'object' ? window : globalThis);

// ---------------------------------------------------------------------------
// The result screens: the overview, the landmine map and the lifetime view,
// and the pieces they share with the proof screen and the app module. Every
// one is live: a new answer (quick plan, full plan, backtest) redraws it
// whole, so no screen mixes figures from two runs.
(function (scope) {
  // The credit of the published yearly market series, shared with the
  // handouts.
  const HISTORY_CREDIT = 'the yearly series published by Aswath Damodaran, NYU Stern';
  // A landmine stretch's reasons in the engine's words, each with the share
  // of the rate it makes; shared with the handouts.
  const zoneParts = (zone) =>
    zone.shares && zone.shares.length
      ? zone.shares.map((s) => s.name + ' (' + Math.round((Number(s.rate) || 0) * 100) + '%)').join(' + ')
      : (zone.parts || []).join(' + ');
  // A year's money out of traditional and inherited IRAs that is not
  // converted or given straight to charity, in today's dollars: the required
  // withdrawals, whether spent or kept, or the planned withdrawals beyond them;
  // shared with the handouts.
  const iraWithdrawn = (row) =>
    (Math.max(Number(row.withdraw) || 0, (Number(row.rmd) || 0) - (Number(row.qcd) || 0)) + (Number(row.inherited) || 0)) / (Number(row.idx) || 1);

  const inNode = typeof module === 'object' && module.exports;
  // eslint-disable-next-line no-undef
  const F = inNode ? require('./app.js') : scope.SV;
  // eslint-disable-next-line no-undef
  const C = () => (inNode ? require('./charts.js') : scope.Charts);

  // A stretch's ends as money. The map probes every $1,000 (or $2,000)
  // from the draw where converting starts, and that draw may already
  // convert up to a dollar, so the ends sit a dollar or less past the
  // round figures the probes stand for: "$1 to $26,001" is the stretch from
  // nothing to $26,000. Each end is shown to the nearest $100, the
  // precision the probes have anyway, and one stretch ends where the next
  // begins.
  const stretchEnd = (x) => F.money(Math.round((Number(x) || 0) / 100) * 100);
  const zoneRange = (zone) => stretchEnd(zone.from) + ' to ' + stretchEnd(zone.to);

  // The map's readout for a pin at x with its rate and all-in cost; the
  // next dollar is worded by the chart, as the pin's spoken value is.
  function mapReadout(map, x, rate, allIn) {
    const next = C().nextDollar(map, x, rate);
    return { conversion: F.money(x), cost: F.money(allIn), average: x > 0 ? F.pct(allIn / x) : '\u2014', next: next.value, note: next.note };
  }

  const shared = { HISTORY_CREDIT, zoneParts, stretchEnd, zoneRange, mapReadout, iraWithdrawn };
  if (inNode) Object.assign(module.exports, shared);
  if (!scope.document) return;
  const SV = scope.SV;
  Object.assign(SV, shared);
  const Charts = scope.Charts;
  const { el, icon, button, money, signed, pct, compact, cap } = SV;
  const S = SV.S;

  // The household's state, in the words of the inputs' state table.
  const stateName = () => SV.stateName(S.h.state);
  const noIncomeTax = () => SV.noIncomeTax(S.h.state);
  const returnsPhrase = () => SV.stateReturns(S.h.state);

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
    const name = stateName();
    if (rep.state_override) return chip('good', name + ': your own flat rate');
    if (noIncomeTax()) return chip('good', 'No ' + name + ' income tax');
    if (rep.state_exact) return chip('good', name + ' modeled exactly');
    return chip('warn', name + ' estimated: set your own rate', '#/numbers/stateov');
  }

  function historyChip(rep, bt) {
    const outcome = rep.outcome || {};
    if (outcome.shortfall > 1) return chip('bad', 'Runs short in ' + outcome.first_short + ', even at the steady ' + pct((S.h.assume || {}).ret) + ' return you assumed');
    if (!bt) return chip('wait', 'Testing against every market since 1928\u2026');
    if (bt.passed === bt.total) return chip('good', 'Safe through all ' + bt.total + ' market histories since ' + bt.first + ', including 1929 and 1966');
    return chip('warn', 'Runs short in ' + (bt.total - bt.passed) + ' of the ' + bt.total + ' market histories since ' + bt.first);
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

  // The comparison strategies' names on controls and chart ends; the
  // required-only one keeps the engine's full name everywhere.
  const REQUIRED_ONLY = 'Required withdrawals only';
  const COMPARE_SHORT = { nothing: REQUIRED_ONLY, fill12: 'Fill 12%', fill22: 'Fill 22%', fill24: 'Fill 24%' };

  // How the heirs' tax is worked out, as the engine does: the household's
  // flat rate, or the heirs' own brackets when their income is given.
  function heirsBasis() {
    const a = S.h.assume || {};
    if (!(a.heir_income > 0)) return 'at the ' + pct(a.heir_rate, 0) + " rate you assumed";
    return "through their own tax brackets" + (a.heir_state > 0 ? ' plus ' + pct(a.heir_state) + ' state tax' : '');
  }

  // Until the full plan is in, the quick plan's comparisons can move a lot:
  // said beside them, and their rows drawn as provisional.
  const provisionalNote = () =>
    !S.full && el('p', { class: 'small provisional-note', text: 'First look: these figures can still change a lot while the full plan is worked out.' });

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

    const screen = el('section', { class: 'screen screen-overview' + (S.full ? '' : ' provisional') });
    screen.append(
      head(
        S.h.ui.sample ? 'Sample couple' : 'Your plan',
        names.length ? names.join(' and ') + ", here's your plan." : "Here's your plan.",
        'Every number below comes from ' + returnsPhrase() + ' for each year, checked against ' + Math.max(0, strategies.length - 1) + ' standard strategies. Open any year in the Proof tab.',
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

    // More for the family than required withdrawals only: the gain split
    // into the heirs' smaller tax and the savings left before it, which add
    // up to it; the lifetime bills under them are already inside the
    // savings, so they are shown apart and not added.
    const rescued = sum.vs_nothing > 0;
    const bestFill = fills.reduce((top, st) => (!top || st.value > top.value ? st : top), null);
    let under;
    if (rescued) under = el('p', { class: 'muted', text: "more for your family than \u201c" + REQUIRED_ONLY + "\u201d, in today's dollars after every tax, your heirs' included." });
    else if (sum.runs_out > 0) {
      under = el('p', { class: 'muted' }, [
        'At ' + money(sum.take_home) + '/month the savings run out in ' + sum.runs_out + ' whichever way they are drawn, so there is nothing for a strategy to rescue yet. ',
        el('a', { attrs: { href: '#/numbers/spending' }, text: 'Lower the monthly spending' }),
        ' to compare plans.',
      ]);
    } else under = el('p', { class: 'muted', text: 'Your best plan is the simple one: take what the IRS requires and no more.' });
    let split = null;
    let diffs = null;
    if (best.key !== 'nothing' && rescued && nothing) {
      const heirs = (nothing.heirs_tax || 0) - (best.heirs_tax || 0);
      const line = (label, d, link) => [el('dt', {}, [label, link && ' ', link]), el('dd', { class: 'fig' + (d > 0 ? ' good' : ''), text: signed(d) })];
      split = el('dl', { class: 'diffs', attrs: { 'data-figure': 'rescued-split' } }, [
        ...line('Less tax for your heirs, ' + heirsBasis(), heirs, el('a', { class: 'small', attrs: { href: '#/numbers/assume' }, text: "Change the heirs' rate" })),
        ...line('Savings left before their tax', sum.vs_nothing - heirs),
      ]);
      const rows = [
        ['Income tax, lifetime', 'taxes'],
        ['Medicare surcharges', 'irmaa'],
        ['Health subsidies lost', 'aca'],
      ]
        .map(([label, key]) => [label, (best[key] || 0) - (nothing[key] || 0)])
        .filter(([, d]) => Math.abs(d) >= 500);
      if (rows.length) {
        diffs = el('div', { class: 'diffs-along' }, [
          el('p', { class: 'small muted diffs-note', text: 'Your own bills over your lifetimes against \u201c' + REQUIRED_ONLY + '\u201d, summed year by year. They are already inside the savings figure above, so they are not added to it.' }),
          el('dl', { class: 'diffs' }, rows.flatMap(([label, d]) => [el('dt', { text: label }), el('dd', { class: 'fig' + (d < 0 ? ' good' : ''), text: signed(d) })])),
        ]);
      }
    }
    const rescue = card('More for your family', null, [
      el('p', { class: 'big fig' + (rescued ? ' good-figure' : ''), attrs: { 'data-figure': 'rescued' }, text: rescued ? signed(sum.vs_nothing) : '$0' }),
      under,
      provisionalNote(),
      sum.vs_best_fill > 0 && bestFill && el('div', { class: 'chips' }, [chip('good', signed(sum.vs_best_fill) + ' more than \u201c' + bestFill.name.toLowerCase() + '\u201d')]),
      split,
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
    const state = stateName();
    todo.append(
      el('li', { attrs: { 'data-figure': 'tax' } }, [
        'Estimated ' + year + ' tax: ',
        bold(money(action.total_tax)),
        action.state > 0 ? ' (federal ' + money(action.fed) + ' + ' + state + ' ' + money(action.state) + ').' : ' (all federal; ' + state + ' has no income tax on it).',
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
      provisionalNote(),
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

    const taxWords = noIncomeTax() ? 'federal tax' : 'federal and ' + stateName() + ' tax';
    const back = button("Back to the plan's pin", { class: 'btn', on: { click: () => backToPin() } }, [icon('back'), el('span', { text: "Back to the plan's pin" })]);
    // A short head, so the chart starts on a phone's first screen; what
    // the cost takes in is said under the chart.
    const screen = el('section', { class: 'screen screen-map' }, [
      head(year + ' \u00b7 everything included', 'The Next-Dollar Landmine Map', 'What each extra dollar you convert to Roth in ' + year + ' really costs. Drag the pin.'),
    ]);
    const included = el('p', {
      class: 'small muted map-included',
      text:
        'Everything included: ' + taxWords +
        ', Social Security pulled into tax, capital gains pushed out of the 0% band, the senior deduction shrinking, lost health subsidies, and Medicare surcharges in ' +
        map.medicare_year + '.',
    });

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
      const text = mapReadout(map, x, rate, allIn);
      conv.value.textContent = text.conversion;
      cost.value.textContent = text.cost;
      avg.value.textContent = text.average;
      next.value.textContent = text.next;
      next.note.textContent = text.note;
    }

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
    const paintPlan = () => paint(map.pin || 0, chart.rateAt(map.pin || 0), (map.pin || 0) > 1 ? (map.pin_avg || 0) * map.pin : 0);

    function backToPin() {
      chart.setPin(map.pin || 0);
      paintPlan();
      hideVerdict();
    }

    paintPlan();
    screen.append(el('section', { class: 'card map-card' }, [chart.element, readout, el('div', { class: 'actions map-actions' }, [back]), verdict, included]));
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
            el('span', { class: 'zone-text' }, [bold(z.label + ': ' + zoneRange(z)), el('span', { class: 'small zone-parts', text: zoneParts(z) })]),
            el('span', { class: 'zone-rate fig', text: Math.round((z.rate || 0) * 100) + '%' }),
          ]);
        })),
      ]),
    );
    main.append(screen);
  }

  // ---------------------------------------------------------------------
  // The lifetime view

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
      choices('Compare with', [['none', 'Nothing'], ...Object.entries(COMPARE_SHORT)], S.compare, (v) => {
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
      el('p', { class: 'small', text: bt ? 'Real returns and inflation from those years on (' + HISTORY_CREDIT + ', then the steady assumption.)' : 'Loading market history\u2026' }),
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
    // Against a comparison both lines are what heirs keep after every tax
    // (the engine's yearly family value), so neither is flattered by
    // pre-tax money that still owes tax. A market run has no such line.
    const other = S.compare !== 'none' ? strategies.find((st) => st.key === S.compare) : null;
    const lines = [];
    if (other) {
      const own = shown.series.family;
      if (own) lines.push({ name: shown.title + ', after tax', short: shown.title === best.name ? 'Your plan' : shown.title, values: own, kind: 'plan' });
      lines.push({ name: other.name + ', after tax', short: COMPARE_SHORT[other.key] || other.name, values: (other.series || {}).family || [], kind: 'compare' });
    }
    const chart = Charts.stack(shown.series, { lines });
    const legendItems = Charts.accounts();
    for (const line of lines) legendItems.push({ name: line.name, color: line.kind === 'plan' ? 'var(--ink)' : 'var(--ink-2)', line: true, dashed: line.kind === 'compare' });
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
      lines.length > 0 && el('p', { class: 'small muted', text: 'Bars: savings before tax. Lines: what your heirs would keep after every tax, theirs ' + heirsBasis() + ', if it all passed to them that year.' }),
      chart.element,
    ]);
    screen.append(chartCard);

    // Every year.
    const table = el('table', { class: 'compare years-table' }, [
      el('thead', {}, [el('tr', {}, ['Year', 'Ages', 'Convert', 'IRA withdrawals', 'Fed + state tax', 'Medicare extra', 'MAGI', 'Total savings'].map((t) => el('th', { attrs: { scope: 'col' }, text: t })))]),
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
          el('td', { class: 'fig', text: money(iraWithdrawn(row)) }),
          el('td', { class: 'fig', text: money(today(row, 'fed') + today(row, 'state_tax') + today(row, 'local_tax')) }),
          el('td', { class: 'fig', text: irmaa ? money(irmaa) : '\u2014' }),
          el('td', { class: 'fig', text: money(today(row, 'magi')) }),
          el('td', { class: 'fig', text: compact(total) }),
        ]);
      })),
    ]);
    screen.append(card('Every year', null, [el('p', { class: 'muted', text: 'Choose a year to see its Form 1040. IRA withdrawals are the money taken out of traditional and inherited IRAs and not converted: the required ones included, gifts straight to charity left out.' }), el('div', { class: 'table-wrap' }, [table])]));
    main.append(screen);
    return () => chart.destroy();
  }

  SV.screens.overview = resultScreen(drawOverview);
  SV.screens.map = resultScreen(drawMap);
  SV.screens.life = resultScreen((main, rep, cleanup) => cleanup.push(drawLife(main, rep)));
  SV.resultScreen = resultScreen;
})(typeof window === 'object' ? window : globalThis);

// ---------------------------------------------------------------------------
// The checklist: this year's steps in the order they fall due, each ticked
// off on the device (a convenience that never changes the plan). The steps
// are worked out as plain data, so Node's tests read them too; the page
// draws them.
(function (scope) {
  const inNode = typeof module === 'object' && module.exports;
  // eslint-disable-next-line no-undef
  const F = inNode ? require('./app.js') : scope.SV;
  const { money } = F;

  const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];
  const today = (row, key) => (Number(row[key]) || 0) / (Number(row.idx) || 1);

  // "April 15, 2026" as that day's midnight; null when unreadable.
  function dueDate(text) {
    const m = /^([A-Za-z]+) (\d{1,2}), (\d{4})/.exec(String(text || ''));
    const month = m ? MONTHS.indexOf(m[1]) : -1;
    return month < 0 ? null : new Date(Number(m[3]), month, Number(m[2]));
  }

  // "April", "April and June", "April, June and September".
  function listMonths(months) {
    if (months.length < 2) return months.join('');
    return months.slice(0, -1).join(', ') + ' and ' + months[months.length - 1];
  }

  // The safe harbor's quarters against the device's date: the ones whose
  // due date is before today are past, caught up in one payment now.
  function paymentSchedule(quarters, now) {
    const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate());
    const past = [];
    const ahead = [];
    for (const q of quarters || []) {
      const due = dueDate(q.due);
      (due && due < midnight ? past : ahead).push(q);
    }
    const months = listMonths(past.map((q) => String(q.due).split(' ')[0]));
    const rows = [];
    if (past.length) rows.push({ label: 'Now (catch-up)', amount: past.reduce((s, q) => s + (Number(q.amount) || 0), 0) });
    for (const q of ahead) rows.push({ label: q.due, amount: Number(q.amount) || 0 });
    const sentence = past.length ? 'The ' + months + (past.length === 1 ? ' due date has passed' : ' due dates have passed') : '';
    return { past, ahead, months, rows, sentence };
  }

  // This year's conversion split by person, each part above $500.
  function convertParts(rep) {
    const a = rep.action || {};
    const names = rep.names || [];
    return (a.convert_each || [])
      .map((v, i) => ({ v: Number(v) || 0, name: names[i] }))
      .filter((p) => p.v > 500)
      .map((p) => money(p.v) + ' from ' + F.whose(p.name) + ' traditional IRA');
  }

  // The safe harbor's withholding, each part out of money the plan already
  // takes from the IRA: "$2,899 of the $59,233 Roth conversion ($56,334
  // reaches the Roth)".
  function withheldFrom(hb) {
    return (hb.withhold_from || []).map((w) =>
      w.from === 'conversion'
        ? money(w.withhold) + ' of the ' + money(w.gross) + ' Roth conversion (' + money(w.net) + ' reaches the Roth)'
        : money(w.withhold) + ' of the ' + money(w.gross) + ' the plan takes out of the IRA this year',
    );
  }
  const conversionWithholding = (hb) => (hb.withhold_from || []).find((w) => w.from === 'conversion');

  // Claims not yet made.
  const openClaims = (a) => (a.claims || []).filter((c) => !c.already);

  // The steps, each {title, blocks}; a block is {big}, {p: [text or {b}]},
  // {small}, {schedule: rows}, {accounts: row} or {button: 'cpa'|'playbook'}.
  function checklistSteps(rep, h, now) {
    const a = rep.action || {};
    const hb = rep.harbor || {};
    const y0 = (rep.years || [])[0] || {};
    const year = a.year;
    const steps = [];
    const add = (title, blocks) => steps.push({ title, blocks: blocks.filter(Boolean) });

    const inherited = today(y0, 'inherited') > 500;
    const cashOut = today(y0, 'cash_out');
    const iraOut = Math.max(0, (Number(a.withdraw) || 0) - Math.max(0, (Number(a.rmd) || 0) - (Number(a.qcd) || 0)));
    const moneyStep = a.sell > 0 || cashOut > 0 || iraOut > 500;
    const rmdStep = a.rmd > 0 || a.qcd > 0;

    if (inherited) {
      const req = today(y0, 'inherited_req');
      add('Inherited IRA withdrawal', [
        { big: money(today(y0, 'inherited')) },
        {
          p: [
            'Before December 31, ' + year + ', ask the custodian of the inherited IRA (the account titled as inherited, not your own IRA) for a distribution of ' +
              money(today(y0, 'inherited')) + '.' +
              (req > 1 ? ' ' + money(req) + ' of it is the required minimum; missing a required minimum costs a 25% excise tax (10% if corrected quickly).' : ''),
          ],
        },
        { accounts: y0 },
      ]);
    }
    if (a.convert > 500) {
      const here = steps.length + 1;
      const covered = here + 1 + (moneyStep ? 0 : rmdStep ? 1 : 0);
      const parts = convertParts(rep);
      const withheld = !hb.no_penalty && conversionWithholding(hb);
      add('Convert to Roth', [
        { big: money(a.convert) },
        {
          p: [
            'Before December 31, ' + year + ', ask your IRA custodian to convert ' + (parts.length ? parts.join(' and ') : money(a.convert)) +
              ' to the Roth IRA in the same name. In-kind (moving the shares) or cash both work.',
          ],
        },
        withheld
          ? {
              p: [
                { b: 'Have ' + money(withheld.withhold) + ' of it withheld for federal tax' },
                ' (Form W-4R), so ' + money(withheld.net) + ' lands in the Roth. Your income stays as planned; step ' + (here + 1 + moneyStep + rmdStep) + ' explains why.',
              ],
            }
          : { p: [{ b: 'Withhold $0 from the conversion itself' }, ' so every dollar lands in the Roth. The tax is covered in step ' + covered + '.'] },
      ]);
    } else {
      add('No Roth conversion this year', [{ p: ["The map shows why: this year's next dollar costs more than leaving it for later."] }]);
    }
    if (moneyStep) {
      const keep = Number((rep.plan || {}).keep ?? 1);
      add('Money for spending and taxes', [
        a.sell > 0 && {
          p: [
            'Sell about ' + money(a.sell) + ' from your brokerage account, choosing the lots with the most cost basis first (specific identification). That realizes about ' +
              money(a.gains) + ' of gains, already counted in your tax.',
          ],
        },
        cashOut > 0 && { p: ['Use ' + money(cashOut) + ' from cash and savings.'] },
        iraOut > 500 && { p: ['Take ' + money(iraOut) + ' from your traditional IRA' + (rmdStep ? ', beyond the required withdrawals below' : '') + '. It is taxed as income, already counted in your tax.'] },
        keep < 1 && { p: ['Keep your oldest, most-gained shares: at death they get a step-up in cost basis and your heirs owe nothing on those gains.'] },
        {
          small:
            'Mutual funds on \u201caverage cost\u201d can\u2019t pick lots. Before selling, ask your custodian to switch future sales to specific identification (Vanguard, Fidelity and Schwab all allow it).',
        },
      ]);
    }
    if (rmdStep) {
      add('Required withdrawals', [
        { p: ['Take at least ' + money(a.rmd) + ' in required minimum distributions this year.'] },
        a.qcd > 0 && {
          p: [
            'Send ' + money(a.qcd) +
              ' of it straight from the IRA to charity (a qualified charitable distribution). It counts toward the requirement and is never taxed, which also keeps your Medicare income lower.',
          ],
        },
      ]);
    }
    if (hb.no_penalty) {
      add('Avoid the IRS underpayment penalty', [
        { p: ['Your ' + year + ' federal tax (' + money(hb.tax) + ") is covered closely enough by what's been paid that no penalty applies."] },
      ]);
    } else {
      const owed = hb.still_needed > 0;
      const withhold = owed && hb.withhold > 0;
      const partly = withhold && hb.estimated > 0;
      const plan = paymentSchedule((partly ? hb.estimated_quarters : hb.quarters) || [], now);
      add('Avoid the IRS underpayment penalty', [
        {
          p: [
            'Your ' + year + ' federal tax is about ' + money(hb.tax) + '. To owe no penalty you need ' + money(hb.required) + ' paid in during the year: ' + hb.rule + '.' +
              (hb.paid > 0 ? " You've paid " + money(hb.paid) + ' so far.' : ''),
          ],
        },
        owed && { big: money(hb.still_needed) },
        withhold && {
          p: [
            { b: partly ? 'First: ' : 'Easiest: ' },
            'have ' + withheldFrom(hb).join(' and ') +
              ' withheld for federal tax (Form W-4R). The IRS treats IRA withholding as paid evenly through the year, so it covers the earlier quarters too; it adds no income, because the plan takes that money out anyway.',
          ],
        },
        owed && plan.rows.length && {
          p: [
            { b: partly ? 'Then pay the other ' + money(hb.estimated) + ' as estimated tax ' : withhold ? 'Or pay estimated tax ' : plan.past.length ? 'Pay estimated tax ' : 'Pay it in four parts ' },
            '(IRS Direct Pay, Form 1040-ES):',
          ],
        },
        owed && plan.rows.length && { schedule: plan.rows },
        owed && plan.past.length && {
          p: [plan.sentence + '. A payment made now still counts, but the IRS adds a small charge for the days it was late' + (withhold && !partly ? '; the withholding above avoids that.' : '.')],
        },
        hb.at_filing > 0 && { p: ['The rest, about ' + money(hb.at_filing) + ', is due with your return in April ' + (year + 1) + '.'] },
        hb.known_prior === false && {
          p: [
            "Add last year's total tax (Form 1040 line 24) in Your numbers: paying " + (hb.prior_shares || [])[0] + '% of it (' + (hb.prior_shares || [])[1] + '% above ' +
              money(hb.high_agi) + ' AGI) can be a smaller safe amount.',
          ],
        },
      ]);
    }
    for (const c of openClaims(a)) {
      add(c.name + ': Social Security', [
        {
          p: [
            'Plan to claim at ' + F.ageText(c.months) + ', in ' + c.year + ': about ' + money(c.monthly) +
              "/month in today's dollars. Apply online at ssa.gov up to four months before you want the first check.",
          ],
        },
      ]);
    }
    const planned = (h.people || []).slice(0, h.married ? 2 : 1);
    const onMedicare = a.medicare_on ?? planned.some((p) => a.medicare_year - (Number(p.birth_year) || 0) >= 65);
    if (onMedicare) {
      const tier = Number(a.medicare_tier) || 0;
      const room = Number(a.medicare_room) || 0;
      add('Medicare, two years out', [
        {
          p: [
            'Your ' + year + ' income sets your ' + a.medicare_year + ' Medicare premiums. ' +
              (tier > 0
                ? "The plan's income lands in surcharge tier " + tier + ' of 5' + (tier < 5 && room > 0 ? ', ' + money(room) + ' below the next one' : '')
                : "The plan's income stays under the first surcharge line" + (room > 0 ? ', ' + money(room) + ' below it' : '')) +
              '.',
          ],
        },
        (h.opts || {}).ssa44 !== false && { small: 'Stopped working, or lost a spouse, in the last two years? File Form SSA-44 so Medicare uses your lower recent income.' },
      ]);
    }
    add('Hand it to your CPA', [
      { p: ['A three-page summary with the numbers, the household\u2019s own figures, the reasons and the IRS rules behind them, so your CPA can check it in minutes.'] },
      { button: 'cpa' },
    ]);
    if (h.married) {
      add('If one of you dies first', [
        {
          p: [
            "The Spouse Continuity Playbook: five plain-English pages with the survivor's monthly paycheck rules, the widow's tax trap in your numbers, the Form SSA-44 Medicare appeal step by step, and a brief for your CPA. Keep it with your will.",
          ],
        },
        { button: 'playbook' },
      ]);
    }
    return steps;
  }

  const pure = { paymentSchedule, checklistSteps, convertParts, openClaims, withheldFrom, conversionWithholding };

  if (inNode) {
    Object.assign(module.exports, pure);
    return;
  }
  if (!scope.document) return;

  // =====================================================================
  // In the page

  const SV = scope.SV;
  const { el, icon, button } = SV;
  const S = SV.S;
  Object.assign(SV, pure);

  const DONE_KEY = 'sv-done-' + scope.BRAND.id;
  const tickKey = (title) => SV.YEAR + ':' + title;
  const ticks = () => {
    const stored = SV.store.read(DONE_KEY);
    return stored && typeof stored === 'object' ? stored : {};
  };

  // Cards the app module adds after the steps: functions of the report.
  SV.checklistCards = [];

  const BUTTONS = {
    cpa: ['Get the CPA packet (PDF)', () => SV.cpaPacket()],
    playbook: ['Get the playbook (PDF)', () => SV.playbook()],
  };

  // A button that shows its work while the handout is made.
  function handoutButton(label, run) {
    const btn = button(label, {
      class: 'btn',
      on: {
        click: async () => {
          SV.busyBtn(btn, label);
          try {
            await run();
          } finally {
            SV.idleBtn(btn);
          }
        },
      },
    }, [icon('file'), el('span', { text: label })]);
    return btn;
  }
  SV.handoutButton = handoutButton;

  function block(b) {
    if (b.big) return el('p', { class: 'cl-big', text: b.big });
    if (b.p) return el('p', {}, b.p.map((seg) => (typeof seg === 'string' ? seg : el('strong', { text: seg.b }))));
    if (b.small) return el('p', { class: 'small', text: b.small });
    if (b.schedule) {
      return el('table', { class: 'cl-schedule' }, [
        el('tbody', {}, b.schedule.map((row) => el('tr', {}, [el('th', { attrs: { scope: 'row' }, text: row.label }), el('td', { class: 'fig', text: SV.money(row.amount) })]))),
      ]);
    }
    if (b.accounts) {
      const line = SV.inheritedLines(b.accounts);
      return line ? el('p', { class: 'small', text: line }) : null;
    }
    if (b.button) return handoutButton(...BUTTONS[b.button]);
    return null;
  }

  function stepCard(step, number) {
    const key = tickKey(step.title);
    const mark = el('button', { class: 'icon-btn cl-num', attrs: { type: 'button' } });
    const item = el('li', { class: 'card cl-step' }, [mark, el('div', { class: 'cl-body' }, [el('h2', { class: 'cl-title', text: step.title }), ...step.blocks.map(block)])]);
    const show = (done) => {
      item.classList.toggle('done', done);
      mark.setAttribute('aria-pressed', String(done));
      mark.setAttribute('aria-label', (done ? 'Done (select again to undo): ' : 'Mark as done: ') + step.title);
      mark.replaceChildren(done ? icon('ok') : el('span', { text: String(number) }));
    };
    mark.addEventListener('click', () => {
      const done = mark.getAttribute('aria-pressed') !== 'true';
      const all = ticks();
      if (done) all[key] = 1;
      else delete all[key];
      SV.store.write('device', DONE_KEY, all);
      show(done);
    });
    show(ticks()[key] === 1);
    return item;
  }

  function drawChecklist(main, rep) {
    const year = (rep.action || {}).year || SV.YEAR;
    const steps = checklistSteps(rep, S.h, new Date());
    main.append(
      el('section', { class: 'screen screen-checklist' }, [
        el('header', { class: 'head' }, [
          el('p', { class: 'eyebrow', text: 'November checklist \u00b7 ' + year }),
          el('h1', { class: 'title', text: 'Do it right, before December 31' }),
          el('p', { class: 'lede', text: "The plan only pays if it's carried out. Here is exactly what to do this year, in order." }),
        ]),
        el('ol', { class: 'cl-steps' }, steps.map((step, i) => stepCard(step, i + 1))),
        ...SV.checklistCards.map((card) => card(rep)),
      ]),
    );
  }

  SV.screens.checklist = SV.resultScreen(drawChecklist);
})(typeof window === 'object' ? window : globalThis);
