// How the page holds up while it starts and while answers arrive, in
// Chromium: the first screen stays where it is drawn while the engine's law,
// the fonts and a returning household's plan fill in, and no task on the
// page's thread keeps it frozen when a sample's answers arrive. Figures are
// printed; the bounds leave room for a busy machine.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { booted, planned, session } from './harness.mjs';

const app = session();

// Runs before the page's scripts: layout shifts (not those right after
// input) and long tasks, with their start times.
function observe() {
  const seen = { shifts: [], tasks: [] };
  window.seenPerformance = seen;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (!e.hadRecentInput) seen.shifts.push({ at: e.startTime, value: e.value });
  }).observe({ type: 'layout-shift', buffered: true });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) seen.tasks.push({ at: e.startTime, ms: e.duration });
  }).observe({ type: 'longtask', buffered: true });
}

const frames = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

// The start is over once the law is in, the fonts are loaded and the
// frames after them are painted.
async function settled(page) {
  await page.evaluate(() => SV.lawIn);
  await page.evaluate(() => document.fonts.ready.then(() => true));
  await frames(page);
  await page.waitForTimeout(300);
  await frames(page);
}

const layoutShift = (page) =>
  page.evaluate(() => window.seenPerformance.shifts.reduce((sum, e) => sum + e.value, 0));

describe('layout shift while the page starts', () => {
  const cases = [
    { name: 'a fresh device, 1,320 pixels wide', width: 1320 },
    { name: 'a fresh device, 420 pixels wide', width: 420 },
    { name: 'a fresh device, dark, 1,320 pixels wide', width: 1320, colorScheme: 'dark' },
  ];
  for (const c of cases) {
    test(c.name + ': the start screen holds still', async () => {
      const page = await app.fresh({ width: c.width, height: 800, colorScheme: c.colorScheme, init: observe });
      await booted(page);
      await settled(page);
      const shift = await layoutShift(page);
      console.log(`layout shift during start, ${c.name}: ${shift.toFixed(3)}`);
      assert.ok(shift < 0.05, `layout shift ${shift.toFixed(3)}`);
      assert.deepEqual(page.problems, []);
    });
  }

  test('a returning household: the overview holds still while its plan fills in', async () => {
    const page = await app.fresh({ width: 1320, height: 800, init: observe });
    await booted(page, '#/sample/tom');
    await planned(page);
    // The window store keeps the household across a reload.
    await page.reload();
    await page.waitForFunction(() => window.SV && SV.drawn === true && !!SV.lawIn);
    await settled(page);
    await planned(page);
    await frames(page);
    const shift = await layoutShift(page);
    console.log(`layout shift during start with a stored plan: ${shift.toFixed(3)}`);
    assert.ok(shift < 0.05, `layout shift ${shift.toFixed(3)}`);
    assert.deepEqual(page.problems, []);
  });
});

test('the first screen comes before the engine has started, and its state names fill in under the typing', async () => {
  const page = await app.fresh({ width: 1320, height: 800 });
  // The engine's module arrives two seconds late.
  await page.context().route('**/assets/engine-wasm.js*', async (route) => {
    await new Promise((done) => setTimeout(done, 2000));
    await route.continue();
  });
  await page.goto(`${page.origin}/app/`);
  await page.waitForFunction(() => window.SV && SV.drawn === true);
  assert.equal(await page.evaluate(() => SV.S.states), null, 'drawn before the engine answered');
  const name = page.getByLabel('First name', { exact: true });
  await name.click();
  await name.pressSequentially('Ruth');
  const id = await name.getAttribute('id');
  await page.evaluate(() => SV.lawIn);
  const after = await page.evaluate(() => ({
    focused: document.activeElement.id,
    value: document.activeElement.value,
    caret: document.activeElement.selectionStart,
    states: [...document.querySelectorAll('#main select option')].filter((o) => /^[A-Z]{2}$/.test(o.value)).length,
  }));
  assert.deepEqual(after, { focused: id, value: 'Ruth', caret: 4, states: 51 });
  assert.deepEqual(page.problems, []);
});

describe('long tasks while answers arrive', () => {
  // Printed, and held to a loose bound: on a two-core machine shared with
  // builds the page's thread gets a small share of a core, and a task of
  // 100 ms stretches to seconds. The bound catches a freeze that lasts even
  // longer, as drawing a whole plan and its charts in one go did there.
  const BOUND_MS = 4000;
  for (const id of ['tom', 'ken', 'ruth']) {
    test(`the sample "${id}": quick plan, full plan and historical test drawn on the overview`, async () => {
      const page = await app.fresh({ width: 1320, height: 800, init: observe });
      await booted(page);
      // From the first answer's arrival, on: the results' listeners are
      // told of every answer.
      await page.evaluate((sample) => {
        SV.listeners.add(() => {
          if (SV.S.rep && window.answeredAt === undefined) window.answeredAt = performance.now();
        });
        location.hash = '#/sample/' + sample;
      }, id);
      const slowly = { timeout: 120000, polling: 250 };
      await page.waitForFunction(() => SV.S.full && SV.S.rep && !SV.S.busy && SV.S.bt, null, slowly);
      await frames(page);
      await page.waitForTimeout(300);
      const tasks = await page.evaluate(() => window.seenPerformance.tasks.filter((e) => e.at + e.ms >= window.answeredAt));
      const longest = tasks.reduce((top, e) => Math.max(top, e.ms), 0);
      console.log(`sample "${id}", answers arriving: longest task ${Math.round(longest)} ms; tasks over 50 ms: ${tasks.map((e) => Math.round(e.ms)).join(', ')}`);
      assert.ok(longest <= BOUND_MS, `a task of ${Math.round(longest)} ms`);
      assert.deepEqual(page.problems, []);
    });
  }
});
