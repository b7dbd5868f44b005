'use strict';
// The settings window in headless Chromium: its place beside the orb, moves
// by keyboard and pointer, the Tab-key cycle, tabs and the native requests
// that open it.
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const { wiringSuite, wiredPage, frames, settle } = require('./wiring-support.js');

const env = wiringSuite({ before, after });

const readPlace = () => {
  const box = settingsPanel.getBoundingClientRect();
  return { left: box.left, top: box.top, height: Math.round(box.height * 100) / 100, maxHeight: settingsPanel.style.maxHeight };
};
const place = (page) => page.evaluate(readPlace);

test('the window opens beside the orb: below, above, right, else on the larger side cut to fit', async () => {
  // Orb places inside the desktop program (12 px bottom inset). The window is 576 px wide;
  // the place is made for `h`, its natural height with its tallest tab, and on the
  // Drawing tab it is `d` high.
  const cases = [
    ['below', { width: 1280, height: 1000 }, [600, 20], (h, d) => ({ left: 627.5 - 288, top: 20 + 55 + 12, height: d })],
    ['above', { width: 1280, height: 1000 }, [600, 913], (h, d) => ({ left: 627.5 - 288, top: 913 - h - 12, height: d })],
    ['right', { width: 1400, height: 600 }, [100, 272], (h, d) => ({ left: 155 + 12, top: 299.5 - h / 2, height: d })],
    ['left', { width: 1400, height: 600 }, [1200, 272], () => ({ left: 1200 - 576 - 12 })],
    ['larger side', { width: 700, height: 600 }, [322, 400], () => ({ left: 349.5 - 288, top: 12, height: 400 - 24 })],
    ['narrow page', { width: 560, height: 900 }, [252, 20], () => ({ left: 12, top: 87 })],
  ];
  for (const [name, viewport, [left, top], expected] of cases) {
    const w = await wiredPage(env, { viewport });
    const [natural, drawing] = await w.page.evaluate(([l, t]) => {
      assistant.style.left = `${l}px`;
      assistant.style.top = `${t}px`;
      openSettings();
      settingsPanel.style.maxHeight = '';
      const heights = [tallestSettingsHeight(), Math.round(parseFloat(getComputedStyle(settingsPanel).height) * 100) / 100];
      defaultSettingsPosition();
      return heights;
    }, [left, top]);
    assert.ok(natural > 300 && natural < 560 && drawing <= natural, `natural height ${natural}, Drawing ${drawing}`);
    await settle(w.page);
    const settled = await place(w.page);
    const want = expected(natural, drawing);
    for (const key of Object.keys(want)) assert.strictEqual(settled[key], want[key], `${name}: ${key}`);
    await w.close();
  }
});

test('Alt+M focuses the header, arrows move the window and the place is kept and stored', async () => {
  const w = await wiredPage(env);
  const keyDefault = (key, alt) => w.page.evaluate(([k, a]) => {
    const event = new KeyboardEvent('keydown', { key: k, altKey: a, bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    return [event.defaultPrevented, document.activeElement.id];
  }, [key, alt]);
  assert.deepStrictEqual(await keyDefault('m', true), [false, ''], 'closed: Alt+M does nothing');

  await w.page.evaluate(() => openSettings());
  await settle(w.page);
  assert.deepStrictEqual(await keyDefault('M', true), [true, 'settingsHandle']);
  const handle = await w.page.evaluate(() => [settingsHandle.title, settingsHandle.getAttribute('aria-keyshortcuts')]);
  assert.deepStrictEqual(handle, ['Drag to move, or press Alt+M then use arrow keys. Shift moves in larger steps.', 'Alt+M']);

  const start = await place(w.page);
  await w.page.keyboard.press('ArrowRight');
  await w.page.keyboard.press('Shift+ArrowDown');
  let now = await place(w.page);
  assert.deepStrictEqual([now.left - start.left, now.top - start.top], [8, 24]);
  assert.deepStrictEqual(await w.page.evaluate(() => JSON.parse(localStorage.getItem('sarn-settings-position'))),
    { left: Math.round(now.left), top: Math.round(now.top) });
  for (let i = 0; i < 40; i += 1) await w.page.keyboard.press('Shift+ArrowLeft');
  now = await place(w.page);
  assert.strictEqual(now.left, 12, 'kept 12 px inside');

  // Moved once, the window keeps its place at the next opening.
  await w.page.evaluate(() => { closeSettings(); openSettings(); });
  assert.strictEqual((await place(w.page)).left, 12);
  await w.close();
});

test('dragging the header moves the window; a press on its close button is no drag', async () => {
  const w = await wiredPage(env);
  await w.page.evaluate(() => openSettings());
  await settle(w.page);
  const start = await place(w.page);
  const title = await w.page.locator('#settingsTitle').boundingBox();
  await w.page.mouse.move(title.x + 5, title.y + 5);
  await w.page.mouse.down();
  await w.page.mouse.move(title.x + 35, title.y + 25);
  await w.page.mouse.move(title.x + 35, title.y - 2000);
  await w.page.mouse.up();
  const moved = await place(w.page);
  assert.deepStrictEqual([moved.left - start.left, moved.top], [30, 12]);
  assert.deepStrictEqual(await w.page.evaluate(() => [settingsMoved, JSON.parse(localStorage.getItem('sarn-settings-position'))]),
    [true, { left: Math.round(moved.left), top: 12 }]);

  const close = await w.page.locator('#settingsClose').boundingBox();
  await w.page.mouse.move(close.x + 8, close.y + 8);
  await w.page.mouse.down();
  await w.page.mouse.move(close.x + 60, close.y + 60);
  assert.strictEqual(await w.page.evaluate(() => settingsDrag), null);
  await w.page.mouse.up();
  assert.deepStrictEqual((await place(w.page)).left, moved.left);
  await w.close();
});

test('Tab stays inside the open window, at both ends and from outside', async () => {
  const w = await wiredPage(env);
  await w.page.evaluate(() => openSettings());
  await settle(w.page);
  const focused = () => w.page.evaluate(() => document.activeElement.id);
  assert.strictEqual(await focused(), 'outputControl-output-ask', 'the Default output control takes the focus');

  await w.page.focus('#drawingPilotCode');
  await w.page.keyboard.press('Tab');
  assert.strictEqual(await focused(), 'settingsHandle', 'Tab on the last candidate');
  await w.page.keyboard.press('Shift+Tab');
  assert.strictEqual(await focused(), 'drawingPilotCode', 'Shift+Tab on the first candidate');
  await w.page.keyboard.press('Shift+Tab');
  assert.notStrictEqual(await focused(), 'settingsHandle', 'inside, the key works normally');

  for (const key of ['Tab', 'Shift+Tab']) {
    await w.page.evaluate(() => orb.focus());
    await w.page.keyboard.press(key);
    assert.strictEqual(await focused(), 'settingsHandle', `${key} from outside`);
  }

  // The candidates: only the checked radio of each group, nothing of inert tabs.
  const candidates = await w.page.evaluate(() => settingsFocusCandidates().map((el) => el.id || el.className));
  assert.deepStrictEqual(candidates.filter((id) => /^(outputControl|unitsControl|dimensionsControl)-/.test(id)),
    ['outputControl-output-ask', 'unitsControl-units-m', 'dimensionsControl-dimensions-on']);
  assert.ok(!candidates.includes('chooseSaveFolder'));

  await w.page.evaluate(() => closeSettings());
  await w.page.evaluate(() => orb.focus());
  await w.page.keyboard.press('Tab');
  assert.notStrictEqual(await focused(), 'settingsHandle', 'closed: Tab is the page\'s own');
  await w.close();
});

test('each opening starts on its tab at the top; native requests open Settings or About', async () => {
  const w = await wiredPage(env);
  const view = () => w.page.evaluate(() => ({
    stage,
    tab: activeSettingsTab,
    selected: document.querySelector('.settings-tab-btn[aria-selected="true"]').dataset.settingsTab,
    focus: document.activeElement.id,
    scroll: settingsPanel.querySelector('.settings-pages').scrollTop,
  }));
  await w.page.evaluate(() => openSettings('about'));
  await settle(w.page);
  assert.deepStrictEqual(await view(), { stage: 'settings', tab: 'about', selected: 'about', focus: 'tab-about', scroll: 0 });
  await w.page.click('#tab-files');
  await w.page.evaluate(() => { settingsPanel.querySelector('.settings-pages').scrollTop = 40; closeSettings(); setOpen(true); });
  await settle(w.page);
  await w.page.click('#settings');
  await settle(w.page);
  assert.deepStrictEqual(await view(), { stage: 'settings', tab: 'drawing', selected: 'drawing', focus: 'outputControl-output-ask', scroll: 0 });

  // About while open: the tab and its button, the window stays put (only its height follows the tab).
  const corner = async () => { const { left, top } = await place(w.page); return { left, top }; };
  const at = await corner();
  await w.emit('velto-open-about', null);
  assert.deepStrictEqual(await view(), { stage: 'settings', tab: 'about', selected: 'about', focus: 'tab-about', scroll: 0 });
  assert.deepStrictEqual(await corner(), at);
  await w.emit('velto-open-settings', null);
  await settle(w.page);
  assert.deepStrictEqual((await view()).tab, 'drawing');

  // About while closed opens the window on About; during a generation only the hint speaks.
  await w.page.evaluate(() => closeSettings());
  await w.emit('velto-open-about', null);
  await settle(w.page);
  assert.deepStrictEqual(await view(), { stage: 'settings', tab: 'about', selected: 'about', focus: 'tab-about', scroll: 0 });
  await w.page.evaluate(() => setStage('loading'));
  await w.emit('velto-open-about', null);
  assert.deepStrictEqual(await w.page.evaluate(() => [stage, hint.textContent]), ['loading', 'Available once your drawing finishes']);
  await w.emit('velto-open-settings', null);
  assert.deepStrictEqual(await w.page.evaluate(() => [stage, hint.textContent]), ['loading', 'Finish or cancel before opening Settings']);
  await w.close();
});

test('the pages scroll only when the section overflows by 8 px or more', async () => {
  const w = await wiredPage(env);
  await w.page.evaluate(() => openSettings());
  await frames(w.page, 2);
  const withOverflow = (extra) => w.page.evaluate((px) => {
    const pages = settingsPanel.querySelector('.settings-pages');
    const section = pages.querySelector('.settings-tab-section.is-active');
    // A window of fixed height, so that the pages area keeps its size.
    settingsPanel.style.height = '400px';
    settingsPanel.style.maxHeight = '400px';
    const filler = document.createElement('div');
    section.replaceChildren(filler);
    filler.style.height = '0px';
    const base = section.scrollHeight;
    filler.style.height = `${pages.clientHeight - base + px}px`;
    updateSettingsScrollCue();
    const cue = document.getElementById('settingsScrollCue');
    return { overflow: section.scrollHeight - pages.clientHeight, scroll: pages.style.overflowY, cue: [cue.style.display, cue.style.visibility] };
  }, extra);
  assert.deepStrictEqual(await withOverflow(7), { overflow: 7, scroll: 'hidden', cue: ['none', 'hidden'] });
  assert.deepStrictEqual(await withOverflow(8), { overflow: 8, scroll: 'auto', cue: ['', 'visible'] });
  const scrolled = await w.page.evaluate(() => {
    const pages = settingsPanel.querySelector('.settings-pages');
    pages.scrollTop = 1;
    updateSettingsScrollCue();
    return document.getElementById('settingsScrollCue').style.visibility;
  });
  assert.strictEqual(scrolled, 'hidden', 'less than 8 px left below');
  await w.close();
});
