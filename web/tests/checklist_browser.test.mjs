// The checklist in Debian's Chromium against `kestrova --serve 0` with the
// real engine, on a device whose date is fixed at June 20, 2026 (two
// estimated-tax due dates passed); the three handouts it saves are opened
// with real PDF readers (poppler's pdfinfo, pdftotext and pdftoppm, and
// qpdf --check) and their pages kept as pictures under build/.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { booted, buildDir, planned, screenshot, seriousViolations, session } from './harness.mjs';
import { isHeading, pageLines } from './pdf_pages.mjs';

const require = createRequire(import.meta.url);
const app = require('../../dist-desktop/moravel/assets/app.js');
const screens = require('../../dist-desktop/moravel/assets/screens.js');

const SAMPLES = ['tom', 'ken', 'ruth'];
// The three samples and a couple typed into the napkin.
const HOUSEHOLDS = [...SAMPLES, 'typed'];
// The names each household's files carry.
const FILE_NAMES = { tom: 'Tom and Linda', ken: 'Ken and Janet', ruth: 'Ruth', typed: 'Ada and Ben' };
const DEVICE_DATE = new Date(2026, 5, 20, 10, 0, 0);
const pdfDir = join(buildDir, 'e2e/pdf');
mkdirSync(pdfDir, { recursive: true });

const shared = session();
const pages = {};

before(async () => {
  await Promise.all(
    SAMPLES.map(async (id) => {
      const page = await shared.fresh();
      await page.clock.setFixedTime(DEVICE_DATE);
      await booted(page, '#/sample/' + id);
      await planned(page);
      await page.waitForFunction(() => SV.S.bt && !SV.S.busy, null, { timeout: 180000 });
      await show(page, 'checklist');
      pages[id] = page;
    }),
    typeHousehold(),
  );
});

// A couple typed into the napkin as a user would, planned to the end.
async function typeHousehold() {
  const page = await shared.fresh();
  await page.clock.setFixedTime(DEVICE_DATE);
  await booted(page);
  await page.fill('#sv-k-name-0', 'Ada');
  await page.fill('#sv-k-name-1', 'Ben');
  await page.selectOption('#sv-k-state', 'OH');
  for (const [id, text] of [['pretax', '1,400,000'], ['roth', '80,000'], ['taxable', '250,000'], ['cash', '40,000'], ['ss-0', '2,900'], ['ss-1', '1,700'], ['spend', '8,000']]) {
    await page.fill('#sv-k-' + id, text);
  }
  await page.locator('#sv-k-spend').blur();
  await planned(page, 180000);
  await page.waitForFunction(() => SV.S.bt && !SV.S.busy, null, { timeout: 180000 });
  await show(page, 'checklist');
  pages.typed = page;
}

async function show(page, route) {
  await page.evaluate((r) => SV.go(r), route);
  await page.waitForFunction((r) => SV.S.route === r && document.querySelector('.screen-' + r), route);
}

// The steps as drawn: number (or "done"), title, pressed state, label.
const drawnSteps = (page) =>
  page.$$eval('.cl-step', (items) =>
    items.map((li) => {
      const btn = li.querySelector('.cl-num');
      return { mark: btn.textContent, title: li.querySelector('.cl-title').textContent, pressed: btn.getAttribute('aria-pressed'), label: btn.getAttribute('aria-label') };
    }),
  );

// Opens a saved PDF with the readers; answers its page count and its text
// with white space folded.
function readPdf(file) {
  const info = spawnSync('pdfinfo', [file], { encoding: 'utf8' });
  assert.equal(info.status, 0, info.stderr);
  assert.equal(info.stderr, '', 'pdfinfo reports no error');
  const pages = Number(/^Pages:\s+(\d+)$/m.exec(info.stdout)[1]);
  assert.match(info.stdout, /^Page size:\s+612 x 792 pts \(letter\)$/m);
  const check = spawnSync('qpdf', ['--check', file], { encoding: 'utf8' });
  assert.equal(check.status, 0, check.stdout + check.stderr);
  assert.match(check.stdout, /No syntax or stream encoding errors found/);
  const render = spawnSync('pdftoppm', ['-r', '60', '-png', file, file.replace(/\.pdf$/, '')], { encoding: 'utf8' });
  assert.equal(render.status, 0, render.stderr);
  assert.equal(render.stderr, '');
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  assert.ok(text.includes(`Page ${pages} of ${pages}`));
  return { pages, text };
}

// Presses a handout button and keeps what the browser saves.
async function save(page, label, file) {
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 60000 }), page.getByRole('button', { name: label }).click()]);
  const path = join(pdfDir, file);
  await download.saveAs(path);
  return { name: download.suggestedFilename(), path };
}

describe('the checklist with each sample', () => {
  for (const id of HOUSEHOLDS) {
    test(`${id}: this year's steps in order, the schedule with two due dates passed, and the three handouts`, async () => {
      const page = pages[id];
      const { rep, h } = await page.evaluate(() => ({ rep: SV.S.rep, h: SV.S.h }));
      const a = rep.action;
      const want = screens.checklistSteps(rep, h, DEVICE_DATE).map((s) => s.title);
      const steps = await drawnSteps(page);
      assert.deepEqual(steps.map((s) => s.title), want);
      steps.forEach((s, i) => {
        assert.equal(s.mark, String(i + 1));
        assert.equal(s.pressed, 'false');
        assert.equal(s.label, 'Mark as done: ' + s.title);
      });
      assert.equal(await page.locator('.screen-checklist .eyebrow').textContent(), 'November checklist \u00b7 ' + a.year);
      assert.equal(want.includes('If one of you dies first'), h.married);
      if (a.convert > 500) assert.equal(want[0], 'Convert to Roth');
      for (const c of a.claims.filter((x) => !x.already)) assert.ok(want.includes(c.name + ': Social Security'));

      const penalty = page.locator('.cl-step', { hasText: 'Avoid the IRS underpayment penalty' });
      if (!rep.harbor.no_penalty && rep.harbor.still_needed > 0) {
        const q = rep.harbor.quarters;
        const rows = await penalty.locator('.cl-schedule tr').allInnerTexts();
        assert.deepEqual(rows.map((r) => r.replace(/\s+/g, ' ').trim()), [
          'Now (catch-up) ' + app.money(q[0].amount + q[1].amount),
          q[2].due + ' ' + app.money(q[2].amount),
          q[3].due + ' ' + app.money(q[3].amount),
        ]);
        assert.match(await penalty.innerText(), /The April and June due dates have passed\. A payment made now still counts/);
      }

      const year = a.year;
      // One figure, one meaning: the year's tax, income and conversion, the
      // family value and the withholding read the same on every screen and
      // in every handout, and no advice adds income the plan never made.
      const withheld = screens.withheldFrom(rep.harbor);
      const gain = rep.summary.vs_nothing;
      const expectFigures = (text, { tax = true, income = true, family = true } = {}) => {
        const folded = text.replace(/\s+/g, ' ');
        if (tax) assert.ok(folded.includes(app.money(a.total_tax)), 'total tax ' + app.money(a.total_tax));
        if (income) assert.ok(folded.includes(app.money(a.magi)), 'income ' + app.money(a.magi));
        if (a.convert > 500) assert.ok(folded.includes(app.money(a.convert)), 'conversion ' + app.money(a.convert));
        if (family && gain > 0) assert.ok(folded.includes(app.money(gain)), 'family value ' + app.money(gain));
        for (const w of withheld) assert.ok(folded.includes(w), w);
        assert.doesNotMatch(folded, /take an IRA distribution|December IRA (distribution|withdrawal)/);
      };
      expectFigures(await page.locator('.screen-checklist').innerText(), { tax: false, income: false, family: false });
      for (const w of rep.harbor.withhold_from || []) {
        const planned = w.from === 'conversion' ? a.convert : Math.max(a.withdraw, a.rmd - a.qcd);
        assert.ok(w.gross <= Math.round(planned) + 1 && w.withhold <= w.gross, 'withholding only out of planned money');
      }
      await show(page, 'overview');
      const overview = await page.evaluate(() => ['tax', 'convert', 'rescued'].map((k) => document.querySelector(`[data-figure="${k}"]`).textContent));
      assert.ok(overview[0].includes(app.money(a.total_tax)));
      assert.ok(overview[1].includes(a.convert > 500 ? app.money(a.convert) : 'No Roth conversion'));
      if (gain > 0) assert.ok(overview[2].includes(app.money(gain)));
      await show(page, 'proof');
      await page.waitForSelector('.screen-proof .form-box');
      const proof = (await page.locator('.screen-proof').innerText()).replace(/\s+/g, ' ');
      const plain = (v) => app.money(v).slice(1);
      assert.ok(proof.includes('24a Total tax ' + plain(a.fed)), 'federal tax on the return');
      assert.ok(proof.includes('MAGI ' + year + ' (AGI + tax-exempt interest) ' + plain(a.magi)), 'income on the return');
      await show(page, 'checklist');

      const cpa = await save(page, 'Get the CPA packet (PDF)', `${id}-cpa.pdf`);
      assert.equal(cpa.name, `Kestrova ${FILE_NAMES[id]} CPA review packet ${year}.pdf`);
      const { pages: cpaPages, text: cpaText } = readPdf(cpa.path);
      assert.equal(cpaPages, 3);
      assert.ok(cpaText.includes('Medicare income-related premiums: 20 CFR 418'));
      for (const s of ['CPA review packet', `Actions in this plan for ${year}`, `Projected ${year} Form 1040 (whole dollars)`, `${year} projection, line by line`, 'The household\u2019s figures and the rules', 'Rules applied']) {
        assert.ok(cpaText.includes(s), s);
      }
      expectFigures(cpaText);
      assert.ok(cpaText.includes('Total federal tax (line 24a) ' + app.money(a.fed)));

      const plan = await save(page, 'Download the full plan (PDF)', `${id}-plan.pdf`);
      assert.equal(plan.name, `Kestrova ${FILE_NAMES[id]} full plan ${year}.pdf`);
      // Parts share a page where they fit: no page left nearly empty, none
      // ending on a heading or a title.
      const { pages: planPages, text: planText } = readPdf(plan.path);
      assert.ok(planPages <= 10, String(planPages));
      pageLines(readFileSync(plan.path)).forEach(({ lines }, i) => {
        const where = `page ${i + 1} of ${planPages}`;
        if (i + 1 < planPages) assert.ok(lines.length >= 4, `${where} holds ${lines.length} lines`);
        assert.ok(lines.length > 0 && !isHeading(lines[lines.length - 1]), `${where} ends on "${lines[lines.length - 1]?.text}"`);
      });
      for (const s of ['Full Multi-Year Plan', `The ${year} checklist`, `The next-dollar map (${year})`, 'Roth conversions by year', 'Savings by tax type over time', 'Medicare premiums and income lines', 'Social Security', 'Market history since 1928', 'Year by year']) {
        assert.ok(planText.includes(s), s);
      }
      expectFigures(planText);
      // The headline and its comparison under the names the screens use,
      // the heirs' part and the rest adding up to it.
      assert.ok(planText.includes('More for your family'));
      assert.ok(planText.includes('vs Required withdrawals only'));
      const best = rep.strategies[0];
      const base = rep.strategies.find((st) => st.key === 'nothing');
      if (rep.summary.vs_nothing > 0 && best.key !== 'nothing') {
        const heirs = app.signed(base.heirs_tax - best.heirs_tax);
        const split = `Of it, ${heirs} is less tax for the heirs on inherited pre-tax money (at ${Math.round(h.assume.heir_rate * 100)}%) and `;
        const at = planText.indexOf(split);
        assert.ok(at >= 0, split);
        const rest = planText.slice(at + split.length).split(' is the change in savings left')[0];
        const value = (t) => (/^[-\u2212\u2013]/.test(t) ? -1 : 1) * Number(t.replace(/[^\d]/g, ''));
        assert.ok(Math.abs(value(heirs) + value(rest) - Math.round(rep.summary.vs_nothing)) <= 1, heirs + ' + ' + rest);
      }

      if (h.married) {
        const book = await save(page, 'Get the playbook (PDF)', `${id}-playbook.pdf`);
        assert.equal(book.name, `Kestrova ${FILE_NAMES[id]} Spouse Continuity Playbook.pdf`);
        const { pages: bookPages, text: bookText } = readPdf(book.path);
        assert.equal(bookPages, 5);
        for (const s of ['Spouse Continuity Playbook', 'The monthly paycheck rule', 'The widow\u2019s tax trap', 'Medicare surcharge appeal (Form SSA-44)', 'Brief for our CPA']) {
          assert.ok(bookText.includes(s), s);
        }
      } else {
        assert.equal(await page.getByRole('button', { name: 'Get the playbook (PDF)' }).count(), 0);
        // Called anyway, it makes nothing.
        const before = await page.evaluate(() => document.querySelectorAll('a[download]').length);
        await page.evaluate(() => SV.playbook());
        assert.equal(await page.evaluate(() => document.querySelectorAll('a[download]').length), before);
      }
      assert.deepEqual(page.problems, []);
    });
  }
});

describe('a handout whose engine request fails', () => {
  test('makes no file and shows the sentence', async () => {
    const page = pages.ruth;
    let saved = 0;
    page.on('download', () => saved++);
    const real = await page.evaluateHandle(() => Engine.forms);
    await page.evaluate(() => {
      Engine.forms = () => Promise.reject(new Error("That year isn't in the plan."));
    });
    try {
      await page.getByRole('button', { name: 'Get the CPA packet (PDF)' }).click();
      await page.waitForFunction(() => document.querySelector('body > .toast')?.textContent === "That year isn't in the plan.");
      assert.equal(await page.getByRole('button', { name: 'Get the CPA packet (PDF)' }).isEnabled(), true);
      assert.equal(saved, 0);
    } finally {
      await page.evaluate((forms) => {
        Engine.forms = forms;
      }, real);
    }
  });
});

describe('ticking steps off', () => {
  test('a tick is stored under the year and the title at once, and survives leaving and a new answer', async () => {
    const page = pages.tom;
    const first = page.locator('.cl-step').first();
    const title = await first.locator('.cl-title').innerText();
    await first.locator('.cl-num').click();
    assert.equal(await first.locator('.cl-num').getAttribute('aria-pressed'), 'true');
    assert.equal(await first.locator('.cl-num').getAttribute('aria-label'), 'Done (select again to undo): ' + title);
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('sv-done-moravel'))), { ['2026:' + title]: 1 });
    await show(page, 'overview');
    await show(page, 'checklist');
    assert.equal(await page.locator('.cl-step.done .cl-title').innerText(), title);
    await page.evaluate(() => SV.emit());
    assert.equal(await page.locator('.cl-step').first().locator('.cl-num').getAttribute('aria-pressed'), 'true');
    // A different tax-year version keeps its own ticks.
    await page.evaluate((t) => localStorage.setItem('sv-done-moravel', JSON.stringify({ ['2025:' + t]: 1 })), title);
    await page.evaluate(() => SV.rerender());
    assert.equal(await page.locator('.cl-step.done').count(), 0);
  });

  test('a device store that refuses writes keeps a tick only until the step is drawn again', async () => {
    const page = pages.ruth;
    await page.evaluate(() => {
      localStorage.removeItem('sv-done-moravel');
      Storage.prototype.setItem = () => {
        throw new DOMException('refused', 'QuotaExceededError');
      };
    });
    const mark = page.locator('.cl-step').first().locator('.cl-num');
    await mark.click();
    assert.equal(await mark.getAttribute('aria-pressed'), 'true');
    await page.evaluate(() => SV.rerender());
    assert.equal(await page.locator('.cl-step').first().locator('.cl-num').getAttribute('aria-pressed'), 'false');
    assert.deepEqual(page.problems, []);
  });
});

describe('step numbers', () => {
  // The sample's own report with this year's moves changed.
  async function withMoves(page, moves) {
    await page.evaluate((m) => {
      const rep = structuredClone(SV.S.rep);
      Object.assign(rep.action, m.action);
      Object.assign(rep.years[0], m.row);
      // Nothing withheld unless a case says so.
      Object.assign(rep.harbor, { withhold: 0, withhold_from: [], estimated: rep.harbor.still_needed }, m.harbor);
      SV.S.rep = rep;
      SV.rerender();
    }, moves);
    return drawnSteps(page);
  }
  const convertStep = (page) => page.locator('.cl-step', { hasText: 'Convert to Roth' }).innerText();

  test('the numbering cases', async () => {
    const page = pages.ken;
    const real = await page.evaluate(() => SV.S.rep);
    try {
      const none = await withMoves(page, { action: { convert: 0, sell: 0, rmd: 0, qcd: 0 }, row: { cash_out: 0, inherited: 0 } });
      assert.deepEqual(none.slice(0, 2).map((s) => s.mark + ' ' + s.title), ['1 No Roth conversion this year', '2 Avoid the IRS underpayment penalty']);
      await withMoves(page, { action: { convert: 50000, sell: 20000, rmd: 0, qcd: 0 }, row: { cash_out: 0, inherited: 0 } });
      assert.match(await convertStep(page), /The tax is covered in step 2\./);
      await withMoves(page, { action: { convert: 50000, sell: 0, rmd: 0, qcd: 0 }, row: { cash_out: 0, inherited: 0 } });
      assert.match(await convertStep(page), /The tax is covered in step 2\./);
      const rmd = await withMoves(page, { action: { convert: 50000, sell: 0, rmd: 30000, qcd: 0 }, row: { cash_out: 0, inherited: 0 } });
      assert.match(await convertStep(page), /The tax is covered in step 3\./);
      assert.equal(rmd[2].title, 'Avoid the IRS underpayment penalty');
      const inh = await withMoves(page, { action: { convert: 50000, sell: 20000, rmd: 0, qcd: 0 }, row: { cash_out: 0, inherited: 30000, inherited_req: 0 } });
      assert.equal(inh[0].title, 'Inherited IRA withdrawal');
      assert.match(await convertStep(page), /The tax is covered in step 3\./);
      // Withheld from the conversion: the penalty step after the money and required steps explains it.
      const withheld = { withhold: 2000, withhold_from: [{ from: 'conversion', gross: 50000, withhold: 2000, net: 48000 }], estimated: 0 };
      await withMoves(page, { action: { convert: 50000, sell: 20000, rmd: 30000, qcd: 0 }, row: { cash_out: 0, inherited: 0 }, harbor: withheld });
      assert.match(await convertStep(page), /Have \$2,000 of it withheld for federal tax \(Form W-4R\), so \$48,000 lands in the Roth\. Your income stays as planned; step 4 explains why\./);
    } finally {
      await page.evaluate((rep) => {
        SV.S.rep = rep;
        SV.rerender();
      }, real);
    }
  });
});

describe('how it looks', () => {
  test('no serious axe finding in either theme; pictures at 1,320 and 420 pixels, light and dark', async () => {
    for (const id of ['tom', 'ruth']) {
      const page = pages[id];
      // The pictures show a ticked step too.
      if (id === 'tom') await page.locator('.cl-step').first().locator('.cl-num').click();
      for (const scheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme: scheme });
        await page.waitForFunction((s) => (document.documentElement.getAttribute('data-theme') === 'dark') === (s === 'dark'), scheme);
        for (const width of [1320, 420]) {
          await page.setViewportSize({ width, height: width === 420 ? 900 : 1400 });
          if (width === 1320) assert.deepEqual(await seriousViolations(page), [], `${id} ${scheme}`);
          await screenshot(page, `checklist-${id}-${width}-${scheme}`);
        }
      }
      await page.emulateMedia({ colorScheme: 'light' });
      await page.setViewportSize({ width: 1320, height: 900 });
      assert.deepEqual(page.problems, []);
    }
  });
});
