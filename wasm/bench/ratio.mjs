// Times the same requests natively and in the WebAssembly module under Node,
// in one run, and prints the ratio:
//   node wasm/bench/ratio.mjs [--reps N] [--no-seal] [METHOD [FILE...]]
// METHOD defaults to "plan"; each FILE is a request record, by default the
// sample households at effort "quick" and "full". Each request runs once to
// warm up, then N times (default 5) on each side; the table gives the
// medians of the engine's own time (the lane answers' `ms`). A sealing row
// (vault_seal, Argon2 over 64 MiB) is added unless --no-seal.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { createInterface } from 'node:readline';

import { buildDir, handle, loadEngine } from '../node-engine.mjs';
import { households } from '../tests/requests.mjs';

function options(argv) {
  const o = { reps: 5, seal: true, method: 'plan', files: [] };
  const rest = [];
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--reps') o.reps = Number(argv[++i]);
    else if (argv[i] === '--no-seal') o.seal = false;
    else rest.push(argv[i]);
  }
  if (!(o.reps >= 1)) throw new Error('--reps takes a whole number above 0');
  [o.method = 'plan', ...o.files] = rest;
  return o;
}

function requests({ method, files }) {
  if (files.length)
    return files.map((f) => ({ label: `${method} ${basename(f)}`, method, input: readFileSync(f, 'utf8') }));
  return Object.entries(households).flatMap(([name, household]) =>
    ['quick', 'full'].map((effort) => ({
      label: `${method} ${name} ${effort}`,
      method,
      input: JSON.stringify({ household, effort }),
    })),
  );
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const o = options(process.argv.slice(2));
const rows = requests(o);
if (o.seal) {
  const args = { plain: JSON.stringify(households), pass: 'correct horse battery' };
  rows.push({
    label: 'vault_seal 64 MiB',
    method: 'vault_seal',
    // A new salt for every run, so the key cache never answers.
    argsFor: (i) => ({ ...args, salt: Array.from({ length: 16 }, (_, k) => (i + k) % 256), nonce: Array(12).fill(7) }),
  });
}

// Message i of a row: the warm-up is 0.
const message = (row, i) => ({
  id: i,
  method: row.method,
  input: row.input ?? '{}',
  ...(row.argsFor ? { args: row.argsFor(i) } : {}),
});
const runs = rows.flatMap((row) => Array.from({ length: o.reps + 1 }, (_, i) => message(row, i)));

// The two sides take turns, message by message, so that a change in the
// machine's load reaches both alike.
const lane = spawn(join(buildDir(), 'wasm', 'native_lane'), { stdio: ['pipe', 'pipe', 'inherit'] });
const answers = createInterface({ input: lane.stdout })[Symbol.asyncIterator]();
const engine = await loadEngine();
const native = [];
const wasm = [];
for (const m of runs) {
  lane.stdin.write(JSON.stringify(m) + '\n');
  const { value, done } = await answers.next();
  if (done) throw new Error('native_lane stopped');
  native.push(JSON.parse(value));
  wasm.push(handle(engine, m));
}
lane.stdin.end();

const failed = wasm.concat(native).find((a) => !a.ok);
if (failed) throw new Error(`a request failed: ${failed.error}`);

const width = Math.max(...rows.map((r) => r.label.length + 2), 7);
const line = (cells) => console.log(cells[0].padEnd(width) + cells.slice(1).map((c) => c.padStart(12)).join(''));
line(['request', 'native ms', 'wasm ms', 'wasm/native']);
let totalNative = 0;
let totalWasm = 0;
let refused = false;
rows.forEach((row, r) => {
  const slice = (answers) => answers.slice(r * (o.reps + 1) + 1, (r + 1) * (o.reps + 1));
  const n = median(slice(native).map((a) => a.ms));
  const w = median(slice(wasm).map((a) => a.ms));
  const error = slice(wasm)[0].out.startsWith('{"error":');
  refused ||= error;
  if (!row.argsFor) {
    totalNative += n;
    totalWasm += w;
  }
  line([row.label + (error ? ' *' : ''), n.toFixed(3), w.toFixed(3), (w / n).toFixed(2)]);
});
line([`all ${o.method}`, totalNative.toFixed(3), totalWasm.toFixed(3), (totalWasm / totalNative).toFixed(2)]);
if (refused) console.log('* the engine answered this request with an error');
