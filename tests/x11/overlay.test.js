// The real program's overlay under Xvfb: click-through by hit regions (a
// logger window underneath counts the clicks that pass), the bounding
// shape without a compositor, the tray icon and menu with trayer as the
// host, and screen capture. Regions are sent through the page's own
// set_hit_regions queue by the test-only WebDriver hook.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');
const { startAutomated } = require('./support/automated');
const { installFolderHandler } = require('./support/folder-handler');
const { DESKTOP, watchScreen, darkSamples } = require('./support/screen-watch');

const VELTO = path.join(d.BUILD, 'velto');
const PROBE = d.PROBE;
const OUTPUT = path.join(__dirname, 'output');

const ORB = { kind: 'circle', left: 860, top: 440, width: 200, height: 200 };
const PANEL = { kind: 'roundRect', left: 200, top: 200, width: 300, height: 100, radius: 20 };

let display;
test.before(async () => {
  for (const file of [VELTO, PROBE]) assert.ok(fs.existsSync(file), `${file} is missing: run scripts/build first`);
  display = await d.startDisplay();
});
test.after(async () => {
  if (display) await display.stop();
});

const cleanup = d.cleanup;
const newHome = (later) => d.newHome(display.display, later);

// The program, with its page no longer sending region lists of its own:
// on a busy machine one could come after a test's list and replace it.
async function launch(later, home) {
  const app = await startAutomated(VELTO, home.env);
  later(() => app.stop());
  await d.waitForWindow(home.env, 'Velto');
  await app.page.settle();
  await stopPageRegions(app.page);
  return app;
}

// The page sends no region lists of its own from now on.
function stopPageRegions(page) {
  return page.execute('window.syncNativeHitRegions = function () {}; window.buildNativeHitRegions = function () {};');
}

// Sends the test's region list through the page's own queue, behind any
// list of the page's still on its way, and waits until it has been applied.
async function setRegions(page, regions) {
  const sent = await page.session.executeAsync(`var done = arguments[arguments.length - 1];
    VeltoNative.setHitRegions(arguments[0]).then(done, function (error) { done(String(error)); });`, [regions]);
  assert.equal(sent, true, 'set_hit_regions');
}

// Opaque surfaces on the page where `regions` lie, so that the page paints them.
function paintRegions(page, regions) {
  return page.execute(`for (const r of arguments[0]) {
      const surface = document.createElement('div');
      const radius = r.kind === 'circle' ? '50%' : (r.radius ?? 18) + 'px';
      surface.style.cssText = 'position:fixed;z-index:2147483647;pointer-events:none;background:#fff;' +
        'left:' + r.left + 'px;top:' + r.top + 'px;width:' + r.width + 'px;height:' + r.height + 'px;border-radius:' + radius;
      document.body.appendChild(surface);
    }`, [regions]);
}

// A helper process of the test (compositor, tray host, logger, grab).
function helper(later, home, file, args) {
  const program = d.startProgram(file, home.env, args);
  later(() => program.stop());
  return program;
}

async function startCompositor(later, home) {
  const compositor = helper(later, home, 'xcompmgr', []);
  await d.waitForCompositor(home.env);
  return compositor;
}

// Counts the page's mouse presses, in window coordinates.
async function recordPresses(page) {
  await page.execute(`window.__veltoPresses = [];
    document.addEventListener('mousedown', function (event) {
      window.__veltoPresses.push([event.clientX, event.clientY]);
    }, true);`);
}

async function takePresses(page) {
  return page.execute('var taken = window.__veltoPresses.slice(); window.__veltoPresses.length = 0; return taken;');
}

function takeLogged(logger) {
  const presses = logger.lines.filter((line) => line.startsWith('PRESS ')).map((line) => line.split(' ').slice(1, 3).map(Number));
  logger.lines.length = 0;
  return presses;
}

// The window's input shape as the cursor over (x, y) should leave it: the
// whole window over one of `regions`, nothing (clicks pass) elsewhere.
function inputShapeAt(regions, x, y) {
  return regions.some((r) => inRegion(r, x, y)) ? [[0, 0, 1920, 1080]] : [];
}

// Moves the cursor, waits until the cursor-watch thread has set the input
// shape for that place, and clicks.
async function click(home, id, regions, x, y) {
  d.xtool(home.env, 'xdotool', ['mousemove', String(x), String(y)]);
  const wanted = JSON.stringify(inputShapeAt(regions, x, y));
  await d.until(`the input shape for ${x},${y}`, () => JSON.stringify(inputShape(home, id)) === wanted, 30000, 20);
  d.xtool(home.env, 'xdotool', ['click', '1']);
}

// Where the `count` clicks went, once each has arrived: [page presses, logger presses].
async function clicked(page, logger, count) {
  await d.until(`${count} presses`, async () =>
    (await page.execute('return window.__veltoPresses.length;')) + logger.lines.filter((line) => line.startsWith('PRESS ')).length >= count);
  return [await takePresses(page), takeLogged(logger)];
}

for (const manager of [null, 'openbox']) {
  const where = manager ? 'under openbox, ' : '';
  test(`${where}with a compositor, a circle region takes its clicks and the rest pass to the window below`,
    { timeout: 90000 }, async (t) => {
      const later = cleanup(t);
      const home = newHome(later);
      // A reparenting window manager puts a frame around the window, which must not catch the clicks.
      if (manager) later(await d.startWindowManager(home.env));
      await startCompositor(later, home);
      const logger = helper(later, home, PROBE, ['logger', '10', '10', '1900', '1060']);
      await logger.waitForLine(/^READY /);
      logger.lines.length = 0;
      const app = await launch(later, home);
      const id = await d.waitForWindow(home.env, 'Velto');
      await recordPresses(app.page);

      // No tray host runs here.
      const status = await app.page.call('desktop_status');
      assert.deepEqual(status.issues.map((issue) => issue.code), ['TRAY_UNAVAILABLE']);

      await setRegions(app.page, [ORB]);
      await app.page.withoutDriver(async () => {
        await click(home, id, [ORB], 960, 540);
        await click(home, id, [ORB], 1360, 540);  // 400 px right of the orb's centre
        await click(home, id, [ORB], 872, 452);  // inside the orb's box, outside its circle
        await click(home, id, [ORB], 1059, 540);  // on the circle's right edge
      });
      assert.deepEqual(await clicked(app.page, logger, 4), [[[960, 540], [1059, 540]], [[1360, 540], [872, 452]]]);

      // The cursor rests where a panel is about to appear: the new list
      // switches the window at once, before the next poll.
      d.xtool(home.env, 'xdotool', ['mousemove', '300', '250']);
      await d.until('the clicks to pass at 300,250', () => inputShape(home, id).length === 0, 30000, 20);
      assert.deepEqual(inputShape(home, id), []);
      await setRegions(app.page, [ORB, PANEL]);
      assert.deepEqual(inputShape(home, id), [[0, 0, 1920, 1080]]);
      await app.page.withoutDriver(() => d.xtool(home.env, 'xdotool', ['click', '1']));
      await setRegions(app.page, [ORB]);
      assert.deepEqual(inputShape(home, id), []);
      await app.page.withoutDriver(() => d.xtool(home.env, 'xdotool', ['click', '1']));
      assert.deepEqual(await clicked(app.page, logger, 2), [[[300, 250]], [[300, 250]]]);

      // An empty list lets everything through.
      await setRegions(app.page, []);
      await app.page.withoutDriver(() => click(home, id, [], 960, 540));
      assert.deepEqual(await clicked(app.page, logger, 1), [[], [[960, 540]]]);
    });
}

function inputShape(home, id) {
  return d.inputShape(home.env, id);
}

function shapeOf(home, id) {
  const [head, ...rows] = d.xtool(home.env, PROBE, ['shape', id]).trim().split('\n');
  return { shaped: head === 'SHAPED 1', rects: rows.filter(Boolean).map((row) => row.split(' ').map(Number)) };
}

function inShape(rects, x, y) {
  return rects.some(([rx, ry, w, h]) => x >= rx && x < rx + w && y >= ry && y < ry + h);
}

// The same geometry as the hit test: the ellipse in the box, or the box
// with rounded corners.
function inRegion(r, x, y) {
  const hx = r.width / 2, hy = r.height / 2, cx = r.left + hx, cy = r.top + hy;
  if (r.kind === 'circle') return ((x - cx) / hx) ** 2 + ((y - cy) / hy) ** 2 <= 1;
  const radius = Math.max(Math.min(r.radius ?? 18, hx, hy), 0);
  const qx = Math.abs(x - cx) - hx + radius, qy = Math.abs(y - cy) - hy + radius;
  if (qx <= 0 && qy <= 0) return true;
  return Math.max(qx, 0) ** 2 + Math.max(qy, 0) ** 2 <= radius ** 2;
}

for (const manager of [null, 'openbox']) {
  const where = manager ? 'under openbox, ' : '';
  test(`${where}without a compositor the window shows only what its page paints, and a compositor lifts the shape`,
    { timeout: 120000 }, async (t) => {
      const later = cleanup(t);
      const home = newHome(later);
      // The frame openbox puts around the window must take on its shape.
      if (manager) later(await d.startWindowManager(home.env));
      // A coloured desktop, so a window painting black over it shows.
      d.xtool(home.env, 'xsetroot', ['-solid', '#669933']);
      later(() => d.xtool(home.env, 'xsetroot', ['-solid', '#000000']));
      const app = await launch(later, home);
      const id = (await d.waitForWindow(home.env, 'Velto'));

      // From the start the window shows no more than what its page paints,
      // never the whole transparent window.
      const start = shapeOf(home, id);
      assert.ok(start.shaped);
      const area = start.rects.reduce((sum, [, , w, h]) => sum + w * h, 0);
      assert.ok(area < 1920 * 1080 / 4, `the shape at start covers ${area} pixels`);

      // The shape shows the surfaces the page paints where its regions lie.
      const regions = [ORB, PANEL];
      await paintRegions(app.page, regions);
      await setRegions(app.page, regions);
      await d.until('the regions in the shape', () => regions.every((r) =>
        inShape(shapeOf(home, id).rects, r.left + r.width / 2, r.top + r.height / 2)), 30000, 20);
      const { shaped, rects } = shapeOf(home, id);
      assert.ok(shaped);
      // Pixel centres a pixel or more inside or outside an edge must agree.
      const mismatches = [];
      for (let y = 150; y < 700; y += 3) {
        for (let x = 150; x < 1100; x += 3) {
          const px = x + 0.5, py = y + 0.5;
          const inside = regions.some((r) => inRegion(r, px, py));
          const clearly = regions.every((r) => inRegion(r, px - 1, py) === inRegion(r, px + 1, py) &&
            inRegion(r, px, py - 1) === inRegion(r, px, py + 1));
          if (clearly && inShape(rects, x, y) !== inside) mismatches.push([x, y]);
        }
      }
      assert.deepEqual(mismatches, []);
      assert.equal(inShape(rects, 5, 5), false);

      // An orb drag: the page puts a region over the whole window before its
      // surfaces so the window takes every mouse event; only the surfaces
      // show, and the screen outside them keeps its colour.
      const outside = { left: 1500, top: 800, width: 200, height: 150 };
      const before = d.screenStats(home.env, outside);
      await setRegions(app.page, [{ kind: 'roundRect', left: 0, top: 0, width: 1920, height: 1080, radius: 0 }, ...regions]);
      assert.deepEqual(shapeOf(home, id), { shaped: true, rects });
      assert.ok(before.mean > 0.2, `the desktop shows its colour: ${JSON.stringify(before)}`);
      assert.deepEqual(d.screenStats(home.env, outside), before);
      d.screenshot(home.env, path.join(OUTPUT, `drag-without-compositor${manager ? '-openbox' : ''}.png`));
      assert.deepEqual(inputShape(home, id), [[0, 0, 1920, 1080]]);
      await setRegions(app.page, regions);

      const compositor = await startCompositor(later, home);
      await d.until('the shape lifted', () => !shapeOf(home, id).shaped);
      await compositor.stop();
      await d.until('the shape back', () => shapeOf(home, id).rects.length === rects.length);
    });
}

// One pixel of the screen as [r, g, b], 0 to 255.
function pixel(home, x, y) {
  return d.xtool(home.env, 'import', ['-window', 'root', '-crop', `1x1+${x}+${y}`, '-format',
    '%[fx:round(255*r)] %[fx:round(255*g)] %[fx:round(255*b)]', 'info:']).trim().split(' ').map(Number);
}

const near = (a, b) => a.every((value, i) => Math.abs(value - b[i]) <= 12);

// Waits until the screen at `point` shows `colour`; the failure tells what it shows instead.
async function untilColour(home, what, point, colour) {
  await d.until(what, () => near(pixel(home, ...point), colour), 30000, 50)
    .catch((error) => { throw new Error(`${error.message}: ${pixel(home, ...point)}`); });
}

// The orb's centre in the window (which covers the screen), in whole pixels.
function orbCentre(page) {
  return page.execute(`const box = document.getElementById('orb').getBoundingClientRect();
    return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];`);
}

// The program started over the desktop's colour (under `manager` when
// given) with its orb shown; answers the program, its window and the orb's centre.
async function startOverColouredDesktop(later, home, manager = null) {
  if (manager) later(await d.startWindowManager(home.env));
  d.xtool(home.env, 'xsetroot', ['-solid', '#669933']);
  later(() => d.xtool(home.env, 'xsetroot', ['-solid', '#000000']));
  // The page sends its own region lists here.
  const app = await startAutomated(VELTO, home.env);
  later(() => app.stop());
  const id = await d.waitForWindow(home.env, 'Velto');
  const [x, y] = await orbCentre(app.page);
  await d.until('the orb shown', () => inShape(shapeOf(home, id).rects, x, y));
  return { app, id, centre: [x, y] };
}

// The real pointer over the orb once the window takes it there.
async function pointAtOrb(home, id, [x, y]) {
  d.xtool(home.env, 'xdotool', ['mousemove', String(x), String(y)]);
  await d.until('the window taking the mouse over the orb', () => inputShape(home, id).length === 1, 30000, 20);
}

// The orb dragged with the real pointer from where it points, step by
// step: [dx, dy, ms] each, the button held throughout and released at the end.
function dragOrb(home, steps) {
  const chain = ['mousedown', '1'];
  for (const [dx, dy, ms] of steps) chain.push('mousemove_relative', '--', String(dx), String(dy), 'sleep', String(ms / 1000));
  d.xtool(home.env, 'xdotool', [...chain, 'mouseup', '1']);
}

const DRAGS = {
  // A hand's speed: 10 px every 16 ms.
  'at a hand\'s speed': Array(40).fill([10, 5, 16]),
  // Slowly: 1 px, then 3 px, every 30 ms.
  slowly: [...Array(20).fill([1, 1, 30]), ...Array(40).fill([3, 1, 30])],
};

// Without a compositor the window shows only its shape. The orb, sampled
// from the press to half a second after the release, shows whole in every
// sample (its painted pixels at least 85 % of those at rest: pressed, it
// is a little smaller), never cut to an old place, gone or black.
for (const manager of [null, 'openbox']) {
  for (const [speed, steps] of Object.entries(DRAGS)) {
    const where = manager ? 'under openbox, ' : '';
    test(`${where}without a compositor the orb dragged ${speed} shows whole in every sample, and the desktop keeps ` +
      'its colour', { timeout: 120000 }, async (t) => {
      const later = cleanup(t);
      const home = newHome(later);
      const { app, id, centre: [x, y] } = await startOverColouredDesktop(later, home, manager);
      const outside = { left: 100, top: 100, width: 400, height: 200 };
      const before = d.screenStats(home.env, outside);
      assert.ok(before.mean > 0.2, `the desktop shows its colour: ${JSON.stringify(before)}`);
      const [dx, dy] = steps.reduce(([sx, sy], [stepX, stepY]) => [sx + stepX, sy + stepY], [0, 0]);
      const watcher = watchScreen(later, home, id, { left: x - 60, top: y - 60, width: dx + 120, height: dy + 120 });
      await watcher.ready();
      const rest = await d.until('the orb sampled', () => watcher.last());
      await app.page.withoutDriver(async () => {
        await pointAtOrb(home, id, [x, y]);
        const from = watcher.samples().length;
        dragOrb(home, steps);
        // Half a second of the probe's clock after the release.
        const released = process.hrtime.bigint() / 1000n;
        await d.until('samples half a second after the release', () => BigInt(watcher.last().t) > released + 500000n ||
          watcher.samples().length > from + 2000, 30000, 20);
        const drag = watcher.samples().slice(from);
        assert.ok(drag.length > 20, `${drag.length} samples`);
        assert.deepEqual(drag.filter((s) => s.painted < rest.painted * 0.85), [], `cut or gone, of ${drag.length}`);
        assert.deepEqual(darkSamples(drag, rest), [], `dark, of ${drag.length}`);
      });
      const face = [x + 10 + dx, y + 10 + dy];
      await untilColour(home, 'the desktop where the orb was', [x + 10, y + 10], DESKTOP);
      assert.ok(!near(pixel(home, ...face), DESKTOP), 'the orb at its new place');
      assert.deepEqual(d.screenStats(home.env, outside), before);
      d.screenshot(home.env, path.join(OUTPUT, `orb-drag-${speed.replace(/\W+/g, '-')}${manager ? '-openbox' : ''}.png`));
    });
  }
}

// Hidden and shown again (Ctrl+Alt+R), the window's shape shows anew what
// the page last painted, with no new frame of the page: the window's own
// redraw. Off the window's middle row, because WebKit's GTK 3 view redraws
// a part alone from the part mirrored top to bottom, which leaves it
// transparent, black without a compositor.
test('without a compositor the orb shown anew off the middle row is drawn, not left black',
  { timeout: 120000 }, async (t) => {
    const later = cleanup(t);
    const home = newHome(later);
    const { app, id, centre: [x, y] } = await startOverColouredDesktop(later, home);
    const face = [x + 10 + 400, y + 10 + 200];
    await app.page.withoutDriver(async () => {
      await pointAtOrb(home, id, [x, y]);
      dragOrb(home, DRAGS['at a hand\'s speed']);
      // The pointer away, so that its leaving the orb does not make the page draw anew later.
      d.xtool(home.env, 'xdotool', ['mousemove', '50', '50']);
    });
    await d.until('the clicks to pass at 50,50', () => inputShape(home, id).length === 0, 30000, 20);
    await d.until('the page at rest', () => app.page.execute('return document.getAnimations().length === 0;'));
    const orbColour = pixel(home, ...face);
    assert.ok(!near(orbColour, DESKTOP), `the orb at its new place: ${orbColour}`);

    d.xtool(home.env, 'xdotool', ['key', 'ctrl+alt+r']);
    await d.waitForMapState(home.env, id, 'IsUnMapped');
    await untilColour(home, 'the orb hidden', face, DESKTOP);
    d.xtool(home.env, 'xdotool', ['key', 'ctrl+alt+r']);
    await d.waitForMapState(home.env, id, 'IsViewable');
    await untilColour(home, 'the orb shown again', face, orbColour);
  });

// The kinds of Skia painting threads the program's web process runs.
function paintingThreads(pid) {
  const [webProcess] = d.childProcesses(pid, 'WebKitWebProces');
  const names = fs.readdirSync(`/proc/${webProcess}/task`).map((task) => {
    try {
      return fs.readFileSync(`/proc/${webProcess}/task/${task}/comm`, 'utf8').trim();
    } catch (error) {
      return '';  // ended meanwhile
    }
  });
  return [...new Set(names.filter((name) => name.startsWith('Skia')))].sort();
}

// Without a compositor the window shows only its shape, so a part the shape
// shows before the page has painted it is black, and one it still shows
// once the page no longer paints it is dark: the orb's first menu stood
// black while WebKit made its first drawing of it, a closing menu or
// settings window went dark before it went. Opened by a real right click,
// the first time and again, and closed with Escape and with a right click,
// the menu shows painted from the first sample in which the shape shows it
// and never darker than at rest; so does the settings window, opened from
// the menu and closed with its ×.
test('without a compositor the orb\'s menu and the settings window show painted, never black or dark, as they ' +
  'open and close', { timeout: 120000 }, async (t) => {
  const later = cleanup(t);
  const home = newHome(later);
  const { app, id, centre: [x, y] } = await startOverColouredDesktop(later, home);
  // The menu opens above or below the orb.
  const watcher = watchScreen(later, home, id, { left: x - 150, top: y - 300, width: 300, height: 600 });
  await watcher.ready();
  const orbOnly = await d.until('the orb alone sampled', () => watcher.last());
  const menuPainted = (s) => s.shown > orbOnly.shown + 5000 && s.painted > orbOnly.painted + 5000;
  const menuGone = (s) => s.painted < orbOnly.painted + 500;
  const box = (selector) => app.page.execute(`const box = document.querySelector(arguments[0]).getBoundingClientRect();
    return { left: Math.round(box.left), top: Math.round(box.top), width: Math.round(box.width),
      height: Math.round(box.height) };`, [selector]);
  const centre = (r) => [r.left + Math.round(r.width / 2), r.top + Math.round(r.height / 2)];
  const click = (button, [px, py]) => d.xtool(home.env, 'xdotool', ['mousemove', String(px), String(py), 'click', button]);
  // A panel opening and closing: no sample black or darker than the
  // panel open or the window once it has gone (the orb, maybe with its
  // focus ring).
  const checkClosing = async (what, open, close, gone) => {
    const from = watcher.samples().length;
    await close();
    await d.until(`the ${what} gone`, () => gone(watcher.last()), 30000, 20);
    const closing = watcher.samples().slice(from);
    const rest = { dark: Math.max(open.dark, watcher.last().dark), painted: open.painted };
    assert.deepEqual(darkSamples(closing, rest), [], `the ${what} closing, of ${closing.length} samples`);
    return closing;
  };
  // The menu shown in part (its names without its glass, as it faded): more
  // than the orb alone shows, less than most of the open menu.
  const menuInPart = (open) => (s) => s.shown > orbOnly.shown + 500 &&
    s.shown < orbOnly.shown + 0.85 * (open.shown - orbOnly.shown);

  // The panel at rest, once the page has no animation left; the samples
  // since `from` are checked against it.
  const atRest = async (what, from) => {
    await d.until(`the ${what} at rest`, () => app.page.execute('return document.getAnimations().length === 0;'));
    const rest = await d.until(`the ${what} sampled at rest`, () => watcher.steady(100));
    assert.deepEqual(darkSamples(watcher.samples().slice(from), rest), [], `the ${what} opening`);
    return rest;
  };

  for (const [time, closeWith] of [['first', 'key'], ['second', 'click']]) {
    const from = watcher.samples().length;
    await app.page.withoutDriver(async () => {
      await pointAtOrb(home, id, [x, y]);
      d.xtool(home.env, 'xdotool', ['click', '3']);
      await d.until(`the ${time} menu painted`, () => watcher.samples().slice(from).some(menuPainted), 30000, 20);
    });
    const open = await atRest(`${time} menu`, from);
    assert.ok(menuPainted(open), `the ${time} menu at rest: ${JSON.stringify(open)}`);
    assert.deepEqual(watcher.samples().slice(from).filter(menuInPart(open)), [], `the ${time} menu opening in part`);
    // WebKit painted it on the CPU: on the GPU, which is Mesa's software
    // GL here, its first drawing of each new kind takes seconds.
    if (time === 'first') assert.deepEqual(paintingThreads(app.program.child.pid), ['SkiaCPUWorker']);
    const closing = await app.page.withoutDriver(() => checkClosing(`${time} menu`, open, () => d.xtool(home.env,
      'xdotool', closeWith === 'key' ? ['key', 'Escape'] : ['click', '3']), menuGone));
    assert.deepEqual(closing.filter(menuInPart(open)), [], `the ${time} menu closing in part`);
  }

  await app.page.withoutDriver(async () => click('3', [x, y]));
  await d.until('the menu open', () => app.page.execute('return stage === "toolbar";'));
  const settingsItem = centre(await box('#settings'));
  await app.page.withoutDriver(async () => click('1', settingsItem));
  await d.until('the settings window open', () => app.page.execute('return stage === "settings" && ' +
    'document.getAnimations().length === 0;'));
  const panel = await box('#settingsPanel');
  const closeButton = centre(await box('#settingsClose'));
  const settings = watchScreen(later, home, id, panel);
  await settings.ready();
  // Its last frame may reach the screen a while after its animations end.
  const open = await d.until('the settings window painted on screen', () => {
    const sample = settings.steady(100);
    return sample && sample.painted > panel.width * panel.height / 2 ? sample : null;
  });
  const from = settings.samples().length;
  await app.page.withoutDriver(async () => {
    click('1', closeButton);
    await d.until('the settings window gone', () => settings.last().painted < 1000 &&
      settings.last().shown < 1000, 30000, 20);
  });
  const closing = settings.samples().slice(from);
  assert.deepEqual(darkSamples(closing, open), [], `the settings window closing, of ${closing.length} samples`);
});

const MENU = ['show', 'hide', 'settings', 'folder', 'display', 'reset', 'about', 'quit'];

test('the tray icon under trayer: a left click shows the window, and each menu item does its part',
  { timeout: 90000 }, async (t) => {
    const later = cleanup(t);
    const home = newHome(later);
    const opened = installFolderHandler(home);
    const tray = helper(later, home, 'trayer', ['--edge', 'bottom', '--align', 'right', '--widthtype', 'request',
      '--height', '32']);
    await d.until('the tray host', () => d.xtool(home.env, PROBE, ['owner', '_NET_SYSTEM_TRAY_S0']).trim() !== '0x0');
    const app = await launch(later, home);
    const id = await d.waitForWindow(home.env, 'Velto');
    assert.deepEqual((await app.page.call('desktop_status')).issues, []);
    for (const event of ['velto-layout-changed', 'velto-open-settings', 'velto-open-about', 'velto-native-issue']) {
      await app.page.record(event);
    }

    const icon = await d.until('the tray icon', () => d.xtool(home.env, 'xdotool',
      ['search', '--onlyvisible', '--class', 'velto-tray']).trim().split('\n')[0]);
    const box = d.windowInfo(home.env, icon);
    const at = [String(box.x + Math.floor(box.width / 2)), String(box.y + Math.floor(box.height / 2))];
    // The events a menu choice or a click sent.
    const settle = (count) => app.page.takeEvents(count);
    // The menu is a window of the program's own class that appears.
    const windows = () => {
      try {
        return d.xtool(home.env, 'xdotool', ['search', '--onlyvisible', '--class', '^velto$']).split('\n')
          .filter(Boolean).length;
      } catch (error) {
        return 0;  // xdotool fails when it finds none
      }
    };
    const openMenu = async () => {
      const before = windows();
      d.xtool(home.env, 'xdotool', ['mousemove', ...at, 'click', '3']);
      // GTK takes the keyboard for a menu before it maps the menu's window.
      await d.until('the tray menu', () => windows() === before + 1, 30000, 50);
    };
    const choose = async (item, count) => {
      await openMenu();
      if (item === 'show') {
        fs.mkdirSync(OUTPUT, { recursive: true });
        d.xtool(home.env, 'import', ['-window', 'root', path.join(OUTPUT, 'tray-menu.png')]);
      }
      const downs = Array(MENU.indexOf(item) + 1).fill('Down');
      d.xtool(home.env, 'xdotool', ['key', ...downs, 'Return']);
      return settle(count);
    };

    // A left click shows the hidden window; a right click opens only the menu.
    await app.page.call('hide_app');
    d.xtool(home.env, 'xdotool', ['mousemove', ...at, 'click', '1']);
    await d.waitForMapState(home.env, id, 'IsViewable');
    assert.deepEqual(await settle(1), [{ event: 'velto-layout-changed', payload: { reset: false } }]);
    await app.page.call('hide_app');
    await openMenu();
    assert.equal(d.mapState(home.env, id), 'IsUnMapped');
    d.xtool(home.env, 'xdotool', ['key', 'Escape']);
    await settle();

    assert.deepEqual(await choose('show', 1), [{ event: 'velto-layout-changed', payload: { reset: false } }]);
    await d.waitForMapState(home.env, id, 'IsViewable');
    assert.deepEqual(await choose('hide', 0), []);
    await d.waitForMapState(home.env, id, 'IsUnMapped');
    assert.deepEqual(await choose('settings', 2), [{ event: 'velto-layout-changed', payload: { reset: false } },
      { event: 'velto-open-settings', payload: null }]);
    await d.waitForMapState(home.env, id, 'IsViewable');
    await app.page.call('hide_app');
    assert.deepEqual(await choose('about', 2), [{ event: 'velto-layout-changed', payload: { reset: false } },
      { event: 'velto-open-about', payload: null }]);
    await app.page.call('hide_app');
    assert.deepEqual(await choose('reset', 1), [{ event: 'velto-layout-changed', payload: { reset: true } }]);
    await d.waitForMapState(home.env, id, 'IsViewable');
    await app.page.call('hide_app');
    assert.deepEqual(await choose('display', 1), [{ event: 'velto-layout-changed', payload: { reset: true } }]);
    await d.waitForMapState(home.env, id, 'IsViewable');
    const settings = path.join(home.env.XDG_CONFIG_HOME, 'com.sarn.desktop', 'desktop-settings.json');
    assert.equal(JSON.parse(fs.readFileSync(settings, 'utf8')).preferredMonitor, 'screen');

    // The output folder opens in the default handler without showing the window.
    const folder = (await app.page.call('desktop_status')).folder;
    await app.page.call('hide_app');
    assert.deepEqual(await choose('folder', 0), []);
    await d.until('the folder handler', () => fs.existsSync(opened) && fs.readFileSync(opened, 'utf8') === `${folder}\n`);
    assert.equal(d.mapState(home.env, id), 'IsUnMapped');
    // A folder that is gone: the page hears the record, under its own code.
    fs.rmSync(folder, { recursive: true });
    const [issue] = await choose('folder', 1);
    assert.equal(issue.event, 'velto-native-issue');
    assert.equal(issue.payload.code, 'FOLDER_UNAVAILABLE');
    assert.deepEqual(Object.keys(issue.payload), ['code', 'message', 'time']);
    assert.equal((await app.page.call('desktop_status')).issues.at(-1).code, 'FOLDER_UNAVAILABLE');

    await openMenu();
    d.xtool(home.env, 'xdotool', ['key', ...Array(MENU.length).fill('Down'), 'Return']);
    assert.deepEqual(await app.program.waitForExit(), { code: 0, signal: null });
    await tray.stop();
  });

test('the tray icon asks the tray host to dock one window, the one named velto-tray', { timeout: 60000 },
  async (t) => {
    const later = cleanup(t);
    const home = newHome(later);
    const host = helper(later, home, PROBE, ['tray']);
    await host.waitForLine(/^READY /);
    const program = helper(later, home, VELTO, []);
    const docked = () => host.lines.filter((line) => line.startsWith('DOCK ')).map((line) => Number(line.slice(5)));
    await d.until('a dock request', () => docked().length > 0);
    // The host embeds nothing, so the icon's window stays unmapped.
    const named = await d.until('the icon named', () => {
      const found = d.windowsOfClass(home.env, '^velto-tray$', { mapped: false });
      return found.length ? found.map(Number) : null;
    });
    assert.deepEqual(named, [docked()[0]]);
    assert.deepEqual(docked(), named);
    await program.stop();
  });

// Where the page shows an element once the settings window has come to
// rest (its opening transition over), in window pixels: its centre.
async function restingCentre(page, selector) {
  return d.until(`${selector} at rest`, () => page.execute(`var panel = document.getElementById('settingsPanel');
    var style = getComputedStyle(panel);
    if (stage !== 'settings' || style.opacity !== '1' || style.transform !== 'none') return null;
    var box = document.querySelector(arguments[0]).getBoundingClientRect();
    return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];`, [selector]), 60000);
}

test('under openbox with a compositor and trayer: Settings from the tray menu of the hidden window, then the first '
  + 'click on a settings tab selects it, and GTK logs nothing', { timeout: 120000 }, async (t) => {
  const later = cleanup(t);
  const home = newHome(later);
  later(await d.startWindowManager(home.env));
  await startCompositor(later, home);
  helper(later, home, 'trayer', ['--edge', 'bottom', '--align', 'right', '--widthtype', 'request', '--height', '32']);
  await d.until('the tray host', () => d.xtool(home.env, PROBE, ['owner', '_NET_SYSTEM_TRAY_S0']).trim() !== '0x0');
  // The page sends its own regions here, as it does for a user.
  const app = await startAutomated(VELTO, home.env);
  later(() => app.stop());
  const id = await d.until('the main window', () => d.visibleWindows(home.env, 'Velto')
    .find((window) => d.windowInfo(home.env, window).width === 1920));
  const icon = await d.until('the tray icon', () => d.windowsOfClass(home.env, 'velto-tray')[0]);
  const box = d.windowInfo(home.env, icon);
  await app.page.settle();
  await app.page.call('hide_app');
  await d.waitForMapState(home.env, id, 'IsUnMapped');
  await app.page.record('velto-open-settings');

  // A right click on the icon, then "Settings" (the third item) from its menu
  // (a window of the program's typed as a popup menu, not the icon's tooltip).
  const menu = () => d.windowsOfClass(home.env, '^velto$')
    .some((window) => /_NET_WM_WINDOW_TYPE_POPUP_MENU/.test(d.windowProperties(home.env, window)));
  d.xtool(home.env, 'xdotool', ['mousemove', String(box.x + (box.width >> 1)), String(box.y + (box.height >> 1)),
    'click', '3']);
  await d.until('the tray menu', menu, 30000, 50);
  d.xtool(home.env, 'xdotool', ['key', 'Down', 'Down', 'Down', 'Return']);
  await app.page.waitForEvent('velto-open-settings');
  await d.waitForMapState(home.env, id, 'IsViewable');
  const [x, y] = await restingCentre(app.page, '#tab-files');

  // The user's first click, once the cursor watch has made the window take it.
  await app.page.withoutDriver(async () => {
    d.xtool(home.env, 'xdotool', ['mousemove', String(x), String(y)]);
    await d.until('the window to take clicks', () => JSON.stringify(inputShape(home, id)) === '[[0,0,1920,1080]]',
      30000, 20);
    d.xtool(home.env, 'xdotool', ['click', '1']);
  });
  await d.until('the Files & Plugins tab', () => app.page.execute('return activeSettingsTab;')
    .then((tab) => tab === 'files'));
  assert.equal(await app.page.execute('return document.getElementById("tab-files").getAttribute("aria-selected");'),
    'true');
  assert.deepEqual(d.toolkitFaults(app.program.lines), []);
});

// The pixels of a "data:image/bmp;base64," answer: {width, height, bytes, pixel(x, y)}.
function readBmp(url) {
  assert.ok(url.startsWith('data:image/bmp;base64,'), url.slice(0, 40));
  const file = Buffer.from(url.slice('data:image/bmp;base64,'.length), 'base64');
  assert.equal(file.toString('latin1', 0, 2), 'BM');
  const width = file.readInt32LE(18), height = -file.readInt32LE(22);
  assert.deepEqual([file.readUInt32LE(2), file.readUInt32LE(10), file.readUInt32LE(14), file.readUInt16LE(28)],
    [file.length, 54, 40, 32]);
  assert.equal(file.readUInt32LE(34), width * height * 4);
  const pixel = (x, y) => [...file.subarray(54 + (y * width + x) * 4, 58 + (y * width + x) * 4)];
  return { width, height, length: file.length, pixel };
}

function colours(bmp) {
  const seen = new Set();
  for (let y = 0; y < bmp.height; y++) for (let x = 0; x < bmp.width; x++) seen.add(bmp.pixel(x, y).join(','));
  return [...seen];
}

test('capture_region copies the root as a BMP data URL, tints to 16 x 16 and refuses sizes out of range',
  { timeout: 60000 }, async (t) => {
    const later = cleanup(t);
    const home = newHome(later);
    d.xtool(home.env, 'xsetroot', ['-solid', '#336699']);
    later(() => d.xtool(home.env, 'xsetroot', ['-solid', '#000000']));
    const app = await launch(later, home);
    // Hidden, so whatever the page draws stays out of the copies.
    await app.page.call('hide_app');
    const colour = '153,102,51,255';  // blue, green, red, 255

    let bmp = readBmp(await app.page.call('capture_region', { left: 100, top: 120, width: 64, height: 30 }));
    assert.deepEqual([bmp.width, bmp.height], [64, 30]);
    assert.deepEqual(colours(bmp), [colour]);

    // Off the screen's right edge the rest is black.
    bmp = readBmp(await app.page.call('capture_region', { left: 1900, top: 0, width: 40, height: 2, tint: null }));
    assert.deepEqual([bmp.width, bmp.pixel(19, 0).join(','), bmp.pixel(20, 1).join(',')], [40, colour, '0,0,0,255']);

    const tint = await app.page.call('capture_region', { left: 0, top: 0, width: 1000, height: 500, tint: true });
    assert.equal(tint.length, 1462);
    bmp = readBmp(tint);
    assert.deepEqual([bmp.width, bmp.height, bmp.length], [16, 16, 1078]);
    assert.deepEqual(colours(bmp), [colour]);

    for (const size of [{ width: 0, height: 10 }, { width: -5, height: 10 }, { width: 8192, height: 1954 },
      { width: 8193, height: 1, tint: true }]) {
      const answer = await app.page.invoke('capture_region', { left: 0, top: 0, ...size });
      assert.deepEqual(answer, { ok: false, error: 'Desktop snapshot dimensions are outside the supported range.' },
        JSON.stringify(size));
    }
    const missing = await app.page.invoke('capture_region', { left: 0, top: 0, width: 10 });
    assert.equal(missing.ok, false);
    assert.equal(typeof missing.error, 'string');
    assert.deepEqual((await app.page.call('desktop_status')).issues.map((issue) => issue.code), ['TRAY_UNAVAILABLE']);
  });
