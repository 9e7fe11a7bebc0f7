// How the page reads, in Debian's Chromium against `kestrova --serve 0` with
// the real engine: the top bar at every desktop width, money's face and
// colour on every screen, and the busy toast on a phone.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { booted, planned, screenshot, session } from './harness.mjs';

const shared = session();
let page;

// One sample, planned once; each test sets the width and screen it needs.
before(async () => {
  page = await shared.fresh();
  await booted(page, '#/sample/tom');
  await planned(page);
  // The run ends with its backtest; nothing may change the busy state after.
  await page.waitForFunction(() => SV.S.bt, null, { timeout: 180000 });
});

async function show(route, width, height = 900) {
  await page.setViewportSize({ width, height });
  await page.evaluate((r) => {
    if (SV.S.route === r) SV.render();
    else SV.go(r);
  }, route);
  await page.waitForFunction((r) => SV.S.route === r && document.querySelector('.screen-' + r), route);
}

// What the top bar shows: whether its row fits, "Your numbers" with its
// words on screen, each tab's visible words or tooltip, and the bar's steps.
const readBar = () =>
  page.evaluate(() => {
    const bar = document.querySelector('.topbar');
    const row = bar.querySelector('.topbar-row');
    const words = bar.querySelector('.numbers-label').getBoundingClientRect();
    const button = bar.querySelector('.numbers-btn');
    const shown = (node) => node.getBoundingClientRect().width > 1 && getComputedStyle(node).clipPath === 'none';
    const tabs = [...bar.querySelectorAll('.tab')].filter((tab) => tab.offsetParent !== null);
    return {
      fits: row.scrollWidth <= row.clientWidth && bar.getBoundingClientRect().right <= window.innerWidth,
      numbersWords: shown(bar.querySelector('.numbers-label')) && words.right <= window.innerWidth ? button.innerText.trim() : '',
      steps: [...bar.classList].filter((c) => c !== 'topbar'),
      tabs: tabs.map((tab) => {
        const words = [...tab.querySelectorAll('span')].find(shown);
        return words ? words.textContent : 'tooltip: ' + (tab.getAttribute('title') || '');
      }),
      background: getComputedStyle(button).backgroundColor,
      current: button.getAttribute('aria-current'),
    };
  });

// The current tab's background, top bar or bottom bar, whichever is shown.
const currentTabBackground = () =>
  page.evaluate(() => {
    const tab = [...document.querySelectorAll('.tab[aria-current="page"], .bottom-tab[aria-current="page"]')].find((t) => t.offsetParent !== null);
    return getComputedStyle(tab).backgroundColor;
  });

describe('the top bar', () => {
  test('"Your numbers" keeps its words from 980 to 1,920 pixels, the bar fits, and on its own screen it is marked like a current tab', async () => {
    const seen = [];
    try {
      for (const width of [980, 1024, 1280, 1320, 1440, 1600, 1920]) {
        await show('overview', width);
        const home = await readBar();
        const tabBackground = await currentTabBackground();
        await show('numbers', width);
        const own = await readBar();
        seen.push(`${width}: ${home.steps.join(' ') || 'full'}`);
        for (const [where, bar] of [['overview', home], ['numbers', own]]) {
          assert.ok(bar.fits, `the bar overflows at ${width} on ${where}`);
          assert.equal(bar.numbersWords, 'Your numbers', `at ${width} on ${where}`);
          // Every tab keeps a name a reader can see or hover.
          for (const name of bar.tabs) assert.match(name, /^(tooltip: )?[A-Z]\w/, `a tab without a name at ${width}`);
        }
        assert.equal(home.current, null);
        assert.equal(own.current, 'page');
        assert.equal(own.background, tabBackground, `current style at ${width}`);
        assert.notEqual(home.background, own.background, `current style only when current, at ${width}`);
        if (width === 1320) {
          for (const scheme of ['light', 'dark']) {
            await page.emulateMedia({ colorScheme: scheme });
            await screenshot(page, `look-topbar-numbers-${width}-${scheme}`);
          }
          await page.emulateMedia({ colorScheme: 'light' });
        }
      }
      // The tabs give way before "Your numbers": the full names where the
      // bar has room.
      assert.match(seen.at(-1), /1920: full/);
      console.log('top bar steps: ' + seen.join('; '));
    } finally {
      await show('overview', 1320);
    }
  });

  test('with still less room the tabs become icons named by tooltips, and only last does "Your numbers" lose its words', async () => {
    const squeeze = (room) =>
      page.evaluate((w) => {
        // The page's content policy allows no style element: a rule goes
        // into its own sheet instead.
        const sheet = [...document.styleSheets].find((s) => /app\.css/.test(s.href));
        const at = [...sheet.cssRules].findIndex((r) => r.selectorText === 'body .topbar-row');
        if (at >= 0) sheet.deleteRule(at);
        if (w) sheet.insertRule(`body .topbar-row { max-width: ${w}px; }`, sheet.cssRules.length);
        SV.render();
      }, room);
    try {
      await show('overview', 1320);
      const names = await page.evaluate(() => [...document.querySelectorAll('.tab .tab-label')].map((s) => s.textContent));
      await squeeze(860);
      const icons = await readBar();
      assert.ok(icons.fits);
      assert.deepEqual(icons.steps, ['tight', 'short', 'tighter', 'icons']);
      assert.deepEqual(icons.tabs, names.map((name) => 'tooltip: ' + name));
      assert.equal(icons.numbersWords, 'Your numbers');
      // Icons alone still carry the full names for screen readers.
      for (const name of names) assert.equal(await page.locator('.topbar').getByRole('link', { name, exact: true }).count(), 1, name);
      await squeeze(700);
      const bare = await readBar();
      assert.ok(bare.fits);
      assert.equal(bare.steps.at(-1), 'bare');
      assert.equal(await page.locator('.topbar').getByRole('link', { name: 'Your numbers', exact: true }).count(), 1);
    } finally {
      await squeeze(0);
    }
  });
});

describe('money on the page', () => {
  test('every figure on every screen is in the text face with figures of one width; a comma takes less room than a digit', async () => {
    const routes = ['start', 'overview', 'map', 'life', 'proof', 'elections', 'checklist', 'numbers'];
    const faces = [];
    for (const route of routes) {
      await show(route, 1320);
      if (route === 'proof') await page.waitForFunction(() => document.querySelector('.proof-body [data-line]'));
      const found = await page.evaluate(() =>
        [...document.querySelectorAll('#main .fig, #main input:not([type=range]):not([type=checkbox]):not([type=radio]), .answer-pill-value')].map((node) => {
          const style = getComputedStyle(node);
          return { family: style.fontFamily, numeric: style.fontVariantNumeric, text: (node.value || node.textContent).slice(0, 30) };
        }),
      );
      assert.ok(found.length > 0, route);
      for (const f of found) {
        if (!/mono/i.test(f.family) && (f.numeric.includes('tabular-nums') || !/\d/.test(f.text))) continue;
        faces.push(`${route}: "${f.text}" in ${f.family} (${f.numeric})`);
      }
    }
    assert.deepEqual(faces, []);
    const widths = await page.evaluate(() => {
      const measure = (text) => {
        const span = document.createElement('span');
        span.className = 'fig big';
        span.textContent = text;
        document.getElementById('main').append(span);
        const width = span.getBoundingClientRect().width;
        span.remove();
        return width;
      };
      return { digits: measure('0000'), ones: measure('1111'), commas: measure(',,,,') };
    });
    assert.equal(widths.ones, widths.digits, 'figures of one width');
    assert.ok(widths.commas < widths.digits / 2, JSON.stringify(widths));
  });

  test('"More for your family" is the same colour in the napkin, its pill and the overview, in both themes', async () => {
    try {
      for (const scheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme: scheme });
        // The page follows the device's scheme when told of its change.
        await page.waitForFunction((dark) => (document.documentElement.getAttribute('data-theme') === 'dark') === dark, scheme === 'dark');
        await show('overview', 1320);
        const overview = await page.evaluate(() => getComputedStyle(document.querySelector('[data-figure="rescued"]')).color);
        await show('start', 420, 800);
        const napkin = await page.evaluate(() => {
          const value = document.querySelector('.live [data-answer-value]');
          // Far above the answer, the pill stands in for it.
          window.scrollTo(0, 400);
          return { value: getComputedStyle(value).color, label: value.previousElementSibling.textContent };
        });
        await page.waitForFunction(() => !document.querySelector('.answer-pill').hidden);
        const pill = await page.evaluate(() => getComputedStyle(document.querySelector('.answer-pill-value')).color);
        assert.equal(napkin.label, 'More for your family');
        assert.equal(napkin.value, overview, scheme);
        assert.equal(pill, overview, scheme);
      }
    } finally {
      await page.emulateMedia({ colorScheme: 'light' });
      await show('overview', 1320);
    }
  });
});

describe('the busy toast on a phone', () => {
  test('at 420 pixels it never sits on the live answer, wherever the answer is scrolled to, nor on the bottom bar', async () => {
    await show('start', 420, 800);
    // A run in progress, held while the page is scrolled.
    await page.evaluate(() => {
      SV.S.busy = true;
      SV.emit();
    });
    try {
      await page.waitForFunction(() => !document.querySelector('.busy-toast').hidden);
      const clashes = [];
      for (const fromBottom of [20, 60, 100, 130, 160, 220, 400, 640, 760]) {
        await page.evaluate((y) => {
          const value = document.querySelector('.live [data-answer-value]');
          window.scrollBy(0, value.getBoundingClientRect().top - (window.innerHeight - y));
        }, fromBottom);
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
        const boxes = await page.evaluate(() => {
          const box = (selector) => {
            const node = document.querySelector(selector);
            if (!node || node.offsetParent === null && getComputedStyle(node).position !== 'fixed') return null;
            const r = node.getBoundingClientRect();
            return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
          };
          return { toast: box('.busy-toast'), value: box('.live [data-answer-value]'), label: box('.live [data-answer-label]'), bar: box('.bottombar') };
        });
        const meets = (a, b) => !!a && !!b && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        assert.ok(boxes.toast && boxes.toast.bottom > boxes.toast.top, 'the toast shows');
        for (const part of ['value', 'label', 'bar']) if (meets(boxes.toast, boxes[part])) clashes.push(`${part} at ${fromBottom} px from the bottom`);
        if (fromBottom === 130) {
          for (const scheme of ['light', 'dark']) {
            await page.emulateMedia({ colorScheme: scheme });
            await screenshot(page, `look-busy-napkin-420-${scheme}`);
          }
          await page.emulateMedia({ colorScheme: 'light' });
        }
      }
      assert.deepEqual(clashes, []);
    } finally {
      await page.evaluate(() => {
        SV.S.busy = false;
        SV.emit();
      });
      await show('overview', 1320);
    }
    assert.deepEqual(page.problems, []);
  });
});
