// The real program's desktop integration under Xvfb with two RandR
// monitors: placement and next display, the display-layout watcher, the
// Ctrl+Alt+R shortcut, the desktop options and status, quitting and the
// output-folder picker. The tests drive the page through the test-only
// WebDriver hook (support/automated.js).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const d = require('./support/display');
const { startAutomated } = require('./support/automated');
const { attachDriver, freePort } = require('./support/webdriver');

const VELTO = path.join(d.BUILD, 'velto');
const PROBE = path.join(d.BUILD, 'tests', 'x11-probe');
const LEFT = { x: 0, y: 0, width: 960, height: 1080 };
const RIGHT = { x: 960, y: 0, width: 960, height: 1080 };

let display;
let xenv;
test.before(async () => {
  for (const file of [VELTO, PROBE]) assert.ok(fs.existsSync(file), `${file} is missing: run scripts/build first`);
  display = await d.startDisplay();
  xenv = { PATH: process.env.PATH, DISPLAY: display.display };
  d.xtool(xenv, 'xrandr', ['--setmonitor', '*LEFT-A', '960/254x1080/286+0+0', 'screen']);
  d.xtool(xenv, 'xrandr', ['--setmonitor', 'RIGHT-B', '960/254x1080/286+960+0', 'none']);
});
test.after(async () => {
  if (display) await display.stop();
});

const cleanup = d.cleanup;
const newHome = (later) => d.newHome(display.display, later);

async function launch(later, home, env = home.env) {
  const app = await startAutomated(VELTO, env);
  later(() => app.stop());
  return app;
}

function settingsFile(home) {
  return path.join(home.home, '.config', 'com.sarn.desktop', 'desktop-settings.json');
}

function readSettings(home) {
  return JSON.parse(fs.readFileSync(settingsFile(home), 'utf8'));
}

function geometry(home, id) {
  const { x, y, width, height } = d.windowInfo(home.env, id);
  return { x, y, width, height };
}

function waitForGeometry(home, id, expected, timeoutMs = 30000) {
  return d.until(`window at ${JSON.stringify(expected)}`,
    () => JSON.stringify(geometry(home, id)) === JSON.stringify(expected), timeoutMs, 50)
    .catch((error) => { throw new Error(`${error.message}; it is at ${JSON.stringify(geometry(home, id))}`); });
}

function key(home, ...args) {
  d.xtool(home.env, 'xdotool', args);
}

function trayHostPresent(env) {
  return d.xtool(env, PROBE, ['owner', '_NET_SYSTEM_TRAY_S0']).trim() !== '0x0';
}

async function startTrayHost(later, home) {
  const tray = d.startProgram('trayer', home.env, ['--edge', 'bottom', '--align', 'right', '--widthtype', 'request',
    '--height', '32']);
  later(() => tray.stop());
  await d.until('the tray host', () => trayHostPresent(home.env));
}

// The display-layout watcher's thread as /proc shows it: the program starts
// it last of the threads that keep its own name (the cursor watch comes
// before it). The program gives no other sign of its passes.
function layoutWatcher(pid) {
  let watcher = null;
  for (const tid of fs.readdirSync(`/proc/${pid}/task`).map(Number)) {
    const dir = `/proc/${pid}/task/${tid}`;
    try {
      const stat = fs.readFileSync(`${dir}/stat`, 'utf8');
      if (tid === pid || stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) !== 'velto') continue;
      if (watcher && watcher.tid > tid) continue;
      watcher = {
        tid,
        sleeping: /nanosleep/.test(fs.readFileSync(`${dir}/wchan`, 'utf8')),
        // Times it has been on a processor: once before its first sleep.
        runs: Number(fs.readFileSync(`${dir}/schedstat`, 'utf8').trim().split(' ')[2]),
      };
    } catch (error) {
      // the thread ended meanwhile
    }
  }
  return watcher;
}

// Resolves once the watcher has made its first pass (which only takes the
// layout in): its thread has woken from its first sleep and sleeps again.
function firstLayoutPass(pid) {
  return d.until('the display-layout watcher\'s first pass', () => {
    const watcher = layoutWatcher(pid);
    return watcher && watcher.sleeping && watcher.runs > 1;
  }, 30000, 50);
}

async function quit(app) {
  await app.page.invokeLater('quit_app');
  return app.program.waitForExit();
}

const recordShape = (value) => value && Object.keys(value).join(',') === 'code,message,time';

test('the window covers its monitor; next_display moves on, is remembered and restored at the next start',
  { timeout: 90000 }, async (t) => {
    const later = cleanup(t);
    const home = newHome(later);
    let app = await launch(later, home);
    let id = await d.waitForWindow(home.env, 'Velto');
    assert.deepEqual(geometry(home, id), LEFT);

    await app.page.record('velto-layout-changed');
    assert.deepEqual(await app.page.invoke('next_display'), { ok: true, value: null });
    await waitForGeometry(home, id, RIGHT);
    assert.equal(readSettings(home).preferredMonitor, 'RIGHT-B');
    await app.page.waitForEvent('velto-layout-changed');
    assert.deepEqual(await app.page.events(), [{ event: 'velto-layout-changed', payload: { reset: true } }]);

    // Round the list and back: LEFT-A, then RIGHT-B again.
    await app.page.call('next_display');
    await waitForGeometry(home, id, LEFT);
    assert.equal(readSettings(home).preferredMonitor, 'LEFT-A');
    await app.page.call('next_display');
    await waitForGeometry(home, id, RIGHT);

    // quit_app ends the process with 0.
    assert.deepEqual(await quit(app), { code: 0, signal: null });

    // The next start goes back to the stored monitor.
    app = await launch(later, home);
    id = await d.waitForWindow(home.env, 'Velto');
    await waitForGeometry(home, id, RIGHT);
    assert.deepEqual(await quit(app), { code: 0, signal: null });

    // A stored name that no longer exists: the current monitor, and the name stays.
    fs.writeFileSync(settingsFile(home), JSON.stringify({ ...readSettings(home), preferredMonitor: 'GONE-C' }));
    app = await launch(later, home);
    id = await d.waitForWindow(home.env, 'Velto');
    assert.deepEqual(geometry(home, id), LEFT);
    assert.equal(readSettings(home).preferredMonitor, 'GONE-C');
  });

test('removing a monitor re-places the window within 3 s; an unchanged layout sends no event for 10 s',
  { timeout: 60000 }, async (t) => {
    const later = cleanup(t);
    const home = newHome(later);
    later(() => d.xtool(xenv, 'xrandr', ['--setmonitor', 'RIGHT-B', '960/254x1080/286+960+0', 'none']));
    const app = await launch(later, home);
    const id = await d.waitForWindow(home.env, 'Velto');
    await app.page.call('next_display');
    await waitForGeometry(home, id, RIGHT);
    await app.page.record('velto-layout-changed');
    // The watcher's first pass only takes the layout in.
    await firstLayoutPass(app.program.child.pid);

    d.xtool(xenv, 'xrandr', ['--delmonitor', 'RIGHT-B']);
    // xrandr has ended, so the server has the monitor removed by now.
    const removed = Date.now();
    const event = await app.page.waitForEvent('velto-layout-changed');
    // Heard in the page within 3 s, by the page's clock reading.
    const [heard] = await app.page.arrivals('velto-layout-changed');
    assert.deepEqual(event.payload, { reset: false });
    assert.ok(heard - removed <= 3000, `re-placed after ${heard - removed} ms`);
    assert.deepEqual(geometry(home, id), LEFT);
    assert.equal(d.mapState(home.env, id), 'IsViewable');

    // Five passes or so over an unchanged layout, timed by the page's clock.
    await app.page.clearEvents();
    await app.page.pageTime(10000);
    assert.deepEqual(await app.page.events(), []);

    // A panel takes the bottom 40 pixels: the work area changes, and the
    // window is re-placed (it still covers the whole monitor).
    later(() => d.xtool(xenv, 'xprop', ['-root', '-remove', '_NET_WORKAREA']));
    d.xtool(xenv, 'xprop', ['-root', '-f', '_NET_WORKAREA', '32c', '-set', '_NET_WORKAREA', '0, 0, 1920, 1040']);
    assert.deepEqual((await app.page.waitForEvent('velto-layout-changed', 3500)).payload, { reset: false });
    assert.deepEqual(geometry(home, id), LEFT);
  });

test('with no monitor flagged primary, a window whose monitor is removed comes back on the nearest one',
  { timeout: 60000 }, async (t) => {
    const later = cleanup(t);
    const home = newHome(later);
    // Many X servers flag no monitor as primary until one is set.
    const leftA = (flag) => {
      d.xtool(xenv, 'xrandr', ['--delmonitor', 'LEFT-A']);
      d.xtool(xenv, 'xrandr', ['--setmonitor', `${flag}LEFT-A`, '960/254x1080/286+0+0', 'screen']);
    };
    leftA('');
    later(() => {
      leftA('*');
      d.xtool(xenv, 'xrandr', ['--setmonitor', 'RIGHT-B', '960/254x1080/286+960+0', 'none']);
    });
    assert.equal(d.xtool(xenv, 'xrandr', ['--listmonitors']).includes('*'), false);
    const app = await launch(later, home);
    const id = await d.waitForWindow(home.env, 'Velto');
    assert.deepEqual(geometry(home, id), LEFT);
    await app.page.call('next_display');
    await waitForGeometry(home, id, RIGHT);

    d.xtool(xenv, 'xrandr', ['--delmonitor', 'RIGHT-B']);
    await app.page.call('reset_position');
    await waitForGeometry(home, id, LEFT);
  });

test('Ctrl+Alt+R hides and shows the window, held keys toggle once, and a second start shows it',
  { timeout: 60000 }, async (t) => {
    const later = cleanup(t);
    const home = newHome(later);
    const app = await launch(later, home);
    const id = await d.waitForWindow(home.env, 'Velto');
    assert.equal((await app.page.call('desktop_status')).shortcutRegistered, true);

    key(home, 'key', 'ctrl+alt+r');
    await d.waitForMapState(home.env, id, 'IsUnMapped');
    key(home, 'key', 'ctrl+alt+r');
    await d.waitForMapState(home.env, id, 'IsViewable');
    key(home, 'key', 'ctrl+alt+r');
    await d.waitForMapState(home.env, id, 'IsUnMapped');

    // Held for a second the key repeats; only the first press counts. Each
    // showing tells the page, so one event means one toggle.
    await app.page.record('velto-layout-changed');
    key(home, 'keydown', 'ctrl+alt+r');
    await d.waitForMapState(home.env, id, 'IsViewable');
    // Held for a second of the page's clock, looked at every 100 ms or so.
    let held = false;
    const holding = app.page.pageTime(1000).then(() => { held = true; });
    const states = [];
    while (!held) {
      states.push(d.mapState(home.env, id));
      await Promise.race([holding, d.sleep(100)]);
    }
    key(home, 'keyup', 'ctrl+alt+r');
    await app.page.waitForEvent('velto-layout-changed');
    // Nothing more comes of the release within 300 ms of the page's clock.
    await app.page.pageTime(300);
    assert.ok(states.length > 0 && states.every((state) => state === 'IsViewable'), states.join());
    assert.equal(d.mapState(home.env, id), 'IsViewable');
    assert.equal((await app.page.events('velto-layout-changed')).length, 1);

    // The single-instance hand-over shows the hidden window again.
    key(home, 'key', 'ctrl+alt+r');
    await d.waitForMapState(home.env, id, 'IsUnMapped');
    await app.page.clearEvents();
    const second = d.startProgram(VELTO, home.env);
    later(() => second.stop());
    assert.deepEqual(await second.waitForExit(), { code: 0, signal: null });
    await d.waitForMapState(home.env, id, 'IsViewable');
    assert.deepEqual((await app.page.waitForEvent('velto-layout-changed')).payload, { reset: false });

    // The layout puts R on another key: the grab follows it.
    const keymap = d.xtool(xenv, 'xmodmap', ['-pke']).split('\n');
    const line = (code) => keymap.find((entry) => new RegExp(`^keycode +${code} =`).test(entry));
    const [rKey, spare] = [line(27), line(250)];
    assert.match(rKey, /= r R/);
    later(() => d.xtool(xenv, 'xmodmap', ['-e', rKey, '-e', spare]));
    d.xtool(xenv, 'xmodmap', ['-e', 'keycode 27 = x X', '-e', 'keycode 250 = r R']);
    await d.until('the shortcut on its new key', async () => {
      key(home, 'key', 'ctrl+alt+r');
      return d.waitForMapState(home.env, id, 'IsUnMapped', 1000).then(() => true, () => false);
    }, 10000, 0);
    key(home, 'key', 'ctrl+alt+r');
    await d.waitForMapState(home.env, id, 'IsViewable');

    // A start without a runtime folder (cron, su) finds the same instance.
    key(home, 'key', 'ctrl+alt+r');
    await d.waitForMapState(home.env, id, 'IsUnMapped');
    const { XDG_RUNTIME_DIR, ...withoutRuntime } = home.env;
    assert.ok(XDG_RUNTIME_DIR);
    const third = d.startProgram(VELTO, withoutRuntime);
    later(() => third.stop());
    assert.deepEqual(await third.waitForExit(), { code: 0, signal: null });
    await d.waitForMapState(home.env, id, 'IsViewable');
  });

test('a key release lost to the tray menu\'s grab does not swallow the next Ctrl+Alt+R', { timeout: 60000 },
  async (t) => {
    const later = cleanup(t);
    const home = newHome(later);
    await startTrayHost(later, home);
    // GTK on core input takes the keyboard for its menus with a core grab,
    // which replaces the shortcut's grab while the keys are down.
    await launch(later, home, { ...home.env, GDK_CORE_DEVICE_EVENTS: '1' });
    const id = await d.waitForWindow(home.env, 'Velto');
    const icon = await d.until('the tray icon', () => d.xtool(home.env, 'xdotool',
      ['search', '--onlyvisible', '--class', 'velto-tray']).trim().split('\n')[0]);
    const box = d.windowInfo(home.env, icon);
    const at = [String(box.x + Math.floor(box.width / 2)), String(box.y + Math.floor(box.height / 2))];
    // The menu is a window of the program's own class; the main window is
    // hidden meanwhile.
    const menuShown = () => {
      try {
        return d.xtool(home.env, 'xdotool', ['search', '--onlyvisible', '--class', '^velto$']).split('\n')
          .filter(Boolean).length > 0;
      } catch (error) {
        return false;  // xdotool fails when it finds none
      }
    };

    // The keys go down and hide the window; while they are down the menu
    // takes the keyboard, so their release goes to the menu.
    key(home, 'keydown', 'ctrl+alt+r');
    await d.waitForMapState(home.env, id, 'IsUnMapped');
    d.xtool(home.env, 'xdotool', ['mousemove', ...at, 'click', '3']);
    await d.until('the tray menu', menuShown, 30000, 50);
    key(home, 'keyup', 'ctrl+alt+r');
    key(home, 'key', 'Escape');
    await d.until('the tray menu closed', () => !menuShown(), 30000, 50);

    // The next press is a new one.
    key(home, 'key', 'ctrl+alt+r');
    await d.waitForMapState(home.env, id, 'IsViewable');
    key(home, 'key', 'ctrl+alt+r');
    await d.waitForMapState(home.env, id, 'IsUnMapped');
  });

test('a shortcut held by another client: SHORTCUT_UNAVAILABLE, and switching it through set_desktop_option',
  { timeout: 60000 }, async (t) => {
    const later = cleanup(t);
    const home = newHome(later);
    const grabber = d.startProgram(PROBE, home.env, ['grab-shortcut']);
    later(() => grabber.stop());
    await grabber.waitForLine(/^GRABBED$/);
    // A tray host, so the shortcut's issue is the last one of start-up.
    await startTrayHost(later, home);

    const app = await launch(later, home);
    const id = await d.waitForWindow(home.env, 'Velto');
    let status = await app.page.call('desktop_status');
    assert.equal(status.issues.at(-1).code, 'SHORTCUT_UNAVAILABLE');
    assert.equal(status.issues.at(-1).message, 'Ctrl+Alt+R is already used by another app. Use Velto\'s tray menu instead.');
    assert.equal(status.issues.some((issue) => issue.code === 'TRAY_UNAVAILABLE'), false);
    assert.equal(status.shortcutEnabled, true);
    assert.equal(status.shortcutRegistered, false);

    // Still held elsewhere: the switch fails, is logged, and saves nothing.
    const before = fs.readFileSync(settingsFile(home), 'utf8');
    const refused = await app.page.invoke('set_desktop_option', { key: 'shortcut', enabled: true });
    assert.equal(refused.ok, false);
    assert.equal(refused.error.code, 'SHORTCUT_CHANGE');
    assert.ok(recordShape(refused.error));
    assert.equal((await app.page.call('desktop_status')).issues.at(-1).code, 'SHORTCUT_CHANGE');
    assert.equal(fs.readFileSync(settingsFile(home), 'utf8'), before);

    await grabber.stop();
    status = await app.page.call('set_desktop_option', { key: 'shortcut', enabled: true });
    assert.equal(status.shortcutRegistered, true);
    key(home, 'key', 'ctrl+alt+r');
    await d.waitForMapState(home.env, id, 'IsUnMapped');
    key(home, 'key', 'ctrl+alt+r');
    await d.waitForMapState(home.env, id, 'IsViewable');

    status = await app.page.call('set_desktop_option', { key: 'shortcut', enabled: false });
    assert.deepEqual([status.shortcutEnabled, status.shortcutRegistered], [false, false]);
    assert.equal(readSettings(home).shortcut, false);
    key(home, 'key', 'ctrl+alt+r');
    // Nothing within 400 ms of the program's page clock.
    await app.page.pageTime(400);
    assert.equal(d.mapState(home.env, id), 'IsViewable');

    status = await app.page.call('set_desktop_option', { key: 'shortcut', enabled: true });
    assert.deepEqual([status.shortcutEnabled, status.shortcutRegistered], [true, true]);
    assert.equal(readSettings(home).shortcut, true);
    key(home, 'key', 'ctrl+alt+r');
    await d.waitForMapState(home.env, id, 'IsUnMapped');
  });

test('desktop options: start at login, an unknown key, and a settings write that fails', { timeout: 60000 },
  async (t) => {
    const later = cleanup(t);
    const home = newHome(later);
    const app = await launch(later, home);
    const id = await d.waitForWindow(home.env, 'Velto');
    const entry = path.join(home.home, '.config', 'autostart', 'Velto.desktop');
    const settingsBefore = fs.readFileSync(settingsFile(home), 'utf8');

    let status = await app.page.call('set_desktop_option', { key: 'startup', enabled: true });
    assert.equal(status.startup, true);
    assert.equal(fs.readFileSync(entry, 'utf8'),
      `[Desktop Entry]\nType=Application\nName=Velto\nExec="${fs.realpathSync(VELTO)}"\n`);
    status = await app.page.call('set_desktop_option', { key: 'startup', enabled: false });
    assert.equal(status.startup, false);
    assert.equal(fs.existsSync(entry), false);
    assert.equal(fs.readFileSync(settingsFile(home), 'utf8'), settingsBefore);

    for (const wrong of ['Startup', 'startup ', 'theme']) {
      const answer = await app.page.invoke('set_desktop_option', { key: wrong, enabled: true });
      assert.equal(answer.ok, false);
      assert.deepEqual([answer.error.code, answer.error.message], ['INVALID_OPTION', 'This desktop option is not supported.']);
      assert.ok(recordShape(answer.error));
      assert.equal((await app.page.call('desktop_status')).issues.at(-1).code, 'INVALID_OPTION');
    }
    const logged = (await app.page.call('desktop_status')).issues.length;

    // The settings file cannot be replaced (a folder holds its name): the
    // switch is undone and the shortcut still works.
    fs.rmSync(settingsFile(home));
    fs.mkdirSync(settingsFile(home));
    const failed = await app.page.invoke('set_desktop_option', { key: 'shortcut', enabled: false });
    assert.equal(failed.ok, false);
    assert.equal(failed.error.code, 'SETTINGS_WRITE');
    assert.ok(recordShape(failed.error));
    status = await app.page.call('desktop_status');
    assert.deepEqual([status.shortcutEnabled, status.shortcutRegistered], [true, true]);
    assert.equal(status.issues.length, logged);
    key(home, 'key', 'ctrl+alt+r');
    await d.waitForMapState(home.env, id, 'IsUnMapped');
  });

test('desktop_status and system_resources answer real figures with their keys in ascending order',
  { timeout: 60000 }, async (t) => {
    const later = cleanup(t);
    const home = newHome(later);
    const app = await launch(later, home);
    await d.waitForWindow(home.env, 'Velto');

    const status = await app.page.call('desktop_status');
    const keys = Object.keys(status);
    assert.deepEqual(keys, [...keys].sort());
    const folder = path.join(home.home, 'Documents', 'Velto', 'Outputs');
    assert.deepEqual({ ...status, issues: status.issues.map((issue) => issue.code) }, {
      architecture: os.machine(),
      displayCount: 2,
      folder,
      issues: ['TRAY_UNAVAILABLE'],
      platform: 'linux',
      shortcut: 'Ctrl+Alt+R',
      shortcutEnabled: true,
      shortcutRegistered: true,
      startup: false,
      updatesConfigured: false,
      version: require('../../package.json').version,
    });
    assert.ok(status.issues.every(recordShape));
    assert.ok(fs.statSync(folder).isDirectory());

    const resources = await app.page.call('system_resources');
    assert.deepEqual(Object.keys(resources), ['availableMb', 'cores', 'totalMb']);
    const meminfo = fs.readFileSync('/proc/meminfo', 'utf8');
    const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(meminfo)[1]);
    assert.equal(resources.totalMb, Math.floor(kib('MemTotal') / 1024));
    assert.ok(Math.abs(resources.availableMb - Math.floor(kib('MemAvailable') / 1024)) < 512, JSON.stringify(resources));
    assert.equal(resources.cores, Number(d.xtool(home.env, 'getconf', ['_NPROCESSORS_ONLN'])));
  });

test('choose_output_folder with the real picker: a chosen folder is checked and stored, cancel changes nothing',
  { timeout: 60000 }, async (t) => {
    const later = cleanup(t);
    const home = newHome(later);
    const app = await launch(later, home);
    await d.waitForWindow(home.env, 'Velto');
    const title = 'Choose Velto output folder';
    const chosen = path.join(home.home, 'My Outputs $1');
    fs.mkdirSync(chosen);

    let call = await app.page.start('choose_output_folder');
    let box = await d.waitForWindow(home.env, title);
    key(home, 'windowfocus', '--sync', box);
    // The dialog handles its keys in order: Ctrl+L shows and focuses the
    // location entry before the typed path reaches it.
    key(home, 'key', '--clearmodifiers', 'ctrl+l');
    key(home, 'type', '--delay', '5', `${chosen}/`);
    key(home, 'key', 'Return');
    assert.deepEqual(await app.page.settled(call), { ok: true, value: chosen });
    assert.equal(readSettings(home).folder, chosen);
    assert.equal((await app.page.call('desktop_status')).folder, chosen);
    assert.deepEqual(fs.readdirSync(chosen), []);  // the write probe was removed

    const settings = fs.readFileSync(settingsFile(home), 'utf8');
    const issues = (await app.page.call('desktop_status')).issues.length;
    call = await app.page.start('choose_output_folder');
    box = await d.waitForWindow(home.env, title);
    key(home, 'windowfocus', '--sync', box);
    key(home, 'key', 'Escape');
    assert.deepEqual(await app.page.settled(call), { ok: true, value: null });
    assert.equal(fs.readFileSync(settingsFile(home), 'utf8'), settings);
    assert.equal((await app.page.call('desktop_status')).issues.length, issues);
    assert.equal(d.visibleWindows(home.env, title).length, 0);
  });

test('without VELTO_TEST_AUTOMATION no driver can attach', { timeout: 30000 }, async (t) => {
  const later = cleanup(t);
  const home = newHome(later);
  const inspector = await freePort();
  const program = d.startProgram(VELTO, { ...home.env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` });
  later(() => program.stop());
  await d.waitForWindow(home.env, 'Velto');
  await assert.rejects(attachDriver(inspector, home.env, 5000));
});
