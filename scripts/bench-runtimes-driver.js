// The page side of scripts/bench-runtimes.mjs: runs lane messages in a lane
// made as the page makes its own (the page's engine's worker maker: a
// worker started from worker.js with the page's build tag, or in the desktop
// window the host's native lane; a page without one gets a worker made here
// the same way), and answers {id, ok, sha256, ms, lane}: the lane's answer
// with its text as a digest, and which kind of lane answered.
// A message with `fresh` set is answered by a new worker, and the answer
// carries `start_ms`: from creating the worker to its answer, less the
// engine's time. In headless Chromium the benchmark calls
// window.kestrovaBench.run(message); in the desktop window (the test host
// runs this script in the page) messages come as files through the test
// build's scripted "open_text" and answers go back through "save_text".
(() => {
  "use strict";
  if (window.kestrovaBench || !/^(kestrova|https?):$/.test(location.protocol)) return;

  const workerUrl = () => {
    const engine = document.querySelector('script[src*="/assets/engine.js"]');
    if (!engine) throw new Error("the page has no /assets/engine.js script to take the build tag from");
    return engine.src.replace("/assets/engine.js", "/assets/worker.js");
  };

  let worker = null;
  const waiting = new Map();
  const failAll = (message) => {
    for (const { reject } of waiting.values()) reject(new Error(message));
    waiting.clear();
  };
  const host = window.KestrovaHost;
  const native = () => !!(host && host.lanes === true && window.Engine && window.Engine.makeWorker);
  function current() {
    if (worker) return worker;
    worker = window.Engine && window.Engine.makeWorker ? window.Engine.makeWorker("bench") : new Worker(workerUrl());
    worker.onmessage = (event) => {
      const job = waiting.get(event.data.id);
      waiting.delete(event.data.id);
      if (job) job.resolve(event.data);
    };
    worker.onerror = (event) => {
      failAll(`the worker failed: ${event.message || "no message"}`);
      worker = null;
    };
    return worker;
  }
  const post = (message) => new Promise((resolve, reject) => {
    waiting.set(message.id, { resolve, reject });
    current().postMessage(message);
  });

  // The answer's text goes back as its SHA-256 (hex), which is all the
  // benchmark compares: a plan is hundreds of kilobytes.
  async function digested({ out, ...answer }) {
    answer.lane = native() ? "native lane" : "worker";
    if (typeof out !== "string") return answer;
    const hash = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(out));
    return { ...answer, sha256: [...new Uint8Array(hash)].map((b) => b.toString(16).padStart(2, "0")).join("") };
  }

  async function run({ fresh, ...message }) {
    if (!fresh) return digested(await post(message));
    if (worker) worker.terminate();
    worker = null;
    failAll("the worker was replaced");
    const created = performance.now();
    const answer = await post(message);
    return digested({ ...answer, start_ms: performance.now() - created - (answer.ms || 0) });
  }
  window.kestrovaBench = { run };

  // The benchmark leaves one message at a time, named by its sequence
  // number; a name already answered is the same message seen again.
  let answered = "";
  async function poll(host) {
    let next = null;
    try {
      next = await host.invoke("open_text", { extensions: [] });
    } catch (e) {
      next = null;
    }
    if (!next || next[0] === answered) {
      setTimeout(() => poll(host), 50);
      return;
    }
    const [name, text] = next;
    answered = name;
    const message = JSON.parse(text);
    if (message.stop) {
      await host.invoke("test_done", { passed: true, checks: [] });
      return;
    }
    let answer;
    try {
      answer = await run(message);
    } catch (e) {
      answer = { id: message.id, ok: false, error: String((e && e.message) || e) };
    }
    await host.invoke("save_text", { name, text: JSON.stringify(answer) });
    poll(host);
  }
  // The bridge is there once the document is: this script may run before it.
  const begin = () => {
    const host = window.KestrovaHost;
    if (host && typeof host.invoke === "function") poll(host);
  };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", begin);
  else begin();
})();
