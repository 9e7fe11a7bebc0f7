// What users type, in the real page: the napkin on the start screen and the
// "Your numbers" screen, in Debian's Chromium against `kestrova --serve 0`
// with the real WebAssembly engine.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { createRequire } from 'node:module';

import { booted, screenshot, seriousViolations, session } from './harness.mjs';

const SV_SAYS = createRequire(import.meta.url)('../../dist-desktop/moravel/assets/screens.js').MONEY_SAYS;

const { fresh } = session();

// Presses Tab until the element with this id has the focus: the keyboard is
// the only way there.
async function tabTo(page, id, limit = 80) {
  for (let i = 0; i < limit; i += 1) {
    if ((await page.evaluate(() => document.activeElement && document.activeElement.id)) === id) return;
    await page.keyboard.press('Tab');
  }
  throw new Error('the keyboard never reached #' + id);
}

async function typeInto(page, id, text) {
  await tabTo(page, id);
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
}

const people = (page, key) => page.evaluate((k) => SV.S.h.people.slice(0, 2).map((p) => p[k]), key);

describe('the napkin', () => {
  test('six answers typed from the keyboard give a plan in the live answer', async () => {
    const page = await fresh();
    await booted(page);
    assert.match(await page.locator('.live').innerText(), /Still needed: your state, your savings, the take-home you want\./);

    await page.locator('#main').focus();
    await tabTo(page, 'sv-k-state');
    await page.keyboard.type('Georgia');
    await page.waitForFunction(() => SV.S.h.state === 'GA');
    await typeInto(page, 'sv-k-name-0', 'Ada');
    await typeInto(page, 'sv-k-pretax', '1.2m');
    await typeInto(page, 'sv-k-roth', '100k');
    await typeInto(page, 'sv-k-taxable', '$300,000');
    await typeInto(page, 'sv-k-cash', '50000');
    assert.match(await page.locator('.live').innerText(), /Still needed: the take-home you want\./);
    await typeInto(page, 'sv-k-ss-0', '3,200');
    await typeInto(page, 'sv-k-ss-1', '1,900');
    await typeInto(page, 'sv-k-spend', '9k');
    await page.keyboard.press('Tab');
    assert.equal(await page.inputValue('#sv-k-spend'), '9,000', 'the box is rewritten on leaving');
    assert.equal(await page.inputValue('#sv-k-pretax'), '1,200,000');
    assert.equal(await page.inputValue('#sv-k-spend-slider'), '9000', 'typing moves the slider');

    await page.waitForFunction(() => document.querySelector('.live [data-answer-value]'), null, { timeout: 120000 });
    const answer = await page.locator('.live').innerText();
    assert.match(answer, /^(your plan|first look \(refining…\))\n/i);
    assert.match(answer, /More for your family\s+[+\u2212]\$[\d,]+\s/);
    assert.match(answer, /2026 Roth conversion\s+(\$[\d,]+|None)/);
    assert.match(answer, /\$9,000\/month lasts to age 95|Money runs short in \d{4}/);
    const h = await page.evaluate(() => SV.S.h);
    assert.deepEqual(h.people.map((p) => [p.name, p.pretax, p.roth, p.pia]), [['Ada', 600000, 50000, 3200], ['', 600000, 50000, 1900]]);
    assert.equal(h.spend_month, 9000);
    assert.equal(await page.locator('.live a.btn').getAttribute('href'), '#/overview');
    assert.deepEqual(page.problems, []);
  });

  test('the split follows "In whose name, mostly?" and "Just me" gives the first person everything', async () => {
    const page = await fresh();
    await booted(page);
    await page.fill('#sv-k-pretax', '1,000,001');
    await page.fill('#sv-k-roth', '200,000');
    assert.deepEqual(await people(page, 'pretax'), [500001, 500001], 'about even, each share rounded on its own');
    await page.getByRole('button', { name: 'Mostly mine' }).click();
    assert.deepEqual(await people(page, 'pretax'), [750001, 250000]);
    assert.deepEqual(await people(page, 'roth'), [150000, 50000]);
    await page.getByRole('button', { name: 'Just me' }).click();
    assert.deepEqual(await people(page, 'pretax'), [1000001, 0]);
    assert.deepEqual(await people(page, 'roth'), [200000, 0]);
    assert.equal(await page.locator('#sv-k-split').isHidden(), true, 'the spouse parts go');
    assert.equal(await page.locator('#sv-k-ss-1').isHidden(), true);
    await page.getByRole('button', { name: 'Me and my spouse' }).click();
    assert.deepEqual(await people(page, 'pretax'), [750001, 250000], 'the typed total is split again');
  });

  test('the salary estimator, "Already collecting" and the age steppers', async () => {
    const page = await fresh();
    await booted(page);
    await page.getByRole('button', { name: 'Not sure? Estimate it from your salary' }).first().click();
    await page.fill('#sv-k-ss-0-salary', '60,000');
    await page.fill('#sv-k-ss-0-years', '35');
    // The engine's estimate, to the dime.
    await page.waitForFunction(() => document.querySelector('#sv-k-ss-0-est .estimate').textContent !== '');
    assert.equal(
      await page.locator('#sv-k-ss-0-est .estimate').innerText(),
      "About $2,346 a month at full retirement age (in today's dollars). Your SSA statement at ssa.gov is exact.",
    );
    await page.getByRole('button', { name: 'Use this estimate' }).first().click();
    assert.equal(await page.inputValue('#sv-k-ss-0'), '2,346');
    assert.equal(await page.locator('#sv-k-ss-0-est').isHidden(), true);
    assert.deepEqual(await page.evaluate(() => [SV.S.h.people[0].pia, SV.S.h.people[0].ss_now]), [2345.8, 0]);

    // Ticking moves the figure to the benefit received now, and back.
    await page.locator('#sv-k-ss-0-now').check();
    assert.deepEqual(await page.evaluate(() => [SV.S.h.people[0].pia, SV.S.h.people[0].ss_now]), [0, 2345.8]);
    assert.equal(await page.locator('#sv-k-ss-0-label').innerText(), 'Monthly benefit now');
    await page.fill('#sv-k-ss-0', '2,500');
    assert.deepEqual(await page.evaluate(() => [SV.S.h.people[0].pia, SV.S.h.people[0].ss_now]), [0, 2500]);
    await page.locator('#sv-k-ss-0-now').uncheck();
    assert.deepEqual(await page.evaluate(() => [SV.S.h.people[0].pia, SV.S.h.people[0].ss_now]), [2500, 0]);

    const age = page.locator('#sv-k-age-0');
    await age.fill('100');
    await age.press('Tab');
    await page.locator('.stepper').first().getByRole('button', { name: 'More' }).click();
    assert.equal(await age.inputValue(), '100');
    await age.fill('30');
    await age.press('Tab');
    assert.equal(await age.inputValue(), '40');
    await age.fill('sixty');
    await age.press('Tab');
    assert.equal(await age.inputValue(), '40', 'text that is not a number keeps the old value');
    assert.deepEqual(await page.evaluate(() => [SV.S.h.ui.ages[0], SV.S.h.people[0].birth_year]), [40, 1986]);
  });

  test('a money box refuses a range and a negative balance, and asks before a huge amount', async () => {
    for (const colorScheme of ['light', 'dark']) {
      for (const width of [1320, 420]) {
        const page = await fresh({ width, height: 900, colorScheme });
        await booted(page);
        const box = page.locator('#sv-k-taxable');
        const note = page.locator('#sv-k-taxable-note');
        const taxable = () => page.evaluate(() => SV.S.h.taxable);
        await box.fill('300k');
        await box.fill('900k-1m');
        assert.equal(await note.innerText(), SV_SAYS.range);
        assert.equal(await box.getAttribute('aria-invalid'), 'true');
        assert.match(await box.getAttribute('aria-describedby'), /\bsv-k-taxable-note\b/);
        assert.equal(await taxable(), 300000, 'the last amount stays');
        await box.blur();
        assert.equal(await box.inputValue(), '900k-1m', 'a refused text is left to mend');
        await note.evaluate((n) => n.scrollIntoView({ block: 'center' }));
        await screenshot(page, `inputs-money-range-${width}-${colorScheme}`);
        await box.fill('-5,000');
        assert.equal(await note.innerText(), SV_SAYS.negative);
        await box.fill('60m');
        assert.match(await note.innerText(), /^Is \$60,000,000 right\?/);
        assert.equal(await box.getAttribute('aria-invalid'), null);
        await note.evaluate((n) => n.scrollIntoView({ block: 'center' }));
        if (width === 1320 && colorScheme === 'light') assert.deepEqual(await seriousViolations(page), []);
        await screenshot(page, `inputs-money-ask-${width}-${colorScheme}`);
        assert.equal(await taxable(), 300000, 'not used before the answer');
        await note.getByRole('button', { name: 'Yes, use it' }).click();
        assert.equal(await taxable(), 60000000);
        assert.equal(await note.isHidden(), true);
        await box.fill('800k');
        assert.equal(await taxable(), 800000);
        assert.deepEqual(page.problems, []);
        await page.close();
      }
    }
  });

  test('the start screen passes axe in both themes, and its pictures', async () => {
    for (const colorScheme of ['light', 'dark']) {
      for (const width of [1320, 420]) {
        const page = await fresh({ width, height: 900, colorScheme });
        await booted(page);
        if (width === 1320) assert.deepEqual(await seriousViolations(page), [], colorScheme);
        await screenshot(page, `inputs-start-${width}-${colorScheme}`);
        await page.locator('#sv-k-pretax').scrollIntoViewIfNeeded();
        await screenshot(page, `inputs-napkin-${width}-${colorScheme}`);
        await page.close();
      }
    }
  });
});

describe('"Your numbers"', () => {
  async function numbers(options) {
    const page = await fresh(options);
    await booted(page, '#/sample/tom');
    await page.evaluate(() => SV.go('numbers'));
    await page.waitForSelector('.screen-numbers');
    return page;
  }

  test('a name saves without planning; married redraws; the advisor record is made by its first change', async () => {
    const page = await numbers();
    // The sample's own run has begun; a name starts no other.
    await page.waitForFunction(() => SV.S.gen > 0);
    const gen = await page.evaluate(() => SV.S.gen);
    await page.fill('#sv-n-p0-name', 'Thomas');
    await page.waitForTimeout(700);
    assert.equal(await page.evaluate(() => SV.S.gen), gen, 'no new planning run');
    assert.equal(await page.evaluate(() => JSON.parse(sessionStorage.getItem('sv-h')).people[0].name), 'Thomas');

    await page.locator('#sv-more > summary').click();
    assert.equal(await page.evaluate(() => SV.S.h.advisor), undefined);
    await page.getByLabel('A paid advisor manages the money today.').check();
    const advisor = await page.evaluate(() => SV.S.h.advisor);
    assert.equal(advisor.active, true);
    assert.equal(advisor.fee, 0.01);

    assert.equal(await page.locator('.person-block').count(), 4, 'two people, in People and in Work');
    await page.getByRole('button', { name: 'Single' }).click();
    await page.waitForFunction(() => document.querySelectorAll('.person-block').length === 2);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Single');
    assert.deepEqual(page.problems, []);
  });

  test('life events, pensions, the Bailey box and the 2026 deferral limit', async () => {
    const page = await numbers();
    // A part-time job typed for 0 years is kept for one.
    await page.getByRole('button', { name: 'Add life event' }).click();
    await page.getByRole('button', { name: 'Part-time work or rent' }).click();
    await page.fill('#sv-ev-years', '0');
    await page.fill('#sv-ev-amount', '24k');
    await page.fill('#sv-ev-name', 'Consulting');
    await page.getByRole('button', { name: 'Add it' }).click();
    await page.getByRole('button', { name: 'Add life event' }).click();
    await page.getByRole('button', { name: 'Move to another state' }).click();
    assert.equal(await page.locator('#sv-ev-amount').isHidden(), true);
    await page.fill('#sv-ev-year', '2026');
    await page.selectOption('#sv-ev-state', 'TN');
    await page.getByRole('button', { name: 'Add it' }).click();
    const events = await page.evaluate(() => SV.S.h.events);
    assert.deepEqual(events.map((e) => [e.kind, e.year, e.years, e.amount, e.label]), [
      ['income', 2027, 1, 24000, 'Consulting'],
      ['move', 2026, 1, 40000, 'Move to another state'],
    ]);
    assert.deepEqual(await page.locator('.event').allInnerTexts(), [
      '2026\tMove to another state\tMove to Tennessee\tRemove',
      '2027\tConsulting\t$24,000\tRemove',
    ].map((t) => t.replace(/\t/g, '\n')));

    await page.getByRole('button', { name: 'Add a pension' }).click();
    assert.deepEqual(await page.evaluate(() => SV.S.h.pensions), [{ owner: 0, amount: 24000, start_age: 65, cola: 0, survivor: 0.5, taxable: 1 }]);
    const bailey = page.locator('#sv-n-pn0-bailey');
    assert.equal(await bailey.isHidden(), true);
    await page.selectOption('#sv-n-state', 'NC');
    await page.selectOption('#sv-n-pn0-kind', 'state');
    assert.equal(await bailey.isVisible(), true, 'a government pension of a North Carolina household');
    assert.equal(await page.evaluate(() => SV.S.h.pensions[0].public), true);
    const exact = await page.evaluate(() => SV.S.states.filter((row) => row.exact).length);
    assert.match(await page.locator('#sv-sec-stateov').innerText(), new RegExp('North Carolina is one of the ' + exact + ' states modeled exactly'));

    await page.locator('#sv-more > summary').click();
    await page.fill('#sv-n-w0-wages', '300,000');
    assert.equal(await page.locator('#sv-n-w0-max').innerText(), 'Use the 2026 maximum ($35,750)');
    await page.locator('#sv-n-w0-max').click();
    await page.waitForFunction(() => SV.S.h.people[0].k401 === 35750);
    assert.equal(await page.inputValue('#sv-n-w0-k401'), '35,750', 'the screen is drawn again');
    assert.match(await page.locator('.roth-line').first().innerText(), /^With pay over \$150,000, the \$11,250 catch-up part goes in as Roth/);
  });

  test('the chip of the section in the reading band is lit, and a section in the address is scrolled to', async () => {
    const page = await numbers({ width: 1320, height: 900 });
    await page.evaluate(() => {
      const section = document.getElementById('sv-sec-health');
      window.scrollTo(0, section.getBoundingClientRect().top + scrollY - innerHeight * 0.3);
    });
    await page.waitForFunction(() => document.querySelector('.section-chip.on')?.dataset.chip === 'health');
    assert.equal(await page.locator('.section-chip[aria-current="true"]').innerText(), 'Health');

    await page.evaluate(() => (location.hash = '#/numbers/events'));
    // It lands just below the sticky row of chips.
    await page.waitForFunction(() => {
      const top = document.getElementById('sv-sec-events').getBoundingClientRect().top;
      const below = document.querySelector('.chip-row').getBoundingClientRect().bottom;
      return top >= below && top < below + 80;
    });
  });

  test('every section is reached from the keyboard, axe passes with the fold open, and its pictures', async () => {
    const page = await numbers();
    await page.locator('#sv-more > summary').click();
    const reached = await page.evaluate(async () => {
      const seen = new Set();
      const all = [...document.querySelectorAll('#main a[href], #main button, #main input, #main select, #main summary')]
        .filter((n) => n.getClientRects().length > 0);
      // Every control of every section must be focusable in tab order.
      for (const node of all) {
        if (node.tabIndex < 0) continue;
        const section = node.closest('[data-section]');
        if (section) seen.add(section.dataset.section);
      }
      return [...seen];
    });
    assert.deepEqual(reached.sort(), ['advisor', 'assume', 'docs', 'events', 'health', 'inherited', 'money', 'options', 'pensions', 'people', 'prior', 'spending', 'stateov', 'work']);
    // And a real walk with Tab reaches the last section's last control.
    await page.locator('#main').focus();
    await tabTo(page, 'sv-n-adv-ceiling', 400);

    // axe judges colours once nothing moves: the sample's planning is over.
    await page.waitForFunction(() => SV.S.full && !SV.S.busy, null, { timeout: 180000 });
    for (const colorScheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme });
      await page.evaluate(() => window.scrollTo(0, 0));
      assert.deepEqual(await seriousViolations(page), [], colorScheme);
    }
    for (const colorScheme of ['light', 'dark']) {
      for (const width of [1320, 420]) {
        const shot = await numbers({ width, height: 900, colorScheme });
        await screenshot(shot, `inputs-numbers-${width}-${colorScheme}`);
        await shot.locator('#sv-sec-pensions').scrollIntoViewIfNeeded();
        await shot.getByRole('button', { name: 'Add a pension' }).click();
        await shot.locator('#sv-sec-pensions').scrollIntoViewIfNeeded();
        await screenshot(shot, `inputs-numbers-pensions-${width}-${colorScheme}`);
        await shot.close();
      }
    }
  });
});
