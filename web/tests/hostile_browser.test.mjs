// Hostile inputs in the real page (Debian's Chromium, `kestrova --serve 0`,
// the real WebAssembly engine): names and labels of any length typed, stored
// or opened from a sealed file are cut to their length; figures the engine
// refuses are named; a full browser store is said once; a sealed file asking
// for a long key check shows its progress and can be cancelled.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { describe, test } from 'node:test';

import { OWN, booted, planned, screenshot, seriousViolations, session } from './harness.mjs';

const { LIMITS } = createRequire(import.meta.url)('../../dist-desktop/moravel/assets/app.js');
const { fresh } = session();
const LONG = 'Bartholomew'.repeat(3000); // 33,000 characters

// The user's own household with `change` made to a copy of it.
const own = (change) => {
  const h = JSON.parse(JSON.stringify({ ...OWN, married: true, people: [OWN.people[0], { name: 'Lee', birth_year: 1962 }] }));
  change(h);
  return h;
};

const shots = async (page, name) => {
  for (const [width, colorScheme] of [[420, 'light'], [420, 'dark'], [1320, 'light'], [1320, 'dark']]) {
    await page.emulateMedia({ colorScheme });
    await page.setViewportSize({ width, height: 800 });
    await screenshot(page, `${name}-${width}-${colorScheme}`);
  }
  await page.emulateMedia({ colorScheme: 'light' });
  await page.setViewportSize({ width: 1320, height: 900 });
};

// Seals a household in the page, as a saved file would hold it.
const sealed = (page, household) =>
  page.evaluate(async (h) => (await Engine.seal(JSON.stringify({ v: 1, app: 'moravel', household: h }), 'passphrase 2026')).file, household);

async function openFile(page, text) {
  await page.evaluate((file) => SV.openVault({ name: 'plan.selvane', text: file }), text);
  const dialog = page.locator('.dialog');
  await dialog.locator('input[type="password"]').fill('passphrase 2026');
  await dialog.getByRole('button', { name: 'Open', exact: true }).click();
  return dialog;
}

describe('names and labels', () => {
  test('are cut to their length however they come in: typed, stored, opened from a sealed file', async () => {
    const page = await fresh();
    await booted(page);
    await page.evaluate((h) => SV.load(h), own(() => {}));
    await page.evaluate(() => SV.go('numbers'));
    await page.waitForSelector('#sv-n-p0-name');
    await page.fill('#sv-n-p0-name', LONG);
    assert.equal(await page.evaluate(() => SV.S.h.people[0].name), LONG.slice(0, LIMITS.name), 'typed');
    assert.equal(await page.locator('#sv-n-p0-name-hint').innerText(), `Optional, up to ${LIMITS.name} characters.`);
    await page.evaluate(() => document.getElementById('sv-n-p0-name').scrollIntoView({ block: 'center' }));
    await shots(page, 'name-limit');

    const h = own((x) => {
      x.people[1].name = LONG;
      x.events = [{ kind: 'expense', year: 2027, years: 1, amount: 5000, state: 'FL', label: LONG }];
    });
    const cases = [
      ['a stored household', async () => {
        await page.evaluate((x) => sessionStorage.setItem('sv-h', JSON.stringify(x)), h);
        await page.reload();
        await page.waitForFunction(() => window.SV && SV.drawn === true);
      }],
      ['a sealed file', async () => {
        const dialog = await openFile(page, await sealed(page, h));
        await dialog.waitFor({ state: 'detached', timeout: 60000 });
      }],
    ];
    for (const [way, bring] of cases) {
      await bring();
      const got = await page.evaluate(() => [SV.S.h.people[1].name, SV.S.h.events[0].label]);
      assert.deepEqual(got, [LONG.slice(0, LIMITS.name), LONG.slice(0, LIMITS.label)], way);
    }
    // A plan of such a household keeps the screen its width.
    await planned(page);
    await page.evaluate(() => SV.go('life'));
    await page.waitForSelector('.screen-life');
    await page.setViewportSize({ width: 420, height: 800 });
    // The charts redraw at the new width in the task after the resize.
    await page.waitForFunction(() => document.documentElement.scrollWidth <= 420, null, { timeout: 5000 });
    assert.deepEqual(page.problems, []);
  });
});

describe('figures the engine cannot read', () => {
  test('are named in the sentence shown', async () => {
    const page = await fresh();
    await booted(page);
    const cases = [
      [own((h) => (h.events = [{ kind: 'expense', year: 2027, years: 1, amount: 5000, state: 'FL', label: 5 }])), 'the name of life event 1'],
      [own((h) => (h.events = Array.from({ length: 1001 }, () => ({ kind: 'expense', year: 2027, years: 1, amount: 5, state: 'FL', label: 'Roof' })))), 'life events (more than 1,000)'],
      [own((h) => (h.inherited = [{ owner: 0, balance: 90000, death_year: 2025, after_rbd: true, roth: false, label: 7 }])), 'the name of inherited IRA 1'],
    ];
    for (const [h, figure] of cases) {
      await page.evaluate((x) => SV.load(x), h);
      await page.waitForFunction(() => SV.S.error);
      assert.equal(await page.evaluate(() => SV.S.error), `One of the figures couldn't be read: ${figure}. Check your numbers and correct it; everything else is kept.`);
    }
  });
});

describe('a full browser store', () => {
  test('is said once, with the way out; dismissed, it stays quiet', async () => {
    const page = await fresh();
    await booted(page);
    await page.evaluate((h) => SV.load(h), own(() => {}));
    await planned(page);
    // 12 million characters are more than a window's store holds.
    await page.evaluate(() => SV.update((h) => (h.ui.notes = 'x'.repeat(12e6)), { replan: false }));
    const note = page.locator('#main > .note-full');
    const sentence = 'This browser has no room left to keep your numbers; save an encrypted file to keep them.';
    await note.getByText(sentence).waitFor();
    await page.evaluate(() => SV.update((h) => (h.spend_month = 4100)));
    await planned(page);
    assert.equal(await page.locator('.note-full').count(), 1, 'said once');
    assert.equal(await note.getAttribute('role'), 'status');
    await page.evaluate(() => SV.go('overview'));
    await page.waitForSelector('#main > .note-full');
    assert.deepEqual(await seriousViolations(page), []);
    await shots(page, 'storage-full');
    // The offer to keep them in the browser, which can't be kept, is gone.
    assert.equal(await page.locator('.keep-prompt').count(), 0);

    await note.getByRole('button', { name: 'Save an encrypted file\u2026' }).click();
    await page.locator('.dialog-title', { hasText: 'Save an encrypted file' }).waitFor();
    await page.evaluate(() => SV.closeDialog());
    await note.getByRole('button', { name: 'Dismiss' }).click();
    await page.evaluate(() => SV.update((h) => (h.spend_month = 4200)));
    await planned(page);
    assert.equal(await page.locator('.note-full').count(), 0, 'not told again');
  });
});

describe('a sealed file asking for a long key check', () => {
  test('shows how long it has been going, and Cancel stops it: nothing changes, and the next file opens at once', async () => {
    // Workers the page ends are counted.
    const page = await fresh({
      init: () => {
        const terminate = Worker.prototype.terminate;
        window.workersEnded = 0;
        Worker.prototype.terminate = function () {
          window.workersEnded += 1;
          return terminate.call(this);
        };
      },
    });
    await booted(page);
    await page.evaluate((h) => SV.load(h), own(() => {}));
    const before = await page.evaluate(() => JSON.stringify(SV.S.h));
    const file = await sealed(page, own((h) => (h.people[0].name = 'Opened')));
    // The most the format allows: 1 GiB and 10 passes, about half a minute.
    const slow = file.replace('"m":65536,"t":3', '"m":1048576,"t":10');
    assert.notEqual(slow, file);

    const dialog = await openFile(page, slow);
    const progress = dialog.locator('.open-progress');
    await progress.getByText('Opening this file: it asks for a long key check, which can take a minute or more.').waitFor();
    await progress.getByText(/^\d+ seconds? so far\.$/).waitFor();
    assert.equal(await progress.locator('[role="status"]').count(), 1);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Cancel', 'Cancel has the focus');
    assert.deepEqual(await seriousViolations(page), []);
    await shots(page, 'open-long-key-check');

    const ended = await page.evaluate(() => window.workersEnded);
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => JSON.stringify(SV.S.h)), before, 'nothing changed');
    assert.equal(await page.evaluate(() => window.workersEnded), ended + 1, "the vault's worker was ended");

    // The vault's worker was ended: a usual file opens now, not after the
    // cancelled key check.
    await (await openFile(page, file)).waitFor({ state: 'detached', timeout: 20000 });
    assert.equal(await page.evaluate(() => SV.S.h.people[0].name), 'Opened');
    assert.deepEqual(page.problems, []);
  });
});
