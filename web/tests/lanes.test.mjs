// The page's engine lanes with stand-in workers: queueing, latest-wins
// replacement, faults, load failures and the failure sentences; and the
// desktop host's native lanes behind the worker interface.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const { createEngine, hostLane, LOAD_FAILED } = createRequire(import.meta.url)(
  '../../dist-desktop/moravel/assets/engine.js',
);

// A worker that records what it is sent and answers when told to.
class StandInWorker {
  constructor() {
    this.posted = [];
    this.terminated = false;
  }
  postMessage(message) {
    this.posted.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  get last() {
    return this.posted.at(-1);
  }
  // Answers the last message it was sent.
  answer(out, ms = 5) {
    this.onmessage({ data: { id: this.last.id, ok: true, out, ms } });
  }
  fault(error) {
    this.onmessage({ data: { id: this.last.id, ok: false, error } });
  }
  loadFailure(message) {
    this.onerror(message === undefined ? { type: 'error' } : { type: 'error', message });
  }
}

function setUp({ failToStart = false } = {}) {
  const workers = [];
  let nextByte = 0;
  const engine = createEngine({
    makeWorker() {
      if (failToStart) throw new Error('Workers are not allowed here.');
      const worker = new StandInWorker();
      workers.push(worker);
      return worker;
    },
    randomBytes: (n) => Uint8Array.from({ length: n }, () => nextByte++),
  });
  return { engine, workers };
}

// How each promise ended, once the microtasks have run.
function outcomes(promises) {
  return Promise.all(
    promises.map((p) =>
      p.then(
        (value) => ({ value }),
        (e) => ({ error: e.message, superseded: e.superseded === true }),
      ),
    ),
  );
}

test('latest wins: waiting requests of the same method are superseded, the running one is not', async () => {
  const { engine, workers } = setUp();
  const running = engine.whatif({}, null, 2027, 1000);
  const waiting = [engine.whatif({}, null, 2027, 2000), engine.whatif({}, null, 2027, 3000)];
  const map = engine.map({}, null, 2027, 'both');
  const last = engine.whatif({}, null, 2027, 4000);
  const [worker] = workers;
  assert.equal(worker.posted.length, 1);

  worker.answer('{"delta":1000}');
  assert.equal(worker.last.method, 'map'); // waiting since before the last whatif
  worker.answer('{"walls":[]}');
  assert.equal(JSON.parse(worker.last.input).delta, 4000);
  worker.answer('{"delta":4000}');

  const ends = await outcomes([running, ...waiting, map, last]);
  assert.deepEqual(ends, [
    { value: { delta: 1000, __ms: 5 } },
    { error: 'superseded', superseded: true },
    { error: 'superseded', superseded: true },
    { value: { walls: [], __ms: 5 } },
    { value: { delta: 4000, __ms: 5 } },
  ]);
});

test('a request without replacement is never superseded by a later one of its method asked with it', async () => {
  const { engine, workers } = setUp();
  const running = engine.pia(60000, 35);
  const statement = engine.statementPia(1966, [{ year: 2024, amount: 90000 }]);
  const salary = engine.pia(70000, 35);
  const [worker] = workers;
  worker.answer('{"pia":1}');
  assert.deepEqual(JSON.parse(worker.last.input), { birth_year: 1966, earnings: [{ year: 2024, amount: 90000 }] });
  worker.answer('{"pia":2,"projected":3}');
  worker.answer('{"pia":3}');
  assert.deepEqual(await outcomes([running, statement, salary]), [
    { value: { pia: 1, __ms: 5 } },
    { value: { pia: 2, projected: 3, __ms: 5 } },
    { value: { pia: 3, __ms: 5 } },
  ]);
});

test('requests without replacement wait their turn and are all answered, in order', async () => {
  const { engine, workers } = setUp();
  const first = engine.forms({}, null, 2026, 'both');
  const second = engine.forms({}, null, 2027, 'a');
  const [worker] = workers;
  assert.deepEqual(worker.posted.map((m) => JSON.parse(m.input).year), [2026]);
  worker.answer('{"year":2026}');
  assert.deepEqual(worker.posted.map((m) => JSON.parse(m.input).year), [2026, 2027]);
  worker.answer('{"year":2027}');
  assert.deepEqual(await outcomes([first, second]), [
    { value: { year: 2026, __ms: 5 } },
    { value: { year: 2027, __ms: 5 } },
  ]);
});

test('answers: the engine\'s error sentence, unreadable text, objects with __ms, arrays', async () => {
  const cases = [
    ['{"error":"That year isn\'t in the plan."}', { error: 'That year isn\'t in the plan.', superseded: false }],
    ['{"error":"', { error: 'The engine sent back something unreadable.', superseded: false }],
    [undefined, { error: 'The engine sent back something unreadable.', superseded: false }],
    ['{"pia":2345.8}', { value: { pia: 2345.8, __ms: 5 } }],
    ['{"error":""}', { value: { error: '', __ms: 5 } }],
    ['17', { value: 17 }],
  ];
  for (const [out, want] of cases) {
    const { engine, workers } = setUp();
    const answer = engine.call('pia', { salary: 1 });
    workers[0].answer(out);
    assert.deepEqual((await outcomes([answer]))[0], want, String(out));
  }
  const { engine, workers } = setUp();
  const states = engine.states();
  workers[0].answer('[{"code":"AL"}]');
  const list = await states;
  assert.deepEqual([...list], [{ code: 'AL' }]);
  assert.equal(list.__ms, 5);
});

test('a fault fails its request with the fault\'s text and a fresh worker serves the lane', async () => {
  for (const [error, sentence] of [
    ['unreachable executed', 'unreachable executed'],
    ['', 'The engine stopped.'],
    [undefined, 'The engine stopped.'],
  ]) {
    const { engine, workers } = setUp();
    const failing = engine.lumpsum({ year: 2025 });
    const next = engine.states();
    workers[0].fault(error);
    assert.equal(workers[0].terminated, true);
    assert.equal(workers.length, 2);
    assert.equal(workers[1].last.method, 'states');
    workers[1].answer('[]');
    const ends = await outcomes([failing, next]);
    assert.deepEqual(ends[0], { error: sentence, superseded: false });
    assert.deepEqual([...ends[1].value], []);
  }
});

test('a worker that fails to load rejects the lane\'s jobs and the next request starts a fresh one', async () => {
  for (const [message, sentence] of [
    ['Uncaught NetworkError: the script failed to load.', 'Uncaught NetworkError: the script failed to load.'],
    [undefined, LOAD_FAILED],
    ['', LOAD_FAILED],
  ]) {
    const { engine, workers } = setUp();
    const other = engine.plan({}, null, 'quick');
    const jobs = [engine.states(), engine.forms({}, null, 2026), engine.lumpsum({})];
    workers[1].loadFailure(message);
    assert.equal(workers[1].terminated, true);
    const ends = await outcomes(jobs);
    assert.deepEqual(ends, jobs.map(() => ({ error: sentence, superseded: false })));

    const again = engine.states();
    assert.equal(workers.length, 3);
    workers[2].answer('[]');
    assert.deepEqual([...(await again)], []);
    // The other lane never noticed.
    workers[0].answer('{"plan":{}}');
    assert.deepEqual(await other, { plan: {}, __ms: 5 });
  }
  assert.match(LOAD_FAILED, /^The planning engine didn\u2019t load, perhaps because the connection dropped\. Try again\.$/);

  const { engine } = setUp({ failToStart: true });
  assert.deepEqual(await outcomes([engine.states()]), [
    { error: 'Workers are not allowed here.', superseded: false },
  ]);
});

test('answers from elsewhere settle nothing: a stray number, a replaced worker', async () => {
  const { engine, workers } = setUp();
  const first = engine.states();
  const [worker] = workers;
  worker.onmessage({ data: { id: 999, ok: true, out: '[]', ms: 1 } });
  const second = engine.states();
  assert.equal(worker.posted.length, 1); // the first still runs
  worker.fault('boom');
  const replaced = workers[1];
  worker.onmessage({ data: { id: replaced.last.id, ok: true, out: '[1]', ms: 1 } });
  replaced.answer('[2]');
  const ends = await outcomes([first, second]);
  assert.deepEqual(ends[0], { error: 'boom', superseded: false });
  assert.deepEqual([...ends[1].value], [2]);
});

test('lanes run side by side and share one sequence of numbers', () => {
  const { engine, workers } = setUp();
  engine.plan({ a: 1 }, null, 'quick');
  engine.backtest({ a: 1 }, { draw: [] });
  engine.guardrails({ a: 1 }, null);
  engine.compare([{ a: 1 }]);
  engine.states();
  engine.forget();
  assert.equal(workers.length, 6);
  assert.deepEqual(workers.map((w) => w.last.id), [1, 2, 3, 4, 5, 6]);
});

test('the named operations send their records and arguments to their lanes', () => {
  const { engine, workers } = setUp();
  const h = { state: 'TX' };
  const p = { draw: [1] };
  const lane = {};
  const sent = (name, run) => {
    const before = workers.map((w) => w.posted.length);
    run();
    const index = workers.findIndex((w, i) => w.posted.length > (before[i] ?? 0));
    lane[name] = index;
    const message = workers[index].last;
    workers[index].answer('{}'); // frees the lane for the next case
    return message;
  };
  const cases = [
    ['plan', () => engine.plan(h, null, 'quick'), { method: 'plan', input: { household: h, warm: null, effort: 'quick' } }],
    ['backtest', () => engine.backtest(h, p), { method: 'backtest', input: { household: h, plan: p } }],
    ['guardrails', () => engine.guardrails(h, p), { method: 'guardrails', input: { household: h, plan: p } }],
    ['compare', () => engine.compare([h]), { method: 'compare', input: { variants: [h], effort: 'quick' } }],
    ['compare elsewhere', () => engine.compare([h], 'full', 'cmp2'), { method: 'compare', input: { variants: [h], effort: 'full' } }],
    ['forms', () => engine.forms(h, p, 2027, 'a'), { method: 'forms', input: { household: h, plan: p, year: 2027, who: 'a' } }],
    ['whatif', () => engine.whatif(h, p, 2027, 500), { method: 'whatif', input: { household: h, plan: p, year: 2027, delta: 500, field: 'draw' } }],
    ['map', () => engine.map(h, p, 2027, 'b'), { method: 'map', input: { household: h, plan: p, year: 2027, who: 'b' } }],
    ['lumpsum', () => engine.lumpsum({ year: 2025 }), { method: 'lumpsum', input: { lump: { year: 2025 } } }],
    ['states', () => engine.states(), { method: 'states', input: {} }],
    ['playbook', () => engine.playbook(h, p), { method: 'playbook', input: { household: h, plan: p } }],
    ['law', () => engine.law(), { method: 'law', input: {} }],
    ['pia', () => engine.pia(60000, 30), { method: 'pia', input: { salary: 60000, years: 30 } }],
    ['no record', () => engine.call('law'), { method: 'law', input: {} }],
    ['seal', () => engine.seal('text', 'passphrase'), {
      method: 'vault_seal', input: {},
      args: { plain: 'text', pass: 'passphrase', salt: Uint8Array.from({ length: 16 }, (_, i) => i), nonce: Uint8Array.from({ length: 12 }, (_, i) => 16 + i) },
    }],
    ['seal with a salt', () => engine.seal('text', 'passphrase', new Uint8Array(16).fill(9)), {
      method: 'vault_seal', input: {},
      args: { plain: 'text', pass: 'passphrase', salt: new Uint8Array(16).fill(9), nonce: Uint8Array.from({ length: 12 }, (_, i) => 28 + i) },
    }],
    ['open', () => engine.open('SELVANE-1\n', 'passphrase'), { method: 'vault_open', input: {}, args: { file: 'SELVANE-1\n', pass: 'passphrase' } }],
    ['forget', () => engine.forget(), { method: 'vault_forget', input: {} }],
  ];
  for (const [name, run, want] of cases) {
    const message = sent(name, run);
    const got = { method: message.method, input: JSON.parse(message.input) };
    if (message.args) got.args = message.args;
    assert.deepEqual(got, want, name);
  }
  const laneOf = (name) => lane[name];
  const groups = [
    ['plan'], ['backtest'], ['guardrails'], ['compare'], ['compare elsewhere'],
    ['forms', 'whatif', 'map', 'lumpsum', 'states', 'law', 'pia', 'playbook', 'no record'],
    ['seal', 'seal with a salt', 'open', 'forget'],
  ];
  const seen = groups.map((names) => new Set(names.map(laneOf)));
  assert.ok(seen.every((s) => s.size === 1), 'each group shares one lane');
  assert.equal(new Set(seen.map((s) => [...s][0])).size, groups.length, 'groups do not share');
  assert.equal(engine.rand(5).length, 5);
});

test('the state table can be asked on a named lane, which starts that lane\'s engine', async () => {
  const workers = [];
  const engine = createEngine({ makeWorker: () => workers.push(new StandInWorker()) && workers.at(-1), randomBytes: (n) => new Uint8Array(n) });
  const table = engine.states('main');
  assert.equal(workers.length, 1);
  assert.equal(workers[0].last.method, 'states');
  workers[0].answer('[{"code":"AL"}]');
  assert.equal((await table)[0].code, 'AL');
  engine.plan({}, null, 'quick');
  assert.equal(workers.length, 1, 'the plan runs on the lane the table started');
});

test("cancelling a lane ends its worker, rejects its running and waiting requests, and leaves other lanes alone; the next request starts afresh", async () => {
  const { engine, workers } = setUp();
  const opening = engine.open('SELVANE-1\n{}\n', 'passphrase');
  const forgetting = engine.forget();
  const pia = engine.pia(60000, 35);
  const [vault, aux] = workers;
  engine.cancel('vault', 'Opening was cancelled.');
  engine.cancel('nowhere'); // a lane never used: nothing to do
  assert.equal(vault.terminated, true);
  assert.equal(aux.terminated, false);
  // A late answer from the ended worker counts for nothing.
  vault.answer('{"ok":true,"plain":"{}"}');
  aux.answer('{"pia":1}');
  const again = engine.open('SELVANE-1\n{}\n', 'passphrase');
  assert.equal(workers.length, 3);
  workers[2].answer('{"ok":true,"plain":"{}"}');
  assert.deepEqual(await outcomes([opening, forgetting, pia, again]), [
    { error: 'Opening was cancelled.', superseded: false },
    { error: 'Opening was cancelled.', superseded: false },
    { value: { pia: 1, __ms: 5 } },
    { value: { ok: true, plain: '{}', __ms: 5 } },
  ]);
});

// The host's "lane" command stood in for: every invocation waits until the
// test settles it.
function setUpHost() {
  const invoked = [];
  const invoke = (command, args) =>
    new Promise((resolve, reject) => invoked.push({ command, args, resolve, reject }));
  const engine = createEngine({
    makeWorker: (name) => hostLane(invoke, name),
    randomBytes: (n) => new Uint8Array(n).fill(7),
  });
  return { engine, invoked };
}

test('native lanes: the host answers as a worker does, per lane, byte arrays as lists', async () => {
  const { engine, invoked } = setUpHost();
  const plan = engine.plan({ people: [] }, null, 'quick');
  const states = engine.states();
  const seal = engine.seal('plain', 'pass words', Uint8Array.of(1, 2));
  assert.deepEqual(invoked.map((i) => [i.command, i.args.lane, i.args.message.method]), [
    ['lane', 'main', 'plan'],
    ['lane', 'aux', 'states'],
    ['lane', 'vault', 'vault_seal'],
  ]);
  assert.deepEqual(invoked[2].args.message.args, {
    plain: 'plain', pass: 'pass words', salt: [1, 2], nonce: Array(12).fill(7),
  });
  const answer = (i, out) => invoked[i].resolve({ id: invoked[i].args.message.id, ok: true, out, ms: 3 });
  answer(0, '{"plan":1}');
  answer(1, '{"error":"No such state."}');
  invoked[2].resolve({ id: invoked[2].args.message.id, ok: false, error: 'The engine couldn\u2019t finish this request.' });
  assert.deepEqual(await outcomes([plan, states, seal]), [
    { value: { plan: 1, __ms: 3 } },
    { error: 'No such state.', superseded: false },
    { error: 'The engine couldn\u2019t finish this request.', superseded: false },
  ]);
});

test('native lanes: a refused command fails the lane with its sentence; a terminated lane hears nothing', async () => {
  const { engine, invoked } = setUpHost();
  const first = engine.forms({}, {}, 2026, 'both');
  const second = engine.forms({}, {}, 2027, 'both');
  invoked[0].reject('The engine has too many requests waiting.');
  assert.deepEqual(await outcomes([first, second]), [
    { error: 'The engine has too many requests waiting.', superseded: false },
    { error: 'The engine has too many requests waiting.', superseded: false },
  ]);
  // The next request starts the lane afresh.
  const third = engine.forms({}, {}, 2028, 'both');
  invoked[1].resolve({ id: invoked[1].args.message.id, ok: true, out: '{"year":2028}', ms: 1 });
  assert.deepEqual(await outcomes([third]), [{ value: { year: 2028, __ms: 1 } }]);

  const heard = [];
  const lane = hostLane((command, args) => new Promise((resolve, reject) =>
    invoked.push({ command, args, resolve, reject })), 'aux');
  lane.onmessage = (event) => heard.push(event.data);
  lane.onerror = (event) => heard.push(event.message);
  lane.postMessage({ id: 1, method: 'states', input: '{}' });
  lane.postMessage({ id: 2, method: 'law', input: '{}' });
  lane.terminate();
  invoked.at(-2).resolve({ id: 1, ok: true, out: '[]', ms: 1 });
  invoked.at(-1).reject('The app gave no answer.');
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(heard, []);
});
