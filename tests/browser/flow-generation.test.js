'use strict';
// One image through the generation flow in headless Chromium: the cloud
// stand-in answers, the real engine traces, a fake native side saves. 2D, 3D
// and both; the access code checks; failures with their retries; cancel;
// stale runs; the loader. Screenshots of the result dialogs go to
// tests/browser/output/.
const { before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const {
  startRig, openFlowPage, setCode, pick, flow, recordFetches, stampTimes, stampedGap, waitForStage, screenshot, sheetPng, tokenFor,
} = require('./flow/rig.js');
const { frames, pageTime } = require('./page-states.js');
const { REFUSAL, LINEWORK_PATH, MODEL_PATH } = require('../standin/standin.js');

let rig;
before(async () => { rig = await startRig(); });
after(async () => { if (rig) await rig.close(); });

const bracket = () => [{ name: 'bracket.png', type: 'image/png', bytes: sheetPng() }];

async function run(preferences, code, { files = bracket(), stageTo = 'utility' } = {}) {
  const session = await openFlowPage(rig, { preferences, code });
  rig.standin.reset();
  await pick(session.page, files);
  if (stageTo) await waitForStage(session.page, stageTo);
  return session;
}

test('2D: line art from the service is traced, saved, shown with its preview and remembered', async () => {
  const { page, context, errors } = await run({ output: '2d' }, tokenFor('ok'));
  const state = await flow(page);
  assert.deepStrictEqual(state.stages.slice(-2), ['loading', 'utility']);
  assert.deepStrictEqual([state.title, state.head, state.actions], ['Drawing ready', 'bracket.dxf', ['Open DXF', 'Show folder']]);
  assert.deepStrictEqual(state.saved, ['bracket.dxf']);
  const facts = await page.evaluate(() => ({
    content: window.__VELTO_FAKE_SHELL__.calls.find((c) => c.name === 'save_dxf').args,
    svg: !!document.querySelector('#utilityBody .output-view svg path.output-trace'),
    stored: JSON.parse(localStorage.getItem('sarn-preview-history')),
    complete: orb.classList.contains('complete'),
    busy: orb.getAttribute('aria-busy'),
    pending: [pendingImage, pendingImages.length, pendingSave],
  }));
  assert.strictEqual(facts.content.name, 'bracket.png');
  assert.match(facts.content.content, /^ *0\r\nSECTION\r\n/);
  assert.ok(facts.svg, 'the drawing preview is mounted');
  const [item] = facts.stored;
  assert.deepStrictEqual([item.name, item.mode, item.requestedMode, item.preview.schema], ['bracket.dxf', '2d', '2d', 2]);
  assert.match(item.artifact, /-\d+$/);
  assert.ok(item.stats && typeof item.createdAt === 'string');
  assert.deepStrictEqual([facts.complete, facts.busy, facts.pending], [true, null, [null, 0, null]]);
  assert.deepStrictEqual(rig.standin.requests().map((e) => [e.path, e.scenario]), [[LINEWORK_PATH, 'ok']]);
  await screenshot(page, 'flow-2d-result.png');
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('3D: the model is saved, shown in the viewer and its thumbnail kept on both sides', async () => {
  const { page, context, errors } = await run({ output: '3d' }, tokenFor('ok'));
  const state = await flow(page);
  assert.deepStrictEqual([state.title, state.head, state.actions], ['3D model ready', 'bracket.glb', ['Open GLB', 'Show folder']]);
  const encoded = await page.evaluate(() => window.__VELTO_FAKE_SHELL__.calls.find((c) => c.name === 'save_glb').args.encoded);
  assert.strictEqual(encoded, rig.standin.glb.toString('base64'));
  await page.waitForFunction(() => window.__desktop.thumbs.length > 0, null, { timeout: 30000 });
  const thumbs = await page.evaluate(() => ({
    sent: window.__desktop.thumbs.map((t) => [t.filename, t.encoded.slice(0, 22)]),
    stored: Object.keys(JSON.parse(localStorage.getItem('velto-3d-thumbs'))),
  }));
  assert.deepStrictEqual(thumbs.sent[0], ['bracket.glb', 'data:image/png;base64,']);
  assert.deepStrictEqual(thumbs.stored, ['bracket.glb']);
  assert.deepStrictEqual(rig.standin.requests().map((e) => e.path), [MODEL_PATH]);
  await screenshot(page, 'flow-3d-result.png');
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('both: drawing and model requested together, saved drawing first, one dialog with two views', async () => {
  const { page, context, errors } = await run({ output: 'both' }, tokenFor('late:300'));
  const line = rig.standin.requests().find((e) => e.path === LINEWORK_PATH);
  const model = rig.standin.requests().find((e) => e.path === MODEL_PATH);
  assert.strictEqual(rig.standin.requests().length, 2);
  assert.ok(model.startedAt < line.endedAt && line.startedAt < model.endedAt, 'the two requests overlapped');
  let state = await flow(page);
  assert.deepStrictEqual([state.title, state.head, state.actions], ['Drawing & 3D ready', 'bracket.dxf', ['Open DXF', 'Show folder']]);
  assert.deepStrictEqual(state.saved, ['bracket.glb', 'bracket.dxf'], 'the drawing was saved first');
  assert.ok(state.messages.includes('2D DXF and 3D GLB saved'));
  await screenshot(page, 'flow-both-2d.png');
  await page.click('#utilityBody label:has-text("3D model")');
  state = await flow(page);
  assert.deepStrictEqual([state.head, state.actions], ['bracket.glb', ['Open GLB', 'Show folder']]);
  assert.ok(await page.locator('#utilityBody canvas').count() === 1, 'the 3D viewer is mounted');
  await screenshot(page, 'flow-both-3d.png');
  // No thumbnail for a model shown beside its drawing.
  assert.deepStrictEqual(await page.evaluate(() => window.__desktop.thumbs.length), 0);
  await page.click('#utilityBody label:has-text("2D drawing")');
  assert.deepStrictEqual((await flow(page)).actions, ['Open DXF', 'Show folder']);
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('the access code: 3D and both refuse a wrong form before the loading look; 2D after it, through the request', async () => {
  const short = tokenFor('ok').slice(1);
  for (const output of ['3d', 'both']) {
    const { page, context } = await run({ output }, short);
    const state = await flow(page);
    assert.deepStrictEqual(state.errors, [{ code: 'PILOT_ACCESS', message: 'Enter your access code in Drawing settings.', retry: null }]);
    assert.ok(!state.stages.includes('loading'), output);
    await context.close();
  }
  const { page, context } = await run({ output: '2d' }, short);
  const state = await flow(page);
  assert.deepStrictEqual(state.stages.slice(-2), ['loading', 'utility']);
  assert.deepStrictEqual(state.errors, [{ code: 'PILOT_ACCESS', message: 'Open Settings and enter your access code in Drawing.', retry: 'Try again' }]);
  assert.deepStrictEqual(rig.standin.log, [], 'nothing was sent');
  await context.close();
});

test('both: a failed model save is retried with the kept drawing and model, without new requests', async () => {
  const session = await openFlowPage(rig, { preferences: { output: 'both' } });
  const { page } = session;
  rig.standin.reset();
  await page.evaluate(() => {
    window.__desktop.failures.save_glb = { code: 'OUTPUT_WRITE', message: 'Velto could not save the GLB. Check the output folder or choose another folder.' };
  });
  await pick(page, bracket());
  await waitForStage(page, 'utility');
  let state = await flow(page);
  assert.deepStrictEqual(state.errors.map((e) => [e.code, e.retry]), [['OUTPUT_WRITE', 'Try again']]);
  assert.deepStrictEqual(state.actions, ['Try again', 'Choose folder']);
  await page.evaluate(() => { delete window.__desktop.failures.save_glb; });
  await page.click('#utilityActions button:has-text("Try again")');
  await page.waitForFunction(() => document.getElementById('utilityTitle').textContent === 'Drawing & 3D ready');
  state = await flow(page);
  assert.deepStrictEqual(state.saved, ['bracket.glb', 'bracket-1.dxf', 'bracket.dxf']);
  assert.strictEqual(state.head, 'bracket-1.dxf');
  assert.strictEqual(rig.standin.requests().length, 2, 'one line-art and one model request in all');
  await session.context.close();
});

test('both: when the drawing fails, the model request still in flight is aborted', async () => {
  const { page, context } = await run({ output: 'both' }, tokenFor('slow-model:8000'), {
    files: [{ name: 'broken.png', type: 'image/png', bytes: Buffer.from('not a picture') }],
  });
  const state = await flow(page);
  assert.deepStrictEqual(state.errors.map((e) => [e.code, e.retry]), [['IMAGE_DECODE', 'Try again']]);
  await rig.standin.waitFor((log) => log.some((e) => e.path === MODEL_PATH && e.outcome === 'closed'), 30000);
  assert.deepStrictEqual([state.requests, state.saved], [0, []]);
  await context.close();
});

test('3D: a failed download has no retry; a failed save offers "Retry saving" with the same bytes', async () => {
  const refused = await run({ output: '3d' }, tokenFor('refuse'));
  assert.deepStrictEqual((await flow(refused.page)).errors, [{ code: 'OPERATION_FAILED', message: REFUSAL, retry: null }]);
  await refused.context.close();

  const session = await openFlowPage(rig, { preferences: { output: '3d' } });
  const { page } = session;
  rig.standin.reset();
  await page.evaluate(() => { window.__desktop.failures.save_glb = { code: 'OUTPUT_WRITE', message: 'Velto could not save the GLB.' }; });
  await pick(page, bracket());
  await waitForStage(page, 'utility');
  assert.deepStrictEqual((await flow(page)).errors.map((e) => e.retry), ['Retry saving']);
  await page.evaluate(() => { delete window.__desktop.failures.save_glb; });
  await page.click('#utilityActions button:has-text("Retry saving")');
  await page.waitForFunction(() => document.getElementById('utilityTitle').textContent === '3D model ready');
  assert.deepStrictEqual((await flow(page)).saved, ['bracket.glb']);
  assert.strictEqual(rig.standin.requests().length, 1);
  await session.context.close();
});

test('cancel while the line art is fetched closes the request; no dialog; the next run starts fresh', async () => {
  const { page, context, errors } = await run({ output: '2d' }, tokenFor('never'), { stageTo: 'loading' });
  await rig.standin.waitFor((log) => log.some((e) => e.method === 'POST' && e.scenario === 'never'));
  assert.strictEqual((await flow(page)).status, 'Working…');
  await page.click('#cancelGeneration');
  await rig.standin.waitFor((log) => log.some((e) => e.scenario === 'never' && e.outcome === 'closed'));
  let state = await flow(page);
  assert.deepStrictEqual([state.stage, state.generationPhase, state.requests, state.errors], ['idle', 'idle', 0, []]);
  assert.strictEqual(state.messages.at(-1), 'Cancelled');
  assert.ok(await page.evaluate(() => document.activeElement === orb && pendingSave === null && !orb.classList.contains('loading')));
  await setCode(page, tokenFor('ok'));
  await pick(page, bracket());
  await waitForStage(page, 'utility');
  state = await flow(page);
  assert.deepStrictEqual([state.title, state.saved], ['Drawing ready', ['bracket.dxf']]);
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('Escape while saving is refused with a hint and the save completes', async () => {
  const session = await openFlowPage(rig, { preferences: { output: '2d' } });
  const { page } = session;
  await page.evaluate(() => {
    window.__desktop.holds.save_dxf = new Promise((resolve) => { window.releaseSave = resolve; });
  });
  await pick(page, bracket());
  await page.waitForFunction(() => generationPhase === 'saving', null, { timeout: 30000 });
  assert.ok(await page.evaluate(() => document.getElementById('cancelGeneration').disabled));
  assert.strictEqual((await flow(page)).status, 'Saving…');
  await page.keyboard.press('Escape');
  assert.strictEqual((await flow(page)).messages.at(-1), 'Already saving your drawing…');
  await page.evaluate(() => window.releaseSave());
  await waitForStage(page, 'utility');
  assert.deepStrictEqual((await flow(page)).saved, ['bracket.dxf']);
  await session.context.close();
});

test('a stale run changes nothing: a late answer after cancel and a new run is dropped', async () => {
  const { page, context } = await openFlowPage(rig, { preferences: { output: '2d' }, code: tokenFor('late:1200') });
  await recordFetches(page);
  rig.standin.reset();
  await pick(page, bracket());
  await waitForStage(page, 'loading');
  await rig.standin.waitFor((log) => log.some((e) => e.method === 'POST'));
  await page.click('#cancelGeneration');
  await setCode(page, tokenFor('ok'));
  await pick(page, [{ name: 'second.png', type: 'image/png', bytes: sheetPng(200, 160, 3) }]);
  await waitForStage(page, 'utility');
  await rig.standin.waitFor((log) => log.filter((e) => e.method === 'POST' && e.outcome !== 'open').length === 2);
  // Both requests have settled in the page too (the first one's late answer
  // or its abort), and what they set off has run out two frames later.
  await page.waitForFunction(() => window.fetches.length === 2 && window.fetches.every((f) => f.settled), null, { timeout: 30000 });
  await frames(page, 2);
  const state = await flow(page);
  assert.deepStrictEqual([state.saved, state.head, state.errors], [['second.dxf'], 'second.dxf', []]);
  await context.close();
});

test('the offline test code: 2D traces the source itself after 4 s and 3D saves the cube after 1.2 s; nothing is sent', async () => {
  const session = await openFlowPage(rig, { preferences: { output: '2d' } });
  const { page } = session;
  rig.standin.reset();
  await page.evaluate(() => { document.getElementById('drawingPilotCode').value = OFFLINE_TEST_CODE; });
  await stampTimes(page);
  await pick(page, bracket());
  await waitForStage(page, 'utility');
  const gap = await stampedGap(page, 'change', 'utility');
  assert.ok(gap >= 4000, `ready ${gap} ms after the pick`);
  assert.strictEqual((await flow(page)).title, 'Drawing ready');
  await page.evaluate(() => { preferences.output = '3d'; });
  await pick(page, bracket());
  await page.waitForFunction(() => document.getElementById('utilityTitle').textContent === '3D model ready', null, { timeout: 30000 });
  assert.deepStrictEqual((await flow(page)).saved, ['bracket.glb', 'bracket.dxf']);
  assert.deepStrictEqual(rig.standin.log, []);
  await session.context.close();
});

test('the hold test code shows "Working…" until the user cancels, and sends nothing', async () => {
  const session = await openFlowPage(rig, { preferences: { output: '2d' } });
  const { page } = session;
  rig.standin.reset();
  await page.evaluate(() => { document.getElementById('drawingPilotCode').value = HOLD_TEST_CODE; });
  await pick(page, bracket());
  await page.waitForFunction(() => stage === 'loading' && document.getElementById('loadingName').textContent === 'Working…',
    null, { timeout: 30000 });
  // And still so a while later, on the page's clock.
  await pageTime(page, 600);
  const state = await flow(page);
  assert.deepStrictEqual([state.stage, state.status, state.requests], ['loading', 'Working…', 1]);
  await page.keyboard.press('Escape');
  assert.deepStrictEqual([(await flow(page)).stage, (await flow(page)).errors], ['idle', []]);
  assert.deepStrictEqual(rig.standin.log, []);
  await session.context.close();
});

test('the loader draws its two waves and keeps moving at about 20 frames a second without animation frames', async () => {
  const session = await openFlowPage(rig, {});
  const facts = await session.page.evaluate(async () => {
    const wet = document.getElementById('veltoLoader-wetPath');
    window.requestAnimationFrame = () => 0;
    // Render times as the loader itself read them: the last reading of the
    // page's clock before each drawing. (The observer runs after the drawing,
    // which a busy machine can hold up.)
    const clock = performance.now.bind(performance);
    let lastReading = 0;
    performance.now = () => { lastReading = clock(); return lastReading; };
    const renders = [];
    new MutationObserver(() => { renders.push(lastReading); }).observe(wet, { attributes: true });
    const loader = createIceLoader();
    loader.start();
    await new Promise((resolve) => {
      const check = setInterval(() => { if (renders.length >= 12) { clearInterval(check); resolve(); } }, 20);
    });
    loader.stop();
    const after = renders.length;
    await new Promise((r) => setTimeout(r, 200));
    const gaps = renders.slice(2, after).map((t, i) => t - renders[i + 1]);
    const frame = iceLoaderFrame(0);
    return {
      gaps, stopped: renders.length === after, frame,
      crest: document.querySelector('[data-meniscus-front-crest]').getAttribute('d'),
      turn: document.querySelector('#orb .loading-ring').style.transform,
    };
  });
  // The interval renders when more than 48 ms have passed since the last
  // frame: never faster than about 20 a second, and it keeps going without
  // animation frames.
  assert.ok(facts.gaps.length >= 10 && facts.gaps.every((gap) => gap > 48), `gaps ${facts.gaps.map(Math.round)}`);
  assert.ok(facts.stopped);
  // At t = 0: front wave yL = 214, yR = 214 - 26 sin 0.55, control (264, ...).
  assert.match(facts.frame.frontCrest, /^M -16 214\.0 Q 264\.0 \d+\.\d 416 200\.4$/);
  assert.match(facts.frame.wet, /^M -16\.0 \d+\.\d( L -?\d+\.\d \d+\.\d){20} L 416 416 L -16 416 Z$/);
  assert.match(facts.frame.dry, /^M -16 -16 L 416 -16 L 416\.0 /);
  assert.match(facts.crest, /^M -16 \d+\.\d Q/);
  // The browser writes the turn back in its shortest form (1.400 → 1.4).
  assert.match(facts.turn, /^rotate\(-?\d+(\.\d{1,3})?deg\)$/);
  await session.context.close();
});
