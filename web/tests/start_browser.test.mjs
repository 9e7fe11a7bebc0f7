// The start screen as someone new meets it, in Debian's Chromium against
// `kestrova --serve 0`: the first question on the first screen, a couple's
// six answers typed as a user would with every key press and click counted,
// the keyboard alone from the skip link to a plan, and where the focus goes
// after moving between screens and after every dialog.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { booted, planned, screenshot, seriousViolations, session } from './harness.mjs';

const { fresh } = session();

// A married couple in Florida, typed the way people type figures: savings in
// shorthand ("1m", "250k"), the Social Security statement's figures in full.
// Both ages differ from the ones shown at first, so both are typed.
const COUPLE = {
  ages: ['66', '63'],
  state: 'f',
  pretax: '1m',
  roth: '80k',
  taxable: '250k',
  cash: '50k',
  ss: ['2900', '1700'],
  spend: '7k',
};

// The page's keyboard and mouse, counting what the user does.
function counted(page) {
  const count = { keys: 0, clicks: 0 };
  return {
    count,
    press: async (key) => {
      count.keys += 1;
      await page.keyboard.press(key);
    },
    type: async (text) => {
      count.keys += text.length;
      await page.keyboard.type(text);
    },
    click: async (selector) => {
      count.clicks += 1;
      await page.click(selector);
    },
  };
}

const focusedId = (page) => page.evaluate(() => document.activeElement && document.activeElement.id);

// The household the couple's answers make, whichever way they were typed.
async function assertCouple(page) {
  const h = await page.evaluate(() => SV.S.h);
  assert.equal(h.married, true);
  assert.equal(h.state, 'FL');
  assert.deepEqual(h.ui.ages, [66, 63]);
  assert.deepEqual(h.people.slice(0, 2).map((p) => [p.birth_year, p.pretax, p.roth, p.pia]), [
    [1960, 500000, 40000, 2900],
    [1963, 500000, 40000, 1700],
  ]);
  assert.deepEqual([h.taxable, h.cash, h.spend_month], [250000, 50000, 7000]);
}

// Seconds from the first action to the live answer's first look and to the
// full plan, printed for the record (never asserted).
async function timeToPlan(page, started) {
  await page.waitForFunction(() => document.querySelector('.live [data-answer-value]'), null, { timeout: 120000 });
  const first = (Date.now() - started) / 1000;
  await planned(page);
  return { first, full: (Date.now() - started) / 1000 };
}

describe('the first question', () => {
  test('is on the first screen at 1,320 × 800 and 420 × 800, with or without the way back to a plan', async () => {
    const own = {
      state: 'FL', married: false, spend_month: 4000, cash: 250000,
      people: [{ name: 'Ada', birth_year: 1960, pretax: 300000 }],
    };
    for (const width of [1320, 420]) {
      for (const stored of [null, own]) {
        const page = await fresh({ width, height: 800 });
        if (stored) await page.addInitScript((h) => sessionStorage.setItem('sv-h', JSON.stringify(h)), stored);
        await booted(page, '#/start');
        await page.evaluate(() => document.fonts.ready);
        const where = `${width} px${stored ? ', with the banner' : ''}`;
        if (stored) assert.equal(await page.locator('.banner-good').isVisible(), true, where);
        assert.equal(await page.locator('#sv-step-1').innerText(), '1\nWho is this plan for?');
        for (const selector of ['#sv-step-1', '#sv-k-married']) {
          const box = await page.locator(selector).boundingBox();
          assert.ok(box.y >= 0 && box.y + box.height <= 800, `${selector} within the first screen at ${where}: ${JSON.stringify(box)}`);
          if (selector === '#sv-k-married') console.log(`the first question's control ends ${Math.round(box.y + box.height)} px down at ${where}`);
        }
        assert.equal(await page.evaluate(() => window.scrollY), 0);
        // The samples and documents are still on the start screen, and the
        // line in the head takes the reader to them.
        assert.equal(await page.locator('.sample-card').count(), 3);
        await page.getByRole('button', { name: 'start from your documents' }).click();
        assert.equal(await focusedId(page), 'sv-docs-title');
        await page.getByRole('button', { name: 'see a sample household' }).click();
        assert.equal(await focusedId(page), 'sv-samples-title');
        assert.deepEqual(page.problems, []);
      }
    }
  });
});

describe('a couple\u2019s six answers', () => {
  test('with the mouse and the keyboard: at most 30 key presses and 8 clicks', async () => {
    const page = await fresh({ width: 1320, height: 800 });
    await booted(page);
    const user = counted(page);
    const started = Date.now();
    // "Me and my spouse" is already chosen. Enter moves from answer to
    // answer; the pointer goes straight to the boxes further down.
    await user.click('#sv-k-age-0');
    await user.type(COUPLE.ages[0]);
    await user.press('Enter');
    assert.equal(await focusedId(page), 'sv-k-age-1');
    await user.type(COUPLE.ages[1]);
    await user.press('Enter');
    assert.equal(await focusedId(page), 'sv-k-state');
    await user.type(COUPLE.state);
    for (const [id, text] of [
      ['sv-k-pretax', COUPLE.pretax],
      ['sv-k-roth', COUPLE.roth],
      ['sv-k-taxable', COUPLE.taxable],
      ['sv-k-cash', COUPLE.cash],
      ['sv-k-ss-0', COUPLE.ss[0]],
      ['sv-k-ss-1', COUPLE.ss[1]],
      ['sv-k-spend', COUPLE.spend],
    ]) {
      await user.click('#' + id);
      await user.type(text);
    }
    const seconds = await timeToPlan(page, started);
    await assertCouple(page);
    console.log(`mouse and keyboard: ${user.count.keys} key presses, ${user.count.clicks} clicks; first look after ${seconds.first.toFixed(1)} s, full plan after ${seconds.full.toFixed(1)} s`);
    assert.ok(user.count.keys <= 30, `${user.count.keys} key presses`);
    assert.ok(user.count.clicks <= 8, `${user.count.clicks} clicks`);
    assert.deepEqual(page.problems, []);
  });

  test('with the keyboard alone, from the skip link to the plan\u2019s overview', async () => {
    const page = await fresh({ width: 1320, height: 800 });
    await booted(page);
    const user = counted(page);
    const started = Date.now();
    await user.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Skip to main content');
    assert.equal(await page.locator('.skip-link').isVisible(), true);
    await user.press('Enter');
    assert.equal(await focusedId(page), 'main');
    while ((await focusedId(page)) !== 'sv-k-age-0') {
      assert.ok(user.count.keys < 7, 'the first answer is at most seven presses from a fresh page');
      await user.press('Tab');
    }
    const reach = user.count.keys;
    // Enter after each answer, past the optional ones, to the next.
    const answers = [COUPLE.ages[0], COUPLE.ages[1], COUPLE.state, COUPLE.pretax, COUPLE.roth, COUPLE.taxable, COUPLE.cash, ...COUPLE.ss, COUPLE.spend];
    for (const [i, text] of answers.entries()) {
      await user.type(text);
      if (i < answers.length - 1) await user.press('Enter');
    }
    assert.equal(await focusedId(page), 'sv-k-spend');
    const seconds = await timeToPlan(page, started);
    await assertCouple(page);
    const typed = user.count.keys;
    // From the last answer to the live answer's button, and on to the plan.
    await page.waitForSelector('.live a.live-go');
    let tabs = 0;
    while (!(await page.evaluate(() => document.activeElement.classList.contains('live-go')))) {
      assert.ok((tabs += 1) < 12, 'the plan\u2019s button follows the last answer');
      await user.press('Tab');
    }
    await user.press('Enter');
    await page.waitForFunction(() => location.hash === '#/overview' && document.activeElement.matches('#main h1, #main h2'));
    console.log(`keyboard alone: ${typed} key presses to the plan (${reach} to reach the first answer), ${user.count.keys} to its overview; first look after ${seconds.first.toFixed(1)} s, full plan after ${seconds.full.toFixed(1)} s`);
    // The mouse path's budget with each click a key press, plus the way in.
    assert.ok(typed <= 30 + 8 + reach, `${typed} key presses`);
    assert.equal(user.count.clicks, 0);
    assert.deepEqual(page.problems, []);
  });

  test('a state is picked by typing its code or the start of its name', async () => {
    const page = await fresh();
    await booted(page);
    const state = page.locator('#sv-k-state');
    for (const [typed, code] of [['ny', 'NY'], ['geo', 'GA'], ['tx', 'TX'], ['new j', 'NJ']]) {
      await state.focus();
      await page.keyboard.type(typed);
      await page.waitForFunction((c) => SV.S.h.state === c, code);
      assert.equal(await state.inputValue(), code, typed);
      await page.waitForTimeout(1600); // the letters typed on the list start afresh
    }
    // The age boxes step with the arrow keys; their buttons are for the pointer.
    const age = page.locator('#sv-k-age-0');
    await age.focus();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowDown');
    assert.equal(await age.inputValue(), '64');
    assert.equal(await age.getAttribute('aria-valuenow'), '64');
    assert.deepEqual(await page.evaluate(() => SV.S.h.ui.ages), [64, 61]);
    assert.equal(await page.locator('.stepper-btn').first().getAttribute('tabindex'), '-1');
  });

  test('an empty take-home leaves the slider unset, and an empty box shows no slashed zero', async () => {
    const page = await fresh();
    await booted(page);
    const slider = page.locator('#sv-k-spend-slider');
    assert.equal(await slider.getAttribute('aria-valuetext'), 'Not set yet');
    assert.equal(await slider.inputValue(), '1000', 'the thumb rests at the start');
    assert.match(await slider.getAttribute('class'), /\brange-unset\b/);
    await page.fill('#sv-k-spend', '9,500');
    assert.equal(await slider.getAttribute('aria-valuetext'), '$9,500 a month');
    assert.doesNotMatch(await slider.getAttribute('class'), /\brange-unset\b/);
    const faces = await page.evaluate(() => {
      const box = document.querySelector('#sv-k-cash');
      return [getComputedStyle(box).fontFamily, getComputedStyle(box, '::placeholder').fontFamily];
    });
    // The monospace face slashes its zero; money is in the text face, typed or empty.
    assert.deepEqual(faces.map((face) => /Mono/.test(face)), [false, false], faces.join(' | '));
  });
});

describe('focus', () => {
  test('stays put on the first drawing and moves to the new screen\u2019s heading after every move', async () => {
    const page = await fresh();
    await booted(page);
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true, 'the first drawing moves nothing');
    await page.locator('.sample-card').first().focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => location.hash === '#/overview');
    await planned(page);
    const tabs = await page.evaluate(() => [...document.querySelectorAll('.tabs a')].map((a) => a.getAttribute('href')));
    for (const href of [...tabs.slice(1), '#/numbers', '#/start', '#/overview']) {
      const link = href === '#/start' ? page.getByRole('button', { name: 'Menu' }) : page.locator(`.topbar a[href="${href}"]:not(.brand)`);
      if (href === '#/start') {
        // "Try a sample" in the menu leads to the start screen.
        await link.click();
        await page.getByRole('menuitem', { name: 'Try a sample' }).click();
      } else await link.click();
      await page.waitForFunction((h) => location.hash === h && SV.S.route === h.slice(2), href);
      const focus = await page.evaluate(() => {
        const node = document.activeElement;
        return { heading: node === document.querySelector('#main h1, #main h2'), tabindex: node.getAttribute('tabindex'), text: node.textContent };
      });
      assert.equal(focus.heading, true, `${href}: ${JSON.stringify(focus)}`);
      assert.equal(focus.tabindex, '-1', href);
    }
  });

  test('returns to the opener after every dialog closes', async () => {
    const page = await fresh();
    await booted(page, '#/sample/tom');
    await planned(page);
    const menuItem = (name) => async () => {
      await page.getByRole('button', { name: 'Menu' }).click();
      await page.getByRole('menuitem', { name }).click();
    };
    const menuKeys = (steps) => async () => {
      await page.getByRole('button', { name: 'Menu' }).focus();
      await page.keyboard.press('Enter');
      for (const key of steps) await page.keyboard.press(key);
      await page.keyboard.press('Enter');
    };
    const menuButton = () => page.evaluate(() => document.activeElement.getAttribute('aria-label') === 'Menu');
    const cases = [
      ['the privacy button, Escape', async () => {
        await page.locator('.topbar .privacy').focus();
        await page.keyboard.press('Enter');
      }, 'Escape', () => page.evaluate(() => document.activeElement.classList.contains('privacy'))],
      ['privacy from the menu by the keyboard, Escape', menuKeys(['End', 'ArrowUp']), 'Escape', menuButton],
      ['privacy from the menu by the mouse, "Got it"', menuItem('How privacy works here'), 'Got it', menuButton],
      ['sealing from the menu, Escape', menuItem('Save to an encrypted file\u2026'), 'Escape', menuButton],
      ['start over from the menu, "Cancel"', menuItem('Start over with my own numbers'), 'Cancel', menuButton],
      ['opening a file from the menu, the close button', menuItem('Open an encrypted file\u2026'), 'Close', menuButton],
    ];
    for (const [name, open, closeWith, returned] of cases) {
      await open();
      await page.waitForSelector('.dialog');
      await page.waitForTimeout(60); // the dialog takes the focus after a moment
      if (closeWith === 'Escape') await page.keyboard.press('Escape');
      else await page.locator('.dialog').getByRole('button', { name: closeWith, exact: true }).click();
      await page.waitForSelector('.dialog', { state: 'detached' });
      assert.equal(await returned(), true, `${name}: focus on ${await page.evaluate(() => document.activeElement.outerHTML.slice(0, 80))}`);
    }
    // A dialog opened from a screen's own button returns there.
    await page.evaluate(() => SV.go('numbers'));
    await page.waitForSelector('#main .add-btn');
    const add = page.getByRole('button', { name: 'Add life event' });
    await add.click();
    await page.waitForSelector('.dialog');
    await page.locator('.dialog').getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await page.evaluate(() => document.activeElement.textContent.trim()), 'Add life event');
  });
});

describe('the start screen', () => {
  test('at 420 and 1,320 pixels, light and dark: nothing serious for axe, no sideways scroll, screenshots', async () => {
    for (const colorScheme of ['light', 'dark']) {
      for (const width of [1320, 420]) {
        const page = await fresh({ width, height: 800, colorScheme });
        await booted(page);
        await page.evaluate(() => document.fonts.ready);
        await screenshot(page, `start-first-${width}-${colorScheme}`);
        // The take-home step, empty: its slider unset, its box without a
        // slashed zero.
        await page.locator('#sv-k-spend-slider').scrollIntoViewIfNeeded();
        await screenshot(page, `start-takehome-${width}-${colorScheme}`);
        assert.deepEqual(await seriousViolations(page), [], `${width} ${colorScheme}`);
        assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), true, `${width} ${colorScheme}`);
      }
    }
  });
});
