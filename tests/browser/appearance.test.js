'use strict';
// Appearance: System, Light and Dark, stored per user, followed across windows.
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const { serveDist, launchBrowser, openPage } = require('./harness.js');
const { settle } = require('./page-states.js');

let server;
let chrome;
before(async () => {
  server = await serveDist();
  chrome = await launchBrowser();
});
after(async () => {
  if (chrome) await chrome.close();
  if (server) await server.close();
});

const root = (page) => page.evaluate(() => ({
  theme: document.documentElement.dataset.veltoTheme,
  appearance: document.documentElement.dataset.veltoAppearance,
  checked: (document.querySelector('#appearanceControl input:checked') || {}).value,
  stored: localStorage.getItem('velto-appearance'),
  status: document.getElementById('appearanceStatus').textContent,
  state: document.getElementById('appearanceStatus').dataset.state || null,
}));

// The App tab's control sits in a closed window; choose through its radio.
const choose = (page, value) => page.evaluate((v) => {
  const input = document.getElementById(`appearanceControl-appearance-${v}`);
  input.checked = true;
  input.dispatchEvent(new Event('change', { bubbles: true }));
}, value);

test('System follows the operating system at once; Light and Dark do not', async () => {
  const { page, context } = await openPage(chrome.browser, server.url, { colorScheme: 'light' });
  assert.deepStrictEqual(await root(page), { theme: 'light', appearance: 'system', checked: 'system', stored: null, status: '', state: null });
  const themeIs = (theme) => page.waitForFunction((t) => document.documentElement.dataset.veltoTheme === t, theme);
  await page.emulateMedia({ colorScheme: 'dark' });
  await themeIs('dark');
  await choose(page, 'light');
  assert.deepStrictEqual(await root(page), { theme: 'light', appearance: 'light', checked: 'light', stored: 'light', status: 'Saved', state: 'saved' });
  // A listener added after the page's hears each change after the page did.
  await page.evaluate(() => {
    window.schemes = [];
    matchMedia('(prefers-color-scheme: dark)').addEventListener('change', (event) => window.schemes.push(event.matches));
  });
  const heard = (dark) => page.waitForFunction((d) => window.schemes.at(-1) === d, dark, { timeout: 30000 });
  await page.emulateMedia({ colorScheme: 'light' });
  await heard(false);
  await page.emulateMedia({ colorScheme: 'dark' });
  await heard(true);
  assert.strictEqual((await root(page)).theme, 'light');
  await choose(page, 'system');
  assert.strictEqual((await root(page)).theme, 'dark', 'System resolves against the current scheme');
  await context.close();
});

test('a stored value that is not one of the three words reads as System and is kept', async () => {
  for (const stored of ['Dark', 'blue', '']) {
    const { page, context } = await openPage(chrome.browser, server.url, {
      colorScheme: 'dark',
      init: { fn: (v) => localStorage.setItem('velto-appearance', v), arg: stored },
    });
    const view = await root(page);
    assert.deepStrictEqual([view.theme, view.appearance, view.checked, view.stored], ['dark', 'system', 'system', stored], JSON.stringify(stored));
    await context.close();
  }
});

test('clearing or changing the storage in another window is followed here', async () => {
  const { page, context } = await openPage(chrome.browser, server.url, { colorScheme: 'light' });
  await choose(page, 'dark');
  // "Saved" clears itself after a while; from then on log every status text,
  // so a followed change that wrote one is seen however slow the machine.
  await page.waitForFunction(() => document.getElementById('appearanceStatus').textContent === '', null, { timeout: 30000 });
  await page.evaluate(() => {
    window.statusTexts = [];
    const status = document.getElementById('appearanceStatus');
    new MutationObserver(() => window.statusTexts.push(status.textContent)).observe(status, { childList: true, characterData: true, subtree: true });
  });
  const other = await context.newPage();
  await other.goto(server.url);
  await other.evaluate(() => localStorage.setItem('velto-appearance', 'light'));
  await page.waitForFunction(() => document.documentElement.dataset.veltoTheme === 'light');
  assert.strictEqual((await root(page)).checked, 'light');
  await other.evaluate(() => localStorage.setItem('velto-appearance', 'dark'));
  await page.waitForFunction(() => document.documentElement.dataset.veltoTheme === 'dark');
  await other.evaluate(() => localStorage.clear());
  await page.waitForFunction(() => document.documentElement.dataset.veltoAppearance === 'system');
  const view = await root(page);
  assert.deepStrictEqual([view.theme, view.checked, view.status], ['light', 'system', ''], 'no status of its own for a followed change');
  assert.deepStrictEqual(await page.evaluate(() => window.statusTexts), []);
  await context.close();
});

test('a failing storage keeps the choice for the session and says so', async () => {
  const { page, context } = await openPage(chrome.browser, server.url, {
    colorScheme: 'light',
    init: { fn: () => { Storage.prototype.setItem = () => { throw new Error('quota'); }; } },
  });
  await choose(page, 'dark');
  const view = await root(page);
  assert.deepStrictEqual([view.theme, view.status, view.state], ['dark', "Changed for this session. Couldn't save the preference.", 'error']);
  const colour = await page.$eval('#appearanceStatus', (el) => getComputedStyle(el).color);
  assert.strictEqual(colour, 'rgb(255, 170, 163)', 'error colour of the dark palette');
  await page.reload();
  assert.strictEqual((await root(page)).theme, 'light', 'after a reload the default applies again');
  await context.close();
});

test('choosing the option already selected stores nothing and shows nothing', async () => {
  const { page, context } = await openPage(chrome.browser, server.url, { colorScheme: 'light' });
  await page.evaluate(() => {
    const panel = document.getElementById('settingsPanel');
    panel.classList.add('open');
    panel.inert = false;
    document.getElementById('settingsGeneration').classList.remove('is-active');
    document.getElementById('settingsGeneral').classList.add('is-active');
    document.getElementById('settingsGeneral').inert = false;
  });
  await settle(page);
  // Every status the page writes, with its state: "Saved" clears itself
  // after 2 s, which a pointer click on a busy machine can outlast.
  await page.evaluate(() => {
    const status = document.getElementById('appearanceStatus');
    window.statuses = [];
    new MutationObserver(() => window.statuses.push([status.textContent, status.dataset.state || null]))
      .observe(status, { childList: true, characterData: true, subtree: true, attributes: true });
  });
  await page.click('label[for="appearanceControl-appearance-system"]');
  const view = await root(page);
  assert.deepStrictEqual([view.stored, view.status], [null, '']);
  assert.deepStrictEqual(await page.evaluate(() => window.statuses), [], 'nothing shown');
  await page.click('label[for="appearanceControl-appearance-dark"]');
  await page.waitForFunction(() => window.statuses.length > 0, null, { timeout: 30000 });
  const [[status, state]] = await page.evaluate(() => window.statuses);
  assert.deepStrictEqual({ ...(await root(page)), status, state },
    { theme: 'dark', appearance: 'dark', checked: 'dark', stored: 'dark', status: 'Saved', state: 'saved' });
  await context.close();
});

test('the desktop program is recognised by either sign of its shell', async () => {
  const cases = [
    ['accessor', () => { window.__VELTO_SHELL__ = { window: { getCurrentWindow: () => ({ label: 'main' }) } }; }, true],
    ['internal object', () => { window.__VELTO_SHELL_INTERNALS__ = {}; }, true],
    ['shell without accessor', () => { window.__VELTO_SHELL__ = { core: {} }; }, false],
    ['plain browser', () => {}, false],
  ];
  for (const [name, fn, native] of cases) {
    const { page, context } = await openPage(chrome.browser, server.url, { init: { fn } });
    assert.strictEqual(await page.evaluate(() => document.documentElement.classList.contains('velto-native')), native, name);
    await context.close();
  }
});
