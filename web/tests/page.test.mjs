// The planner page as users run it: `kestrova --serve 0`, Debian's
// Chromium, the real WebAssembly engine in its workers.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';

import { OWN, booted, planned, screenshot, seriousViolations, session } from './harness.mjs';

const shared = session();
const { fresh } = shared;

const storeOwn = (household) => {
  sessionStorage.setItem('sv-h', JSON.stringify(household));
};

const visibleText = (page, selector) => page.locator(selector).innerText();

describe('boot and routing', () => {
  test('a fresh device lands on the start screen, and every route but the free ones shows it', async () => {
    const page = await fresh();
    await booted(page);
    assert.equal(await page.evaluate(() => location.hash), '');
    assert.equal(await page.title(), 'Start \u00b7 Kestrova');
    assert.equal(await page.locator('.tabs').count(), 0, 'no tabs before the household can be planned');
    assert.equal(await page.locator('.sample-card').count(), 3);
    for (const hash of ['#/map', '#/overview', '#/checklist', '#/nowhere']) {
      await page.evaluate((h) => (location.hash = h), hash);
      await page.waitForFunction((h) => location.hash === h && SV.S.route === 'start', hash);
    }
    assert.deepEqual(page.problems, []);
  });

  test('a stored household of texts and commas is read as numbers and planned', async () => {
    const page = await fresh({
      init: () => {
        sessionStorage.setItem('sv-h', JSON.stringify({
          state: 'FL', married: 'false', spend_month: '$4,000', cash: '250,000',
          people: [{ name: 'Ada', birth_year: '1960', pretax: '$300,000' }], opts: 'broken',
        }));
      },
    });
    await booted(page);
    await planned(page);
    const h = await page.evaluate(() => SV.S.h);
    assert.equal(h.spend_month, 4000);
    assert.equal(h.people[0].pretax, 300000);
    assert.equal(h.opts.widow_age, 75);
    assert.equal(await page.locator('.tabs .tab').count(), 6);
    assert.deepEqual(page.problems, []);
  });

  test('#/sample/ken loads the sample on a fresh device, and never replaces the user\'s own figures', async () => {
    const page = await fresh();
    await booted(page, '#/sample/ken');
    await page.waitForFunction(() => location.hash === '#/overview' && SV.S.rep);
    const sample = await page.evaluate(() => SV.S.h);
    assert.equal(sample.state, 'TX');
    assert.equal(sample.ui.sample, true);
    assert.equal(sample.opts.widow, true);
    assert.deepEqual(sample.people.map((p) => [p.name, p.birth_year, p.birth_month]), [['Ken', 1960, 6], ['Janet', 1962, 10]]);

    const own = await fresh();
    await own.addInitScript(`(${storeOwn})(${JSON.stringify(OWN)})`);
    await booted(own, '#/sample/ken');
    await own.waitForFunction(() => location.hash === '#/start');
    assert.equal(await own.evaluate(() => SV.S.h.state), 'FL');
    assert.equal(await own.evaluate(() => history.length), 2, 'the sample address was replaced, not added');
  });

  test('a sample puts the own household aside until "Back to my numbers"', async () => {
    const page = await fresh();
    await page.addInitScript(`(${storeOwn})(${JSON.stringify(OWN)})`);
    await booted(page);
    await page.evaluate(() => SV.loadSample('ruth'));
    await page.waitForFunction(() => SV.S.h.ui.sample && document.querySelector('.note-sample'));
    const ruth = await page.evaluate(() => SV.engineInput(SV.S.h));
    assert.equal(ruth.people.length, 1, 'Ruth is single: the second person is not planned');
    assert.match(await visibleText(page, '.note-sample'), /This is a hypothetical sample\. Your own numbers are kept aside\./);
    await page.getByRole('button', { name: 'Back to my numbers' }).click();
    await page.waitForFunction(() => SV.S.h.state === 'FL' && !SV.S.h.ui.sample);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('sv-own')), null);
  });
});

describe('the planning pipeline', () => {
  test('two edits 200 ms apart start one planning run', async () => {
    const page = await fresh();
    await booted(page, '#/sample/tom');
    await planned(page);
    const before = await page.evaluate(() => SV.S.gen);
    await page.evaluate(async () => {
      SV.update((h) => (h.spend_month = 10000));
      await new Promise((r) => setTimeout(r, 200));
      SV.update((h) => (h.spend_month = 9000));
    });
    await page.waitForFunction((gen) => SV.S.gen > gen, before);
    await planned(page);
    assert.equal(await page.evaluate(() => SV.S.gen), before + 1);
    assert.equal(await page.evaluate(() => SV.S.rep.summary.take_home), 9000);
    assert.equal(await page.evaluate(() => SV.S.h.ui.sample), false, 'an edit makes the sample the user\'s own');
  });

  test('an answer of an older run is dropped, even a full plan', async () => {
    const page = await fresh();
    await booted(page, '#/sample/tom');
    await planned(page);
    // The next run's quick search answers late, after a newer run began.
    const marker = await page.evaluate(async () => {
      const real = Engine.plan;
      let release;
      const late = new Promise((r) => (release = r));
      Engine.plan = (household, warm, effort) => {
        Engine.plan = real;
        return late.then(() => ({ stale: true, plan: warm, summary: {} }));
      };
      SV.plan(); // the older run
      SV.update((h) => (h.spend_month = 9500), { replan: false });
      await SV.plan(); // the newer run, to its full plan
      release();
      await new Promise((r) => setTimeout(r, 50));
      return { stale: !!SV.S.rep.stale, takeHome: SV.S.rep.summary.take_home, full: SV.S.full };
    });
    assert.deepEqual(marker, { stale: false, takeHome: 9500, full: true });
  });

  test('a figure the engine cannot read is named, where it is and what was typed', async () => {
    const page = await fresh();
    await booted(page, '#/sample/tom');
    await planned(page);
    // A lot's switch typed as a word, and a month of birth below zero.
    const failure = (kind) =>
      page.evaluate(async (quoted) => {
        const previous = SV.S.rep;
        SV.update((h) => {
          if (quoted) h.lots = [{ value: 1000, nostep: 'yes' }];
          else h.people[0].birth_month = -3;
        }, { replan: false });
        await SV.plan();
        return { error: SV.S.error, busy: SV.S.busy, kept: SV.S.rep === previous };
      }, kind === 'quoted');
    assert.deepEqual(await failure('quoted'), {
      error: 'One of the figures couldn\'t be read: the step-up at death of holding 1 ("yes" isn\'t a number). Check your numbers and correct it; everything else is kept.',
      busy: false,
      kept: true,
    });
    assert.equal(
      (await failure('plain')).error,
      "One of the figures couldn't be read: the month of birth of the first person. Check your numbers and correct it; everything else is kept.",
    );
  });

  test('storage refused: the page works from memory', async () => {
    const page = await fresh({
      init: () => {
        for (const name of ['localStorage', 'sessionStorage']) {
          Object.defineProperty(window, name, { get() { throw new DOMException('refused', 'SecurityError'); } });
        }
      },
    });
    await booted(page, '#/sample/ruth');
    await planned(page);
    assert.equal(await page.evaluate(() => SV.S.h.state), 'CA');
    await page.evaluate(() => SV.toggleTheme());
    assert.deepEqual(page.problems, []);
  });
});

describe('theme', () => {
  test('the device preference is followed until the user picks a theme', async () => {
    const page = await fresh({ colorScheme: 'dark' });
    await booted(page);
    const theme = () => page.evaluate(() => document.documentElement.getAttribute('data-theme'));
    const colour = () => page.evaluate(() => [...document.querySelectorAll('meta[name="theme-color"]')].map((m) => m.content));
    assert.equal(await theme(), 'dark');
    assert.deepEqual(await colour(), ['#0b0b0b', '#0b0b0b']);
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => !document.documentElement.hasAttribute('data-theme'));

    await page.getByRole('button', { name: 'Menu' }).click();
    await page.getByRole('menuitem', { name: 'Dark theme' }).click();
    assert.equal(await theme(), 'dark');
    assert.equal(await page.evaluate(() => localStorage.getItem('sv-theme')), '"dark"');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.reload();
    await page.waitForFunction(() => SV.drawn);
    assert.equal(await theme(), 'dark', 'the pick outlives the device preference and a reload');
  });
});

describe('sealed files', () => {
  const PASS = 'correct horse battery';

  async function seal(page, first, second = first) {
    await page.getByLabel('Passphrase', { exact: true }).fill(first);
    await page.getByLabel('Type it again').fill(second);
    await page.getByRole('button', { name: 'Seal and save' }).click();
  }

  test('seal, save and open again; short and mismatched passphrases are refused', async () => {
    const page = await fresh();
    await booted(page, '#/sample/tom');
    await planned(page);
    await page.evaluate(() => SV.update((h) => (h.people[0].name = 'Thomas'), { replan: false }));

    await page.getByRole('button', { name: 'Menu' }).click();
    await page.getByRole('menuitem', { name: 'Save to an encrypted file…' }).click();
    await seal(page, 'seven77');
    assert.equal(await visibleText(page, '.dialog .form-msg'), 'Use at least 8 characters.');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'sv-pass-1');
    await seal(page, PASS, PASS + 'x');
    assert.equal(await visibleText(page, '.dialog .form-msg'), "The two passphrases don't match.");
    assert.equal(await page.evaluate(() => document.activeElement.id), 'sv-pass-2');
    assert.equal(await page.evaluate(() => document.activeElement.selectionEnd - document.activeElement.selectionStart), PASS.length + 1);

    const [download] = await Promise.all([page.waitForEvent('download'), seal(page, PASS)]);
    assert.match(download.suggestedFilename(), /^Kestrova Thomas and Linda \d{4}-\d\d-\d\d\.selvane$/);
    const file = readFileSync(await download.path(), 'utf8');
    assert.match(file, /^SELVANE-1\n\{"kdf":"argon2id","m":65536,"t":3,"p":1,/);
    await page.waitForSelector('.dialog', { state: 'detached' });
    assert.match(await visibleText(page, 'body > .toast'), /is in your Downloads folder\.$/);

    // Start over, then open the file: the wrong passphrase first.
    await page.getByRole('button', { name: 'Menu' }).click();
    await page.getByRole('menuitem', { name: 'Start over with my own numbers' }).click();
    await page.getByRole('button', { name: 'Clear and start over' }).click();
    await page.waitForFunction(() => !SV.S.h.state && location.hash === '#/start');

    await page.getByRole('button', { name: 'Menu' }).click();
    await page.getByRole('menuitem', { name: 'Open an encrypted file…' }).click();
    await page.getByRole('button', { name: 'Open', exact: true }).click();
    assert.equal(await visibleText(page, '.dialog .form-msg'), 'Choose your .selvane file first.');
    await page.locator('.dialog input[type=file]').setInputFiles({ name: 'plan.txt', mimeType: 'text/plain', buffer: Buffer.from(file) });
    assert.equal(await visibleText(page, '.dialog .form-msg'), "That doesn't look like a .selvane file, but it can be tried.");
    assert.equal(await visibleText(page, '.pick-name'), 'plan.txt');
    await page.getByLabel('Passphrase', { exact: true }).fill('not the passphrase');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /passphrase/.test(document.querySelector('.dialog .form-msg').textContent));
    assert.equal(await visibleText(page, '.dialog .form-msg'), "That passphrase doesn't open this file (or the file was changed).");
    const selection = await page.evaluate(() => [document.activeElement.value, document.activeElement.selectionStart, document.activeElement.selectionEnd]);
    assert.deepEqual(selection, ['not the passphrase', 0, 18], 'the passphrase is kept and selected for retyping');

    await page.getByLabel('Passphrase', { exact: true }).fill(PASS);
    await page.getByRole('button', { name: 'Open', exact: true }).click();
    await page.waitForSelector('.dialog', { state: 'detached' });
    const opened = await page.evaluate(() => [SV.S.h.people[0].name, SV.S.h.state, location.hash]);
    assert.deepEqual(opened, ['Thomas', 'GA', '#/overview']);
    assert.deepEqual(page.problems, []);
  });

  test('a damaged file, a file of the wrong kind and a sealed text that is no household each keep the dialog with one sentence', async () => {
    const page = await fresh();
    await booted(page);
    const PASS = 'whatever passphrase';
    const sealedNonsense = await page.evaluate((pass) => Engine.seal('not a household', pass).then((a) => a.file), PASS);
    for (const [text, sentence] of [
      ['hello', "This isn't an encrypted plan file."],
      ['SELVANE-1\n{"kdf":"argon2id"\nAAAA\n', "The file's header is damaged."],
      [sealedNonsense, "The file opened, but what it holds isn't a Kestrova household."],
    ]) {
      await page.evaluate((t) => SV.openVault({ name: 'x.selvane', text: t }), text);
      await page.getByLabel('Passphrase', { exact: true }).fill(PASS);
      await page.getByRole('button', { name: 'Open', exact: true }).click();
      await page.waitForFunction((s) => document.querySelector('.dialog .form-msg').textContent === s, sentence);
      assert.equal(await page.locator('.dialog').count(), 1);
    }
  });

  test('a sealed file dropped on the window opens the open dialog with it', async () => {
    const page = await fresh();
    await booted(page);
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(['SELVANE-1\n'], 'Kestrova 2026-12-01.selvane'));
      for (const type of ['dragenter', 'dragover', 'drop']) {
        document.querySelector('#main').dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
      }
    });
    await page.waitForSelector('.dialog');
    assert.equal(await visibleText(page, '.dialog-title'), 'Open an encrypted file');
    assert.equal(await visibleText(page, '.pick-name'), 'Kestrova 2026-12-01.selvane');
    assert.equal(await page.evaluate(() => document.activeElement.id.startsWith('sv-pass-')), true);
  });
});

describe('dialogs', () => {
  test('a second dialog closes the first; closing it returns focus to where it was', async () => {
    const page = await fresh();
    await booted(page);
    await page.locator('.privacy').focus();
    await page.keyboard.press('Enter');
    await page.waitForSelector('.dialog');
    assert.equal(await visibleText(page, '.dialog-title'), 'Your numbers never leave this device');
    await page.waitForFunction(() => document.activeElement.textContent === 'Got it');
    await page.evaluate(() => SV.ask('Sure?', 'One question.', 'Yes', () => {}));
    assert.equal(await page.locator('.dialog').count(), 1);
    assert.equal(await visibleText(page, '.dialog-title'), 'Sure?');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.dialog', { state: 'detached' });
    // The first dialog gave focus back to the privacy button before the
    // second opened; the second gives it back there too.
    assert.equal(await page.evaluate(() => document.activeElement.className), 'privacy');
  });
});

describe('screens plugged into the shell', () => {
  // A screen registered by the test, as later screens register theirs.
  const registerScreen = () => {
    window.drawCount = 0;
    SV.screens.map = (main) => {
      window.drawCount += 1;
      const table = document.createElement('table');
      table.className = 'compare';
      table.innerHTML =
        '<thead><tr><th>Case</th><th>Annuity: $30,000/yr <span>Higher</span></th><th>Lump sum</th></tr></thead>' +
        '<tbody><tr><th>Family keeps</th><td>$1</td><td>$2</td></tr></tbody>';
      const filler = document.createElement('div');
      filler.className = 'filler';
      const answer = document.createElement('div');
      answer.setAttribute('data-answer', '');
      answer.innerHTML = '<span data-answer-label>Family keeps</span> <span data-answer-value>$3,410,360</span>';
      main.append(table, filler, answer);
      return { live: true };
    };
  };

  test('notes, live redraws, comparison-table labels and the answer pill', async () => {
    const page = await fresh({ width: 420, height: 800 });
    await booted(page, '#/sample/tom');
    await planned(page);
    // The backtest's arrival would draw the live screen once more.
    await page.waitForFunction(() => SV.S.bt);
    await page.evaluate(registerScreen);
    await page.evaluate(() => SV.go('map'));
    await page.waitForFunction(() => SV.S.route === 'map');
    assert.equal(await page.title(), 'Landmine map \u00b7 Kestrova');
    assert.deepEqual(
      await page.evaluate(() => [...document.querySelectorAll('table.compare tbody td')].map((td) => td.dataset.label)),
      ['Annuity', 'Lump sum'],
    );

    // A report whose savings run out: the note leads the screen, and a live
    // screen is drawn again whole.
    const draws = await page.evaluate(() => {
      SV.S.rep = { ...SV.S.rep, summary: { ...SV.S.rep.summary, runs_out: 2041 } };
      SV.emit();
      return window.drawCount;
    });
    assert.equal(draws, 2);
    assert.equal(
      await visibleText(page, '#main > .note-bad'),
      'At $11,000/month the savings run out in 2041, even with steady markets, and the figures below include that shortfall. Lower the monthly spending to see a plan that lasts.',
    );
    assert.equal(await page.locator('#main > .note-bad a').getAttribute('href'), '#/numbers/spending');

    // The pill: only once the answer block is scrolled out of view.
    await page.evaluate(() => (document.querySelector('.filler').style.height = '2400px'));
    const pill = page.locator('.answer-pill');
    await page.evaluate(() => window.scrollTo(0, 100));
    assert.equal(await pill.isHidden(), true);
    await page.evaluate(() => window.scrollTo(0, 400));
    await pill.waitFor({ state: 'visible' });
    assert.equal(await pill.innerText(), 'Family keeps\n$3,410,360');
    await pill.click();
    await page.waitForFunction(() => document.querySelector('[data-answer]').getBoundingClientRect().top < innerHeight);
    await pill.waitFor({ state: 'hidden' });
  });
});

test('the privacy label follows the connection and keeps the keyboard focus across results', async () => {
  const page = await fresh();
  await booted(page);
  await page.locator('.privacy').focus();
  await page.context().setOffline(true);
  await page.waitForFunction(() => document.querySelector('.privacy-label').textContent === 'Offline: still working');
  await page.evaluate(() => SV.emit());
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains('privacy')), true);
  await page.keyboard.press('Enter');
  assert.equal(await visibleText(page, '.dialog .banner'), 'You are offline right now, and everything is still working.');
  await page.keyboard.press('Escape');
  await page.context().setOffline(false);
  await page.waitForFunction(() => document.querySelector('.privacy-label').textContent === 'Private: no connections');
});

describe('the desktop host', () => {
  // The host's bridge, played by the test: it records every command.
  const fakeHost = () => {
    window.hostCalls = [];
    Object.defineProperty(window, 'KestrovaHost', {
      value: Object.freeze({
        invoke: (command, args) => {
          window.hostCalls.push([command, args]);
          if (command === 'save_text') return Promise.resolve('/home/ada/Documents/' + args.name);
          return Promise.resolve(null);
        },
      }),
    });
  };

  test('site links open in the browser, page links route inside, files save through the host', async () => {
    const page = await fresh({ init: fakeHost });
    await booted(page, '#/sample/tom');
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('desktop')), true);
    assert.equal(await visibleText(page, '.privacy-label'), 'Air-gapped: no network');
    await page.getByRole('button', { name: 'Menu' }).click();
    await page.getByRole('menuitem', { name: 'Kestrova home' }).click();
    assert.deepEqual(await page.evaluate(() => window.hostCalls), [['open_site', { path: '/' }]]);
    assert.equal(new URL(page.url()).pathname, '/app/');

    await page.evaluate(() => SV.download('notes.txt', 'text'));
    await page.waitForFunction(() => document.querySelector('body > .toast')?.textContent.startsWith('Saved to'));
    assert.equal(await visibleText(page, 'body > .toast'), 'Saved to /home/ada/Documents/notes.txt');
    assert.deepEqual((await page.evaluate(() => window.hostCalls))[1], ['save_text', { name: 'notes.txt', text: 'text' }]);
  });
});

test('the stale-year note shows on every screen once the device\'s year is past 2026', async () => {
  const page = await fresh();
  await page.clock.setFixedTime(new Date('2027-01-04T10:00:00'));
  await booted(page);
  assert.equal(
    await visibleText(page, '#main > .note-warn'),
    'This version plans tax year 2026 under 2026 law. 2027 brings new brackets and limits: this page updates itself once the 2027 version is out.',
  );
});

test('the loading watchdog: a script that never arrives gives an alert and a reload button', async () => {
  const page = await fresh();
  await page.route('**/assets/boot.js*', (route) => route.abort());
  await page.goto(`${shared.origin}/app/`);
  const alert = page.getByRole('alert');
  await alert.waitFor({ timeout: 15000 });
  assert.equal(await alert.locator('h1').innerText(), 'Kestrova didn\u2019t finish loading');
  assert.equal(await page.getByRole('button', { name: 'Reload' }).count(), 1);
});

describe('accessibility and looks', () => {
  test('axe finds nothing serious in the shell, with and without a dialog, in both themes', async () => {
    for (const colorScheme of ['light', 'dark']) {
      const page = await fresh({ colorScheme });
      await booted(page, '#/sample/tom');
      await planned(page);
      assert.deepEqual(await seriousViolations(page), [], `${colorScheme}, no dialog`);
      await page.evaluate(() => SV.saveVault());
      await page.waitForSelector('.dialog');
      assert.deepEqual(await seriousViolations(page), [], `${colorScheme}, the seal dialog`);
      await page.evaluate(() => SV.closeDialog());
      await page.evaluate(() => SV.go('start'));
      assert.deepEqual(await seriousViolations(page), [], `${colorScheme}, start`);
    }
  });

  test('the shell works from the keyboard alone, with focus always visible', async () => {
    const page = await fresh();
    await booted(page, '#/sample/tom');
    await planned(page);
    const seen = [];
    for (let i = 0; i < 14; i++) {
      await page.keyboard.press('Tab');
      const focus = await page.evaluate(() => {
        const node = document.activeElement;
        if (node === document.body) return { name: 'body', ring: true };
        const style = getComputedStyle(node);
        return {
          name: node.getAttribute('aria-label') || node.textContent.trim(),
          ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
        };
      });
      assert.equal(focus.ring, true, `focus ring on ${focus.name}`);
      seen.push(focus.name);
    }
    for (const name of ['Kestrova', 'Overview', 'Landmine map', 'Checklist', 'Private: no connections', 'Your numbers', 'Menu']) {
      assert.ok(seen.some((s) => s.includes(name)), `${name} is reached by Tab: ${seen.join(' | ')}`);
    }
    // The menu from the keyboard: first item focused, arrows cycle, Escape
    // closes and returns to the button.
    await page.getByRole('button', { name: 'Menu' }).focus();
    await page.keyboard.press('Enter');
    const focused = () => page.evaluate(() => document.activeElement.textContent.trim());
    assert.equal(await focused(), 'Save to an encrypted file…');
    await page.keyboard.press('ArrowUp');
    assert.equal(await focused(), 'Kestrova home');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 'Save to an encrypted file…');
    await page.keyboard.press('End');
    assert.equal(await focused(), 'Kestrova home');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Menu');
    assert.equal(await page.locator('.menu').isHidden(), true);
    // A pointer press outside closes it too.
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.locator('.menu').isVisible(), true);
    await page.mouse.click(600, 600);
    assert.equal(await page.locator('.menu').isHidden(), true);
    // A tab from the keyboard routes.
    await page.locator('.tabs a', { hasText: 'Checklist' }).focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => location.hash === '#/checklist');
  });

  test('screenshots of the shell with a sample, 1,320 and 420 pixels wide, light and dark', async () => {
    for (const colorScheme of ['light', 'dark']) {
      for (const width of [1320, 420]) {
        const page = await fresh({ colorScheme, width, height: width > 600 ? 900 : 860 });
        await booted(page, '#/sample/tom');
        await planned(page);
        await page.evaluate(() => document.fonts.ready);
        await screenshot(page, `shell-${width}-${colorScheme}`);
        await page.evaluate(() => SV.go('start'));
        await screenshot(page, `start-${width}-${colorScheme}`);
        await page.evaluate(() => SV.saveVault());
        await page.waitForSelector('.dialog');
        await screenshot(page, `seal-${width}-${colorScheme}`);
        // Nothing spills sideways out of the window.
        assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), true, `${width} ${colorScheme}`);
      }
    }
  });
});
