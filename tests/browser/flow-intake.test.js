'use strict';
// Images into the page in headless Chromium: the accepted types, picks and
// drops (also of files the shell lists for a drop from another program),
// the output chooser and the Default output, the drop look with its
// depth count, refusals while a generation runs, and the end of an orb drag.
const { before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startRig, openFlowPage, pick, drop, flow, sheetPng, tokenFor, waitForStage } = require('./flow/rig.js');
const { digestOf } = require('../standin/standin.js');

async function collectGarbage(page) {
  const session = await page.context().newCDPSession(page);
  await session.send('HeapProfiler.collectGarbage');
  await session.detach();
}

// Polls a state of this test process (what the routed requests recorded).
async function waitFor(check, timeoutMs = 10000) {
  for (const end = Date.now() + timeoutMs; !check();) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

let rig;
before(async () => { rig = await startRig(); });
after(async () => { if (rig) await rig.close(); });

const png = (name = 'photo.png', type = 'image/png') => ({ name, type, bytes: sheetPng(120, 90) });
const pdf = { name: 'notes.pdf', type: 'application/pdf', bytes: Buffer.from('%PDF-1.4') };

const intake = (page) => page.evaluate(() => ({
  stage,
  pending: pendingImages.map((f) => f.name),
  first: pendingImage && pendingImage.name,
  chooser: document.querySelector('.velto-choice-file').textContent,
  input: document.getElementById('file').value,
  messages: window.__flow.messages.slice(),
}));

test('which files count as images, and which drags carry them', async () => {
  const { page, context } = await openFlowPage(rig, {});
  const got = await page.evaluate(() => {
    const files = [
      ['photo.JPEG', ''], ['shot.png', 'IMAGE/PNG'], ['x', 'image/webp'], ['scan.jpg', 'application/octet-stream'],
      ['notes.pdf', 'application/pdf'], ['pic.gif', 'image/gif'], ['archive.png.zip', ''], ['y', ''],
    ];
    const accepted = files.filter(([name, type]) => isSupportedImageFile(new File(['x'], name, { type }))).map(([name]) => name);
    const drag = (items, types) => isImageDrag({ dataTransfer: { items, types } });
    const item = (type) => ({ kind: 'file', type });
    return {
      accepted,
      drags: [
        drag([item('image/png')], ['Files']), drag([item('')], ['Files']), drag([item('application/pdf')], ['Files']),
        drag([item('IMAGE/PNG')], ['Files']), drag([], ['Files']), drag([], ['text/plain']),
        drag([{ kind: 'string', type: 'text/plain' }], ['text/plain']), isImageDrag({}),
      ],
    };
  });
  assert.deepStrictEqual(got.accepted, ['photo.JPEG', 'shot.png', 'x', 'scan.jpg']);
  assert.deepStrictEqual(got.drags, [true, true, false, false, true, false, false, false]);
  await context.close();
});

test('picks: one PDF is refused; a PNG with a PDF is one image; three images ask "3 images"; the input is cleared', async () => {
  const { page, context } = await openFlowPage(rig, {});
  await pick(page, [pdf]);
  let state = await intake(page);
  assert.deepStrictEqual([state.stage, state.pending, state.messages.at(-1), state.input], ['idle', [], 'Choose JPG, PNG, or WebP photos.', '']);
  await pick(page, [png(), pdf]);
  state = await intake(page);
  assert.deepStrictEqual([state.stage, state.pending, state.chooser, state.input], ['choosing', ['photo.png'], 'photo.png', '']);
  await page.waitForFunction(() => document.activeElement.classList.contains('velto-choice-option'));
  await page.click('.velto-choice-cancel');
  await pick(page, [png('a.png'), png('b.webp', 'image/webp'), pdf, png('c.jpg', 'image/jpeg')]);
  state = await intake(page);
  assert.deepStrictEqual([state.stage, state.pending, state.first, state.chooser], ['choosing', ['a.png', 'b.webp', 'c.jpg'], 'a.png', '3 images']);
  // The same file picked twice asks twice.
  await page.click('.velto-choice-cancel');
  await pick(page, [png()]);
  await page.click('.velto-choice-cancel');
  await pick(page, [png()]);
  assert.strictEqual((await flow(page)).stages.filter((s) => s === 'choosing').length, 4);
  await context.close();
});

test('the output chooser starts the run it names; the Default output starts at once', async () => {
  const { page, context } = await openFlowPage(rig, {});
  await pick(page, [png('part.png')]);
  await page.click('.velto-choice-option[data-mode="2d"]');
  await page.waitForFunction(() => stage === 'utility', null, { timeout: 20000 });
  let state = await flow(page);
  assert.deepStrictEqual([state.selectedMode, state.title, state.stages.slice(-4)], ['2d', 'Drawing ready', ['choosing', 'idle', 'loading', 'utility']]);
  await context.close();
  const direct = await openFlowPage(rig, { preferences: { output: '3d' } });
  await pick(direct.page, [png('part.png')]);
  await direct.page.waitForFunction(() => stage === 'utility', null, { timeout: 20000 });
  state = await flow(direct.page);
  assert.deepStrictEqual([state.selectedMode, state.title, state.stages], ['3d', '3D model ready', ['loading', 'utility']]);
  await direct.context.close();
});

test('a drop of images on the orb is taken with the drop look, and refused while a generation runs', async () => {
  const { page, context } = await openFlowPage(rig, { preferences: { output: '2d' }, code: tokenFor('never') });
  const look = () => page.evaluate(() => [orb.classList.contains('dragging'), orb.getAttribute('aria-label'), imageDragDepth]);
  // Depth counting: entering the orb's inner graphics does not end the look.
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['x'], 'a.png', { type: 'image/png' }));
    const fire = (type) => orb.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    fire('dragenter');
    fire('dragenter');
    fire('dragleave');
    window.fire = fire;
  });
  assert.deepStrictEqual(await look(), [true, 'Drop image on Velto', 1]);
  await page.evaluate(() => window.fire('dragleave'));
  assert.deepStrictEqual(await look(), [false, 'Choose image; right-click for menu or drop an image here', 0]);
  // A drag of a PDF is not an image drag: no look, not taken.
  const refusedDrag = await drop(page, [pdf]);
  assert.deepStrictEqual([refusedDrag.enter, refusedDrag.over, refusedDrag.dragging], [false, false, false]);
  assert.strictEqual((await flow(page)).messages.at(-1), 'Choose JPG, PNG, or WebP photos.');
  // An image drop starts the run (Default output 2D).
  const taken = await drop(page, [png('dropped.png')]);
  assert.deepStrictEqual([taken.enter, taken.over, taken.dragging, taken.drop], [true, true, true, true]);
  await page.waitForFunction(() => stage === 'loading');
  assert.deepStrictEqual(await look(), [false, 'Velto is preparing a drawing', 0]);
  // While loading: no look, no drop effect, and a drop that gets through anyway is refused.
  const during = await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['x'], 'b.png', { type: 'image/png' }));
    const event = (type) => new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true });
    orb.dispatchEvent(event('dragenter'));
    const over = event('dragover');
    orb.dispatchEvent(over);
    const effect = transfer.dropEffect;
    const dragging = orb.classList.contains('dragging');
    orb.dispatchEvent(event('drop'));
    askOutput('c.png');
    return { effect, dragging, pending: pendingImages.map((f) => f.name) };
  });
  assert.deepStrictEqual(during, { effect: 'none', dragging: false, pending: ['dropped.png'] });
  assert.deepStrictEqual((await flow(page)).messages.slice(-2), ['Finish or cancel first', 'A preview is running']);
  await page.click('#cancelGeneration');
  // A cancelled run leaves its images pending.
  assert.deepStrictEqual((await intake(page)).pending, ['dropped.png']);
  await context.close();
});

test('files dropped from another program: nothing is read until a run, which reads each image when it needs it', async () => {
  const { page, context } = await openFlowPage(rig, { preferences: { output: 'ask', dimensions: 'off' } });
  // The shell's addresses of the dropped files, as the shell answers them:
  // read (served) or given back (a DELETE).
  const served = [];
  const givenBack = [];
  const images = ['a', 'b', 'c', 'photo'].reduce((all, name, i) => ({ ...all, [name]: sheetPng(120 + 10 * i, 90) }), {});
  await page.route('**/.velto-drop/**', (route) => {
    const key = new URL(route.request().url()).pathname.split('/').pop();
    if (route.request().method() === 'DELETE') {
      givenBack.push(key);
      return route.fulfill({ status: 204, body: '' });
    }
    served.push(key);
    const body = images[key];
    return route.fulfill({ status: body ? 200 : 404, contentType: 'application/octet-stream', body: body || '' });
  });
  const entry = (name, type, key, size = (images[key] || '').length) => ({ name, type, size, url: `/.velto-drop/drop/${key}` });
  const takeDrop = async (entries, given = []) => {
    served.length = 0;
    givenBack.length = 0;
    await page.evaluate((list) => takeShellDrop(list), entries);
    // What the page does not take goes back to the shell at once.
    await waitFor(() => givenBack.length >= given.length);
    assert.deepStrictEqual(givenBack.slice().sort(), given.slice().sort());
    return { ...(await intake(page)), served: served.slice() };
  };
  const cancel = () => page.click('.velto-choice-cancel');
  const text = entry('notes.txt', 'text/plain', 'notes', 12);

  // A text file alone is refused as a picked one is, never read, and given back.
  let got = await takeDrop([text], ['notes']);
  assert.deepStrictEqual([got.stage, got.pending, got.messages.at(-1), got.served], ['idle', [], 'Choose JPG, PNG, or WebP photos.', []]);

  // An image among other files: the chooser names it; it is only its name, type and size.
  got = await takeDrop([text, entry('photo.png', 'image/png', 'photo')], ['notes']);
  assert.deepStrictEqual([got.stage, got.pending, got.chooser, got.served], ['choosing', ['photo.png'], 'photo.png', []]);
  assert.deepStrictEqual(await page.evaluate(() => [pendingImage instanceof Blob, pendingImage.type, pendingImage.size]),
    [false, 'image/png', images.photo.length]);
  await cancel();

  // Several images: a batch in the dropped order; its run reads each one
  // when its line art is asked for, and sends its very bytes. A file gone
  // since the drop fails that item alone, as does one whose bytes are not
  // of its size at the drop; one over 20 MB at the drop is refused as a
  // picked one is, without being read.
  got = await takeDrop([entry('a.png', 'image/png', 'a'), entry('gone.JPG', '', 'gone', 500), text,
    entry('huge.png', 'image/png', 'huge', 20000001), entry('c.webp', 'image/webp', 'c'),
    entry('b.png', 'image/png', 'b', images.b.length - 1)], ['notes']);
  assert.deepStrictEqual([got.pending, got.chooser, got.served],
    [['a.png', 'gone.JPG', 'huge.png', 'c.webp', 'b.png'], '5 images', []]);
  // The photo no longer pending is given back once collected; the batch's images are held.
  await collectGarbage(page);
  await waitFor(() => givenBack.includes('photo'));
  assert.deepStrictEqual(givenBack, ['notes', 'photo']);
  rig.standin.reset();
  await page.click('.velto-choice-option[data-mode="2d"]');
  await waitForStage(page, 'utility', 60000);
  assert.deepStrictEqual(served.sort(), ['a', 'b', 'c', 'gone']);
  // A batch done lets its images go.
  givenBack.length = 0;
  await collectGarbage(page);
  await waitFor(() => givenBack.length === 5);
  assert.deepStrictEqual(givenBack.sort(), ['a', 'b', 'c', 'gone', 'huge']);
  assert.deepStrictEqual(rig.standin.requests().map((e) => e.digest).sort(), [digestOf(images.a), digestOf(images.c)].sort());
  const cards = await page.evaluate(() => Array.from(document.querySelectorAll('.batch-card')).map((card) =>
    [card.querySelector('.batch-card-name').textContent, card.classList.contains('has-error')]));
  assert.deepStrictEqual(cards, [['a', false], ['gone.JPG', true], ['huge.png', true], ['c', false], ['b.png', true]]);
  const cardErrors = (p) => p.evaluate(() => Array.from(document.querySelectorAll('.batch-card-select')).map((select) => {
    select.click();
    const error = document.querySelector('.batch-error-card');
    return error && error.textContent;
  }));
  const dropped = await cardErrors(page);
  assert.deepStrictEqual(dropped.slice(2), ['Choose an image no larger than 20 MB.', null, dropped[1]]);

  // The same batch picked from disk, its second file removed before the run:
  // the same message for the file read in vain.
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-pick-'));
  const paths = ['a.png', 'gone.JPG'].map((name) => path.join(folder, name));
  fs.writeFileSync(paths[0], images.a);
  fs.writeFileSync(paths[1], images.b);
  const picked = await openFlowPage(rig, { preferences: { output: 'ask', dimensions: 'off' } });
  await picked.page.setInputFiles('#file', paths);
  fs.rmSync(paths[1]);
  await picked.page.click('.velto-choice-option[data-mode="2d"]');
  await waitForStage(picked.page, 'utility', 60000);
  assert.deepStrictEqual(await cardErrors(picked.page), [null, dropped[1]]);
  await picked.context.close();
  fs.rmSync(folder, { recursive: true });
  await context.close();

  // While a generation runs the drop is refused before anything is read.
  const busy = await openFlowPage(rig, { preferences: { output: '2d' }, code: tokenFor('never') });
  await pick(busy.page, [png('first.png')]);
  await busy.page.waitForFunction(() => stage === 'loading');
  served.length = 0;
  givenBack.length = 0;
  await busy.page.route('**/.velto-drop/**', (route) => {
    (route.request().method() === 'DELETE' ? givenBack : served).push(route.request().url());
    return route.fulfill({ status: 204, body: '' });
  });
  await busy.page.evaluate((list) => takeShellDrop(list), [entry('next.png', 'image/png', 'a')]);
  await waitFor(() => givenBack.length === 1);
  assert.deepStrictEqual([(await intake(busy.page)).pending, (await flow(busy.page)).messages.at(-1), served], [['first.png'], 'Finish or cancel first', []]);
  await busy.page.click('#cancelGeneration');
  await busy.context.close();
});

test('the end of an orb drag swallows one click and stores the orb place; other pointers are ignored', async () => {
  const { page, context } = await openFlowPage(rig, {});
  const got = await page.evaluate(async () => {
    assistant.style.left = '100.4px';
    assistant.style.top = '200.6px';
    assistant.style.right = 'auto';
    orb.classList.add('moving');
    drag = { pointerId: 3, moved: true };
    endDrag({ pointerId: 4 });
    const ignored = drag !== null;
    endDrag({ pointerId: 3 });
    const swallowing = ignoreClick;
    await new Promise((r) => setTimeout(r, 0));
    const box = assistant.getBoundingClientRect();
    return {
      ignored, swallowing, after: ignoreClick, moving: orb.classList.contains('moving'), drag,
      stored: JSON.parse(localStorage.getItem('sarn-orb-position')), box: [Math.round(box.left), Math.round(box.top)],
    };
  });
  assert.deepStrictEqual([got.ignored, got.swallowing, got.after, got.moving, got.drag], [true, true, false, false, null]);
  assert.deepStrictEqual([got.stored.left, got.stored.top], got.box);
  // A drag that did not move stores nothing and swallows nothing.
  const still = await page.evaluate(() => {
    localStorage.removeItem('sarn-orb-position');
    drag = { pointerId: 1, moved: false };
    endDrag({ pointerId: 1 });
    return [ignoreClick, localStorage.getItem('sarn-orb-position')];
  });
  assert.deepStrictEqual(still, [false, null]);
  await context.close();
});
