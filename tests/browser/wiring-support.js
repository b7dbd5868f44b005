// Shared set-up of the page wiring suites: the served page with every
// neighbouring page script replaced by its recorded stand-in, the fake
// shell with a desktop status, and readers of what was called.
'use strict';
const assert = require('node:assert');
const { serveDist, launchBrowser, installFakeShell, ALL_STANDINS } = require('./harness.js');
const { frames, settle, pageTime } = require('./page-states.js');

const DESKTOP_STATUS = {
  architecture: 'x86_64', displayCount: 1, folder: '/home/user/Velto Outputs', issues: [], platform: 'linux',
  shortcut: 'Ctrl+Alt+R', shortcutEnabled: true, shortcutRegistered: true, startup: false, updatesConfigured: false, version: '0.1.50',
};

// `standins`: the neighbouring page scripts replaced by their recorded stand-ins.
function wiringSuite({ before, after, standins = ALL_STANDINS }) {
  const env = {};
  before(async () => {
    env.server = await serveDist(undefined, { standins });
    env.chrome = await launchBrowser();
  });
  after(async () => {
    if (env.chrome) await env.chrome.close();
    if (env.server) await env.server.close();
  });
  return env;
}

// Opens the page; `storage` entries are in local storage before it loads;
// `init` runs in the page after the fake shell, before the page's scripts.
// With `clock` (milliseconds since 1970) the page's time is a controllable
// clock that starts there.
async function wiredPage(env, { native = true, answers = {}, viewport, storage = {}, init, clock } = {}) {
  const context = await env.chrome.browser.newContext({ viewport: viewport || { width: 1280, height: 800 } });
  if (native) await installFakeShell(context, { answers: { desktop_status: DESKTOP_STATUS, ...answers } });
  if (init) await context.addInitScript(init);
  await context.addInitScript((entries) => {
    if (sessionStorage.getItem('velto-test-seeded')) return;
    sessionStorage.setItem('velto-test-seeded', '1');
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, Object.fromEntries(Object.entries(storage).map(([k, v]) => [k, typeof v === 'string' ? v : JSON.stringify(v)])));
  const page = await context.newPage();
  if (clock !== undefined) await page.clock.install({ time: clock });
  const errors = [];
  page.on('pageerror', (err) => errors.push(err.message));
  await page.goto(env.server.url, { waitUntil: 'load' });
  await frames(page, 2);
  return {
    page,
    // What the page called of its neighbours (all, or those of one name).
    calls: (name) => page.evaluate((n) => window.__standinCalls.filter((call) => !n || call[0] === n), name),
    clearCalls: () => page.evaluate(() => { window.__standinCalls.length = 0; }),
    shellCalls: (name) => page.evaluate((n) => window.__VELTO_FAKE_SHELL__.calls.filter((call) => !n || call.name === n), name),
    answer: (name, value) => page.evaluate(([n, v]) => { window.__VELTO_FAKE_SHELL__.answers[n] = v; }, [name, value]),
    emit: (event, payload) => page.evaluate(([e, p]) => window.__VELTO_SHELL_INTERNALS__.dispatch(e, p), [event, payload]),
    // Closes the page after checking its script errors were the `expected` ones.
    close: async (expected = []) => {
      assert.deepStrictEqual(errors, expected, 'script errors');
      await context.close();
    },
  };
}

module.exports = { DESKTOP_STATUS, wiringSuite, wiredPage, frames, settle, pageTime };
