// `kestrova --serve` under hostile clients, on 127.0.0.1 only:
//   node src/tests/serve_load_test.mjs KESTROVA            the bounded test (a few seconds)
//   node src/tests/serve_load_test.mjs KESTROVA --bench    the long run, with figures printed
// Slow clients that never finish their request, clients that never read
// their answer, a descriptor shortage, and requests with another site's Host
// name or unusual framing. The test checks what must hold (a normal client
// is still served, nothing dies); the bench also prints the time a normal
// client waits, the server's memory and its CPU time.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import assert from 'node:assert/strict';

const [program, mode] = process.argv.slice(2);
const bench = mode === '--bench';
const SLOW = 1000;
const STALLED = bench ? 300 : 100;
const HOLD_MS = bench ? 8000 : 1500;
const figures = [];
const note = (name, value) => figures.push(`${name}: ${value}`);

function start(limitFiles) {
  const args = ['--serve', '0'];
  const child = limitFiles
    ? spawn('prlimit', [`--nofile=${limitFiles}:${limitFiles}`, program, ...args])
    : spawn(program, args);
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) resolve({ child, port: Number(m[1]) });
    });
    child.on('exit', (code) => reject(new Error(`kestrova --serve ended with ${code}`)));
  });
}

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

function openMany(port, count, first) {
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
      s.on('data', () => {});
      sockets.push(s);
    }
  });
}

const closeAll = (sockets) => sockets.forEach((s) => s.destroy());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function slowAndStalledClients() {
  const { child, port } = await start();
  const base = usage(child.pid);
  // Slow: half a request head, never finished.
  const slow = await openMany(port, SLOW, `GET /app/ HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Slow: `);
  // Stalled: the largest file asked for again and again, never read.
  const big = '/assets/engine-wasm.js';
  const request = `GET ${big} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`.repeat(8);
  const stalled = await openMany(port, STALLED, request);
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
  const { child, port } = await start(64);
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

async function framing({ child, port }) {
  const host = `127.0.0.1:${port}`;
  const cases = [
    // Another site's name pointed at this machine (DNS rebinding).
    [`GET /app/ HTTP/1.1\r\nHost: evil.example:${port}\r\n\r\n`, /^HTTP\/1\.1 403/],
    [`GET /app/ HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n`, /^HTTP\/1\.1 403/],
    // Line feeds alone end the lines too: answered at once.
    [`GET /app/ HTTP/1.1\nHost: ${host}\nConnection: close\n\n`, /^HTTP\/1\.1 200/],
    [`POST /app/ HTTP/1.1\r\nHost: ${host}\r\nContent-Length: 3\r\n\r\nabc`, /^HTTP\/1\.1 (400|405)/],
    ['GET /app/ HTTP/1.1\r\n\r\n', /^HTTP\/1\.1 403/], // no Host at all
  ];
  for (const [text, expected] of cases) {
    const r = await exchange(port, text);
    assert.match(r.text, expected, JSON.stringify(text));
  }
  // "close" among other tokens closes.
  const closing = await exchange(port, `GET /app/ HTTP/1.1\r\nHost: ${host}\r\nConnection: keep-alive, close\r\n\r\n`);
  assert.ok(closing.closed, 'Connection: keep-alive, close ends the connection');
  // HEAD: the length of the file, no body.
  const head = await exchange(port, `HEAD /assets/engine-wasm.js HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`);
  const get = await exchange(port, `GET /assets/engine-wasm.js HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`);
  const length = /content-length: (\d+)/i.exec(head.text)[1];
  assert.ok(head.text.endsWith('\r\n\r\n'), 'HEAD has no body');
  assert.equal(get.text.length - get.text.indexOf('\r\n\r\n') - 4, Number(length));
  if (bench) {
    const before = usage(child.pid);
    for (let i = 0; i < 200; ++i) {
      await exchange(port, `HEAD /assets/engine-wasm.js HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`);
    }
    const after = usage(child.pid);
    note('server CPU per HEAD of engine-wasm.js', `${(((after.cpuS - before.cpuS) * 1000) / 200).toFixed(2)} ms`);
  }
  child.kill();
}

const server = await slowAndStalledClients();
await framing(server);
await descriptorShortage();
for (const line of figures) console.log(line);
