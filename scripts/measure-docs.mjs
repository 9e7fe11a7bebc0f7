// Measures the documents readers by hand (not part of the tests), in Debian's
// Chromium against `kestrova --serve 0` with the real PDF.js:
// - loading PDF.js on first use;
// - reading each fixture to its confirmation card's content (PDF.js already
//   loaded), median of N runs;
// - the 50 MB brokerage export: time to read it, and memory: Chromium's
//   JavaScript heap while the read holdings are kept, and in Node the heap
//   kept and the peak resident size of reading the same text.
//   node scripts/measure-docs.mjs [--runs N] [--build DIR]
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
};
const runs = Number(option('--runs', '5'));
process.env.KESTROVA_BUILD = path.resolve(root, option('--build', 'build'));
const { launch, openPage, serve, buildDir } = await import('../web/tests/harness.mjs');
const { makeBigCsv, makeFixtures } = await import('../web/tests/docs_fixtures.mjs');

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const mib = (bytes) => (bytes / 1048576).toFixed(1) + ' MiB';

if (process.argv[2] === '--node-part') {
  measureInNode(process.argv[3]);
  process.exit(0);
}

const dir = path.join(buildDir, 'e2e/docs-fixtures');
makeFixtures(dir);
const big = makeBigCsv(dir);

// In the page: a fixture's bytes as a File, through its reader.
const readInPage = (page, name) =>
  page.evaluate(
    async ({ name, b64 }) => {
      const file = new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name);
      const route = SVDocs.routeFile(name, '');
      const reader = { pdf: SVDocs.read1040, xml: SVDocs.readSsa, csv: SVDocs.readCsv }[route.reader];
      if (!reader) return { ms: 0, outcome: route.refuse ? 'refused' : route.reader };
      const from = performance.now();
      let outcome = 'card';
      try {
        await reader(file);
      } catch (e) {
        outcome = e.sentence ? 'sentence' : 'error ' + e.message;
      }
      return { ms: performance.now() - from, outcome };
    },
    { name, b64: readFileSync(path.join(dir, name)).toString('base64') },
  );

const server = await serve();
const browser = await launch();
try {
  const { page } = await openPage(browser, server.origin);
  await page.goto(`${server.origin}/app/#/numbers/docs`);
  await page.waitForFunction(() => window.SV && SV.drawn === true);

  const load = await page.evaluate(async () => {
    const from = performance.now();
    await import('/assets/vendor/pdfjs-pdf.min.js');
    return performance.now() - from;
  });
  // The first document also starts PDF.js's worker: timed apart.
  const first = await readInPage(page, 'f1040-2025-joint-fillable.pdf');
  console.log(`PDF.js module load ${Math.round(load)} ms; first PDF with the worker's start ${Math.round(first.ms)} ms`);

  const names = readdirSync(dir).filter((n) => n !== path.basename(big)).sort();
  for (const name of names) {
    const times = [];
    let outcome = '';
    for (let i = 0; i < runs; i++) ({ ms: times[i], outcome } = await readInPage(page, name));
    if (outcome === 'refused') continue;
    console.log(`${name.padEnd(34)} ${median(times).toFixed(1).padStart(7)} ms  (${outcome})`);
  }

  // The 50 MB export: read from disk through the file input, timed in the page.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const heapBefore = (await cdp.send('Runtime.getHeapUsage')).usedSize;
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.type = 'file';
    input.id = 'measure-big';
    document.body.append(input);
  });
  await page.setInputFiles('#measure-big', big);
  const bigRead = await page.evaluate(async () => {
    const file = document.getElementById('measure-big').files[0];
    const from = performance.now();
    window.measureKept = await SVDocs.readCsv(file);
    return { ms: performance.now() - from, mb: file.size / 1e6 };
  });
  await cdp.send('HeapProfiler.collectGarbage');
  const heapKept = (await cdp.send('Runtime.getHeapUsage')).usedSize - heapBefore;
  console.log(`big export ${bigRead.mb.toFixed(1)} MB: read to its card in ${Math.round(bigRead.ms)} ms; Chromium heap kept ${mib(heapKept)}`);
} finally {
  await browser.close();
  server.stop();
}
execFileSync(process.execPath, ['--expose-gc', fileURLToPath(import.meta.url), '--node-part', big], { stdio: 'inherit' });

// The same text in Node's V8, in a process of its own, for the peak the
// page's heap can't report.
function measureInNode(big) {
  const require = createRequire(import.meta.url);
  const docs = require('../dist-desktop/moravel/assets/docs.js');
  const rssStart = process.resourceUsage().maxRSS * 1024;
  const text = readFileSync(big, 'utf8');
  global.gc();
  const before = process.memoryUsage();
  const rssBefore = process.resourceUsage().maxRSS * 1024;
  const from = performance.now();
  const kept = docs.readHoldings(text, new Date());
  const ms = performance.now() - from;
  global.gc();
  const after = process.memoryUsage();
  console.log(
    `Node: readHoldings ${Math.round(ms)} ms for ${kept.holdings.length} rows; heap kept ${mib(after.heapUsed - before.heapUsed)}; ` +
      `peak resident size ${mib(process.resourceUsage().maxRSS * 1024 - rssStart)} above the start ` +
      `(${mib(process.resourceUsage().maxRSS * 1024 - rssBefore)} above the text read, ${mib(Buffer.byteLength(text))})`,
  );
}
