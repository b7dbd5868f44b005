'use strict';
// The result and error dialog and the desktop controls in headless Chromium:
// failure normalisation, action buttons and their epoch, failures during a
// generation, outside text shown as text, the desktop status and switches,
// and the native events.
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const { DESKTOP_STATUS, wiringSuite, wiredPage, frames, settle, pageTime } = require('./wiring-support.js');

const env = wiringSuite({ before, after });
const DEFAULT_MESSAGE = 'This operation could not finish. Try again.';

const dialog = (page) => page.evaluate(() => ({
  stage,
  title: document.getElementById('utilityTitle').textContent,
  body: Array.from(document.getElementById('utilityBody').children).map((el) => [el.tagName.toLowerCase(), el.textContent]),
  buttons: Array.from(document.getElementById('utilityActions').children).map((el) => el.textContent),
}));

test('every failure shows its message and code; folder codes offer "Choose folder"', async () => {
  const w = await wiredPage(env);
  // [failure (as page code), message, code, buttons]
  const cases = [
    ['({ code: "FOLDER_NOT_WRITABLE", message: "Choose a writable folder.", time: 5 })', 'Choose a writable folder.', 'FOLDER_NOT_WRITABLE', ['Choose folder']],
    ['"Missing argument name"', DEFAULT_MESSAGE, 'OPERATION_FAILED', []],
    ['new TypeError("x is not a function")', 'x is not a function', 'OPERATION_FAILED', []],
    ['null', DEFAULT_MESSAGE, 'OPERATION_FAILED', []],
    ['undefined', DEFAULT_MESSAGE, 'OPERATION_FAILED', []],
    ['({ code: 42, message: ["not text"] })', DEFAULT_MESSAGE, 'OPERATION_FAILED', []],
    ['({ code: "SETTINGS_WRITE" })', DEFAULT_MESSAGE, 'SETTINGS_WRITE', []],
    ['({ code: "OUTPUT_NAMES", message: "Too many." })', 'Too many.', 'OUTPUT_NAMES', []],
    ['({ code: "OUTPUT_WRITE", message: "Cannot write." })', 'Cannot write.', 'OUTPUT_WRITE', ['Choose folder']],
    ['({ code: "folder_lower", message: "m" })', 'm', 'folder_lower', []],
  ];
  for (const [failure, message, code, buttons] of cases) {
    await w.page.evaluate(`VeltoDesktopUI.error(${failure})`);
    assert.deepStrictEqual(await dialog(w.page), {
      stage: 'utility', title: 'Could not finish', body: [['p', message], ['small', code]], buttons,
    }, failure);
  }
  // A retry comes before "Choose folder", with its own or the default label.
  await w.page.evaluate(() => VeltoDesktopUI.error({ code: 'FOLDER_REQUIRED', message: 'Choose one.' }, () => {}));
  assert.deepStrictEqual((await dialog(w.page)).buttons, ['Try again', 'Choose folder']);
  await w.page.evaluate(() => VeltoDesktopUI.error('x', () => {}, 'Create 2D instead'));
  assert.deepStrictEqual((await dialog(w.page)).buttons, ['Create 2D instead']);
  await frames(w.page, 2);
  assert.strictEqual(await w.page.evaluate(() => document.activeElement.id), 'utilityClose');
  await w.close();
});

test('outside text goes in as text: markup in a message or a title is shown, never run', async () => {
  const w = await wiredPage(env);
  const markup = '<img src=x onerror="window.__ran=1"><b>bold</b>';
  await w.page.evaluate((text) => VeltoDesktopUI.error({ code: 'FOLDER_OPEN', message: text }), markup);
  // Nothing may run: give a wrongly made image the page's 100 ms to fail and call back.
  await pageTime(w.page, 100);
  const seen = await w.page.evaluate(() => ({
    images: document.querySelectorAll('#utilityPanel img, #utilityPanel b').length,
    ran: window.__ran === 1,
    text: document.querySelector('#utilityBody p').textContent,
  }));
  assert.deepStrictEqual(seen, { images: 0, ran: false, text: markup });

  // The tray's compact text payload keeps its code and message.
  await w.page.evaluate(() => setStage('idle'));
  await w.emit('velto-native-issue', JSON.stringify({ code: 'DISPLAY_MOVE', message: markup, time: 1 }));
  assert.deepStrictEqual((await dialog(w.page)).body, [['p', markup], ['small', 'DISPLAY_MOVE']]);
  await w.emit('velto-native-issue', { code: 'FOLDER_UNAVAILABLE', message: 'Reconnect it.', time: 1 });
  assert.deepStrictEqual((await dialog(w.page)).body, [['p', 'Reconnect it.'], ['small', 'FOLDER_UNAVAILABLE']]);
  await w.emit('velto-native-issue', 'not a record');
  assert.deepStrictEqual((await dialog(w.page)).body, [['p', DEFAULT_MESSAGE], ['small', 'OPERATION_FAILED']]);

  const made = await w.page.evaluate((text) => {
    VeltoDesktopUI.open(text);
    const el = VeltoDesktopUI.text('p', text);
    VeltoDesktopUI.body().appendChild(el);
    return [document.getElementById('utilityTitle').textContent, el.children.length, el.textContent];
  }, markup);
  assert.deepStrictEqual(made, [markup, 0, markup]);
  assert.strictEqual(await w.page.evaluate(() => window.__ran === 1), false);
  await w.close();
});

test('during a generation failures only speak through the hint; otherwise they open the dialog', async () => {
  const w = await wiredPage(env);
  const state = () => w.page.evaluate(() => ({ stage, hint: hint.classList.contains('show') ? hint.textContent : '', title: document.getElementById('utilityTitle').textContent }));
  await w.page.evaluate(() => setStage('loading'));
  await w.emit('velto-native-issue', JSON.stringify({ code: 'FOLDER_OPEN', message: 'm', time: 1 }));
  assert.deepStrictEqual(await state(), { stage: 'loading', hint: 'Minor issue recorded · still working', title: '' });
  // A listener added after the page's runs after it: then the page has handled the failure.
  await w.page.evaluate(() => new Promise((resolve) => {
    window.addEventListener('unhandledrejection', () => resolve(), { once: true });
    Promise.reject(new Error('late'));
  }));
  assert.deepStrictEqual(await state(), { stage: 'loading', hint: 'Minor issue recorded · still working', title: '' });

  await w.page.evaluate(() => setStage('idle'));
  await w.page.evaluate(() => new Promise((resolve) => {
    window.addEventListener('unhandledrejection', () => resolve(), { once: true });
    Promise.reject('late text');
  }));
  assert.deepStrictEqual((await dialog(w.page)).body, [
    ['p', 'An operation stopped unexpectedly. Your saved drawings are unchanged. Try again.'], ['small', 'UNEXPECTED_ASYNC'],
  ]);
  await w.page.evaluate(() => new Promise((resolve) => {
    setStage('idle');
    window.addEventListener('error', () => resolve(), { once: true });
    setTimeout(() => { throw new Error('boom'); }, 0);
  }));
  assert.deepStrictEqual((await dialog(w.page)).body, [
    ['p', 'Velto encountered an interface problem. Restart the app if controls stop responding. Your saved drawings are unchanged.'],
    ['small', 'UNEXPECTED_UI'],
  ]);
  await w.close(['boom']);
});

test('action buttons run once at a time, and a failure after the dialog was left is dropped', async () => {
  const w = await wiredPage(env);
  await w.page.evaluate(() => {
    window.__runs = 0;
    window.__release = null;
    VeltoDesktopUI.open('Saved');
    VeltoDesktopUI.action('Open DXF', () => {
      window.__runs += 1;
      return new Promise((resolve, reject) => { window.__release = reject; });
    }).id = 'slow';
  });
  await w.page.evaluate(() => { const b = document.getElementById('slow'); b.click(); b.click(); });
  assert.deepStrictEqual(await w.page.evaluate(() => [window.__runs, document.getElementById('slow').disabled]), [1, true]);
  const classes = await w.page.evaluate(() => [document.getElementById('slow').className, document.getElementById('slow').hasAttribute('data-optics-surface')]);
  assert.deepStrictEqual(classes, ['velto-button velto-glass velto-button--draft velto-button--compact velto-button--content-size', true]);

  // The user closes the dialog; the late failure shows nothing.
  await w.page.click('#utilityClose');
  await w.page.evaluate(() => window.__release({ code: 'OUTPUT_OPEN', message: 'late' }));
  // The button takes clicks again once the late failure has been handled.
  await w.page.waitForFunction(() => !document.getElementById('slow').disabled, null, { timeout: 30000 });
  assert.deepStrictEqual(await w.page.evaluate(() => [stage, document.getElementById('slow').disabled, document.activeElement.id]), ['idle', false, 'orb']);

  // Still on the same dialog, a failure replaces it with the error.
  await w.page.evaluate(() => {
    VeltoDesktopUI.open('Saved');
    VeltoDesktopUI.action('Show folder', () => Promise.reject({ code: 'FOLDER_OPEN', message: 'Could not open.' })).click();
  });
  await w.page.waitForFunction(() => document.getElementById('utilityTitle').textContent === 'Could not finish', null, { timeout: 30000 });
  assert.deepStrictEqual(await dialog(w.page), {
    stage: 'utility', title: 'Could not finish', body: [['p', 'Could not open.'], ['small', 'FOLDER_OPEN']], buttons: ['Choose folder'],
  });

  // "Choose folder" shows the chosen folder in the folder row; a cancel changes nothing.
  await w.answer('choose_output_folder', '/home/user/New folder');
  await w.page.click('#utilityActions button');
  await w.page.waitForFunction(() => document.getElementById('saveFolderLabel').textContent === '/home/user/New folder', null, { timeout: 30000 });
  assert.strictEqual(await w.page.evaluate(() => document.getElementById('saveFolderLabel').textContent), '/home/user/New folder');
  await w.answer('choose_output_folder', null);
  await w.page.click('#utilityActions button');
  // The second answer has been handled once the button takes clicks again.
  await w.page.waitForFunction(() => window.__VELTO_FAKE_SHELL__.calls.filter((c) => c.name === 'choose_output_folder').length === 2 &&
    !document.querySelector('#utilityActions button').disabled, null, { timeout: 30000 });
  assert.deepStrictEqual(await w.page.evaluate(() => [stage, document.getElementById('saveFolderLabel').textContent]), ['utility', '/home/user/New folder']);
  await w.close();
});

test('the desktop status line, the switches and the window buttons', async () => {
  const line = (page) => page.evaluate(() => document.getElementById('desktopStatus').textContent);
  const issues = [{ code: 'A', message: 'old', time: 1 }, { code: 'B', message: 'newest', time: 2 }];
  const unregistered = await wiredPage(env, { answers: { desktop_status: { ...DESKTOP_STATUS, shortcutRegistered: false, issues, displayCount: 2 } } });
  assert.strictEqual(await line(unregistered.page), 'Shortcut unavailable. Use the tray menu.');
  assert.strictEqual(await unregistered.page.evaluate(() => document.getElementById('nextDisplay').hidden), false);
  await unregistered.close();

  const w = await wiredPage(env, { answers: { desktop_status: { ...DESKTOP_STATUS, issues, startup: true } } });
  assert.strictEqual(await line(w.page), 'Last reported issue: newest');
  const switches = () => w.page.evaluate(() => ['desktop-startup', 'desktop-shortcut'].map((id) => [document.getElementById(id).getAttribute('aria-checked'), document.getElementById(id).disabled]));
  assert.deepStrictEqual(await switches(), [['true', false], ['true', false]]);
  assert.strictEqual(await w.page.evaluate(() => document.getElementById('nextDisplay').hidden), true);

  // A refused change: the native message shows and the switch flips back.
  await w.answer('set_desktop_option', { error: { code: 'SHORTCUT_UNAVAILABLE', message: 'Another program uses Ctrl+Alt+R.', time: 3 } });
  await w.page.evaluate(() => openSettings('app'));
  await settle(w.page);
  await w.page.click('#desktop-shortcut');
  await w.page.waitForFunction(() => document.getElementById('appearanceStatus').textContent !== 'Saving…');
  assert.deepStrictEqual(await switches(), [['true', false], ['true', false]]);
  assert.deepStrictEqual(await w.page.evaluate(() => [document.getElementById('appearanceStatus').textContent, document.getElementById('appearanceStatus').dataset.state]),
    ['Another program uses Ctrl+Alt+R.', 'error']);
  assert.deepStrictEqual((await w.shellCalls('set_desktop_option')).map((c) => c.args), [{ key: 'shortcut', enabled: false }]);

  // An accepted change is redrawn from the new status and says "Saved".
  await w.answer('set_desktop_option', null);
  await w.answer('desktop_status', { ...DESKTOP_STATUS, startup: false });
  await w.page.click('#desktop-startup');
  await w.page.waitForFunction(() => document.getElementById('appearanceStatus').textContent === 'Saved');
  assert.deepStrictEqual(await switches(), [['false', false], ['true', false]]);

  await w.answer('next_display', { error: { code: 'DISPLAY_QUERY', message: 'No display is available.', time: 1 } });
  await w.page.evaluate(() => { document.getElementById('nextDisplay').hidden = false; document.getElementById('nextDisplay').click(); });
  await w.page.waitForFunction(() => document.getElementById('appearanceStatus').textContent === 'No display is available.');
  await w.page.click('#resetPosition');
  await w.page.waitForFunction(() => document.getElementById('appearanceStatus').textContent === 'Saved');
  assert.strictEqual((await w.shellCalls('reset_position')).length, 1);
  await w.close();

  const demo = await wiredPage(env, { native: false });
  assert.strictEqual(await line(demo.page), 'Available in the installed desktop app.');
  assert.deepStrictEqual(await demo.page.evaluate(() => ['desktop-startup', 'desktop-shortcut'].map((id) => document.getElementById(id).disabled)), [true, true]);
  await demo.close();
});

// Every text, title, label and placeholder of the document that names
// Windows or Explorer, as [where, text]; the demonstration desktop aside.
const windowsWords = (page) => page.evaluate(() => {
  const found = [];
  const demo = document.getElementById('demoDesktop');
  const named = (where, value) => { if (/Explorer|Windows/.test(value || '')) found.push([where, value]); };
  named('document title', document.title);
  const texts = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = texts.nextNode(); node; node = texts.nextNode()) {
    const parent = node.parentElement;
    if (!demo.contains(node) && !parent.closest('script, style')) named(`text of #${parent.id || parent.tagName}`, node.nodeValue);
  }
  for (const el of document.body.querySelectorAll('*')) {
    if (demo.contains(el)) continue;
    for (const name of ['title', 'aria-label', 'aria-description', 'placeholder', 'alt']) named(`${name} of #${el.id || el.tagName}`, el.getAttribute(name));
  }
  return found;
});

test('the startup switch and the folder tooltip are worded for the platform the desktop status reports; nothing else changes', async () => {
  const appText = (page) => page.evaluate(() => document.getElementById('settingsGeneral').textContent);
  const label = (page) => page.evaluate(() => document.getElementById('startupLabel').textContent);
  const tooltip = (page) => page.evaluate(() => document.getElementById('revealSaveFolder').title);
  // The refresh that words the switch also switches it on: the status has been read.
  const linux = await wiredPage(env, { answers: { desktop_status: { ...DESKTOP_STATUS, startup: true } } });
  await linux.page.waitForFunction(() => document.getElementById('desktop-startup').getAttribute('aria-checked') === 'true');
  assert.strictEqual(await label(linux.page), 'Launch at login');
  assert.strictEqual(await tooltip(linux.page), 'Open the current save folder in the file manager');
  assert.deepStrictEqual(await windowsWords(linux.page), []);
  const linuxText = await appText(linux.page);
  await linux.close();

  const windows = await wiredPage(env, { answers: { desktop_status: { ...DESKTOP_STATUS, platform: 'windows', startup: true } } });
  await windows.page.waitForFunction(() => document.getElementById('desktop-startup').getAttribute('aria-checked') === 'true');
  assert.strictEqual(await label(windows.page), 'Launch with Windows');
  assert.strictEqual(await tooltip(windows.page), 'Open the current save folder in Explorer');
  // The scan sees both: these two, and only these, name Windows there.
  assert.deepStrictEqual(await windowsWords(windows.page), [
    ['text of #startupLabel', 'Launch with Windows'], ['title of #revealSaveFolder', 'Open the current save folder in Explorer']]);
  assert.strictEqual(await appText(windows.page), linuxText.replace('Launch at login', 'Launch with Windows'));
  await windows.close();

  // Without a status (the demonstration page) the document's own words stay.
  const demo = await wiredPage(env, { native: false });
  assert.strictEqual(await label(demo.page), 'Launch at login');
  assert.strictEqual(await tooltip(demo.page), 'Open the current save folder in the file manager');
  await demo.close();
});

test('before the first desktop status answers, the open App tab already reads "Launch at login" and nothing names Windows', async () => {
  // The stand-in holds its status answer until the test lets it go.
  const w = await wiredPage(env, {
    init: () => {
      window.__VELTO_FAKE_SHELL__.answers.desktop_status = () => new Promise((resolve) => { window.__answerStatus = resolve; });
    },
  });
  await w.page.waitForFunction(() => typeof window.__answerStatus === 'function');
  await w.page.evaluate(() => openSettings('app'));
  await w.page.waitForFunction(() => getComputedStyle(document.getElementById('settingsPanel')).visibility === 'visible');
  const shown = () => w.page.evaluate(() => ({
    label: document.getElementById('startupLabel').innerText,
    windows: /Windows/.test(document.getElementById('settingsPanel').innerText),
  }));
  assert.deepStrictEqual(await shown(), { label: 'Launch at login', windows: false });
  assert.deepStrictEqual(await windowsWords(w.page), []);
  await w.page.evaluate((status) => window.__answerStatus({ ...status, startup: true }), DESKTOP_STATUS);
  await w.page.waitForFunction(() => document.getElementById('desktop-startup').getAttribute('aria-checked') === 'true');
  assert.deepStrictEqual(await shown(), { label: 'Launch at login', windows: false });
  await w.close();
});

test('a layout change keeps a moved orb on the smaller display; a reset centres it', async () => {
  const w = await wiredPage(env, { viewport: { width: 800, height: 600 } });
  await w.page.evaluate(() => {
    orbMoved = true;
    assistant.style.left = '1700px';
    assistant.style.top = '1000px';
  });
  await w.clearCalls();
  await w.emit('velto-layout-changed', { reset: false });
  const kept = await w.page.evaluate(() => [assistant.style.left, assistant.style.top, assistant.style.right]);
  assert.deepStrictEqual(kept, ['737px', '537px', 'auto']);
  assert.deepStrictEqual(await w.calls('positionPanels'), [['positionPanels', true]]);

  // The same hit regions are sent again after a layout change.
  await w.page.evaluate(() => VeltoNative.setHitRegions([{ kind: 'circle', left: 1, top: 1, width: 5, height: 5 }]));
  await w.page.evaluate(() => VeltoNative.setHitRegions([{ kind: 'circle', left: 1, top: 1, width: 5, height: 5 }]));
  const sentBefore = (await w.shellCalls('set_hit_regions')).length;
  await w.emit('velto-layout-changed', { reset: false });
  await w.page.evaluate(() => VeltoNative.setHitRegions([{ kind: 'circle', left: 1, top: 1, width: 5, height: 5 }]));
  assert.strictEqual((await w.shellCalls('set_hit_regions')).length, sentBefore + 1);

  await w.emit('velto-layout-changed', { reset: true });
  const reset = await w.page.evaluate(() => [assistant.getBoundingClientRect().left, assistant.getBoundingClientRect().top, orbMoved, localStorage.getItem('sarn-orb-position')]);
  assert.deepStrictEqual(reset, [373, 273, false, null]);
  await w.close();
});
