// `kestrova --serve` under hostile clients, on 127.0.0.1 only:
//   node src/tests/serve_load_test.mjs KESTROVA            the bounded test (a few seconds)
//   node src/tests/serve_load_test.mjs KESTROVA --bench    the long run, with figures printed
// Slow clients that never finish their request, clients that never read
// their answer, clients that trickle a head forever and fill the connection
// table, a descriptor shortage, keep-alive and pipelined requests, and
// requests with another site's Host name or unusual framing, each answer
// checked for the security headers. The test checks what must hold (a
// normal client is still served, nothing dies); the bench also prints the
// time a normal client waits, the server's memory and its CPU time. The
// full-size table attack is scripts/bench-serve.mjs.
import { readFileSync } from 'node:fs';
import net from 'node:net';
import { startServer } from './serve_process.mjs';
import assert from 'node:assert/strict';

const [program, mode] = process.argv.slice(2);
const bench = mode === '--bench';
const SLOW = 1000;
const STALLED = bench ? 300 : 100;
const HOLD_MS = bench ? 8000 : 1500;
const figures = [];
const note = (name, value) => figures.push(`${name}: ${value}`);


// The server's own process (prlimit execs it, so the pid is the same).
function usage(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const ticks = Number(stat[11]) + Number(stat[12]);
  return {
    rssMiB: Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024,
    threads: Number(/Threads:\s+(\d+)/.exec(status)[1]),
    cpuS: ticks / 100,
  };
}

// One raw exchange: sends `text`, collects what comes back until the server
// closes or `wait` ms pass.
function exchange(port, text, wait = 5000) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    let closed = false;
    const done = () => resolve({ text: Buffer.concat(chunks).toString('latin1'), closed });
    const timer = setTimeout(() => {
      socket.destroy();
      done();
    }, wait);
    socket.on('connect', () => socket.write(text));
    socket.on('data', (d) => chunks.push(d));
    socket.on('end', () => {
      closed = true;
      clearTimeout(timer);
      socket.destroy();
      done();
    });
    socket.on('error', () => {
      clearTimeout(timer);
      done();
    });
  });
}

// A normal client: the page, and how long it took.
async function normalGet(port, wait = 5000) {
  const begun = performance.now();
  const r = await exchange(
    port,
    `GET /app/ HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`,
    wait,
  );
  return { ok: r.text.startsWith('HTTP/1.1 200'), ms: performance.now() - begun };
}

// `count` connections that each send `first`; with `read` false they never
// read a byte of their answers (the socket stays paused).
function openMany(port, count, first, { read = true } = {}) {
  const sockets = [];
  return new Promise((resolve) => {
    let settled = 0;
    const settle = () => ++settled === count && resolve(sockets);
    for (let i = 0; i < count; ++i) {
      const s = net.connect(port, '127.0.0.1');
      s.on('connect', () => {
        s.write(first);
        settle();
      });
      s.on('error', settle);
      if (read) s.on('data', () => {});
      sockets.push(s);
    }
  });
}

const closeAll = (sockets) => sockets.forEach((s) => s.destroy());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function slowAndStalledClients() {
  const { child, port } = await startServer(program);
  const base = usage(child.pid);
  // Slow: half a request head, never finished.
  const slow = await openMany(port, SLOW, `GET /app/ HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Slow: `);
  // Stalled: the largest file asked for again and again, never read.
  const big = '/assets/engine-wasm.js';
  const request = `GET ${big} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`.repeat(8);
  const stalled = await openMany(port, STALLED, request, { read: false });
  await sleep(HOLD_MS);
  const normal = await normalGet(port);
  const held = usage(child.pid);
  assert.ok(normal.ok, 'a normal client is served beside the slow and stalled ones');
  note(`normal client beside ${SLOW} slow and ${STALLED} stalled connections`, `${normal.ms.toFixed(0)} ms`);
  note('server memory before, with them', `${base.rssMiB.toFixed(1)} MiB, ${held.rssMiB.toFixed(1)} MiB`);
  note('server threads before, with them', `${base.threads}, ${held.threads}`);
  // Slow clients keep sending nothing: the idle timeout ends them.
  if (bench) {
    await sleep(11000);
    const after = usage(child.pid);
    const open = slow.filter((s) => !s.destroyed && s.readyState === 'open').length;
    note('slow connections still open after the idle timeout', open);
    note('server CPU time over the whole run', `${(after.cpuS - base.cpuS).toFixed(2)} s`);
  }
  closeAll(slow);
  closeAll(stalled);
  assert.equal(child.exitCode, null, 'the server is still running');
  return { child, port };
}

async function descriptorShortage() {
  // 64 descriptors, so room for 48 connections: more are offered than fit.
  const { child, port } = await startServer(program, 64);
  const offered = bench ? 200 : 60;
  const flood = await openMany(port, offered, `GET /app/ HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Slow: `);
  const before = usage(child.pid);
  await sleep(1000);
  const after = usage(child.pid);
  const cpu = after.cpuS - before.cpuS;
  note(`server CPU with ${offered} connections offered and room for 48`, `${cpu.toFixed(2)} s in 1 s`);
  assert.ok(cpu < 0.5, `waits for room instead of spinning (${cpu} s of CPU in 1 s)`);
  closeAll(flood);
  // Connections closed while still waiting to be accepted are dropped by the
  // idle timeout at the latest.
  const normal = await normalGet(port, bench ? 15000 : 5000);
  note('normal client once the flood has gone', `${normal.ms.toFixed(0)} ms`);
  assert.ok(normal.ok, 'once descriptors are free again a normal client is served');
  assert.equal(child.exitCode, null, 'the server is still running');
  child.kill();
}

// The answers in `text`, in order: status, headers (lower-case names) and
// body; `methods` says which were HEAD and so have no body.
function parseAnswers(text, methods) {
  const answers = [];
  for (const method of methods) {
    const end = text.indexOf('\r\n\r\n');
    if (end < 0) break;
    const [statusLine, ...lines] = text.slice(0, end).split('\r\n');
    const headers = {};
    for (const line of lines) {
      const colon = line.indexOf(':');
      headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
    }
    const length = method === 'HEAD' ? 0 : Number(headers['content-length'] ?? 0);
    answers.push({ status: Number(statusLine.split(' ')[1]), headers, body: text.slice(end + 4, end + 4 + length) });
    text = text.slice(end + 4 + length);
  }
  return answers;
}

// What every answer carries, whatever its status.
function assertSecurityHeaders(headers, policy, what) {
  assert.equal(headers['content-security-policy'], policy, what);
  assert.equal(headers['x-content-type-options'], 'nosniff', what);
  assert.equal(headers['cross-origin-opener-policy'], 'same-origin', what);
  assert.equal(headers['cross-origin-resource-policy'], 'same-origin', what);
  assert.equal(headers['referrer-policy'], 'no-referrer', what);
}

async function pagePolicy(port) {
  const r = await exchange(port, `GET /app/ HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`);
  const policy = parseAnswers(r.text, ['GET'])[0].headers['content-security-policy'];
  assert.match(policy, /^default-src 'self'; script-src 'self' 'wasm-unsafe-eval'/);
  return policy;
}

async function framing({ child, port }) {
  const host = `127.0.0.1:${port}`;
  const policy = await pagePolicy(port);
  const get = (head) => `GET /app/ HTTP/1.1\r\nHost: ${host}\r\n${head}\r\n`;
  // [request, status, whether the connection must close after the answer]
  const cases = [
    [get(''), 200, false],
    // Line feeds alone end the lines too.
    [`GET /app/ HTTP/1.1\nHost: ${host}\n\n`, 200, false],
    [`GET /app/ HTTP/1.0\r\nHost: ${host}\r\n\r\n`, 200, true],
    [get('Connection: keep-alive, close\r\n'), 200, true],
    // An absolute-form target is served when it names this server.
    [`GET http://${host}/app/ HTTP/1.1\r\nHost: ${host}\r\n\r\n`, 200, false],
    [`GET HTTP://LOCALHOST:${port} HTTP/1.1\r\nHost: ${host}\r\n\r\n`, 200, false],
    [`GET http://evil.example:${port}/app/ HTTP/1.1\r\nHost: ${host}\r\n\r\n`, 400, false],
    [`GET http://user@${host}/app/ HTTP/1.1\r\nHost: ${host}\r\n\r\n`, 400, false],
    [`GET https://${host}/app/ HTTP/1.1\r\nHost: ${host}\r\n\r\n`, 400, true],
    [`CONNECT ${host} HTTP/1.1\r\nHost: ${host}\r\n\r\n`, 400, true],
    [`OPTIONS * HTTP/1.1\r\nHost: ${host}\r\n\r\n`, 400, true],
    // Another site's name pointed at this machine (DNS rebinding).
    [`GET /app/ HTTP/1.1\r\nHost: evil.example:${port}\r\n\r\n`, 403, false],
    ['GET /app/ HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n', 403, false],
    ['GET /app/ HTTP/1.1\r\n\r\n', 403, false], // no Host at all
    [`GET /app/ HTTP/1.1\r\nHost: ${host}\r\nHost: evil.example\r\n\r\n`, 400, true],
    [`GET /app/ HTTP/1.1\r\nHost: evil.example\r\nHost: ${host}\r\n\r\n`, 400, true],
    [`POST /app/ HTTP/1.1\r\nHost: ${host}\r\n\r\n`, 405, false],
    [`POST /app/ HTTP/1.1\r\nHost: ${host}\r\nContent-Length: 3\r\n\r\nabc`, 400, true],
    [`GET /app/ HTTP/1.1\r\nHost: ${host}\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n`, 400, true],
    [get('Content-Length: 0\r\nContent-Length: 0\r\n'), 400, true],
    [get('Content-Length: -1\r\n'), 400, true],
    // Framing that servers and proxies read differently is refused.
    [get('X-Note: one\rHost: evil.example\r\n'), 400, true], // a bare CR
    [get('X-Note: one\r\n two\r\n'), 400, true], // a folded line
    [get('X-Note : one\r\n'), 400, true],
    [get('X-Note: \0\r\n'), 400, true],
    [`GET /app/\r HTTP/1.1\r\nHost: ${host}\r\n\r\n`, 400, true],
    [`GET  /app/ HTTP/1.1\r\nHost: ${host}\r\n\r\n`, 400, true],
    ['NOT A REQUEST\r\n\r\n', 400, true],
    [`GET /app/ HTTP/2.0\r\nHost: ${host}\r\n\r\n`, 505, true],
    [`GET /app/ HTTP/1\r\nHost: ${host}\r\n\r\n`, 400, true],
    [`GET /${'a'.repeat(9000)} HTTP/1.1\r\nHost: ${host}\r\n\r\n`, 414, true],
    [get(`X-Big: ${'b'.repeat(17000)}\r\n`), 431, true],
  ];
  // A second request follows each case on the same connection: it is
  // answered only when the connection stays open after the first.
  const closer = `GET /app/ HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`;
  for (const [text, status, closes] of cases) {
    const what = JSON.stringify(text.length > 100 ? text.slice(0, 100) + '...' : text);
    const r = await exchange(port, text + closer);
    assert.ok(r.closed, what);
    const answers = parseAnswers(r.text, [text.split(' ')[0], 'GET']);
    assert.equal(answers[0]?.status, status, what);
    assertSecurityHeaders(answers[0].headers, policy, what);
    assert.equal(answers[0].body.length, Number(answers[0].headers['content-length']), what);
    assert.equal(answers.length, closes ? 1 : 2, `${what} ${closes ? 'closes' : 'keeps'} the connection`);
    if (closes) assert.equal(answers[0].headers.connection, 'close', what);
  }
  // HEAD: the length of the file, no body.
  const head = await exchange(port, `HEAD /assets/engine-wasm.js HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`);
  const get2 = await exchange(port, `GET /assets/engine-wasm.js HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`);
  const length = /content-length: (\d+)/i.exec(head.text)[1];
  assert.ok(head.text.endsWith('\r\n\r\n'), 'HEAD has no body');
  assert.equal(get2.text.length - get2.text.indexOf('\r\n\r\n') - 4, Number(length));
  if (bench) {
    const before = usage(child.pid);
    for (let i = 0; i < 200; ++i) {
      await exchange(port, `HEAD /assets/engine-wasm.js HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`);
    }
    const after = usage(child.pid);
    note('server CPU per HEAD of engine-wasm.js', `${(((after.cpuS - before.cpuS) * 1000) / 200).toFixed(2)} ms`);
  }
}

// Requests sent back to back on one connection are answered in order, and
// the connection stays open for more until the client says close.
async function keepAlive({ port }) {
  const host = `127.0.0.1:${port}`;
  const socket = net.connect(port, '127.0.0.1');
  let text = '';
  let closed = false;
  socket.on('data', (d) => (text += d.toString('latin1')));
  socket.on('end', () => (closed = true));
  await new Promise((resolve) => socket.on('connect', resolve));
  const waitFor = async (count, methods) => {
    for (let i = 0; i < 100 && parseAnswers(text, methods).length < count; ++i) await sleep(50);
    return parseAnswers(text, methods);
  };
  const pipelined = ['GET /app/', 'HEAD /assets/engine-wasm.js', 'GET /assets/worker.js', 'POST /app/'];
  socket.write(pipelined.map((line) => `${line} HTTP/1.1\r\nHost: ${host}\r\n\r\n`).join(''));
  const methods = pipelined.map((line) => line.split(' ')[0]);
  let answers = await waitFor(pipelined.length, methods);
  assert.deepEqual(answers.map((a) => a.status), [200, 200, 200, 405], 'pipelined requests, in order');
  assert.match(answers[0].body, /<html/);
  assert.equal(answers[1].body, '');
  assert.match(answers[2].headers['content-type'], /^text\/javascript/);
  assert.ok(!closed, 'the connection stays open after pipelined requests');
  // Later, on the same connection: a request split across writes, then one
  // that closes.
  socket.write(`GET /app/ HTTP/1.1\r\nHo`);
  await sleep(100);
  socket.write(`st: ${host}\r\n\r\nGET /app/ HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`);
  methods.push('GET', 'GET');
  answers = await waitFor(methods.length, methods);
  assert.deepEqual(answers.slice(4).map((a) => a.status), [200, 200]);
  for (let i = 0; i < 40 && !closed; ++i) await sleep(50);
  assert.ok(closed, 'Connection: close ends the connection after its answer');
  socket.destroy();
}

// A head trickled a byte at a time never resets the deadline: the server
// ends the connection, saying why, long before the trickle would.
async function trickledHead({ port }) {
  const policy = await pagePolicy(port);
  const socket = net.connect(port, '127.0.0.1');
  let text = '';
  let closed = false;
  socket.on('data', (d) => (text += d.toString('latin1')));
  socket.on('close', () => (closed = true));
  socket.on('error', () => {});
  await new Promise((resolve) => socket.on('connect', resolve));
  socket.write(`GET /app/ HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Slow: `);
  for (let i = 0; i < 60 && !closed; ++i) {
    await sleep(250);
    if (!closed) socket.write('a');
  }
  assert.ok(closed, 'a trickling head is cut off');
  const [answer] = parseAnswers(text, ['GET']);
  assert.equal(answer?.status, 408);
  assertSecurityHeaders(answer.headers, policy, 'the 408 answer');
  socket.destroy();
}

// Clients that trickle heads forever and come back whenever they are cut
// off, more of them than the table holds: the table is scaled down by a low
// descriptor limit (the same eviction as at full size, where
// scripts/bench-serve.mjs runs 4,200 clients). The soft limit given is
// raised to the hard one at start.
async function fullTable() {
  const { child, port } = await startServer(program, '64:128');
  const limits = readFileSync(`/proc/${child.pid}/limits`, 'utf8');
  assert.match(limits, /Max open files\s+128\s+128/, 'the soft descriptor limit is raised to the hard one');
  const sockets = new Set();
  let running = true;
  const open = () => {
    if (!running) return;
    const s = net.connect(port, '127.0.0.1');
    s.on('connect', () => s.write(`GET /app/ HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Slow: `));
    s.on('error', () => {});
    s.on('data', () => {});
    s.on('close', () => {
      sockets.delete(s);
      setTimeout(open, 20);
    });
    sockets.add(s);
  };
  for (let i = 0; i < 300; ++i) open();
  const drip = setInterval(() => sockets.forEach((s) => s.readyState === 'open' && s.write('a')), 500);
  await sleep(1500);
  const results = [];
  for (let i = 0; i < 3; ++i) results.push(await normalGet(port));
  running = false;
  clearInterval(drip);
  sockets.forEach((s) => s.destroy());
  assert.ok(results.every((r) => r.ok), 'a normal client is served while the table is full of trickling clients');
  note('normal client beside 300 trickling clients, room for 112',
    results.map((r) => `${r.ms.toFixed(0)} ms`).join(', '));
  assert.equal(child.exitCode, null, 'the server is still running');
  child.kill();
}

const server = await slowAndStalledClients();
await Promise.all([trickledHead(server), (async () => {
  await framing(server);
  await keepAlive(server);
})()]);
server.child.kill();
await fullTable();
await descriptorShortage();
for (const line of figures) console.log(line);
