// Times "plan" on the sample households, quick and full, in every runtime the
// engine runs in, interleaved run by run so that a change in the machine's
// load reaches all alike:
//   native   the native library behind the lanes' message protocol (build/wasm/native_lane)
//   node     the page's worker.js in a Node worker thread, loading engine-wasm.js as the page does
//   chromium the real page served by `kestrova --serve 0` in headless Chromium, a worker
//            started from the page's worker.js
//   window   the real page in the desktop window (the test host of src/tests under Xvfb),
//            a worker started the same way (KESTROVA_TEST_WASM_LANES=1 keeps the window's
//            lanes in workers)
//   window-native  the same window with the page's own lanes as the window runs them: the
//            host's native engine on a thread of its own (a build without native lanes
//            answers with its worker, and the column says so)
// Every time is the engine's own, taken inside the worker or the host's lane
// (the answers' `ms`).
// Prints the median per request and runtime, the ratio of each runtime's
// total to the native one, the workers' start (from creating a worker to its
// first answer, less the engine's time) and the native nanoseconds per
// simulated year (engine/sim_bench). Every answer must be the same, byte for
// byte, across runtimes and runs.
//
//   node scripts/bench-runtimes.mjs [--reps N] [--runtimes native,node,chromium,window,window-native]
//        [--window-env 'NAME=VALUE ...']... [--before DIR] [--timeout SECONDS]
// --window-env adds a column: the window again, started with those variables
// in its environment (e.g. JavaScriptCore's tuning options). --before DIR
// times a second build folder (say, a worktree's build of the commit before a
// change) in the same runs, each request in every runtime of the one build
// right after the other, since a shared machine's speed can drift by half
// between runs minutes apart; it prints both tables and after ÷ before, and
// the answers must be the same in both. The Node runtime loads this tree's
// worker.js with either build's module; Chromium and the window get each
// build's own page. The build folder is KESTROVA_BUILD, by default build/;
// CHROMIUM names the browser (default /usr/bin/chromium). A benchmark, not a
// test: it is in no test suite.
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, renameSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { Worker } from 'node:worker_threads';

import { households } from '../wasm/tests/requests.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const build = resolve(process.env.KESTROVA_BUILD || join(root, 'build'));
const driverPath = join(root, 'scripts/bench-runtimes-driver.js');
const workerJs = join(root, 'dist-desktop/moravel/assets/worker.js');

function options(argv) {
  const o = {
    reps: 5, runtimes: ['native', 'node', 'chromium', 'window', 'window-native'], windowEnvs: [], timeout: 300, before: null,
  };
  for (let i = 0; i < argv.length; i++) {
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${argv[i]} needs a value`);
      return argv[++i];
    };
    if (argv[i] === '--reps') o.reps = Number(value());
    else if (argv[i] === '--runtimes') o.runtimes = value().split(',').filter(Boolean);
    else if (argv[i] === '--window-env') o.windowEnvs.push(value());
    else if (argv[i] === '--timeout') o.timeout = Number(value());
    else if (argv[i] === '--before') o.before = resolve(value());
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!Number.isInteger(o.reps) || o.reps < 1) throw new Error('--reps takes a whole number above 0');
  if (!(o.timeout > 0)) throw new Error('--timeout takes a number of seconds above 0');
  const known = ['native', 'node', 'chromium', 'window', 'window-native'];
  const unknown = o.runtimes.find((r) => !known.includes(r));
  if (unknown) throw new Error(`unknown runtime ${unknown} (known: ${known.join(', ')})`);
  o.windowEnvs = o.windowEnvs.map((text) =>
    Object.fromEntries(text.split(/\s+/).filter(Boolean).map((pair) => {
      const at = pair.indexOf('=');
      if (at < 1) throw new Error(`--window-env takes NAME=VALUE pairs, not ${pair}`);
      return [pair.slice(0, at), pair.slice(at + 1)];
    })));
  return o;
}

function need(path, target) {
  if (!existsSync(path)) throw new Error(`${path} is missing: build the target ${target}`);
  return path;
}

// Rejects with `what` when the promise has not settled within the limit.
function within(seconds, what, promise) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${seconds} s`)), seconds * 1000);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

const people = (household) => household.people.map((p) => p && p.name).filter(Boolean).join(' and ');

// The samples in the order of the tables, any others after them.
const samples = Object.entries(households).sort(([a], [b]) => order(a) - order(b));
function order(name) {
  const at = ['tom', 'ken', 'ruth'].indexOf(name);
  return at < 0 ? Number.MAX_SAFE_INTEGER : at;
}

function requests() {
  return ['full', 'quick'].flatMap((effort) =>
    samples.map(([name, household]) => ({
      label: `${people(household) || name}, ${effort}`,
      message: { method: 'plan', input: JSON.stringify({ household, effort }) },
    })));
}

function nativeRuntime(o, build) {
  const lane = spawn(need(join(build, 'wasm/native_lane'), 'native_lane'), { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: lane.stdout })[Symbol.asyncIterator]();
  return {
    label: 'native',
    async run(message) {
      lane.stdin.write(JSON.stringify(message) + '\n');
      const { value, done } = await within(o.timeout, 'native_lane', lines.next());
      if (done) throw new Error('native_lane stopped');
      return JSON.parse(value);
    },
    async close() {
      lane.stdin.end();
      lane.kill();
    },
  };
}

function nodeRuntime(o, build) {
  const engineWasmJs = need(join(build, 'wasm/engine-wasm.js'), 'engine_wasm_js');
  let worker = null;
  const start = () =>
    new Worker(join(root, 'wasm/bench/page-worker.mjs'), { workerData: { workerJs, engineWasmJs } });
  const post = (message) =>
    within(o.timeout, 'the Node worker', new Promise((resolve, reject) => {
      const done = (answer) => {
        worker.off('error', reject);
        resolve(answer);
      };
      worker.once('message', done);
      worker.once('error', reject);
      worker.postMessage(message);
    }));
  return {
    label: `Node ${process.versions.node.split('.')[0]}`,
    async run({ fresh, ...message }) {
      if (!fresh) return post(message);
      await worker?.terminate();
      const created = performance.now();
      worker = start();
      const answer = await post(message);
      return { ...answer, start_ms: performance.now() - created - (answer.ms || 0) };
    },
    close: () => worker?.terminate(),
  };
}

// `kestrova --serve 0`, resolved with the page's address once it listens.
async function servePage(o, build) {
  const server = spawn(need(join(build, 'src/kestrova'), 'kestrova'), ['--serve', '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: server.stdout })[Symbol.asyncIterator]();
  const address = await within(Math.min(o.timeout, 30), 'kestrova --serve', (async () => {
    for (let line = await lines.next(); !line.done; line = await lines.next()) {
      const found = /(http:\/\/127\.0\.0\.1:\d+\/app\/)/.exec(line.value);
      if (found) return found[1];
    }
    throw new Error('kestrova --serve stopped before it listened');
  })()).catch((e) => {
    server.kill();
    throw e;
  });
  return { address, server };
}

async function chromiumRuntime(o, build) {
  const { chromium } = await import('playwright-core');
  const { address, server } = await servePage(o, build);
  let browser;
  try {
    browser = await chromium.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
      timeout: o.timeout * 1000,
    });
    const page = await browser.newPage();
    // Before the page's own scripts, and outside its policy.
    await page.addInitScript({ path: driverPath });
    await page.goto(address, { timeout: o.timeout * 1000 });
    return {
      label: `Chromium ${browser.version().split('.')[0]} (worker)`,
      run: (message) =>
        within(o.timeout, 'Chromium', page.evaluate((m) => window.kestrovaBench.run(m), message)),
      async close() {
        await browser.close();
        server.kill();
      },
    };
  } catch (e) {
    await browser?.close();
    server.kill();
    throw e;
  }
}

function webkitVersion() {
  try {
    return ' ' + execFileSync('dpkg-query', ['-W', '-f=${Version}', 'libwebkit2gtk-4.1-0'], { encoding: 'utf8' })
      .split('-')[0];
  } catch {
    return '';
  }
}

// The real page in the test host's window under Xvfb. The host runs the
// driver in the page; messages go in as the one file of OUT/open/ (the test
// build's open dialog picks it), answers come back as OUT/saved/NAME. The
// page's lanes are native unless `extraEnv` keeps them in workers.
function windowRuntime(o, extraEnv, build) {
  const host = need(join(build, 'src/tests/kestrova-test-page-host'), 'kestrova-test-page-host');
  const out = mkdtempSync(join(tmpdir(), 'kestrova-bench-window-'));
  const home = join(out, 'home');
  for (const folder of ['open', 'staging', 'saved', 'run'].map((f) => join(out, f)).concat(home))
    mkdirSync(folder, { recursive: true, mode: 0o700 });
  const log = join(out, 'host.log');
  const logged = openSync(log, 'w');
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', 'dbus-run-session', '--', host], {
    env: {
      ...process.env,
      KESTROVA_TEST_OUT: out,
      KESTROVA_TEST_DRIVER: driverPath,
      HOME: home,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_RUNTIME_DIR: join(out, 'run'),
      NO_AT_BRIDGE: '1',
      ...extraEnv,
    },
    stdio: ['ignore', logged, logged],
    detached: true,
  });
  let exited = null;
  child.on('exit', (code, signal) => (exited = signal || `status ${code}`));
  const stopped = () => new Error(`the window's host ended (${exited}); its output is in ${log}:\n` +
    readFileSync(log, 'utf8').split('\n').slice(-20).join('\n'));

  let sequence = 0;
  let previous = null;
  function leave(message) {
    const name = `${String(++sequence).padStart(6, '0')}.json`;
    if (previous) rmSync(join(out, 'open', previous), { force: true });
    writeFileSync(join(out, 'staging', name), JSON.stringify(message));
    renameSync(join(out, 'staging', name), join(out, 'open', name));
    previous = name;
    return name;
  }
  async function answerOf(name) {
    const path = join(out, 'saved', name);
    for (;;) {
      if (exited) throw stopped();
      if (existsSync(path)) {
        try {
          const answer = JSON.parse(readFileSync(path, 'utf8'));
          unlinkSync(path);
          return answer;
        } catch {
          // Still being written.
        }
      }
      await sleep(10);
    }
  }
  const variant = Object.entries(extraEnv).filter(([k]) => k !== 'KESTROVA_TEST_WASM_LANES')
    .map(([k, v]) => `${k}=${v}`).join(' ');
  let lane = 'worker';
  return {
    // The page says which kind of lane answered.
    get label() {
      return `the desktop window (WebKitGTK${webkitVersion()}, ${lane}${variant ? '; ' + variant : ''})`;
    },
    async run(message) {
      const answer = await within(o.timeout, 'the desktop window', answerOf(leave(message)));
      if (answer.lane) lane = answer.lane;
      return answer;
    },
    async close(failed) {
      if (!exited) {
        leave({ stop: true });
        for (let waited = 0; !exited && waited < 20000; waited += 50) await sleep(50);
        if (!exited) process.kill(-child.pid, 'SIGTERM');
      }
      if (failed) console.error(`the window's output folder is kept: ${out}`);
      else rmSync(out, { recursive: true, force: true });
    },
  };
}

function startRuntime(o, { key, env, build }) {
  if (key === 'native') return nativeRuntime(o, build);
  if (key === 'node') return nodeRuntime(o, build);
  if (key === 'chromium') return chromiumRuntime(o, build);
  if (key === 'window-native') return windowRuntime(o, env, build);
  return windowRuntime(o, { KESTROVA_TEST_WASM_LANES: '1', ...env }, build);
}

// engine/sim_bench's nanoseconds per simulated year on each sample.
function nanosecondsPerYear(build) {
  const bench = join(build, 'engine/sim_bench');
  if (!existsSync(bench)) return `(${bench} is missing: build the target sim_bench)`;
  const report = JSON.parse(execFileSync(bench, ['--benchmark_filter=simulated_year', '--benchmark_format=json'], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
  }));
  return report.benchmarks
    // The counter is a rate inverted: seconds per year.
    .map((b) => `${people(households[b.name.split('/').pop()]) || b.name} ${Math.round(b.ns_per_year * 1e9).toLocaleString('en-US')}`)
    .join(', ');
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => (x >= 100 ? Math.round(x).toLocaleString('en-US') : x.toFixed(1));
const digest = (text) => createHash('sha256').update(text).digest('hex');

// The table of medians for the runtimes `columns` (indexes into `wanted`).
function printTable(rows, wanted, labels, medians, starts, columns) {
  const cells = (xs) => `| ${xs.join(' | ')} |`;
  const totals = columns.map((r) => medians.reduce((sum, row) => sum + row[r], 0));
  const native = columns.findIndex((r) => wanted[r].key === 'native');
  console.log(cells(['"plan" (median ms)', ...columns.map((r) => labels[r])]));
  console.log(cells(['---', ...columns.map(() => '---')]));
  rows.forEach((row, q) => console.log(cells([row.label, ...columns.map((r) => ms(medians[q][r]))])));
  console.log(cells([`all ${rows.length} quick and full requests`,
    ...totals.map((t) => `${(t / totals[Math.max(native, 0)]).toFixed(2)}×`)]));
  console.log(cells(['worker start (median ms)',
    ...columns.map((r) => (wanted[r].key === 'native' ? '–' : ms(median(starts[r]))))]));
}

// After ÷ before per request and runtime: the median of the runs' ratios,
// each run's pair timed one right after the other.
function printRatios(rows, wanted, labels, times, pairs) {
  const cells = (xs) => `| ${xs.join(' | ')} |`;
  const ratio = (after, before) => median(after.map((t, run) => t / before[run])).toFixed(3);
  const sums = (r) => times[0][r].map((_, run) => times.reduce((sum, row) => sum + row[r][run], 0));
  console.log(cells(['after ÷ before (median of the runs)', ...pairs.map(([, after]) => labels[after])]));
  console.log(cells(['---', ...pairs.map(() => '---')]));
  rows.forEach((row, q) =>
    console.log(cells([row.label, ...pairs.map(([before, after]) => ratio(times[q][after], times[q][before]))])));
  console.log(cells([`all ${rows.length} quick and full requests`,
    ...pairs.map(([before, after]) => ratio(sums(after), sums(before)))]));
}

async function main() {
  const o = options(process.argv.slice(2));
  if (o.windowEnvs.length && !o.runtimes.includes('window'))
    throw new Error('--window-env needs the window among --runtimes');
  if (o.before === build) throw new Error(`--before names the build folder being timed (${build})`);
  const kinds = o.runtimes.map((key) => ({ key, env: {} }))
    .concat(o.windowEnvs.map((env) => ({ key: 'window', env })));
  const builds = o.before ? [o.before, build] : [build];
  // Each runtime of the earlier build runs right before the same runtime of this one.
  const wanted = kinds.flatMap((kind) => builds.map((b) => ({ ...kind, build: b })));
  const load = loadavg()[0];
  const runtimes = [];
  let failed = false;
  const stop = () => Promise.allSettled(runtimes.map((r) => r.close(failed)));
  process.once('SIGINT', async () => {
    failed = true;
    await stop();
    process.exit(130);
  });
  try {
    for (const w of wanted) runtimes.push(await startRuntime(o, w));
    const rows = requests();
    const starts = runtimes.map(() => []);
    const times = rows.map(() => runtimes.map(() => []));
    const answers = rows.map(() => new Set());
    let id = 0;
    const ask = async (r, message) => {
      const answer = await runtimes[r].run({ id: ++id, ...message });
      if (!answer.ok) throw new Error(`${runtimes[r].label}: ${message.method} failed: ${answer.error}`);
      return answer;
    };
    // Each run: a fresh worker's start, then every request; run 0 warms up.
    for (let run = 0; run <= o.reps; run++) {
      for (let r = 0; r < runtimes.length; r++) {
        if (wanted[r].key === 'native') continue;
        const answer = await ask(r, { method: 'states', input: '{}', fresh: true });
        if (run > 0) starts[r].push(answer.start_ms);
      }
      for (const [q, row] of rows.entries()) {
        for (let r = 0; r < runtimes.length; r++) {
          const answer = await ask(r, row.message);
          answers[q].add(answer.sha256 ?? digest(answer.out));
          if (run > 0) times[q][r].push(answer.ms);
        }
      }
      process.stderr.write(run === 0 ? 'warmed up\n' : `run ${run} of ${o.reps}\n`);
    }
    const labels = runtimes.map((r) => r.label);
    await stop();
    runtimes.length = 0;

    const medians = times.map((row) => row.map(median));
    for (const b of builds) {
      if (builds.length > 1) console.log(`\n${b === build ? 'after' : 'before'}: ${b}\n`);
      const columns = wanted.map((w, r) => (w.build === b ? r : -1)).filter((r) => r >= 0);
      printTable(rows, wanted, labels, medians, starts, columns);
      console.log(`native ns per simulated year (sim_bench): ${nanosecondsPerYear(b)}`);
    }
    if (builds.length > 1) {
      console.log('');
      const pairs = wanted.map((w, r) => [r - 1, r]).filter(([, r]) => wanted[r].build === build);
      printRatios(rows, wanted, labels, times, pairs);
    }
    console.log(`\n${o.reps} runs after a warm-up, interleaved; load average ${load.toFixed(2)} at the start, ` +
      `${loadavg()[0].toFixed(2)} at the end; ${new Date().toISOString()}.`);
    const differing = rows.filter((_, q) => answers[q].size !== 1).map((row) => row.label);
    if (differing.length) {
      failed = true;
      throw new Error(`the answers differ between runtimes, runs or builds: ${differing.join('; ')}`);
    }
    console.log(`every answer is the same, byte for byte, in every runtime${builds.length > 1 ? ', build' : ''} and run`);
  } catch (e) {
    failed = true;
    await stop();
    throw e;
  }
}

main().catch((e) => {
  console.error(`bench-runtimes: ${e.message}`);
  process.exit(1);
});
