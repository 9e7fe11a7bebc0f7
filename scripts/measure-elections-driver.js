// Drives "Big decisions" for scripts/measure-elections.mjs, in the desktop
// window (the test host runs it; the report goes to its "test_done" command)
// or in Chromium (the report is left in window.kestrovaDriverReport): opens
// the sample named by window.kestrovaMeasureSample, waits until its full plan
// and backtest are in and the engine is idle, then opens each comparison
// panel in turn and times it from the press to its table on screen, with the
// engine's own time for the request and the versions it planned.
(() => {
  'use strict';
  if (window.kestrovaDriver || !/^(kestrova|https?):$/.test(location.protocol)) return;
  window.kestrovaDriver = true;

  const PANELS = ['lump', 'nua', 'nqdc', 'rental', 'move'];
  const sample = window.kestrovaMeasureSample || 'tom';
  const host = window.KestrovaHost;
  const desktop = !!(host && typeof host.invoke === 'function');
  const checks = [];
  const figures = [];
  let last = null;

  // Every "compare" request with its versions and the engine's time.
  function wrap(engine) {
    const real = engine.compare;
    engine.compare = (...args) => {
      const call = { variants: args[0] };
      last = call;
      const promise = real(...args);
      promise.then(
        (answer) => {
          call.ms = answer.__ms;
          call.answered = true;
        },
        (e) => (call.error = String(e && e.message)),
      );
      return promise;
    };
  }
  if (window.Engine) wrap(window.Engine);
  else {
    let engine;
    Object.defineProperty(window, 'Engine', {
      configurable: true,
      get: () => engine,
      set(value) {
        engine = value;
        wrap(value);
      },
    });
  }

  const until = (what, test, seconds) => new Promise((resolve, reject) => {
    const from = performance.now();
    const poll = () => {
      let value;
      try { value = test(); } catch { value = undefined; }
      if (value) resolve(value);
      else if (performance.now() - from > seconds * 1000) reject(new Error(`no ${what} within ${seconds} s`));
      else setTimeout(poll, 5);
    };
    poll();
  });
  const frames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

  async function run() {
    try {
      await until('first screen', () => window.SV && window.SV.drawn, 120);
      location.hash = '#/sample/' + sample;
      await until('full plan and backtest', () => SV.S.h.ui.sample && SV.S.full && SV.S.bt && !SV.S.busy, 900);
      // The first panel compares as the screen is drawn, the others as
      // they are chosen.
      for (const panel of PANELS) {
        last = null;
        const from = performance.now();
        if (panel === PANELS[0]) SV.go('elections');
        else document.getElementById('sv-elx-pick-' + panel).click();
        await until(panel + ' table', () => last && (last.answered || last.error) && document.querySelector('.elx-result table.compare, .elx-result > p.muted'), 600);
        await frames();
        const wall = performance.now() - from;
        checks.push({ name: panel + ' compared', ok: !last.error, detail: last.error || '' });
        figures.push({ sample, panel, versions: last.variants.length, wall_ms: Math.round(wall), engine_ms: Math.round(last.ms || 0), variants: last.variants });
      }
    } catch (e) {
      checks.push({ name: 'the run finished', ok: false, detail: String(e && e.message) });
    }
    const report = { desktop, passed: checks.length > 0 && checks.every((c) => c.ok), checks, figures, timings: {} };
    window.kestrovaDriverReport = report;
    if (desktop) {
      await frames();
      await host.invoke('test_done', report);
    }
  }
  run();
})();
