// The real page in Debian's Chromium (driven by playwright-core; no browser
// is downloaded) against `kestrova --serve 0`, with the real WebAssembly
// engine: start the server and the browser, open fresh pages, run axe-core
// and keep screenshots under build/.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

const require = createRequire(import.meta.url);
const here = dirname(fileURLToPath(import.meta.url));
export const buildDir = resolve(process.env.KESTROVA_BUILD || join(here, '../../build'));
export const shotDir = join(buildDir, 'e2e/page');
const program = process.env.KESTROVA_PROGRAM || join(buildDir, 'src/kestrova');

// Starts `kestrova --serve 0` (or another build of the host); answers its
// process, its origin and a stop function.
export function serve(binary = program) {
  const child = spawn(binary, ['--serve', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((done, fail) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const match = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(text);
      if (match) done({ child, origin: `http://127.0.0.1:${match[1]}`, stop: () => child.kill() });
    });
    child.on('exit', (code) => fail(new Error(`${binary} --serve ended with ${code}`)));
  });
}

export function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
  });
}

// A fresh context (its own storage) and page; page errors and failed
// requests are collected, so a test can check that none happened.
export async function openPage(browser, origin, { width = 1320, height = 900, colorScheme = 'light', init } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, colorScheme, acceptDownloads: true });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push('console: ' + m.text());
  });
  if (init) await page.addInitScript(init);
  page.problems = problems;
  page.origin = origin;
  return { context, page };
}

// One server and one browser for a test file, closed after its tests;
// fresh(options) opens a page in a context of its own (its own storage).
export function session() {
  const shared = { server: null, browser: null, contexts: [] };
  // Node may run a file's top-level before hooks side by side, so pages
  // opened in another hook wait for the start here.
  let starting = null;
  const start = () =>
    (starting ??= (async () => {
      shared.server = await serve();
      shared.browser = await launch();
    })());
  before(start);
  after(async () => {
    for (const context of shared.contexts) await context.close().catch(() => {});
    await shared.browser?.close();
    shared.server?.stop();
  });
  return {
    get origin() {
      return shared.server.origin;
    },
    get browser() {
      return shared.browser;
    },
    async fresh(options) {
      await start();
      const { context, page } = await openPage(shared.browser, shared.server.origin, options);
      shared.contexts.push(context);
      return page;
    },
  };
}

// A household of the user's own (not a sample), ready to plan.
export const OWN = Object.freeze({
  state: 'FL',
  married: false,
  spend_month: 4000,
  cash: 250000,
  people: [{ name: 'Ada', birth_year: 1960, pretax: 300000 }],
});

// The page drawn, with the engine's law and state names in (they fill in
// after the first screen).
export async function booted(page, hash = '') {
  await page.goto(`${page.origin}/app/${hash}`);
  await page.waitForFunction(() => window.SV && window.SV.drawn === true && !!window.SV.lawIn);
  await page.evaluate(() => window.SV.lawIn);
}

// Waits until the page's planning run has its full plan.
export function planned(page, timeout = 120000) {
  return page.waitForFunction(() => SV.S.full && SV.S.rep && !SV.S.busy, null, { timeout });
}

const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// axe-core's serious and critical findings, as "rule: target" lines.
// Colours are judged and pictures taken once fades and slides have ended
// (spinners turn for ever and are not waited for).
function settled(page) {
  return page.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState !== 'running' || a.effect.getTiming().iterations === Infinity),
  );
}

export async function seriousViolations(page) {
  await settled(page);
  if (!(await page.evaluate(() => !!window.axe))) await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

export async function screenshot(page, name) {
  mkdirSync(shotDir, { recursive: true });
  await settled(page);
  await page.screenshot({ path: join(shotDir, name + '.png') });
}

let scratch = null;

// The native engine's answer to a request, to hold the page's against.
export function native(method, record) {
  scratch ??= mkdtempSync(join(tmpdir(), 'kestrova-native-'));
  const file = join(scratch, method + '-' + Math.random().toString(36).slice(2) + '.json');
  writeFileSync(file, JSON.stringify(record));
  return JSON.parse(execFileSync(join(buildDir, 'engine/kestrova-engine'), ['call', method, file], { maxBuffer: 1 << 28 }).toString());
}
