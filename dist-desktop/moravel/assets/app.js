// The page's core: the household as the page keeps it, what the device
// stores, the planning pipeline, routing between screens, the shell drawn
// around every screen, the dialogs, and the formatting every screen uses.
// Everything hangs off the namespace object SV; the page state is SV.S.
'use strict';

(function (scope) {
  const YEAR = 2026;
  const APP_ID = 'moravel';
  const REPLAN_MS = 380;
  const FREE_ROUTES = ['numbers', 'start'];
  const MISSING = '\u2014';

  // ---------------------------------------------------------------------
  // The household's blank form

  function blankPerson(age) {
    return {
      name: '',
      birth_year: YEAR - age,
      birth_month: 6,
      pretax: 0,
      basis: 0,
      roth: 0,
      pia: 0,
      ss_now: 0,
      claim: 0,
      wages: 0,
      retire_age: 0,
      live_to: 95,
    };
  }

  function blankHousehold() {
    return {
      start_year: YEAR,
      state: '',
      married: true,
      people: [blankPerson(63), blankPerson(61)],
      spend_month: 0,
      giving: 0,
      cash: 0,
      taxable: 0,
      gain_share: 0.5,
      lots: [],
      pensions: [],
      events: [],
      st_carry: 0,
      lt_carry: 0,
      muni: 0,
      health: { pre65: 'aca', aca_month: 0, employer_month: 0, medigap_month: 180, part_d_month: 40 },
      prior: { magi1: 0, magi2: 0, tax1: 0, agi1: 0, paid: 0 },
      assume: {
        inflation: 0.025,
        ret: 0.06,
        stocks: 0.6,
        yield_: 0.018,
        qualified: 0.85,
        cash_rate: 0.035,
        health_infl: 0.05,
        heir_rate: 0.3,
      },
      opts: {
        widow: false,
        widow_age: 75,
        qcd: true,
        ssa44: true,
        property_tax: 0,
        mortgage: 0,
        medical: 0,
      },
      ui: { split: 'even', profit: 'half', ages: [63, 61] },
    };
  }

  // ---------------------------------------------------------------------
  // Tidying: any stored or opened household becomes one the engine reads

  const isRecord = (x) => x !== null && typeof x === 'object' && !Array.isArray(x);
  const copy = (x) => (x === undefined ? undefined : JSON.parse(JSON.stringify(x)));
  const NUMBER_TEXT = /^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i;

  // The number a value spells, or null: numbers as they are, texts once
  // dollar signs, commas and white space are gone.
  function spelledNumber(value) {
    if (typeof value === 'number') return Number.isFinite(value) ? value : null;
    if (typeof value !== 'string') return null;
    const text = value.replace(/[$,\s]/g, '');
    if (!NUMBER_TEXT.test(text)) return null;
    const number = Number(text);
    return Number.isFinite(number) ? number : null;
  }

  function tidyValue(value, template) {
    if (typeof template === 'number') {
      const number = spelledNumber(value);
      return number === null ? template : number;
    }
    if (typeof template === 'boolean') {
      if (typeof value === 'boolean') return value;
      return value === 'true' || value === 1;
    }
    if (typeof template === 'string') {
      return value === undefined || value === null ? template : String(value);
    }
    if (Array.isArray(template)) return Array.isArray(value) ? value : copy(template);
    if (isRecord(template)) return isRecord(value) ? tidyRecord(value, template) : copy(template);
    return value;
  }

  function tidyRecord(record, template) {
    const out = { ...record };
    for (const key of Object.keys(template)) {
      out[key] = key in record ? tidyValue(record[key], template[key]) : copy(template[key]);
    }
    return out;
  }

  // The lists the engine reads: their number fields, and which are whole.
  const LIST_FIELDS = {
    lots: { numbers: ['value', 'basis', 'er'], whole: [] },
    inherited: { numbers: ['balance'], whole: ['owner', 'death_year'] },
    pensions: { numbers: ['amount', 'start_age', 'cola', 'survivor', 'taxable'], whole: ['owner'] },
    events: { numbers: ['amount'], whole: ['year', 'years'] },
    property: {
      numbers: ['value', 'basis', 'depreciation', 'dep_year', 'rent', 'growth', 'sale_cost'],
      whole: ['owner', 'sell_year'],
    },
  };

  const numberOrZero = (value) => spelledNumber(value) ?? 0;

  // How long a person's name and a label may be. A name read from a file
  // someone handed over can be any length; cut here, it can never widen a
  // screen or slow the PDF writer.
  const LIMITS = { name: 60, label: 80 };
  const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

  // A text cut to `max` characters (whole characters, never half a pair),
  // a broken character (half a pair) shown as the replacement character.
  function bounded(text, max) {
    const whole = String(text ?? '').slice(0, 2 * max).replace(LONE_SURROGATE, '\ufffd');
    if (whole.length <= max) return whole;
    return Array.from(whole).slice(0, max).join('');
  }

  const boundedText = (value, max) => (typeof value === 'string' ? bounded(value, max) : value);

  function tidyList(list, { numbers, whole }) {
    return list.filter(isRecord).map((entry) => {
      const out = { ...entry };
      if ('label' in out) out.label = boundedText(out.label, LIMITS.label);
      if ('name' in out) out.name = boundedText(out.name, LIMITS.label);
      for (const key of numbers) if (key in out) out[key] = numberOrZero(out[key]);
      for (const key of whole) if (key in out) out[key] = Math.round(numberOrZero(out[key]));
      return out;
    });
  }

  function tidy(household) {
    const blank = blankHousehold();
    if (!isRecord(household)) return blank;
    const h = tidyRecord(household, blank);
    const people = h.people.filter(isRecord);
    h.people = people.length
      ? people.map((person) => tidyRecord(person, blankPerson(60)))
      : blank.people;
    for (const person of h.people) {
      person.name = bounded(person.name, LIMITS.name);
      for (const key of ['birth_year', 'birth_month', 'claim']) person[key] = Math.round(person[key]);
    }
    h.start_year = Math.round(h.start_year);
    if (isRecord(h.advisor)) {
      const advisor = { ...h.advisor };
      if ('years' in advisor) advisor.years = Math.round(numberOrZero(advisor.years));
      for (const key of ['fee', 'er_old', 'er_new']) {
        if (key in advisor) advisor[key] = numberOrZero(advisor[key]);
      }
      h.advisor = advisor;
    }
    for (const [key, fields] of Object.entries(LIST_FIELDS)) {
      if (!(key in h)) continue;
      h[key] = Array.isArray(h[key]) ? tidyList(h[key], fields) : [];
    }
    return h;
  }

  // Started from documents that gave no pre-tax balance, and not yet told
  // the amount or that there is none.
  const asksPretax = (h) => !!(h.ui && h.ui.ask_pretax) && !h.people.some((p) => Number(p.pretax) > 0);

  // A state, a person, some savings, a spending goal, and nothing asked.
  function ready(h) {
    if (!isRecord(h) || typeof h.state !== 'string' || !h.state) return false;
    if (!Array.isArray(h.people) || h.people.length === 0 || asksPretax(h)) return false;
    let savings = (Number(h.taxable) || 0) + (Number(h.cash) || 0);
    for (const person of h.people) savings += (Number(person.pretax) || 0) + (Number(person.roth) || 0);
    return savings > 0 && Number(h.spend_month) > 0;
  }

  // The household as the engine receives it: tidied, without the page's own
  // answers, and only the first person when single.
  function engineInput(h) {
    const input = tidy(copy(h));
    delete input.ui;
    if (!input.married) input.people = input.people.slice(0, 1);
    return input;
  }

  // ---------------------------------------------------------------------
  // Formatting

  const present = (x) => x !== null && x !== undefined && Number.isFinite(Number(x)) && x !== '';
  const thousands = (whole) => String(whole).replace(/\B(?=(\d{3})+(?!\d))/g, ',');

  function money(x) {
    if (!present(x)) return MISSING;
    const whole = Math.round(Math.abs(Number(x)));
    return (Number(x) < 0 && whole > 0 ? '-$' : '$') + thousands(whole);
  }

  function signed(x) {
    if (!present(x)) return MISSING;
    return (Number(x) < 0 ? '\u2212' : '+') + money(Math.abs(Number(x)));
  }

  function pct(x, d) {
    if (!present(x)) return MISSING;
    return (Number(x) * 100).toFixed(d === undefined ? 1 : d) + '%';
  }

  // The short money form: $1.2M, $12M, $250K, -$56.
  function compact(x) {
    if (!present(x)) return MISSING;
    const value = Number(x);
    const size = Math.abs(value);
    const sign = value < 0 ? '-' : '';
    if (size >= 1e6) {
      const millions = size >= 1e7 ? Math.round(size / 1e6) : Math.round(size / 1e5) / 10;
      return sign + '$' + String(millions) + 'M';
    }
    if (size >= 1e3) return sign + '$' + Math.round(size / 1e3) + 'K';
    return money(value);
  }

  function ageText(months) {
    const years = Math.floor(months / 12);
    const rest = months - years * 12;
    if (rest === 0) return String(years);
    return years + ' and ' + rest + (rest === 1 ? ' month' : ' months');
  }

  function plural(n, one, many) {
    return n + ' ' + (n === 1 ? one : many || one + 's');
  }

  function shortName(name) {
    const text = String(name || '').trim();
    return text.length > 20 && text.includes(' ') ? text.split(' ')[0] : text;
  }

  const PLACEHOLDERS = ['You', 'Your spouse', 'Client', 'Spouse'];

  function nameList(names) {
    return (names || []).filter((name) => name && !PLACEHOLDERS.includes(name));
  }

  const POSSESSIVES = {
    You: 'your',
    'Your spouse': 'your spouse\u2019s',
    Client: 'the client\u2019s',
    Spouse: 'the spouse\u2019s',
  };
  const SUBJECTS = { You: 'you', 'Your spouse': 'your spouse', Client: 'the client', Spouse: 'the spouse' };

  function whose(name) {
    if (!name) return 'your';
    return POSSESSIVES[name] || name + '\u2019s';
  }

  function subj(name) {
    if (!name) return 'you';
    return SUBJECTS[name] || name;
  }

  // "Tom dies", "you die": the subject, `mid`, and the verb that agrees.
  function says(name, third, plain, mid) {
    const verb = !name || name === 'You' ? plain : third;
    return subj(name) + (mid || '') + ' ' + verb;
  }

  const cap = (text) => (text ? text.charAt(0).toUpperCase() + text.slice(1) : '');

  // On touch screens nothing is dropped: files are added with a tap.
  function touchWords(text) {
    return text
      .replace(/Drop in /g, 'Add ')
      .replace(/Drop /g, 'Add ')
      .replace(/one click/g, 'one tap');
  }

  // ---------------------------------------------------------------------
  // Pure decisions of the pipeline, routing and shell

  const READ_FAILURE = "Couldn't read the input";

  // The engine says where it stopped reading as "line 1 column N": N bytes
  // of UTF-8 into the request, whose first member is the household. The
  // keys and indexes leading there, or null when it lies past the household.
  function pathAt(household, column) {
    const text = JSON.stringify({ household });
    const path = [];
    let bytes = 0;
    let expectKey = false;
    let i = 0;
    const step = (ch) => {
      const code = ch.codePointAt(0);
      bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
      i += ch.length;
    };
    while (i < text.length && bytes < column) {
      const ch = text[i];
      if (ch === '"') {
        const start = i;
        step(ch);
        while (i < text.length && text[i] !== '"' && bytes < column) {
          if (text[i] === '\\') (bytes += 2), (i += 2); // escapes are plain ASCII
          else step(String.fromCodePoint(text.codePointAt(i)));
        }
        if (text[i] !== '"' || bytes >= column) break;
        step('"');
        if (expectKey) path[path.length - 1] = JSON.parse(text.slice(start, i));
        continue;
      }
      if (ch === '{') path.push(null), (expectKey = true);
      else if (ch === '[') path.push(0), (expectKey = false);
      else if (ch === '}' || ch === ']') path.pop(), (expectKey = false);
      else if (ch === ':') expectKey = false;
      else if (ch === ',') {
        if (typeof path[path.length - 1] === 'number') path[path.length - 1] += 1;
        else expectKey = true;
      }
      step(ch);
    }
    return bytes >= column && path[0] === 'household' ? path.slice(1) : null;
  }

  const ORDINALS = ['first', 'second', 'third', 'fourth', 'fifth', 'sixth'];
  const FIELD_WORDS = {
    name: 'name',
    label: 'name',
    birth_year: 'year of birth',
    birth_month: 'month of birth',
    pretax: 'pre-tax savings',
    roth: 'Roth savings',
    basis: 'cost basis',
    nostep: 'step-up at death',
    pia: 'Social Security estimate',
    ss_now: 'Social Security received now',
    claim: 'claiming age',
    retire_age: 'retirement age',
    live_to: 'planning age',
    spend_month: 'monthly spending',
    cash: 'cash and savings',
    taxable: 'taxable account',
    st_carry: 'short-term loss carried over',
    lt_carry: 'long-term loss carried over',
    muni: 'tax-exempt interest',
  };
  const LIST_WORDS = {
    people: ['person', 'people'],
    events: ['life event', 'life events'],
    lots: ['holding', 'holdings'],
    pensions: ['pension', 'pensions'],
    inherited: ['inherited IRA', 'inherited IRAs'],
    property: ['property', 'properties'],
  };
  const fieldWords = (key) => FIELD_WORDS[key] || String(key).replace(/_/g, ' ');
  const ordinal = (n) => ORDINALS[n] || 'number ' + (n + 1);

  // A path in the household as the user knows the figure: "the name of
  // the second person", "life events (more than 1,000)".
  function figureNamed(path, tooMany) {
    const [top, index, field] = path;
    const list = LIST_WORDS[top];
    if (list && tooMany) return list[1] + ' (more than ' + thousands(tooMany) + ')';
    if (list && typeof index === 'number') {
      const item = top === 'people' ? 'the ' + ordinal(index) + ' person' : list[0] + ' ' + (index + 1);
      return field === undefined ? item : 'the ' + fieldWords(field) + ' of ' + item;
    }
    return top === undefined ? '' : 'the ' + fieldWords(top);
  }

  // A planning failure as the user reads it: figures the engine could not
  // read are named, without the reader's jargon. `household` is what was
  // sent, to find the figure where the engine stopped.
  function failureMessage(message, household) {
    const text = String(message || '');
    if (!text.startsWith(READ_FAILURE)) return text;
    const complaint = /invalid type: string "([^"]{0,40})"/.exec(text);
    const where = / at line 1 column (\d+)$/.exec(text);
    const tooMany = /a list of more than (\d+) items/.exec(text);
    const path = where && household ? pathAt(household, Number(where[1])) : null;
    const figure = path ? figureNamed(path, tooMany ? Number(tooMany[1]) : 0) : '';
    return (
      "One of the figures couldn't be read" +
      (figure ? ': ' + figure : '') +
      (complaint ? ' ("' + complaint[1] + '" isn\'t a number)' : '') +
      '. Check your numbers and correct it; everything else is kept.'
    );
  }

  function parseFragment(hash) {
    const path = String(hash || '').replace(/^#\/?/, '');
    const slash = path.indexOf('/');
    const route = slash < 0 ? path : path.slice(0, slash);
    const sub = slash < 0 ? '' : path.slice(slash + 1);
    return { route: decoded(route), sub: decoded(sub) };
  }

  // A broken escape in a typed or pasted address is kept as written: it
  // names no screen, so the page goes home instead of stopping.
  function decoded(text) {
    try {
      return decodeURIComponent(text);
    } catch {
      return text;
    }
  }

  // Which screen a fragment shows. `has(route)` tells whether a screen is
  // registered. Answers {sample: id}, {redirect: fragment} or {route, sub}.
  function decideRoute(hash, { isReady, isSample, has, home }) {
    const { route, sub } = parseFragment(hash);
    if (route === 'sample') {
      if (!isReady || isSample) return { sample: sub };
      return { redirect: '#/start' };
    }
    const homeRoute = isReady ? home : 'start';
    let chosen = route || homeRoute;
    if (!isReady && !FREE_ROUTES.includes(chosen)) chosen = 'start';
    if (!has(chosen)) chosen = homeRoute;
    // Until the home screen exists, the start screen stands in for it.
    if (!has(chosen)) chosen = 'start';
    return { route: chosen, sub: chosen === route ? sub : '' };
  }

  function titleFor(route, tabs, appName) {
    const tab = tabs.find((t) => t.id === route);
    const name = tab
      ? tab.name
      : route === 'start'
        ? 'Start'
        : route === 'proof'
          ? 'Form 1040 proof'
          : 'Your numbers';
    return name + ' \u00b7 ' + appName;
  }

  function staleYearNote(deviceYear, desktop) {
    if (deviceYear <= YEAR) return '';
    return (
      'This version plans tax year ' + YEAR + ' under ' + YEAR + ' law. ' + (YEAR + 1) +
      ' brings new brackets and limits: ' +
      (desktop
        ? 'download the ' + (YEAR + 1) + ' version from the Kestrova website once it is out.'
        : 'this page updates itself once the ' + (YEAR + 1) + ' version is out.')
    );
  }

  // One name for a file name: letters, digits and hyphens, which every file
  // system keeps, in whole words up to 24 characters.
  function fileWord(name) {
    const words = String(name || '').split(/[^\p{L}\p{N}-]+/u).filter(Boolean);
    let out = words.length ? words[0].slice(0, 24) : '';
    for (const word of words.slice(1)) {
      if (out.length + 1 + word.length > 24) break;
      out += ' ' + word;
    }
    return out;
  }

  // The first names of the people planned; "" when none is typed.
  function fileNames(h) {
    const people = h && Array.isArray(h.people) ? h.people.slice(0, h.married ? 2 : 1) : [];
    return people.map((p) => fileWord(p && p.name)).filter(Boolean).join(' and ');
  }

  // A file the page saves: the app, the household's names when typed, then
  // what the file is.
  const fileName = (h, what, ext) => ['Kestrova', fileNames(h), what].filter(Boolean).join(' ') + '.' + ext;

  const two = (n) => String(n).padStart(2, '0');
  const sealedFileName = (date, h) =>
    fileName(h, date.getFullYear() + '-' + two(date.getMonth() + 1) + '-' + two(date.getDate()), 'selvane');

  // A comparison table's column label: the header's first text up to a colon.
  function columnLabel(text) {
    return String(text || '').split(':')[0].trim();
  }

  const SLICE = 8192;
  function bytesToBase64(bytes, btoa) {
    let out = '';
    // Slices of a multiple of 3 bytes keep every slice's padding at the end.
    const step = SLICE - (SLICE % 3);
    for (let i = 0; i < bytes.length; i += step) {
      out += btoa(String.fromCharCode.apply(null, bytes.subarray(i, i + step)));
    }
    return out;
  }

  const pure = {
    YEAR,
    blankPerson,
    blankHousehold,
    LIMITS,
    bounded,
    tidy,
    asksPretax,
    ready,
    engineInput,
    money,
    signed,
    pct,
    compact,
    ageText,
    plural,
    shortName,
    nameList,
    whose,
    subj,
    says,
    cap,
    touchWords,
    failureMessage,
    parseFragment,
    decideRoute,
    titleFor,
    staleYearNote,
    fileName,
    sealedFileName,
    columnLabel,
    bytesToBase64,
  };

  if (typeof module === 'object' && module.exports) {
    module.exports = pure;
    return;
  }

  // =====================================================================
  // In the page

  const doc = scope.document;
  const rootEl = doc.documentElement;
  const SV = (scope.SV = scope.SV || {});
  const BRAND = scope.BRAND;
  const Engine = scope.Engine;
  Object.assign(SV, pure);

  const host = scope.KestrovaHost && typeof scope.KestrovaHost.invoke === 'function' ? scope.KestrovaHost : null;
  const desktop = !!host;
  const touch = () =>
    !!(scope.matchMedia && scope.matchMedia('(hover: none) and (pointer: coarse)').matches);

  SV.desktop = desktop;
  SV.screens = SV.screens || {};
  SV.listeners = new Set();
  SV.dropText = (text) => (touch() ? touchWords(text) : text);

  // ---------------------------------------------------------------------
  // Building elements

  // el('p', {class: 'x', text: 'Hello', on: {click}, attrs: {...}}, children)
  function el(tag, options, children) {
    const node = doc.createElement(tag);
    const o = options || {};
    if (o.class) node.className = o.class;
    if (o.text !== undefined) node.textContent = o.text;
    if (o.attrs) for (const [k, v] of Object.entries(o.attrs)) if (v !== null && v !== undefined && v !== false) node.setAttribute(k, v === true ? '' : v);
    if (o.on) for (const [k, f] of Object.entries(o.on)) node.addEventListener(k, f);
    for (const child of [].concat(children || [])) {
      if (child === null || child === undefined || child === false) continue;
      node.append(typeof child === 'string' ? doc.createTextNode(child) : child);
    }
    return node;
  }

  const SVG_NS = 'http://www.w3.org/2000/svg';
  function svg(className, paths, strokeWidth) {
    const node = doc.createElementNS(SVG_NS, 'svg');
    node.setAttribute('class', className);
    node.setAttribute('viewBox', '0 0 24 24');
    node.setAttribute('aria-hidden', 'true');
    node.setAttribute('focusable', 'false');
    // Presentation attributes, so a mark is drawn right even before the
    // style sheets arrive.
    node.setAttribute('fill', 'none');
    node.setAttribute('stroke', 'currentColor');
    node.setAttribute('stroke-width', strokeWidth || '2');
    node.setAttribute('stroke-linecap', 'round');
    node.setAttribute('stroke-linejoin', 'round');
    for (const d of paths) {
      const path = doc.createElementNS(SVG_NS, 'path');
      path.setAttribute('d', d);
      node.append(path);
    }
    return node;
  }

  const icon = (name) => svg('icon icon-' + name, [ICONS[name] || ICONS.dots]);

  function button(label, options, children) {
    const o = options || {};
    return el('button', { ...o, attrs: { type: 'button', ...(o.attrs || {}) }, text: children ? undefined : label }, children);
  }

  SV.el = el;
  SV.icon = icon;
  SV.button = button;

  // ---------------------------------------------------------------------
  // Storage: the window store first, then the device store; JSON texts.
  // Every access is guarded: a refused store counts as nothing stored.

  function storeOf(kind) {
    try {
      return kind === 'window' ? scope.sessionStorage : scope.localStorage;
    } catch {
      return null;
    }
  }

  function readFrom(kind, key) {
    try {
      const text = storeOf(kind).getItem(key);
      return text === null ? null : JSON.parse(text);
    } catch {
      return null;
    }
  }

  // Whether the store took it.
  function writeTo(kind, key, value) {
    try {
      storeOf(kind).setItem(key, JSON.stringify(value));
      return true;
    } catch (e) {
      // refused or full: the page works from memory, and says so when full
      if (isQuotaError(e)) storageFull();
      return false;
    }
  }

  const isQuotaError = (e) => !!e && (e.name === 'QuotaExceededError' || e.name === 'NS_ERROR_DOM_QUOTA_REACHED' || e.code === 22);

  function removeFrom(kind, key) {
    try {
      storeOf(kind).removeItem(key);
    } catch {
      // refused: nothing to remove
    }
  }

  const stored = (key) => readFrom('window', key) ?? readFrom('device', key);
  const OWN_KEY = 'sv-own';
  const HOUSEHOLD_KEY = 'sv-h';
  const REMEMBER_KEY = 'sv-remember';
  // Window store only: own numbers changed since they were last kept on the
  // device or sealed into a file, and whether the page has asked to keep them.
  const UNSAVED_KEY = 'sv-unsaved';
  const ASKED_KEY = 'sv-keep-asked';

  // A sample shown over the user's own numbers never takes their place on
  // the device. Answers whether the device holds the household when it
  // should (true when it needn't).
  function saveHousehold() {
    writeTo('window', HOUSEHOLD_KEY, S.h);
    if (!S.remember) removeFrom('device', HOUSEHOLD_KEY);
    else if (!S.h.ui.sample) return writeTo('device', HOUSEHOLD_KEY, S.h);
    return true;
  }

  function setRemember(on) {
    S.remember = !!on;
    if (S.remember) writeTo('device', REMEMBER_KEY, 1);
    else removeFrom('device', REMEMBER_KEY);
    const kept = saveHousehold();
    markUnsaved((!S.remember || !kept) && ready(S.h) && !S.h.ui.sample);
    return kept;
  }

  function markUnsaved(on) {
    S.unsaved = !!on;
    if (S.unsaved) writeTo('window', UNSAVED_KEY, 1);
    else removeFrom('window', UNSAVED_KEY);
  }

  SV.store = { read: stored, write: writeTo, remove: removeFrom };

  // ---------------------------------------------------------------------
  // The page state

  const S = {
    h: blankHousehold(),
    rep: null,
    full: false,
    bt: null,
    gen: 0,
    busy: false,
    error: '',
    remember: false,
    unsaved: false, // own numbers only this window holds (see markUnsaved)
    route: 'overview',
    sub: '',
    view: null,
    compare: 'nothing',
    who: 'both',
    market: 'steady',
    proofYear: YEAR,
    online: scope.navigator.onLine !== false,
    states: null, // the engine's state table, once it has answered
    law: null, // the engine's law of the base year, once it has answered
  };
  SV.S = S;
  SV.isReady = () => ready(S.h);

  function notify() {
    for (const listener of SV.listeners) {
      try {
        listener();
      } catch (e) {
        scope.console.error(e);
      }
    }
  }

  function update(change, options) {
    change(S.h);
    S.h.ui = S.h.ui || {};
    S.h.ui.sample = false;
    // Not kept on the device (not asked, or no room): leaving warns.
    if (!saveHousehold() || !S.remember) markUnsaved(true);
    if (!options || options.replan !== false) replan();
    notify();
  }

  function load(household) {
    S.h = tidy(household);
    S.rep = null;
    S.bt = null;
    S.full = false;
    if (!S.h.ui.sample) removeFrom('window', OWN_KEY);
    saveHousehold();
    closeKeepPrompt();
    plan();
  }

  // ---------------------------------------------------------------------
  // The planning pipeline: quick plan, full plan, then its backtest. An
  // answer of an older run (gen moved on) is dropped.

  let replanTimer = 0;

  function replan() {
    scope.clearTimeout(replanTimer);
    replanTimer = scope.setTimeout(plan, REPLAN_MS);
  }

  async function plan() {
    scope.clearTimeout(replanTimer);
    if (!ready(S.h)) return;
    const gen = ++S.gen;
    const current = () => S.gen === gen;
    const input = engineInput(S.h);
    S.busy = true;
    S.error = '';
    paintBusy();
    try {
      const quick = await Engine.plan(input, S.rep ? S.rep.plan : null, 'quick');
      if (!current()) return;
      S.rep = quick;
      S.full = false;
      S.bt = null;
      emit();
      const full = await Engine.plan(input, quick.plan, 'full');
      if (!current()) return;
      S.rep = full;
      S.full = true;
      S.busy = false;
      emit();
      offerToKeep();
      const bt = await Engine.backtest(input, full.plan);
      if (!current()) return;
      S.bt = bt;
      emit();
    } catch (e) {
      if (!current() || (e && e.superseded)) return;
      S.busy = false;
      S.error = failureMessage(e && e.message, input);
      emit();
    } finally {
      if (current()) {
        S.busy = false;
        paintBusy();
      }
    }
  }

  // Results changed: listeners, the screen, the shell's live parts.
  function emit() {
    notify();
    if (S.view && S.view.live) rerender();
    else {
      if (S.view && S.view.refresh) S.view.refresh();
      paintNotes();
    }
    paintBusy();
    paintPrivacy();
  }

  Object.assign(SV, { update, load, plan, replan, emit, ready, engineInput });

  // ---------------------------------------------------------------------
  // Samples and the user's own figures

  function stashOwn() {
    if (ready(S.h) && !S.h.ui.sample) writeTo('window', OWN_KEY, S.h);
  }

  function hasOwn() {
    return readFrom('window', OWN_KEY) !== null;
  }

  function backToOwn() {
    const own = readFrom('window', OWN_KEY);
    load({ ...blankHousehold(), ...(isRecord(own) ? own : {}) });
    go(BRAND.app.home);
  }

  Object.assign(SV, { stashOwn, backToOwn, hasOwn });

  // ---------------------------------------------------------------------
  // Routing

  // An unchanged fragment fires no change event: draw again instead.
  function go(route) {
    const hash = '#/' + route;
    if (scope.location.hash === hash) render();
    else scope.location.hash = hash;
  }

  let drawnRoute = '';
  let drawnSub = '';
  let placeholderShowing = true;

  function render() {
    const decision = decideRoute(scope.location.hash, {
      isReady: ready(S.h),
      isSample: !!S.h.ui.sample,
      has: (route) => typeof SV.screens[route] === 'function',
      home: BRAND.app.home,
    });
    if (decision.sample !== undefined) {
      SV.loadSample(decision.sample);
      return;
    }
    if (decision.redirect) {
      scope.history.replaceState(null, '', decision.redirect);
      render();
      return;
    }
    const { route, sub } = decision;
    const firstDrawing = placeholderShowing;
    const moved = route !== drawnRoute || placeholderShowing;
    const keepPlace = !moved && sub === drawnSub;
    const scrollY = scope.scrollY;

    if (S.view && S.view.destroy) S.view.destroy();
    S.view = null;
    S.route = route;
    S.sub = sub;
    const main = drawShell();
    if (moved) main.classList.add('ease-in');
    drawScreen(main, route, sub);
    drawnRoute = route;
    drawnSub = sub;
    placeholderShowing = false;
    SV.drawn = true;

    if (keepPlace) scope.scrollTo(0, scrollY);
    else if (moved) scope.scrollTo(0, 0);
    doc.title = titleFor(route, BRAND.app.tabs, BRAND.name);
    // The first drawing leaves the focus where the browser puts it; every
    // later move takes it to the new screen's heading, so a screen reader
    // says where the reader now is.
    if (moved && !firstDrawing) focusHeading(main);
  }

  function focusHeading(main) {
    const heading = main.querySelector('h1, h2') || main;
    if (heading !== main) heading.setAttribute('tabindex', '-1');
    heading.focus({ preventScroll: true });
  }

  // Draws the current screen into `main` with its notes, toast and pill.
  function drawScreen(main, route, sub) {
    const draw = SV.screens[route];
    const view = draw ? draw(main, sub) || {} : {};
    paintNotes();
    paintBusy();
    setUpAnswerPill();
    S.view = view;
    if (view.refresh) view.refresh();
  }

  // The current screen again, keeping the shell and the scroll position.
  function rerender() {
    const main = doc.getElementById('main');
    if (!main) {
      render();
      return;
    }
    const scrollY = scope.scrollY;
    const focused = main.contains(doc.activeElement) ? doc.activeElement : null;
    if (S.view && S.view.destroy) S.view.destroy();
    S.view = null;
    main.replaceChildren();
    main.classList.remove('ease-in');
    drawScreen(main, S.route, S.sub);
    scope.scrollTo(0, scrollY);
    if (focused && focused !== main) keepFocus(main, focused);
  }

  // A redrawn screen keeps the keyboard's place: the control of the same
  // id, else the screen's heading, never the page's body.
  function keepFocus(main, was) {
    const same = was.id && doc.getElementById(was.id);
    if (same && main.contains(same)) same.focus({ preventScroll: true });
    else focusHeading(main);
  }

  function onFragmentChange() {
    const { route } = parseFragment(scope.location.hash);
    if (route !== S.route) closeDialog();
    render();
  }

  Object.assign(SV, { go, render, rerender });

  // ---------------------------------------------------------------------
  // The shell

  function brandMark() {
    return svg('brand-mark', BRAND.mark, '2.2');
  }

  const currentPage = (route) => (route === S.route ? 'page' : null);

  // The screens' tabs as links, the current one marked as the page.
  function tabLinks(className, label) {
    return BRAND.app.tabs.map((tab) =>
      el('a', { class: className, attrs: { href: '#/' + tab.id, 'aria-current': currentPage(tab.id) } }, [
        icon(tab.icon),
        label(tab),
      ].flat()),
    );
  }

  function drawShell() {
    const app = doc.getElementById('app');
    const isReady = ready(S.h);
    closeMenu(false);
    const topbar = el('header', { class: 'topbar' }, [
      el('div', { class: 'topbar-row' }, [
        el('a', { class: 'brand', attrs: { href: '#/' + BRAND.app.home } }, [
          el('span', { class: 'brand-tile' }, [brandMark()]),
          el('span', { class: 'brand-name', text: BRAND.name }),
        ]),
        isReady &&
          el(
            'nav',
            { class: 'tabs', attrs: { 'aria-label': 'Screens' } },
            // Both names are drawn; the bar's fit shows the short one when the
            // full ones do not fit.
            tabLinks('tab', (tab) => [el('span', { class: 'tab-label', text: tab.name }), el('span', { class: 'tab-short', text: tab.short })]),
          ),
        el('div', { class: 'topbar-end' }, [
          privacyButton(),
          isReady &&
            el('a', { class: 'btn numbers-btn', attrs: { href: '#/numbers', 'aria-current': currentPage('numbers') } }, [
              icon('numbers'),
              el('span', { class: 'numbers-label', text: 'Your numbers' }),
            ]),
          menu(),
        ]),
      ]),
    ]);
    const main = el('main', { class: 'main', attrs: { id: 'main', tabindex: '-1' } });
    const bottom =
      isReady &&
      el(
        'nav',
        { class: 'bottombar', attrs: { 'aria-label': 'Screens (bottom bar)' } },
        tabLinks('bottom-tab', (tab) => el('span', { text: tab.short })),
      );
    const busy = el('div', { class: 'busy-toast', attrs: { role: 'status', 'aria-live': 'polite', hidden: true } }, [
      el('span', { class: 'spinner', attrs: { 'aria-hidden': 'true' } }),
      el('span', { text: 'Solving and checking every year\u2026' }),
    ]);
    const pill = el('a', { class: 'answer-pill', attrs: { href: '#', hidden: true } }, [
      el('span', { class: 'answer-pill-label', text: 'The answer' }),
      el('span', { class: 'answer-pill-value fig', text: '\u2026' }),
    ]);
    // A link, not a route: it moves the focus and leaves the address alone.
    const skip = el('a', {
      class: 'skip-link',
      attrs: { href: '#main' },
      text: 'Skip to main content',
      on: {
        click: (event) => {
          event.preventDefault();
          main.focus();
        },
      },
    });
    app.replaceChildren(skip, topbar, main, bottom || '', busy, pill);
    fitTopbar();
    return main;
  }

  function privacyLabel() {
    if (desktop) return 'Air-gapped: no network';
    return S.online ? 'Private: no connections' : 'Offline: still working';
  }

  function privacyButton() {
    const button = el('button', {
      class: 'privacy',
      attrs: { type: 'button', title: 'How your numbers stay on this device' },
      on: { click: () => privacyDialog() },
    });
    paintPrivacy(button);
    return button;
  }

  // Painted in place, so a keyboard user's focus stays on the button.
  function paintPrivacy(button) {
    const target = button || doc.querySelector('.topbar .privacy');
    if (!target) return;
    const online = desktop || S.online;
    target.classList.toggle('offline', !online);
    target.replaceChildren(icon(online ? 'shield' : 'wifi'), el('span', { class: 'privacy-label', text: privacyLabel() }));
  }

  function paintBusy() {
    const toast = doc.querySelector('.busy-toast');
    if (!toast) return;
    const ownPlaceholder = !!doc.querySelector('#main .waiting');
    toast.hidden = !(S.busy && !ownPlaceholder);
    placeBusy(toast);
  }

  // The busy toast never sits on the screen's live answer (a phone scrolled
  // to the napkin's answer has it right where the toast floats): it moves
  // to the top of the window while the answer is in its way there.
  function placeBusy(toast) {
    if (toast.hidden) return;
    toast.classList.remove('at-top');
    const answer = doc.querySelector('#main [data-answer]');
    if (!answer) return;
    const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    const block = answer.getBoundingClientRect();
    if (!overlaps(toast.getBoundingClientRect(), block)) return;
    toast.classList.add('at-top');
    if (overlaps(toast.getBoundingClientRect(), block)) toast.classList.remove('at-top');
  }

  // The top bar stays on one line: it takes these steps in turn while its
  // row overflows. The tabs give way first (their icons and the privacy
  // label, then their short names, closer gaps, then icons alone with the
  // name as tooltip); "Your numbers" keeps its words until the very last.
  const FIT_STEPS = ['tight', 'short', 'tighter', 'icons', 'bare'];

  function fitTopbar() {
    const bar = doc.querySelector('.topbar');
    const row = bar && bar.querySelector('.topbar-row');
    if (!row) return;
    bar.classList.remove(...FIT_STEPS);
    const overflows = () => row.scrollWidth > row.clientWidth;
    for (const step of FIT_STEPS) {
      if (!overflows()) break;
      bar.classList.add(step);
    }
    const iconsOnly = bar.classList.contains('icons');
    for (const tab of bar.querySelectorAll('.tab')) {
      if (iconsOnly) tab.setAttribute('title', tab.querySelector('.tab-label').textContent);
      else tab.removeAttribute('title');
    }
  }

  // The menu (three dots).
  let menuOpen = null;

  function menuItems() {
    const isDark = rootEl.getAttribute('data-theme') === 'dark';
    // The menu gives the focus back to its button before an item acts, so
    // a dialog the item opens returns it there on closing.
    const item = (label, iconName, action) =>
      el('button', { class: 'menu-item', attrs: { type: 'button', role: 'menuitem', tabindex: '-1' }, on: { click: () => { closeMenu(true); action(); } } }, [
        icon(iconName),
        el('span', { text: label }),
      ]);
    const separator = () => el('hr', { class: 'menu-sep', attrs: { role: 'separator' } });
    return [
      item('Save to an encrypted file\u2026', 'vault', () => saveVault()),
      item('Open an encrypted file\u2026', 'file', () => openVault()),
      separator(),
      item('Try a sample', 'spark', () => go('start')),
      item('Start over with my own numbers', 'trash', () => startOver()),
      separator(),
      item(isDark ? 'Light theme' : 'Dark theme', isDark ? 'sun' : 'moon', () => toggleTheme()),
      item('How privacy works here', 'shield', () => privacyDialog()),
      el('a', { class: 'menu-item', attrs: { href: '/', role: 'menuitem', tabindex: '-1' }, on: { click: () => closeMenu(false) } }, [
        icon('exit'),
        el('span', { text: BRAND.name + ' home' }),
      ]),
    ];
  }

  function menu() {
    const list = el('div', { class: 'menu', attrs: { id: 'sv-menu', role: 'menu', 'aria-label': 'Menu', hidden: true } });
    const toggle = el(
      'button',
      {
        class: 'icon-btn menu-btn',
        attrs: { type: 'button', 'aria-label': 'Menu', 'aria-haspopup': 'menu', 'aria-expanded': 'false', 'aria-controls': 'sv-menu' },
      },
      [icon('dots')],
    );
    const items = () => [...list.querySelectorAll('.menu-item')];
    const focusItem = (index) => {
      const all = items();
      all[((index % all.length) + all.length) % all.length].focus();
    };
    const open = (focusIndex) => {
      list.replaceChildren(...menuItems());
      list.hidden = false;
      toggle.setAttribute('aria-expanded', 'true');
      menuOpen = { list, toggle };
      if (focusIndex !== null) focusItem(focusIndex);
    };
    toggle.addEventListener('click', (event) => {
      if (menuOpen) closeMenu(true);
      // A click from the keyboard (detail 0) focuses the first item.
      else open(event.detail === 0 ? 0 : null);
    });
    toggle.addEventListener('keydown', (event) => {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        if (!menuOpen) open(event.key === 'ArrowDown' ? 0 : -1);
        else focusItem(event.key === 'ArrowDown' ? 0 : -1);
      } else if (event.key === 'Escape' && menuOpen) {
        event.preventDefault();
        closeMenu(true);
      }
    });
    list.addEventListener('keydown', (event) => {
      const all = items();
      const at = all.indexOf(doc.activeElement);
      const keys = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: all.length - 1 };
      if (event.key in keys) {
        event.preventDefault();
        focusItem(keys[event.key]);
      } else if (event.key === 'Escape') {
        event.preventDefault();
        closeMenu(true);
      } else if (event.key === 'Tab') {
        closeMenu(false);
      }
    });
    return el('div', { class: 'menu-wrap' }, [toggle, list]);
  }

  // A pointer press anywhere outside the open menu closes it.
  function closeMenuOutside(event) {
    if (menuOpen && !menuOpen.list.parentNode.contains(event.target)) closeMenu(false);
  }

  function closeMenu(refocus) {
    if (!menuOpen) return;
    const { list, toggle } = menuOpen;
    menuOpen = null;
    list.hidden = true;
    toggle.setAttribute('aria-expanded', 'false');
    if (refocus) toggle.focus();
  }

  function startOver() {
    ask(
      'Start over?',
      'This clears the numbers in this window. Any encrypted file you saved is not affected.',
      'Clear and start over',
      () => {
        removeFrom('window', HOUSEHOLD_KEY);
        removeFrom('device', HOUSEHOLD_KEY);
        removeFrom('window', OWN_KEY);
        load(blankHousehold());
        markUnsaved(false);
        go('start');
      },
    );
  }

  // Notes at the top of the screen: stale year, sample, shortfall.
  const NO_SHORTFALL_NOTE = ['numbers', 'start', 'overview'];

  // A store too full to keep the numbers is said once a session, in a note
  // that stays until dismissed; it is one node, so repainting the notes
  // moves it without reading it out again.
  const FULL_TOLD_KEY = 'sv-full-told';
  let fullNote = null;
  let fullTold = false;

  function storageFull() {
    if (fullTold || fullNote) return;
    fullTold = true;
    // Its offer to keep them here can no longer be kept; the note offers the
    // file instead.
    closeKeepPrompt();
    try {
      if (storeOf('window').getItem(FULL_TOLD_KEY)) return;
      storeOf('window').setItem(FULL_TOLD_KEY, '1');
    } catch {
      // the window store is full too: told once in this page
    }
    const sentence = el('p');
    const dismiss = () => {
      fullNote.remove();
      fullNote = null;
    };
    fullNote = el('div', { class: 'note note-warn note-full', attrs: { role: 'status' } }, [
      icon('warn'),
      sentence,
      button('Save an encrypted file\u2026', { class: 'btn btn-small', on: { click: saveVault } }),
      button('Dismiss', { class: 'btn btn-small', on: { click: dismiss } }),
    ]);
    paintNotes();
    // Written once it is in place, so the status is read out.
    scope.setTimeout(() => {
      sentence.textContent = fullSentence();
    }, 50);
  }

  const fullSentence = () => (desktop ? 'This computer' : 'This browser') + ' has no room left to keep your numbers; save an encrypted file to keep them.';

  function notes() {
    const list = [];
    if (fullNote) list.push(fullNote);
    const stale = staleYearNote(new Date().getFullYear(), desktop);
    if (stale) list.push(el('div', { class: 'note note-warn', attrs: { role: 'note' } }, [icon('clock'), el('p', { text: stale })]));
    if (S.h.ui.sample && hasOwn()) {
      list.push(
        el('div', { class: 'note note-sample', attrs: { role: 'note' } }, [
          icon('info'),
          el('p', { text: 'This is a hypothetical sample. Your own numbers are kept aside.' }),
          button('Back to my numbers', { class: 'btn btn-small', on: { click: backToOwn } }),
        ]),
      );
    }
    const runsOut = S.rep && S.rep.summary ? S.rep.summary.runs_out : 0;
    if (runsOut > 0 && !NO_SHORTFALL_NOTE.includes(S.route)) {
      list.push(
        el('div', { class: 'note note-bad', attrs: { role: 'note' } }, [
          icon('warn'),
          el('p', {}, [
            'At ' + money(S.h.spend_month) + '/month the savings run out in ' + runsOut +
              ', even with steady markets, and the figures below include that shortfall. ',
            el('a', { attrs: { href: '#/numbers/spending' }, text: 'Lower the monthly spending' }),
            ' to see a plan that lasts.',
          ]),
        ]),
      );
    }
    return list;
  }

  function paintNotes() {
    const main = doc.getElementById('main');
    if (!main) return;
    for (const note of main.querySelectorAll(':scope > .note')) if (note !== fullNote) note.remove();
    main.prepend(...notes());
  }

  // The answer pill: on narrow screens whose live answer block is out of
  // view, a small pill under the top bar shows it and scrolls to it. A
  // screen marks its block [data-answer], with [data-answer-label] and
  // [data-answer-value] inside. The same watch keeps the busy toast off
  // the block as the page scrolls.
  let pillCleanup = null;

  function setUpAnswerPill() {
    if (pillCleanup) pillCleanup();
    pillCleanup = null;
    const pill = doc.querySelector('.answer-pill');
    const main = doc.getElementById('main');
    if (!pill || !main) return;
    const answer = () => main.querySelector('[data-answer]');
    const paint = () => {
      const block = answer();
      if (!block) {
        pill.hidden = true;
        return;
      }
      const label = block.querySelector('[data-answer-label]');
      const value = block.querySelector('[data-answer-value]');
      pill.querySelector('.answer-pill-label').textContent = (label && label.textContent.trim()) || 'The answer';
      const pillValue = pill.querySelector('.answer-pill-value');
      pillValue.textContent = (value && value.textContent.trim()) || '\u2026';
      pillValue.classList.toggle('good-figure', !!value && value.classList.contains('good-figure'));
      const toast = doc.querySelector('.busy-toast');
      if (toast) placeBusy(toast);
      // Measured only where the pill can show: a measure lays the page out.
      if (!(scope.innerWidth <= 980 && scope.scrollY > 160)) {
        pill.hidden = true;
        return;
      }
      const box = block.getBoundingClientRect();
      const height = scope.innerHeight;
      const visible = Math.max(0, Math.min(box.bottom, height) - Math.max(box.top, 0));
      const share = box.height > 0 ? visible / box.height : 0;
      pill.hidden = !(share < 0.12);
    };
    const onClick = (event) => {
      event.preventDefault();
      const block = answer();
      if (block) block.scrollIntoView({ behavior: 'smooth', block: 'start' });
    };
    const watcher = new MutationObserver(paint);
    watcher.observe(main, { childList: true, subtree: true, characterData: true });
    pill.addEventListener('click', onClick);
    scope.addEventListener('scroll', paint, { passive: true });
    scope.addEventListener('resize', paint);
    paint();
    pillCleanup = () => {
      watcher.disconnect();
      pill.removeEventListener('click', onClick);
      scope.removeEventListener('scroll', paint);
      scope.removeEventListener('resize', paint);
    };
  }

  // Comparison tables: every body cell labelled with its column's short
  // name, so a phone can show the table as stacked cards.
  function labelComparisonTable(table) {
    const headers = [...table.querySelectorAll('thead th')].map((th) => {
      const first = [...th.childNodes].find((n) => n.textContent.trim());
      return columnLabel(first ? first.textContent : th.textContent);
    });
    for (const row of table.querySelectorAll('tbody tr')) {
      [...row.children].forEach((cell, i) => {
        if (headers[i]) cell.setAttribute('data-label', headers[i]);
      });
    }
  }

  function watchComparisonTables() {
    const label = (node) => {
      if (node.nodeType !== 1) return;
      if (node.matches('table.compare')) labelComparisonTable(node);
      for (const table of node.querySelectorAll('table.compare')) labelComparisonTable(table);
    };
    new MutationObserver((changes) => {
      for (const change of changes) change.addedNodes.forEach(label);
    }).observe(doc.body, { childList: true, subtree: true });
  }

  // ---------------------------------------------------------------------
  // Dialogs: one at a time, focus kept inside and given back on close

  let dialog = null;

  const FOCUSABLE =
    'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

  function visibleFocusables(box) {
    return [...box.querySelectorAll(FOCUSABLE)].filter(
      (node) => !node.hidden && node.getClientRects().length > 0 && node.getAttribute('aria-hidden') !== 'true',
    );
  }

  function closeDialog() {
    if (dialog) dialog.close();
  }

  function modal(title, body, actions, onClose) {
    // The open dialog hands focus back first, so this one returns it there.
    closeDialog();
    const returnTo = doc.activeElement;
    const titleId = 'sv-dialog-title';
    let closed = false;
    const close = () => {
      if (closed) return;
      closed = true;
      backdrop.remove();
      doc.body.classList.remove('has-dialog');
      doc.removeEventListener('keydown', onKey, true);
      if (dialog && dialog.close === close) dialog = null;
      if (onClose) onClose();
      if (returnTo && returnTo.isConnected && typeof returnTo.focus === 'function') returnTo.focus({ preventScroll: true });
    };
    const box = el('div', { class: 'dialog', attrs: { role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': titleId, tabindex: '-1' } }, [
      el('div', { class: 'dialog-head' }, [
        el('h2', { class: 'dialog-title', attrs: { id: titleId }, text: title }),
        el('button', { class: 'icon-btn dialog-close', attrs: { type: 'button', 'aria-label': 'Close' }, on: { click: close } }, [icon('x')]),
      ]),
      el('div', { class: 'dialog-body' }, body),
      el('div', { class: 'dialog-actions' }, actions ? actions(close) : []),
    ]);
    const backdrop = el('div', { class: 'dialog-backdrop' }, [box]);
    backdrop.addEventListener('pointerdown', (event) => {
      if (event.target === backdrop) close();
    });
    function onKey(event) {
      if (event.key === 'Escape') {
        event.preventDefault();
        close();
      } else if (event.key === 'Tab') {
        const all = visibleFocusables(box);
        if (!all.length) return;
        const first = all[0];
        const last = all[all.length - 1];
        if (event.shiftKey && (doc.activeElement === first || !box.contains(doc.activeElement))) {
          event.preventDefault();
          last.focus();
        } else if (!event.shiftKey && (doc.activeElement === last || !box.contains(doc.activeElement))) {
          event.preventDefault();
          first.focus();
        }
      }
    }
    doc.addEventListener('keydown', onKey, true);
    doc.body.append(backdrop);
    doc.body.classList.add('has-dialog');
    dialog = { close, box };
    scope.setTimeout(() => {
      if (closed) return;
      if (touch()) {
        box.focus({ preventScroll: true });
        return;
      }
      const field = box.querySelector('.dialog-body input:not([type="hidden"]):not([aria-hidden="true"]), .dialog-body select, .dialog-body textarea');
      const target = field || box.querySelector('.dialog-actions button') || box;
      target.focus({ preventScroll: true });
    }, 30);
    return close;
  }

  function ask(title, text, okLabel, onOk) {
    return modal(title, [el('p', { text })], (close) => [
      button(okLabel, { class: 'btn btn-primary', on: { click: () => { close(); onOk(); } } }),
      button('Cancel', { class: 'btn', on: { click: close } }),
    ]);
  }

  let toastTimer = 0;
  function toast(message) {
    let line = doc.querySelector('body > .toast');
    if (!line) {
      line = el('div', { class: 'toast', attrs: { role: 'status', 'aria-live': 'polite' } });
      doc.body.append(line);
    }
    line.textContent = message;
    line.hidden = false;
    scope.clearTimeout(toastTimer);
    toastTimer = scope.setTimeout(() => {
      line.hidden = true;
    }, 4200);
  }

  let passCount = 0;
  // A passphrase field with a Show/Hide button. Answers {field, input}.
  function passField(label, autocomplete, hint) {
    const id = 'sv-pass-' + ++passCount;
    const input = el('input', {
      class: 'input',
      attrs: {
        id,
        type: 'password',
        autocomplete,
        spellcheck: 'false',
        autocapitalize: 'off',
        autocorrect: 'off',
        'aria-describedby': hint ? id + '-hint' : null,
      },
    });
    const toggle = el('button', {
      class: 'btn btn-quiet pass-toggle',
      attrs: { type: 'button', 'aria-label': 'Show passphrase' },
      text: 'Show',
    });
    toggle.addEventListener('click', () => {
      const show = input.type === 'password';
      input.type = show ? 'text' : 'password';
      toggle.textContent = show ? 'Hide' : 'Show';
      toggle.setAttribute('aria-label', show ? 'Hide passphrase' : 'Show passphrase');
    });
    const field = el('div', { class: 'field' }, [
      el('label', { class: 'field-label', attrs: { for: id }, text: label }),
      el('div', { class: 'pass-row' }, [input, toggle]),
      hint && el('p', { class: 'field-hint', attrs: { id: id + '-hint' }, text: hint }),
    ]);
    return { field, input };
  }

  const formMsg = () => el('p', { class: 'form-msg', attrs: { role: 'alert' } });

  function busyBtn(btn, text) {
    btn.svIdle = [...btn.childNodes];
    btn.disabled = true;
    btn.classList.add('is-busy');
    btn.replaceChildren(el('span', { class: 'spinner', attrs: { 'aria-hidden': 'true' } }), text);
  }

  function idleBtn(btn) {
    if (btn.svIdle) btn.replaceChildren(...btn.svIdle);
    btn.svIdle = null;
    btn.disabled = false;
    btn.classList.remove('is-busy');
  }

  function onEnter(input, action) {
    input.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter') return;
      event.preventDefault();
      action();
    });
  }

  const messageOf = (e) => String((e && e.message) || e || 'Something went wrong.');

  // Seal the household with a passphrase and save it as a .selvane file.
  function saveVault() {
    const first = passField('Passphrase', 'new-password', 'At least 8 characters. Nobody can recover it for you, not even us: write it down somewhere safe.');
    const second = passField('Type it again', 'new-password');
    const msg = formMsg();
    const keep = el('input', { attrs: { type: 'checkbox' } });
    keep.checked = S.remember;
    let sealBtn;
    const seal = async () => {
      msg.textContent = '';
      const pass = first.input.value;
      if ([...pass].length < 8) {
        msg.textContent = 'Use at least 8 characters.';
        first.input.focus();
        return;
      }
      if (pass !== second.input.value) {
        msg.textContent = "The two passphrases don't match.";
        second.input.focus();
        second.input.select();
        return;
      }
      busyBtn(sealBtn, 'Sealing\u2026');
      try {
        const plain = JSON.stringify({ v: 1, app: APP_ID, saved: new Date().toISOString(), household: S.h });
        const answer = await Engine.seal(plain, pass);
        if (!answer || answer.ok === false) {
          msg.textContent = (answer && answer.error) || 'Sealing failed.';
          idleBtn(sealBtn);
          return;
        }
        setRemember(keep.checked);
        if (await download(sealedFileName(new Date(), S.h), answer.file, 'application/octet-stream')) markUnsaved(false);
        close();
      } catch (e) {
        msg.textContent = messageOf(e);
        idleBtn(sealBtn);
      }
    };
    onEnter(first.input, () => second.input.focus());
    onEnter(second.input, seal);
    const close = modal(
      'Save an encrypted file',
      [
        el('p', { text: 'Your numbers are sealed with your passphrase into one .selvane file you keep, for example in Documents. Kestrova opens it again any time.' }),
        first.field,
        second.field,
        msg,
        el('p', { class: 'dialog-note', text: 'Sealed with AES-256-GCM. The passphrase is stretched with Argon2id, which makes guessing it very slow.' }),
        el('label', { class: 'check' }, [
          keep,
          el('span', {
            text: desktop
              ? 'Also keep my numbers on this computer for next time (not encrypted)'
              : 'Also keep my numbers in this browser between visits (not encrypted, this device only)',
          }),
        ]),
      ],
      () => {
        sealBtn = button('Seal and save', { class: 'btn btn-primary', on: { click: seal } });
        return [sealBtn, button('Cancel', { class: 'btn', on: { click: () => close() } })];
      },
    );
  }

  // How much work a sealed file's key check asks for, from its header line:
  // memory in KiB times passes; 0 when the header can't be read (the engine
  // then says what is wrong).
  const USUAL_KEY_WORK = 65536 * 3; // what this app seals with
  function keyCheckWork(text) {
    const start = text.indexOf('\n') + 1;
    const end = text.indexOf('\n', start);
    if (start === 0 || end < 0) return 0;
    try {
      const header = JSON.parse(text.slice(start, end));
      return (Number(header.m) || 0) * (Number(header.t) || 0);
    } catch {
      return 0;
    }
  }

  // A file in hand as {name, text}: File objects are read here.
  async function fileText(file) {
    if (typeof file.text === 'function') return file.text();
    return String(file.text || '');
  }

  // Choose a .selvane file and open it with its passphrase. `given` may be
  // a File object or {name, text}. A file asking for a long key check shows
  // how long it has been going, and Cancel (or closing) stops it: the
  // vault's worker is ended, and nothing changes.
  function openVault(given) {
    let chosen = null;
    let opening = null; // while the engine opens: {stop}
    const pass = passField('Passphrase', 'current-password');
    const msg = formMsg();
    const progressSays = el('span', { attrs: { role: 'status' } });
    const progressTime = el('span', { class: 'open-progress-time' });
    const progress = el('p', { class: 'open-progress', attrs: { hidden: true } }, [progressSays, ' ', progressTime]);
    function watchOpening(text) {
      const long = keyCheckWork(text) > USUAL_KEY_WORK;
      const started = Date.now();
      const tick = () => {
        const seconds = Math.floor((Date.now() - started) / 1000);
        if (!long && seconds < 2) return;
        if (progress.hidden) {
          progress.hidden = false;
          progressSays.textContent = long
            ? 'Opening this file: it asks for a long key check, which can take a minute or more.'
            : 'Opening this file\u2026';
          cancelBtn.focus({ preventScroll: true });
        }
        progressTime.textContent = plural(seconds, 'second') + ' so far.';
      };
      tick();
      const timer = scope.setInterval(tick, 1000);
      opening = {
        stop() {
          scope.clearInterval(timer);
          progress.hidden = true;
          progressSays.textContent = '';
          opening = null;
        },
      };
    }
    const name = el('span', { class: 'pick-name', text: 'No file chosen yet' });
    const picker = el('input', {
      class: 'visually-hidden',
      attrs: { type: 'file', accept: '.selvane,text/plain', tabindex: '-1', 'aria-hidden': 'true' },
    });
    const take = (file) => {
      if (!file) return;
      chosen = file;
      const base = String(file.name || '').split(/[\\/]/).pop() || 'file';
      name.textContent = base;
      box.classList.add('picked');
      msg.textContent = /\.selvane$/i.test(base) ? '' : "That doesn't look like a .selvane file, but it can be tried.";
      pass.input.focus();
    };
    const choose = async () => {
      if (!desktop) {
        picker.click();
        return;
      }
      try {
        const answer = await host.invoke('open_text', { extensions: ['selvane'] });
        if (Array.isArray(answer)) take({ name: answer[0], text: answer[1] });
      } catch (e) {
        msg.textContent = messageOf(e);
      }
    };
    picker.addEventListener('change', () => take(picker.files && picker.files[0]));
    const chooseBtn = button('Choose\u2026', { class: 'btn btn-small', on: { click: choose } });
    const box = el('div', { class: 'pick' }, [icon('vault'), name, chooseBtn, picker]);
    const label = el('p', { class: 'field-label', attrs: { id: 'sv-pick-label' }, text: 'Your .selvane file' });
    box.setAttribute('role', 'group');
    box.setAttribute('aria-labelledby', 'sv-pick-label');
    box.addEventListener('dragover', (event) => {
      event.preventDefault();
      box.classList.add('over');
    });
    box.addEventListener('dragleave', () => box.classList.remove('over'));
    box.addEventListener('drop', async (event) => {
      event.preventDefault();
      event.stopPropagation();
      box.classList.remove('over');
      const files = await droppedFiles(event);
      take(files[0]);
    });
    let openBtn;
    const open = async () => {
      msg.textContent = '';
      if (!chosen) {
        msg.textContent = 'Choose your .selvane file first.';
        return;
      }
      if (!pass.input.value) {
        msg.textContent = 'Enter the passphrase the file was saved with.';
        pass.input.focus();
        return;
      }
      busyBtn(openBtn, 'Opening\u2026');
      const failed = (message) => {
        if (opening) opening.stop();
        msg.textContent = message;
        idleBtn(openBtn);
        if (/passphrase/i.test(message)) {
          pass.input.focus();
          pass.input.select();
        }
      };
      try {
        const text = await fileText(chosen);
        watchOpening(text);
        const answer = await Engine.open(text, pass.input.value);
        if (closed) return;
        if (!answer || answer.ok === false) {
          failed((answer && answer.error) || 'Opening failed.');
          return;
        }
        let content;
        try {
          content = JSON.parse(answer.plain);
        } catch {
          failed("The file opened, but what it holds isn't a Kestrova household.");
          return;
        }
        const household = isRecord(content) && isRecord(content.household) ? content.household : {};
        opening.stop();
        load({ ...blankHousehold(), ...household });
        markUnsaved(false);
        close();
        go(BRAND.app.home);
      } catch (e) {
        if (!closed) failed(messageOf(e));
      }
    };
    onEnter(pass.input, open);
    let closed = false;
    let cancelBtn;
    const close = modal(
      'Open an encrypted file',
      [el('div', { class: 'field' }, [label, box]), pass.field, msg, progress],
      () => {
        openBtn = button('Open', { class: 'btn btn-primary', on: { click: open } });
        cancelBtn = button('Cancel', { class: 'btn', on: { click: () => close() } });
        return [openBtn, cancelBtn];
      },
      () => {
        closed = true;
        if (!opening) return;
        opening.stop();
        Engine.cancel('vault', 'Opening was cancelled.');
      },
    );
    if (given) take(given);
  }

  // Where the numbers live, in the words of the mode the page runs in.
  // The window's WebKit keeps its storage in the folder named after the app.
  const here = desktop
    ? { window: 'this window', keep: 'Keep on this computer', kept: 'on this computer', store: 'the app\u2019s own storage in your home folder (~/.local/share/kestrova)' }
    : { window: 'this tab', keep: 'Keep in this browser', kept: 'in this browser', store: 'this browser\u2019s storage for this page' };

  function privacyDialog() {
    // The line says the new state itself (read out, as it is a live
    // region); focus moves from the removed button to the dialog's own.
    const stopKeeping = () => {
      setRemember(false);
      kept.replaceChildren(...keptText());
      const box = kept.closest('.dialog');
      if (box) box.querySelector('.dialog-actions button').focus();
    };
    const keptText = () =>
      S.remember
        ? [
            el('strong', { text: cap(here.kept) + ', between visits: ' }),
            'because you chose to keep them, in ' + here.store + ', not encrypted. ',
            button('Stop keeping them', { class: 'btn btn-small', on: { click: stopKeeping } }),
          ]
        : [
            el('strong', { text: cap(here.kept) + ': ' }),
            'nothing, unless you choose \u201c' + here.keep + '\u201d; then they go into ' + here.store + ', not encrypted.',
          ];
    const kept = el('li', { attrs: { 'aria-live': 'polite' } }, keptText());
    modal(
      'Your numbers never leave this device',
      [
        el('p', {
          text: desktop
            ? "Everything Kestrova calculates runs inside this app, on your computer's own processor. The app's window is locked so it cannot open any network connection: no account, no server holding your numbers, no bank link."
            : "Everything Kestrova calculates runs inside this browser tab, on this device's own processor. There is no account, no server holding your numbers, and no bank link.",
        }),
        el('p', {
          text: desktop
            ? 'The lock is the security rule the page is served with (its Content-Security-Policy): it allows no network address at all to connect to. Even if someone wanted the page to send your numbers somewhere, the window would refuse.'
            : 'This page is also locked by your browser: the security rule it is served with (its Content-Security-Policy) allows no network address at all to connect to. Even if someone wanted it to send your numbers somewhere, the browser would refuse.',
        }),
        S.online
          ? el('div', { class: 'banner banner-good' }, [icon('wifi'), el('p', { text: 'Try it: turn off your Wi-Fi now. Everything keeps working, because nothing needed the internet in the first place.' })])
          : el('div', { class: 'banner banner-neutral' }, [icon('shield'), el('p', { text: 'You are offline right now, and everything is still working.' })]),
        el('h3', { class: 'kept-title', text: 'Where your numbers are kept' }),
        el('ul', { class: 'kept-list small' }, [
          el('li', {}, [
            el('strong', { text: 'In ' + here.window + ', while it is open: ' }),
            desktop ? 'the window\u2019s own session storage, cleared when the window closes.' : 'the tab\u2019s session storage, cleared when the tab closes.',
          ]),
          kept,
          el('li', {}, [
            el('strong', { text: 'In an encrypted file, wherever you save it: ' }),
            'locked with your passphrase (AES-256-GCM, key stretched with Argon2id). Menu, top right: \u201cSave to an encrypted file\u2026\u201d.',
          ]),
        ]),
      ],
      (close) => [button('Got it', { class: 'btn btn-primary', on: { click: close } })],
    );
  }

  // Saves a file the page made: through the host in the window, as a
  // download in a browser. `content` is text or a Uint8Array. Answers
  // whether the file was saved (false when the user cancelled or it failed).
  async function download(name, content, type) {
    if (desktop) {
      const bytes = content instanceof Uint8Array;
      try {
        const path = bytes
          ? await host.invoke('save_b64', { name, b64: bytesToBase64(content, scope.btoa) })
          : await host.invoke('save_text', { name, text: String(content) });
        toast('Saved to ' + path);
        return true;
      } catch (e) {
        const text = messageOf(e);
        if (text !== 'cancelled') toast(text);
        return false;
      }
    }
    const blob = new Blob([content], { type: type || 'application/octet-stream' });
    const address = URL.createObjectURL(blob);
    const link = el('a', { attrs: { href: address, download: name } });
    doc.body.append(link);
    link.click();
    link.remove();
    scope.setTimeout(() => URL.revokeObjectURL(address), 4000);
    toast(name + ' is in your Downloads folder.');
    return true;
  }

  // ---------------------------------------------------------------------
  // Keeping the user's own numbers. Nothing is kept beyond the window
  // unless asked: after the first full plan of their own numbers the page
  // asks once (the answer lives in the window store, like the numbers), and
  // leaving with numbers only the window holds warns first.

  let keepPrompt = null;
  let keepAnswered = false; // also where the window store is refused

  function offerToKeep() {
    if (keepPrompt || dialog || S.h.ui.sample || !S.unsaved || S.remember) return;
    if (keepAnswered || fullTold || readFrom('window', ASKED_KEY) !== null) return;
    const choose = (action) => () => {
      keepAnswered = true;
      writeTo('window', ASKED_KEY, 1);
      closeKeepPrompt();
      action();
    };
    const keepHere = () => {
      toast(setRemember(true) ? 'Kept ' + here.kept + ': your numbers will be here next time.' : fullSentence());
    };
    const titleId = 'sv-keep-title';
    const box = el('aside', { class: 'keep-prompt', attrs: { 'aria-labelledby': titleId } }, [
      el('h2', { class: 'keep-title', attrs: { id: titleId }, text: 'Keep your numbers for next time?' }),
      el('p', { text: 'Right now they are only in ' + here.window + ', and closing it clears them.' }),
      el('div', { class: 'keep-actions' }, [
        button(here.keep, { class: 'btn btn-primary', on: { click: choose(keepHere) } }),
        button('Save an encrypted file…', { class: 'btn', on: { click: choose(saveVault) } }),
        button('Not now', { class: 'btn btn-quiet', on: { click: choose(() => {}) } }),
      ]),
      el('p', { class: 'keep-hint', text: 'Kept ' + here.kept + ', they are not encrypted; a file is locked with your passphrase.' }),
    ]);
    // An empty polite region first, then its words: screen readers announce
    // the question without focus leaving what the user is doing.
    keepPrompt = el('div', { class: 'keep-prompt-wrap', attrs: { 'aria-live': 'polite' } });
    doc.body.append(keepPrompt);
    const shown = keepPrompt;
    scope.setTimeout(() => {
      if (keepPrompt === shown) shown.append(box);
    }, 50);
  }

  function closeKeepPrompt() {
    if (!keepPrompt) return;
    // Focus inside the prompt goes to the screen rather than the void.
    if (keepPrompt.contains(doc.activeElement)) {
      const main = doc.getElementById('main');
      if (main) main.focus({ preventScroll: true });
    }
    keepPrompt.remove();
    keepPrompt = null;
  }

  // Own numbers only this window holds: the current ones, or the ones put
  // aside while a sample is shown.
  const numbersAtRisk = () => S.unsaved && !S.remember && (!S.h.ui.sample || hasOwn());

  function warnBeforeLeaving(event) {
    if (!numbersAtRisk()) return;
    event.preventDefault();
    event.returnValue = '';
  }

  Object.assign(SV, {
    modal,
    ask,
    toast,
    download,
    saveVault,
    openVault,
    privacyDialog,
    passField,
    formMsg,
    busyBtn,
    idleBtn,
    closeDialog,
  });

  // ---------------------------------------------------------------------
  // Theme

  function toggleTheme() {
    SV.theme.pick(rootEl.getAttribute('data-theme') === 'dark' ? 'light' : 'dark');
    rerender();
  }
  SV.toggleTheme = toggleTheme;

  function followDeviceTheme() {
    if (!scope.matchMedia) return;
    scope.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
      if (SV.theme.picked()) return;
      SV.theme.apply();
      rerender();
    });
  }

  // ---------------------------------------------------------------------
  // Files dragged over the window

  // The dropped files: File objects in a browser; in the window the host
  // hands their contents over as {name, text} (or {name, b64}).
  async function droppedFiles(event) {
    if (desktop) {
      try {
        const files = await host.invoke('dropped_files', {});
        return Array.isArray(files) ? files : [];
      } catch {
        return [];
      }
    }
    return [...((event.dataTransfer && event.dataTransfer.files) || [])];
  }
  SV.droppedFiles = droppedFiles;

  function watchDrops() {
    let depth = 0;
    const carriesFiles = (event) => !!event.dataTransfer && [...event.dataTransfer.types].includes('Files');
    const mark = (on) => doc.body.classList.toggle('dragging', on);
    scope.addEventListener('dragenter', (event) => {
      if (!carriesFiles(event)) return;
      depth += 1;
      mark(true);
    });
    scope.addEventListener('dragleave', (event) => {
      if (!carriesFiles(event)) return;
      depth = Math.max(0, depth - 1);
      if (depth === 0) mark(false);
    });
    // A file let go anywhere never replaces the page.
    scope.addEventListener('dragover', (event) => {
      if (carriesFiles(event)) event.preventDefault();
    });
    scope.addEventListener('drop', async (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      depth = 0;
      mark(false);
      const target = event.target && event.target.closest ? event.target : null;
      if (target && target.closest('[data-drop], .pick, .dialog')) return;
      if (dialog) return;
      const files = await droppedFiles(event);
      if (files.length && scope.SVDocs && scope.SVDocs.dropAnywhere) scope.SVDocs.dropAnywhere(files);
    });
  }

  // ---------------------------------------------------------------------
  // The page and the desktop host: links to the web site open in the
  // browser, not in the window.

  function captureSiteLinks() {
    doc.addEventListener(
      'click',
      (event) => {
        const link = event.target && event.target.closest ? event.target.closest('a[href]') : null;
        if (!link) return;
        const path = link.getAttribute('href');
        if (!path.startsWith('/') || path.startsWith('/app/') || path.startsWith('/assets/')) return;
        event.preventDefault();
        event.stopPropagation();
        host.invoke('open_site', { path }).catch(() => {});
      },
      true,
    );
  }

  // ---------------------------------------------------------------------
  // Start-up

  function boot() {
    let resizeTimer = 0;
    scope.addEventListener('resize', () => {
      scope.clearTimeout(resizeTimer);
      resizeTimer = scope.setTimeout(fitTopbar, 120);
    });
    if (doc.fonts && doc.fonts.ready) doc.fonts.ready.then(fitTopbar);
    watchComparisonTables();
    doc.addEventListener('pointerdown', closeMenuOutside, true);

    S.remember = readFrom('device', REMEMBER_KEY) !== null;
    S.unsaved = readFrom('window', UNSAVED_KEY) !== null;
    const saved = stored(HOUSEHOLD_KEY);
    S.h = isRecord(saved) ? tidy({ ...blankHousehold(), ...saved }) : blankHousehold();

    scope.addEventListener('hashchange', onFragmentChange);
    scope.addEventListener('beforeunload', warnBeforeLeaving);
    watchDrops();
    const online = (on) => () => {
      S.online = on;
      paintPrivacy();
    };
    scope.addEventListener('online', online(true));
    scope.addEventListener('offline', online(false));
    followDeviceTheme();
    if (desktop) {
      rootEl.classList.add('desktop');
      captureSiteLinks();
    }

    // The screen is drawn at once while the engine starts; its law figures
    // and state names fill in when they arrive. They are asked first, so
    // that the lane answers them before a plan.
    const lawIn = learnLaw();
    render();
    if (ready(S.h) && S.gen === 0) plan();
    SV.lawIn = lawIn.then((known) => known && redrawKeepingFocus());

    if (!desktop && scope.isSecureContext && scope.location.protocol === 'https:' && 'serviceWorker' in scope.navigator) {
      scope.navigator.serviceWorker.register('/app/sw.js', { scope: '/app/' }).catch(() => {});
    }
  }
  SV.boot = boot;

  // The engine's law of the base year and its state table, which every law
  // figure and state fact on the screens reads. Asked one on the plan's lane
  // and one on the screens' lane, they start both lanes' engines while the
  // user is still reading: neither the first plan nor a screen's first
  // question (asked while the full plan is worked out) waits for an engine
  // to start. Answers whether they came: an engine that fails to load leaves
  // the screens without those figures.
  function learnLaw() {
    return Promise.all([Engine.law('aux'), Engine.states('main')]).then(([law, rows]) => {
      S.law = law;
      S.states = rows;
      return true;
    }, () => false);
  }

  // The current screen drawn again, with the keyboard focus and the caret
  // where they were: the user may already be typing in it.
  function redrawKeepingFocus() {
    const active = doc.activeElement;
    const kept = active && active.id
      ? { id: active.id, start: active.selectionStart ?? null, end: active.selectionEnd ?? null }
      : null;
    rerender();
    const again = kept && doc.getElementById(kept.id);
    if (!again || again === doc.activeElement) return;
    again.focus({ preventScroll: true });
    if (kept.start !== null && typeof again.setSelectionRange === 'function') again.setSelectionRange(kept.start, kept.end);
  }

  // ---------------------------------------------------------------------
  // Icons: 24-unit stroke paths

  const ICONS = {
    arrow: 'M4.5 12h15M13 5.5l6.5 6.5-6.5 6.5',
    back: 'M19.5 12h-15M11 5.5L4.5 12l6.5 6.5',
    check: 'M3.5 6l2 2 3.5-3.5M12.5 6.5H20.5M3.5 12l2 2 3.5-3.5M12.5 12.5H20.5M3.5 18l2 2 3.5-3.5M12.5 18.5H20.5',
    clock: 'M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0zM12 7v5l3.5 2.5',
    dots: 'M4 12a1 1 0 1 0 2 0a1 1 0 1 0 -2 0zM11 12a1 1 0 1 0 2 0a1 1 0 1 0 -2 0zM18 12a1 1 0 1 0 2 0a1 1 0 1 0 -2 0z',
    down: 'M5.5 8.5 12 15l6.5-6.5',
    edit: 'M4 20h4.2L19.3 8.9a2.6 2.6 0 0 0-3.7-3.7L4.5 16.3 4 20zM14 6.8l3.7 3.7M13 20h7',
    exit: 'M10 3.5H6A2 2 0 0 0 4 5.5v13a2 2 0 0 0 2 2h4M15 7.5l4.5 4.5-4.5 4.5M19.5 12H9.5',
    file: 'M13.5 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8.5zM13.5 3v5.5H19M9 13h6M9 17h6',
    heart: 'M12 20.5S3.5 15.5 3.5 9.5A4.75 4.75 0 0 1 12 6.6 4.75 4.75 0 0 1 20.5 9.5c0 6-8.5 11-8.5 11z',
    info: 'M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0zM12 11v5.5M12 7.75h.01',
    key: 'M3.5 16.5a4 4 0 1 0 8 0a4 4 0 1 0 -8 0zM10.33 13.67 20 4M16.5 7.5l2.5 2.5M13.75 10.25l2 2',
    life: 'M4 4v14.5a1.5 1.5 0 0 0 1.5 1.5H20M8 15l3.5-4.5 3 2.5 5-6.5',
    lock: 'M7 10.5h10a2.5 2.5 0 0 1 2.5 2.5v5.5a2.5 2.5 0 0 1 -2.5 2.5h-10a2.5 2.5 0 0 1 -2.5 -2.5v-5.5a2.5 2.5 0 0 1 2.5 -2.5zM8 10.5V7.5a4 4 0 0 1 8 0v3M12 14.5v2.5',
    map: 'M3 7.1Q3 6.5 3.55 6.27L8.45 4.23Q9 4 9.55 4.23L14.45 6.27Q15 6.5 15.55 6.27L20.45 4.23Q21 4 21 4.6L21 16.9Q21 17.5 20.45 17.73L15.55 19.77Q15 20 14.45 19.77L9.55 17.73Q9 17.5 8.45 17.73L3.55 19.77Q3 20 3 19.4zM9 4v13.5M15 6.5V20',
    minus: 'M5 12h14',
    moon: 'M20.5 14.2A8.75 8.75 0 1 1 9.8 3.5 7 7 0 0 0 20.5 14.2z',
    numbers: 'M7.5 2.5h9a2.5 2.5 0 0 1 2.5 2.5v14a2.5 2.5 0 0 1 -2.5 2.5h-9a2.5 2.5 0 0 1 -2.5 -2.5v-14a2.5 2.5 0 0 1 2.5 -2.5zM8.5 6.5h7v3h-7zM8.5 13.5h.01M12 13.5h.01M15.5 13.5h.01M8.5 17.5h.01M12 17.5h.01M15.5 17.5h.01',
    ok: 'M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0zM8 12.5l2.75 2.75L16 9.75',
    overview: 'M5.5 4h3.5a1.5 1.5 0 0 1 1.5 1.5v4.5a1.5 1.5 0 0 1 -1.5 1.5h-3.5a1.5 1.5 0 0 1 -1.5 -1.5v-4.5a1.5 1.5 0 0 1 1.5 -1.5zM15 4h3.5a1.5 1.5 0 0 1 1.5 1.5v1.5a1.5 1.5 0 0 1 -1.5 1.5h-3.5a1.5 1.5 0 0 1 -1.5 -1.5v-1.5a1.5 1.5 0 0 1 1.5 -1.5zM15 11.5h3.5a1.5 1.5 0 0 1 1.5 1.5v5.5a1.5 1.5 0 0 1 -1.5 1.5h-3.5a1.5 1.5 0 0 1 -1.5 -1.5v-5.5a1.5 1.5 0 0 1 1.5 -1.5zM5.5 14.5h3.5a1.5 1.5 0 0 1 1.5 1.5v2.5a1.5 1.5 0 0 1 -1.5 1.5h-3.5a1.5 1.5 0 0 1 -1.5 -1.5v-2.5a1.5 1.5 0 0 1 1.5 -1.5z',
    plus: 'M12 5v14M5 12h14',
    print: 'M7 8.5V3.5h10v5M7 17H5a2 2 0 0 1-2-2v-4.5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2V15a2 2 0 0 1-2 2h-2M7 14h10v7H7z',
    proof: 'M13.5 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8.5zM13.5 3v5.5H19M9 15l2 2 4-4.5',
    shield: 'M12 3l7.5 3v5.5c0 4.4-3.1 8-7.5 9.5-4.4-1.5-7.5-5.1-7.5-9.5V6zM9 12l2 2 4-4',
    spark: 'M10.5 5q1 6.5 7.5 7.5-6.5 1-7.5 7.5-1-6.5-7.5-7.5 6.5-1 7.5-7.5zM19 2.5v4M17 4.5h4',
    sun: 'M8 12a4 4 0 1 0 8 0a4 4 0 1 0 -8 0zM12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.28 5.28l1.41 1.41M17.31 17.31l1.41 1.41M5.28 18.72l1.41-1.41M17.31 6.69l1.41-1.41',
    trash: 'M3.5 6.5h17M9 6.5v-2a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2M5.75 6.5l1 13a1.75 1.75 0 0 0 1.75 1.5h7a1.75 1.75 0 0 0 1.75-1.5l1-13M10 10.5v6.5M14 10.5v6.5',
    up: 'M5.5 15.5 12 9l6.5 6.5',
    users: 'M5.5 8a3.5 3.5 0 1 0 7 0a3.5 3.5 0 1 0 -7 0zM2.5 20.5v-1A5 5 0 0 1 7.5 14.5h3a5 5 0 0 1 5 5v1M16 4.6a3.5 3.5 0 0 1 0 6.8M18.5 14.8a5 5 0 0 1 3 4.7v1',
    vault: 'M5.5 3.5h13a2.5 2.5 0 0 1 2.5 2.5v10a2.5 2.5 0 0 1 -2.5 2.5h-13a2.5 2.5 0 0 1 -2.5 -2.5v-10a2.5 2.5 0 0 1 2.5 -2.5zM8.5 11a3.5 3.5 0 1 0 7 0a3.5 3.5 0 1 0 -7 0zM12 11h.01M7 18.5v2M17 18.5v2',
    warn: 'M11 5.23Q12 3.5 13 5.23L20.5 18.27Q21.5 20 19.5 20L4.5 20Q2.5 20 3.5 18.27zM12 9.5v4.5M12 17h.01',
    wifi: 'M2.11 8.9A14.5 14.5 0 0 1 21.89 8.9M5.73 12.03A9.75 9.75 0 0 1 18.27 12.03M9.13 15.4A5 5 0 0 1 14.87 15.4M12 19.5h.01',
    x: 'M6 6l12 12M18 6 6 18',
  };
})(typeof window === 'object' ? window : globalThis);
