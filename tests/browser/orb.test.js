'use strict';
// The orb and the page start-up in headless Chromium: click or drag, stored
// places and Drawing defaults, what Escape and orb clicks close, the menu,
// keyboard moves and image drops.
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const { wiringSuite, wiredPage, frames, settle } = require('./wiring-support.js');

const env = wiringSuite({ before, after });

// Counts the page's requests to open the file chooser instead of opening it.
const countFileClicks = (page) => page.evaluate(() => {
  window.__fileClicks = 0;
  document.getElementById('file').click = () => { window.__fileClicks += 1; };
});
const fileClicks = (page) => page.evaluate(() => window.__fileClicks);

async function orbCentre(page) {
  const box = await page.locator('#orb').boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test('a press that moves 4 px is a click; 5 px is a drag that stores the place and swallows its click', async () => {
  const w = await wiredPage(env);
  await countFileClicks(w.page);
  const start = await orbCentre(w.page);
  const before = await w.page.evaluate(() => assistant.getBoundingClientRect().toJSON());

  await w.page.mouse.move(start.x, start.y);
  await w.page.mouse.down();
  await w.page.mouse.move(start.x + 4, start.y);
  assert.strictEqual(await w.page.evaluate(() => orb.classList.contains('moving')), false);
  await w.page.mouse.up();
  assert.strictEqual(await fileClicks(w.page), 1, 'a 4 px press opens the file chooser');
  assert.deepStrictEqual(await w.page.evaluate(() => [assistant.getBoundingClientRect().left, orbMoved]), [before.left, false]);

  await w.page.mouse.move(start.x, start.y);
  await w.page.mouse.down();
  await w.page.mouse.move(start.x + 3, start.y + 4);
  const during = await w.page.evaluate(() => [orb.classList.contains('moving'), orbMoved]);
  assert.deepStrictEqual(during, [true, true]);
  await w.page.mouse.move(start.x + 40, start.y + 30);
  await w.page.mouse.up();
  const after = await w.page.evaluate(() => ({
    box: assistant.getBoundingClientRect().toJSON(),
    stored: JSON.parse(localStorage.getItem('sarn-orb-position')),
    moving: orb.classList.contains('moving'),
  }));
  assert.strictEqual(await fileClicks(w.page), 1, 'the drag swallowed its click');
  assert.deepStrictEqual([after.box.left - before.left, after.box.top - before.top, after.moving], [40, 30, false]);
  assert.deepStrictEqual(after.stored, { left: Math.round(after.box.left), top: Math.round(after.box.top) });
  // While the orb moved the whole window took the pointer.
  const regions = (await w.shellCalls('set_hit_regions')).map((call) => call.args.regions);
  assert.ok(regions.some((list) => JSON.stringify(list[0]) === JSON.stringify({ kind: 'roundRect', left: 0, top: 0, width: 1280, height: 800, radius: 0 })),
    JSON.stringify(regions));

  // The next press is a click again, once the swallowed click's mark is gone.
  await w.page.waitForFunction(() => !ignoreClick, null, { timeout: 30000 });
  await w.page.mouse.click(start.x + 40, start.y + 30);
  assert.strictEqual(await fileClicks(w.page), 2);
  await w.close();
});

test('a drag past 5 px closes the toolbar or the chooser and the orb stays in the page', async () => {
  const w = await wiredPage(env, { viewport: { width: 600, height: 400 } });
  const start = await orbCentre(w.page);
  for (const open of ['toolbar', 'choosing']) {
    await w.page.evaluate((s) => { pendingName = 'a.png'; setStage(s); }, open);
    await w.page.mouse.move(start.x, start.y);
    await w.page.mouse.down();
    await w.page.mouse.move(start.x + 2000, start.y + 2000, { steps: 2 });
    const seen = await w.page.evaluate(() => ({ stage, pendingName, box: assistant.getBoundingClientRect().toJSON() }));
    await w.page.mouse.up();
    assert.deepStrictEqual([seen.stage, seen.pendingName], ['idle', open === 'choosing' ? '' : 'a.png'], open);
    assert.deepStrictEqual([seen.box.right, seen.box.bottom], [600, 400], 'limited to the page');
    await w.page.evaluate(() => VeltoResetPositions());
  }
  await w.close();
});

test('stored places are pulled into a smaller page; unusable stored values fall back', async () => {
  const w = await wiredPage(env, {
    viewport: { width: 800, height: 600 },
    storage: { 'sarn-orb-position': { left: 2500, top: 1400 }, 'sarn-settings-position': { left: 3000, top: -40 } },
  });
  const orbPlace = await w.page.evaluate(() => [assistant.getBoundingClientRect().left, assistant.getBoundingClientRect().bottom, orbMoved]);
  assert.deepStrictEqual(orbPlace, [745, 600, true]);
  // The settings window's place is applied as stored, and pulled in when it opens.
  assert.deepStrictEqual(await w.page.evaluate(() => [settingsPanel.style.left, settingsPanel.style.top, settingsMoved]), ['3000px', '-40px', true]);
  await w.page.evaluate(() => openSettings());
  const settings = await w.page.evaluate(() => [parseFloat(settingsPanel.style.left) + settingsPanel.offsetWidth, parseFloat(settingsPanel.style.top)]);
  assert.deepStrictEqual(settings, [800 - 12, 12]);
  await w.close();

  for (const stored of ['{"left":"10","top":5}', 'not json', '{"left":1e999,"top":3}']) {
    const c = await wiredPage(env, { storage: { 'sarn-orb-position': stored } });
    assert.deepStrictEqual(await c.page.evaluate(() => [assistant.getBoundingClientRect().left, orbMoved]), [613, false], stored);
    await c.close();
  }
});

test('Drawing defaults are read field by field, "Both" starts as "Ask" in the program, and changes are saved', async () => {
  const history = Array.from({ length: 24 }, (_, i) => ({ name: `p${i}.png`, mode: ['2d', '3d', 'both'][i % 3] }));
  history.splice(1, 0, { name: 7, mode: '2d' }, { name: 'x.png', mode: '4d' }, null);
  const storage = {
    'sarn-prototype-preferences': { output: 'both', units: 'yd', dimensions: 'off' },
    'sarn-preview-history': history,
  };
  const read = (page) => page.evaluate(() => ({
    preferences,
    checked: ['output', 'units', 'dimensions'].map((f) => document.querySelector(`#${f}Control input:checked`).value),
    hint: outputHint.textContent,
    previews: previews.map((p) => p.name),
  }));
  const inProgram = await wiredPage(env, { storage });
  const seen = await read(inProgram.page);
  assert.deepStrictEqual(seen.preferences, { output: 'ask', units: 'm', dimensions: 'off' });
  assert.deepStrictEqual(seen.checked, ['ask', 'm', 'off']);
  assert.strictEqual(seen.hint, 'Ask whether to create 2D or 3D.');
  assert.deepStrictEqual(seen.previews, history.filter((p) => p && typeof p.name === 'string' && p.mode !== '4d').slice(0, 20).map((p) => p.name));

  await inProgram.page.evaluate(() => openSettings());
  await settle(inProgram.page);
  await inProgram.page.click('label[for="outputControl-output-both"]');
  const saved = await inProgram.page.evaluate(() => ({
    stored: localStorage.getItem('sarn-prototype-preferences'),
    hint: outputHint.textContent,
    status: document.getElementById('preferencesStatus').textContent,
  }));
  assert.deepStrictEqual(saved, {
    stored: '{"output":"both","units":"m","dimensions":"off"}', hint: 'Create a 2D DXF and a 3D GLB.', status: 'Saved',
  });
  await inProgram.close();

  const demo = await wiredPage(env, { native: false, storage });
  assert.strictEqual((await read(demo.page)).preferences.output, 'both', 'the demonstration keeps "Both"');
  // Storage that refuses writes: the value stays in effect and the failure shows.
  await demo.page.evaluate(() => { Storage.prototype.setItem = () => { throw new Error('full'); }; });
  await demo.page.evaluate(() => openSettings());
  await settle(demo.page);
  await demo.page.click('label[for="outputControl-output-2d"]');
  const failed = await demo.page.evaluate(() => [preferences.output, outputHint.textContent, document.getElementById('preferencesStatus').textContent]);
  assert.deepStrictEqual(failed, ['2d', 'Could not save defaults. Your changes apply only until Velto closes.', 'Not saved']);
  await demo.close();
});

test('Escape and orb clicks close what is open, in their order', async () => {
  const w = await wiredPage(env);
  await countFileClicks(w.page);
  // Each case: how to set the page up, then [stage, calls, focus] after Escape and after an orb click.
  // The focus starts on a button beside the orb; a scripted click does not move it to the orb.
  const cases = [
    ['choosing', () => { pendingName = 'a.png'; setStage('choosing'); }, ['idle', [], 'orb'], ['idle', [], 'orb']],
    ['settings', () => openSettings(), ['idle', [], 'orb'], ['idle', [], 'orb']],
    ['loading', () => { setStage('loading'); orb.classList.add('loading'); }, ['loading', ['cancelGeneration'], 'elsewhere'], ['loading', [], 'elsewhere']],
    ['recent', () => setStage('recent'), ['idle', [], 'orb'], ['idle', [], 'elsewhere']],
    ['utility', () => setStage('utility'), ['idle', [], 'orb'], ['idle', [], 'elsewhere']],
    ['ready', () => setStage('ready'), ['idle', [], 'orb'], ['idle', [], 'elsewhere']],
    ['toolbar', () => setOpen(true), ['idle', [], 'orb'], ['idle', [], 'orb']],
    ['idle', () => {}, ['idle', [], 'elsewhere'], ['idle', ['fileClick'], 'elsewhere']],
  ];
  for (const [name, setup, afterEscape, afterClick] of cases) {
    for (const [how, expected] of [['Escape', afterEscape], ['click', afterClick]]) {
      await w.page.evaluate(`(${setup})()`);
      await w.page.evaluate(() => {
        window.__fileClicks = 0;
        window.__standinCalls.length = 0;
        let elsewhere = document.getElementById('elsewhere');
        if (!elsewhere) {
          elsewhere = document.createElement('button');
          elsewhere.id = 'elsewhere';
          document.body.appendChild(elsewhere);
        }
        elsewhere.focus();
      });
      const epoch = await w.page.evaluate(() => navigationEpoch);
      if (how === 'Escape') await w.page.keyboard.press('Escape');
      else await w.page.evaluate(() => orb.click());
      const seen = await w.page.evaluate(() => ({
        stage, focus: document.activeElement.id, pendingName, fileClicks: window.__fileClicks, epoch: navigationEpoch,
        calls: window.__standinCalls.map((c) => c[0]).filter((n) => n === 'cancelGeneration'),
      }));
      const calls = [...seen.calls, ...Array(seen.fileClicks).fill('fileClick')];
      assert.deepStrictEqual([seen.stage, calls, seen.focus], expected, `${how} in ${name}`);
      if (name === 'idle' || name === 'loading') assert.strictEqual(seen.epoch, epoch, `${how} in ${name} switches nothing`);
      if (name === 'choosing') assert.strictEqual(seen.pendingName, '');
      await w.page.evaluate(() => { orb.classList.remove('loading'); setStage('idle'); });
    }
  }
  await w.close();
});

test('right-click, the menu key and Shift+F10 toggle the toolbar; other context menus are suppressed', async () => {
  const w = await wiredPage(env);
  const centre = await orbCentre(w.page);
  const current = () => w.page.evaluate(() => stage);
  await w.page.mouse.click(centre.x, centre.y, { button: 'right' });
  assert.strictEqual(await current(), 'toolbar');
  await w.page.mouse.click(centre.x, centre.y, { button: 'right' });
  assert.strictEqual(await current(), 'idle');
  await w.page.evaluate(() => openSettings());
  await w.page.mouse.click(centre.x, centre.y, { button: 'right' });
  assert.strictEqual(await current(), 'toolbar', 'from the settings window to the toolbar');
  await w.page.evaluate(() => { setStage('loading'); orb.classList.add('loading'); });
  await w.page.mouse.click(centre.x, centre.y, { button: 'right' });
  assert.strictEqual(await current(), 'loading', 'nothing while loading');
  await w.page.evaluate(() => { orb.classList.remove('loading'); setStage('idle'); orb.focus(); });
  await w.page.keyboard.press('Shift+F10');
  assert.strictEqual(await current(), 'toolbar');
  await w.page.evaluate(() => orb.focus());
  await w.page.keyboard.press('ContextMenu');
  assert.strictEqual(await current(), 'idle');

  const suppressed = await w.page.evaluate(() => {
    const fire = (el) => !el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 }));
    const range = document.createElement('input');
    range.type = 'range';
    document.body.appendChild(range);
    return {
      page: fire(document.body),
      toolbar: fire(document.getElementById('toolbar')),
      accessCode: fire(document.getElementById('drawingPilotCode')),
      range: fire(range),
    };
  });
  assert.deepStrictEqual(suppressed, { page: true, toolbar: true, accessCode: false, range: true });
  await w.close();
});

test('arrow keys on the orb move it 8 px, 24 px with Shift, inside the page, and store the place', async () => {
  const w = await wiredPage(env, { viewport: { width: 700, height: 500 } });
  await w.page.evaluate(() => { setOpen(true); orb.focus(); });
  const at = () => w.page.evaluate(() => {
    const box = assistant.getBoundingClientRect();
    return [box.left, box.top];
  });
  const [x, y] = await at();
  await w.page.keyboard.press('ArrowRight');
  assert.deepStrictEqual(await at(), [x + 8, y]);
  assert.strictEqual(await w.page.evaluate(() => stage), 'idle', 'the toolbar closed first');
  await w.page.keyboard.press('Shift+ArrowUp');
  assert.deepStrictEqual(await at(), [x + 8, y - 24]);
  assert.deepStrictEqual(await w.page.evaluate(() => JSON.parse(localStorage.getItem('sarn-orb-position'))), { left: x + 8, top: y - 24 });
  for (let i = 0; i < 15; i += 1) await w.page.keyboard.press('Shift+ArrowLeft');
  assert.deepStrictEqual(await at(), [0, y - 24]);
  await w.close();
});

test('an image dragged over the orb turns on the feedback; while loading it is refused', async () => {
  const w = await wiredPage(env);
  const drag = (type, kind) => w.page.evaluate(([t, k]) => {
    const data = new DataTransfer();
    // A scripted drag's transfer keeps "none"; note what the page asks for.
    let effect = 'none';
    Object.defineProperty(data, 'dropEffect', { get: () => effect, set: (value) => { effect = value; } });
    data.items.add(new File(['x'], k === 'image' ? 'photo.png' : 'notes.txt', { type: k === 'image' ? 'image/png' : 'text/plain' }));
    const event = new DragEvent(t, { bubbles: true, cancelable: true, dataTransfer: data });
    const taken = !orb.dispatchEvent(event);
    return { taken, effect: data.dropEffect, dragging: orb.classList.contains('dragging'), depth: imageDragDepth, label: orb.getAttribute('aria-label') };
  }, [type, kind]);
  assert.deepStrictEqual(await drag('dragenter', 'text'), { taken: false, effect: 'none', dragging: false, depth: 0, label: 'Choose image; right-click for menu or drop an image here' });
  assert.deepStrictEqual(await drag('dragenter', 'image'), { taken: true, effect: 'copy', dragging: true, depth: 1, label: 'Drop image on Velto' });
  assert.deepStrictEqual((await drag('dragleave', 'image')).dragging, false);
  await w.clearCalls();
  assert.strictEqual((await drag('drop', 'image')).taken, true);
  assert.deepStrictEqual(await w.calls('acceptFiles'), [['acceptFiles', ['photo.png']]]);

  await w.page.evaluate(() => setStage('loading'));
  assert.deepStrictEqual(await drag('dragenter', 'image'), { taken: false, effect: 'none', dragging: false, depth: 0, label: 'Velto is preparing a drawing' });
  const over = await drag('dragover', 'image');
  assert.deepStrictEqual([over.taken, over.effect, over.dragging], [true, 'none', false]);
  await w.close();
});

test('a drag of files that the shell reports shows the look over the orb only and drops there only', async () => {
  const w = await wiredPage(env);
  const { x, y } = await orbCentre(w.page);
  const png = { name: 'photo.png', type: 'image/png' };
  const txt = { name: 'notes.txt', type: 'text/plain' };
  const report = async (phase, at, files = [png]) => {
    await w.emit('velto-file-drag', { phase, x: at[0], y: at[1], files });
    return w.page.evaluate(() => [orb.classList.contains('dragging'), imageDragDepth, orb.getAttribute('aria-label')]);
  };
  const idle = 'Choose image; right-click for menu or drop an image here';
  assert.deepStrictEqual(await report('over', [5, 5]), [false, 0, idle]);
  assert.deepStrictEqual(await report('over', [x, y]), [true, 1, 'Drop image on Velto']);
  assert.deepStrictEqual(await report('over', [x + 1, y]), [true, 1, 'Drop image on Velto'], 'moving over the orb keeps one entry');
  assert.deepStrictEqual(await report('over', [5, 5]), [false, 0, idle], 'off the orb');
  assert.deepStrictEqual(await report('over', [x, y]), [true, 1, 'Drop image on Velto']);
  assert.deepStrictEqual(await report('leave', [x, y]), [false, 0, idle], 'the drag left the window');
  // A drag of no image shows no look.
  assert.deepStrictEqual(await report('over', [x, y], [txt]), [false, 0, idle]);
  await report('leave', [0, 0], [txt]);

  // The drop on the orb hands its files on; one elsewhere gives them back.
  await w.clearCalls();
  await report('over', [x, y], [png, txt]);
  assert.deepStrictEqual(await report('drop', [x, y], [png, txt]), [false, 0, idle]);
  await report('drop', [5, 5]);
  assert.deepStrictEqual(await w.calls('takeShellDrop'), [['takeShellDrop', ['photo.png', 'notes.txt']]]);
  assert.deepStrictEqual(await w.calls('refuseShellDrop'), [['refuseShellDrop', ['photo.png']]]);

  await w.page.evaluate(() => setStage('loading'));
  assert.deepStrictEqual(await report('over', [x, y]), [false, 0, 'Velto is preparing a drawing'], 'no look while loading');
  await w.close();
});

test('the toolbar buttons reach their functions; Quit outside the program says where it works', async () => {
  const w = await wiredPage(env, { native: false });
  await countFileClicks(w.page);
  await w.page.evaluate(() => setOpen(true));
  await frames(w.page, 2);
  await w.page.click('#choose');
  await w.page.click('#recent');
  assert.strictEqual(await fileClicks(w.page), 1);
  assert.strictEqual((await w.calls('openRecent')).length, 1);
  await w.page.click('#quit');
  await w.page.waitForFunction(() => hint.textContent === 'Quit is available in the installed Velto app.');
  await w.page.click('#settings');
  assert.deepStrictEqual(await w.page.evaluate(() => [stage, activeSettingsTab]), ['settings', 'drawing']);
  await settle(w.page);
  await w.page.click('#settingsClose');
  assert.deepStrictEqual(await w.page.evaluate(() => [stage, document.activeElement.id]), ['idle', 'orb']);

  const native = await wiredPage(env);
  await native.page.evaluate(() => document.getElementById('quit').click());
  // The answer's promise chain has run out two frames later.
  await frames(native.page, 2);
  assert.deepStrictEqual((await native.shellCalls('quit_app')).length, 1);
  assert.strictEqual(await native.page.evaluate(() => hint.classList.contains('show')), false);
  await native.close();
  await w.close();
});
