// Dropped images against picked ones in the real program under Xvfb, with
// the cloud stand-in (the test build in build-standin/, as scripts/test
// makes it): images dragged from another program (a GTK window of the
// test's own, moved with xdotool) give the same drawings as the same images
// picked with the file chooser (under automation WebKit lets the WebDriver
// session answer the chooser), and a dropped file removed before its turn
// in the batch fails that item alone. The page's state is read through the
// test-only WebDriver hook; the drop and the clicks are real X input.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');
const { VELTO, standinPort } = require('./support/standin-build');
const { startStandin, tokenFor, makeCertificate } = require('../standin/standin.js');
const { lineSheetPng } = require('../fixtures/line-sheet.js');
const { dragSourceMissing, xdotool, moveOnto, dropFiles } = require('./support/file-drag');

function missing() {
  if (!fs.existsSync(VELTO)) return `${VELTO} is missing: scripts/test builds it`;
  if (!standinPort()) return `${VELTO} is not built for a cloud origin on https://localhost`;
  return dragSourceMissing();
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
  };`;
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

const centre = ([left, top, width, height]) => [left + Math.round(width / 2), top + Math.round(height / 2)];

let display;
let standin;
test.before(async () => {
  if (SKIP) return;
  display = await d.startDisplay();
  standin = await startStandin({ tls: true, port: standinPort(), host: 'localhost', certificate: makeCertificate() });
});
test.after(async () => {
  if (standin) await standin.close();
  if (display) await display.stop();
});

test('dropped images give the drawings picked ones give; a dropped file removed before its turn fails alone',
  { skip: SKIP || false, timeout: 300000 }, async (t) => {
    const { startAutomated } = require('./support/automated');
    const later = d.cleanup(t);
    const home = d.newHome(display.display, later);
    const env = { ...home.env, VELTO_TEST_TLS_CERT: standin.certificate.certFile };
    const app = await startAutomated(VELTO, env);
    later(() => app.stop());
    const id = await d.waitForWindow(env, 'Velto');
    const page = app.page;
    await page.settle();
    await page.execute(SET_CODE, [tokenFor('ok')]);
    const state = () => page.execute(STATE);
    const orbCentre = centre(await page.execute(BOX, ['#orb']));
    const click = (at) => page.withoutDriver(async () => {
      await moveOnto(env, id, at);
      xdotool(env, 'click', 1);
    });
    const stageIs = (value, timeoutMs = 60000) =>
      d.until(`stage ${value}`, async () => (await state()).stage === value, timeoutMs, 200);
    const chooseTwoD = async () => click(centre(await page.execute(BOX, ['.velto-choice-option[data-mode="2d"]'])));
    const newestDrawing = async () => {
      const [record] = await page.session.executeAsync(OUTPUTS);
      return { name: record.name, dxf: fs.readFileSync(record.path, 'latin1') };
    };

    const folder = path.join(home.home, 'Pictures');
    fs.mkdirSync(folder);
    const images = { 'a.png': lineSheetPng(320, 240, 2), 'b.png': lineSheetPng(300, 220, 3), 'c.png': lineSheetPng(280, 260, 4) };
    const file = (name) => path.join(folder, name);
    for (const [name, bytes] of Object.entries(images)) fs.writeFileSync(file(name), bytes);

    // Picks one file as the file chooser gives it: under automation WebKit
    // hands the chooser to the automation session, which answers with the
    // file (a File of the page backed by the file on disk).
    const pickFile = async (name) => {
      await page.session.type('#file', file(name));
      await stageIs('choosing');
    };

    // Picked one at a time: one drawing per image.
    const picked = {};
    for (const name of Object.keys(images)) {
      await pickFile(name);
      await chooseTwoD();
      await stageIs('utility');
      picked[name] = await newestDrawing();
      await click(orbCentre);  // closes the dialog
      await stageIs('idle');
    }
    // Dropped together with a fourth file that is removed before its turn.
    fs.writeFileSync(file('gone.png'), images['a.png']);
    await dropFiles(later, env, id, ['a.png', 'gone.png', 'b.png', 'c.png'].map(file), orbCentre,
      async () => (await state()).look);
    await d.until('the output chooser', async () => (await state()).chooser === '4 images');
    fs.rmSync(file('gone.png'));
    standin.reset();
    await chooseTwoD();
    await d.until('the batch dialog', async () => (await state()).title === 'Drawings ready', 120000, 200);
    assert.deepEqual(await page.execute(CARDS), [['a-1', false], ['gone.png', true], ['b-1', false], ['c-1', false]]);
    assert.equal(standin.requests().length, 3, 'a line-art request for each image still there');

    const outputs = await page.session.executeAsync(OUTPUTS);
    for (const name of Object.keys(images)) {
      const stem = path.basename(name, '.png');
      const dropped = outputs.find((record) => record.name === `${stem}-1.dxf`);
      assert.ok(dropped, `the drawing of the dropped ${name}`);
      assert.equal(fs.readFileSync(dropped.path, 'latin1'), picked[name].dxf, `${name}: the same drawing as picked`);
    }
    // The message of a picked file read in vain by the request (WebKit's
    // own upload of a picked file gone meanwhile never ends, so it is not
    // compared here; the browser suite compares them in Chromium).
    assert.equal(await page.execute(CARD_ERROR, [1]), 'Could not reach the cloud drawing service. Check your connection and try again.');
    assert.deepEqual(d.toolkitFaults(app.program.lines), []);
  });
