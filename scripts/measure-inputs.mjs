// Measures the typing screens by hand (not part of the tests), in Debian's
// Chromium against `kestrova --serve 0` with the real engine:
// - a figure typed in the napkin to the quick answer painted in its live
//   answer, split into the pause before planning starts (the 380 ms
//   debounce) and the quick search with its painting;
// - drawing "Your numbers" (with style and layout) for a household with 10
//   pensions, 30 life events and 5 inherited IRAs.
// Prints medians and ranges.
//   node scripts/measure-inputs.mjs [--runs N] [--build DIR]
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
};
const runs = Number(option('--runs', '7'));
process.env.KESTROVA_BUILD = path.resolve(root, option('--build', 'build'));
const { launch, openPage, planned, serve } = await import('../web/tests/harness.mjs');

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const figure = (xs) => `${Math.round(median(xs))} ms (${Math.round(Math.min(...xs))}–${Math.round(Math.max(...xs))}, ${xs.length} runs)`;

const server = await serve();
const browser = await launch();
try {
  const { page } = await openPage(browser, server.origin);
  await page.goto(`${server.origin}/app/#/sample/tom`);
  await planned(page);
  await page.evaluate(() => SV.go('start'));
  await page.waitForSelector('#sv-k-spend');

  // Typing to the quick answer painted.
  const pause = [];
  const quick = [];
  const total = [];
  for (let i = 0; i < runs; i += 1) {
    await planned(page);
    const amount = 9000 + 250 * i;
    const times = await page.evaluate((typed) => new Promise((done) => {
      const box = document.getElementById('sv-k-spend');
      const marks = {};
      const realPlan = Engine.plan;
      Engine.plan = (household, warm, effort) => {
        if (effort === 'quick' && marks.start === undefined) marks.start = performance.now();
        return realPlan(household, warm, effort);
      };
      const watcher = new MutationObserver(() => {
        const live = document.querySelector('.live');
        if (!live || !/First look/.test(live.textContent)) return;
        if (!SV.S.rep || SV.S.rep.summary.take_home !== typed) return;
        marks.painted = performance.now();
        watcher.disconnect();
        Engine.plan = realPlan;
        done(marks);
      });
      watcher.observe(document.querySelector('.napkin'), { childList: true, subtree: true, characterData: true });
      box.focus();
      box.value = String(typed);
      marks.typed = performance.now();
      box.dispatchEvent(new Event('input', { bubbles: true }));
    }), amount);
    pause.push(times.start - times.typed);
    quick.push(times.painted - times.start);
    total.push(times.painted - times.typed);
  }
  console.log('Chromium, napkin: typed figure to quick answer painted:', figure(total));
  console.log('  of which the pause before planning starts:', figure(pause));
  console.log('  quick search and painting:', figure(quick));

  // "Your numbers" for a large household.
  await page.evaluate(() => {
    const h = JSON.parse(JSON.stringify(SV.S.h));
    h.pensions = Array.from({ length: 10 }, (_, i) => ({ owner: i % 2, amount: 12000 + i * 1000, start_age: 65, cola: 0.01, survivor: 0.5, taxable: 1, system: i % 3 ? '' : 'fers' }));
    h.events = Array.from({ length: 30 }, (_, i) => ({ kind: ['expense', 'inflow', 'income', 'giving'][i % 4], year: 2027 + i, years: 1 + (i % 3), amount: 10000 + i * 500, state: 'FL', label: 'Event ' + (i + 1) }));
    h.inherited = Array.from({ length: 5 }, (_, i) => ({ owner: 0, balance: 100000 * (i + 1), death_year: 2020 + i, after_rbd: i % 2 === 0, roth: false, label: '' }));
    SV.load(h);
    SV.go('numbers');
  });
  await page.waitForSelector('.screen-numbers');
  // Drawn once the engine's workers are idle: the planning and the
  // backtest of this household would share the processor.
  await page.waitForFunction(() => SV.S.full && SV.S.bt && !SV.S.busy, null, { timeout: 300000 });
  const draws = [];
  for (let i = 0; i < runs; i += 1) {
    draws.push(await page.evaluate(() => {
      const start = performance.now();
      SV.rerender();
      void document.body.offsetHeight;
      return performance.now() - start;
    }));
  }
  const counts = await page.evaluate(() => [document.querySelectorAll('#main input, #main select, #main button').length, document.querySelectorAll('#main *').length]);
  console.log(`Chromium, "Your numbers" with 10 pensions, 30 events, 5 inherited IRAs (${counts[0]} controls, ${counts[1]} elements), drawn with style and layout:`, figure(draws));
} finally {
  await browser.close();
  server.stop();
}
