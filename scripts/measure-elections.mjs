// Measures "Big decisions" by hand (not part of the tests): for each sample,
// each comparison panel's wall time from the press to its table on screen at
// quick effort, with the engine's own time for the request, in Debian's
// Chromium against `kestrova --serve 0` and in the desktop window under Xvfb
// (the test host, driven by scripts/measure-elections-driver.js). Each
// sample gets a fresh page, planned and backtested before the first panel.
// The native engine answers the same versions too, to tell the engine's
// search from the WebAssembly and the page around it.
//   node scripts/measure-elections.mjs [--build DIR] [--only window|chromium]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
};
const build = path.resolve(root, option('--build', 'build'));
process.env.KESTROVA_BUILD = build;
const only = option('--only', '');
const { launch, serve } = await import('../web/tests/harness.mjs');

const SAMPLES = ['tom', 'ken', 'ruth'];
const driver = fs.readFileSync(path.join(root, 'scripts/measure-elections-driver.js'), 'utf8');
const forSample = (id) => `window.kestrovaMeasureSample = ${JSON.stringify(id)};\n${driver}`;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrova-measure-elections-'));

async function inChromium(origin, id) {
  const browser = await launch();
  try {
    const context = await browser.newContext({ viewport: { width: 1320, height: 900 } });
    await context.addInitScript(forSample(id));
    const page = await context.newPage();
    await page.goto(origin + '/app/');
    await page.waitForFunction(() => window.kestrovaDriverReport, null, { timeout: 1200000, polling: 200 });
    return await page.evaluate(() => window.kestrovaDriverReport);
  } finally {
    await browser.close();
  }
}

function inWindow(id) {
  const out = path.join(scratch, 'window-' + id);
  const home = path.join(out, 'home');
  fs.mkdirSync(path.join(home, 'run'), { recursive: true, mode: 0o700 });
  const driverFile = path.join(out, 'driver.js');
  fs.writeFileSync(driverFile, forSample(id));
  const env = {
    ...process.env, KESTROVA_TEST_OUT: out, KESTROVA_TEST_DRIVER: driverFile, HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'), XDG_RUNTIME_DIR: path.join(home, 'run'), NO_AT_BRIDGE: '1',
  };
  const host = path.join(build, 'src/tests/kestrova-test-page-host');
  const run = spawnSync('timeout', ['1200', 'xvfb-run', '-a', '-s', '-screen 0 1600x1000x24', 'dbus-run-session', '--', host],
    { env, encoding: 'utf8' });
  try {
    return JSON.parse(fs.readFileSync(path.join(out, 'report.json'), 'utf8')).page;
  } catch {
    console.error(`window run for ${id} left no report (status ${run.status}):\n${run.stdout}${run.stderr}`);
    return null;
  }
}

// The native engine's time for the same request, from its own start to end.
function native(variants) {
  const file = path.join(scratch, 'compare.json');
  fs.writeFileSync(file, JSON.stringify({ variants, effort: 'quick' }));
  const from = process.hrtime.bigint();
  spawnSync(path.join(build, 'engine/kestrova-engine'), ['call', 'compare', file], { maxBuffer: 1 << 28 });
  return Math.round(Number(process.hrtime.bigint() - from) / 1e6);
}

const rows = [];
const server = only === 'window' ? null : await serve(path.join(build, 'src/kestrova'));
try {
  for (const id of SAMPLES) {
    for (const where of ['chromium', 'window']) {
      if (only && only !== where) continue;
      const report = where === 'chromium' ? await inChromium(server.origin, id) : inWindow(id);
      if (!report) continue;
      for (const c of report.checks.filter((c) => !c.ok)) console.error(`${where} ${id}: not ok - ${c.name}: ${c.detail}`);
      for (const f of report.figures) rows.push({ where, ...f });
    }
  }
} finally {
  server?.stop();
}

const nativeMs = new Map();
console.log('sample  panel   versions  where     wall ms  engine ms  native ms  engine ms per version');
for (const r of rows) {
  const key = r.sample + '/' + r.panel;
  if (!nativeMs.has(key)) nativeMs.set(key, native(r.variants));
  console.log(
    [r.sample.padEnd(7), r.panel.padEnd(7), String(r.versions).padStart(8), ' ' + r.where.padEnd(9), String(r.wall_ms).padStart(7),
      String(r.engine_ms).padStart(10), String(nativeMs.get(key)).padStart(10), String(Math.round(r.engine_ms / r.versions)).padStart(22)].join(' '),
  );
}
