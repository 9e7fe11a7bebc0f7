// A loopback server for the browser test: the real engine.js and worker.js,
// the built engine-wasm.js and the test page, every response under a strict
// content policy like the desktop host's.
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

export const strictPolicy =
  "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; connect-src 'none'";

// policyFor(path) gives the Content-Security-Policy header of each response
// (none when empty).
export function serve({ buildDir, policyFor = () => strictPolicy }) {
  const files = {
    '/test/index.html': join(root, 'web/tests/page/index.html'),
    '/test/lanes.js': join(root, 'web/tests/page/lanes.js'),
    '/assets/engine.js': join(root, 'dist-desktop/moravel/assets/engine.js'),
    '/assets/worker.js': join(root, 'dist-desktop/moravel/assets/worker.js'),
    '/assets/engine-wasm.js': join(buildDir, 'wasm/engine-wasm.js'),
  };
  const requested = [];
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    requested.push(request.url);
    const file = files[path];
    const headers = { 'X-Content-Type-Options': 'nosniff' };
    const policy = policyFor(path);
    if (policy) headers['Content-Security-Policy'] = policy;
    if (!file || request.method !== 'GET') {
      response.writeHead(404, headers).end();
      return;
    }
    const type = path.endsWith('.html') ? 'text/html' : 'text/javascript';
    response.writeHead(200, { ...headers, 'Content-Type': `${type}; charset=utf-8` });
    response.end(await readFile(file));
  });
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () =>
      done({ url: `http://127.0.0.1:${server.address().port}`, requested, close: () => server.close() }),
    );
  });
}
