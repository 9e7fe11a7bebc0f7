// `kestrova --serve` under a connection-table attack, with figures printed:
// thousands of loopback clients each trickle a request head one byte a second
// and reconnect whenever the server drops them, while a normal client asks for
// /app/ once a second. Run once with the descriptors the system gives and once
// under a 1,024 descriptor limit (prlimit, soft and hard).
//   node scripts/bench-serve.mjs build/src/kestrova [--clients 4200] [--probes 8]
// Not part of any test suite: it takes about a minute and some 8,000 sockets.
import { fork } from 'node:child_process';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import { startServer } from '../src/tests/serve_process.mjs';

const args = process.argv.slice(2);
const program = args[0];
// (With --attack PORT, this file is the attackers' own process.)
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i > 0 ? Number(args[i + 1]) : fallback;
};
const CLIENTS = option('--clients', 4200);
const PROBES = option('--probes', 8);
const PROBE_WAIT_MS = 5000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

if (!program) {
  console.error('usage: node scripts/bench-serve.mjs KESTROVA [--clients N] [--probes N]');
  process.exit(2);
}


function serverFigures(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const limits = readFileSync(`/proc/${pid}/limits`, 'utf8');
  return {
    rssMiB: Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024,
    files: /Max open files\s+(\d+)/.exec(limits)[1],
  };
}

// Attackers: a request head that never ends, one more byte every second, and
// a new connection for every one the server closes. They run in a process of
// their own, as a hostile page would, so that their load does not delay the
// normal client's own event loop.
function attack(port) {
  const sockets = new Set();
  let dropped = 0;
  let running = true;
  const open = () => {
    if (!running) return;
    const s = net.connect(port, '127.0.0.1');
    s.on('connect', () => s.write(`GET /app/ HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Slow: `));
    s.on('data', () => {});
    s.on('error', () => {});
    s.on('close', () => {
      sockets.delete(s);
      if (!running) return;
      dropped++;
      setTimeout(open, 50);
    });
    sockets.add(s);
  };
  for (let i = 0; i < CLIENTS; ++i) open();
  const drip = setInterval(() => {
    for (const s of sockets) if (s.readyState === 'open') s.write('a');
  }, 1000);
  process.on('message', () => {
    running = false;
    clearInterval(drip);
    for (const s of sockets) s.destroy();
    process.send({ dropped }, () => process.exit(0));
  });
}

function startAttack(port) {
  const child = fork(new URL(import.meta.url).pathname, ['--attack', String(port), '--clients', String(CLIENTS)]);
  return {
    stop: () => new Promise((resolve) => {
      child.once('message', resolve);
      child.send('stop');
    }),
  };
}

// A normal client: the page, and how long it took (null when unanswered).
function probe(port) {
  return new Promise((resolve) => {
    const begun = performance.now();
    const socket = net.connect(port, '127.0.0.1');
    let text = '';
    const timer = setTimeout(() => {
      socket.destroy();
      resolve(null);
    }, PROBE_WAIT_MS);
    socket.on('connect', () =>
      socket.write(`GET /app/ HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`));
    socket.on('data', (d) => {
      text += d.toString('latin1');
      if (text.startsWith('HTTP/1.1 200') && text.includes('</html>')) {
        clearTimeout(timer);
        socket.destroy();
        resolve(performance.now() - begun);
      }
    });
    socket.on('error', () => {
      clearTimeout(timer);
      resolve(null);
    });
  });
}

async function scenario(label, limitFiles) {
  const { child, port } = await startServer(program, limitFiles);
  const attackers = startAttack(port);
  await sleep(4000); // every attacker connected and trickling
  const times = [];
  for (let i = 0; i < PROBES; ++i) {
    times.push(await probe(port));
    await sleep(1000);
  }
  const server = serverFigures(child.pid);
  const { dropped } = await attackers.stop();
  child.kill();
  const answered = times.filter((t) => t !== null);
  const withinSecond = answered.filter((t) => t <= 1000);
  const sorted = [...answered].sort((a, b) => a - b);
  const median = sorted.length ? sorted[Math.floor(sorted.length / 2)].toFixed(0) + ' ms' : '-';
  const worst = sorted.length ? sorted[sorted.length - 1].toFixed(0) + ' ms' : '-';
  console.log(`${label} (server may open ${server.files} files), ${CLIENTS} trickling clients:`);
  console.log(`  /app/ answered within 1 s: ${withinSecond.length} of ${PROBES}; at all within ${PROBE_WAIT_MS / 1000} s: ${answered.length} of ${PROBES}`);
  console.log(`  time to answer: median ${median}, worst ${worst}`);
  console.log(`  attacker connections the server closed: ${dropped}`);
  console.log(`  server memory: ${server.rssMiB.toFixed(1)} MiB`);
  await sleep(1000);
}

if (args[0] === '--attack') {
  attack(Number(args[1]));
} else {
  await scenario('normal descriptor limit', 0);
await scenario('1,024 descriptors', 1024);
}
