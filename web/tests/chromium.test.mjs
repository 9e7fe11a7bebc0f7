// The real engine.js, worker.js and engine-wasm.js in headless Chromium
// (Debian's chromium, driven by playwright-core; no browser is downloaded),
// served from loopback under a strict content policy.
import assert from 'node:assert/strict';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';

import { serve, strictPolicy } from './server.mjs';

const buildDir = resolve(
  process.env.KESTROVA_BUILD || join(dirname(fileURLToPath(import.meta.url)), '../../build'),
);
let browser;

before(async () => {
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
  });
});
after(() => browser?.close());

async function runPage(policyFor) {
  const server = await serve({ buildDir, policyFor });
  const page = await browser.newPage();
  try {
    await page.goto(`${server.url}/test/index.html`);
    await page.waitForFunction(() => window.laneResults, null, { timeout: 60000 });
    return { results: await page.evaluate(() => window.laneResults), requested: server.requested };
  } finally {
    await page.close();
    server.close();
  }
}

test('three lanes answer at once from their own workers under the strict policy', async () => {
  const { results, requested } = await runPage(() => strictPolicy);
  assert.deepEqual(results.violations, []);
  assert.equal(results.error, undefined);
  assert.deepEqual([...results.order].sort(), ['pia', 'seal', 'states']);
  assert.equal(results.states, 51);
  assert.equal(results.pia, 2345.8);
  assert.deepEqual(results.ms, ['number', 'number']);
  assert.equal(results.roundTrip, true);
  assert.equal(results.refused, 'Unknown request: Plan');
  assert.match(results.header, /^\{"kdf":"argon2id","m":65536,"t":3,"p":1,"salt":"[A-Za-z0-9+/]{22}==","nonce":"[A-Za-z0-9+/]{16}"\}$/);
  // One worker per lane, each with the page's build tag on the worker and
  // on the engine it imports.
  const count = (url) => requested.filter((r) => r === url).length;
  assert.equal(count('/assets/worker.js?v=lanetest'), 3, requested.join(' '));
  assert.equal(count('/assets/engine-wasm.js?v=lanetest'), 3, requested.join(' '));
});

test('a worker whose policy forbids compiling WebAssembly fails with the platform\'s sentence', async () => {
  const noWasm = "default-src 'none'; script-src 'self'; worker-src 'self'; connect-src 'none'";
  const { results } = await runPage((path) => (path === '/assets/worker.js' ? noWasm : strictPolicy));
  assert.match(results.error, /WebAssembly/);
});
