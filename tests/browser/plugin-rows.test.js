'use strict';
// The AutoCAD and 3ds Max rows of the Files & Plugins tab in headless
// Chromium, against a scripted native side whose plugin commands stay
// pending until the test answers them: the display of every state, busy
// texts, failures and their re-check, clicks while busy, focus, and the
// simulated plugins outside the desktop program.
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const { wiringSuite, wiredPage } = require('./wiring-support.js');

const env = wiringSuite({ before, after });

const NOT_INSTALLED = { installed: false, present: false, updateAvailable: false };
const INSTALLED = { installed: true, present: true, updateAvailable: false };
const CHANGED = { installed: true, present: true, updateAvailable: true };
const INCOMPLETE = { installed: false, present: true, updateAvailable: true };

// The full status answer, with the AutoCAD entry's copy of itself.
function status(autocad, max) {
  return { '3dsmax': max, autocad: { ...autocad, autocad: { ...autocad } } };
}

// The plugin commands queue up in the page until `reply` answers them.
function scriptedPlugins() {
  const queue = [];
  window.__pluginQueue = queue;
  for (const name of ['plugin_status', 'install_plugin', 'remove_plugin']) {
    window.__VELTO_FAKE_SHELL__.answers[name] = (args) => new Promise((resolve, reject) => {
      queue.push({ name, args, resolve, reject });
    });
  }
}

async function openRows(options = {}) {
  const w = await wiredPage(env, { init: scriptedPlugins, ...options });
  // Answers the oldest pending command (which must be `name`) with `value`,
  // or rejects it with `value.error`; gives back its arguments.
  w.reply = async (name, value) => {
    await w.page.waitForFunction(() => window.__pluginQueue.length > 0);
    return w.page.evaluate(([n, v]) => {
      const call = window.__pluginQueue.shift();
      if (call.name !== n) throw new Error(`expected ${n}, got ${call.name}`);
      if (v && typeof v === 'object' && 'error' in v) call.reject(v.error);
      else call.resolve(v);
      return call.args;
    }, [name, value]);
  };
  w.pending = () => w.page.evaluate(() => window.__pluginQueue.map((call) => call.name));
  w.idle = (id) => idle(w.page, id);
  return w;
}

function idle(page, id) {
  return page.waitForFunction((i) => !document.getElementById(i).disabled, id);
}

// What a row shows.
function row(page, id) {
  return page.evaluate((mainId) => {
    const main = document.getElementById(mainId);
    const remove = document.getElementById(mainId + 'Remove');
    const element = main.closest('.plugin-row');
    const text = (button) => (button.querySelector('.velto-button-label') || button).textContent;
    return {
      button: text(main),
      status: element.querySelector('.plugin-status').textContent,
      remove: remove.hidden ? null : text(remove),
      disabled: [main.disabled, remove.disabled],
      installed: element.classList.contains('is-installed'),
      label: main.getAttribute('aria-label'),
    };
  }, id);
}

const AUTOCAD = 'installAutocadPlugin';
const MAX = 'install3dsmaxPlugin';

async function openFilesTab(page) {
  await page.evaluate(() => openSettings('files'));
  await page.waitForFunction(() => !document.getElementById('installAutocadPlugin').closest('[hidden], [inert]'));
}

test('at start each row checks the status by itself, then shows its state from the table', async () => {
  const cases = [
    [INSTALLED, NOT_INSTALLED, [
      { button: 'Remove', status: 'Installed', remove: null, installed: true, label: 'Remove Velto plugin for AutoCAD' },
      { button: 'Install', status: 'Not installed', remove: null, installed: false, label: 'Install Velto plugin for 3ds Max' },
    ]],
    [CHANGED, INCOMPLETE, [
      { button: 'Update', status: 'Update available', remove: 'Remove', installed: true, label: 'Update Velto plugin for AutoCAD' },
      { button: 'Repair', status: 'Installation incomplete', remove: 'Remove', installed: false, label: 'Repair Velto plugin for 3ds Max' },
    ]],
  ];
  for (const [autocad, max, expected] of cases) {
    const w = await openRows();
    await w.page.waitForFunction(() => window.__pluginQueue.length === 2);
    assert.deepStrictEqual(await w.pending(), ['plugin_status', 'plugin_status']);
    for (const id of [AUTOCAD, MAX]) {
      const shown = await row(w.page, id);
      assert.deepStrictEqual([shown.status, shown.button, shown.disabled[0], shown.remove], ['Checking\u2026', 'Retry check', true, null]);
    }
    assert.deepStrictEqual(await w.reply('plugin_status', status(autocad, max)), {});
    assert.deepStrictEqual(await w.reply('plugin_status', status(autocad, max)), {});
    await w.idle(AUTOCAD);
    await w.idle(MAX);
    const shown = [await row(w.page, AUTOCAD), await row(w.page, MAX)];
    assert.deepStrictEqual(shown.map(({ disabled, ...rest }) => rest), expected);
    assert.deepStrictEqual(shown.map((s) => s.disabled), [[false, false], [false, false]]);
    assert.strictEqual(await w.page.evaluate(() => document.getElementById('install3dsmaxPluginRemove').getAttribute('aria-label')),
      'Remove Velto plugin for 3ds Max');
    await w.close();
  }
});

test('a failed or incomplete status check leaves the row unknown with the failure\'s message', async () => {
  const pluginPath = { code: 'PLUGIN_PATH', message: 'Velto could not find the Autodesk plugins folder.', time: 1 };
  const cases = [
    [{ error: pluginPath }, pluginPath.message],
    [{ error: 'plain text' }, 'Could not check plugin status. Retry the check.'],
    [{ autocad: { present: true } }, 'Plugin status was incomplete. Retry the check.'],
    [null, 'Plugin status was incomplete. Retry the check.'],
  ];
  for (const [answer, message] of cases) {
    const w = await openRows();
    await w.reply('plugin_status', answer);
    await w.reply('plugin_status', answer);
    await w.idle(AUTOCAD);
    await w.idle(MAX);
    for (const id of [AUTOCAD, MAX]) {
      const shown = await row(w.page, id);
      assert.deepStrictEqual([shown.button, shown.status, shown.remove, shown.installed], ['Retry check', message, null, false], JSON.stringify(answer));
    }
    // "Retry check" only checks again; a good answer then shows the state.
    await openFilesTab(w.page);
    await w.page.click(`#${AUTOCAD}`);
    assert.strictEqual((await row(w.page, AUTOCAD)).status, 'Checking\u2026');
    await w.reply('plugin_status', status(INSTALLED, NOT_INSTALLED));
    await w.idle(AUTOCAD);
    assert.strictEqual((await row(w.page, AUTOCAD)).status, 'Installed');
    assert.deepStrictEqual(await w.pending(), []);
    await w.close();
  }
});

test('each action sends its command with the row id and shows its busy text', async () => {
  // [row, state before, button clicked, busy text, command, state after, shown after]
  const cases = [
    [AUTOCAD, NOT_INSTALLED, AUTOCAD, 'Installing\u2026', 'install_plugin', INSTALLED, 'Installed'],
    [MAX, INSTALLED, MAX, 'Removing\u2026', 'remove_plugin', NOT_INSTALLED, 'Not installed'],
    [AUTOCAD, CHANGED, AUTOCAD, 'Updating\u2026', 'install_plugin', INSTALLED, 'Installed'],
    [MAX, INCOMPLETE, MAX, 'Updating\u2026', 'install_plugin', INSTALLED, 'Installed'],
    [AUTOCAD, CHANGED, `${AUTOCAD}Remove`, 'Removing\u2026', 'remove_plugin', NOT_INSTALLED, 'Not installed'],
    [MAX, INCOMPLETE, `${MAX}Remove`, 'Removing\u2026', 'remove_plugin', NOT_INSTALLED, 'Not installed'],
  ];
  for (const [id, before, clicked, busy, command, afterState, shownAfter] of cases) {
    const w = await openRows();
    await w.reply('plugin_status', status(before, before));
    await w.reply('plugin_status', status(before, before));
    await w.idle(id);
    await openFilesTab(w.page);
    await w.page.click(`#${clicked}`);
    const during = await row(w.page, id);
    assert.deepStrictEqual([during.status, during.disabled], [busy, [true, true]], `${clicked} ${busy}`);
    // A click while busy is ignored.
    await w.page.evaluate((c) => document.getElementById(c).dispatchEvent(new MouseEvent('click')), clicked);
    assert.deepStrictEqual(await w.pending(), [command]);
    const plugin = id === AUTOCAD ? 'autocad' : '3dsmax';
    assert.deepStrictEqual(await w.reply(command, status(id === AUTOCAD ? afterState : before, id === MAX ? afterState : before)), { id: plugin });
    await w.idle(id);
    assert.strictEqual((await row(w.page, id)).status, shownAfter);
    assert.deepStrictEqual(await w.pending(), []);
    await w.close();
  }
});

test('a failed action is followed by a status check; the message stays while the buttons follow the new status', async () => {
  const w = await openRows();
  await w.reply('plugin_status', status(NOT_INSTALLED, NOT_INSTALLED));
  await w.reply('plugin_status', status(NOT_INSTALLED, NOT_INSTALLED));
  await w.idle(AUTOCAD);
  await openFilesTab(w.page);

  await w.page.click(`#${AUTOCAD}`);
  await w.reply('install_plugin', { error: { code: 'PLUGIN_WRITE', message: 'The AutoCAD bundle could not be written.', time: 1 } });
  // Still busy until the re-check answers.
  await w.page.waitForFunction(() => window.__pluginQueue.length === 1);
  assert.deepStrictEqual((await row(w.page, AUTOCAD)).disabled, [true, true]);
  await w.reply('plugin_status', status(INCOMPLETE, NOT_INSTALLED));
  await w.idle(AUTOCAD);
  const failed = await row(w.page, AUTOCAD);
  assert.deepStrictEqual([failed.button, failed.status, failed.remove], ['Repair', 'The AutoCAD bundle could not be written.', 'Remove']);
  assert.deepStrictEqual(await w.pending(), []);

  // A failure without a message, and a re-check that fails too: unknown.
  await w.page.click(`#${AUTOCAD}`);
  await w.reply('install_plugin', { error: 'plain text' });
  await w.reply('plugin_status', { error: { code: 'PLUGIN_PATH', message: 'no folder', time: 2 } });
  await w.idle(AUTOCAD);
  const unknown = await row(w.page, AUTOCAD);
  assert.deepStrictEqual([unknown.button, unknown.status, unknown.remove], [
    'Retry check', 'Plugin operation did not finish. Close AutoCAD, check folder permissions, and retry.', null]);
  // The other row was never touched.
  assert.strictEqual((await row(w.page, MAX)).status, 'Not installed');
  await w.close();
});

test('the focus returns to the clicked button, or to the main button when Remove is hidden afterwards', async () => {
  const w = await openRows();
  await w.reply('plugin_status', status(CHANGED, NOT_INSTALLED));
  await w.reply('plugin_status', status(CHANGED, NOT_INSTALLED));
  await w.idle(AUTOCAD);
  await openFilesTab(w.page);
  const focused = () => w.page.evaluate(() => document.activeElement.id);

  await w.page.click(`#${AUTOCAD}Remove`);
  await w.reply('remove_plugin', status(NOT_INSTALLED, NOT_INSTALLED));
  await w.idle(AUTOCAD);
  assert.strictEqual((await row(w.page, AUTOCAD)).remove, null);
  assert.strictEqual(await focused(), AUTOCAD);

  await w.page.click(`#${AUTOCAD}`);
  await w.reply('install_plugin', status(INSTALLED, NOT_INSTALLED));
  await w.idle(AUTOCAD);
  assert.strictEqual(await focused(), AUTOCAD);

  // The user moved on meanwhile: the focus stays where it went.
  await w.page.click(`#${AUTOCAD}`);
  await w.page.focus('#chooseSaveFolder');
  await w.reply('remove_plugin', status(NOT_INSTALLED, NOT_INSTALLED));
  await w.idle(AUTOCAD);
  assert.strictEqual(await focused(), 'chooseSaveFolder');
  await w.close();
});

test('outside the desktop program the rows simulate the plugins in page storage', async () => {
  const cases = [
    [{ 'sarn-prototype-plugins': { autocad: true } }, ['Installed', 'Not installed']],
    [{ 'sarn-prototype-plugins': 'not json' }, ['Not installed', 'Not installed']],
    [{}, ['Not installed', 'Not installed']],
  ];
  for (const [storage, expected] of cases) {
    const w = await wiredPage(env, { native: false, storage });
    assert.deepStrictEqual([(await row(w.page, AUTOCAD)).status, (await row(w.page, MAX)).status], expected);
    await w.close();
  }

  const w = await wiredPage(env, { native: false, storage: { 'sarn-prototype-plugins': { autocad: true } } });
  await openFilesTab(w.page);
  // Read in the same task as the click: the simulated action ends after 350 ms.
  const during = await w.page.evaluate(() => {
    const main = document.getElementById('install3dsmaxPlugin');
    main.click();
    return [main.closest('.plugin-row').querySelector('.plugin-status').textContent, main.disabled];
  });
  assert.deepStrictEqual(during, ['Installing\u2026', true]);
  await idle(w.page, MAX);
  assert.deepStrictEqual(await row(w.page, MAX).then((r) => [r.status, r.button, r.installed]), ['Installed', 'Remove', true]);
  const removing = await w.page.evaluate(() => {
    document.getElementById('installAutocadPlugin').click();
    return document.getElementById('autocadPluginStatus').textContent;
  });
  assert.strictEqual(removing, 'Removing\u2026');
  await idle(w.page, AUTOCAD);
  assert.strictEqual((await row(w.page, AUTOCAD)).status, 'Not installed');
  assert.deepStrictEqual(JSON.parse(await w.page.evaluate(() => localStorage.getItem('sarn-prototype-plugins'))),
    { autocad: false, '3dsmax': true });
  await w.close();
});
