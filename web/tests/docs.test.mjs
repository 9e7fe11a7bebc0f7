// The documents readers' pure rules: CSV cells and rows, brokerage exports
// in several firms' shapes, the statement's benefit estimate, lot grouping
// and the Form 1040 row amounts.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { FIDELITY, JONES, NO_HEADER, SCHWAB, VANGUARD } from './docs_fixtures.mjs';

const require = createRequire(import.meta.url);
const docs = require('../../dist-desktop/moravel/assets/docs.js');
const TODAY = new Date(Date.UTC(2026, 0, 12));
const LABEL = require('../../dist-desktop/moravel/assets/app.js').LIMITS.label;

test('parseCsv splits quoted cells, every line end and the edges', () => {
  const cases = [
    ['a,b\nc,d', [['a', 'b'], ['c', 'd']]],
    ['a,b\r\nc,d\r\n', [['a', 'b'], ['c', 'd']]],
    ['a\rb\r\nc\nd', [['a'], ['b'], ['c'], ['d']]],
    ['"x, y",z', [['x, y', 'z']]],
    ['"two\nlines",z\n', [['two\nlines', 'z']]],
    ['"say ""hi""",  padded  ', [['say "hi"', 'padded']]],
    ['\ufeffSymbol,Value\n', [['Symbol', 'Value']]],
    ['a,\n\nb', [['a', ''], [''], ['b']]],
    ['"",""', [['', '']]],
    ['', []],
  ];
  for (const [text, rows] of cases) assert.deepEqual(docs.parseCsv(text), rows, JSON.stringify(text));
});

test('cell amounts: dollar signs, commas, brackets, dashes and words', () => {
  const cases = [
    ['$1,234.56', 1234.56],
    ['(1,234.56)', -1234.56],
    ['($2,400.00)', -2400],
    ['-17.5', -17.5],
    ['--', null],
    ['', null],
    ['N/A', null],
    ['()', null],
  ];
  for (const [cell, value] of cases) assert.equal(docs.cellAmount(cell), value, cell);
});

test('brokerage exports: header, firm, cash rows, skipped rows, short terms, average cost and flags', () => {
  const pick = (read) => ({
    firm: read.firm,
    cash: Math.round(read.cash * 100) / 100,
    skipped: read.skipped,
    rows: read.holdings.map((h) => [h.symbol || h.label, h.value, h.basis, h.short, h.avg, h.flag]),
  });
  const cases = [
    [
      FIDELITY,
      {
        firm: 'Fidelity',
        cash: 19200.4,
        // FBNDX without a basis and the two disclaimer paragraphs and the date line
        skipped: 4,
        rows: [
          ['FXAIX', 174191.99, 75789.88, false, true, ''],
          ['AAPL', 69330, 18000, false, false, ''],
          ['VZ', 16420, 20000, false, false, ''],
        ],
      },
    ],
    [
      SCHWAB,
      {
        firm: 'Schwab',
        cash: 12300.15,
        skipped: 0,
        rows: [
          ['SWTSX', 22650, 12000, false, true, ''],
          ['MSFT', 50400, 21600, false, false, ''],
          ['SEBDX', 27600, 30000, false, true, 'advisory'],
          ['XYZN', 49000, 50000, false, false, 'note'],
        ],
      },
    ],
    [
      VANGUARD,
      {
        firm: 'Vanguard',
        cash: 5000,
        skipped: 0,
        rows: [
          ['VTSAX', 56080, 14000, false, false, ''],
          ['VTSAX', 28040, 13100, false, false, ''],
          ['VTIAX', 10230, 9900, true, false, ''],
          ['VBTLX', 9700, 10800, false, false, ''],
        ],
      },
    ],
    [
      JONES,
      {
        firm: 'Edward Jones',
        cash: 2400,
        skipped: 0,
        rows: [
          ['AGTHX', 61200, 38000, false, true, ''],
          ['AMEFX', 30100, 24500, false, true, 'class'],
          ['Jackson Variable Annuity Perspective II', 95000, 80000, false, false, 'annuity'],
          ['UIT2291', 5150, 5000, false, true, 'uit'],
        ],
      },
    ],
  ];
  for (const [text, expected] of cases) assert.deepEqual(pick(docs.readHoldings(text, TODAY, LABEL)), expected, expected.firm);
});

test('brokerage exports: a lot bought within the year is short-term by its date', () => {
  const text = 'Symbol,Description,Date acquired,Current value,Cost basis\nAAA,ONE,2025-06-01,100,90\nBBB,TWO,01/13/2025,100,90\nCCC,THREE,Jan 11 2025,100,90\n';
  assert.deepEqual(docs.readHoldings(text, TODAY, LABEL).holdings.map((h) => h.short), [true, true, false]);
});

test('brokerage exports: total rows are skipped but total-market funds kept, and a huge description is cut to a label', () => {
  const header = 'Symbol,Description,Current value,Cost basis\n';
  const cases = [
    ['VTSAX,Vanguard Total Stock Market Index Fund Admiral,100,50', ['VTSAX Vanguard Total Stock Market Index Fund Admiral']],
    ['VTWAX,Total World Stock Index,100,50', ['VTWAX Total World Stock Index']],
    ['Account Total,,100,50', []],
    ['Total stock,,100,50', []],
    // About 576 KB of one description: read at once, its label cut.
    ['ABC,"' + 'Total Stock fund '.repeat(34000) + '",100,50', ['ABC ' + 'Total Stock fund '.repeat(5).slice(0, LABEL - 4)]],
  ];
  for (const [row, labels] of cases) {
    const read = (() => {
      try {
        return docs.readHoldings(header + row + '\nCASH,Cash,1,1\n', TODAY, LABEL).holdings;
      } catch {
        return [];
      }
    })();
    assert.deepEqual(read.map((h) => h.label), labels, row.slice(0, 60));
  }
});

test('brokerage exports without value and basis columns, or without holdings, are refused', () => {
  assert.throws(() => docs.readHoldings(NO_HEADER, TODAY, LABEL), { message: docs.SAY.noHeader });
  assert.throws(() => docs.readHoldings('Symbol,Market Value,Cost Basis\nXYZ,--,100\nTotal,0,0\n', TODAY, LABEL), { message: docs.SAY.noHoldings });
});

test('a statement goes to the person its first name or birth date names; otherwise the card asks', () => {
  const tom = { name: 'Tom', birth_year: 1963, birth_month: 4 };
  const linda = { name: 'Linda', birth_year: 1965, birth_month: 9 };
  const blank = (year) => ({ name: '', birth_year: year, birth_month: 6 });
  const cases = [
    ['her name, as the statement spells it', [tom, linda], { name: 'LINDA M SAMPLE', birthYear: 1965, birthMonth: 9 }, 1],
    ['his name, her birth date: they disagree', [tom, linda], { name: 'TOM SAMPLE', birthYear: 1965, birthMonth: 9 }, null],
    ['no names typed, her birth month and year', [blank(1963), { ...blank(1965), birth_month: 9 }], { name: 'LINDA SAMPLE', birthYear: 1965, birthMonth: 9 }, 1],
    ['ages typed only: the birth year', [blank(1963), blank(1965)], { name: 'LINDA SAMPLE', birthYear: 1965, birthMonth: 9 }, 1],
    ['born the same year, no names', [blank(1965), blank(1965)], { name: 'LINDA SAMPLE', birthYear: 1965, birthMonth: 9 }, null],
    ['neither name nor birth date', [tom, linda], { name: 'PAT SAMPLE', birthYear: 1966, birthMonth: 5 }, null],
    ['single: a stranger is not taken for the one person', [tom], { name: 'PAT SAMPLE', birthYear: 1966, birthMonth: 5 }, null],
    ['no name in the file, his birth date', [tom, linda], { name: '', birthYear: 1963, birthMonth: 4 }, 0],
  ];
  for (const [name, people, statement, expected] of cases) assert.equal(docs.statementPerson(people, statement), expected, name);
});

test('a confirmed statement keeps a benefit already being received unless told it is not', () => {
  const statement = { pia: 2310, birthYear: 1965, birthMonth: 9 };
  const cases = [
    ['collecting, kept', { ss_now: 1450, pia: 2000 }, true, { ss_now: 1450, pia: 2310 }],
    ['collecting, the user says not yet', { ss_now: 1450, pia: 2000 }, false, { ss_now: 0, pia: 2310 }],
    ['not collecting', { ss_now: 0, pia: 0 }, true, { ss_now: 0, pia: 2310 }],
  ];
  for (const [name, person, keep, expected] of cases) {
    docs.useStatement(person, { ...statement, keep });
    assert.deepEqual(person, { ...expected, birth_year: 1965, birth_month: 9 }, name);
  }
});

test('an export\'s cash adds to cash and savings unless the user replaces it', () => {
  const cases = [
    [60000, 12450, false, 72450],
    [60000, 12450, true, 12450],
    [0, 12450, false, 12450],
    [60000.4, 12450.3, false, 72451],
  ];
  for (const [current, read, replace, expected] of cases) assert.equal(docs.cashAfter(current, read, replace), expected, `${current} ${read} ${replace}`);
});

test('groupLots: losses, short-term, then gain bands split by fund cost, costly first', () => {
  const h = (value, basis, more) => ({ value, basis, short: false, er: 0, ...more });
  const cases = [
    [
      'twelve cheap long-term holdings with 30% gains make one mid lot',
      Array.from({ length: 12 }, () => h(10000, 7000, { er: 0.0004 })),
      0.0055,
      [{ value: 120000, basis: 84000, short: false, er: 0.0004 }],
    ],
    [
      'every group in order',
      [
        h(1000, 100), // deep, default cost 0.0055: costly
        h(1000, 100, { er: 0.0003 }), // deep, cheap
        h(1000, 1200), // loss
        h(1000, 1100, { short: true }), // short, even at a loss
        h(1000, 900, { er: 0.001 }), // low, cheap
        h(1000, 500, { er: 0.006 }), // mid, costly
      ],
      0.0055,
      [
        { value: 1000, basis: 1200, short: false, er: 0.0055 },
        { value: 1000, basis: 1100, short: true, er: 0.0055 },
        { value: 1000, basis: 900, short: false, er: 0.001 },
        { value: 1000, basis: 500, short: false, er: 0.006 },
        { value: 1000, basis: 100, short: false, er: 0.0055 },
        { value: 1000, basis: 100, short: false, er: 0.0003 },
      ],
    ],
    [
      'the fund cost is value-weighted and rounded to 5 decimals',
      [h(3000.4, 2000, { er: 0.001 }), h(1000, 700, { er: 0.002 })],
      0,
      [{ value: 4000, basis: 2700, short: false, er: 0.00125 }],
    ],
    ['nothing held', [], 0, []],
  ];
  for (const [name, holdings, er, lots] of cases) assert.deepEqual(docs.groupLots(holdings, er), lots, name);
});

test('Form 1040 rows: boxes first, line labels are not amounts, split labels, pieces and joined rows', () => {
  const row = (...items) => ({ page: 1, y: 500, items: items.map(([x, str, box]) => ({ x, str, box })) });
  const cases = [
    ['printed pair', row([40, '2a'], [62, 'Tax-exempt interest'], [200, '2a'], [222, '3,400'], [306, 'b'], [470, '2b'], [492, '1,250']), [3400, 1250]],
    ['boxes only where a box holds an amount', row([40, '11'], [62, 'Form 8814'], [200, '3'], [222, '118,450', true]), [118450]],
    ['a label split into "5" and "b"', row([40, '5a'], [222, '12,000'], [470, '5'], [476, 'b'], [492, '9,000']), [12000, 9000]],
    ['a line number and its amount in one piece', row([40, '1z'], [62, 'Add lines 1a through 1h'], [470, '1z 18,500']), [18500]],
    ['brackets are a loss; cents under a dollar are not an amount', row([40, '7a'], [300, '0.50'], [492, '(3,000)']), [-3000]],
    ['a zero written as 0 counts', row([40, '25a'], [492, '0']), [0]],
  ];
  for (const [name, r, amounts] of cases) assert.deepEqual(docs.rowAmounts(r), amounts, name);

  // A row short of amounts takes the amounts-only row just under it.
  const items = [
    { x: 40, y: 600, str: '4a' }, { x: 62, y: 600, str: 'IRA distributions' },
    { x: 222, y: 590, str: '60,000' }, { x: 492, y: 590, str: '52,000' },
    { x: 40, y: 560, str: '11' }, { x: 62, y: 560, str: 'This is your adjusted gross income' }, { x: 492, y: 560, str: '99,000' },
    { x: 40, y: 700, str: 'Form 1040 (2024)' },
  ];
  const found = docs.recognise1040([items]);
  assert.deepEqual([found.year, found.values.ira_gross, found.values.ira_taxable, found.values.agi], [2024, 60000, 52000, 99000]);
});
