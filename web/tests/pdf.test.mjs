// The PDF writer's layout rules and file structure, and the checklist's
// steps and payment schedule, as pure functions under Node.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { describe, test } from 'node:test';

import { table as afmTable } from '../../scripts/afm-widths.mjs';
import { isHeading, pageLines } from './pdf_pages.mjs';

const require = createRequire(import.meta.url);
const pdf = require('../../dist-desktop/moravel/assets/pdf.js');
const screens = require('../../dist-desktop/moravel/assets/screens.js');
const { readFileSync } = require('node:fs');

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');

// Each page's content stream.
function streams(bytes) {
  return [...latin1(bytes).matchAll(/stream\n([\s\S]*?)\nendstream/g)].map((m) => m[1]);
}

// The text operations of a stream: [font, size, string].
function texts(stream) {
  return [...stream.matchAll(/\/(F[12]) ([\d.]+) Tf [^(]*\(((?:\\.|[^\\)])*)\) Tj/g)].map((m) => [m[1], Number(m[2]), m[3]]);
}

const doc = (options) => pdf.create({ title: 'T', brand: 'Kestrova', ...options });
const ELLIPSIS = '\\205';

describe('PDF writer', () => {
  test('widths of characters 32 to 126 and of Latin-1 are the Adobe metrics', () => {
    const source = readFileSync(new URL('../../dist-desktop/moravel/assets/pdf.js', import.meta.url), 'utf8');
    assert.ok(source.includes(afmTable()), 'regenerate with node scripts/afm-widths.mjs');
    // Spot figures from the metrics: "W" is 944 in Helvetica, 944 bold; "i" 222 / 278.
    assert.equal(pdf.measure('W', 1000), 944);
    assert.equal(pdf.measure('i', 1000), 222);
    assert.equal(pdf.measure('i', 1000, true), 278);
    assert.equal(pdf.measure('\u00e9', 1000), 556);
    assert.equal(pdf.measure('\u00df', 1000, true), 611);
  });

  const cases = [
    ['minus sign and arrow', '\u22125 \u2192 6', '\\2265 -> 6'],
    ['parentheses and backslash escaped', 'a (b) \\c', 'a \\(b\\) \\\\c'],
    ['extras as octal codes', '\u201cx\u201d \u00bd \u00d7 \u2026', '\\223x\\224 \\275 \\327 \\205'],
    ['an emoji and Chinese dropped', 'a\u{1F600}\u4e2db', 'ab'],
    ['accented Latin-1 letters kept with their own codes', 'Jos\u00e9 Zo\u00eb', 'Jos\\351 Zo\\353'],
    ['no-break space, tab and line feed as spaces', 'a\u00a0b\tc\nd', 'a b c d'],
  ];
  for (const [name, input, written] of cases) {
    test('text out: ' + name, () => {
      const d = doc();
      d.page();
      d.text(input, 54, 10);
      const [[, , body]] = texts(streams(d.build())[0]).filter(([, size]) => size === 10);
      assert.equal(body, written);
    });
  }

  test('a character outside WinAnsi still takes 556 units', () => {
    assert.equal(pdf.measure('a\u{1F600}', 10), (556 + 556) / 100);
    assert.equal(pdf.measure('\u4e2d', 1000), 556);
  });

  test('a title too wide at 18 wraps onto a second line at 18', () => {
    const d = doc();
    const title = 'Medicare surcharge appeal and the widow\u2019s tax trap in our numbers, page by page';
    assert.ok(pdf.measure(title, 18, true) > 504);
    d.title(title);
    const lines = texts(streams(d.build())[0]).filter(([font]) => font === 'F2' && true);
    const titleLines = lines.filter(([, size]) => size === 18);
    assert.equal(titleLines.length, 2);
    assert.ok(!lines.some(([, size]) => size > 18));
  });

  test('a title that fits at 22 stays on one line at 22', () => {
    const d = doc();
    d.title('Social Security');
    assert.deepEqual(texts(streams(d.build())[0]).filter(([, size]) => size === 22).map(([, , t]) => t), ['Social Security']);
  });

  test('a long cell in a narrow column ends in an ellipsis; a wrapping one grows the row by 1.25 x size', () => {
    const long = 'Fill the 24% bracket, then keep the rest for later years';
    const cols = (wrap) => [{ t: 'Strategy', w: 1, wrap }, { t: 'Value', w: 4, align: 'r' }];
    const heightOf = (wrap) => {
      const d = doc();
      d.page();
      const top = d.y;
      d.table(cols(wrap), [[long, '$1']], { size: 9 });
      return { d, used: top - d.y };
    };
    const cut = heightOf(false);
    const cell = texts(streams(cut.d.build())[0]).find(([, , t]) => t.startsWith('Fill'));
    assert.ok(cell[2].endsWith(ELLIPSIS));
    assert.ok(!cell[2].slice(0, -ELLIPSIS.length).endsWith(' '));
    const wrapped = heightOf(true);
    const lines = texts(streams(wrapped.d.build())[0]).filter(([, , t]) => !t.endsWith(ELLIPSIS) && /^(Fill|the|bracket|then|keep|rest|for|later|years|24)/.test(t));
    assert.ok(lines.length >= 2);
    assert.ok(Math.abs(wrapped.used - cut.used - (lines.length - 1) * 9 * 1.25) < 1e-9);
  });

  test('fit keeps the longest start that fits with its ellipsis, measuring each character once', () => {
    // The plain definition, to hold fit against on short texts.
    const longestStart = (text, limit, size, bold) => {
      if (pdf.measure(text, size, bold) <= limit) return text;
      const chars = Array.from(text);
      while (chars.length && pdf.measure(chars.join('') + '\u2026', size, bold) > limit) chars.pop();
      return chars.join('').replace(/ +$/, '') + '\u2026';
    };
    const cases = [
      ['Fill the 24% bracket, then keep the rest', 60, 9, false],
      ['Fill the 24% bracket, then keep the rest', 60, 9, true],
      ['José Müller \u2014 \u{1F600} Roth', 40, 10, false],
      ['Short', 200, 10, false],
      ['WWWWWWWW', 5, 10, true],
      ['a   b', 12, 10, false],
    ];
    for (const [text, limit, size, bold] of cases) assert.equal(pdf.fit(text, limit, size, bold), longestStart(text, limit, size, bold), text);
    // A 30,000-character name: the work grows with its length, not its square.
    const name = 'x'.repeat(30000);
    const { codePointAt } = String.prototype;
    let looked = 0;
    String.prototype.codePointAt = function (...args) {
      looked += 1;
      return codePointAt.apply(this, args);
    };
    let cut;
    try {
      cut = pdf.fit(name, 200, 10, true);
    } finally {
      String.prototype.codePointAt = codePointAt;
    }
    assert.equal(cut, longestStart('x'.repeat(100), 200, 10, true));
    assert.ok(looked <= 2 * name.length, looked + ' characters looked at');
  });

  test('an 80-row table continues over pages, each starting with the header row', () => {
    const d = doc();
    d.page();
    d.table([{ t: 'Year' }, { t: 'Amount', align: 'r' }], Array.from({ length: 80 }, (_, i) => [String(2026 + i), '$' + i]));
    const pages = streams(d.build());
    assert.ok(pages.length >= 2);
    let rows = 0;
    for (const page of pages) {
      const t = texts(page);
      const header = t.findIndex(([, , s]) => s === 'Year');
      assert.ok(header >= 0, 'header on every page');
      assert.equal(t[header + 1][2], 'Amount');
      rows += t.filter(([, , s]) => /^\d{4}$/.test(s)).length;
    }
    assert.equal(rows, 80);
  });

  test('a footer disclosure of three lines prints on two, the second ending in an ellipsis', () => {
    const footer = 'Educational calculator, not advice. '.repeat(16);
    assert.ok(pdf.wrap(footer, 504, 6.3).length >= 3);
    const d = doc({ footer });
    d.page();
    const lines = texts(streams(d.build())[0]).filter(([, size]) => size === 6.3);
    assert.equal(lines.length, 2);
    assert.ok(lines[1][2].endsWith(ELLIPSIS));
    assert.ok(!lines[0][2].endsWith(ELLIPSIS));
  });

  test('five pages: 2 + 10 + 3 objects, footers "Page 1 of 5" to "Page 5 of 5", offsets at their objects', () => {
    const d = doc();
    for (let i = 0; i < 5; i++) d.page().text('Page body ' + i, 54, 12);
    const bytes = d.build();
    const file = latin1(bytes);
    const xref = Number(/startxref\n(\d+)\n%%EOF\n$/.exec(file)[1]);
    assert.ok(file.startsWith('xref\n0 16\n0000000000 65535 f \n', xref));
    const entries = file.slice(xref).split('\n').slice(3, 18);
    assert.equal(entries.length, 15);
    entries.forEach((entry, i) => {
      assert.match(entry, /^\d{10} 00000 n $/);
      assert.ok(file.startsWith(`${i + 1} 0 obj\n`, Number(entry.slice(0, 10))), 'object ' + (i + 1));
    });
    assert.match(file, /trailer\n<< \/Size 16 \/Root 14 0 R \/Info 15 0 R >>/);
    assert.match(file, /13 0 obj\n<< \/Type \/Pages \/Kids \[4 0 R 6 0 R 8 0 R 10 0 R 12 0 R\] \/Count 5 >>/);
    streams(bytes).forEach((page, i) => assert.ok(page.includes(`(Page ${i + 1} of 5) Tj`)));
    // Every stream's /Length is its byte count.
    for (const m of file.matchAll(/<< \/Length (\d+) >>\nstream\n/g)) {
      const start = m.index + m[0].length;
      assert.equal(file.slice(start + Number(m[1]), start + Number(m[1]) + 10), '\nendstream');
    }
    assert.deepEqual([...bytes.slice(9, 15)], [0x25, 0xe2, 0xe3, 0xcf, 0xd3, 0x0a]);
  });

  test('the information dictionary carries the title and brand as escaped text', () => {
    const d = pdf.create({ title: 'Plan (2026) \u2013 draft', brand: 'Kestrova' });
    d.page();
    assert.match(latin1(d.build()), /<< \/Title \(Plan \\\(2026\\\) \\226 draft\) \/Producer \(Kestrova\) >>/);
    const untitled = pdf.create({});
    untitled.page();
    assert.match(latin1(untitled.build()), /\/Title \(Report\)/);
  });

  test('a piece that would end below the footer line starts a new page', () => {
    const d = doc();
    d.page();
    d.y = 54 + 34 + 20;
    d.ensure(30);
    assert.equal(d.count(), 2);
    assert.equal(d.y, 792 - 54);
    d.ensure(10);
    assert.equal(d.count(), 2);
  });

  const axes = [
    [100, 20, 100],
    [130, 50, 150],
    [1, 0.2, 1],
    [0, 0.2, 1],
    [2400000, 500000, 2500000],
    [86, 20, 100],
  ];
  for (const [max, step, top] of axes) {
    test(`axis for ${max}: step ${step}, top ${top}`, () => {
      const a = pdf.axis(max);
      assert.ok(Math.abs(a.step - step) < 1e-9);
      assert.ok(Math.abs(a.top - top) < 1e-9);
    });
  }

  test('category labels: every k-th and the last, which displaces a touching neighbour', () => {
    const labels = Array.from({ length: 10 }, (_, i) => '\u2019' + (26 + i));
    assert.deepEqual(pdf.labelPlan(labels, 40, 7.5), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    const k = pdf.labelPlan(labels, 8, 7.5);
    assert.equal(k[k.length - 1], 9);
    assert.ok(k.length < 10);
    for (let i = 1; i < k.length; i++) assert.ok((k[i] - k[i - 1]) * 8 >= pdf.measure(labels[0], 7.5) + 6 - 1e-9);
  });

  test('text on a fill: dark on light colours, white on dark ones', () => {
    assert.equal(pdf.inkOn('#e5b45a'), '#16181d');
    assert.equal(pdf.inkOn('#154b78'), '#ffffff');
    assert.equal(pdf.inkOn('not a colour'), '#ffffff');
  });
});

describe('page breaks', () => {
  const FLOOR = 54 + 34;
  // A paragraph of exactly n lines at size 10 across the text width.
  const lines = (n) => {
    const words = [];
    while (pdf.wrap([...words, 'word'].join(' '), 504, 10).length <= n) words.push('word');
    return words.join(' ');
  };
  const onPages = (d) => pageLines(d.build()).map((p) => p.lines.map((l) => l.text));

  test('a heading moves to the next page with the piece under it, whatever its height', () => {
    for (const [piece, room] of [
      ['paragraph', 100],
      ['table', 75],
      ['chart', 200],
    ]) {
      const d = doc();
      d.page();
      d.y = FLOOR + room;
      d.h2('Heading');
      if (piece === 'paragraph') d.para(lines(5), 10);
      if (piece === 'table') d.table([{ t: 'A' }, { t: 'B' }], [['1', '2'], ['3', '4']]);
      if (piece === 'chart') d.stack(['a', 'b'], [{ name: 'S', colour: '#000000', values: [1, 2] }], { height: 150 });
      const pages = pageLines(d.build());
      assert.equal(pages.length, 2, piece);
      assert.deepEqual(pages[0].lines, [], piece);
      assert.equal(pages[1].lines[0].text, 'Heading', piece);
    }
  });

  test('a short paragraph is never split; a long one leaves two lines or more on each page', () => {
    for (const [n, room, want] of [
      // Four lines with room for three: all four move.
      [4, 3, [0, 4]],
      // Four lines that fit stay.
      [4, 4, [4]],
      // Twenty lines with room for one: all move, no orphan line.
      [20, 1, [0, 20]],
      // Twenty lines with room for five: five here, the rest there.
      [20, 5, [5, 15]],
      // Ten lines with room for nine: the last would be alone, so two go.
      [10, 9, [8, 2]],
    ]) {
      const d = doc();
      d.page();
      d.y = FLOOR + room * 14.2 + 0.01;
      assert.equal(d.para(lines(n), 10), n);
      assert.deepEqual(onPages(d).map((p) => p.length), want, `${n} lines, room for ${room}`);
    }
  });

  test('a table starts with three rows under its header, and its last row never goes to a page alone', () => {
    const rowH = 9 * 1.75;
    const rows = (n) => Array.from({ length: n }, (_, i) => ['row ' + i, String(i)]);
    for (const [n, room, want] of [
      // Room for the header and two rows of ten: all of it moves on.
      [10, 3 * rowH + 1, [0, 11]],
      // Room for the header and three: they stay, the rest follows.
      [10, 4 * rowH + 1, [4, 8]],
      // Room for all but the last row: the last two go together.
      [5, 5 * rowH + 1, [4, 3]],
    ]) {
      const d = doc();
      d.page();
      d.y = FLOOR + room;
      d.table([{ t: 'Name' }, { t: 'Value', align: 'r' }], rows(n));
      assert.deepEqual(onPages(d).map((p) => p.length), want, `${n} rows, room ${room}`);
    }
  });

  test('a part shares the page when its title and first piece fit, else starts a new one', () => {
    for (const [room, keep, want] of [
      [400, 200, 1],
      [150, 200, 2],
    ]) {
      const d = doc();
      d.page();
      d.y = FLOOR + room;
      d.section('Part two', 'Its subtitle.', keep);
      assert.equal(d.count(), want, `room ${room} for ${keep}`);
      assert.ok(d.y < 792 - 54);
    }
    // On an empty page it starts there.
    const d = doc();
    d.section('First part', '', 100);
    assert.equal(d.count(), 1);
    assert.deepEqual(onPages(d), [['First part']]);
    assert.ok(isHeading(pageLines(d.build())[0].lines[0]));
  });
});

// ---------------------------------------------------------------------
// The checklist's steps

const names = ['Tom', 'Linda'];
function report({ convert = 0, sell = 0, cashOut = 0, rmd = 0, qcd = 0, inherited = 0, noPenalty = false } = {}) {
  return {
    names,
    plan: { keep: 1 },
    years: [{ year: 2026, idx: 1, inherited, inherited_req: 0, cash_out: cashOut }],
    action: { year: 2026, convert, convert_each: [convert, 0], rmd, qcd, sell, gains: sell / 4, claims: [], medicare_on: false, medicare_year: 2028 },
    harbor: noPenalty
      ? { no_penalty: true, tax: 900 }
      : { no_penalty: false, tax: 40000, required: 36000, rule: '90% of this year\u2019s tax', paid: 0, still_needed: 36000, withhold: 0, withhold_from: [], estimated: 36000, quarters: [], at_filing: 0, known_prior: true },
  };
}
const couple = { married: true, people: [{ birth_year: 1963 }, { birth_year: 1965 }], opts: {} };
const single = { married: false, people: [{ birth_year: 1958 }], opts: {} };
const JUNE_20 = new Date(2026, 5, 20);

describe('checklist steps', () => {
  const numbering = [
    ['nothing to do but the penalty step', {}, ['No Roth conversion this year', 'Avoid the IRS underpayment penalty'], null],
    ['a conversion and a sale: covered in the money step', { convert: 40000, sell: 30000 }, ['Convert to Roth', 'Money for spending and taxes', 'Avoid the IRS underpayment penalty'], 2],
    ['a conversion alone: covered in the penalty step', { convert: 40000 }, ['Convert to Roth', 'Avoid the IRS underpayment penalty'], 2],
    ['cash use counts as the money step', { convert: 40000, cashOut: 9000 }, ['Convert to Roth', 'Money for spending and taxes', 'Avoid the IRS underpayment penalty'], 2],
    ['a conversion and required withdrawals: the penalty step is 3', { convert: 40000, rmd: 20000 }, ['Convert to Roth', 'Required withdrawals', 'Avoid the IRS underpayment penalty'], 3],
    ['an inherited IRA first moves each number up', { convert: 40000, sell: 30000, inherited: 12000 }, ['Inherited IRA withdrawal', 'Convert to Roth', 'Money for spending and taxes', 'Avoid the IRS underpayment penalty'], 3],
  ];
  for (const [name, figures, titles, covered] of numbering) {
    test(name, () => {
      const steps = screens.checklistSteps(report(figures), single, JUNE_20);
      assert.deepEqual(steps.map((s) => s.title).slice(0, titles.length), titles);
      if (covered) {
        const words = JSON.stringify(steps.find((s) => s.title === 'Convert to Roth').blocks);
        assert.ok(words.includes('The tax is covered in step ' + covered + '.'), words);
      }
    });
  }

  test("without last year's tax, the hint gives the engine's prior-year shares and AGI line", () => {
    const rep = report();
    Object.assign(rep.harbor, { known_prior: false, prior_shares: [100, 110], high_agi: 150000 });
    const words = JSON.stringify(screens.checklistSteps(rep, single, JUNE_20));
    assert.ok(words.includes('paying 100% of it (110% above $150,000 AGI) can be a smaller safe amount'), words);
  });

  test('the playbook step only for a couple; the CPA step for both', () => {
    const titles = (h) => screens.checklistSteps(report(), h, JUNE_20).map((s) => s.title);
    assert.deepEqual(titles(single).slice(-1), ['Hand it to your CPA']);
    assert.deepEqual(titles(couple).slice(-2), ['Hand it to your CPA', 'If one of you dies first']);
  });

  test('the conversion names whose IRA it comes from', () => {
    const rep = report({ convert: 50000 });
    rep.action.convert_each = [30000, 20000];
    const step = screens.checklistSteps(rep, couple, JUNE_20)[0];
    assert.ok(JSON.stringify(step.blocks).includes('convert $30,000 from Tom\u2019s traditional IRA and $20,000 from Linda\u2019s traditional IRA to the Roth IRA'));
  });
});

describe('landmine stretches', () => {
  test('each part of the rate is named with its share, as the engine words it', () => {
    const zone = {
      parts: ['35% federal bracket', 'State income tax', 'Tax on IRA money drawn to pay the tax'],
      shares: [
        { name: '35% federal bracket', rate: 0.35 },
        { name: 'State income tax', rate: 0.113 },
        { name: 'Tax on IRA money drawn to pay the tax', rate: 0.754 },
      ],
    };
    assert.equal(screens.zoneParts(zone), '35% federal bracket (35%) + State income tax (11%) + Tax on IRA money drawn to pay the tax (75%)');
    // An answer without shares still lists its reasons.
    assert.equal(screens.zoneParts({ parts: zone.parts }), zone.parts.join(' + '));
    assert.equal(screens.zoneParts({}), '');
  });
});

describe('payment schedule', () => {
  const quarters = [
    { due: 'April 15, 2026', amount: 2500 },
    { due: 'June 15, 2026', amount: 2500 },
    { due: 'September 15, 2026', amount: 2500 },
    { due: 'January 15, 2027', amount: 2501 },
  ];
  const cases = [
    ['before the first due date', new Date(2026, 2, 1), '', ['April 15, 2026', 'June 15, 2026', 'September 15, 2026', 'January 15, 2027']],
    ['on a due date it is not yet past', new Date(2026, 3, 15, 18), '', ['April 15, 2026', 'June 15, 2026', 'September 15, 2026', 'January 15, 2027']],
    ['one passed', new Date(2026, 3, 16), 'The April due date has passed', ['Now (catch-up)', 'June 15, 2026', 'September 15, 2026', 'January 15, 2027']],
    ['two passed', JUNE_20, 'The April and June due dates have passed', ['Now (catch-up)', 'September 15, 2026', 'January 15, 2027']],
    ['three passed', new Date(2026, 10, 1), 'The April, June and September due dates have passed', ['Now (catch-up)', 'January 15, 2027']],
  ];
  for (const [name, now, sentence, labels] of cases) {
    test(name, () => {
      const plan = screens.paymentSchedule(quarters, now);
      assert.equal(plan.sentence, sentence);
      assert.deepEqual(plan.rows.map((r) => r.label), labels);
      assert.equal(plan.rows.reduce((s, r) => s + r.amount, 0), 10001);
    });
  }

  test('the penalty step shows the catch-up and the passed sentence', () => {
    const rep = report({});
    rep.harbor.quarters = quarters;
    const step = screens.checklistSteps(rep, single, JUNE_20).find((s) => s.title === 'Avoid the IRS underpayment penalty');
    const schedule = step.blocks.find((b) => b.schedule).schedule;
    assert.deepEqual(schedule[0], { label: 'Now (catch-up)', amount: 5000 });
    const words = JSON.stringify(step.blocks);
    assert.ok(words.includes('Pay estimated tax '));
    assert.ok(words.includes('The April and June due dates have passed. A payment made now still counts'));
  });
});

// Withholding is asked only from money the plan already takes out of the
// IRA; the checklist, the CPA packet's steps and the full plan say the same.
describe('withholding advice', () => {
  const quarters = (total) => ['April 15, 2026', 'June 15, 2026', 'September 15, 2026', 'January 15, 2027'].map((due, i) => ({ due, amount: i < 3 ? total / 4 : total - (3 * total) / 4 }));
  const cases = [
    ['none planned: estimated tax only', { convert: 0 }, [], 0, ['Pay estimated tax '], ['withheld for federal tax']],
    [
      'from the conversion',
      { convert: 59233 },
      [{ from: 'conversion', gross: 59233, withhold: 36000, net: 23233 }],
      0,
      ['Have $36,000 of it withheld for federal tax', 'Easiest: ', '$36,000 of the $59,233 Roth conversion ($23,233 reaches the Roth)', 'Or pay estimated tax '],
      ['Withhold $0 from the conversion'],
    ],
    [
      'part from withdrawals, the rest estimated',
      { convert: 0, rmd: 20000 },
      [{ from: 'withdrawals', gross: 20000, withhold: 20000, net: 0 }],
      16000,
      ['First: ', '$20,000 of the $20,000 the plan takes out of the IRA this year', 'Then pay the other $16,000 as estimated tax '],
      ['Easiest'],
    ],
  ];
  for (const [name, figures, from, estimated, say, never] of cases) {
    test(name, () => {
      const rep = report(figures);
      rep.action.withdraw = figures.rmd || 0;
      const withhold = from.reduce((s, w) => s + w.withhold, 0);
      Object.assign(rep.harbor, { withhold, withhold_from: from, estimated, quarters: quarters(36000), estimated_quarters: withhold && estimated ? quarters(estimated) : [] });
      const words = JSON.stringify(screens.checklistSteps(rep, single, JUNE_20));
      for (const s of say) assert.ok(words.includes(s), s + ' in ' + words);
      for (const s of never) assert.ok(!words.includes(s), s);
      assert.ok(!/take an IRA distribution|December IRA (distribution|withdrawal)/.test(words));
      const schedule = screens.checklistSteps(rep, single, JUNE_20).find((s) => s.title === 'Avoid the IRS underpayment penalty').blocks.find((b) => b.schedule).schedule;
      assert.equal(schedule.reduce((s, r) => s + r.amount, 0), estimated && withhold ? estimated : 36000);
    });
  }
});
