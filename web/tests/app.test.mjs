// The page core's pure functions: tidying households, readiness, the
// engine's input, formatting, failure wording and routing decisions; and no
// copy of the law in the page's scripts.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const require = createRequire(import.meta.url);
const app = require('../../dist-desktop/moravel/assets/app.js');

const readyHousehold = () => ({
  ...app.blankHousehold(),
  state: 'GA',
  spend_month: 8000,
  cash: 100000,
});

test('tidy reads figures typed as texts and repairs every wrong shape', () => {
  const h = app.tidy({
    state: 'TX',
    married: 'true',
    spend_month: '$12,500',
    cash: ' 1,000 ',
    taxable: 'lots',
    giving: Infinity,
    gain_share: null,
    people: [{ name: 'Ann', pretax: '$1,600,000.50', birth_year: '1961.6', claim: 803.5 }, 'junk'],
    opts: 'none',
    assume: { ret: '7', inflation: {} },
    health: { pre65: 5 },
    lots: [{ value: '$5,000', basis: 'x' }, 7, { er: null, label: 'kept' }],
    pensions: 'none',
    events: [{ year: '2030.4', years: 2.5, amount: '1,000', kind: 'income' }],
    property: [{ owner: '1', sell_year: 2031.7, growth: '0.03' }],
    advisor: { years: 4.6, fee: '0.01', active: true },
    extra: { anything: 1 },
  });
  assert.equal(h.married, true);
  assert.equal(h.spend_month, 12500);
  assert.equal(h.cash, 1000);
  assert.equal(h.taxable, 0);
  assert.equal(h.giving, 0);
  assert.equal(h.gain_share, 0.5);
  assert.deepEqual(h.opts, app.blankHousehold().opts);
  assert.equal(h.assume.ret, 7);
  assert.equal(h.assume.inflation, 0.025);
  assert.equal(h.assume.stocks, 0.6);
  assert.equal(h.health.pre65, '5');
  assert.equal(h.people.length, 1);
  assert.equal(h.people[0].pretax, 1600000.5);
  assert.equal(h.people[0].birth_year, 1962);
  assert.equal(h.people[0].claim, 804);
  assert.equal(h.people[0].live_to, 95);
  assert.equal(h.people[0].birth_month, 6);
  assert.deepEqual(h.lots, [{ value: 5000, basis: 0 }, { er: 0, label: 'kept' }]);
  assert.deepEqual(h.pensions, []);
  assert.deepEqual(h.events, [{ year: 2030, years: 3, amount: 1000, kind: 'income' }]);
  assert.deepEqual(h.property, [{ owner: 1, sell_year: 2032, growth: 0.03 }]);
  assert.deepEqual(h.advisor, { years: 5, fee: 0.01, active: true });
  assert.deepEqual(h.extra, { anything: 1 });
  assert.deepEqual(h.ui, { split: 'even', profit: 'half', ages: [63, 61] });
});

test('tidy turns anything that is not a household into the blank one', () => {
  for (const value of [null, undefined, 'text', 42, [1, 2], true]) {
    assert.deepEqual(app.tidy(value), app.blankHousehold(), JSON.stringify(value));
  }
  for (const people of [undefined, [], 'two', [null, 3]]) {
    const h = app.tidy({ people });
    assert.deepEqual(h.people, app.blankHousehold().people, JSON.stringify(people));
  }
  assert.deepEqual(app.blankHousehold().people[0], {
    name: '', birth_year: 1963, birth_month: 6, pretax: 0, basis: 0, roth: 0, pia: 0,
    ss_now: 0, claim: 0, wages: 0, retire_age: 0, live_to: 95,
  });
  // Booleans: only the text "true" and the number 1 become true.
  for (const [value, expected] of [['true', true], [1, true], ['yes', false], [0, false], [false, false]]) {
    assert.equal(app.tidy({ married: value }).married, expected, JSON.stringify(value));
  }
});

test('a household is ready with a state, a person, savings and a spending goal', () => {
  assert.equal(app.ready(readyHousehold()), true);
  const cases = [
    ['no state', { state: '' }],
    ['no people', { people: [] }],
    ['no savings', { cash: 0 }],
    ['no spending', { spend_month: 0 }],
  ];
  for (const [name, change] of cases) assert.equal(app.ready({ ...readyHousehold(), ...change }), false, name);
  const onlyRoth = { ...readyHousehold(), cash: 0 };
  onlyRoth.people[1].roth = 5;
  assert.equal(app.ready(onlyRoth), true);
});

test('started from documents without a pre-tax balance, the plan waits until one is typed or "none" is said', () => {
  const asking = (ui, pretax) => {
    const h = { ...readyHousehold(), ui: { ...readyHousehold().ui, ...ui } };
    h.people[1].pretax = pretax;
    return h;
  };
  const cases = [
    ['asked, none given', { ask_pretax: true }, 0, false],
    ['asked, an amount typed', { ask_pretax: true }, 250000, true],
    ['answered "none"', { ask_pretax: false }, 0, true],
    ['never asked (typed in)', {}, 0, true],
  ];
  for (const [name, ui, pretax, ready] of cases) assert.equal(app.ready(asking(ui, pretax)), ready, name);
});

test('the engine gets a tidied copy without the page\'s answers, one person when single', () => {
  const h = { ...readyHousehold(), married: false, spend_month: '9,000' };
  h.people[0].name = 'Ruth';
  h.ui.sample = true;
  const input = app.engineInput(h);
  assert.equal(input.ui, undefined);
  assert.equal(input.people.length, 1);
  assert.equal(input.people[0].name, 'Ruth');
  assert.equal(input.spend_month, 9000);
  assert.equal(h.ui.sample, true, 'the page\'s household is untouched');
  assert.equal(app.engineInput({ ...readyHousehold() }).people.length, 2);
});

test('formatting functions', () => {
  const cases = [
    [app.money, [1234567.5], '$1,234,568'],
    [app.money, [-1234.4], '-$1,234'],
    [app.money, [0.5], '$1'],
    [app.money, [-0.2], '$0'],
    [app.money, [999], '$999'],
    [app.money, [null], '\u2014'],
    [app.money, [NaN], '\u2014'],
    [app.money, [Infinity], '\u2014'],
    [app.signed, [0], '+$0'],
    [app.signed, [2500], '+$2,500'],
    [app.signed, [-2500], '\u2212$2,500'],
    [app.pct, [0.0625], '6.3%'],
    [app.pct, [0.06, 0], '6%'],
    [app.pct, [0.1234, 2], '12.34%'],
    [app.pct, [undefined], '\u2014'],
    [app.compact, [1250000], '$1.3M'],
    [app.compact, [1000000], '$1M'],
    [app.compact, [12400000], '$12M'],
    [app.compact, [3000000], '$3M'],
    [app.compact, [250000], '$250K'],
    [app.compact, [999], '$999'],
    [app.compact, [-2500], '-$3K'],
    [app.compact, [-56], '-$56'],
    [app.ageText, [804], '67'],
    [app.ageText, [805], '67 and 1 month'],
    [app.ageText, [750], '62 and 6 months'],
    [app.plural, [1, 'year'], '1 year'],
    [app.plural, [3, 'year'], '3 years'],
    [app.plural, [2, 'history', 'histories'], '2 histories'],
    [app.shortName, ['  Tom  '], 'Tom'],
    [app.shortName, ['Maximilian Alexander Hugo'], 'Maximilian'],
    [app.shortName, ['Bartholomewvanderberg'], 'Bartholomewvanderberg'],
    [app.whose, ['You'], 'your'],
    [app.whose, ['Your spouse'], 'your spouse\u2019s'],
    [app.whose, ['Client'], 'the client\u2019s'],
    [app.whose, ['Spouse'], 'the spouse\u2019s'],
    [app.whose, ['Tom'], 'Tom\u2019s'],
    [app.whose, [''], 'your'],
    [app.subj, ['Your spouse'], 'your spouse'],
    [app.subj, ['Client'], 'the client'],
    [app.subj, ['Linda'], 'Linda'],
    [app.subj, [''], 'you'],
    [app.says, ['Tom', 'dies', 'die'], 'Tom dies'],
    [app.says, ['You', 'dies', 'die'], 'you die'],
    [app.says, ['', 'claims', 'claim', ' first'], 'you first claim'],
    [app.cap, ['tom claims'], 'Tom claims'],
    [app.touchWords, ['Drop in your return, or Drop files: one click'], 'Add your return, or Add files: one tap'],
  ];
  for (const [fn, args, expected] of cases) {
    assert.equal(fn(...args), expected, `${fn.name}(${args.map((a) => JSON.stringify(a)).join(', ')})`);
  }
  assert.deepEqual(app.nameList(['Tom', '', 'You', 'Your spouse', 'Client', 'Spouse', 'Linda']), ['Tom', 'Linda']);
});

test('a figure the engine could not read is named in the sentence shown', () => {
  const cases = [
    [
      'Couldn\'t read the input: invalid type: string "12abc", expected a number at line 1 column 40',
      'One of the figures couldn\'t be read ("12abc" isn\'t a number). Check your numbers and correct it; everything else is kept.',
    ],
    [
      "Couldn't read the input: invalid value: integer -3, expected u32 at line 1 column 9",
      "One of the figures couldn't be read. Check your numbers and correct it; everything else is kept.",
    ],
    [
      `Couldn't read the input: invalid type: string "${'x'.repeat(41)}", expected a number`,
      "One of the figures couldn't be read. Check your numbers and correct it; everything else is kept.",
    ],
    ['That year isn\'t in the plan.', 'That year isn\'t in the plan.'],
  ];
  for (const [message, shown] of cases) assert.equal(app.failureMessage(message), shown);
});

test('routing decisions', () => {
  const registered = ['overview', 'map', 'start', 'numbers'];
  const has = (route) => registered.includes(route);
  const decide = (hash, isReady, isSample = false, screens = has) =>
    app.decideRoute(hash, { isReady, isSample, has: screens, home: 'overview' });
  const cases = [
    ['#/sample/ken', false, false, { sample: 'ken' }],
    ['#/sample/ken', true, true, { sample: 'ken' }],
    ['#/sample/ken', true, false, { redirect: '#/start' }],
    ['', true, false, { route: 'overview', sub: '' }],
    ['', false, false, { route: 'start', sub: '' }],
    ['#/map', false, false, { route: 'start', sub: '' }],
    ['#/numbers/spending', false, false, { route: 'numbers', sub: 'spending' }],
    ['#/numbers/spending', true, false, { route: 'numbers', sub: 'spending' }],
    ['#/nowhere', true, false, { route: 'overview', sub: '' }],
    ['#/proof', true, false, { route: 'overview', sub: '' }],
    ['#/map/2027', true, false, { route: 'map', sub: '2027' }],
    ['#/%E0%A4%A', true, false, { route: 'overview', sub: '' }],
    ['#/numbers/%E0%A4%A', true, false, { route: 'numbers', sub: '%E0%A4%A' }],
    ['#/numbers/caf%C3%A9', true, false, { route: 'numbers', sub: 'caf\u00e9' }],
  ];
  for (const [hash, isReady, isSample, expected] of cases) {
    assert.deepEqual(decide(hash, isReady, isSample), expected, `${hash} ready=${isReady}`);
  }
  // Until the home screen is registered the start screen stands in.
  assert.deepEqual(decide('#/overview', true, false, (r) => r === 'start'), { route: 'start', sub: '' });
});

test('titles, the stale-year note, file names, table labels and Base64 slices', () => {
  const tabs = [{ id: 'map', name: 'Landmine map' }];
  assert.equal(app.titleFor('map', tabs, 'Kestrova'), 'Landmine map \u00b7 Kestrova');
  assert.equal(app.titleFor('start', tabs, 'Kestrova'), 'Start \u00b7 Kestrova');
  assert.equal(app.titleFor('proof', [], 'Kestrova'), 'Form 1040 proof \u00b7 Kestrova');
  assert.equal(app.titleFor('numbers', tabs, 'Kestrova'), 'Your numbers \u00b7 Kestrova');

  assert.equal(app.staleYearNote(2026, true), '');
  assert.equal(
    app.staleYearNote(2027, true),
    'This version plans tax year 2026 under 2026 law. 2027 brings new brackets and limits: download the 2027 version from the Kestrova website once it is out.',
  );
  assert.match(app.staleYearNote(2028, false), /limits: this page updates itself once the 2027 version is out\.$/);

  assert.equal(app.columnLabel('Annuity: $30,000/yr'), 'Annuity');
  assert.equal(app.columnLabel(' Lump sum '), 'Lump sum');

  for (const size of [0, 1, 2, 8190, 8191, 8192, 8193, 20000]) {
    const bytes = Uint8Array.from({ length: size }, (_, i) => (i * 37 + 11) & 255);
    assert.equal(app.bytesToBase64(bytes, (s) => Buffer.from(s, 'latin1').toString('base64')),
      Buffer.from(bytes).toString('base64'), `${size} bytes`);
  }
});

test('saved files carry the household\'s first names, safe for any file system', () => {
  const couple = (a, b) => ({ married: true, people: [{ name: a }, { name: b }] });
  for (const [h, name] of [
    [couple('Tom', 'Linda'), 'Kestrova Tom and Linda 2026-03-05.selvane'],
    [couple(' Tom ', ''), 'Kestrova Tom 2026-03-05.selvane'],
    [couple('', 'Linda'), 'Kestrova Linda 2026-03-05.selvane'],
    // A single household's leftover spouse is not named.
    [{ married: false, people: [{ name: 'Ruth' }, { name: 'Linda' }] }, 'Kestrova Ruth 2026-03-05.selvane'],
    [couple('Mary/Ann', 'Jos\u00e9: "Joe"?'), 'Kestrova Mary Ann and Jos\u00e9 Joe 2026-03-05.selvane'],
    [couple('../..', '***'), 'Kestrova 2026-03-05.selvane'],
    [couple('Bartholomew-Maximilian Alexander', 'Jo'), 'Kestrova Bartholomew-Maximilian and Jo 2026-03-05.selvane'],
    [couple('', ''), 'Kestrova 2026-03-05.selvane'],
    [{}, 'Kestrova 2026-03-05.selvane'],
  ]) {
    assert.equal(app.sealedFileName(new Date(2026, 2, 5, 23, 59), h), name);
  }
});

test("the required-withdrawals comparison has one name, and no label promises taxes it doesn't measure", () => {
  const dir = new URL('../../dist-desktop/moravel/assets/', import.meta.url);
  const old = /Required only|required only|Minimum only| \(total\)['"]|Avoidable taxes rescued|taxes rescued/;
  for (const file of readdirSync(dir).filter((f) => f.endsWith('.js'))) {
    const lines = readFileSync(new URL(file, dir), 'utf8').split('\n');
    const found = lines.map((line, i) => [i + 1, line]).filter(([, line]) => old.test(line));
    assert.deepEqual(found, [], file);
  }
});

// The page shows the engine's law figures and state facts: a figure written
// into a script would go stale when the engine's law data moves on.
test('the page\'s scripts hold no copy of the law', () => {
  const dir = new URL('../../dist-desktop/moravel/assets/', import.meta.url);
  const copies = [
    /\b24,?500\b/, /\b8,?000 \/|\+ 8000\b/, /\b11,?250\b/, // deferral limits and catch-ups
    /\b4,?400\b/, /\b8,?750\b/, /\$1,000 at 55/, // HSA limits
    /\b184,?500\b/, /\b1,?286\b/, /\b7,?749\b/, /PIA_\d{4}/, // the benefit formula's wage cap and bend points
    /WAGE_INDEX|69846\.57|\b1085\b/, /\b0\.087\b/, // the wage index, the 1977 bend points and the raises
    /\$6,000 per person/, /\b75,?000\b/, /\$?250,000 joint|\b250000\b/, /\$?200,000 single|\b200000\b/, // senior deduction, Form 8960
    /\$32,000 joint|\$25,000 single|'\$12,000'/, /up to \$1,000 \(/, // the benefits worksheet, the charity deduction
    /NO_INCOME_TAX/, /\['WA', 'Washington'\]/, // the state table
    /const YEAR = \d{4}/, // the base year, but for the page core's one constant
  ];
  for (const name of readdirSync(dir).filter((f) => f.endsWith('.js'))) {
    const text = readFileSync(new URL(name, dir), 'utf8').replace(name === 'app.js' ? /const YEAR = \d{4}/ : /$^/, '');
    for (const copy of copies) assert.doesNotMatch(text, copy, name);
  }
});

test('names and labels from any stored or opened household are cut to their length, broken characters shown as \ufffd', () => {
  const { name, label } = app.LIMITS;
  const h = app.tidy({
    people: [{ name: 'A'.repeat(5 * 1024 * 1024) }, { name: 'Ann\ud800 Lee' }],
    events: [{ kind: 'expense', label: 'e'.repeat(30000), amount: 5 }, { kind: 'expense', label: 7 }],
    inherited: [{ label: '\u{1F600}'.repeat(100), balance: 1 }],
  });
  const cases = [
    ['a 5 MiB name', h.people[0].name, 'A'.repeat(name)],
    ['a broken character in a name', h.people[1].name, 'Ann\ufffd Lee'],
    ['a 30,000-character event label', h.events[0].label, 'e'.repeat(label)],
    ['a label of the wrong type is left for the engine to name', h.events[1].label, 7],
    ['pairs are never cut in half', h.inherited[0].label, '\u{1F600}'.repeat(label)],
  ];
  for (const [what, got, expected] of cases) assert.equal(got, expected, what);
  assert.equal(app.bounded('Tom', name), 'Tom');
});

test("a figure the engine stopped at is named as the user knows it, from the engine's column", () => {
  const engineSays = (h, after, complaint) => {
    // The engine counts UTF-8 bytes up to the end of the value it refused.
    const text = JSON.stringify({ household: h, warm: null, effort: 'quick' });
    const end = text.indexOf(after) + after.length;
    return "Couldn't read the input: " + complaint + ' at line 1 column ' + Buffer.byteLength(text.slice(0, end));
  };
  const h = readyHousehold();
  h.people[0].name = 'Zoë \u{1F600} "Q"';
  h.people[1].name = 'Ann\ud800';
  h.people[1].pretax = 'abc';
  h.events = [{ kind: 'expense', year: 2027, years: 1, amount: 5, label: 5 }];
  const cases = [
    [engineSays(h, '"Ann\\ud800"', "syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"Ann\\ud800\"'"), 'the name of the second person'],
    [engineSays(h, '"pretax":"abc"', 'invalid type: string "abc", expected a number'), 'the pre-tax savings of the second person ("abc" isn\'t a number)'],
    [engineSays(h, '"label":5', 'invalid type: integer `5`, expected a string'), 'the name of life event 1'],
    [engineSays(h, '"events":[{', 'a list of more than 1000 items'), 'life events (more than 1,000)'],
    [engineSays(h, '"spend_month":8000', 'invalid value: integer 8000, expected something else'), 'the monthly spending'],
  ];
  for (const [message, figure] of cases) {
    assert.equal(app.failureMessage(message, h), "One of the figures couldn't be read: " + figure + '. Check your numbers and correct it; everything else is kept.');
  }
  // Past the household, or without it, no figure is named.
  assert.equal(app.failureMessage("Couldn't read the input: x at line 1 column 999999", h), "One of the figures couldn't be read. Check your numbers and correct it; everything else is kept.");
});
