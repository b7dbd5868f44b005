'use strict';
// Several images at once in headless Chromium against the cloud stand-in: at
// most four line-art requests in flight with the first four staggered, the
// conversion limit, saves in input order, per-image failures on their cards,
// the 3D refusal, cancel, and the "Drawings ready" dialog.
const { before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const { startRig, openFlowPage, pick, flow, recordFetches, waitForStage, screenshot, sheetPng, tokenFor } = require('./flow/rig.js');
const { digestOf } = require('../standin/standin.js');

let rig;
before(async () => { rig = await startRig(); });
after(async () => { if (rig) await rig.close(); });

const images = (count, prefix = 'part', size = [200, 150]) => Array.from({ length: count }, (_, i) => ({
  name: `${prefix}-${String(i + 1).padStart(2, '0')}.png`, type: 'image/png', bytes: sheetPng(size[0], size[1], i),
}));

const batchView = (page) => page.evaluate(() => ({
  counter: (document.querySelector('#utilityPanel .batch-counter') || {}).textContent,
  cards: Array.from(document.querySelectorAll('.batch-card')).map((card) => ({
    name: card.querySelector('.batch-card-name').textContent,
    thumb: card.querySelector('.batch-card-thumb').querySelector('svg') ? 'svg' : card.querySelector('.batch-card-thumb').textContent,
    active: card.classList.contains('active'),
    error: card.classList.contains('has-error'),
  })),
  errorCard: (document.querySelector('.batch-error-card') || {}).textContent || null,
  preview: !!document.querySelector('.batch-preview-host .output-view svg'),
}));

// Counts conversions running at once in the page.
const countConversions = (page) => page.evaluate(() => {
  const real = VeltoCAD.convert;
  window.conversions = { active: 0, max: 0 };
  VeltoCAD.convert = (...args) => {
    window.conversions.active += 1;
    window.conversions.max = Math.max(window.conversions.max, window.conversions.active);
    return real(...args).finally(() => { window.conversions.active -= 1; });
  };
});

test('ten images: four requests at a time, the first four staggered by 180 ms, saves in input order', async () => {
  const { page, context, errors } = await openFlowPage(rig, { preferences: { output: '2d' }, code: tokenFor('late:400') });
  await page.evaluate(() => {
    window.__VELTO_FAKE_SHELL__.answers.system_resources = { availableMb: 8192, cores: 2, totalMb: 16384 };
  });
  await countConversions(page);
  await recordFetches(page);
  rig.standin.reset();
  const list = images(10);
  await pick(page, list);
  await waitForStage(page, 'utility', 60000);
  // The stand-in's log by input position (each image is known by its digest).
  const byDigest = new Map(rig.standin.requests().map((e) => [e.digest, e]));
  const posts = list.map((f) => byDigest.get(digestOf(f.bytes)));
  assert.ok(posts.every(Boolean) && rig.standin.requests().length === 10, 'one request per image');
  assert.strictEqual(rig.standin.maxInFlight, 4);
  // The stagger on the page's clock: never earlier than its step; a loaded
  // machine can only make a timer late, which the order check still holds.
  // Requests are known by their image: an early answer lets the fifth leave
  // before the fourth's stagger is over, so call order is not input order.
  const recorded = await page.evaluate(() => window.fetches);
  const fetches = list.map((f) => recorded.find((entry) => entry.name === f.name));
  assert.ok(recorded.length === 10 && fetches.every(Boolean), 'one fetch per image');
  const starts = fetches.slice(0, 4).map((f) => f.askedAt - fetches[0].askedAt);
  [0, 180, 360, 540].forEach((expected, i) => assert.ok(starts[i] >= expected - 5, `request ${i} began at ${starts[i]} ms`));
  const firstAnswer = Math.min(...fetches.slice(0, 4).map((f) => f.answeredAt));
  assert.ok(fetches.slice(4).every((f) => f.askedAt >= firstAnswer), 'the fifth and later wait for a free place');
  // A stagger for the fifth would be 720 ms; the free place alone starts it.
  assert.ok(fetches[4].askedAt - firstAnswer < 500, `the fifth waited ${fetches[4].askedAt - firstAnswer} ms for no stagger`);
  assert.ok(await page.evaluate(() => window.conversions.max) <= 2, 'two conversions at once on two cores');
  const state = await flow(page);
  assert.deepStrictEqual(state.saved.slice().reverse(), list.map((f) => f.name.replace('.png', '.dxf')));
  assert.deepStrictEqual([state.title, state.head], ['Drawings ready', 'part-01.dxf']);
  const view = await batchView(page);
  assert.strictEqual(view.counter, '1 / 10');
  assert.deepStrictEqual(view.cards.map((c) => [c.name, c.thumb]), list.map((f) => [f.name.replace('.png', ''), 'svg']));
  assert.ok(view.preview);
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('sarn-preview-history')).map((i) => i.name));
  assert.deepStrictEqual(stored, state.saved, 'newest first, as the history');
  await screenshot(page, 'flow-batch-result.png');
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('failures stay on their cards: a conversion, a save; the first good card is active', async () => {
  const { page, context } = await openFlowPage(rig, { preferences: { output: '2d' } });
  await page.evaluate(() => {
    window.__desktop.failures.save_dxf = (args) => (args.name === 'part-04.png'
      ? { code: 'OUTPUT_WRITE', message: 'Velto could not save the drawing. Check the output folder.' } : null);
  });
  const list = [{ name: 'broken.png', type: 'image/png', bytes: Buffer.from('not a picture') }, ...images(4).slice(1)];
  await pick(page, list);
  await waitForStage(page, 'utility', 60000);
  let view = await batchView(page);
  assert.strictEqual(view.counter, '2 / 4');
  assert.deepStrictEqual(view.cards.map((c) => [c.name, c.thumb, c.active, c.error]), [
    ['broken.png', '!', false, true], ['part-02', 'svg', true, false], ['part-03', 'svg', false, false], ['part-04.png', '!', false, true],
  ]);
  assert.deepStrictEqual((await flow(page)).saved, ['part-03.dxf', 'part-02.dxf']);
  await page.click('.batch-card >> nth=0 >> .batch-card-select');
  view = await batchView(page);
  assert.deepStrictEqual([view.counter, view.errorCard], ['1 / 4', 'This image could not be read. Save it as JPG, PNG or WebP and try again.']);
  assert.deepStrictEqual((await flow(page)).actions, ['Show folder']);
  await page.click('.batch-card >> nth=3 >> .batch-card-select');
  assert.strictEqual((await batchView(page)).errorCard, 'Velto could not save the drawing. Check the output folder.');
  await screenshot(page, 'flow-batch-error-card.png');
  // Removing every card closes the dialog; the saved files stay.
  for (let i = 0; i < 4; i++) {
    await page.hover('.batch-card >> nth=0');
    await page.click('.batch-card >> nth=0 >> .batch-card-remove');
  }
  assert.strictEqual((await flow(page)).stage, 'idle');
  assert.deepStrictEqual((await flow(page)).saved, ['part-03.dxf', 'part-02.dxf']);
  await context.close();
});

test('a wrong access code fails every image with its message; nothing is sent', async () => {
  const { page, context } = await openFlowPage(rig, { preferences: { output: '2d' }, code: 'not-a-code' });
  rig.standin.reset();
  await pick(page, images(3));
  await waitForStage(page, 'utility');
  await page.click('.batch-card >> nth=0 >> .batch-card-select');
  const view = await batchView(page);
  assert.deepStrictEqual(view.cards.map((c) => c.thumb), ['!', '!', '!']);
  assert.strictEqual(view.errorCard, 'Open Settings and enter your access code in Drawing.');
  assert.deepStrictEqual(rig.standin.log, []);
  await context.close();
});

test('several images in 3D or both are refused; "Create 2D instead" runs the batch as 2D', async () => {
  for (const output of ['3d', 'both']) {
    const { page, context } = await openFlowPage(rig, { preferences: { output } });
    await pick(page, images(2));
    await waitForStage(page, 'utility');
    let state = await flow(page);
    assert.deepStrictEqual(state.errors, [{
      code: 'THREE_D_UNAVAILABLE', retry: 'Create 2D instead',
      message: '3D generation takes one image at a time. Choose one image or create 2D drawings from this batch.',
    }]);
    assert.ok(!state.stages.includes('loading'));
    await page.click('#utilityActions button:has-text("Create 2D instead")');
    await page.waitForFunction(() => document.getElementById('utilityTitle').textContent === 'Drawings ready', null, { timeout: 30000 });
    state = await flow(page);
    assert.deepStrictEqual([state.selectedMode, state.saved.length], ['2d', 2]);
    await context.close();
  }
});

test('cancel: during the stagger no request leaves; during the conversions no dialog opens and nothing is saved', async () => {
  const { page, context } = await openFlowPage(rig, { preferences: { output: '2d' } });
  // Cancel from inside the page right after the first request left, while the
  // other three still wait for their stagger.
  await page.evaluate(() => {
    const real = window.fetch;
    window.fetchCount = 0;
    window.fetch = (...args) => {
      window.fetchCount += 1;
      const sent = real(...args);
      if (window.fetchCount === 1) {
        window.cancelledAt = performance.now();
        document.getElementById('cancelGeneration').click();
      }
      return sent;
    };
  });
  await pick(page, images(4));
  // The last stagger (540 ms) has passed on the page's clock.
  await page.waitForFunction(() => window.cancelledAt !== undefined && performance.now() > window.cancelledAt + 1000,
    null, { timeout: 30000 });
  assert.strictEqual(await page.evaluate(() => window.fetchCount), 1, 'only the first request left');
  assert.deepStrictEqual([(await flow(page)).stage, (await flow(page)).requests], ['idle', 0]);

  // Cancel as the first conversion starts; every worker is ended.
  await page.evaluate(() => {
    const real = VeltoCAD.convert;
    window.conversions = { active: 0, settled: 0 };
    VeltoCAD.convert = (...args) => {
      window.conversions.active += 1;
      const running = real(...args);
      if (window.conversions.active === 1) setTimeout(() => document.getElementById('cancelGeneration').click(), 0);
      return running.finally(() => { window.conversions.active -= 1; window.conversions.settled += 1; });
    };
  });
  await pick(page, images(3, 'big', [1800, 1350]));
  await page.waitForFunction(() => window.conversions.settled > 0 && window.conversions.active === 0, null, { timeout: 30000 });
  const state = await flow(page);
  assert.deepStrictEqual([state.stage, state.saved, state.errors], ['idle', [], []]);
  await context.close();
});

test('the conversion limit follows cores and free memory; the pool hands out indices in order', async () => {
  const { page, context } = await openFlowPage(rig, {});
  const limits = await page.evaluate(async () => {
    const answers = window.__VELTO_FAKE_SHELL__.answers;
    // The web view's own figures: 3 cores, no device memory reported.
    Object.defineProperty(navigator, 'hardwareConcurrency', { configurable: true, get: () => 3 });
    Object.defineProperty(navigator, 'deviceMemory', { configurable: true, get: () => undefined });
    const out = [];
    for (const facts of [[1500, 8], [3000, 2], [2048, 8], [2424, 8], [8192, 1], [null, 3], [null, 8]]) {
      answers.system_resources = { availableMb: facts[0], cores: facts[1], totalMb: 16384 };
      out.push(await getCadConcurrency());
    }
    answers.system_resources = { error: { code: 'X', message: 'no' } };
    const unknownMemory = await getCadConcurrency();
    // 8 GiB reported by the web view: half of it, 4,096 MiB, allows 8 by memory.
    Object.defineProperty(navigator, 'deviceMemory', { configurable: true, get: () => 8 });
    const fallback = await getCadConcurrency();
    const order = [];
    let active = 0;
    let most = 0;
    await runPool(7, 3, async (i) => {
      order.push(i);
      active += 1;
      most = Math.max(most, active);
      await new Promise((r) => setTimeout(r, 5 * (7 - i)));
      active -= 1;
    });
    return { out, unknownMemory, fallback, order, most, empty: await runPool(0, 4, () => { throw new Error('never'); }) };
  });
  // 1,500 MiB: one at a time; 3,000 MiB on 2 cores: two; unknown memory counts as two.
  assert.deepStrictEqual(limits.out, [1, 2, 2, 4, 1, 2, 2]);
  // A failed command changes nothing: the web view's 3 cores and its memory (unknown, then 4,096 MiB).
  assert.deepStrictEqual([limits.unknownMemory, limits.fallback], [2, 3]);
  assert.deepStrictEqual([limits.order, limits.most, limits.empty], [[0, 1, 2, 3, 4, 5, 6], 3, undefined]);
  await context.close();
});
