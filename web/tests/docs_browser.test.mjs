// Reading documents in the real page (Debian's Chromium, the real PDF.js from
// the asset table, `kestrova --serve 0`): each fixture through "Choose files"
// or a drop on the drop box, the confirmation card's rows, editing, cancel
// and confirm, every bad input's sentence, sealed files and drops elsewhere.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { basename, join } from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';

import { makeBigCsv, makeFixtures } from './docs_fixtures.mjs';
import { booted, buildDir, native, planned, screenshot, seriousViolations, session } from './harness.mjs';

const require = createRequire(import.meta.url);
const docs = require('../../dist-desktop/moravel/assets/docs.js');
const { fresh } = session();
const dir = join(buildDir, 'e2e/docs-fixtures');
const fixture = (name) => join(dir, name);
let page;

before(async () => {
  makeFixtures(dir);
  makeBigCsv(dir);
  page = await fresh({ init: () => document.addEventListener('securitypolicyviolation', (e) => console.error('policy: ' + e.violatedDirective + ' ' + e.blockedURI)) });
  await booted(page, '#/sample/tom');
  await page.evaluate(() => (location.hash = '#/numbers/docs'));
  await page.waitForSelector('#sv-sec-docs [data-drop]');
});

// PDF.js under the page's policy: no script error, no blocked load, and
// broken XML read without the browser's styled error element.
after(() => assert.deepEqual(page.problems, []));

// A test that failed with a dialog open leaves the next one a clean page.
afterEach(() => page.evaluate(() => SV.closeDialog()));

const card = () => page.locator('.dialog.doc-card');
const household = () => page.evaluate(() => JSON.stringify(SV.S.h));

async function choose(names) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.locator('#sv-sec-docs').getByRole('button', { name: 'Choose files' }).click()]);
  await chooser.setFiles(names.map(fixture));
}

// Lets files go on a target as a user's drag would.
async function drop(selector, names) {
  const files = names.map((name) => ({ name, b64: readFileSync(fixture(name)).toString('base64') }));
  const transfer = await page.evaluateHandle((list) => {
    const dt = new DataTransfer();
    for (const { name, b64 } of list) dt.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
    return dt;
  }, files);
  await page.dispatchEvent(selector, 'drop', { dataTransfer: transfer });
}

// The card's rows as label → {state, pill, value}.
function rows() {
  return page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll('.doc-card .doc-row')].map((row) => {
        const input = row.querySelector('input');
        const pressed = row.querySelector('[aria-pressed="true"]');
        const info = row.querySelector('.doc-info');
        return [
          row.querySelector('.field-label').textContent,
          {
            state: (row.querySelector('.doc-state') || { textContent: '' }).textContent,
            pill: (row.querySelector('.doc-pill') || { textContent: '' }).textContent,
            value: input ? input.value : pressed ? pressed.textContent : info ? info.textContent : '',
            help: (row.querySelector('.field-hint:not([hidden])') || { textContent: '' }).textContent,
            shown: !row.hidden,
          },
        ];
      }),
    ),
  );
}

const cardButton = (name) => card().getByRole('button', { name, exact: true });
const failures = () => page.locator('#sv-sec-docs .drop-failures p').allInnerTexts();

describe('Form 1040', () => {
  test('a fillable joint return: found and missing rows, an edit, and confirming re-plans', async () => {
    await choose(['f1040-2025-joint-fillable.pdf']);
    await card().waitFor();
    assert.match(await card().locator('.doc-head').innerText(), /Read on this device\s+f1040-2025-joint-fillable\.pdf · Form 1040/);
    const r = await rows();
    assert.equal(r['Tax year of this return'].value, '2025');
    assert.equal(r['Filing status'].value, 'Married filing jointly');
    const found = (label) => [r[label].state, r[label].pill, r[label].value];
    assert.deepEqual(found('Adjusted gross income'), ['Found', 'Line 11a', '118,450']);
    assert.deepEqual(found('Tax-exempt interest'), ['Found', 'Line 2a', '3,400']);
    assert.deepEqual(found('IRA distributions'), ['Found', 'Line 4a', '60,000']);
    assert.deepEqual(found('Taxable Social Security'), ['Found', 'Line 6b', '40,800']);
    assert.deepEqual(found('Capital gain or loss'), ['Found', 'Line 7a', '12,500']);
    assert.deepEqual(found('Total tax'), ['Found', 'Line 24', '10,122']);
    assert.deepEqual(found('Federal tax withheld'), ['Found', 'Line 25d', '9,000']);
    for (const label of ['Wages', 'Pensions and annuities']) {
      assert.deepEqual([r[label].state, r[label].value], ['Not read: enter it if the return shows an amount', ''], label);
    }
    assert.deepEqual(await seriousViolations(page), []);
    for (const [width, scheme] of [[1320, 'light'], [1320, 'dark'], [420, 'dark'], [420, 'light']]) {
      await page.setViewportSize({ width, height: 900 });
      await page.emulateMedia({ colorScheme: scheme });
      await screenshot(page, `docs-1040-${width}-${scheme}`);
    }
    await page.setViewportSize({ width: 1320, height: 900 });

    // The year chosen renumbers the lines as that year's form has them.
    await card().getByRole('button', { name: '2024', exact: true }).click();
    assert.equal((await rows())['Adjusted gross income'].pill, 'Line 11');
    await card().getByRole('button', { name: '2025', exact: true }).click();

    await card().getByLabel('Adjusted gross income').fill('120,000');
    const { gen, muni } = await page.evaluate(() => {
      window.answerBefore = SV.S.rep;
      return { gen: SV.S.gen, muni: SV.S.h.muni };
    });
    await cardButton('Confirm and use').click();
    await card().waitFor({ state: 'detached' });
    const h = await page.evaluate(() => SV.S.h);
    assert.deepEqual(h.prior, { ...h.prior, agi1: 120000, magi1: 123400, tax1: 10122 });
    assert.equal(h.muni, muni > 0 ? muni : 3400);
    assert.deepEqual(h.ui.returns['2025'], {
      joint: true, wages: 0, agi: 120000, exempt_int: 3400, ira: 60000, pensions: 0, ss_gross: 48000,
      ss_taxable: 40800, cap_gain: 12500, taxable: 86250, total_tax: 10122, withheld: 9000,
    });
    // A new planning run answers with the confirmed figures.
    await page.waitForFunction((g) => SV.S.gen > g && SV.S.rep && SV.S.rep !== window.answerBefore, gen, { timeout: 120000 });
    assert.deepEqual(await failures(), []);
  });

  test('a printed single return dropped on the box: line 4b alone, a split label, a loss; cancel changes nothing', async () => {
    const before = await household();
    await drop('#sv-sec-docs [data-drop]', ['f1040-2025-single-printed.pdf']);
    await card().waitFor();
    const r = await rows();
    assert.equal(r['Filing status'].value, 'Single');
    assert.deepEqual([r['IRA distributions'].value, r['IRA distributions'].help], ['40,000', 'Line 4b alone: fully taxable']);
    assert.equal(r['Pensions and annuities'].value, '12,000');
    assert.equal(r['Wages'].value, '18,500');
    assert.equal(r['Capital gain or loss'].value, '-3,000');
    await cardButton('Cancel').click();
    await card().waitFor({ state: 'detached' });
    assert.equal(await household(), before);
  });
});

describe('statement and brokerage export', () => {
  test('two files chosen together are read one after another, each confirmed', async () => {
    await choose(['ssa-1966.xml', 'schwab-positions.csv']);
    await card().waitFor();
    // The card shows the engine's benefit for the record, in whole dollars.
    const record = { birth_year: 1966, earnings: Array.from({ length: 37 }, (_, i) => ({ year: 1988 + i, amount: 18000 + i * 2100 })) };
    assert.deepEqual(native('pia', record), { pia: 3316.4, projected: 3 });
    // Nobody in the household has this name or birth date: the card asks.
    let r = await rows();
    assert.equal(r['This statement is for'].value, '');
    assert.equal(await card().locator('.doc-says').innerText(), 'On confirming: Choose whose statement this is: nothing is changed until you do.');
    await cardButton('Confirm and use').click();
    assert.equal(await card().getByRole('alert').innerText(), 'Choose whose statement this is.');
    await card().getByRole('button', { name: 'Tom', exact: true }).click();
    r = await rows();
    assert.deepEqual(
      [r['Born'].value, r['Monthly benefit at full retirement age'].value, r['Monthly benefit at full retirement age'].state, r['Years of earnings on record'].value],
      ['May 1966 · PAT SAMPLE', '3,316', 'Worked out from the earnings record', '37 (plus 3 projected at the latest pay, as the statement does)'],
    );
    await card().getByLabel('Monthly benefit at full retirement age').fill('3,150');
    await cardButton('Confirm and use').click();

    await page.waitForFunction(() => /schwab/.test(document.querySelector('.doc-card .doc-source')?.textContent || ''));
    const person = await page.evaluate(() => ({ ...SV.S.h.people[0], age: SV.S.h.ui.ages[0] }));
    assert.deepEqual([person.pia, person.ss_now, person.birth_year, person.birth_month, person.age], [3150, 0, 1966, 5, 60]);

    assert.equal(await card().locator('.doc-intro').innerText(), '4 holdings worth $149,650 plus $12,300 in cash. Overall 24% of it is untaxed gain.');
    r = await rows();
    assert.deepEqual([r['Holdings with cost basis'].pill, r['Their cost basis'].value, r['Cash and money market'].value], ['4 rows', '113,600', '12,300']);
    assert.deepEqual([r['Cash and savings you have now'].value, r['This export\u2019s cash'].value], ['$100,000', 'Add it to cash and savings']);
    const text = await card().innerText();
    assert.match(text, /Average cost trap\. SWTSX, SEBDX may be on "average cost"/);
    assert.match(text, /2 holdings to ask about before a transfer\.\s+SEBDX: Offered only inside advisory programs/);
    assert.match(text, /XYZN: A structured note/);
    await page.setViewportSize({ width: 420, height: 900 });
    await screenshot(page, 'docs-csv-420-light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.setViewportSize({ width: 1320, height: 900 });
    await screenshot(page, 'docs-csv-1320-dark');
    await page.emulateMedia({ colorScheme: 'light' });
    assert.deepEqual(await seriousViolations(page), []);
    await cardButton('Confirm and use').click();
    await card().waitFor({ state: 'detached' });
    const h = await page.evaluate(() => SV.S.h);
    assert.deepEqual([h.taxable, h.cash, h.ui.firm, h.ui.holdings.length], [149650, 112300, 'Schwab', 4]);
    assert.equal(Math.round(h.gain_share * 1000), Math.round((1 - 113600 / 149650) * 1000));
    // The two losses, then the two mid gains.
    assert.deepEqual(h.lots.map((l) => [l.value, l.basis, l.short]), [[76600, 80000, false], [73050, 33600, false]]);
  });

  test('a spouse who already collects keeps her benefit, and an export\'s cash adds to the cash entered; each card says so', async () => {
    await page.evaluate(() => SV.loadSample('tom'));
    await page.evaluate(() => {
      SV.update((h) => {
        h.people[1].ss_now = 1450;
        h.cash = 60000;
      });
      location.hash = '#/numbers/docs';
    });
    await page.waitForSelector('#sv-sec-docs [data-drop]');
    const tom = await page.evaluate(() => JSON.stringify(SV.S.h.people[0]));
    await choose(['ssa-linda.xml', 'schwab-positions.csv']);
    await card().waitFor();
    const estimate = 2645;
    assert.equal(Math.round(native('pia', { birth_year: 1965, earnings: Array.from({ length: 38 }, (_, i) => ({ year: 1987 + i, amount: 15000 + i * 1300 })) }).pia), estimate);
    const says = () => card().locator('.doc-says').innerText();
    // Her first name picks her; the benefit she receives now stays unless told.
    let r = await rows();
    const kept = r['Linda\u2019s benefit now, $1,450 a month'];
    assert.deepEqual([r['This statement is for'].value, kept.value, kept.shown], ['Linda', 'Keeps being paid', true]);
    const estimateText = '$' + estimate.toLocaleString('en-US');
    assert.equal(await says(), `On confirming: Linda\u2019s estimate at full retirement age becomes ${estimateText} a month. The benefit Linda receives now, $1,450 a month, stays.`);
    await card().getByRole('button', { name: 'Not collecting yet' }).click();
    assert.equal(await says(), `On confirming: Linda\u2019s estimate at full retirement age becomes ${estimateText} a month, and the $1,450 a month Linda receives now is dropped: the plan will choose when Linda claims.`);
    await card().getByRole('button', { name: 'Keeps being paid' }).click();
    // Tom collects nothing: no such choice for him.
    await card().getByRole('button', { name: 'Tom', exact: true }).click();
    assert.equal((await rows())['Benefit now'].shown, false);
    await card().getByRole('button', { name: 'Linda', exact: true }).click();
    assert.deepEqual(await seriousViolations(page), []);
    for (const [width, scheme] of [[420, 'light'], [420, 'dark'], [1320, 'light'], [1320, 'dark']]) {
      await page.setViewportSize({ width, height: 900 });
      await page.emulateMedia({ colorScheme: scheme });
      await card().locator('.doc-says').evaluate((line) => line.scrollIntoView({ block: 'end' }));
      await screenshot(page, `docs-ssa-spouse-${width}-${scheme}`);
    }
    await cardButton('Confirm and use').click();

    await page.waitForFunction(() => /schwab/.test(document.querySelector('.doc-card .doc-source')?.textContent || ''));
    r = await rows();
    assert.deepEqual([r['Cash and money market'].value, r['Cash and savings you have now'].value, r['This export\u2019s cash'].value], ['12,300', '$60,000', 'Add it to cash and savings']);
    assert.equal(await says(), 'On confirming: Cash and savings become $72,300: the $60,000 entered now plus $12,300 from this export.');
    await card().getByRole('button', { name: 'Replace cash and savings with it' }).click();
    assert.equal(await says(), 'On confirming: Cash and savings become $12,300, replacing the $60,000 entered now.');
    await card().getByRole('button', { name: 'Add it to cash and savings' }).click();
    assert.deepEqual(await seriousViolations(page), []);
    for (const [width, scheme] of [[420, 'light'], [420, 'dark'], [1320, 'light'], [1320, 'dark']]) {
      await page.setViewportSize({ width, height: 900 });
      await page.emulateMedia({ colorScheme: scheme });
      await card().locator('.doc-says').evaluate((line) => line.scrollIntoView({ block: 'end' }));
      await screenshot(page, `docs-csv-cash-${width}-${scheme}`);
    }
    await page.setViewportSize({ width: 1320, height: 900 });
    await page.emulateMedia({ colorScheme: 'light' });
    await cardButton('Confirm and use').click();
    await card().waitFor({ state: 'detached' });

    const h = await page.evaluate(() => SV.S.h);
    const linda = h.people[1];
    assert.deepEqual([linda.pia, linda.ss_now, linda.birth_year, linda.birth_month, h.ui.ages[1]], [estimate, 1450, 1965, 9, 61]);
    assert.equal(JSON.stringify(h.people[0]), tom);
    assert.equal(h.cash, 72300);
  });

  test('every bad input gets its sentence, and the files after it are still read', async () => {
    const bad = [
      ['scan.pdf', docs.SAY.scan],
      ['locked.pdf', docs.SAY.password],
      ['invoice.pdf', docs.SAY.not1040],
      ['truncated.pdf', docs.SAY.damaged],
      ['empty.pdf', docs.SAY.empty],
      ['not-statement.xml', docs.SAY.noBirth],
      ['broken.xml', docs.SAY.xml],
      ['no-earnings.xml', docs.SAY.noEarnings],
      ['born-1850.xml', "The statement's birth year or earnings are out of range: no benefit can be worked out."],
      ['no-header.csv', docs.SAY.noHeader],
      ['statement.xlsx', docs.SAY.sheet],
      ['scan.JPG', docs.SAY.photo],
      ['letter.docx', docs.SAY.other],
    ];
    const before = await household();
    await choose([...bad.map(([name]) => name), 'f1040-2021-joint-printed.pdf']);
    await card().waitFor();
    assert.deepEqual(await failures(), bad.map(([name, sentence]) => name + ': ' + sentence));
    // 2021 is not offered: the year starts at 2025; the unread lines are missing.
    const r = await rows();
    assert.deepEqual([r['Tax year of this return'].value, r['Adjusted gross income'].value, r['Total tax'].value], ['2025', '151,300', '17,850']);
    assert.equal(Object.values(r).filter((row) => row.state.startsWith('Not read')).length, 9);
    await cardButton('Cancel').click();
    assert.equal(await household(), before);
  });

  test('hostile documents: a 30,000-character name is cut, a 576 KB description reads at once, a read past the time limit gets its sentence', async () => {
    await choose(['ssa-long-name.xml']);
    await card().waitFor();
    assert.equal((await rows()).Born.value, 'May 1966 \u00b7 ' + 'PAT'.repeat(20));
    await cardButton('Cancel').click();

    // Before, its fund-name pattern took 22 seconds.
    await choose(['long-description.csv']);
    await card().waitFor({ timeout: 10000 });
    await cardButton('Cancel').click();

    // The 50 MB export takes longer than two seconds; the file after it is
    // still read.
    await page.evaluate(() => (SVDocs.readLimitMs = 2000));
    try {
      await choose(['big-lots.csv', 'schwab-positions.csv']);
      await card().waitFor({ timeout: 30000 });
      assert.deepEqual(await failures(), ['big-lots.csv: ' + docs.SAY.slow]);
      assert.match(await card().locator('.doc-source').innerText(), /schwab-positions\.csv/);
      await cardButton('Cancel').click();
    } finally {
      await page.evaluate(() => (SVDocs.readLimitMs = 60000));
    }
  });

  test('a 50 MB export is read without hanging the page', async () => {
    await choose(['big-lots.csv']);
    // The page answers while the export is read away from the screen.
    await page.waitForFunction(() => document.querySelector('#sv-sec-docs .drop-reading').textContent === 'Reading big-lots.csv\u2026');
    await card().waitFor({ timeout: 60000 });
    assert.match(await card().locator('.doc-intro').innerText(), /^719999 holdings worth \$[\d,]+\. Overall \d+% of it is untaxed gain\.$/);
    await cardButton('Cancel').click();
  });
});

describe('drops', () => {
  test('a sealed file let go on the drop box goes to the open dialog', async () => {
    await drop('#sv-sec-docs [data-drop]', ['plan.selvane']);
    const dialog = page.locator('.dialog');
    await dialog.getByText('Open an encrypted file').waitFor();
    assert.equal(await dialog.locator('.pick-name').innerText(), 'plan.selvane');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
  });

  test('a document let go on a screen without a drop box is taken to the documents section', async () => {
    await page.evaluate(() => (location.hash = '#/overview'));
    await page.waitForSelector('.screen-overview');
    await drop('#main', ['vanguard-lots.csv']);
    await card().waitFor();
    assert.equal(await page.evaluate(() => location.hash), '#/numbers/docs');
    assert.match(await card().locator('.doc-source').innerText(), new RegExp(basename('vanguard-lots.csv') + ' · Vanguard export'));
    await cardButton('Cancel').click();
  });
});

describe('starting from documents', () => {
  test('with no pre-tax balance in the documents, the plan waits and asks for it', async () => {
    const start = await fresh();
    await booted(start, '#/start');
    const box = start.locator('.screen-start [data-drop]');
    const [chooser] = await Promise.all([start.waitForEvent('filechooser'), box.getByRole('button', { name: 'Choose files' }).click()]);
    await chooser.setFiles(['ssa-1966.xml', 'schwab-positions.csv'].map(fixture));
    const startCard = start.locator('.dialog.doc-card');
    await startCard.waitFor();
    await startCard.getByRole('button', { name: 'You', exact: true }).click();
    await startCard.getByRole('button', { name: 'Confirm and use', exact: true }).click();
    await start.waitForFunction(() => /schwab/.test(document.querySelector('.doc-card .doc-source')?.textContent || ''));
    await startCard.getByRole('button', { name: 'Confirm and use', exact: true }).click();
    await startCard.waitFor({ state: 'detached' });

    // The question takes the focus once the last card is confirmed.
    const ask = start.getByRole('region', { name: 'Before the plan: pre-tax retirement savings' });
    const total = ask.getByLabel('Total in pre-tax accounts, all of you');
    await start.waitForFunction(() => document.activeElement && document.activeElement.closest('.doc-ask'));
    assert.equal(await total.evaluate((input) => input === document.activeElement), true);
    // The rest of the napkin answered: still no plan while the question is open.
    await start.locator('#sv-k-state').selectOption('GA');
    await start.locator('#sv-k-spend').fill('8,000');
    await start.waitForTimeout(800);
    assert.deepEqual(await start.evaluate(() => [SV.isReady(), SV.S.gen, SV.S.h.taxable]), [false, 0, 149650]);
    assert.match(await start.locator('.napkin .live').innerText(), /Still needed: your pre-tax savings \(or that you have none\)\./);
    assert.deepEqual(await seriousViolations(start), []);
    for (const [width, scheme] of [[420, 'light'], [420, 'dark'], [1320, 'light'], [1320, 'dark']]) {
      await start.setViewportSize({ width, height: 900 });
      await start.emulateMedia({ colorScheme: scheme });
      // A new scheme redraws the screen: the question is found again.
      await start.evaluate(() => document.querySelector('.doc-ask').scrollIntoView({ block: 'center' }));
      await screenshot(start, `docs-ask-pretax-${width}-${scheme}`);
    }

    await ask.getByRole('button', { name: 'Use this amount' }).click();
    assert.equal(await ask.getByRole('alert').innerText(), 'Type the total, or choose \u201cWe have none\u201d.');
    await total.fill('400,000');
    await ask.getByRole('button', { name: 'Use this amount' }).click();
    await planned(start);
    const h = await start.evaluate(() => SV.S.h);
    assert.deepEqual([h.people[0].pretax, h.people[1].pretax, h.ui.ask_pretax], [200000, 200000, false]);
    assert.equal(await start.locator('.doc-ask').count(), 0);
  });
});
