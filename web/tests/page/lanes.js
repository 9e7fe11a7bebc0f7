// Asks the real engine lanes for answers on three lanes at once and leaves
// what came back in window.laneResults for the browser test.
'use strict';

(async function () {
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
  const order = [];
  const noted = (name, promise) =>
    promise.then((value) => {
      order.push(name);
      return value;
    });
  const results = { violations };
  try {
    const pass = 'correct horse battery';
    const plain = '{"household":{"state":"TX"},"note":"Zo\u00eb"}';
    // Three lanes at once: sealing (Argon2 over 64 MiB), quick questions and
    // the main lane.
    const [sealed, states, pia] = await Promise.all([
      noted('seal', Engine.seal(plain, pass)),
      noted('states', Engine.states()),
      noted('pia', Engine.call('pia', { salary: 60000, years: 35 }, { lane: 'main' })),
    ]);
    const opened = await Engine.open(sealed.file, pass);
    let refused = '';
    await Engine.call('Plan', {}, { lane: 'main' }).catch((e) => (refused = e.message));
    results.order = order;
    results.states = states.length;
    results.pia = pia.pia;
    results.ms = [typeof states.__ms, typeof pia.__ms];
    results.header = sealed.file.split('\n')[1];
    results.roundTrip = opened.plain === plain;
    results.refused = refused;
  } catch (e) {
    results.error = e.message;
  }
  window.laneResults = results;
  document.getElementById('state').textContent = 'Done';
})();
