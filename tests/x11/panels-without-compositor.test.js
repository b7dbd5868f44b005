// Panels of the real program opening and closing without a compositor,
// under Xvfb over a coloured desktop. The window then shows only what its
// page paints at least half opaque, so a panel that faded showed its text
// floating over the desktop, or its glass torn, for a frame or more. The
// screen is sampled (x11-probe watch) while Recent drawings and the result
// dialog of a 2D run open and close, driven by real X input: every sample
// shows the panel whole or none of it, and nothing dark. The program is the
// test build in build-standin/, whose cloud origin is a stand-in here.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');
const { VELTO, standinBuildMissing, cloudSuite } = require('./support/standin-build');
const { startAutomated } = require('./support/automated');
const { dragSourceMissing, dropFiles } = require('./support/file-drag');
const { watchScreen, darkSamples } = require('./support/screen-watch');
const { tokenFor } = require('../standin/standin.js');
const { lineSheetPng } = require('../fixtures/line-sheet.js');

function missing() {
  return standinBuildMissing() || dragSourceMissing();
}
const SKIP = missing();

const suite = cloudSuite(test, SKIP);

const BOX = `var box = document.querySelector(arguments[0]).getBoundingClientRect();
  return { left: Math.round(box.left), top: Math.round(box.top), width: Math.round(box.width),
    height: Math.round(box.height) };`;
// Every animation that ends has ended and gone, so its last step is drawn
// (a finished one stays listed until the page's next frame has drawn its
// end); the loading panel's sway and shimmer never end.
const AT_REST = `return document.getAnimations().every(function (a) {
  return a.effect.getComputedTiming().endTime === Infinity; });`;
const centre = (r) => [r.left + Math.round(r.width / 2), r.top + Math.round(r.height / 2)];

// The part of a panel's box at rest beside the box of the panel it
// replaces, which the other never covers, inset so that the panel covers
// it at each step of its opening (from 0.96 of its size, 6 px off).
function stripBeside(panel, other) {
  const leftWidth = other.left - 2 - (panel.left + 8);
  const rightStart = other.left + other.width + 2;
  const rightWidth = panel.left + panel.width - 8 - rightStart;
  const strip = leftWidth >= rightWidth
    ? { left: panel.left + 8, width: leftWidth }
    : { left: rightStart, width: rightWidth };
  assert.ok(strip.width >= 12, `room beside ${JSON.stringify(other)} in ${JSON.stringify(panel)}`);
  return { ...strip, top: panel.top + 24, height: panel.height - 48 };
}

// The program over a coloured desktop, no compositor, no window manager.
async function startProgram(later, home) {
  d.xtool(home.env, 'xsetroot', ['-solid', '#669933']);
  later(() => d.xtool(home.env, 'xsetroot', ['-solid', '#000000']));
  const env = { ...home.env, VELTO_TEST_TLS_CERT: suite.standin.certificate.certFile };
  const app = await startAutomated(VELTO, env);
  later(() => app.stop());
  const id = await d.waitForWindow(env, 'Velto');
  await app.page.settle();
  return { app, id, env };
}

test('without a compositor Recent drawings and the result dialog show whole or not at all as they open and close',
  { skip: SKIP || false, timeout: 300000 }, async (t) => {
    const later = d.cleanup(t);
    const home = d.newHome(suite.display.display, later);
    const { app, id, env } = await startProgram(later, home);
    const page = app.page;
    const untilStage = (value) => d.until(`stage ${value}`, async () => (await page.execute('return stage;')) === value,
      60000, 50);
    const untilAtRest = (what) => d.until(`${what} at rest`, () => page.execute(AT_REST), 30000, 50);
    const box = (selector) => page.execute(BOX, [selector]);
    const xdotool = (...args) => d.xtool(env, 'xdotool', args.map(String));
    // The real pointer on `point` once the window takes it there, then a
    // click or a key.
    const press = (point, ...what) => page.withoutDriver(async () => {
      xdotool('mousemove', ...point);
      await d.until(`the window to take the pointer at ${point}`, () => d.takesPointerAt(env, id, ...point), 30000, 20);
      xdotool(...what);
    });
    const orb = centre(await box('#orb'));
    // The shell has told the page that no compositor runs.
    assert.equal(await page.execute('return document.documentElement.classList.contains("velto-no-compositor");'), true);

    // The screen in `strip` (a part of a panel's box at rest), sampled from
    // an action that opens the panel until it is at rest, and from one that
    // closes it until it has gone: every sample shows the strip whole (as
    // at rest, but for a hundredth) or none of it (a hundredth at most), and
    // nothing dark.
    const watchPanel = async (what, strip) => {
      const watcher = watchScreen(later, home, id, strip);
      await watcher.ready();
      const none = strip.width * strip.height / 100;
      await d.until(`the ${what} not shown`, () => watcher.last() && watcher.last().shown <= none, 30000, 20);
      let rest = null;
      const check = (when, samples) => {
        const part = samples.filter((s) => s.shown > none && s.shown < rest.shown * 0.99);
        assert.deepEqual(part, [], `the ${what} ${when}: shown in part, of ${samples.length} samples`);
        assert.deepEqual(darkSamples(samples, rest), [], `the ${what} ${when}: dark, of ${samples.length} samples`);
      };
      return {
        open: async (action) => {
          const from = watcher.samples().length;
          await action();
          rest = await d.until(`the ${what} sampled at rest`, () => {
            const last = watcher.steady(100);
            return last && last.shown > none * 90 ? last : null;
          }, 30000, 20);
          check('opening', watcher.samples().slice(from));
        },
        close: async (action) => {
          const from = watcher.samples().length;
          await action();
          await d.until(`the ${what} gone`, () => watcher.last().shown <= none, 30000, 20);
          check('closing', watcher.samples().slice(from));
          await watcher.stop();
        },
      };
    };

    // A 2D run from an image dropped on the orb, its 2D choice clicked, up
    // to the loading panel at rest (the stand-in holds the request); then
    // the request answered, up to the result dialog at rest.
    const image = path.join(home.home, 'bracket.png');
    fs.writeFileSync(image, lineSheetPng(320, 240));
    await page.execute('document.getElementById("drawingPilotCode").value = arguments[0];', [tokenFor('gated')]);
    const load = async () => {
      suite.standin.reset();
      await dropFiles(later, env, id, [image], orb,
        () => page.execute('return document.getElementById("orb").classList.contains("dragging");'));
      await untilStage('choosing');
      await untilAtRest('the choice');
      await press(centre(await box('.velto-choice-option[data-mode="2d"]')), 'click', 1);
      await untilStage('loading');
      await untilAtRest('the loading panel');
      return box('#loadingPanel');
    };
    const showResult = async () => {
      suite.standin.release();
      await untilStage('utility');
      await untilAtRest('the result dialog');
    };
    const closeWithEscape = async (panel) => {
      await press(centre(panel), 'key', 'Escape');
      await untilStage('idle');
      await untilAtRest('the page');
    };

    // The result dialog, sampled beside the loading panel it replaces, twice.
    await load();
    await showResult();
    const dialog = await box('#utilityPanel');
    await closeWithEscape(dialog);
    for (let time = 1; time <= 2; time += 1) {
      const panel = await watchPanel(`result dialog (${time})`, stripBeside(dialog, await load()));
      await panel.open(showResult);
      assert.deepEqual(await box('#utilityPanel'), dialog);
      await panel.close(() => closeWithEscape(dialog));
    }

    // Recent drawings from the orb's menu, sampled beside the menu it
    // replaces, three times.
    const clickInto = (point, button, stage, name) => async () => {
      await press(point, 'click', button);
      await untilStage(stage);
      await untilAtRest(name);
    };
    const openMenu = clickInto(orb, 3, 'toolbar', 'the menu');
    await openMenu();
    const menu = await box('#toolbar');
    const openRecent = clickInto(centre(await box('#recent')), 1, 'recent', 'Recent drawings');
    await openRecent();
    const recent = await box('#recentPanel');
    await closeWithEscape(recent);
    for (let time = 1; time <= 3; time += 1) {
      const panel = await watchPanel(`Recent drawings (${time})`, stripBeside(recent, menu));
      await openMenu();
      await panel.open(openRecent);
      assert.deepEqual(await box('#recentPanel'), recent);
      await panel.close(() => closeWithEscape(recent));
    }
  });
