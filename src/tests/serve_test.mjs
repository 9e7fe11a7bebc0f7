// `kestrova --serve` on loopback: the headers and status codes over plain
// HTTP, then the fixture page in Debian's Chromium (playwright-core, no
// downloaded browser) running its policy and worker checks in browser mode,
// and, once the build embeds the WebAssembly engine, the real worker and
// engine answering under the policy.
//   node serve_test.mjs KESTROVA_TEST_HOST KESTROVA
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import { brotliDecompressSync } from 'node:zlib';
import { launch, serve } from '../../web/tests/harness.mjs';

const [testHost, product] = process.argv.slice(2);


function request(origin, path, { method = 'GET', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(origin + path, { method, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

function raw(origin, text) {
  const { hostname, port } = new URL(origin);
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), hostname, () => socket.end(text));
    let answer = '';
    socket.on('data', (c) => (answer += c));
    socket.on('end', () => resolve(answer));
    socket.on('error', reject);
  });
}

const browser = await launch();
const servers = [];
let failed = 0;
async function check(name, body) {
  try {
    await body();
    console.log(`ok - ${name}`);
  } catch (e) {
    failed++;
    console.log(`not ok - ${name}\n${e.stack}`);
  }
}

try {
  const fixture = await serve(testHost);
  servers.push(fixture.child);
  const { origin } = fixture;

  await check('responses carry the policy, a script type and the stored Brotli bytes', async () => {
    const br = await request(origin, '/app/?v=511e5fee63', { headers: { 'accept-encoding': 'gzip, br' } });
    assert.equal(br.status, 200);
    assert.equal(br.headers['content-type'], 'text/html; charset=utf-8');
    assert.equal(br.headers['content-encoding'], 'br');
    assert.match(br.headers['content-security-policy'],
      /^default-src 'self'; script-src 'self' 'wasm-unsafe-eval'( 'sha256-[A-Za-z0-9+/]{43}=')+; style-src 'self'; img-src 'self' data: blob:; font-src 'self'; connect-src ipc:; worker-src 'self' blob:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'; object-src 'none'$/);
    const plain = await request(origin, '/app/index.html');
    assert.equal(plain.headers['content-encoding'], undefined);
    assert.deepEqual(brotliDecompressSync(br.body), plain.body);
    assert.match(plain.body.toString(), /Kestrova host test/);

    const script = await request(origin, '/assets/test-worker.js');
    assert.equal(script.headers['content-type'], 'text/javascript; charset=utf-8');
    assert.equal(script.headers['content-security-policy'], br.headers['content-security-policy']);

    const head = await request(origin, '/assets/test-worker.js', { method: 'HEAD' });
    assert.equal(head.status, 200);
    assert.equal(head.body.length, 0);
    assert.equal(head.headers['content-length'], String(script.body.length));
  });

  await check('other methods, unreadable requests and unknown paths', async () => {
    const post = await request(origin, '/app/', { method: 'POST' });
    assert.equal(post.status, 405);
    assert.equal(post.headers.allow, 'GET, HEAD');
    assert.ok(post.headers['content-security-policy']);
    assert.match(await raw(origin, 'NOT A REQUEST\r\n\r\n'), /^HTTP\/1\.1 400 /);
    const unknown = await request(origin, '/no/such/page');
    assert.equal(unknown.status, 200);
    assert.match(unknown.body.toString(), /http-equiv="refresh" content="0; url=\/app\/"/);
  });

  await check('the fixture page runs its checks in Chromium under the policy', async () => {
    const page = await browser.newPage();
    await page.goto(origin + '/');
    await page.waitForFunction(() => window.hostTestReport, null, { timeout: 30000 });
    const report = await page.evaluate(() => window.hostTestReport);
    await page.close();
    assert.equal(report.desktop, false);
    assert.ok(report.passed, JSON.stringify(report.checks, null, 2));
  });

  const engine = await serve(product);
  servers.push(engine.child);
  const types = await Promise.all(['/assets/worker.js', '/assets/engine-wasm.js']
    .map(async (path) => (await request(engine.origin, path, { method: 'HEAD' })).headers['content-type']));
  if (types.every((t) => t && t.startsWith('text/javascript'))) {
    await check('the page\'s worker runs the WebAssembly engine under the policy', async () => {
      const page = await browser.newPage();
      const violations = [];
      page.on('console', (m) => violations.push(m.text()));
      await page.goto(engine.origin + '/assets/worker.js');
      const answer = await page.evaluate(() => new Promise((resolve) => {
        const worker = new Worker('/assets/worker.js');
        worker.onmessage = (e) => resolve(e.data);
        worker.onerror = (e) => resolve({ ok: false, error: e.message });
        worker.postMessage({ id: 1, method: 'pia', input: '{"salary": 60000, "years": 35}' });
      }));
      await page.close();
      assert.equal(answer.ok, true, JSON.stringify(answer) + violations.join('\n'));
      assert.equal(JSON.parse(answer.out).pia, 2345.8);
    });
  } else {
    console.log('ok - the page\'s worker and engine # SKIP: not in this build\'s asset table yet');
  }
} finally {
  for (const child of servers) child.kill();
  await browser.close();
}
console.log(failed ? `${failed} failed` : 'all passed');
process.exit(failed ? 1 : 0);
