// Files dragged onto the orb from another program, in the real program
// under Xvfb, with and without a compositor. The drag source is a small
// GTK window of the test's own that offers files as text/uri-list, as a
// file manager does; xdotool moves it with real X input (support/file-drag.js). The page's state is read through the test-only WebDriver hook;
// nothing is dispatched inside the page.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');
const { startAutomated } = require('./support/automated');
const { dragSourceMissing, xdotool, moveOnto, startDrag, release, dropFiles } = require('./support/file-drag');
const { lineSheetPng } = require('../fixtures/line-sheet.js');

const VELTO = path.join(d.BUILD, 'velto');

function missing() {
  for (const file of [VELTO, d.PROBE]) if (!fs.existsSync(file)) return `${file} is missing: run scripts/build first`;
  return dragSourceMissing();
}
const SKIP = missing();

let display;
test.before(async () => {
  if (SKIP) return;
  display = await d.startDisplay();
});
test.after(async () => {
  if (display) await display.stop();
});

// In the page: what it shows and holds.
const STATE = `return {
  stage: stage,
  look: orb.classList.contains('dragging'),
  label: orb.getAttribute('aria-label'),
  chooser: document.querySelector('.velto-choice-file').textContent,
  pending: pendingImages.map(function (f) { return [f.name, f.size, f.type]; }),
  hint: hint.classList.contains('show') ? hint.textContent : '',
  domDrags: window.__domDrags.length,
};`;
// Counts drag events that WebKit itself would give the page: none may come.
const COUNT_DOM_DRAGS = `window.__domDrags = [];
  ['dragenter', 'dragover', 'dragleave', 'drop'].forEach(function (type) {
    window.addEventListener(type, function () { window.__domDrags.push(type); }, true);
  });`;
const BOX = `var box = document.querySelector(arguments[0]).getBoundingClientRect();
  return [box.left, box.top, box.width, box.height].map(Math.round);`;
const PENDING_BYTES = `var done = arguments[arguments.length - 1];
  Promise.all(pendingImages.map(function (f) { return f.read(); })).then(function (files) {
    return Promise.all(files.map(function (f) { return f.arrayBuffer(); }));
  }).then(function (buffers) {
    done(buffers.map(function (buffer) {
      var text = '';
      new Uint8Array(buffer).forEach(function (b) { text += String.fromCharCode(b); });
      return btoa(text);
    }));
  });`;
const FETCH_STATUS = `var done = arguments[arguments.length - 1];
  fetch(arguments[0], { cache: 'no-store' }).then(function (r) { done(r.status); }, function (e) { done(String(e)); });`;
const BATCH = `var cards = document.querySelectorAll('#utilityPanel .batch-card');
  return {
    title: document.getElementById('utilityTitle').textContent,
    cards: Array.prototype.map.call(cards, function (card) {
      return [card.querySelector('.batch-card-name').textContent, card.classList.contains('has-error')];
    }),
  };`;

const centre = ([left, top, width, height]) => [left + Math.round(width / 2), top + Math.round(height / 2)];

function writeFiles(dir, files) {
  return files.map(([name, bytes]) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, bytes);
    return file;
  });
}

// The program with its page at rest, counting the drags the page itself sees.
async function launch(later, home) {
  const app = await startAutomated(VELTO, home.env);
  later(() => app.stop());
  const id = await d.waitForWindow(home.env, 'Velto');
  await app.page.settle();
  await app.page.execute(COUNT_DOM_DRAGS);
  return { app, id, page: app.page, orbCentre: centre(await app.page.execute(BOX, ['#orb'])) };
}

for (const composited of [false, true]) {
  test(`files dragged from another program onto the orb ${composited ? 'with' : 'without'} a compositor`,
    { skip: SKIP || false, timeout: 240000 }, async (t) => {
      const later = d.cleanup(t);
      const home = d.newHome(display.display, later);
      if (composited) later(await d.startCompositor(home.env));
      const { app, id, page, orbCentre } = await launch(later, home);
      await page.record('velto-file-drag');
      const state = () => page.execute(STATE);

      const folder = path.join(home.home, 'Pictures');
      fs.mkdirSync(folder);
      const photo = lineSheetPng(320, 240, 1);
      const [notes, photoFile, a, b, c] = writeFiles(folder, [
        ['notes.txt', 'not an image'], ['photo.png', photo],
        ['a.png', lineSheetPng(240, 180, 2)], ['b.png', lineSheetPng(240, 180, 3)], ['c.png', lineSheetPng(240, 180, 4)],
      ]);

      // A text file: the drag is reported over the orb but is no image
      // drag, so no drop look; dropped, the page's acceptance refuses it.
      let source = await startDrag(later, home.env, [notes]);
      await moveOnto(home.env, id, orbCentre);
      const over = await d.until('the drag reported over the orb', async () =>
        (await page.events('velto-file-drag')).find((e) => e.payload.phase === 'over'));
      assert.deepEqual(over.payload.files, [{ name: 'notes.txt', type: 'text/plain' }]);
      assert.equal((await state()).look, false);
      await release(home.env, source);
      await d.until('the refusal', async () => (await state()).hint === 'Choose JPG, PNG, or WebP photos.');
      assert.deepEqual([(await state()).stage, (await state()).pending], ['idle', []]);
      // What the page did not take it gives back: its address serves no more.
      const refused = (await page.events('velto-file-drag')).find((e) => e.payload.phase === 'drop');
      await d.until('the refused file given back', async () =>
        (await page.session.executeAsync(FETCH_STATUS, [refused.payload.files[0].url])) === 404);
      await page.clearEvents();

      // One image: the drop look over the orb, gone off it and back, then
      // the output chooser with the very bytes of the file.
      source = await startDrag(later, home.env, [photoFile]);
      await moveOnto(home.env, id, orbCentre);
      await d.until('the drop look', async () => (await state()).look);
      assert.equal((await state()).label, 'Drop image on Velto');
      xdotool(home.env, 'mousemove', orbCentre[0] + 300, orbCentre[1]);
      await d.until('the drop look to go', async () => !(await state()).look);
      await moveOnto(home.env, id, orbCentre);
      await d.until('the drop look again', async () => (await state()).look);
      await release(home.env, source);
      await d.until('the output chooser', async () => (await state()).stage === 'choosing');
      let now = await state();
      assert.deepEqual([now.chooser, now.pending, now.look], ['photo.png', [['photo.png', photo.length, 'image/png']], false]);
      // Read when a run reads it, as often as it does, with the very bytes.
      for (let read = 0; read < 2; read += 1) {
        assert.deepEqual(await page.session.executeAsync(PENDING_BYTES), [photo.toString('base64')]);
      }
      const drop = (await page.events('velto-file-drag')).find((e) => e.payload.phase === 'drop');
      const photoUrl = drop.payload.files[0].url;
      assert.match(photoUrl, /^velto:\/\/localhost\/\.velto-drop\/[0-9a-f]{32}\/0$/);
      assert.equal(drop.payload.files[0].size, photo.length);
      assert.equal(await page.session.executeAsync(FETCH_STATUS, [photoUrl.replace(/[0-9a-f]{32}/, '0'.repeat(32))]), 404);
      await page.clearEvents();

      // Three images and the text file: a batch of the three, in order.
      source = await startDrag(later, home.env, [a, notes, b, c]);
      await moveOnto(home.env, id, orbCentre);
      await d.until('the drop look', async () => (await state()).look);
      await release(home.env, source);
      await d.until('three images', async () => (await state()).chooser === '3 images');
      now = await state();
      assert.deepEqual(now.pending.map(([name]) => name), ['a.png', 'b.png', 'c.png']);
      assert.equal(now.stage, 'choosing');

      // The batch runs on the dropped files (the page's offline test code
      // traces each image itself).
      await page.execute('document.getElementById("drawingPilotCode").value = OFFLINE_TEST_CODE;');
      const twoD = centre(await page.execute(BOX, ['.velto-choice-option[data-mode="2d"]']));
      await page.withoutDriver(async () => {
        await moveOnto(home.env, id, twoD);
        xdotool(home.env, 'click', 1);
      });
      await d.until('the batch dialog', async () => (await page.execute(BATCH)).title === 'Drawings ready', 120000, 200);
      assert.deepEqual((await page.execute(BATCH)).cards, [['a', false], ['b', false], ['c', false]]);

      // WebKit's own drag handling never saw these drags.
      assert.equal((await state()).domDrags, 0);
      assert.deepEqual(app.program.lines.filter((line) => /CRITICAL|WARNING/.test(line)), []);
    });
}

// The descriptors of the program that name `file`.
function descriptorsOf(pid, file) {
  return fs.readdirSync(`/proc/${pid}/fd`).filter((fd) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/fd/${fd}`) === file;
    } catch (error) {
      return false;  // closed meanwhile
    }
  });
}

// Starts reading the pending dropped file and answers once its first piece
// is in; window.__dropRead gives the read up.
const READ_FIRST_PIECE = `var done = arguments[arguments.length - 1];
  window.__dropRead = new AbortController();
  fetch(pendingImages[0].url, { cache: 'no-store', signal: window.__dropRead.signal }).then(function (response) {
    return response.body.getReader().read();
  }).then(function (piece) { done(piece.value.length); }, function (error) { done(String(error)); });`;

test('a dropped file read in part, then given up or left by a page loaded anew, is closed by the shell',
  { skip: SKIP || false, timeout: 240000 }, async (t) => {
    const later = d.cleanup(t);
    const home = d.newHome(display.display, later);
    const { app, id, page, orbCentre } = await launch(later, home);
    // Large enough that a read just begun is still going when the page
    // leaves it, most times: 128 MB, sparse, past a small image. Not much
    // more: WebKit buffers all that the page leaves unread, and on a busy
    // machine a gigabyte of it held up the page's reload for minutes.
    const [big] = writeFiles(home.home, [['big.png', lineSheetPng(240, 180, 1)]]);
    fs.truncateSync(big, 128 * 1024 * 1024);
    await dropFiles(later, home.env, id, [big], orbCentre, async () => (await page.execute(STATE)).look);
    await d.until('the output chooser', async () => (await page.execute(STATE)).stage === 'choosing');

    const pid = app.program.child.pid;
    const closed = () => d.until('the shell to close the file', () => descriptorsOf(pid, big).length === 0);
    const leaveMidway = [
      ['aborted', () => page.execute('window.__dropRead.abort();')],
      ['the page loaded anew', () => page.session.refresh()],
    ];
    for (const [how, leave] of leaveMidway) {
      // A read the test came to only after it had ended tells nothing: read again.
      let midway = false;
      for (let attempt = 0; attempt < 10 && !midway; attempt += 1) {
        assert.ok(await page.session.executeAsync(READ_FIRST_PIECE) > 0, how);
        midway = descriptorsOf(pid, big).length > 0;
        if (!midway) await page.execute('window.__dropRead.abort();');
      }
      assert.ok(midway, `${how}: read in part`);
      await leave();
      await closed();
    }
    assert.deepEqual(d.toolkitFaults(app.program.lines), []);
  });
