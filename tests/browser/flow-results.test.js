'use strict';
// Result dialogs and Recent drawings in headless Chromium: the native history
// merged with the page's remembered items, read-backs, model thumbnails and
// their cap, the preview budgets, and stale answers dropped by the epochs.
const { before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const { startRig, openFlowPage, pick, flow, stampTimes, stampedGap, waitForStage, screenshot, sheetPng } = require('./flow/rig.js');
const { frames } = require('./page-states.js');

let rig;
before(async () => { rig = await startRig(); });
after(async () => { if (rig) await rig.close(); });

const bracket = () => [{ name: 'bracket.png', type: 'image/png', bytes: sheetPng() }];

const recentView = (page) => page.evaluate(() => ({
  stage,
  empty: (document.querySelector('#recentList > p') || {}).textContent || null,
  items: Array.from(document.querySelectorAll('#recentList .recent-item')).map((item) => {
    const thumb = item.querySelector('.recent-thumbnail');
    return {
      name: item.querySelector('.output-filename').title,
      thumb: thumb.querySelector('svg') ? 'svg' : thumb.querySelector('img') ? 'img' : thumb.textContent,
      date: item.querySelector('small').textContent,
    };
  }),
}));

// Holds the next answers of a command until `release()` in the page.
const holdCommand = (page, command) => page.evaluate((name) => {
  window.__desktop.holds[name] = new Promise((resolve) => { window.release = () => { delete window.__desktop.holds[name]; resolve(); }; });
}, command);

test('Recent lists a "both" run as a model and a drawing, newest first, and each opens its dialog', async () => {
  const { page, context, errors } = await openFlowPage(rig, { preferences: { output: 'both' } });
  await pick(page, bracket());
  await waitForStage(page, 'utility');
  await page.evaluate(() => openRecent());
  await waitForStage(page, 'recent');
  const view = await recentView(page);
  const today = await page.evaluate(() => `Saved ${new Date().toLocaleDateString(undefined, { month: 'short', day: 'numeric' })}`);
  assert.deepStrictEqual(view.items, [
    { name: 'bracket.glb', thumb: 'GLB', date: today },
    { name: 'bracket.dxf', thumb: 'svg', date: today },
  ]);
  assert.ok(await page.evaluate(() => document.activeElement.id === 'recentClose'));
  await page.locator('#recentPanel').screenshot({ path: require('./harness.js').outputFile('flow-recent.png') });
  // The drawing opens from its stored preview, without a read-back, with a way back.
  await page.click('.recent-item >> nth=1');
  let state = await flow(page);
  assert.deepStrictEqual([state.title, state.head, state.actions], ['Drawing ready', 'bracket.dxf', ['Open DXF', 'Show folder']]);
  assert.ok(await page.evaluate(() => !window.__VELTO_FAKE_SHELL__.calls.some((c) => c.name === 'read_output_dxf')));
  assert.strictEqual(await page.locator('#utilityPanel .output-back').getAttribute('aria-label'), 'Back to Recent');
  await page.click('#utilityPanel .output-back');
  await waitForStage(page, 'recent');
  // The model, shown so far only beside its drawing, is read back and now stores its thumbnail.
  await page.click('.recent-item >> nth=0');
  await page.waitForFunction(() => window.__desktop.thumbs.length > 0, null, { timeout: 30000 });
  state = await flow(page);
  assert.deepStrictEqual([state.title, state.head, state.actions], ['3D model ready', 'bracket.glb', ['Open GLB', 'Show folder']]);
  const stored = await page.evaluate(() => Object.keys(JSON.parse(localStorage.getItem('velto-3d-thumbs'))));
  assert.deepStrictEqual(stored.length, 2, 'under its name and its history id');
  assert.strictEqual(await page.evaluate(() => window.__VELTO_FAKE_SHELL__.calls.filter((c) => c.name === 'read_output_glb').length), 1);
  await page.evaluate(() => openRecent());
  await waitForStage(page, 'recent');
  assert.strictEqual((await recentView(page)).items[0].thumb, 'img');
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('Recent: empty history, a failed list with "Show folder", an answer that is not a list, and a refusal while loading', async () => {
  const { page, context } = await openFlowPage(rig, {});
  await page.evaluate(() => openRecent());
  assert.deepStrictEqual((await recentView(page)).empty, 'No saved drawings yet. Choose an image to begin.');
  await page.evaluate(() => {
    window.__desktop.failures.list_outputs = { code: 'HISTORY_BUSY', message: 'Recent drawings are temporarily unavailable. Open the output folder or try again.' };
  });
  await page.evaluate(() => openRecent());
  let state = await flow(page);
  assert.deepStrictEqual([state.errors.at(-1).code, state.actions], ['HISTORY_BUSY', ['Show folder']]);
  await page.evaluate(() => {
    delete window.__desktop.failures.list_outputs;
    window.__VELTO_FAKE_SHELL__.answers.list_outputs = { outputs: [] };
  });
  await page.evaluate(() => openRecent());
  state = await flow(page);
  assert.deepStrictEqual(state.errors.at(-1), {
    code: 'HISTORY_READ', message: 'Recent drawings could not be loaded. Open your output folder or try again.', retry: null,
  });
  await page.evaluate(() => { setStage('loading'); return openRecent(); });
  state = await flow(page);
  assert.deepStrictEqual([state.stage, state.messages.at(-1)], ['loading', 'Finish or cancel before opening Recent']);
  await context.close();
});

test('Recent opened twice quickly: only the second answer fills the panel', async () => {
  const { page, context } = await openFlowPage(rig, {});
  const view = await page.evaluate(async () => {
    const record = (name) => ({ id: `${name}-1`, name, path: `/out/2D/${name}`, createdAt: 1700000000000 });
    let first = null;
    window.__VELTO_FAKE_SHELL__.answers.list_outputs = () => {
      if (!first) return new Promise((resolve) => { first = () => resolve([record('old.dxf')]); });
      return Promise.resolve([record('new.dxf')]);
    };
    const a = openRecent();
    const b = openRecent();
    await b;
    first();
    await a;
    return { names: Array.from(document.querySelectorAll('#recentList .output-filename')).map((e) => e.title), previews: previews.map((p) => p.name) };
  });
  assert.deepStrictEqual(view, { names: ['new.dxf'], previews: ['new.dxf'] });
  await context.close();
});

test('an output no longer remembered by the page: placeholder in Recent, read back for its dialog; a left dialog drops the answer', async () => {
  const { page, context } = await openFlowPage(rig, { preferences: { output: '2d' } });
  await pick(page, bracket());
  await waitForStage(page, 'utility');
  // The page forgets its metadata (pushed out of the 20 kept ones).
  await page.evaluate(() => { previews = []; localStorage.removeItem('sarn-preview-history'); });
  await page.evaluate(() => openRecent());
  assert.deepStrictEqual((await recentView(page)).items.map((i) => i.thumb), ['DXF']);
  await holdCommand(page, 'read_output_dxf');
  await page.click('.recent-item >> nth=0');
  assert.strictEqual(await page.textContent('#utilityBody'), 'Loading preview…');
  await page.evaluate(() => window.release());
  await page.waitForSelector('#utilityBody .output-view svg');
  // Kept for showing only: the next store leaves it out.
  const kept = await page.evaluate(() => { storePreviews(); return [!!previews[0].preview, localStorage.getItem('sarn-preview-history').includes('"preview"')]; });
  assert.deepStrictEqual(kept, [true, false]);
  // A read-back that answers after the user left the dialog changes nothing.
  await page.evaluate(() => { previews = []; });
  await page.evaluate(() => openRecent());
  await holdCommand(page, 'read_output_dxf');
  await page.click('.recent-item >> nth=0');
  await page.click('#utilityClose');
  await page.evaluate(() => window.release());
  // The late answer's promise chain has run out two frames later.
  await frames(page, 2);
  const after = await page.evaluate(() => [stage, document.querySelectorAll('#utilityBody .output-view').length]);
  assert.deepStrictEqual(after, ['idle', 0]);
  await context.close();
});

test('a model record in capitals opens as a model, read back once and thumbnailed under two keys', async () => {
  const { page, context } = await openFlowPage(rig, {});
  const glb = rig.standin.glb.toString('base64');
  await page.evaluate((encoded) => {
    window.__desktop.history.push({ id: '1700000000000-7', name: 'CHAIR.GLB', path: '/out/3D/CHAIR.GLB', createdAt: 1700000000000 });
    window.__desktop.files.set('1700000000000-7', encoded);
  }, glb);
  await page.evaluate(() => openRecent());
  assert.deepStrictEqual((await recentView(page)).items.map((i) => [i.name, i.thumb]), [['CHAIR.GLB', 'GLB']]);
  await page.click('.recent-item >> nth=0');
  await page.waitForFunction(() => window.__desktop.thumbs.length > 0, null, { timeout: 30000 });
  const keys = await page.evaluate(() => Object.keys(JSON.parse(localStorage.getItem('velto-3d-thumbs'))));
  assert.deepStrictEqual(keys.sort(), ['1700000000000-7', 'CHAIR.GLB']);
  await screenshot(page, 'flow-recent-model.png');
  await page.evaluate(() => openRecent());
  await page.click('.recent-item >> nth=0');
  await page.waitForSelector('#utilityBody canvas');
  const reads = await page.evaluate(() => window.__VELTO_FAKE_SHELL__.calls.filter((c) => c.name === 'read_output_glb').length);
  assert.strictEqual(reads, 1, 'the second opening needs no read');
  await context.close();
});

test('launch buttons: a failure within the delay opens the error dialog, a later one only the hint; success closes', async () => {
  const { page, context } = await openFlowPage(rig, { preferences: { output: '2d' } });
  await pick(page, bracket());
  await waitForStage(page, 'utility');
  const failure = { code: 'OUTPUT_MISSING', message: 'This drawing was moved or deleted. Open its original folder or convert the image again.' };
  await page.evaluate((f) => { window.__desktop.failures.open_saved_output = f; }, failure);
  await page.click('#utilityActions button:has-text("Open DXF")');
  await page.waitForFunction(() => document.getElementById('utilityTitle').textContent === 'Could not finish');
  let state = await flow(page);
  assert.deepStrictEqual([state.messages.at(-1), state.errors.at(-1).code], [failure.message, 'OUTPUT_MISSING']);
  // Failing after the dialog closed: only the hint.
  await page.evaluate(() => openRecent());
  await page.click('.recent-item >> nth=0');
  await holdCommand(page, 'open_saved_output');
  await page.click('#utilityActions button:has-text("Open DXF")');
  await waitForStage(page, 'idle');
  const before = (await flow(page)).errors.length;
  const spoken = (await flow(page)).messages.length;
  await page.evaluate(() => window.release());
  // The failure has been handled once the hint has spoken.
  await page.waitForFunction((n) => window.__flow.messages.length > n, spoken, { timeout: 30000 });
  await frames(page, 2);
  state = await flow(page);
  assert.deepStrictEqual([state.stage, state.errors.length, state.messages.at(-1)], ['idle', before, failure.message]);
  // Success: the dialog closes 350 ms after the launch.
  await page.evaluate(() => { delete window.__desktop.failures.open_saved_output; });
  await page.evaluate(() => openRecent());
  await page.click('.recent-item >> nth=0');
  await stampTimes(page);
  await page.click('#utilityActions button:has-text("Open DXF")');
  await waitForStage(page, 'idle');
  const gap = await stampedGap(page, 'click', 'idle');
  assert.ok(gap >= 300, `closed ${gap} ms after the launch`);
  await context.close();
});

test('page storage: the thumbnail map keeps 24 keys; previews keep their size budgets', async () => {
  const { page, context } = await openFlowPage(rig, {});
  const thumbs = await page.evaluate(() => {
    for (let i = 1; i <= 24; i++) save3dThumbnail(`m${i}.glb`, `data:image/png;base64,${i}`);
    save3dThumbnail('m1.glb', 'data:image/png;base64,again');
    save3dThumbnail('m25.glb', 'data:image/png;base64,25');
    const keys = Object.keys(JSON.parse(localStorage.getItem('velto-3d-thumbs')));
    const first = get3dThumbnail('m2.glb');
    localStorage.setItem('velto-3d-thumbs', '{broken');
    const unreadable = get3dThumbnail('m2.glb');
    save3dThumbnail('fresh.glb', 'data:image/png;base64,1');
    return { keys, first, unreadable, replaced: Object.keys(JSON.parse(localStorage.getItem('velto-3d-thumbs'))) };
  });
  assert.strictEqual(thumbs.keys.length, 24);
  // m1 was written again but kept its first place, so the 25th key pushed it out.
  assert.deepStrictEqual([thumbs.keys[0], thumbs.keys.at(-1), thumbs.keys.includes('m1.glb')], ['m2.glb', 'm25.glb', false]);
  assert.strictEqual(thumbs.first, 'data:image/png;base64,2');
  assert.deepStrictEqual([thumbs.unreadable, thumbs.replaced], [null, ['fresh.glb']]);

  const budget = await page.evaluate(() => {
    const real = window.VeltoDxfPreview;
    const sized = (n) => ({ schema: 2, viewBox: '0 0 10 10', path: `M0 0${'L1 1'.repeat(Math.ceil(n / 4))}`.slice(0, n) });
    const item = (id) => ({ name: `${id}.dxf`, mode: '2d', artifact: id });
    try {
      window.VeltoDxfPreview = { parse: () => sized(600000) };
      const big = item('big');
      previews = [big];
      const shown = buildPreviewData(big, null, 'DXF');
      const bigStored = 'preview' in big;
      // Four previews of 400,000 characters: the fourth from the newest crosses 1,500,000.
      window.VeltoDxfPreview = { parse: () => sized(400000) };
      previews = ['d', 'c', 'b', 'a'].map(item);
      ['a', 'b', 'c', 'd'].forEach((id) => buildPreviewData(previews.find((p) => p.artifact === id), null, 'DXF'));
      const kept = JSON.parse(localStorage.getItem('sarn-preview-history')).map((p) => [p.artifact, 'preview' in p]);
      return { shown: !!shown, bigStored, kept };
    } finally {
      window.VeltoDxfPreview = real;
    }
  });
  assert.deepStrictEqual(budget, { shown: true, bigStored: false, kept: [['d', true], ['c', true], ['b', true], ['a', false]] });
  await context.close();
});
