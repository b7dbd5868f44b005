// The image chooser of the real program under Xvfb, driven by real X input
// only: under WebDriver automation WebKit hands the chooser to the driver, so
// the picks run in a second start of the program without it. The first
// start, in the same home and with automation, reads where the orb, the
// toolbar's Settings button, the Drawing tab's fields and the loading panel
// sit; the second one is then read from the screen, through a compositor
// that shows the desktop flat grey wherever the page paints nothing. With
// the hold test code (a drawing that stays "Working…") and the Default
// output 2D, each pick made in the chooser's location entry (Ctrl+L, the
// path, Return) starts a drawing that one Escape cancels, and the program
// logs no toolkit fault along the way.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');
const { startAutomated } = require('./support/automated');
const { xdotool, moveOnto } = require('./support/file-drag');
const { lineSheetPng } = require('../fixtures/line-sheet.js');

const VELTO = path.join(d.BUILD, 'velto');
// The page's test code whose drawing never ends by itself (app/loading.js).
const HOLD_CODE = 'vth0ld7';
const PICKS = 4;

const BOX = `var box = document.querySelector(arguments[0]).getBoundingClientRect();
  return [box.left, box.top, box.width, box.height].map(Math.round);`;
const STAGE = 'return stage;';
const CHOOSE_2D = 'document.querySelector(\'.velto-choice-option[data-mode="2d"]\').click();';

const centre = ([left, top, width, height]) => [left + Math.round(width / 2), top + Math.round(height / 2)];
const stats = (env, [left, top, width, height]) => d.screenStats(env, { left, top, width, height });
// A painted surface has texture (edges, text); the bare desktop is one flat grey.
const textured = (picture) => picture.deviation > 0.05;
const painted = (env, box) => textured(stats(env, box));
const sameStats = (a, b) => a.mean === b.mean && a.deviation === b.deviation;

// The box's statistics once it is painted and looks the same twice in a row.
function steadyStats(env, box, what = 'a steady picture') {
  let last = null;
  return d.until(what, () => {
    const now = stats(env, box);
    const steady = last && sameStats(now, last) && textured(now);
    last = now;
    return steady && now;
  }, 60000, 150);
}

// Where GTK's file chooser dialog puts its Open button: its bottom right corner.
const openButton = ({ x, y, width, height }) => [x + width - 110, y + height - 46, 100, 40];

// An element's box once it has stopped moving (panels slide in).
function restingBox(page, selector) {
  let last = null;
  return d.until(`${selector} at rest`, async () => {
    const box = await page.execute(BOX, [selector]);
    const resting = last && box.every((value, i) => value === last[i]) && box[2] > 0;
    last = box;
    return resting ? box : null;
  }, 30000, 150);
}

// Where the second start will show what the test clicks and watches. The
// Default output stays "Ask" here, so that the settings window opens the
// same in both starts; this start's drawing is made 2D in the output chooser.
async function readLayout(env, image) {
  const app = await startAutomated(VELTO, env);
  try {
    const page = app.page;
    await page.settle();
    const stageIs = (value) => d.until(`stage ${value}`, async () => (await page.execute(STAGE)) === value, 30000, 100);
    const layout = { orb: await restingBox(page, '#orb') };
    await page.execute('setOpen(true);');
    layout.settings = await restingBox(page, '#settings');
    await page.execute('openSettings();');
    layout.code = await restingBox(page, '#drawingPilotCode');
    layout.twoD = await restingBox(page, 'label[for="outputControl-output-2d"]');
    await page.execute('closeSettings();');
    await page.execute('document.getElementById("drawingPilotCode").value = arguments[0];', [HOLD_CODE]);
    await page.session.type('#file', image);
    await stageIs('choosing');
    await page.execute(CHOOSE_2D);
    await stageIs('loading');
    layout.loading = await restingBox(page, '#loadingPanel');
    await page.execute('cancelGeneration();');
    return layout;
  } finally {
    await app.stop();
  }
}

let display;
test.before(async () => {
  assert.ok(fs.existsSync(VELTO), `${VELTO} is missing: run scripts/build first`);
  display = await d.startDisplay();
});
test.after(async () => {
  if (display) await display.stop();
});

// Without a window manager the dialog never has the X focus (GTK hands it
// the keys of window "main"); a window manager gives it the focus and takes
// it back when the dialog closes.
for (const windowManager of [false, true]) {
  test(`after each pick in the image chooser the page has the keyboard, and GTK logs no fault${windowManager ? ', under openbox' : ''}`,
    { timeout: 300000 }, (t) => pickAndCancel(t, windowManager));
}

async function pickAndCancel(t, windowManager) {
  const later = d.cleanup(t);
  const home = d.newHome(display.display, later);
  const { env } = home;
  if (windowManager) later(await d.startWindowManager(env));
  later(await d.startCompositor(env));
  const image = path.join(home.home, 'Pictures', 'bracket.png');
  fs.mkdirSync(path.dirname(image));
  fs.writeFileSync(image, lineSheetPng(320, 240));
  const layout = await readLayout(env, image);

  const program = d.startProgram(VELTO, env);
  later(() => program.stop());
  const id = await d.waitForWindow(env, 'Velto');
  const click = async (box, button = 1) => {
    await moveOnto(env, id, centre(box));
    xdotool(env, 'click', button);
  };
  // Panels slide in: the pointer goes there once they have come to rest.
  const shown = (what, box) => steadyStats(env, box, what);
  await d.until('the orb', () => painted(env, layout.orb), 60000, 100);

  // The hold code and the Default output 2D, typed and clicked in the Drawing tab.
  await click(layout.orb, 3);
  await shown('the toolbar', layout.settings);
  await click(layout.settings);
  await shown('the settings window', layout.code);
  await click(layout.code);
  xdotool(env, 'type', HOLD_CODE);
  await click(layout.twoD);
  xdotool(env, 'key', 'Escape');
  await d.until('the settings window to close', () => !painted(env, layout.code), 30000, 100);

  const choosers = () => d.windowsOfClass(env, 'velto').filter((window) => window !== id);
  for (let pick = 1; pick <= PICKS; pick += 1) {
    await click(layout.orb);
    const [chooser] = await d.until('the image chooser', () => choosers().length > 0 && choosers(), 30000, 50);
    // GTK enables the chooser's Open button (Return's target) only a moment
    // after a typed location, so Return waits until the button changes.
    const open = openButton(d.windowInfo(env, chooser));
    const disabled = await steadyStats(env, open);
    xdotool(env, 'key', 'ctrl+l');
    xdotool(env, 'type', image);
    await d.until('the Open button to be enabled', () => !sameStats(stats(env, open), disabled), 30000, 50);
    xdotool(env, 'key', 'Return');
    await d.until('the chooser to close', () => !choosers().includes(chooser), 30000, 50);
    await d.until(`pick ${pick}: "Working…"`, () => painted(env, layout.loading), 60000, 100);
    xdotool(env, 'key', 'Escape');
    await d.until(`pick ${pick}: one Escape to cancel the drawing`, () => !painted(env, layout.loading), 20000, 100);
  }
  // Stopping reads the whole output, and fails on a toolkit fault in it.
  await program.stop();
}
