// Measures hostile inputs by hand (not part of the tests): in Debian's
// Chromium against `kestrova --serve 0` (or --program, another build of it),
// a couple's household whose second name is very long: the first plan, the
// Lifetime screen's width, the playbook's layout; a broken XML statement's
// console errors; a sealed file asking for 1 GiB and 10 passes, cancelled.
//   node scripts/measure-hostile.mjs [--build DIR] [--program PATH]
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
};
process.env.KESTROVA_BUILD ??= path.resolve(root, option('--build', 'build'));
const { OWN, booted, launch, openPage, planned, serve } = await import('../web/tests/harness.mjs');

const couple = (name) => ({ ...OWN, married: true, people: [OWN.people[0], { name, birth_year: 1962, pretax: 200000 }] });

const server = await serve(option('--program', undefined));
const browser = await launch();
try {
  const { page } = await openPage(browser, server.origin, {
    init: () => document.addEventListener('securitypolicyviolation', (e) => console.error('policy: ' + e.violatedDirective)),
  });
  await booted(page);

  for (const length of [10000, 30000]) {
    const started = Date.now();
    await page.evaluate((h) => SV.load(h), couple('Bartholomew'.repeat(length / 11 + 1).slice(0, length)));
    await planned(page, 300000);
    const planMs = Date.now() - started;
    await page.evaluate(() => SV.go('life'));
    await page.waitForSelector('.screen-life');
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    const pdf = await page.evaluate(async () => {
      const book = await Engine.playbook(SV.engineInput(SV.S.h), SV.S.rep.plan);
      const t = performance.now();
      SV.pdf.playbookDocument({ rep: SV.S.rep, book, date: new Date() }).build();
      return performance.now() - t;
    });
    console.log(`name of ${length} characters: first plan ${planMs} ms, Lifetime screen ${width} px wide at 1320, playbook laid out in ${pdf.toFixed(0)} ms`);
  }

  await page.evaluate(() => SV.go('numbers/docs'));
  await page.waitForSelector('#sv-sec-docs [data-drop]');
  page.problems.length = 0;
  const broken = '<?xml version="1.0"?>\n<osss:OnlineSocialSecurityStatementData xmlns:osss="http://ssa.gov/osss/schemas/2.0"><osss:DateOfBirth>1966-05';
  const transfer = await page.evaluateHandle((text) => {
    const dt = new DataTransfer();
    dt.items.add(new File([text], 'broken.xml'));
    return dt;
  }, broken);
  await page.dispatchEvent('#sv-sec-docs [data-drop]', 'drop', { dataTransfer: transfer });
  await page.waitForFunction(() => document.querySelector('#sv-sec-docs .drop-failures p'));
  console.log(`broken XML: ${page.problems.length} console errors`);

  const times = await page.evaluate(async () => {
    const usual = (await Engine.seal(JSON.stringify({ v: 1, household: {} }), 'passphrase 2026')).file;
    const slow = usual.replace('"m":65536,"t":3', '"m":1048576,"t":10');
    const t = performance.now();
    const waiting = Engine.open(slow, 'passphrase 2026').catch(() => {});
    await new Promise((done) => setTimeout(done, 1000));
    if (Engine.cancel) Engine.cancel('vault', 'Cancelled.');
    await waiting;
    const cancelled = performance.now() - t;
    await Engine.open(usual, 'passphrase 2026');
    return { cancelled, next: performance.now() - t };
  });
  console.log(`sealed file of 1 GiB and 10 passes, given up after 1 s: waiting ends at ${times.cancelled.toFixed(0)} ms, the next usual file is open at ${times.next.toFixed(0)} ms`);
} finally {
  await browser.close();
  server.stop();
}
