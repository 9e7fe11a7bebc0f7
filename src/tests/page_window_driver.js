// Drives the real page as a user would: waits for the first screen, opens the
// sample "tom", waits for the quick plan, opens the Form 1040 proof while the
// full plan is worked out, waits for the full plan, seals the
// household into a file with "Seal and save", in the window also reads a
// Form 1040 PDF let go on the documents' drop box, and reports its checks
// and timings. The test host runs it in the desktop window as soon as the
// document exists (the report goes to the host's "test_done" command);
// scripts/measure-page.mjs runs it in Chromium before the page's own scripts
// (the report is left in window.kestrovaDriverReport). Times are
// milliseconds from the document's navigation start unless named otherwise.
(() => {
  "use strict";
  if (window.kestrovaDriver || !/^(kestrova|https?):$/.test(location.protocol)) return;
  window.kestrovaDriver = true;

  const PASSPHRASE = "Tom's test passphrase 2026";
  const host = window.KestrovaHost;
  const desktop = !!(host && typeof host.invoke === "function");
  const now = () => Math.round(performance.now() * 10) / 10;
  const timings = {};
  const checks = [];
  const check = (name, ok, detail) => checks.push({ name, ok: !!ok, detail: String(detail ?? "") });

  const errors = [];
  const violations = [];
  window.addEventListener("error", (e) => errors.push(String(e.message || e.error)));
  window.addEventListener("unhandledrejection", (e) =>
    errors.push("unhandled rejection: " + String((e.reason && e.reason.message) || e.reason)));
  document.addEventListener("securitypolicyviolation", (e) =>
    violations.push(`${e.effectiveDirective || e.violatedDirective} ${e.blockedURI}`));

  // The first drawn screen: the shell's main area holds a screen's heading,
  // timed at the frame that paints it.
  let headingSeen = false;
  const seeMain = () => {
    if (!headingSeen && document.querySelector("#main h1")) {
      headingSeen = true;
      requestAnimationFrame(() => {
        timings.first_screen_ms = now();
        timings.first_screen_at = Math.round(performance.timeOrigin + timings.first_screen_ms);
      });
    }
    return timings.first_screen_ms !== undefined;
  };
  // Started too late to see it (the document was there before the driver).
  timings.first_screen_exact = !document.querySelector("#main h1");
  seeMain();
  if (timings.first_screen_exact) {
    const watch = new MutationObserver(() => headingSeen || seeMain());
    watch.observe(document, { childList: true, subtree: true });
  }

  // Layout shifts and long tasks, where the webview reports them (Chromium).
  const observed = { shifts: [], tasks: [] };
  const observe = (type, keep) => {
    if (!window.PerformanceObserver || !(PerformanceObserver.supportedEntryTypes || []).includes(type)) return false;
    new PerformanceObserver((list) => list.getEntries().forEach(keep)).observe({ type, buffered: true });
    return true;
  };
  const seesShifts = observe("layout-shift", (e) => e.hadRecentInput || observed.shifts.push({ at: e.startTime, value: e.value }));
  const seesTasks = observe("longtask", (e) => observed.tasks.push({ at: e.startTime, ms: e.duration }));
  const shiftUntil = (t) => observed.shifts.filter((e) => e.at <= t).reduce((sum, e) => sum + e.value, 0);
  const longestBetween = (from, to) =>
    observed.tasks.filter((e) => e.at + e.ms >= from && e.at <= to).reduce((top, e) => Math.max(top, e.ms), 0);

  const until = (what, test, seconds) => new Promise((resolve, reject) => {
    const from = performance.now();
    const poll = () => {
      let value;
      try { value = test(); } catch { value = undefined; }
      if (value) resolve(value);
      else if (performance.now() - from > seconds * 1000) reject(new Error(`no ${what} within ${seconds} s`));
      else setTimeout(poll, 10);
    };
    poll();
  });
  const frames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const text = (el) => (el ? el.textContent.replace(/\s+/g, " ").trim() : "");
  const button = (label, root = document) =>
    [...root.querySelectorAll("button")].find((b) => text(b) === label);

  // Watches the plan state between polls: the page's listeners are called on
  // every new result.
  const S = () => window.SV && window.SV.S;
  const seePlans = () => {
    const s = S();
    if (!s || timings.sample_at === undefined) return;
    if (s.rep && timings.quick_ms === undefined) {
      timings.quick_ms = now();
      timings.quick_was_quick = !s.full;
    }
    if (s.rep && s.full && timings.full_ms === undefined) timings.full_ms = now();
  };

  async function sealAndSave() {
    window.SV.saveVault();
    const seal = await until('"Seal and save" button', () => button("Seal and save"), 10);
    const dialog = seal.closest('[role="dialog"], dialog, .modal') || document;
    const fields = [...dialog.querySelectorAll('input[id^="sv-pass-"]')];
    const [first, second] = fields.length >= 2 ? fields
      : [document.getElementById("sv-pass-1"), document.getElementById("sv-pass-2")];
    check("the seal dialog has two passphrase fields", first && second,
      fields.map((f) => f.id).join(", "));
    for (const field of [first, second]) {
      field.focus();
      field.value = PASSPHRASE;
      field.dispatchEvent(new Event("input", { bubbles: true }));
      field.dispatchEvent(new Event("change", { bubbles: true }));
    }
    const pressed = now();
    seal.click();
    const saved = desktop ? "Saved to " : " is in your Downloads folder.";
    let toast;
    try {
      toast = await until(`toast "${saved.trim()}"`,
        () => [...document.querySelectorAll(".toast")].find((t) => text(t).includes(saved)), 50);
    } catch (e) {
      // Say what the dialog shows instead (its message line, the button).
      throw new Error(`${e.message}; the dialog says: ${text(dialog).slice(0, 400)}`);
    }
    timings.seal_ms = Math.round(now() - pressed);
    const said = text(toast);
    check("the toast names the saved .selvane file",
      desktop ? /^Saved to \/.*\/Kestrova Tom and Linda \d{4}-\d\d-\d\d\.selvane$/.test(said)
        : /^Kestrova Tom and Linda \d{4}-\d\d-\d\d\.selvane is in your Downloads folder\.$/.test(said), said);
    check("the seal dialog closes after saving", !document.body.contains(seal), "");
  }

  // In the window: a return let go on the documents' drop box arrives
  // through the host's "dropped_files" (test_drop stands in for the drag),
  // is read by PDF.js under the window's policy and confirmed.
  async function readDroppedReturn() {
    location.hash = "#/numbers/docs";
    const box = await until("the documents drop box", () => document.querySelector("[data-drop]"), 20);
    await host.invoke("test_drop", {});
    const dropped = now();
    box.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() }));
    const card = await until("the confirmation card", () => document.querySelector(".dialog.doc-card"), 60)
      .catch((e) => { throw new Error(`${e.message}; the drop box says: ${text(box)}`); });
    timings.drop_to_card_ms = Math.round(now() - dropped);
    const agi = [...card.querySelectorAll(".doc-row")].find((row) => text(row.querySelector(".field-label")) === "Adjusted gross income");
    check("the dropped return's AGI is read from its form field", agi && agi.querySelector("input").value === "118,450",
      text(card).slice(0, 300));
    button("Confirm and use", card).click();
    check("confirming writes last year's AGI into the household", S().h.prior.agi1 === 118450, JSON.stringify(S().h.prior));
    // The second file dropped is binary, so it comes as Base64; its sentence
    // shows in the box drawn again after confirming.
    const refused = await until("the second file's sentence", () => text(document.querySelector(".drop-failures")), 30)
      .catch((e) => e.message);
    check("the encrypted PDF dropped with it gets its sentence",
      refused === "locked.pdf: It is password-protected. Open it, save a copy without the password, then add that copy.", refused);
  }

  async function run() {
    try {
      await until("first screen (#main)", () => seeMain() && S(), 30);
      check("the first screen is drawn", true, "");
      check(desktop ? "the page knows it is in the desktop window" : "the page knows it is in a browser",
        document.documentElement.classList.contains("desktop") === desktop,
        document.documentElement.className);
      const privacy = text(document.querySelector('button[title="How your numbers stay on this device"]'));
      check("the privacy label says how the page is locked",
        desktop ? privacy === "Air-gapped: no network"
          : ["Private: no connections", "Offline: still working"].includes(privacy), privacy);

      // Start ends when the engine's law has filled in and the fonts are in.
      await until("the engine's law", () => S().law, 60).catch(() => {});
      if (document.fonts) await document.fonts.ready;
      await frames();
      timings.start_settled_ms = now();
      if (seesShifts) timings.start_layout_shift = Math.round(shiftUntil(timings.start_settled_ms) * 1000) / 1000;

      if (window.SV.listeners && typeof window.SV.listeners.add === "function") window.SV.listeners.add(seePlans);
      timings.sample_at = now();
      location.hash = "#/sample/tom";
      // Both plans within 150 s: with the first screen's 30 s and sealing's
      // 50 s the run ends before the test's own limit of 270 s.
      await until("plan", () => (seePlans(), S().rep), 150);
      // A screen's own question while the full plan runs: the Form 1040
      // proof asks for its forms on the screens' lane, which must not wait
      // for the plan.
      if (!S().full) {
        const asked = now();
        location.hash = "#/proof";
        await until("the Form 1040 proof", () => document.querySelector(".proof-body[data-year]"), 60);
        timings.proof_during_full_ms = now() - asked;
        check("the Form 1040 proof fills in while the full plan is still being worked out", !S().full,
          `in ${Math.round(timings.proof_during_full_ms)} ms`);
        // The same question on its own, without the drawing around it.
        const rep = S().rep;
        const sent = now();
        await window.Engine.forms(window.SV.engineInput(S().h), rep.plan, rep.years[0].year, "both");
        if (!S().full) timings.forms_during_full_ms = now() - sent;
      }
      await until("full plan", () => (seePlans(), S().rep && S().full),
        150 - (performance.now() - timings.sample_at) / 1000);
      seePlans();
      timings.sample_to_quick_ms = Math.round(timings.quick_ms - timings.sample_at);
      timings.sample_to_full_ms = Math.round(timings.full_ms - timings.sample_at);
      const s = S();
      check("the sample is loaded", s.h && s.h.ui && s.h.ui.sample === true, JSON.stringify(s.h && s.h.ui));
      check("a quick plan comes before the full one", timings.quick_was_quick, "");
      check("the full plan has a plan, its years and a summary",
        s.rep.plan && Array.isArray(s.rep.years) && s.rep.years.length > 0 && s.rep.summary,
        Object.keys(s.rep).join(", "));
      check("no planning error", !s.error, s.error);
      await frames();
      timings.drawn_ms = now();
      // The historical test's answer is the last to arrive and be drawn.
      await until("the historical test", () => S().bt, 60).catch(() => {});
      await frames();
      if (seesTasks) timings.longest_task_with_answers_ms = longestBetween(timings.sample_at, now());

      await sealAndSave();
      if (desktop) await readDroppedReturn();
    } catch (e) {
      check("the run finished", false, e && e.message ? e.message : e);
    }
    check("no script errors in the page", errors.length === 0, errors.join(" | "));
    check("no content policy violations", violations.length === 0, violations.join(" | "));
    for (const key of Object.keys(timings)) {
      if (typeof timings[key] === "number" && !["first_screen_at", "start_layout_shift"].includes(key)) timings[key] = Math.round(timings[key]);
    }
    const report = { desktop, passed: checks.every((c) => c.ok), checks, timings };
    window.kestrovaDriverReport = report;
    if (desktop) {
      await frames();
      await host.invoke("test_done", report);
    }
  }
  run();
})();
