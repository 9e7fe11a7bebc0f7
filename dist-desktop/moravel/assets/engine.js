// The page's engine lanes: background workers, each holding its own engine
// instance and running one request at a time from its queue. Different lanes
// run at the same time, so a long search never delays a quick question.
// Every request returns a promise that settles with the engine's answer or
// rejects with a sentence meant for the user.
'use strict';

(function (scope) {
  const LOAD_FAILED =
    'The planning engine didn\u2019t load, perhaps because the connection dropped. Try again.';
  const UNREADABLE = 'The engine sent back something unreadable.';
  const STOPPED = 'The engine stopped.';

  function superseded() {
    const failure = new Error('superseded');
    failure.superseded = true;
    return failure;
  }

  // A lane answered by the desktop host's native engine, with a worker's
  // interface: each message goes to the host's "lane" command, which runs it
  // on that lane's own thread and answers as the worker does ({id, ok, out,
  // ms}); a failure of the command itself is the lane's error event. After
  // terminate() its answers are ignored (the host may still finish the
  // request it runs).
  function hostLane(invoke, name) {
    let stopped = false;
    const lane = {
      onmessage: null,
      onerror: null,
      postMessage(message) {
        invoke('lane', { lane: name, message: plainMessage(message) }).then(
          (reply) => stopped || !lane.onmessage || lane.onmessage({ data: reply }),
          (sentence) => stopped || !lane.onerror || lane.onerror({ message: String(sentence) }),
        );
      },
      terminate() {
        stopped = true;
      },
    };
    return lane;
  }

  // The host reads messages as JSON, where byte arrays must be lists.
  function plainMessage(message) {
    if (!message.args) return message;
    const args = {};
    for (const [key, value] of Object.entries(message.args))
      args[key] = value instanceof Uint8Array ? Array.from(value) : value;
    return { ...message, args };
  }

  // makeWorker(laneName) gives a new worker (anything with postMessage,
  // terminate, onmessage and onerror); randomBytes(n) gives n
  // cryptographically random bytes.
  function createEngine({ makeWorker, randomBytes }) {
    const lanes = new Map();
    let sequence = 0;

    function laneNamed(name) {
      let lane = lanes.get(name);
      if (!lane) {
        lane = { name, worker: null, running: null, queue: [] };
        lanes.set(name, lane);
        startWorker(lane);
      }
      return lane;
    }

    function startWorker(lane) {
      let worker;
      try {
        worker = makeWorker(lane.name);
      } catch (e) {
        failLane(lane, e && e.message);
        return;
      }
      worker.onmessage = (event) => answered(lane, worker, event.data);
      worker.onerror = (event) => {
        if (event && event.preventDefault) event.preventDefault();
        if (lane.worker !== worker) return;
        worker.terminate();
        failLane(lane, event && event.message);
      };
      lane.worker = worker;
    }

    // A worker that cannot load or run: every job of the lane fails and the
    // next request starts a fresh worker.
    function failLane(lane, message) {
      const jobs = lane.running ? [lane.running, ...lane.queue] : lane.queue;
      lane.worker = null;
      lane.running = null;
      lane.queue = [];
      for (const job of jobs) job.reject(new Error(message || LOAD_FAILED));
    }

    function answered(lane, worker, reply) {
      const job = lane.running;
      // Only the running job's answer from the lane's current worker counts.
      if (lane.worker !== worker || !job || !reply || reply.id !== job.id) return;
      lane.running = null;
      if (reply.ok) {
        settle(job, reply);
      } else {
        job.reject(new Error(reply.error || STOPPED));
        // A fault may have left the engine unusable: replace the worker.
        worker.terminate();
        startWorker(lane);
      }
      pump(lane);
    }

    function settle(job, reply) {
      let value;
      try {
        value = JSON.parse(reply.out);
      } catch {
        job.reject(new Error(UNREADABLE));
        return;
      }
      if (value && value.error) {
        job.reject(new Error(String(value.error)));
        return;
      }
      if (value && typeof value === 'object') value.__ms = reply.ms;
      job.resolve(value);
    }

    function pump(lane) {
      if (lane.running || lane.queue.length === 0) return;
      if (!lane.worker) startWorker(lane);
      if (!lane.worker) return; // failLane has rejected the queue
      lane.running = lane.queue.shift();
      lane.worker.postMessage(lane.running.message);
    }

    // Queues `method` with the request record on a lane. Options: lane
    // ("aux"), replace (reject waiting requests of the same method, asked
    // with replace too, as superseded), args (of the sealing entry points).
    function call(method, record, options) {
      const { lane: name = 'aux', replace = false, args } = options || {};
      const lane = laneNamed(name);
      return new Promise((resolve, reject) => {
        const id = ++sequence;
        const message = { id, method, input: record == null ? '{}' : JSON.stringify(record) };
        if (args !== undefined) message.args = args;
        if (replace) {
          lane.queue = lane.queue.filter((job) => {
            if (job.method !== method || !job.replace) return true;
            job.reject(superseded());
            return false;
          });
        }
        lane.queue.push({ id, method, replace, message, resolve, reject });
        pump(lane);
      });
    }

    // Stops a lane at once: its worker is ended, its running and waiting
    // requests reject with `sentence`, and the next request starts a fresh
    // worker. For work the user chose to stop, such as a slow key check.
    function cancel(name, sentence) {
      const lane = lanes.get(name);
      if (!lane) return;
      if (lane.worker) lane.worker.terminate();
      failLane(lane, sentence || STOPPED);
    }

    const latest = (lane) => ({ lane, replace: true });
    return {
      call,
      cancel,
      plan: (household, warm, effort) =>
        call('plan', { household, warm: warm || null, effort }, latest('main')),
      backtest: (household, plan) => call('backtest', { household, plan }, latest('hist')),
      forms: (household, plan, year, who) => call('forms', { household, plan, year, who }),
      whatif: (household, plan, year, delta, field) =>
        call('whatif', { household, plan, year, delta, field: field || 'draw' }, latest('aux')),
      compare: (variants, effort, lane) =>
        call('compare', { variants, effort: effort || 'quick' }, latest(lane || 'cmp')),
      lumpsum: (lump) => call('lumpsum', { lump }),
      guardrails: (household, plan) => call('guardrails', { household, plan }, latest('hist2')),
      map: (household, plan, year, who) =>
        call('map', { household, plan, year, who }, latest('aux')),
      // The state table; asked on the plan's lane first thing, it also starts
      // that lane's engine while the user is still reading.
      states: (lane) => call('states', {}, { lane: lane || 'aux' }),
      // The base year's law figures, asked beside the state table.
      law: (lane) => call('law', {}, { lane: lane || 'aux' }),
      // A benefit estimated from a career's average salary.
      pia: (salary, years) => call('pia', { salary, years }, latest('aux')),
      // The benefit worked out from a statement's earnings record.
      statementPia: (birthYear, earnings) => call('pia', { birth_year: birthYear, earnings }),
      playbook: (household, plan) => call('playbook', { household, plan }),
      seal: (plain, pass, salt) =>
        call('vault_seal', null, {
          lane: 'vault',
          args: { plain, pass, salt: salt || randomBytes(16), nonce: randomBytes(12) },
        }),
      open: (file, pass) => call('vault_open', null, { lane: 'vault', args: { file, pass } }),
      forget: () => call('vault_forget', null, { lane: 'vault' }),
      rand: (n) => randomBytes(n),
      // The lanes' worker maker, so that the benchmark times the page's own lanes.
      makeWorker,
    };
  }

  if (typeof module === 'object' && module.exports) {
    module.exports = { createEngine, hostLane, LOAD_FAILED };
    return;
  }

  // The worker script sits beside this one and carries the same build tag.
  const script = scope.document && scope.document.currentScript;
  const here = new URL(script && script.src ? script.src : '/assets/engine.js', scope.location.href);
  const workerUrl = new URL('worker.js' + here.search, here).href;
  // The desktop window's host runs the engine natively, faster than the
  // WebAssembly workers a browser gets.
  const host = scope.KestrovaHost;
  const native = !!(host && host.lanes === true && typeof host.invoke === 'function');
  scope.Engine = createEngine({
    makeWorker: native ? (name) => hostLane(host.invoke, name) : () => new scope.Worker(workerUrl),
    randomBytes: (n) => scope.crypto.getRandomValues(new Uint8Array(n)),
  });
})(typeof window === 'object' ? window : globalThis);
