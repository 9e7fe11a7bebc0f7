// The WebAssembly module answers every request byte for byte as the native
// engine does: requests through `call`, sealed files with a fixed salt and
// nonce, and the command-line twin against kestrova-engine.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { buildDir, handle, loadEngine } from '../node-engine.mjs';
import { callMessages } from './requests.mjs';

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

test('sealed files: the same bytes from the same salt and nonce, opened on either side', () => {
  const salt = Uint8Array.from({ length: 16 }, (_, i) => i + 1);
  const nonce = Uint8Array.from({ length: 12 }, (_, i) => 200 + i);
  const plain = '{"household":{"people":[{"name":"Zoë 😀"}]},"note":"line\nbreak"}';
  const seal = (id, pass) => ({
    id, method: 'vault_seal', label: `seal with ${JSON.stringify(pass)}`,
    args: { plain, pass, salt, nonce },
  });
  const sealing = [seal(1, 'correct horse'), seal(2, 'seven77'), seal(3, 'ççççççç')];
  const { theirs, differences } = compare(sealing);
  assert.deepEqual(differences, []);
  const sealed = JSON.parse(theirs[0].out);
  assert.equal(sealed.ok, true);
  assert.match(JSON.parse(theirs[1].out).error, /at least 8 characters/);

  const file = sealed.file;
  const changed = file.replace(/\n([A-Za-z0-9+/])/, (_, c) => `\n${c === 'A' ? 'B' : 'A'}`);
  const open = (id, label, args) => ({ id, method: 'vault_open', label, args });
  const opening = [
    open(1, 'open', { file, pass: 'correct horse' }),
    open(2, 'open with a wrong passphrase', { file, pass: 'correct horsf' }),
    open(3, 'open a changed body', { file: changed, pass: 'correct horse' }),
    open(4, 'open a text that is no sealed file', { file: 'hello', pass: 'correct horse' }),
    { id: 5, method: 'vault_forget', label: 'forget' },
    open(6, 'open after forgetting', { file: file.replace('\n', '\r\n'), pass: 'correct horse' }),
  ];
  assert.deepEqual(compare(opening).differences, []);
  assert.deepEqual(JSON.parse(handle(engine, opening[0]).out), { ok: true, plain });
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
