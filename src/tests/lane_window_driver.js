// Drives the page's native engine lanes in the desktop window for
// wasm/tests/parity.test.mjs. The test host runs it in every document of the
// real page. The first document reads the messages of OUT/open/ (the test
// build's open dialog), answers them through the page's own lanes (two lanes
// taking turns, so that two threads answer at once) and saves the answers as
// answers.json; then it checks requests that fail, starts a full plan and
// reloads the page while the plan runs. The reloaded document checks that its
// lanes answer, and reports through "test_done".
(() => {
  "use strict";
  if (window.laneDriver || location.protocol !== "kestrova:") return;
  window.laneDriver = true;

  const host = window.KestrovaHost;
  const checks = [];
  const check = (name, ok, detail) => checks.push({ name, ok: !!ok, detail: String(detail ?? "") });
  const STAGE = "kestrova-lane-driver";

  const until = (what, test, seconds) => new Promise((resolve, reject) => {
    const from = performance.now();
    const poll = () => {
      const value = test();
      if (value) resolve(value);
      else if (performance.now() - from > seconds * 1000) reject(new Error(`no ${what} within ${seconds} s`));
      else setTimeout(poll, 10);
    };
    poll();
  });
  const failureOf = (promise) => promise.then(
    (value) => `answered ${JSON.stringify(value).slice(0, 100)}`,
    (e) => String(e && e.message));

  // One message after another on `lane`, answered as the worker's protocol says.
  function answerAll(lane, messages) {
    const answers = [];
    return new Promise((resolve) => {
      const next = () => {
        if (answers.length === messages.length) return resolve(answers);
        lane.postMessage(messages[answers.length]);
      };
      lane.onmessage = (event) => {
        answers.push(event.data);
        next();
      };
      lane.onerror = (event) => {
        answers.push({ id: messages[answers.length].id, ok: false, error: event.message });
        next();
      };
      next();
    });
  }

  async function first() {
    check("the host answers the page's lanes", host.lanes === true, host.lanes);
    const [, text] = await host.invoke("open_text", { extensions: [] });
    const { messages, full } = JSON.parse(text);
    // Sealing's salt and nonce come as the page has them, as bytes.
    for (const m of messages) {
      if (m.method !== "vault_seal") continue;
      m.args.salt = Uint8Array.from(m.args.salt);
      m.args.nonce = Uint8Array.from(m.args.nonce);
    }
    const lanes = [Engine.makeWorker("parity-a"), Engine.makeWorker("parity-b")];
    const halves = lanes.map((lane, k) => answerAll(lane, messages.filter((_, i) => i % 2 === k)));
    const answers = (await Promise.all(halves)).flat();
    await host.invoke("save_text", { name: "answers.json", text: JSON.stringify(answers) });

    // Failures reject the request with one sentence; the lane serves on.
    check("an engine error is the request's sentence",
      /^Couldn't read the input: /.test(await failureOf(Engine.call("law", { year: 2030.5 }))),
      await failureOf(Engine.call("law", { year: 2030.5 })));
    const unreadable = await failureOf(Engine.call("vault_seal", null, { lane: "vault", args: { salt: "salt" } }));
    check("a request the engine can't read is a sentence", unreadable === "The page sent the engine a request it couldn't read.", unreadable);
    const rows = await Engine.call("states", {}, { lane: "vault" });
    check("the lane answers after a failure", Array.isArray(rows) && rows.length > 50, JSON.stringify(rows).slice(0, 100));
    const refused = await failureOf(Engine.call("states", {}, { lane: "x".repeat(40) }));
    check("the host refuses a lane without a usable name", refused === "The page named no engine lane.", refused);

    // A full plan the page will not wait for.
    const running = Engine.call("plan", full, { lane: "main" });
    running.catch(() => {});
    await new Promise((resolve) => setTimeout(resolve, 300));
    sessionStorage.setItem(STAGE, JSON.stringify({ checks, full }));
    location.reload();
  }

  async function reloaded(before) {
    checks.push(...before.checks);
    const asked = performance.now();
    const [law, rows] = await Promise.all([Engine.law("main"), Engine.states("main")]);
    const took = Math.round(performance.now() - asked);
    check("after a reload during a full plan, the new page's lanes answer", law && Array.isArray(rows),
      `in ${took} ms`);
    const plan = await Engine.call("plan", { ...before.full, effort: "quick" }, { lane: "main" }).then(
      (value) => value, (e) => ({ error: e.message }));
    check("and plan", plan && plan.plan && plan.summary, JSON.stringify(plan).slice(0, 100));
    return { law_and_states_after_reload_ms: took };
  }

  async function run() {
    let timings = {};
    try {
      await until("the page's engine", () => window.Engine && document.readyState !== "loading", 30);
      const before = sessionStorage.getItem(STAGE);
      if (!before) return await first();
      sessionStorage.removeItem(STAGE);
      timings = await reloaded(JSON.parse(before));
    } catch (e) {
      check("the run finished", false, e && e.message ? e.message : e);
    }
    await host.invoke("test_done", { passed: checks.every((c) => c.ok), checks, timings });
  }
  run();
})();
