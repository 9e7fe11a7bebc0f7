// Drives the real page in the window to see that closing it asks first when
// the user's own numbers would be lost: types a figure of the user's own,
// asks to close and answers "Go back", checks the page is still there and
// reports; the test host then closes the window the same way, is asked
// again and answers "close".
(() => {
  "use strict";
  if (window.kestrovaDriver || location.protocol !== "kestrova:") return;
  window.kestrovaDriver = true;

  const host = window.KestrovaHost;
  const checks = [];
  const check = (name, ok, detail) => checks.push({ name, ok: !!ok, detail: String(detail ?? "") });
  const until = (what, test, seconds) => new Promise((resolve, reject) => {
    const from = performance.now();
    const poll = () => {
      let value;
      try { value = test(); } catch { value = undefined; }
      if (value) resolve(value);
      else if (performance.now() - from > seconds * 1000) reject(new Error(`no ${what} within ${seconds} s`));
      else setTimeout(poll, 20);
    };
    poll();
  });
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  async function run() {
    try {
      await until("first screen", () => window.SV && window.SV.drawn, 30);
      const questions = () => host.invoke("test_close_questions", {});

      location.hash = "#/numbers";
      // Once the screen has settled (it is drawn again when the law arrives).
      await until("the numbers screen", () => window.SV.S.law && document.querySelector("#main .ui-box input"), 30);
      await pause(500);
      const field = document.querySelector("#main .ui-box input");
      field.focus();
      check("a money field has the focus", document.activeElement === field, document.activeElement && document.activeElement.outerHTML);
      field.value = "4000";
      field.dispatchEvent(new Event("input", { bubbles: true }));
      check("typing the user's own figure marks the numbers as held only by the window", window.SV.S.unsaved, field.value);

      await host.invoke("test_close", { answer: "stay" });
      let asked = [];
      for (let tries = 0; tries < 100 && !asked.length; tries += 1) {
        await pause(200);
        asked = await questions();
      }
      check("closing with unsaved numbers asks first", asked.length === 1 && /^Close without keeping your numbers\?/.test(asked[0]), asked.join(" | "));
      await pause(500);
      check("\"Go back\" keeps the window and the numbers", document.getElementById("main") && window.SV.S.unsaved, "");
    } catch (e) {
      check("the run finished", false, e && e.message);
    }
    // The report; the host then asks to close, and the window must close.
    await host.invoke("test_done", { passed: checks.every((c) => c.ok), checks });
  }
  run();
})();
