// Runs before the first paint: marks the page as scripted, shows the chosen
// or the device's theme so nothing flashes, and keeps watch in case the rest
// of the page never arrives.
'use strict';

(function (scope) {
  const doc = scope.document;
  const root = doc.documentElement;
  const SV = (scope.SV = scope.SV || {});
  const THEME_KEY = 'sv-theme';
  const COLORS = { light: '#ffffff', dark: '#0b0b0b' };
  const WATCHDOG_MS = 6000;

  // A pick made while storage is refused lasts as long as the page.
  let pickInMemory = '';

  // The user's pick ("light" or "dark"), or "" to follow the device.
  function pickedTheme() {
    let text = null;
    try {
      text = scope.localStorage.getItem(THEME_KEY);
    } catch {
      return pickInMemory;
    }
    let value = text;
    try {
      value = JSON.parse(text);
    } catch {
      // an older plain value
    }
    return value === 'light' || value === 'dark' ? value : pickInMemory;
  }

  const deviceDark = () =>
    !!(scope.matchMedia && scope.matchMedia('(prefers-color-scheme: dark)').matches);

  function shownTheme() {
    const picked = pickedTheme();
    return picked || (deviceDark() ? 'dark' : 'light');
  }

  function applyTheme() {
    const theme = shownTheme();
    if (theme === 'dark') root.setAttribute('data-theme', 'dark');
    else root.removeAttribute('data-theme');
    for (const meta of doc.querySelectorAll('meta[name="theme-color"]')) {
      meta.setAttribute('content', COLORS[theme]);
    }
    return theme;
  }

  function pickTheme(theme) {
    pickInMemory = theme;
    try {
      scope.localStorage.setItem(THEME_KEY, JSON.stringify(theme));
    } catch {
      // refused: kept in memory
    }
    return applyTheme();
  }

  root.classList.add('js');
  applyTheme();
  SV.theme = { picked: pickedTheme, shown: shownTheme, apply: applyTheme, pick: pickTheme };

  // The heading names the app: the title's last part after " · ".
  function showWatchdog() {
    const title = doc.title.split(' \u00b7 ').pop() || 'Kestrova';
    const box = doc.createElement('div');
    box.className = 'watchdog';
    box.setAttribute('role', 'alert');
    const heading = doc.createElement('h1');
    heading.textContent = title + ' didn\u2019t finish loading';
    const text = doc.createElement('p');
    text.textContent =
      'Part of it didn\u2019t arrive, which usually means the connection dropped while it was ' +
      'downloading. Reload to try again: numbers already entered stay on this device.';
    const button = doc.createElement('button');
    button.type = 'button';
    button.className = 'btn btn-primary';
    button.textContent = 'Reload';
    button.addEventListener('click', () => scope.location.reload());
    box.append(heading, text, button);
    doc.body.replaceChildren(box);
    button.focus();
  }

  scope.addEventListener('load', () => {
    scope.setTimeout(() => {
      if (!SV.drawn) showWatchdog();
    }, WATCHDOG_MS);
  });
})(window);
