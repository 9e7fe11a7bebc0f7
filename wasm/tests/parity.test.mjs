// The WebAssembly module answers every request byte for byte as the native
// engine does: requests through `call`, sealed files with a fixed salt and
// nonce, and the command-line twin against kestrova-engine. The desktop
// window's native lanes answer the same requests, through the real page, as
// the WebAssembly module does; there a failing request and a reload while a
// full plan runs are checked too.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { buildDir, handle, loadEngine } from '../node-engine.mjs';
import { callMessages, households } from './requests.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const nativeLane = join(buildDir(), 'wasm', 'native_lane');
const nativeCli = join(buildDir(), 'engine', 'kestrova-engine');

// The native answers to `messages`, in order.
function native(messages) {
  const input = messages.map((m) => JSON.stringify(wire(m)) + '\n').join('');
  const run = spawnSync(nativeLane, { input, maxBuffer: 1 << 30 });
  assert.equal(run.status, 0, `native_lane failed: ${run.stderr}`);
  return run.stdout.toString('utf8').trimEnd().split('\n').map((line) => JSON.parse(line));
}

// Byte arrays travel to the native side as arrays of numbers.
function wire(message) {
  const { label, ...rest } = message;
  if (!rest.args) return rest;
  const args = Object.fromEntries(
    Object.entries(rest.args).map(([k, v]) => [k, v instanceof Uint8Array ? [...v] : v]),
  );
  return { ...rest, args };
}

let engine;
before(async () => {
  engine = await loadEngine();
});

// Each message's answer from both sides, with the first differing place.
function compare(messages) {
  const theirs = native(messages);
  assert.equal(theirs.length, messages.length);
  const differences = [];
  messages.forEach((message, i) => {
    const ours = handle(engine, message);
    const want = theirs[i];
    if (ours.ok !== want.ok || ours.out !== want.out) {
      const a = ours.out ?? ours.error;
      const b = want.out ?? want.error;
      let at = 0;
      while (at < a.length && a[at] === b[at]) at++;
      differences.push(
        `${message.label}: from byte ${at}, wasm ${JSON.stringify(a.slice(at, at + 60))}` +
          ` native ${JSON.stringify(b.slice(at, at + 60))}`,
      );
    }
  });
  return { theirs, differences };
}

test('every request answers the same natively and in WebAssembly', () => {
  const messages = callMessages();
  const { theirs, differences } = compare(messages);
  assert.deepEqual(differences, []);
  // The set must reach the engine's answers, not only its refusals.
  assert.ok(theirs.some((a) => a.out.startsWith('[{"code":"AL"')));
  assert.ok(theirs.some((a) => a.out === '{"pia":2345.8}'));
  assert.ok(theirs.some((a) => a.out.startsWith('{"error":"Couldn\'t read the input: ')));
});

const salt = Uint8Array.from({ length: 16 }, (_, i) => i + 1);
const nonce = Uint8Array.from({ length: 12 }, (_, i) => 200 + i);
const plain = '{"household":{"people":[{"name":"Zoë 😀"}]},"note":"line\nbreak"}';
const seal = (id, pass) => ({
  id, method: 'vault_seal', label: `seal with ${JSON.stringify(pass)}`,
  args: { plain, pass, salt, nonce },
});
const sealing = () => [seal(1, 'correct horse'), seal(2, 'seven77'), seal(3, 'ççççççç')];

// Opening `file`, sealed with "correct horse", in the ways that fail too.
function opening(file) {
  const changed = file.replace(/\n([A-Za-z0-9+/])/, (_, c) => `\n${c === 'A' ? 'B' : 'A'}`);
  const open = (id, label, args) => ({ id, method: 'vault_open', label, args });
  return [
    open(1, 'open', { file, pass: 'correct horse' }),
    open(2, 'open with a wrong passphrase', { file, pass: 'correct horsf' }),
    open(3, 'open a changed body', { file: changed, pass: 'correct horse' }),
    open(4, 'open a text that is no sealed file', { file: 'hello', pass: 'correct horse' }),
    { id: 5, method: 'vault_forget', label: 'forget' },
    open(6, 'open after forgetting', { file: file.replace('\n', '\r\n'), pass: 'correct horse' }),
  ];
}

test('sealed files: the same bytes from the same salt and nonce, opened on either side', () => {
  const { theirs, differences } = compare(sealing());
  assert.deepEqual(differences, []);
  const sealed = JSON.parse(theirs[0].out);
  assert.equal(sealed.ok, true);
  assert.match(JSON.parse(theirs[1].out).error, /at least 8 characters/);
  const opened = opening(sealed.file);
  assert.deepEqual(compare(opened).differences, []);
  assert.deepEqual(JSON.parse(handle(engine, opened[0]).out), { ok: true, plain });
});

// The real page in the test host's window under Xvfb, driven by
// src/tests/lane_window_driver.js: its report and the lanes' answers.
async function runWindow(messages) {
  const out = mkdtempSync(join(tmpdir(), 'kestrova-lanes-'));
  after(() => rmSync(out, { recursive: true, force: true }));
  const home = join(out, 'home');
  for (const folder of ['open', 'saved', 'run', home]) mkdirSync(join(out, folder), { recursive: true, mode: 0o700 });
  mkdirSync(home, { recursive: true });
  const tom = households.tom;
  writeFileSync(join(out, 'open', 'requests.json'),
    JSON.stringify({ messages, full: { household: tom, effort: 'full' } }));
  const host = spawn('xvfb-run', ['-a', '-s', '-screen 0 1280x900x24', 'dbus-run-session', '--', windowHost], {
    env: {
      ...process.env, KESTROVA_TEST_OUT: out, KESTROVA_TEST_DRIVER: join(root, 'src/tests/lane_window_driver.js'),
      HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
      XDG_CONFIG_HOME: join(home, 'config'), XDG_RUNTIME_DIR: join(out, 'run'), NO_AT_BRIDGE: '1',
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  host.stdout.on('data', (d) => (log += d));
  host.stderr.on('data', (d) => (log += d));
  const timer = setTimeout(() => host.kill('SIGTERM'), 240_000);
  const status = await new Promise((resolve) => host.on('close', (code, signal) => resolve(signal || code)));
  clearTimeout(timer);
  const read = (name) => (existsSync(join(out, name)) ? JSON.parse(readFileSync(join(out, name), 'utf8')) : null);
  const report = read('report.json');
  assert.ok(report, `the window left no report (status ${status}); its output:\n${log}`);
  return { status, log, report: report.page, answers: read('saved/answers.json') };
}

const windowHost = join(buildDir(), 'src', 'tests', 'kestrova-test-page-host');
const noWindow = !existsSync(windowHost) ? `${windowHost} is not built`
  : spawnSync('sh', ['-c', 'command -v xvfb-run']).status !== 0 ? 'xvfb-run is missing' : false;
let windowRun;

test('the desktop window\'s native lanes answer every request as the WebAssembly module does', { skip: noWindow }, async () => {
  // The sealed file to open is the module's own.
  const sealed = JSON.parse(handle(engine, sealing()[0]).out).file;
  const messages = [...callMessages(), ...sealing(), ...opening(sealed)].map((m, i) => ({ ...m, id: i + 1 }));
  windowRun = runWindow(messages.map((m) => {
    const { label, ...message } = wire(m);
    return message;
  }));
  const { answers } = await windowRun;
  assert.equal(answers?.length, messages.length, 'the window saved an answer to every request');
  const byId = new Map(answers.map((a) => [a.id, a]));
  const differences = [];
  for (const message of messages) {
    const ours = handle(engine, message);
    const theirs = byId.get(message.id) || {};
    if (ours.ok !== theirs.ok || ours.out !== theirs.out)
      differences.push(`${message.label}: wasm ${JSON.stringify((ours.out ?? ours.error).slice(0, 80))}` +
        ` window ${JSON.stringify(String(theirs.out ?? theirs.error).slice(0, 80))}`);
  }
  assert.deepEqual(differences, []);
});

test('the window\'s lanes: failures are sentences, and a reload during a full plan leaves working lanes', { skip: noWindow }, async (t) => {
  assert.ok(windowRun, 'the window ran with the test before');
  const { status, log, report } = await windowRun;
  for (const c of report.checks) t.diagnostic(`${c.ok ? 'ok' : 'not ok'} - ${c.name}: ${c.detail.slice(0, 100)}`);
  const failed = report.checks.filter((c) => !c.ok).map((c) => `${c.name}: ${c.detail}`);
  assert.deepEqual(failed, []);
  assert.ok(report.checks.length >= 7, JSON.stringify(report.checks));
  assert.equal(status, 0, log);
});

test('the command-line twin answers like kestrova-engine call', () => {
  const work = mkdtempSync(join(tmpdir(), 'kestrova-twin-'));
  after(() => rmSync(work, { recursive: true, force: true }));
  const file = join(work, 'pia.json');
  writeFileSync(file, '{"salary": 60000, "years": 35}');
  const cases = [
    { args: ['call', 'pia', file] },
    { args: ['call', 'pia'], input: '{"salary": 250000}' },
    { args: ['call', 'states'], input: '{}' },
    { args: ['call', 'Plan'], input: '{}' },
    { args: ['call', 'law'], input: '{"year": 2030.5}' },
    { args: ['call', 'pia', join(work, 'absent.json')] },
    { args: ['call'] },
    { args: ['call', 'pia', file, file] },
    { args: ['sing'] },
  ];
  for (const { args, input = '' } of cases) {
    const ours = spawnSync(process.execPath, [join(root, 'wasm/cli.mjs'), ...args], { input });
    const theirs = spawnSync(nativeCli, args, { input });
    const label = args.join(' ');
    assert.equal(ours.status, theirs.status, label);
    assert.equal(ours.stdout.toString(), theirs.stdout.toString(), label);
  }
});
