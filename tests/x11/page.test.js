// The real program under Xvfb with a compositing manager: the page shows its
// orb, and a right click on the orb opens the toolbar. One run serves both
// tests. Screenshots go to tests/x11/output/.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');

const VELTO = path.join(d.BUILD, 'velto');
const OUTPUT = path.join(__dirname, 'output');

// The orb is centred in the 1920 x 1080 window; the toolbar opens below it.
const ORB = { left: 940, top: 520, width: 40, height: 40 };
const TOOLBAR = { left: 890, top: 590, width: 140, height: 100 };
// A painted surface has texture (edges, the monogram, labels); the bare
// desktop under the compositor is one flat grey.
const painted = (stats) => stats.deviation > 0.05;

let display;
let session;
test.before(async () => {
  assert.ok(fs.existsSync(VELTO), `${VELTO} is missing: run scripts/build first`);
  display = await d.startDisplay();
});
test.after(async () => {
  if (session) {
    await session.program.stop();
    await session.stopCompositor();
    session.home.remove();
  }
  if (display) await display.stop();
});

test('the program shows the page with its orb', async () => {
  const home = d.makeHome(display.display);
  const stopCompositor = await d.startCompositor(home.env);
  const program = d.startProgram(VELTO, home.env);
  session = { home, program, stopCompositor };
  session.id = await d.waitForWindow(home.env, 'Velto');
  await d.until('the orb to be painted', () => painted(d.screenStats(home.env, ORB)), 30000, 250);
  assert.equal(painted(d.screenStats(home.env, TOOLBAR)), false, 'no toolbar yet');
  d.screenshot(home.env, path.join(OUTPUT, 'page-orb.png'));
});

test('a right click on the orb opens the toolbar', async () => {
  assert.ok(session && session.id, 'the program runs');
  const { env } = session.home;
  // The cursor-watch thread makes the orb clickable once the pointer is over it.
  d.xtool(env, 'xdotool', ['mousemove', '960', '540']);
  await d.until('the window to take clicks', () => d.inputShape(env, session.id).length > 0, 30000, 20);
  d.xtool(env, 'xdotool', ['click', '3']);
  await d.until('the toolbar to be painted', () => painted(d.screenStats(env, TOOLBAR)), 30000, 250);
  d.screenshot(env, path.join(OUTPUT, 'page-toolbar.png'));

  d.closeWindow(env, session.id);
  assert.deepEqual(await session.program.waitForExit(), { code: 0, signal: null });
});
