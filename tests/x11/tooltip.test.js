// A title's tooltip under a pointer that rests while the page changes, in
// the real program under Xvfb. The test build in build-standin/ (scripts/test
// makes it) sends its cloud requests to the stand-in on this machine, which
// holds a 3D run's model request until the test lets it go. Meanwhile the
// real pointer rests on the loading pill's cancel button until GTK shows
// its tooltip "Cancel"; then the run finishes and the result dialog opens
// under the still pointer, and the tooltip must go. Another window has the
// keyboard focus, as while the user works in another program: WebKit never
// hit-tests a resting pointer again by itself in a window without it.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const d = require('./support/display');
const { VELTO, standinBuildMissing, cloudSuite } = require('./support/standin-build');
const { SHOWN, shoot } = require('./support/panel-shot');
const { tokenFor, MODEL_PATH } = require('../standin/standin.js');
const { lineSheetPng } = require('../fixtures/line-sheet.js');

function missing() {
  const build = standinBuildMissing();
  if (build) return build;
  if (!fs.existsSync(d.PROBE)) return `${d.PROBE} is missing: run scripts/build first`;
  return null;
}
const SKIP = missing();

// One picked image, run as a 3D model (the Default output preference).
const RUN_3D = `
  var bytes = Uint8Array.from(atob(arguments[0]), function (c) { return c.charCodeAt(0); });
  document.getElementById('drawingPilotCode').value = arguments[1];
  preferences.output = '3d';
  acceptFiles([new File([bytes], 'chair.png', { type: 'image/png' })]);`;
// The centre of the pill's cancel button once the pill has finished opening.
const CANCEL_BUTTON = `
  var pill = document.getElementById('loadingPanel');
  var still = pill.getAnimations().every(function (a) { return a.playState === 'finished'; });
  if (pill.hidden || !still || getComputedStyle(pill).opacity !== '1') return null;
  var box = document.getElementById('cancelGeneration').getBoundingClientRect();
  return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];`;
const DIALOG = `
  var box = document.getElementById('utilityPanel').getBoundingClientRect();
  return { stage: stage, title: document.getElementById('utilityTitle').textContent,
    box: [box.left, box.top, box.right, box.bottom] };`;

const suite = cloudSuite(test, SKIP);

test('the tooltip of a button goes when the result dialog opens over it under a resting pointer', { skip: SKIP || false, timeout: 180000 }, async (t) => {
  const { startAutomated } = require('./support/automated');
  const later = d.cleanup(t);
  const home = d.newHome(suite.display.display, later);
  const env = { ...home.env, VELTO_TEST_TLS_CERT: suite.standin.certificate.certFile };
  const stopCompositor = await d.startCompositor(env);
  later(stopCompositor);
  const run = await startAutomated(VELTO, env);
  later(() => run.stop());
  const page = run.page;
  await d.waitForWindow(env, 'Velto');
  await page.settle();

  // A window of another program takes the keyboard focus.
  const other = d.startProgram(d.PROBE, env, ['logger', '0', '0', '40', '40']);
  later(() => other.stop());
  const otherId = (await other.waitForLine(/^READY /)).split(' ')[1];
  d.xtool(env, 'xdotool', ['windowfocus', '--sync', otherId]);
  assert.equal(d.focusedWindow(env), Number(otherId));

  await page.execute(RUN_3D, [lineSheetPng(320, 240).toString('base64'), tokenFor('gated')]);
  await suite.standin.waitFor((log) => log.some((e) => e.path === MODEL_PATH && e.scenario === 'gated'));
  const [x, y] = await d.until('the loading pill', () => page.execute(CANCEL_BUTTON));

  d.xtool(env, 'xdotool', ['mousemove', String(x), String(y)]);
  await d.until('the tooltip', () => d.tooltipWindows(env).length === 1);
  suite.standin.release();
  const dialog = await d.until('the result dialog', async () => {
    const now = await page.execute(DIALOG);
    return now.stage === 'utility' && (await page.execute(SHOWN, ['utilityPanel'])) ? now : null;
  }, 60000);
  assert.equal(dialog.title, '3D model ready');
  const [left, top, right, bottom] = dialog.box;
  assert.ok(left <= x && x < right && top <= y && y < bottom, `the dialog ${dialog.box} lies under the pointer ${x},${y}`);

  await d.until('the tooltip to go', () => d.tooltipWindows(env).length === 0, 15000);
  assert.deepEqual(d.xtool(env, 'xdotool', ['getmouselocation']).match(/x:(\d+) y:(\d+)/).slice(1).map(Number), [x, y]);
  await shoot(env, page, 'utilityPanel', [left, top, right - left, bottom - top].map(Math.round), 'tooltip-dialog.png');
});
