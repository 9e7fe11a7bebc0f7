// Keeping the user's own numbers in a browser: the one-time question after
// their first full plan, what each answer does, the warning before leaving,
// and the privacy dialog's account of what is stored where.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { OWN, booted, planned, screenshot, seriousViolations, session } from './harness.mjs';

const { fresh } = session();

// Typed in as the user would (an edit, not a stored household), then planned.
async function ownPlanned(page) {
  await booted(page);
  await page.evaluate((own) => SV.update((h) => Object.assign(h, own, { people: [{ ...h.people[0], ...own.people[0] }] })), OWN);
  await planned(page);
}

const prompt = (page) => page.locator('.keep-prompt');
const choice = (page, name) => prompt(page).getByRole('button', { name, exact: true });

// Whether leaving now would warn: the page's beforeunload handler decides.
const warnsOnLeaving = (page) =>
  page.evaluate(() => {
    const event = new Event('beforeunload', { cancelable: true });
    dispatchEvent(event);
    return event.defaultPrevented;
  });

describe('the question after the first full plan', () => {
  test('asked once for the user\'s own numbers, with three answers; never for a sample', async () => {
    const page = await fresh();
    await ownPlanned(page);
    await prompt(page).waitFor();
    assert.equal(await prompt(page).getByRole('heading').innerText(), 'Keep your numbers for next time?');
    assert.match(await prompt(page).innerText(), /Right now they are only in this tab, and closing it clears them\./);
    for (const name of ['Keep in this browser', 'Save an encrypted file\u2026', 'Not now']) assert.equal(await choice(page, name).count(), 1, name);
    assert.equal(await page.evaluate(() => document.activeElement === document.body || !document.querySelector('.keep-prompt').contains(document.activeElement)), true, 'asking takes no focus');
    assert.deepEqual(await seriousViolations(page), []);
    for (const [width, colorScheme] of [[420, 'light'], [420, 'dark'], [1320, 'light'], [1320, 'dark']]) {
      await page.emulateMedia({ colorScheme });
      await page.setViewportSize({ width, height: 800 });
      await screenshot(page, `keep-prompt-${width}-${colorScheme}`);
    }

    await choice(page, 'Not now').click();
    await prompt(page).waitFor({ state: 'detached' });
    assert.equal(await warnsOnLeaving(page), true, '"Not now" keeps nothing, so leaving still warns');
    await page.evaluate(() => SV.update((h) => (h.spend_month = 4200)));
    await page.waitForFunction(() => SV.S.busy);
    await planned(page);
    await page.waitForTimeout(300);
    assert.equal(await prompt(page).count(), 0, 'answered once, not asked again');

    // Nothing was kept: a new tab starts afresh.
    const tab = await page.context().newPage();
    tab.origin = page.origin;
    await booted(tab);
    assert.equal(await tab.evaluate(() => SV.S.route), 'start');
    assert.equal(await tab.evaluate(() => localStorage.getItem('sv-h')), null);
    await tab.close();

    const sample = await fresh();
    await booted(sample, '#/sample/tom');
    await planned(sample);
    await sample.waitForTimeout(300);
    assert.equal(await prompt(sample).count(), 0, 'a sample is not asked about');
    assert.equal(await warnsOnLeaving(sample), false, 'nor warned about');
  });

  test('"Keep in this browser" keeps them: a reload and a new tab show the plan', async () => {
    const page = await fresh();
    await ownPlanned(page);
    await choice(page, 'Keep in this browser').click();
    await page.locator('.toast', { hasText: 'Kept in this browser: your numbers will be here next time.' }).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('sv-remember')), '1');
    assert.equal(await warnsOnLeaving(page), false);
    await page.evaluate(() => SV.update((h) => (h.spend_month = 4300)));
    assert.equal(await warnsOnLeaving(page), false, 'later changes are kept too');

    await page.reload();
    await page.waitForFunction(() => window.SV && SV.drawn === true);
    await planned(page);
    assert.equal(await page.evaluate(() => [SV.S.route, SV.S.h.spend_month]).then(String), 'overview,4300');
    const tab = await page.context().newPage();
    tab.origin = page.origin;
    await booted(tab);
    assert.equal(await tab.evaluate(() => [SV.S.route, SV.S.h.people[0].name]).then(String), 'overview,Ada');
    assert.equal(await prompt(tab).count(), 0);
    await tab.close();

    // A sample looked at meanwhile never takes their place on the device.
    await page.evaluate(() => SV.loadSample('ruth'));
    await page.waitForFunction(() => SV.S.h.ui.sample);
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('sv-h')).people[0].name), 'Ada');
  });

  test('"Save an encrypted file…" opens the seal dialog; once saved, leaving does not warn', async () => {
    const page = await fresh();
    await ownPlanned(page);
    await choice(page, 'Save an encrypted file\u2026').click();
    await page.locator('.dialog-title', { hasText: 'Save an encrypted file' }).waitFor();
    assert.equal(await prompt(page).count(), 0);
    assert.equal(await page.locator('.dialog label.check').innerText(), 'Also keep my numbers in this browser between visits (not encrypted, this device only)');
    assert.equal(await warnsOnLeaving(page), true, 'not saved yet');
    await page.locator('#sv-pass-1').fill('Ada passphrase 2026');
    await page.locator('#sv-pass-2').fill('Ada passphrase 2026');
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 60000 }), page.getByRole('button', { name: 'Seal and save' }).click()]);
    assert.match(download.suggestedFilename(), /\.selvane$/);
    await page.waitForSelector('.dialog', { state: 'detached' });
    assert.equal(await warnsOnLeaving(page), false);
    assert.equal(await page.evaluate(() => localStorage.getItem('sv-h')), null, 'a file alone keeps nothing in the browser');
    await page.evaluate(() => SV.update((h) => (h.spend_month = 4400)));
    assert.equal(await warnsOnLeaving(page), true, 'a change after saving is not in the file');
  });
});

describe('leaving', () => {
  test('the browser asks before a tab with unsaved own numbers closes, also while a sample is shown over them', async () => {
    const page = await fresh();
    await booted(page);
    assert.equal(await warnsOnLeaving(page), false, 'nothing typed, nothing to lose');
    // A click first: browsers only ask on pages the user has used.
    await page.mouse.click(10, 300);
    await page.evaluate((own) => SV.update((h) => Object.assign(h, own, { people: [{ ...h.people[0], ...own.people[0] }] })), OWN);
    assert.equal(await warnsOnLeaving(page), true);
    await page.evaluate(() => SV.loadSample('ruth'));
    await page.waitForFunction(() => SV.S.h.ui.sample);
    assert.equal(await warnsOnLeaving(page), true, 'their numbers are only put aside');
    const asked = page.waitForEvent('dialog');
    await page.close({ runBeforeUnload: true });
    const dialog = await asked;
    assert.equal(dialog.type(), 'beforeunload');
    await dialog.accept();
  });
});

describe('the privacy dialog', () => {
  test('says what is kept where, and keeping can be stopped there', async () => {
    const page = await fresh();
    await booted(page);
    await page.evaluate(() => SV.privacyDialog());
    const dialog = page.locator('.dialog');
    await dialog.waitFor();
    const said = await dialog.innerText();
    assert.doesNotMatch(said, /connect-src/, 'the policy is described, not quoted from a second copy');
    assert.match(said, /its Content-Security-Policy\) allows no network address at all to connect to/);
    assert.match(said, /In this tab, while it is open: the tab\u2019s session storage, cleared when the tab closes\./);
    assert.match(said, /In this browser: nothing, unless you choose \u201cKeep in this browser\u201d/);
    assert.match(said, /In an encrypted file, wherever you save it: locked with your passphrase/);
    assert.deepEqual(await seriousViolations(page), []);
    for (const [width, colorScheme] of [[420, 'light'], [420, 'dark'], [1320, 'light'], [1320, 'dark']]) {
      await page.emulateMedia({ colorScheme });
      await page.setViewportSize({ width, height: 900 });
      await screenshot(page, `privacy-${width}-${colorScheme}`);
    }
    await page.keyboard.press('Escape');

    await page.evaluate(() => localStorage.setItem('sv-remember', '1'));
    await page.reload();
    await page.waitForFunction(() => window.SV && SV.drawn === true);
    await page.evaluate(() => SV.privacyDialog());
    assert.match(await dialog.innerText(), /In this browser, between visits: because you chose to keep them/);
    await dialog.getByRole('button', { name: 'Stop keeping them' }).click();
    assert.equal(await page.evaluate(() => [SV.S.remember, localStorage.getItem('sv-remember')]).then(String), 'false,');
    assert.match(await dialog.innerText(), /In this browser: nothing, unless you choose/);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Got it', 'focus stays in the dialog');
    assert.deepEqual(page.problems, []);
  });
});

describe('in the desktop window', () => {
  // The page as the window shows it: the host's bridge is there (a stand-in
  // here that answers every command with "cancelled").
  const inWindow = () => {
    window.KestrovaHost = Object.freeze({ invoke: () => Promise.reject('cancelled') });
  };

  test('the words speak of this window and this computer, not a browser', async () => {
    const page = await fresh({ init: inWindow });
    await ownPlanned(page);
    await prompt(page).waitFor();
    assert.match(await prompt(page).innerText(), /Right now they are only in this window, and closing it clears them\./);
    assert.equal(await choice(page, 'Keep on this computer').count(), 1);
    await screenshot(page, 'keep-prompt-window-1320-light');

    await page.evaluate(() => SV.saveVault());
    assert.equal(await page.locator('.dialog label.check').innerText(), 'Also keep my numbers on this computer for next time (not encrypted)');
    await page.evaluate(() => SV.privacyDialog());
    const said = await page.locator('.dialog').innerText();
    assert.doesNotMatch(said, /browser/);
    assert.match(said, /The lock is the security rule the page is served with \(its Content-Security-Policy\): it allows no network address at all to connect to\./);
    assert.match(said, /In this window, while it is open: the window\u2019s own session storage, cleared when the window closes\./);
    assert.match(said, /On this computer: nothing, unless you choose \u201cKeep on this computer\u201d; then they go into the app\u2019s own storage in your home folder \(~\/\.local\/share\/kestrova\), not encrypted\./);
    for (const colorScheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme });
      await screenshot(page, `privacy-window-1320-${colorScheme}`);
    }
  });
});
