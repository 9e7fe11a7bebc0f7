// The charts' rules, as tables of cases: no browser needed.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const require = createRequire(import.meta.url);
const charts = require('../../dist-desktop/moravel/assets/charts.js');

test('the short money form', () => {
  for (const [x, want] of [
    [1250000, '$1.3M'],
    [1000000, '$1M'],
    [12400000, '$12M'],
    [999, '$999'],
    [-2500, '-$3K'],
    [250000, '$250K'],
    [-56, '-$56'],
    [9990000, '$10M'],
  ]) {
    assert.equal(charts.compact(x), want, String(x));
  }
  assert.equal(charts.pct(0.1715), '17.2%');
  assert.equal(charts.pct(0.3, 0), '30%');
});

test('nice steps', () => {
  for (const [span, target, want] of [
    [500000, 4, 100000],
    [500000, 12, 50000],
    [1, 5, 0.2],
    [3400000, 5, 500000],
    [2600000, 5, 500000],
    [1400000, 5, 200000],
    [90, 1, 100],
    [100, 0, 100],
  ]) {
    assert.equal(charts.niceStep(span, target), want, `${span} / ${target}`);
  }
});

test('labels never touch, and the last one is always labelled', () => {
  const w = charts.labelWidth('age 99'); // 50.8 pixels
  for (const [count, band, minK, want] of [
    // Roomy: every label.
    [5, 60, 1, [0, 1, 2, 3, 4]],
    // 40 years at 5 a step: the last (39) is far enough from 35.
    [40, 20, 5, [0, 5, 10, 15, 20, 25, 30, 35, 39]],
    // 37 years: 35 is too close to 36, and gives way to it.
    [37, 20, 5, [0, 5, 10, 15, 20, 25, 30, 36]],
    // Narrow bands make the step sparser than the minimum.
    [40, 8, 5, [0, 7, 14, 21, 28, 39]],
    // Two categories too close: the first keeps its label, the last has none.
    [2, 20, 1, [0]],
  ]) {
    assert.deepEqual(charts.thinLabels(Array(count).fill(w), band, minK), want, `${count} at ${band}px`);
  }
});

const points = [
  { x: 0, draw: 0, cost: 0, rate: 0.1 },
  { x: 10000, draw: 10000, cost: 1000, rate: 0.2 },
  { x: 20000, draw: 21000, cost: 4000, rate: 0.3 },
  { x: 30000, draw: 32000, cost: 7000, rate: 0.4 },
];

test('rate at x', () => {
  for (const [x, want] of [
    [-5, 0.1],
    [0, 0.1],
    [9999, 0.1],
    [10000, 0.2],
    [25000, 0.3],
    [30000, 0.4],
    [99999, 0.4],
  ]) {
    assert.equal(charts.rateAt(points, x), want, String(x));
  }
  assert.equal(charts.rateAt([], 500), 0);
});

test('cost at x, with the wall rule', () => {
  // A 1,000 wall at 15,000 inside the second segment: the segment's own
  // slope is (3,000 - 1,000) / 10,000 outside the jump.
  const walls = [{ x: 15000, jump: 1000 }];
  for (const [x, want] of [
    [0, 0],
    [5000, 500],
    [14000, 1000 + 2000 * 0.4],
    [15000 - 1.5, 1000 + 2000 * ((5000 - 1.5) / 10000)],
    // Within 2 past the wall: counted just below it.
    [15001.5, 1000 + 2000 * ((5000 - 0.01) / 10000)],
    // 2.5 past the wall: the jump is in.
    [15002.5, 1000 + 2000 * (5002.5 / 10000) + 1000],
    [20000, 4000],
    [40000, 7000],
  ]) {
    assert.ok(Math.abs(charts.costAt(points, walls, x) - want) < 1e-6, `${x}: ${charts.costAt(points, walls, x)} vs ${want}`);
  }
  assert.equal(charts.costAt([], walls, 100), 0);
});

test('draw at x, by straight lines between the points', () => {
  for (const [x, want] of [
    [0, 0],
    [5000, 5000],
    [15000, 15500],
    [30000, 32000],
    [50000, 32000],
  ]) {
    assert.equal(charts.drawAt(points, x), want, String(x));
  }
  assert.equal(charts.drawAt([], 10), 0);
});

test('snapping the pin', () => {
  for (const [x, maxX, want] of [
    [12345, 100000, 12300],
    [12350, 100000, 12400],
    [51234, 51234, 51200],
    [51260, 51260, 51200],
    [99999, 51234, 51200],
    [-400, 51234, 0],
    [40, 51234, 0],
  ]) {
    assert.equal(charts.snap(x, maxX), want, `${x} in ${maxX}`);
  }
});

test('the scale top: the 95th-percentile rate or the pin rate, with room', () => {
  const rates = (list) => ({ points: list.map((rate, i) => ({ x: i, rate })) });
  for (const [map, want] of [
    [{ points: [] }, 0.4],
    [rates([0.1, 0.2, 0.22]), 0.4],
    [{ ...rates([0.1, 0.2, 0.5]), pin_rate: 0.2 }, 0.6],
    [rates(Array(19).fill(0.3).concat([5])), 0.9],
    [rates(Array(30).fill(0.45)), 0.6],
  ]) {
    assert.equal(charts.rateTop(map), want, JSON.stringify(map.points.slice(-2)));
  }
});

test('the pin tag: centred, inside the margins, and below when above covers wall labels', () => {
  const base = { text: 'Convert $59,200', left: 58, right: 1000, plotTop: 70, axisY: 400 };
  const w = 'Convert $59,200'.length * 8.6 + 20;
  const cases = [
    // Plenty of room: centred on the pin, 58 above the dot.
    [{ pinX: 500, dotY: 300, labels: [] }, { x0: 500 - w / 2, below: false }],
    // Near the left margin: held inside it.
    [{ pinX: 60, dotY: 300, labels: [] }, { x0: 58, below: false }],
    // Near the right margin.
    [{ pinX: 995, dotY: 300, labels: [] }, { x0: 1000 - w, below: false }],
    // A wall label where the tag would go: it goes below the dot.
    [{ pinX: 500, dotY: 300, labels: [{ x0: 480, x1: 560, y0: 220, y1: 260 }] }, { below: true, covers: [] }],
    // The dot near the axis: below does not fit, the label is covered.
    [{ pinX: 500, dotY: 380, labels: [{ x0: 480, x1: 560, y0: 300, y1: 330 }] }, { below: false, covers: [0] }],
    // A dot high in the plot: the tag would sit on it, so it goes below.
    [{ pinX: 500, dotY: 100, labels: [] }, { below: true }],
  ];
  for (const [input, want] of cases) {
    const tag = charts.pinTag({ ...base, ...input });
    for (const [key, value] of Object.entries(want)) assert.deepEqual(tag[key], value, `${JSON.stringify(input)} ${key}`);
    assert.equal(tag.y1 - tag.y0, 34);
  }
});

test("wall labels: right of the wall, else left of it; in two rows; never across another wall", () => {
  const at = (px, kind = 'medicare', jump = 1291) => ({ px, kind, jump });
  const placed = charts.wallLabels([at(100), at(240), at(280), at(990, 'aca', 25388), at(30)], { left: 58, right: 1000, plotTop: 70 });
  const width = 14 * 7.4 + 4;
  assert.deepEqual(placed.map((p) => p && [p.x0, p.y, p.anchor]), [
    [106, 98, 'start'],
    // Right of it the label would cross the wall at 280, left of it the
    // first row is taken: left of it in the second row.
    [240 - 6 - width, 140, 'end'],
    [286, 98, 'start'],
    // At the right margin: left of the wall.
    [990 - 6 - (13 * 7.4 + 4), 98, 'end'],
    // Past the left margin either way.
    null,
  ]);
  assert.deepEqual(placed[0].lines, ['Medicare cliff', '+$1K']);
  assert.deepEqual(placed[3].lines, ['Subsidy cliff', '+$25K']);
});

test('numbered markers replace the labels on a narrow chart or when one label has no room, and never touch', () => {
  const at = (px) => ({ px, kind: 'medicare', jump: 1000 });
  const geometry = { left: 58, right: 1000, plotTop: 70 };
  const roomy = [at(100), at(400), at(700)];
  const crowded = [at(100), at(110), at(120), at(200), at(500)];
  assert.ok(charts.wallMarks(roomy, geometry, 1018).labels);
  for (const [walls, width] of [
    [roomy, 420],
    [crowded, 1018],
  ]) {
    const { labels, markers } = charts.wallMarks(walls, geometry, width);
    assert.equal(labels, undefined);
    assert.deepEqual(markers.map((m) => m.n), walls.map((_, i) => i + 1));
    markers.forEach((m, i) => assert.equal(m.cx, walls[i].px));
    for (const a of markers) for (const b of markers) if (a !== b) assert.ok(a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0, `${a.n} and ${b.n}`);
  }
  // Three walls 10 pixels apart take the three rows.
  assert.deepEqual(charts.wallMarkers(crowded, geometry).map((m) => m.cy), [86, 114, 142, 86, 86]);
});

test("the pin's spoken value and the readout give the same rate, to the same decimal", () => {
  const screens = require('../../dist-desktop/moravel/assets/screens.js');
  for (const rate of [0.2245, 0.22449, 0.225, 0.2255, 0.12, 0.0995, 0]) {
    // The plan's pin half a dollar short of a stretch's edge: the engine's
    // rate for it is the stretch it enters, which the points alone would
    // not give.
    const map = {
      points: [
        { x: 0.99, rate: 0.1, cost: 0, draw: 0 },
        { x: 26000.99, rate, cost: 2600, draw: 26000 },
        { x: 27000.99, rate: 0.3, cost: 2600 + 1000 * rate, draw: 27000 },
      ],
      walls: [],
      pin: 26000.5,
      pin_rate: rate,
      max_x: 27000.99,
    };
    const shown = charts.pinRate(map, map.pin);
    assert.equal(shown, rate);
    const spoken = charts.spokenPin(map, map.pin, shown);
    const readout = screens.mapReadout(map, map.pin, shown, 2600);
    assert.equal(spoken, '$26,001: next dollar costs ' + readout.next, String(rate));
    assert.equal(readout.next, charts.pct(rate), String(rate));
    // A cliff just ahead: its lump, then the rate, in both.
    const cliff = { ...map, walls: [{ x: 26100, jump: 1205, kind: 'medicare' }] };
    const ahead = screens.mapReadout(cliff, cliff.pin, shown, 2600);
    assert.deepEqual([ahead.next, ahead.note], ['$1,205', 'Medicare cliff, then ' + charts.pct(rate)]);
    assert.equal(charts.spokenPin(cliff, cliff.pin, shown), `$26,001: next dollar costs $1,205 (Medicare cliff, then ${charts.pct(rate)})`);
    // Away from the plan's pin both read the points.
    assert.equal(charts.pinRate(map, 26500), rate);
    assert.equal(charts.pinRate(map, 20000), 0.1);
  }
});

test('stretch ends to the nearest $100, where the next stretch begins', () => {
  const screens = require('../../dist-desktop/moravel/assets/screens.js');
  for (const [zone, want] of [
    [{ from: 0.99, to: 26000.99 }, '$0 to $26,000'],
    [{ from: 26000.99, to: 118001 }, '$26,000 to $118,000'],
    [{ from: 118001, to: 500049.9 }, '$118,000 to $500,000'],
    [{ from: 0, to: 1950 }, '$0 to $2,000'],
  ]) {
    assert.equal(screens.zoneRange(zone), want);
  }
});

test('tooltips sit right of the pointer, or left of it when they would overflow', () => {
  for (const [args, want] of [
    [[100, 200, 150, 800], { x: 116, y: 180 }],
    [[700, 200, 150, 800], { x: 534, y: 180 }],
    [[100, 10, 150, 800], { x: 116, y: 0 }],
  ]) {
    assert.deepEqual(charts.tipPlace(...args), want);
  }
});

// The Form 1040 proof's lines, from a "forms" answer.
const forms = require('../../dist-desktop/moravel/assets/forms.js');
const app = require('../../dist-desktop/moravel/assets/app.js');
const lineOf = (lines, no) => lines.find((l) => l.no === no);

test('form amounts: whole dollars with commas, losses in parentheses', () => {
  for (const [x, want] of [
    [-3000, '(3,000)'],
    [1234567.5, '1,234,568'],
    [0, '0'],
    [-0.4, '0'],
    [NaN, '\u2014'],
    [undefined, '\u2014'],
  ]) {
    assert.equal(forms.formAmount(x), want, String(x));
  }
});

test('the proof follows the filing status, the year and the people', () => {
  const person = (birth_year) => ({ birth_year });
  const couple = { married: true, people: [person(1958), person(1970)] };
  const single = { married: false, people: [person(1958), person(1950)] };
  const answer = (year, fed, y = {}) => ({ year, fed: { l11: 100000, l15: 80000, ...fed }, y });
  const inherited = () => 'x';
  const cases = [
    [couple, answer(2029, { senior: 0 }), '13b', 'Expired after 2028'],
    [couple, answer(2026, { senior: 0 }), '13b', 'Phased out: income over the limit'],
    [{ married: true, people: [person(1970), person(1972)] }, answer(2026, { senior: 0 }), '13b', 'Nobody is 65 or older yet'],
    [couple, answer(2026, {}), '12e', 'Includes the extra amount for the person 65 or older'],
    [couple, answer(2026, { itemizing: true, std: 33850 }), '12e', 'Beats the $33,850 standard deduction'],
    [single, answer(2026, { itemizing: true, std: 16100, itemized_limit: 2973 }), '12e',
      'Beats the $16,100 standard deduction, after the $2,973 limit on itemized deductions in the 37% bracket'],
    [{ married: true, people: [person(1958), person(1959)] }, answer(2026, {}), '12e', 'Includes the extra amount for each person 65 or older'],
    [single, answer(2026, { l7: -3000 }, { sold: 12000 }), '7a', 'From selling $12,000 of shares'],
    [couple, answer(2026, { l6a: 40000, l6b: 34000 }), '6b', '85% of benefits: see the worksheet below'],
    [couple, answer(2026, { l15: 150000 }), '16', 'From the Tax Computation Worksheet'],
    [couple, answer(2026, { niit: 380, addl_med: 90 }), '23', 'Net investment income tax $380 (Form 8960) \u00b7 Additional Medicare tax $90 (Form 8959)'],
    [couple, answer(2026, { l4a: 50000 }, { rmd: 30000, convert: 10000, qcd: 5000, withdraw: 40000 }), '4a',
      '$30,000 required + $10,000 Roth conversion + $5,000 given to charity (QCD) + $15,000 more for spending'],
  ];
  for (const [h, f, no, note] of cases) {
    assert.equal(lineOf(forms.lines1040(f, h, app.money, inherited), no).note, note, `${f.year} line ${no}`);
  }
  const lines = forms.lines1040(answer(2026, { l7: -3000 }), single, app.money, inherited);
  assert.equal(lineOf(lines, '12f'), undefined, 'no charity line without the deduction');
  assert.deepEqual(lines.filter((l) => l.total).map((l) => l.no), ['9', '11a', '15', '24a']);
});

test('the benefits worksheet: joint and single figures, and the torpedo note', () => {
  const ssw = Array.from({ length: 19 }, (_, i) => i * 100);
  const law = { ss_base: [25000, 32000], ss_adj: [34000, 44000] };
  const joint = forms.ssLines({ filing: 'joint', ssw }, law, app.money);
  const single = forms.ssLines({ filing: 'single', ssw: ssw.map((v, i) => (i === 11 ? 0 : v)) }, law, app.money);
  assert.equal(joint[7].label, 'Base amount ($32,000 joint)');
  assert.equal(joint[9].label, '$12,000');
  assert.equal(single[7].label, 'Base amount ($25,000 single)');
  assert.equal(single[9].label, '$9,000');
  assert.equal(joint[2].value, 300, 'line n shows entry n');
  assert.match(joint[14].note, /tax torpedo/);
  assert.equal(single[14].note, '');
  assert.equal(joint.length, 18);
  assert.equal(joint[17].total, true);
});
