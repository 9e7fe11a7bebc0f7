// The result screens and the Form 1040 proof in Debian's Chromium against
// `kestrova --serve 0` with the real engine, checked against the native
// engine's answers to the very requests the page made.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { before, describe, test } from 'node:test';

import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { booted, buildDir, native, planned, screenshot, seriousViolations, session } from './harness.mjs';

const require = createRequire(import.meta.url);
const app = require('../../dist-desktop/moravel/assets/app.js');
const forms = require('../../dist-desktop/moravel/assets/forms.js');
const charts = require('../../dist-desktop/moravel/assets/charts.js');
const screens = require('../../dist-desktop/moravel/assets/screens.js');

const SAMPLES = ['tom', 'ken', 'ruth'];
const SCREENS = ['overview', 'map', 'life', 'proof'];

const shared = session();
const pages = {};

// Every engine request the page makes is recorded with its answer's fate.
function recordRequests() {
  let engine;
  window.__calls = [];
  Object.defineProperty(window, 'Engine', {
    configurable: true,
    get: () => engine,
    set(value) {
      engine = value;
      for (const method of ['plan', 'whatif', 'forms']) {
        const real = value[method];
        value[method] = (...args) => {
          const call = { method, args: JSON.parse(JSON.stringify(args)), state: 'waiting' };
          window.__calls.push(call);
          const promise = real(...args);
          promise.then(
            () => (call.state = 'answered'),
            (e) => (call.state = e && e.superseded ? 'superseded' : 'failed'),
          );
          return promise;
        };
      }
    },
  });
}

const settledBacktest = (page) => page.waitForFunction(() => SV.S.full && SV.S.bt && !SV.S.busy, null, { timeout: 180000 });

async function show(page, route) {
  await page.evaluate((r) => SV.go(r), route);
  await page.waitForFunction((r) => SV.S.route === r && document.querySelector('.screen-' + r), route);
  if (route === 'proof') await page.waitForFunction(() => document.querySelector('.proof-body [data-line], .proof-body > p.muted'));
}

// The three samples plan side by side, each in its own page.
before(async () => {
  await Promise.all(
    SAMPLES.map(async (id) => {
      const page = await shared.fresh({ init: recordRequests });
      await booted(page, '#/sample/' + id);
      await planned(page);
      await settledBacktest(page);
      pages[id] = page;
    }),
  );
});

describe('the result screens with each sample', () => {
  for (const id of SAMPLES) {
    test(`${id}: the overview's figures are the native engine's answer to the same full plan`, async () => {
      const page = pages[id];
      await show(page, 'overview');
      const full = await page.evaluate(() => window.__calls.filter((c) => c.method === 'plan' && c.args[2] === 'full').pop().args);
      const want = native('plan', { household: full[0], warm: full[1], effort: 'full' });
      const shown = await page.evaluate(() => ({
        takeHome: document.querySelector('[data-figure="take-home"]').textContent,
        rescued: document.querySelector('[data-figure="rescued"]').textContent,
        convert: document.querySelector('[data-figure="convert"]').textContent,
        tax: document.querySelector('[data-figure="tax"]').textContent,
      }));
      assert.equal(shown.takeHome, app.money(want.summary.take_home) + '/month');
      assert.equal(shown.rescued, want.summary.vs_nothing > 0 ? app.signed(want.summary.vs_nothing) : '$0');
      if (want.action.convert > 500) assert.match(shown.convert, new RegExp('^Convert ' + app.money(want.action.convert).replace('$', '\\$') + ' to Roth'));
      else assert.match(shown.convert, /^No Roth conversion/);
      assert.ok(shown.tax.startsWith(`Estimated ${want.action.year} tax: ${app.money(want.action.total_tax)} (`), shown.tax);
      pages[id].native = want;
    });

    test(`${id}: the proof's line 24 is the plan's federal tax, year after year`, async () => {
      const page = pages[id];
      const rows = pages[id].native.years;
      await show(page, 'proof');
      for (const row of [rows[0], rows[3], rows[rows.length - 1]]) {
        await page.locator('.year-row .year-btn', { hasText: String(row.year) }).first().click();
        await page.waitForFunction((y) => document.querySelector('.proof-body')?.dataset.year === String(y), row.year);
        const line24 = await page.locator('.form-1040 [data-line="24a"] .line-amount').innerText();
        assert.equal(line24, forms.formAmount(row.fed), String(row.year));
      }
      // A year no longer in the plan falls back to the first.
      await page.evaluate(() => {
        SV.S.proofYear = 1990;
        SV.rerender();
      });
      await page.waitForFunction((y) => document.querySelector('.proof-body')?.dataset.year === String(y), rows[0].year);
    });

    test(`${id}: every screen renders without a console error or a serious axe finding, in both themes, and its pictures`, async () => {
      const page = pages[id];
      for (const scheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme: scheme });
        for (const width of [1320, 420]) {
          await page.setViewportSize({ width, height: 900 });
          for (const route of SCREENS) {
            await show(page, route);
            await page.waitForTimeout(60);
            if (width === 1320) assert.deepEqual(await seriousViolations(page), [], `${route} ${scheme}`);
            await screenshot(page, `screens-${id}-${route}-${width}-${scheme}`);
          }
        }
      }
      await page.emulateMedia({ colorScheme: 'light' });
      await page.setViewportSize({ width: 1320, height: 900 });
      assert.deepEqual(page.problems, []);
    });
  }
});

describe('the landmine map', () => {
  test("dragging the pin far from the plan's pin asks a real what-if, and the way back hides it", async () => {
    const page = pages.tom;
    await show(page, 'map');
    const map = pages.tom.native.map;
    const strip = await page.locator('.chart-pin').boundingBox();
    const svg = await page.locator('.chart-landmine svg').boundingBox();
    const startX = strip.x + strip.width / 2;
    const y = strip.y + strip.height / 2;
    // Drag by about a fifth of the plot, well past 600 dollars.
    await page.mouse.move(startX, y);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(startX + (svg.width / 50) * i, y);
    await page.mouse.up();
    const pin = Number(await page.locator('.chart-pin').getAttribute('aria-valuenow'));
    assert.ok(pin - map.pin > 600, `moved to ${pin}`);
    assert.equal(pin % 100, 0);
    await page.waitForFunction(() => document.querySelector('.verdict')?.dataset.valueChange !== undefined, null, { timeout: 120000 });
    const asked = await page.evaluate(() => window.__calls.filter((c) => c.method === 'whatif').pop().args);
    const want = native('whatif', { household: asked[0], plan: asked[1], year: asked[2], delta: asked[3], field: asked[4] });
    assert.equal(Number(await page.locator('.verdict').getAttribute('data-value-change')), want.value_change);
    const text = await page.locator('.verdict').innerText();
    assert.ok(text.includes(`Converting ${app.money(pin)} instead of ${app.money(map.pin)}: your family ends up ${app.money(Math.abs(want.value_change))}`), text);
    await page.getByRole('button', { name: "Back to the plan's pin" }).click();
    assert.equal(await page.locator('.verdict').isHidden(), true);
    assert.equal(Number(await page.locator('.chart-pin').getAttribute('aria-valuenow')), Math.round(map.pin));
  });

  test('keyboard only: Tab reaches the pin; arrows, Shift, Home and End move it by snapped steps', async () => {
    const page = pages.tom;
    await show(page, 'map');
    const map = pages.tom.native.map;
    // The button sits under the chart: the pin is one Tab back from it.
    await page.getByRole('button', { name: "Back to the plan's pin" }).focus();
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('role')), 'slider');
    const now = () => page.evaluate(() => Number(document.activeElement.getAttribute('aria-valuenow')));
    const start = charts.snap(map.pin, map.max_x);
    const steps = [
      ['ArrowRight', start + 1000],
      ['ArrowUp', start + 2000],
      ['Shift+ArrowRight', start + 12000],
      ['ArrowLeft', start + 11000],
      ['Shift+ArrowDown', start + 1000],
      ['Home', 0],
      ['ArrowLeft', 0],
      ['End', charts.snap(map.max_x, map.max_x)],
    ];
    for (const [key, want] of steps) {
      await page.keyboard.press(key);
      assert.equal(await now(), want, key);
    }
    const spoken = await page.evaluate(() => document.activeElement.getAttribute('aria-valuetext'));
    assert.match(spoken, /^\$[\d,]+: next dollar costs \d+\.\d%$/);
    assert.equal(await page.locator('[data-readout="conversion"]').innerText(), app.money(charts.snap(map.max_x, map.max_x)));
  });

  // What a reader sees of the chart's marks: each wall label's or marker's
  // box, the walls' positions, the axis titles, and the key.
  const chartMarks = (page) =>
    page.evaluate(() => {
      const box = (n) => {
        const r = n.getBoundingClientRect();
        return { x0: r.left, x1: r.right, y0: r.top, y1: r.bottom };
      };
      const svg = document.querySelector('.chart-landmine svg');
      return {
        labels: [...svg.querySelectorAll('.chart-wall-label')].filter((n) => n.getAttribute('visibility') !== 'hidden').map(box),
        markers: [...svg.querySelectorAll('.chart-wall-mark')].map((n) => ({ n: n.textContent, ...box(n) })),
        walls: [...svg.querySelectorAll('.chart-wall')].map((n) => n.getBoundingClientRect().left + n.getBoundingClientRect().width / 2),
        titles: [...svg.querySelectorAll('.chart-title')].map((n) => n.textContent),
        key: [...document.querySelectorAll('.chart-cliffs:not([hidden]) li')].map((li) => li.textContent),
        chart: box(svg),
        stretches: [...document.querySelectorAll('.zone-text > strong, .zone-text > b')].map((n) => n.textContent),
        spoken: document.querySelector('.chart-pin').getAttribute('aria-valuetext'),
        next: document.querySelector('[data-readout="next"]').textContent,
        nextNote: document.querySelector('[data-readout="next"] + .stat-note').textContent,
      };
    });

  test('at phone and desktop widths no two wall labels or markers touch, none crosses another wall, and both axes are titled', async () => {
    const apart = (a, b) => a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
    for (const id of SAMPLES) {
      const page = pages[id];
      const map = page.native.map;
      const walls = map.walls.filter((w) => w.x >= 0 && w.x <= map.max_x).sort((a, b) => a.x - b.x);
      for (const width of [420, 1320]) {
        await page.setViewportSize({ width, height: 800 });
        await show(page, 'map');
        await page.getByRole('button', { name: "Back to the plan's pin" }).click();
        await page.evaluate(() => window.scrollTo(0, 0));
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        const seen = await chartMarks(page);
        const where = `${id} at ${width}`;
        const marks = [...seen.labels, ...seen.markers];
        for (let i = 0; i < marks.length; i++) for (let j = i + 1; j < marks.length; j++) assert.ok(apart(marks[i], marks[j]), `${where}: marks ${i} and ${j}`);
        assert.deepEqual(seen.titles, [`Roth conversion in ${map.year}`, 'Cost of the next dollar'], where);
        // On a phone every wall is numbered; wider, labelled when every
        // label has room, none running across another wall.
        if (width === 420 || seen.markers.length) {
          assert.deepEqual(seen.labels, [], where);
          assert.deepEqual(seen.markers.map((m) => m.n), walls.map((_, i) => String(i + 1)), where);
          assert.deepEqual(seen.key, walls.map((w, i) => `${i + 1}${w.kind === 'aca' ? 'Subsidy cliff' : 'Medicare cliff'} at ${app.money(w.x)}: +${app.money(w.jump)}`), where);
        } else {
          assert.equal(seen.labels.length, walls.length, where);
          for (const label of seen.labels) assert.ok(seen.walls.every((x) => x <= label.x0 + 2 || x >= label.x1 - 2), `${where}: a label crosses a wall`);
          assert.deepEqual(seen.key, [], where);
        }
        // The whole chart on the first screen of a phone.
        if (width === 420) assert.ok(seen.chart.y1 <= 800, `${where}: the chart ends at ${seen.chart.y1}`);
        // A stretch starts where the one before ends, from $0, in round figures.
        assert.deepEqual(seen.stretches, map.zones.map((z) => z.label + ': ' + screens.zoneRange(z)), where);
        assert.match(seen.stretches[0], /: \$0 to /, where);
        // The pin's spoken value says what the readout shows.
        assert.equal(seen.spoken, `${app.money(map.pin)}: next dollar costs ${seen.next}` + (seen.nextNote ? ` (${seen.nextNote})` : ''), where);
      }
      await page.setViewportSize({ width: 1320, height: 900 });
    }
  });

  test('a 1-pixel width change does not redraw the chart; 2 pixels do', async () => {
    const page = pages.tom;
    await show(page, 'map');
    const frames = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await frames();
    const draws = () => page.evaluate(() => Number(document.querySelector('.chart-landmine').dataset.draws));
    const width = await page.evaluate(() => Math.round(document.querySelector('.chart-landmine').getBoundingClientRect().width));
    const before = await draws();
    const setWidth = (w) => page.evaluate((px) => (document.querySelector('.chart-landmine').style.width = px + 'px'), w);
    await setWidth(width - 1);
    await frames();
    assert.equal(await draws(), before);
    await setWidth(width - 2);
    await frames();
    assert.equal(await draws(), before + 1);
  });
});

describe('every width', () => {
  // A page wider than its window scrolls sideways on a phone: no screen may,
  // from the smallest phone to a wide desktop.
  test('no screen of any sample is wider than the window, from 360 to 1,920 pixels', async () => {
    const routes = ['start', ...SCREENS, 'elections', 'checklist', 'numbers'];
    for (const id of SAMPLES) {
      const page = pages[id];
      const wide = [];
      try {
        for (const width of [360, 420, 768, 1024, 1320, 1920]) {
          await page.setViewportSize({ width, height: 800 });
          for (const route of routes) {
            await show(page, route);
            const scroll = await page.evaluate(() => document.documentElement.scrollWidth);
            if (scroll > width) wide.push(`${route} at ${width}: ${scroll}`);
          }
        }
      } finally {
        await page.setViewportSize({ width: 1320, height: 900 });
        await show(page, 'overview');
      }
      assert.deepEqual(wide, [], id);
    }
  });
});

describe('the quick plan before the full one', () => {
  test("the overview's comparisons say they can still change until the full plan is in", async () => {
    const page = pages.ken;
    await show(page, 'overview');
    const provisional = () =>
      page.evaluate(() => [document.querySelector('.screen-overview').classList.contains('provisional'), document.querySelectorAll('.provisional-note').length]);
    assert.deepEqual(await provisional(), [false, 0]);
    try {
      await page.evaluate(() => {
        SV.S.full = false;
        SV.rerender();
      });
      assert.deepEqual(await provisional(), [true, 2], 'the family card and the strategies card');
    } finally {
      await page.evaluate(() => {
        SV.S.full = true;
        SV.rerender();
      });
    }
    assert.deepEqual(await provisional(), [false, 0]);
  });
});

describe('the proof and the charts', () => {
  test('"+$10,000" pressed twice quickly answers once', async () => {
    const page = pages.ruth;
    await show(page, 'proof');
    await page.evaluate(() => {
      const line = document.querySelector('.whatif-answer');
      window.__answers = 0;
      new MutationObserver(() => {
        if (line.querySelector('.icon')) window.__answers++;
      }).observe(line, { childList: true });
      window.__whatifs = window.__calls.filter((c) => c.method === 'whatif').length;
    });
    // Both presses land before the engine can answer the first.
    await page.evaluate(() => {
      const plus = [...document.querySelectorAll('.whatif button')].find((b) => b.textContent === '+$10,000');
      plus.click();
      plus.click();
    });
    await page.waitForFunction(() => window.__calls.filter((c) => c.method === 'whatif').slice(window.__whatifs).every((c) => c.state !== 'waiting'), null, { timeout: 120000 });
    await page.waitForFunction(() => window.__answers > 0);
    assert.equal(await page.evaluate(() => window.__answers), 1);
    assert.match(await page.locator('.whatif-answer').innerText(), /^Converting \$10,000 more in \d{4} (raises|lowers) the family's money by/);
  });

  test('a 40-year balance chart labels every fifth year and the last', async () => {
    const page = pages.tom;
    const labels = await page.evaluate(async () => {
      const n = 40;
      const series = { year: [], age: [], pretax: [], roth: [], taxable: [], cash: [] };
      for (let i = 0; i < n; i++) {
        series.year.push(2026 + i);
        series.age.push(60 + i);
        for (const k of ['pretax', 'roth', 'taxable', 'cash']) series[k].push(100000 + i * 1000);
      }
      const holder = document.createElement('div');
      holder.style.width = '1100px';
      document.body.append(holder);
      const chart = Charts.stack(series, {});
      holder.append(chart.element);
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const years = [...chart.element.querySelectorAll('.chart-year')].map((t) => Number(t.textContent));
      chart.destroy();
      holder.remove();
      return years;
    });
    assert.deepEqual(labels, [2026, 2031, 2036, 2041, 2046, 2051, 2056, 2061, 2065]);
  });

  test('a map with no points draws an empty plot, and a failed forms request shows its sentence', async () => {
    const page = pages.ruth;
    const empty = await page.evaluate(async () => {
      const chart = Charts.landmine({ points: [], zones: [], walls: [], pin: 0, year: 2026 }, {});
      document.body.append(chart.element);
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const out = { curve: chart.element.querySelectorAll('.chart-curve').length, rate: chart.rateAt(500), cost: chart.costAt(500), svg: !!chart.element.querySelector('svg') };
      chart.destroy();
      chart.element.remove();
      return out;
    });
    assert.deepEqual(empty, { curve: 0, rate: 0, cost: 0, svg: true });
    await show(page, 'proof');
    const sentence = await page.evaluate(() =>
      Engine.forms(SV.engineInput(SV.S.h), SV.S.rep.plan, 1990, 'both').then(
        () => '',
        (e) => e.message,
      ),
    );
    assert.equal(sentence, "That year isn't in the plan.");
    assert.deepEqual(page.problems, []);
  });
});

// A signed figure as written ("+$1,234", "-$56") read back.
const signedValue = (text) => (/^[-\u2212\u2013]/.test(text) ? -1 : 1) * Number(text.replace(/[^\d]/g, ''));

describe('each figure under a label that says what it is', () => {
  for (const id of SAMPLES) {
    test(`${id}: "More for your family" is split into the heirs' part and the rest, which add up to it`, async () => {
      const page = pages[id];
      const want = pages[id].native;
      await show(page, 'overview');
      const card = await page.evaluate(() => {
        const c = document.querySelector('[data-figure="rescued"]').closest('.card');
        const split = c.querySelector('[data-figure="rescued-split"]');
        return {
          title: c.querySelector('h2').textContent,
          text: c.innerText.replace(/\s+/g, ' '),
          figure: c.querySelector('[data-figure="rescued"]').textContent,
          labels: split ? [...split.querySelectorAll('dt')].map((dt) => dt.textContent) : [],
          parts: split ? [...split.querySelectorAll('dd')].map((dd) => dd.textContent) : [],
          link: split && split.querySelector('a').getAttribute('href'),
        };
      });
      assert.equal(card.title, 'More for your family');
      const best = want.strategies[0];
      const nothing = want.strategies.find((st) => st.key === 'nothing');
      if (best.key === 'nothing' || !(want.summary.vs_nothing > 0)) return assert.deepEqual(card.parts, []);
      assert.ok(card.text.includes('more for your family than \u201cRequired withdrawals only\u201d'), card.text);
      const rate = await page.evaluate(() => Math.round(SV.S.h.assume.heir_rate * 100));
      assert.deepEqual(card.labels, [`Less tax for your heirs, at the ${rate}% rate you assumed Change the heirs' rate`, 'Savings left before their tax']);
      assert.equal(card.link, '#/numbers/assume');
      assert.equal(card.parts[0], app.signed(nothing.heirs_tax - best.heirs_tax));
      const [heirs, rest] = card.parts.map(signedValue);
      assert.ok(Math.abs(heirs + rest - signedValue(card.figure)) <= 1, card.parts.join(' + ') + ' = ' + card.figure);
    });

    test(`${id}: Lifetime plots what heirs keep after tax for the plan and "Required withdrawals only"`, async () => {
      const page = pages[id];
      const want = pages[id].native;
      await page.evaluate(() => (SV.S.compare = 'nothing'));
      await show(page, 'life');
      const shown = await page.evaluate(() => {
        const table = document.querySelector('.chart-stack table');
        const dot = (cls) => Number(document.querySelector('.chart-stack .' + cls)?.getAttribute('cy'));
        return {
          picked: document.querySelector('.screen-life .controls [aria-pressed="true"]').textContent,
          legend: [...document.querySelectorAll('.screen-life .legend-item')].map((li) => li.textContent),
          heads: [...table.querySelectorAll('thead th')].map((th) => th.textContent),
          rows: [...table.querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((td) => td.textContent)),
          line: document.querySelector('.compare-line').textContent,
          planY: dot('chart-plan-dot'),
          compareY: dot('chart-compare-dot'),
        };
      });
      const best = want.strategies[0];
      const nothing = want.strategies.find((st) => st.key === 'nothing');
      assert.equal(shown.picked, 'Required withdrawals only');
      assert.ok(shown.line.startsWith('Required withdrawals only: family keeps'), shown.line);
      const names = ['Your optimized plan, after tax', 'Required withdrawals only, after tax'];
      assert.deepEqual(shown.legend.slice(-2), names);
      assert.deepEqual(shown.heads.slice(-2), names);
      // Each year the engine's after-tax family value; the last is what the
      // overview's bars show for each.
      assert.deepEqual(shown.rows.map((r) => r.slice(-2)), best.series.family.map((v, i) => [charts.compact(v), charts.compact(nothing.series.family[i])]));
      assert.equal(best.series.family.at(-1), best.value);
      assert.equal(nothing.series.family.at(-1), nothing.value);
      if (best.value > nothing.value) assert.ok(shown.planY < shown.compareY, `plan ends at ${shown.planY}, comparison at ${shown.compareY}`);
    });

    test(`${id}: the napkin's verdict and the overview's each name what they are measured against`, async () => {
      const page = pages[id];
      const { ret, bt, outcome } = await page.evaluate(() => ({ ret: SV.S.h.assume.ret, bt: SV.S.bt, outcome: SV.S.rep.outcome }));
      await show(page, 'start');
      const napkin = await page.locator('.live-chip').innerText();
      assert.ok(napkin.endsWith(` at the steady ${app.pct(ret)} return you assumed`), napkin);
      await show(page, 'overview');
      const chips = await page.locator('.screen-overview .chip').allInnerTexts();
      const history =
        outcome.shortfall > 1
          ? `Runs short in ${outcome.first_short}, even at the steady ${app.pct(ret)} return you assumed`
          : bt.passed === bt.total
            ? `Safe through all ${bt.total} market histories since ${bt.first}, including 1929 and 1966`
            : `Runs short in ${bt.total - bt.passed} of the ${bt.total} market histories since ${bt.first}`;
      assert.ok(chips.includes(history), chips.join(' | '));
      assert.deepEqual(page.problems, []);
    });
  }

  test("the heirs' rate link leads to the rate, and a new rate re-plans", async () => {
    const page = pages.tom;
    await show(page, 'overview');
    await page.getByRole('link', { name: "Change the heirs' rate" }).click();
    await page.waitForFunction(() => SV.S.route === 'numbers');
    const before = await page.evaluate(() => window.__calls.filter((c) => c.method === 'plan').length);
    const box = page.getByLabel("Heirs' tax rate on inherited pre-tax money");
    await box.fill('40');
    await box.press('Tab');
    await page.waitForFunction((n) => window.__calls.filter((c) => c.method === 'plan').length > n, before, { timeout: 60000 });
    const asked = await page.evaluate(() => window.__calls.filter((c) => c.method === 'plan').pop().args[0].assume.heir_rate);
    assert.equal(asked, 0.4);
  });
});

// Every figure of law and state fact the page shows is the engine's: the
// napkin's benefit, the workplace-plan limits, the Form 8960 line and the
// senior deduction on the proof, and the states without an income tax.
describe('the law on the page', () => {
  const law = native('law', {});
  const states = native('states', {});

  test('the base year, the states and the proof\'s figures of law are the engine\'s', async () => {
    const page = pages.ruth;
    assert.equal(await page.evaluate(() => SV.YEAR), law.year);
    const facts = await page.evaluate((codes) => codes.map((c) => [SV.stateName(c), SV.noIncomeTax(c)]), states.map((r) => r.code));
    assert.deepEqual(facts, states.map((r) => [r.name, r.kind === 'none']));
    assert.equal(facts[states.findIndex((r) => r.code === 'WA')][1], false, 'Washington taxes long-term gains');

    // A return with investment income over the line, and one with the senior deduction.
    const person = { name: 'Ada', birth_year: law.year - 70, birth_month: 6, pretax: 3000000, pia: 2000, claim: 70 };
    const rich = { ...app.blankHousehold(), married: false, state: 'FL', spend_month: 8000, taxable: 15000000, people: [person] };
    const modest = { ...rich, taxable: 0, people: [{ ...person, pretax: 300000 }] };
    const shown = await page.evaluate(async ([households, year]) => {
      const out = [];
      for (const h of households) {
        const forms = await Engine.forms(SV.engineInput(h), {}, year, 'both');
        const holder = document.createElement('div');
        holder.append(...SV.proof.render(forms, SV.S.rep));
        const box = (title) => [...holder.querySelectorAll('.form-box')].find((b) => b.querySelector('h3').textContent.startsWith(title));
        const line = (title, no, part) => box(title)?.querySelector(`[data-line="${no}"] .line-${part}`)?.textContent;
        out.push({
          fed: forms.fed,
          l14: line('Form 8960', '14', 'label'),
          l14amount: line('Form 8960', '14', 'amount'),
          senior: line('Form 1040', '13b', 'label'),
          base: line('Social Security Benefits Worksheet', '8', 'label'),
        });
      }
      return out;
    }, [[rich, modest], law.year]);
    const money = app.money;
    assert.ok(shown[0].fed.niit > 0, 'the first return pays the investment income tax');
    assert.equal(shown[0].l14, `Threshold (${money(law.niit_thr[0])} single, never indexed)`);
    assert.equal(shown[0].l14amount, forms.formAmount(law.niit_thr[0]));
    assert.ok(shown[1].fed.senior > 0, 'the second return takes the senior deduction');
    assert.equal(shown[1].senior, 'Senior deduction (Schedule 1-A)' +
      `${money(law.senior)} per person 65+, less ${law.senior_phase_out}% of income over ${money(law.senior_thr[0])} (${money(law.senior_thr[1])} joint)`);
    assert.equal(shown[1].base, `Base amount (${money(law.ss_base[0])} single)`);
    assert.deepEqual(page.problems, []);
  });

  test('the blank household\'s assumptions are the engine\'s defaults', () => {
    const engine = JSON.parse(execFileSync(join(buildDir, 'engine/kestrova-engine'), ['clean'], { input: '{}' }).toString()).household;
    const page = app.blankHousehold();
    const pick = (h) => ({
      start_year: h.start_year, live_to: h.people[0].live_to, assume: h.assume, health: h.health, opts: h.opts,
    });
    const want = pick(engine);
    // The page's blank form leaves the heirs' income and state to the engine.
    for (const k of ['heir_income', 'heir_state']) delete want.assume[k];
    assert.deepEqual(pick(page), want);
  });

  test('the napkin\'s benefit estimate and the workplace-plan limits are the engine\'s', async () => {
    const page = await shared.fresh({
      init: (year) => {
        sessionStorage.setItem('sv-h', JSON.stringify({
          married: false, state: 'WA',
          people: [{ name: 'Ada', birth_year: year - 61, wages: 200000, k401: 35750, hsa: 5000 }],
        }));
      },
    });
    await booted(page, '#/start');
    await page.getByRole('button', { name: 'Not sure? Estimate it from your salary' }).first().click();
    await page.fill('#sv-k-ss-0-salary', '60,000');
    await page.fill('#sv-k-ss-0-years', '30');
    const pia = native('pia', { salary: 60000, years: 30 }).pia;
    await page.waitForFunction(() => document.querySelector('#sv-k-ss-0-est .estimate').textContent !== '');
    assert.equal(await page.locator('#sv-k-ss-0-est .estimate').innerText(),
      `About ${app.money(pia)} a month at full retirement age (in today's dollars). Your SSA statement at ssa.gov is exact.`);

    await page.evaluate(() => SV.go('numbers/work'));
    await page.waitForSelector('#sv-n-w0-max');
    const money = app.money;
    assert.equal(await page.locator('#sv-n-w0-max').innerText(), `Use the ${law.year} maximum (${money(law.deferral_base + law.deferral_catchup[1])})`);
    assert.equal(await page.locator('#sv-n-w0-hsa-hint').innerText(),
      `${law.year}: ${money(law.hsa_limit[0])} single, ${money(law.hsa_limit[1])} family, +${money(law.hsa_catchup)} at 55.`);
    assert.match(await page.locator('.roth-line').first().innerText(),
      new RegExp(`^With pay over \\${money(law.roth_catchup_wages)}, the \\${money(35750 - law.deferral_base)} catch-up part goes in as Roth`));
    assert.deepEqual(page.problems, []);
  });
});
