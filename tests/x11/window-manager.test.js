// Window "main" on a bare X server and under openbox, a reparenting window
// manager that decides for itself where a window goes, what stays above
// and what gets the focus: the window covers its whole monitor, stays
// above a window shown after it, and takes the focus when it is shown.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');
const { startAutomated } = require('./support/automated');

const VELTO = path.join(d.BUILD, 'velto');
const MONITOR = { x: 0, y: 0, width: 1920, height: 1080 };

const screen = d.displayForFile(test, [VELTO, d.PROBE]);

function geometry(env, id) {
  const { x, y, width, height } = d.windowInfo(env, id);
  return { x, y, width, height };
}

function waitForGeometry(env, id, wanted) {
  return d.until(`window ${id} at ${JSON.stringify(wanted)}`,
    () => JSON.stringify(geometry(env, id)) === JSON.stringify(wanted))
    .catch((error) => { throw new Error(`${error.message}; it is at ${JSON.stringify(geometry(env, id))}`); });
}

for (const manager of [null, 'openbox']) {
  const where = manager ? 'under openbox' : 'on the bare server';
  test(`${where}: window "main" covers its monitor, stays above, and takes the focus when shown`,
    { timeout: 120000 }, async (t) => {
      const later = d.cleanup(t);
      const home = d.newHome(screen.name, later);
      if (manager) later(await d.startWindowManager(home.env));
      const app = await startAutomated(VELTO, home.env);
      later(() => app.stop());
      const id = await d.waitForWindow(home.env, 'Velto');
      await waitForGeometry(home.env, id, MONITOR);
      assert.match(d.windowProperties(home.env, id), /_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_ABOVE/);

      // An ordinary window shown later, which takes the focus.
      const logger = d.startProgram(d.PROBE, home.env, ['logger', '100', '100', '600', '400']);
      later(() => logger.stop());
      await logger.waitForLine(/^READY /);
      const other = await d.waitForWindow(home.env, 'velto-click-logger');
      if (manager) {
        await d.until('both windows in the stack', () => d.stackingOrder(home.env).includes(Number(other)));
        const stack = d.stackingOrder(home.env);
        assert.ok(stack.indexOf(Number(id)) > stack.indexOf(Number(other)), `the stack: ${stack}`);
      }
      d.xtool(home.env, 'xdotool', ['windowfocus', '--sync', other]);
      await d.until('the other window focused', () => d.focusedWindow(home.env) === Number(other));

      // Hidden, then shown again by a second start.
      await app.page.call('hide_app');
      await d.waitForMapState(home.env, id, 'IsUnMapped');
      const second = d.startProgram(VELTO, home.env);
      later(() => second.stop());
      assert.deepEqual(await second.waitForExit(), { code: 0, signal: null });
      await d.waitForMapState(home.env, id, 'IsViewable');
      await d.until('window "main" focused', () => d.focusedWindow(home.env) === Number(id));
      assert.deepEqual(geometry(home.env, id), MONITOR);
      if (manager) {
        const stack = d.stackingOrder(home.env);
        assert.ok(stack.indexOf(Number(id)) > stack.indexOf(Number(other)), `the stack: ${stack}`);
      }
    });
}

// Monitors smaller than the window's configured default size (560 x 640
// logical pixels), each on a server of its own: the window takes exactly
// the monitor, and the page inside it the monitor's size in CSS pixels.
// Each place after the first follows a step: next_display, or the desktop's
// scale set to 2 through XSETTINGS and a re-placement.
const SMALL_MONITORS = [
  { name: 'an 800 x 600 screen', screen: '800x600x24', env: {},
    places: [{ x: 0, y: 0, width: 800, height: 600, page: [800, 600] }] },
  { name: 'scale 2 on a 1280 x 800 screen', screen: '1280x800x24', env: { GDK_SCALE: '2' },
    places: [{ x: 0, y: 0, width: 1280, height: 800, page: [640, 400] }] },
  { name: 'a 1280 x 800 screen whose scale becomes 2', screen: '1280x800x24', env: {}, settings: true,
    places: [
      { x: 0, y: 0, width: 1280, height: 800, page: [1280, 800] },
      { step: 'scale 2', x: 0, y: 0, width: 1280, height: 800, page: [640, 400] },
    ] },
  { name: 'a large and a small monitor, with next display between them', screen: '1920x1080x24', env: {},
    monitors: [['*LARGE-A', '1280/338x1080/286+0+0', 'screen'], ['SMALL-B', '400/106x300/79+1280+0', 'none']],
    places: [
      { x: 0, y: 0, width: 1280, height: 1080, page: [1280, 1080] },
      { step: 'next_display', x: 1280, y: 0, width: 400, height: 300, page: [400, 300] },
      { step: 'next_display', x: 0, y: 0, width: 1280, height: 1080, page: [1280, 1080] },
    ] },
];

// xsettingsd with the window scale 1; resolves with a function that sets the scale.
async function startSettings(later, home) {
  const file = path.join(home.home, 'xsettingsd.conf');
  fs.writeFileSync(file, 'Gdk/WindowScalingFactor 1\n');
  const settings = d.startProgram('xsettingsd', home.env, ['-c', file]);
  later(() => settings.stop());
  await d.until('xsettingsd', () => d.xtool(home.env, d.PROBE, ['owner', '_XSETTINGS_S0']).trim() !== '0x0');
  return (scale) => {
    fs.writeFileSync(file, `Gdk/WindowScalingFactor ${scale}\n`);
    process.kill(settings.child.pid, 'SIGHUP');
  };
}

for (const manager of [null, 'openbox']) {
  for (const setting of SMALL_MONITORS) {
    const where = manager ? 'under openbox' : 'on the bare server';
    test(`${where}, ${setting.name}: window "main" takes exactly its monitor`, { timeout: 120000 }, async (t) => {
      const later = d.cleanup(t);
      const server = await d.startDisplay(setting.screen);
      later(() => server.stop());
      const home = d.newHome(server.display, later);
      for (const [name, geometry, output] of setting.monitors || []) {
        d.xtool(home.env, 'xrandr', ['--setmonitor', name, geometry, output]);
      }
      const setScale = setting.settings ? await startSettings(later, home) : null;
      if (manager) later(await d.startWindowManager(home.env));
      const app = await startAutomated(VELTO, { ...home.env, ...setting.env });
      later(() => app.stop());
      const id = await d.waitForWindow(home.env, 'Velto');
      for (const { step, page, ...place } of setting.places) {
        if (step === 'next_display') await app.page.call('next_display');
        if (step === 'scale 2') {
          // The display-layout watcher re-places the window only from its
          // second pass on; reset_position places it at once.
          setScale(2);
          await d.until('scale 2 in the page', async () => (await app.page.execute('return devicePixelRatio;')) === 2);
          await app.page.call('reset_position');
        }
        await waitForGeometry(home.env, id, place);
        await d.until(`the page at ${page}`, async () =>
          JSON.stringify(await app.page.execute('return [innerWidth, innerHeight];')) === JSON.stringify(page));
      }
    });
  }
}
