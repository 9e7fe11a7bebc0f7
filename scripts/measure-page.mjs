// Measures the real page, by hand (not part of the tests): in the desktop
// window (the host_page_window test run RUNS times under Xvfb, figures from its
// report.json) and in Debian's Chromium against `kestrova --serve 0`, both
// driven by src/tests/page_window_driver.js: the sample "tom" planned and
// sealed. The two alternate, so that a machine busy with other work weighs on
// both alike. Prints medians (and ranges) of the time to the first drawn
// screen, to the quick and the full plan, the sealing time, the longest task
// on the page's thread while the sample's answers arrive and the layout shift
// until the start screen has settled (both where the webview reports them:
// Chromium), the memory of the processes showing the page with the sample
// planned (resident, and
// proportional: shared pages divided among the processes), and the script and
// style bytes the page loads, as served (Brotli) and uncompressed.
//   node scripts/measure-page.mjs [--runs N] [--build DIR] [--only window|chromium]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, serve } from '../web/tests/harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
};
const runs = Number(option('--runs', '3'));
const build = path.resolve(root, option('--build', 'build'));
const only = option('--only', '');
const driverPath = path.join(root, 'src/tests/page_window_driver.js');
const out = path.join(build, 'e2e/measure');

const median = (xs) => {
  const s = xs.filter((x) => typeof x === 'number' && Number.isFinite(x)).sort((a, b) => a - b);
  if (!s.length) return undefined;
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const figure = (xs, unit, decimals = 0) => {
  const s = xs.filter((x) => typeof x === 'number' && Number.isFinite(x));
  if (!s.length) return '—';
  const f = (x) => x.toFixed(decimals);
  const m = f(median(s));
  const after = unit ? ` ${unit}` : '';
  return s.length > 1 ? `${m}${after} (${f(Math.min(...s))}–${f(Math.max(...s))})` : `${m}${after}`;
};

// Resident and proportional memory (KiB) of the processes below `pid`, `keep`
// choosing by name.
function memoryBelow(pid, keep = () => true) {
  const parent = new Map(), rss = new Map(), name = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let status;
    try { status = fs.readFileSync(`/proc/${entry}/status`, 'utf8'); } catch { continue; }
    const field = (key) => (new RegExp(`^${key}:\\s*(\\S+)`, 'm').exec(status) || [])[1];
    parent.set(+entry, +field('PPid'));
    name.set(+entry, field('Name'));
    if (field('VmRSS')) rss.set(+entry, +field('VmRSS'));
  }
  let resident = 0, proportional = 0;
  for (const [p, kib] of rss) {
    let up = p;
    while (up > 1 && up !== pid) up = parent.get(up) || 0;
    if (up !== pid || p === pid || !keep(name.get(p))) continue;
    resident += kib;
    try {
      proportional += +(/^Pss:\s*(\d+)/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8')) || [0, 0])[1];
    } catch { /* gone meanwhile */ }
  }
  return { resident, proportional };
}

function measureWindow(i) {
  const host = path.join(build, 'src/tests/kestrova-test-page-host');
  const engine = path.join(build, 'engine/kestrova-engine');
  const dir = path.join(out, `window-${i}`);
  const run = spawnSync('bash', [path.join(root, 'src/tests/page_window_test.sh'), host, engine, dir],
    { encoding: 'utf8' });
  let report;
  try { report = JSON.parse(fs.readFileSync(path.join(dir, 'report.json'), 'utf8')); } catch { report = null; }
  if (run.status !== 0 || !report) {
    console.error(`window run ${i} failed:\n${run.stdout}${run.stderr}`);
    if (!report) return null;
  }
  const t = report.page.timings;
  const result = {
    first_screen: t.first_screen_exact ? t.first_screen_ms : undefined,
    launch: report.launch_to_first_screen_ms,
    quick: t.sample_to_quick_ms, full: t.sample_to_full_ms, seal: t.seal_ms,
    task: t.longest_task_with_answers_ms, shift: t.start_layout_shift,
    resident: report.memory.total_kib / 1024, proportional: report.memory.proportional_kib / 1024,
  };
  console.error(`window run ${i}: ${JSON.stringify(result)}`);
  return result;
}


function bodyLength(origin, target, encoding) {
  return new Promise((resolve, reject) => {
    http.get(origin + target, { headers: { 'accept-encoding': encoding } }, (res) => {
      let n = 0;
      res.on('data', (c) => (n += c.length));
      res.on('end', () => resolve(n));
    }).on('error', reject);
  });
}

async function measureChromium(i, origin, driver, assets) {
  const launched = Date.now();
  const browser = await launch();
  try {
    const context = await browser.newContext({ viewport: { width: 1320, height: 900 }, acceptDownloads: true });
    // Requests of the page's workers are reported here too.
    context.on('request', (r) => {
      const { pathname } = new URL(r.url());
      if (/^\/assets\/.*\.(js|css)$/.test(pathname)) assets.add(pathname);
    });
    await context.addInitScript(driver);
    const page = await context.newPage();
    const logged = [];
    page.on('console', (m) => m.type() === 'error' && logged.push(m.text()));
    page.on('pageerror', (e) => logged.push(e.message));
    await page.goto(origin + '/app/');
    await page.waitForFunction(() => window.kestrovaDriverReport, null, { timeout: 300000, polling: 200 });
    const report = await page.evaluate(() => window.kestrovaDriverReport);
    const memory = memoryBelow(process.pid, (name) => !/^kestrova/.test(name));
    if (i === runs) {
      fs.mkdirSync(out, { recursive: true });
      await page.screenshot({ path: path.join(out, 'chromium.png') });
    }
    const failed = report.checks.filter((c) => !c.ok);
    if (failed.length || logged.length) {
      console.error(`chromium run ${i}: ${failed.map((c) => `not ok - ${c.name}: ${c.detail}`).join('\n')}` +
        `${logged.length ? '\nconsole: ' + logged.join('\n') : ''}`);
    }
    const t = report.timings;
    const result = { first_screen: t.first_screen_ms, launch: t.first_screen_at - launched, quick: t.sample_to_quick_ms, full: t.sample_to_full_ms,
      seal: t.seal_ms, task: t.longest_task_with_answers_ms, shift: t.start_layout_shift, resident: memory.resident / 1024, proportional: memory.proportional / 1024 };
    console.error(`chromium run ${i}: ${JSON.stringify(result)}`);
    return result;
  } finally {
    await browser.close();
  }
}

const window_ = [], chrome = [], bytes = [];
const server = only === 'window' ? null : await serve(path.join(build, 'src/kestrova'));
try {
  const driver = fs.readFileSync(driverPath, 'utf8');
  const assets = new Set();
  for (let i = 1; i <= runs; i++) {
    if (only !== 'chromium') window_.push(measureWindow(i) || {});
    if (server) chrome.push(await measureChromium(i, server.origin, driver, assets));
  }
  for (const target of [...assets].sort()) {
    bytes.push({ target, br: await bodyLength(server.origin, target, 'br'),
      raw: await bodyLength(server.origin, target, 'identity') });
  }
} finally {
  if (server) server.child.kill();
}

const rows = [
  ['navigation start → first screen painted', 'first_screen', 'ms'],
  ['launch → first screen', 'launch', 'ms'], // the program, or the browser opening the address
  ['#/sample/tom → quick plan', 'quick', 'ms'],
  ['#/sample/tom → full plan', 'full', 'ms'],
  ['Seal and save → saved', 'seal', 'ms'],
  ['longest page task, answers arriving', 'task', 'ms'],
  ['layout shift during start', 'shift', '', 3],
  ['memory, sample planned: resident', 'resident', 'MiB'],
  ['                        proportional', 'proportional', 'MiB'],
];
const pad = (s, n) => String(s).padEnd(n);
console.log(`\nmedian (min–max) of ${runs} run(s)`);
console.log(`${pad('', 42)}${pad('window (WebKitGTK)', 26)}Chromium (--serve)`);
for (const [label, key, unit, decimals] of rows) {
  console.log(`${pad(label, 42)}${pad(figure(window_.map((r) => r[key]), unit, decimals), 26)}${figure(chrome.map((r) => r[key]), unit, decimals)}`);
}
if (bytes.length) {
  const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
  const sum = (key, pick) => bytes.filter(pick).reduce((n, b) => n + b[key], 0);
  const js = (b) => b.target.endsWith('.js'), css = (b) => b.target.endsWith('.css');
  console.log(`\nscripts and styles the page loaded (${bytes.length} files), as served / uncompressed:`);
  console.log(`${pad('  scripts', 42)}${kb(sum('br', js))} / ${kb(sum('raw', js))}`);
  console.log(`${pad('  styles', 42)}${kb(sum('br', css))} / ${kb(sum('raw', css))}`);
  console.log(`${pad('  total', 42)}${kb(sum('br', () => true))} / ${kb(sum('raw', () => true))}`);
  for (const b of bytes) console.log(`${pad('    ' + b.target, 42)}${kb(b.br)} / ${kb(b.raw)}`);
}
