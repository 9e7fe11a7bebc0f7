// The reading rules of what users type, and the napkin's pure rules: money,
// numbers, the split of totals, deferral limits, the state wording and the
// life events the dialog stores.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const require = createRequire(import.meta.url);
const ui = require('../../dist-desktop/moravel/assets/screens.js');

test('parseMoney reads every way an amount is typed, and the traps', () => {
  const cases = [
    ['$1,200,000', 1200000],
    ['1.2m', 1200000],
    ['1.2 million', 1200000],
    ['1.2MM', 1200000],
    ['250k', 250000],
    ['250 K', 250000],
    ['250 thousand', 250000],
    ['(5,000)', -5000],
    ['-5,000', -5000],
    ['$ -400', -400],
    ['-$400', -400],
    ['1.5 mil', 1500000],
    ['3bn', 3000000000],
    ['2 billion', 2000000000],
    ['12 months', 12],
    ['3 mo', 3],
    ['5 kids', 5],
    ['(1,234.567)', -1234.57],
    ['1,234.567', 1234.57],
    ['  42  ', 42],
    ['.5', 0.5],
    ['1.2.3', 1.2],
    ['', 0],
    ['   ', 0],
    ['abc', 0],
    ['k', 0],
    ['-', 0],
    ['()', 0],
    [undefined, 0],
    [null, 0],
    [8000, 8000],
  ];
  for (const [text, expected] of cases) {
    assert.equal(ui.parseMoney(text), expected, `parseMoney(${JSON.stringify(text)})`);
  }
  // No minus zero for a negative nothing.
  assert.ok(Object.is(ui.parseMoney('-0'), 0));
});

test('a money box refuses ranges, negatives where a figure cannot be one, and asks about huge amounts', () => {
  const { range, negative } = ui.MONEY_SAYS;
  const ask = (amount) => 'Is ' + amount + ' right? The plan waits for a yes above $50,000,000.';
  // [text, a balance's reading, a signed figure's reading]
  const cases = [
    ['900k-1m', { problem: range }, { problem: range }],
    ['900k - 1m', { problem: range }, { problem: range }],
    ['900k\u20131m', { problem: range }, { problem: range }],
    ['$900,000 to $1,000,000', { problem: range }, { problem: range }],
    ['1-2 million', { problem: range }, { problem: range }],
    ['-5,000', { problem: negative }, { value: -5000 }],
    ['(5,000)', { problem: negative }, { value: -5000 }],
    ['$ -400', { problem: negative }, { value: -400 }],
    ['-0', { value: 0 }, { value: 0 }],
    ['1.2m', { value: 1200000 }, { value: 1200000 }],
    ['12 months to go', { value: 12 }, { value: 12 }],
    ['250k-', { value: 250000 }, { value: 250000 }],
    ['50m', { value: 50000000 }, { value: 50000000 }],
    ['50,000,001', { value: 50000001, confirm: ask('$50,000,001') }, { value: 50000001, confirm: ask('$50,000,001') }],
    ['-60m', { problem: negative }, { value: -60000000, confirm: ask('-$60,000,000') }],
    ['', { value: 0 }, { value: 0 }],
  ];
  for (const [text, balance, signed] of cases) {
    assert.deepEqual(ui.readMoney(text), balance, `readMoney(${JSON.stringify(text)})`);
    assert.deepEqual(ui.readMoney(text, { signed: true }), signed, `readMoney(${JSON.stringify(text)}, signed)`);
  }
});

test('money boxes show whole dollars with commas, and nothing for 0', () => {
  for (const [value, text] of [
    [0, ''],
    [0.4, ''],
    [1200000, '1,200,000'],
    [-5000, '-5,000'],
    [1234.57, '1,235'],
    [999.5, '1,000'],
    [NaN, ''],
  ]) {
    assert.equal(ui.moneyText(value), text, `moneyText(${value})`);
  }
});

test('number boxes read digits, the point and the minus; no number is null', () => {
  for (const [text, value] of [
    ['35', 35],
    ['6.5%', 6.5],
    ['about 40 years', 40],
    ['-2', -2],
    ['1,250', 1250],
    ['', null],
    ['abc', null],
    ['-', null],
    ['.', null],
    ['1-2', null],
  ]) {
    assert.equal(ui.readNumber(text), value, `readNumber(${JSON.stringify(text)})`);
  }
  assert.equal(ui.numberText(0.07 * 100), '7');
  assert.equal(ui.numberText(0.0055 * 100, 2), '0.55');
  assert.equal(ui.numberText(0.6 * 100, 0), '60');
});

test('the stepper rounds and holds its value between its bounds', () => {
  for (const [value, min, max, held] of [
    [101, 40, 100, 100],
    [30, 40, 100, 40],
    [63.6, 40, 100, 64],
    [-1, 0, 120, 0],
  ]) {
    assert.equal(ui.stepValue(value, min, max), held);
  }
});

test('letters typed on a state list name a state by its code or the start of its name', () => {
  const states = [['GA', 'Georgia'], ['ME', 'Maine'], ['MD', 'Maryland'], ['MA', 'Massachusetts'], ['NE', 'Nebraska'], ['NY', 'New York'], ['TN', 'Tennessee'], ['TX', 'Texas']];
  for (const [typed, code] of [
    ['g', 'GA'],
    ['Geo', 'GA'],
    ['ma', 'MA'], // a code beats the names it begins
    ['mai', 'ME'],
    ['ny', 'NY'],
    ['ne', 'NE'],
    ['new y', 'NY'],
    ['NEW YORK', 'NY'],
    ['t', 'TN'],
    ['tx', 'TX'],
    ['tex', 'TX'],
    ['z', null],
    ['', null],
    ['  ', null],
  ]) {
    assert.equal(ui.stateTyped(typed, states), code, JSON.stringify(typed));
  }
});

test('a segmented row keeps one line on a phone only when its labels fit', () => {
  assert.equal(ui.segFits(['Just me', 'Me and my spouse']), true);
  assert.equal(ui.segFits(['Mostly mine', 'About even', "Mostly my spouse's"]), false);
  assert.equal(ui.segFits(['Mostly new money', 'About half growth', 'Long-held, deep gains']), false);
  // 30 characters × 8.5 + 3 × 24 = 327: fits; one more character does not.
  assert.equal(ui.segFits(['a'.repeat(10), 'b'.repeat(10), 'c'.repeat(10)]), true);
  assert.equal(ui.segFits(['a'.repeat(11), 'b'.repeat(10), 'c'.repeat(10)]), false);
});

test('the split rule shares each total by name, each share rounded on its own', () => {
  for (const [total, split, married, shares] of [
    [1000001, 'mine', true, [750001, 250000]],
    [1000000, 'even', true, [500000, 500000]],
    [1000000, 'spouse', true, [250000, 750000]],
    [3, 'even', true, [2, 2]],
    [1000001, 'mine', false, [1000001, 0]],
    [1000001, 'spouse', false, [1000001, 0]],
    [0, 'mine', true, [0, 0]],
    [400000, 'unknown', true, [200000, 200000]],
  ]) {
    assert.deepEqual(ui.splitTotal(total, split, married), shares, `${total} ${split} married=${married}`);
  }
});

// The engine's 2026 law figures the limits read (the browser tests hold the
// page's figures against the engine's own answer).
const LAW = { deferral_base: 24500, deferral_catchup: [8000, 11250], roth_catchup_wages: 150000 };

test('deferral limits by age and the Roth part of the catch-up', () => {
  for (const [age, limit] of [[45, 24500], [50, 32500], [59, 32500], [60, 35750], [63, 35750], [64, 32500]]) {
    assert.equal(ui.deferralLimit(age, LAW), limit, `age ${age}`);
  }
  assert.equal(ui.rothCatchUp({ wages: 200000, k401: 32500, k457: 30000 }, 55, LAW), 8000 + 5500);
  assert.equal(ui.rothCatchUp({ wages: 150000, k401: 32500 }, 55, LAW), 0, 'pay must be above the line');
  assert.equal(ui.rothCatchUp({ wages: 200000, k401: 32500 }, 49, LAW), 0, 'only from 50');
});

test('the state wording, from the engine\'s table: no income tax first, then the exact states, then the rest', () => {
  const row = (code, name, kind, exact) => ({ code, name, kind, exact });
  const rows = [
    row('GA', 'Georgia', 'flat', true), row('NY', 'New York', 'graduated', true), row('OR', 'Oregon', 'graduated', false),
    row('TX', 'Texas', 'none', true), row('NV', 'Nevada', 'none', false), row('WA', 'Washington', 'gains', true), row('OH', 'Ohio', 'graduated', false),
  ];
  assert.match(ui.stateTaxLine('TX', rows), /^Texas has no income tax, so there is nothing to estimate\./);
  assert.equal(ui.stateTaxLine('GA', rows), 'Georgia is one of the 4 states modeled exactly. A flat rate can still be used instead.');
  assert.equal(ui.stateTaxLine('WA', rows), 'Washington is one of the 4 states modeled exactly. A flat rate can still be used instead.');
  assert.match(ui.stateTaxLine('OR', rows), /^Oregon is modeled from its published rules with some income tests simplified/);
  assert.match(ui.stateTaxLine('', rows), /^your state is modeled/);
  // Before the engine has answered, nothing is claimed either way.
  assert.equal(ui.stateTaxLine('GA', null), 'GA is modeled from its published rules. A flat rate can still be used instead.');
  assert.equal(ui.stateTaxLine('TN', null), 'TN is modeled from its published rules. A flat rate can still be used instead.');
  assert.match(ui.stateTaxLine('', null), /^your state is modeled/);
  assert.equal(ui.stateName('ZZ', rows), 'ZZ');
  assert.equal(ui.stateReturns('NV', rows), 'a line-by-line Form 1040 (Nevada has no income tax)');
  assert.equal(ui.stateReturns('OH', rows), 'a line-by-line Form 1040 and Ohio return');
});

test('a new life event is stored by the dialog\'s rules', () => {
  const base = { kind: 'expense', year: '2027', years: '1', amount: '40,000', state: 'FL', name: '' };
  for (const [typed, stored] of [
    [{}, { kind: 'expense', year: 2027, years: 1, amount: 40000, state: 'FL', label: 'Big purchase or gift' }],
    [{ kind: 'income', years: '0', amount: '12k', name: ' Consulting ' }, { kind: 'income', years: 1, amount: 12000, label: 'Consulting' }],
    [{ kind: 'care', years: '3.4' }, { kind: 'expense', years: 3, label: 'Care reserve' }],
    [{ kind: 'inflow', years: '5' }, { kind: 'inflow', years: 1, label: 'Money coming in' }],
    [{ kind: 'income', years: 'many' }, { years: 1 }],
    [{ kind: 'move', state: 'TN', year: '2029.6' }, { kind: 'move', state: 'TN', year: 2030, label: 'Move to another state' }],
    [{ year: 'next year' }, { year: 2027 }],
    [{ kind: 'giving', amount: 'lots' }, { amount: 0, label: 'One-time gift to charity' }],
  ]) {
    const event = ui.newEvent({ ...base, ...typed });
    for (const [key, value] of Object.entries(stored)) assert.equal(event[key], value, `${JSON.stringify(typed)}: ${key}`);
  }
});
