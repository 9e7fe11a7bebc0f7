// Measures the handouts, by hand (not part of the tests): in Debian's
// Chromium against `kestrova --serve 0`, the sample "tom" (the largest:
// the most plan years and the most savings) planned with its backtest, then
// each PDF made RUNS times, timing the engine request ("forms" for the CPA
// packet, "playbook" for the playbook; the full plan needs none) apart from
// laying out and writing the file. Prints medians (and ranges) and sizes.
//   node scripts/measure-pdf.mjs [--runs N] [--build DIR] [--sample ID]
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
};
const runs = Number(option('--runs', '5'));
process.env.KESTROVA_BUILD ??= path.resolve(root, option('--build', 'build'));
const sample = option('--sample', 'tom');
const { booted, launch, openPage, planned, serve } = await import('../web/tests/harness.mjs');

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const figure = (xs) => `${median(xs).toFixed(1)} ms (${Math.min(...xs).toFixed(1)}–${Math.max(...xs).toFixed(1)})`;

const server = await serve();
const browser = await launch();
try {
  const { page } = await openPage(browser, server.origin);
  await booted(page, '#/sample/' + sample);
  await planned(page);
  await page.waitForFunction(() => SV.S.bt && !SV.S.busy, null, { timeout: 180000 });
  const results = await page.evaluate(async (n) => {
    const { S } = SV;
    const input = SV.engineInput(S.h);
    const year = S.rep.action.year;
    const out = { cpa: { request: [], write: [] }, playbook: { request: [], write: [] }, plan: { request: [], write: [] }, sizes: {}, pages: {} };
    const t = () => performance.now();
    for (let i = 0; i < n; i++) {
      let t0 = t();
      const forms = await Engine.forms(input, S.rep.plan, year, 'both');
      out.cpa.request.push(t() - t0);
      t0 = t();
      const cpa = SV.pdf.cpaDocument({ rep: S.rep, h: S.h, bt: S.bt, forms, date: new Date() });
      const cpaBytes = cpa.build();
      out.cpa.write.push(t() - t0);
      t0 = t();
      const book = await Engine.playbook(input, S.rep.plan);
      out.playbook.request.push(t() - t0);
      t0 = t();
      const pb = SV.pdf.playbookDocument({ rep: S.rep, book, date: new Date() });
      const bookBytes = pb.build();
      out.playbook.write.push(t() - t0);
      t0 = t();
      const plan = SV.pdf.planDocument({ rep: S.rep, h: S.h, bt: S.bt, date: new Date() });
      const planBytes = plan.build();
      out.plan.write.push(t() - t0);
      out.sizes = { cpa: cpaBytes.length, playbook: bookBytes.length, plan: planBytes.length };
      out.pages = { cpa: cpa.count(), playbook: pb.count(), plan: plan.count() };
    }
    return out;
  }, runs);
  console.log(`Sample ${sample}, ${runs} runs each (median, range):`);
  for (const [name, label] of [['cpa', 'CPA review packet'], ['playbook', 'Spouse Continuity Playbook'], ['plan', 'Full multi-year plan']]) {
    const r = results[name];
    console.log(
      `  ${label}: engine request ${r.request.length ? figure(r.request) : 'none'}; layout and writing ${figure(r.write)}; ` +
        `${results.pages[name]} pages, ${results.sizes[name].toLocaleString('en-US')} bytes`,
    );
  }
} finally {
  await browser.close();
  server.stop();
}
