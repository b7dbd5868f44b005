// Dropped images against picked ones in the real program under Xvfb, with
// the cloud stand-in (the test build in build-standin/, as scripts/test
// makes it): images dragged from another program (a GTK window of the
// test's own, moved with xdotool) give the same drawings as the same images
// picked with the file chooser (under automation WebKit lets the WebDriver
// session answer the chooser), and a dropped file removed, or rewritten in
// place, before it is read fails as a picked one does (in a batch, that
// item alone). The page's state is read through the
// test-only WebDriver hook; the drop and the clicks are real X input.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');
const { VELTO, standinBuildMissing, cloudSuite } = require('./support/standin-build');
const { tokenFor, digestOf } = require('../standin/standin.js');
const { lineSheetPng } = require('../fixtures/line-sheet.js');
const { dragSourceMissing, xdotool, moveOnto, dropFiles } = require('./support/file-drag');

function missing() {
  return standinBuildMissing() || dragSourceMissing();
}
const SKIP = missing();

const SET_CODE = 'document.getElementById("drawingPilotCode").value = arguments[0];';
const BOX = `var box = document.querySelector(arguments[0]).getBoundingClientRect();
  return [box.left, box.top, box.width, box.height].map(Math.round);`;
const STATE = `return {
    stage: stage,
    look: orb.classList.contains('dragging'),
    chooser: document.querySelector('.velto-choice-file').textContent,
    title: document.getElementById('utilityTitle').textContent,
    hint: hint.classList.contains('show') ? hint.textContent : '',
  };`;
const STILL = `var panel = document.querySelector(arguments[0]);
  return !panel.inert && !panel.getAnimations({ subtree: true }).some(function (a) { return a.playState === 'running'; });`;
const OUTPUTS = `var done = arguments[arguments.length - 1];
  VeltoNative.invoke('list_outputs').then(done, function (error) { done({ error: error }); });`;
// The batch dialog's cards, each with its error text when it has one.
const CARDS = `return Array.prototype.map.call(document.querySelectorAll('#utilityPanel .batch-card'), function (card) {
    return [card.querySelector('.batch-card-name').textContent, card.classList.contains('has-error')];
  });`;
const CARD_ERROR = `var cards = document.querySelectorAll('#utilityPanel .batch-card-select');
  cards[arguments[0]].click();
  var error = document.querySelector('#utilityPanel .batch-error-card');
  return error ? error.textContent : null;`;

// The result a single run ended with: the dialog's title and, for a
// failure, its message.
const RESULT = `var message = document.querySelector('#utilityBody > p');
  return {
    title: document.getElementById('utilityTitle').textContent,
    message: message ? message.textContent : null,
  };`;

const centre = ([left, top, width, height]) => [left + Math.round(width / 2), top + Math.round(height / 2)];

const suite = cloudSuite(test, SKIP);

// The program in a home of its own, with the stand-in's certificate trusted
// and `code` in the access code field; what the tests do to it and read of it.
async function startVelto(t, code) {
  const { startAutomated } = require('./support/automated');
  const later = d.cleanup(t);
  const home = d.newHome(suite.display.display, later);
  const env = { ...home.env, VELTO_TEST_TLS_CERT: suite.standin.certificate.certFile };
  const app = await startAutomated(VELTO, env);
  later(() => app.stop());
  const id = await d.waitForWindow(env, 'Velto');
  const page = app.page;
  await page.settle();
  const velto = {
    later, home, env, app, id, page,
    setCode: (value) => page.execute(SET_CODE, [value]),
    state: () => page.execute(STATE),
    click: (at) => page.withoutDriver(async () => {
      await moveOnto(env, id, at);
      xdotool(env, 'click', 1);
    }),
    stageIs: (value, timeoutMs = 60000) =>
      d.until(`stage ${value}`, async () => (await velto.state()).stage === value, timeoutMs, 200),
    // Clicks an output once the chooser stands still: while it opens, the
    // region the page sends for it moves with it.
    choose: async (mode) => {
      await d.until('the chooser to stand still', () => page.execute(STILL, ['#choicePanel']));
      await velto.click(centre(await page.execute(BOX, [`.velto-choice-option[data-mode="${mode}"]`])));
    },
    newestDrawing: async () => {
      const [record] = await page.session.executeAsync(OUTPUTS);
      return { name: record.name, dxf: fs.readFileSync(record.path, 'latin1') };
    },
    // Picks files as the file chooser gives them: under automation WebKit
    // hands the chooser to the automation session, which answers with the
    // files (Files of the page backed by the files on disk).
    pick: async (...files) => {
      await page.session.type('#file', files.join('\n'));
    },
    batchDone: () => d.until('the batch dialog', async () => {
      const now = await velto.state();
      return now.stage === 'utility' && now.title === 'Drawings ready';
    }, 120000, 200),
    drop: (files) => dropFiles(later, env, id, files, velto.orbCentre, async () => (await velto.state()).look),
  };
  velto.orbCentre = centre(await page.execute(BOX, ['#orb']));
  await velto.setCode(code);
  return velto;
}

const GONE_MESSAGE = 'Could not reach the cloud drawing service. Check your connection and try again.';

test('dropped images give the drawings picked ones give; a dropped or picked file removed before its turn fails alone',
  { skip: SKIP || false, timeout: 300000 }, async (t) => {
    const velto = await startVelto(t, tokenFor('ok'));
    const folder = path.join(velto.home.home, 'Pictures');
    fs.mkdirSync(folder);
    const images = { 'a.png': lineSheetPng(320, 240, 2), 'b.png': lineSheetPng(300, 220, 3), 'c.png': lineSheetPng(280, 260, 4) };
    const file = (name) => path.join(folder, name);
    for (const [name, bytes] of Object.entries(images)) fs.writeFileSync(file(name), bytes);

    // Picked one at a time: one drawing per image.
    const picked = {};
    for (const name of Object.keys(images)) {
      await velto.pick(file(name));
      await velto.stageIs('choosing');
      await velto.choose('2d');
      await velto.stageIs('utility');
      picked[name] = await velto.newestDrawing();
      await velto.click(velto.orbCentre);  // closes the dialog
      await velto.stageIs('idle');
    }
    // Dropped together with a fourth file that is removed before its turn.
    fs.writeFileSync(file('gone.png'), images['a.png']);
    await velto.drop(['a.png', 'gone.png', 'b.png', 'c.png'].map(file));
    await d.until('the output chooser', async () => (await velto.state()).chooser === '4 images');
    fs.rmSync(file('gone.png'));
    suite.standin.reset();
    await velto.choose('2d');
    await velto.batchDone();
    const page = velto.page;
    assert.deepEqual(await page.execute(CARDS), [['a-1', false], ['gone.png', true], ['b-1', false], ['c-1', false]]);
    assert.equal(suite.standin.requests().length, 3, 'a line-art request for each image still there');

    const outputs = await page.session.executeAsync(OUTPUTS);
    for (const name of Object.keys(images)) {
      const stem = path.basename(name, '.png');
      const dropped = outputs.find((record) => record.name === `${stem}-1.dxf`);
      assert.ok(dropped, `the drawing of the dropped ${name}`);
      assert.equal(fs.readFileSync(dropped.path, 'latin1'), picked[name].dxf, `${name}: the same drawing as picked`);
    }
    assert.equal(await page.execute(CARD_ERROR, [1]), GONE_MESSAGE);
    await velto.click(velto.orbCentre);
    await velto.stageIs('idle');

    // The same batch picked: the file removed before its turn fails alone,
    // with the same message, and the rest is drawn.
    fs.writeFileSync(file('gone.png'), images['a.png']);
    await velto.pick(...['a.png', 'gone.png', 'b.png', 'c.png'].map(file));
    await d.until('the output chooser', async () => (await velto.state()).chooser === '4 images');
    fs.rmSync(file('gone.png'));
    await velto.choose('2d');
    await velto.batchDone();
    assert.deepEqual(await page.execute(CARDS), [['a-2', false], ['gone.png', true], ['b-2', false], ['c-2', false]]);
    assert.equal(await page.execute(CARD_ERROR, [1]), GONE_MESSAGE);
    assert.deepEqual(d.toolkitFaults(velto.app.program.lines), []);
  });

test('a drag onto the orb during a batch of dropped images leaves every drawing of the batch as it would be without it; ' +
  'a dropped file swapped for a link to another file fails alone, unread', { skip: SKIP || false, timeout: 300000 }, async (t) => {
  const velto = await startVelto(t, tokenFor('ok'));
  const folder = path.join(velto.home.home, 'Downloads');
  fs.mkdirSync(folder);
  const file = (name) => path.join(folder, name);
  const images = ['a', 'b', 'c', 'd', 'e', 'f'].map((stem, i) => [`${stem}.png`, lineSheetPng(260 + 10 * i, 200, i + 2)]);
  for (const [name, bytes] of images) fs.writeFileSync(file(name), bytes);
  // A dropped link to an image is read as the image.
  fs.symlinkSync(file('f.png'), file('link.png'));
  const secret = Buffer.from('the user\'s private notes\n');
  fs.writeFileSync(file('private.txt'), secret);
  fs.writeFileSync(file('notes.txt'), 'not an image');
  const batch = ['a.png', 'link.png', 'b.png', 'swap.png', 'c.png', 'd.png', 'e.png'];
  // The newest `count` drawings, in the order they were saved.
  const drawings = async (count) => {
    const outputs = await velto.page.session.executeAsync(OUTPUTS);
    return outputs.slice(0, count).map((record) => fs.readFileSync(record.path, 'latin1')).reverse();
  };
  // Drags `files` onto the window at `at` and drops them once the shell has
  // told the page the drag is there; resolves once the page heard the drop.
  const dragOnto = async (files, at) => {
    await velto.page.clearEvents();
    const heard = (phase) => async () => (await velto.page.events('velto-file-drag')).some((e) => e.payload.phase === phase);
    await dropFiles(velto.later, velto.env, velto.id, files, at, heard('over'));
    await d.until('the drop reported', heard('drop'));
  };
  await velto.page.record('velto-file-drag');

  // Undisturbed.
  fs.writeFileSync(file('swap.png'), lineSheetPng(250, 250, 9));
  await velto.drop(batch.map(file));
  await d.until('the output chooser', async () => (await velto.state()).chooser === '7 images');
  await velto.choose('2d');
  await velto.batchDone();
  assert.deepEqual((await velto.page.execute(CARDS)).map(([, failed]) => failed), batch.map(() => false));
  const undisturbed = await drawings(batch.length);
  await velto.click(velto.orbCentre);
  await velto.stageIs('idle');

  // Again, with swap.png replaced by a link to a private file after the
  // drop, and other drags while the run waits for the service: a text file
  // onto the orb (refused) and an image dropped beside it (not taken).
  await velto.setCode(tokenFor('gated'));
  await velto.drop(batch.map(file));
  await d.until('the output chooser', async () => (await velto.state()).chooser === '7 images');
  fs.symlinkSync(file('private.txt'), file('swap-link'));
  fs.renameSync(file('swap-link'), file('swap.png'));
  suite.standin.reset();
  await velto.choose('2d');
  await suite.standin.waitFor((log) => log.filter((entry) => entry.method === 'POST' && entry.digest).length >= 3, 60000);
  await dragOnto([file('notes.txt')], velto.orbCentre);
  await d.until('the refusal', async () => (await velto.state()).hint === 'Finish or cancel first');
  const pill = centre(await velto.page.execute(BOX, ['#loadingName']));
  await dragOnto([file('b.png')], pill);
  assert.equal((await velto.state()).stage, 'loading');
  suite.standin.release();
  await velto.batchDone();

  const cards = await velto.page.execute(CARDS);
  assert.deepEqual(cards.map(([, failed]) => failed), batch.map((name) => name === 'swap.png'));
  assert.equal(await velto.page.execute(CARD_ERROR, [batch.indexOf('swap.png')]), GONE_MESSAGE);
  // Every other drawing as without the drags.
  assert.deepEqual(await drawings(batch.length - 1), undisturbed.filter((_, i) => batch[i] !== 'swap.png'));
  assert.ok(!suite.standin.requests().some((entry) => entry.digest === digestOf(secret)), 'the private file was never sent');
  assert.deepEqual(d.toolkitFaults(velto.app.program.lines), []);
});

// A PNG padded with zeros to `size` bytes: its size decides, not its pixels.
function pngOfSize(size) {
  const image = lineSheetPng(200, 150, 5);
  return Buffer.concat([image, Buffer.alloc(size - image.length)]);
}

test('a dropped image of any size gets, in every mode and with either kind of code, the result a picked one gets',
  { skip: SKIP || false, timeout: 300000 }, async (t) => {
    const velto = await startVelto(t, tokenFor('ok'));
    const folder = path.join(velto.home.home, 'Pictures');
    fs.mkdirSync(folder);
    const offline = await velto.page.execute('return OFFLINE_TEST_CODE;');
    const rows = [
      { code: offline, mode: '2d', size: 20000001, title: 'Could not finish', message: 'Choose an image smaller than 20 MB.' },
      { code: tokenFor('ok'), mode: '2d', size: 20000001, title: 'Could not finish', message: 'Choose an image no larger than 20 MB.' },
      { code: tokenFor('ok'), mode: '3d', size: 25000000, title: '3D model ready', message: null, sent: true },
      { code: offline, mode: '3d', size: 25000000, title: '3D model ready', message: null },
    ];
    const result = async (mode, enter) => {
      suite.standin.reset();
      await enter();
      await velto.stageIs('choosing');
      await velto.choose(mode);
      await velto.stageIs('utility', 120000);
      const shown = await velto.page.execute(RESULT);
      await velto.click(velto.orbCentre);
      await velto.stageIs('idle');
      return { ...shown, sent: suite.standin.requests().map((entry) => [entry.path, entry.bytes, entry.digest]) };
    };
    for (const row of rows) {
      const name = `${row.mode}-${row.size}.png`;
      const bytes = pngOfSize(row.size);
      fs.writeFileSync(path.join(folder, name), bytes);
      await velto.setCode(row.code);
      const picked = await result(row.mode, () => velto.pick(path.join(folder, name)));
      const dropped = await result(row.mode, () => velto.drop([path.join(folder, name)]));
      const what = `${row.mode}, ${row.size} bytes, ${row.code === offline ? 'offline' : 'service'} code`;
      assert.deepEqual([picked.title, picked.message], [row.title, row.message], what);
      assert.deepEqual(dropped, picked, what);
      assert.deepEqual(picked.sent, row.sent ? [['/api/model/rodin', row.size, digestOf(bytes)]] : [], what);
    }
  });

test('a dropped image rewritten in place before the output is chosen fails as a picked one does and saves nothing; ' +
  'in a batch the rest is drawn', { skip: SKIP || false, timeout: 300000 }, async (t) => {
  const velto = await startVelto(t, tokenFor('ok'));
  const folder = path.join(velto.home.home, 'Pictures');
  fs.mkdirSync(folder);
  const file = (name) => path.join(folder, name);
  const first = lineSheetPng(320, 240, 6);
  const other = lineSheetPng(300, 200, 7);
  const sameSize = Buffer.from(first);
  sameSize.fill(0x20, first.length - 40, first.length - 12);  // bytes of its own, the length kept
  // The same file (its inode) written over, as `cat other.png > same.png`
  // and `dd conv=notrunc` do.
  const rewrites = {
    'other size': (name) => fs.writeFileSync(file(name), other),
    'same size': (name) => {
      const fd = fs.openSync(file(name), 'r+');
      fs.writeSync(fd, sameSize, 0, sameSize.length, 0);
      fs.closeSync(fd);
    },
  };
  // WebKit tells a picked file changed by its time to the second: each
  // rewrite lands in a later second than the file it writes over.
  const second = (name) => Math.floor(fs.statSync(file(name)).mtimeMs / 1000);
  const rewriteLater = async (name, rewrite) => {
    const before = second(name);
    await d.until('a rewrite in a later second', () => {
      rewrite(name);
      return second(name) > before;
    }, 5000, 50);
  };
  const outputCount = async () => (await velto.page.session.executeAsync(OUTPUTS)).length;
  const result = async (enter, rewrite) => {
    fs.writeFileSync(file('same.png'), first);
    const inode = fs.statSync(file('same.png')).ino;
    const saved = await outputCount();
    suite.standin.reset();
    await enter();
    await velto.stageIs('choosing');
    await rewriteLater('same.png', rewrite);
    assert.equal(fs.statSync(file('same.png')).ino, inode, 'the same file');
    await velto.choose('2d');
    await velto.stageIs('utility');
    const shown = await velto.page.execute(RESULT);
    await velto.click(velto.orbCentre);
    await velto.stageIs('idle');
    return { ...shown, saved: (await outputCount()) - saved, sent: suite.standin.requests().length };
  };
  // With the service's code the failed read is the failed request's; the
  // offline code reads the image in the page.
  const offline = await velto.page.execute('return OFFLINE_TEST_CODE;');
  const rows = [
    { code: tokenFor('ok'), rewrite: 'other size', message: GONE_MESSAGE },
    { code: offline, rewrite: 'same size', message: 'same.png could not be read.' },
  ];
  for (const row of rows) {
    await velto.setCode(row.code);
    const picked = await result(() => velto.pick(file('same.png')), rewrites[row.rewrite]);
    const dropped = await result(() => velto.drop([file('same.png')]), rewrites[row.rewrite]);
    assert.deepEqual(picked, { title: 'Could not finish', message: row.message, saved: 0, sent: 0 }, row.rewrite);
    assert.deepEqual(dropped, picked, row.rewrite);
  }

  // A batch: the rewritten file fails alone, as it does picked.
  await velto.setCode(tokenFor('ok'));
  fs.writeFileSync(file('a.png'), lineSheetPng(260, 200, 2));
  fs.writeFileSync(file('b.png'), lineSheetPng(280, 220, 3));
  const batch = async (enter) => {
    fs.writeFileSync(file('same.png'), first);
    await enter(['a.png', 'same.png', 'b.png'].map(file));
    await d.until('the output chooser', async () => (await velto.state()).chooser === '3 images');
    await rewriteLater('same.png', rewrites['same size']);
    await velto.choose('2d');
    await velto.batchDone();
    const cards = await velto.page.execute(CARDS);
    const error = await velto.page.execute(CARD_ERROR, [1]);
    await velto.click(velto.orbCentre);
    await velto.stageIs('idle');
    return { failed: cards.map(([, failed]) => failed), error };
  };
  const picked = await batch((files) => velto.pick(...files));
  const dropped = await batch((files) => velto.drop(files));
  assert.deepEqual(picked.failed, [false, true, false]);
  assert.deepEqual(dropped, picked);
  assert.deepEqual(d.toolkitFaults(velto.app.program.lines), []);
});
