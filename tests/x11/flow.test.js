// The generation flow end to end in the real program under Xvfb. The test
// build in build-standin/ (scripts/test makes it) has a cloud origin on this
// machine, https://localhost:47613, where the stand-in listens; the program accepts
// the stand-in's certificate through VELTO_TEST_TLS_CERT and is driven with
// WebKit's WebDriver automation. An image dragged from another program (a
// GTK window of the test's own, moved with xdotool) and dropped on the orb
// becomes a checked DXF (2D), a GLB with its OBJ export and thumbnail (3D),
// or both; Recent lists them and the result dialogs show their previews.
// Screenshots go to tests/x11/output/.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');
const { VELTO, standinBuildMissing, cloudSuite } = require('./support/standin-build');
const { OUTPUT, SHOWN, shoot } = require('./support/panel-shot');
const { tokenFor, LINEWORK_PATH, MODEL_PATH } = require('../standin/standin.js');
const { lineSheetPng } = require('../fixtures/line-sheet.js');
const { lintDxf } = require('../engine/support/dxf-lint');
const { ezdxfAudit, auditProblems } = require('../engine/support/ezdxf-audit');
const { dragSourceMissing, dropFiles } = require('./support/file-drag');

// What this run needs that other parts of the project bring.
function missing() {
  const build = standinBuildMissing();
  if (build) return build;
  for (const file of ['app/bootstrap.js', 'app/state.js', 'app/native-backdrop.js', 'interface/desktop-ui.js']) {
    if (!fs.existsSync(path.join(d.ROOT, 'dist', file))) return `dist/${file} is not in this tree yet`;
  }
  if (!fs.existsSync(path.join(__dirname, 'support', 'automated.js'))) return 'the WebDriver automation support is not in this tree yet';
  return dragSourceMissing();
}
const SKIP = missing();

// In the page: the access code field, the orb's centre and its drop look.
const SET_CODE = 'document.getElementById("drawingPilotCode").value = arguments[0];';
const ORB_CENTRE = `var box = document.getElementById('orb').getBoundingClientRect();
  return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];`;
const DROP_LOOK = 'return document.getElementById("orb").classList.contains("dragging");';
const STAGE = 'return stage;';
const CHOOSE = 'document.querySelector(\'.velto-choice-option[data-mode="\' + arguments[0] + \'"]\').click();';
const DIALOG = `
  var panel = document.getElementById('utilityPanel');
  var box = panel.getBoundingClientRect();
  var name = document.getElementById('outputFilename');
  return {
    title: document.getElementById('utilityTitle').textContent,
    name: name ? name.title : null,
    drawing: !!panel.querySelector('.output-view svg path.output-trace'),
    model: !!panel.querySelector('canvas'),
    actions: Array.prototype.filter.call(panel.querySelectorAll('#utilityActions button'), function (b) { return !b.hidden; })
      .map(function (b) {
        var copy = b.cloneNode(true);
        Array.prototype.forEach.call(copy.querySelectorAll('[aria-hidden="true"]'), function (el) { el.remove(); });
        return b.getAttribute('aria-label') || copy.textContent.trim();
      }),
    box: [box.left, box.top, box.width, box.height].map(Math.round),
  };`;
const OUTPUTS = `
  var done = arguments[arguments.length - 1];
  VeltoNative.invoke('list_outputs').then(function (list) { done(list); }, function (error) { done({ error: error }); });`;
const RECENT = `
  var done = arguments[arguments.length - 1];
  openRecent().then(function () {
    done(Array.prototype.map.call(document.querySelectorAll('#recentList .recent-item'), function (item) {
      var thumb = item.querySelector('.recent-thumbnail');
      return [item.querySelector('.output-filename').title, thumb.querySelector('svg') ? 'svg' : thumb.querySelector('img') ? 'img' : thumb.textContent];
    }));
  });`;

const suite = cloudSuite(test, SKIP);
test.before(() => fs.mkdirSync(OUTPUT, { recursive: true }));

test('an image dropped on the orb becomes a DXF, a GLB with its OBJ and thumbnail, or both', { skip: SKIP || false, timeout: 180000 }, async (t) => {
  const { startAutomated } = require('./support/automated');
  const home = d.makeHome(suite.display.display);
  const env = { ...home.env, VELTO_TEST_TLS_CERT: suite.standin.certificate.certFile };
  const stopCompositor = typeof d.startCompositor === 'function' ? await d.startCompositor(env) : null;
  const run = await startAutomated(VELTO, env);
  t.after(async () => {
    await run.stop();
    if (stopCompositor) await stopCompositor();
    home.remove();
  });
  const later = d.cleanup(t);
  const page = run.page;
  const id = await d.waitForWindow(env, 'Velto');
  await page.settle();
  const image = lineSheetPng(320, 240);
  const waitForStage = (value, timeoutMs = 60000) => d.until(`stage ${value}`, async () => (await page.execute(STAGE)) === value, timeoutMs, 200);
  const outputs = async () => {
    const list = await page.session.executeAsync(OUTPUTS);
    assert.ok(Array.isArray(list), JSON.stringify(list));
    return list;
  };
  const generate = async (mode, name) => {
    const file = path.join(home.home, name);
    fs.writeFileSync(file, image);
    await dropFiles(later, env, id, [file], await page.execute(ORB_CENTRE), () => page.execute(DROP_LOOK));
    await waitForStage('choosing', 30000);
    await page.execute(CHOOSE, [mode]);
    await waitForStage('utility');
    await d.until('the dialog shown', async () => page.execute(SHOWN, ['utilityPanel']), 30000, 100);
    return page.execute(DIALOG);
  };
  await page.execute(SET_CODE, [tokenFor('ok')]);

  // 2D: a checked drawing in Outputs/2D, its preview in the dialog, listed in Recent.
  suite.standin.reset();
  let dialog = await generate('2d', 'bracket.png');
  assert.deepEqual([dialog.title, dialog.name, dialog.drawing, dialog.actions], ['Drawing ready', 'bracket.dxf', true, ['Open DXF', 'Show folder']]);
  await shoot(env, page, 'utilityPanel', dialog.box, 'flow-e2e-2d.png');
  assert.deepEqual(suite.standin.requests().map((e) => [e.path, e.origin, e.outcome]), [[LINEWORK_PATH, 'velto://localhost', 'answered']]);
  let [drawing] = await outputs();
  assert.equal(drawing.name, 'bracket.dxf');
  assert.deepEqual(path.dirname(drawing.path).split(path.sep).slice(-2), ['Outputs', '2D']);
  const text = fs.readFileSync(drawing.path, 'latin1');
  assert.deepEqual(lintDxf(text, { units: 'm' }), []);
  assert.deepEqual(auditProblems(ezdxfAudit(drawing.path)), []);
  assert.deepEqual(await page.session.executeAsync(RECENT), [['bracket.dxf', 'svg']]);

  // 3D: the GLB, its OBJ export and the thumbnail the dialog's viewer made.
  suite.standin.reset();
  dialog = await generate('3d', 'chair.png');
  assert.deepEqual([dialog.title, dialog.name, dialog.model, dialog.actions], ['3D model ready', 'chair.glb', true, ['Open GLB', 'Show folder']]);
  const [model] = await outputs();
  assert.equal(model.name, 'chair.glb');
  assert.deepEqual(fs.readFileSync(model.path), suite.standin.glb);
  const exportFolder = path.join(path.dirname(model.path), 'chair');
  assert.ok(fs.existsSync(path.join(exportFolder, 'chair.obj')), 'the OBJ export');
  const thumb = path.join(exportFolder, 'chair_thumb.png');
  await d.until('the model thumbnail', () => fs.existsSync(thumb) && fs.statSync(thumb).size > 0, 60000);
  assert.equal(fs.readFileSync(thumb).readUInt32BE(0), 0x89504e47);
  await shoot(env, page, 'utilityPanel', (await page.execute(DIALOG)).box, 'flow-e2e-3d.png');
  assert.deepEqual(suite.standin.requests().map((e) => e.path), [MODEL_PATH]);

  // Both: one line-art and one model request, a drawing and a model saved, one dialog.
  suite.standin.reset();
  dialog = await generate('both', 'lamp.png');
  assert.deepEqual([dialog.title, dialog.name, dialog.drawing, dialog.actions], ['Drawing & 3D ready', 'lamp.dxf', true, ['Open DXF', 'Show folder']]);
  await shoot(env, page, 'utilityPanel', dialog.box, 'flow-e2e-both.png');
  assert.deepEqual(suite.standin.requests().map((e) => e.path).sort(), [LINEWORK_PATH, MODEL_PATH].sort());
  const [lampModel, lampDrawing] = await outputs();
  assert.deepEqual([lampModel.name, lampDrawing.name], ['lamp.glb', 'lamp.dxf']);
  assert.deepEqual(auditProblems(ezdxfAudit(lampDrawing.path)), []);
  assert.ok(fs.existsSync(path.join(path.dirname(lampModel.path), 'lamp', 'lamp.obj')));
  const recent = await page.session.executeAsync(RECENT);
  assert.deepEqual(recent.map((entry) => entry[0]), ['lamp.glb', 'lamp.dxf', 'chair.glb', 'bracket.dxf']);
  assert.equal(recent[2][1], 'img', 'the model thumbnail kept by the page');
  await shoot(env, page, 'recentPanel', (await page.execute('var b = document.getElementById("recentPanel").getBoundingClientRect(); return [b.left, b.top, b.width, b.height].map(Math.round);')), 'flow-e2e-recent.png');
});
