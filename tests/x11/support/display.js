// Helpers of the display tests: an Xvfb of their own, the program started
// in a throwaway home, and small X11 queries. Each helper stops only the
// processes it started.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const BUILD = process.env.VELTO_BUILD_DIR || path.join(ROOT, 'build');
const PROBE = path.join(BUILD, 'tests', 'x11-probe');

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// `promise`, or a failure with `message` after `ms`; the timer never
// outlives it (a pending one would hold the test process open).
function within(promise, ms, message) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(message)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

async function until(what, probe, timeoutMs = 30000, stepMs = 100) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(stepMs);
  }
}

// Starts `Xvfb -displayfd` and resolves with {display, stop}. The server
// keeps its state (monitors, root colour) when its last client leaves.
function startDisplay(size = '1920x1080x24') {
  return new Promise((resolve, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', size, '-nolisten', 'tcp', '-noreset'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 60000);
    xvfb.on('error', reject);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (!text.includes('\n')) return;
      clearTimeout(timer);
      const display = `:${text.trim()}`;
      resolve({
        display,
        stop: () => new Promise((done) => {
          if (xvfb.exitCode !== null) return done();
          xvfb.once('exit', () => done());
          xvfb.kill('SIGTERM');
        }),
      });
    });
  });
}

// One X server for all the tests of a file (node's test module `test`):
// started before the first, once the `required` files exist, and stopped
// after the last. `name` is its display name once it runs.
function displayForFile(test, required = []) {
  const screen = { server: null, get name() { return this.server && this.server.display; } };
  test.before(async () => {
    for (const file of required) {
      if (!fs.existsSync(file)) throw new Error(`${file} is missing: run scripts/build first`);
    }
    screen.server = await startDisplay();
  });
  test.after(async () => {
    if (screen.server) await screen.server.stop();
  });
  return screen;
}

// A fresh home with XDG folders, and the environment to run the program in it.
function makeHome(display) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-x11-'));
  const runtime = path.join(home, 'run');
  fs.mkdirSync(runtime, { mode: 0o700 });
  // The program's own temporary folder (a start without XDG_RUNTIME_DIR keeps
  // its guard there), so that programs of tests run side by side never meet.
  const temporary = path.join(home, 'tmp');
  fs.mkdirSync(temporary, { mode: 0o700 });
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    TMPDIR: temporary,
    DISPLAY: display,
    XDG_RUNTIME_DIR: runtime,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    // WebKit and GTK would otherwise start session daemons that outlive the test.
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
    NO_AT_BRIDGE: '1',
    // Without a session bus, GTK's settings would warn on every change.
    GSETTINGS_BACKEND: 'memory',
  };
  // The program's WebKit children may still be writing their caches for a moment.
  const remove = () => fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  return { home, runtime, temporary, env, remove };
}

// True while a process of the group `pgid` lives.
function groupAlive(pgid) {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch (error) {
    return error.code !== 'ESRCH';
  }
}

// GLib's log lines of GTK, GDK and GLib itself (and of code without a log
// domain) at the levels that mean a fault: a critical is a broken
// precondition (the call did nothing), a warning a misuse.
const TOOLKIT_FAULT = /^\([^():]+:\d+\): (?:(?:Gtk|Gdk|GdkPixbuf|GLib|GLib-GObject|GLib-GIO)-)?(?:CRITICAL|WARNING) \*\*/;

function toolkitFaults(lines) {
  return lines.filter((line) => TOOLKIT_FAULT.test(line));
}

// The program under test, from any build folder (build/, build-standin/),
// and its build with a test page.
function isVelto(file) {
  return ['velto', 'velto-page-fixture'].includes(path.basename(file));
}

// Starts a program in a process group of its own; collects its output and
// error streams as lines. With `input`, its standard input is a pipe
// (child.stdin). For Velto itself, stop() fails once its output holds a
// toolkit fault (toolkitFaults), so every test that runs it checks that.
function startProgram(file, env, args = [], { input = false } = {}) {
  const child = spawn(file, args, { env, stdio: [input ? 'pipe' : 'ignore', 'pipe', 'pipe'], detached: true });
  const lines = [];
  // Each stream keeps its own unfinished line; a stream that ends gives it up.
  const collect = (stream) => new Promise((resolve) => {
    let partial = '';
    stream.on('data', (chunk) => {
      partial += chunk;
      const parts = partial.split('\n');
      partial = parts.pop();
      lines.push(...parts);
    });
    stream.on('close', () => {
      if (partial) lines.push(partial);
      resolve();
    });
  });
  const drained = Promise.all([collect(child.stdout), collect(child.stderr)]);
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const killGroup = () => {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch (error) {
      // the group is gone
    }
  };
  let checked = false;
  const checkFaults = () => {
    if (checked || !isVelto(file)) return;
    checked = true;
    const faults = toolkitFaults(lines);
    if (faults.length) throw new Error(`${path.basename(file)} logged toolkit faults:\n${faults.join('\n')}`);
  };
  return {
    child,
    lines,
    exited,
    waitForLine: (pattern, timeoutMs = 30000, from = 0) =>
      until(`a line matching ${pattern}`, () => lines.slice(from).find((line) => pattern.test(line)), timeoutMs),
    waitForExit: (timeoutMs = 30000) => within(exited, timeoutMs, `${path.basename(file)} did not end`),
    // Ends the program and what it started (WebKit's processes), which
    // would otherwise hold its output pipes and its caches for a while,
    // also after the program itself has ended. Then its whole output is in.
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) {
        killGroup();
        await exited;
      }
      killGroup();
      await until('the program\'s processes to end', () => !groupAlive(child.pid), 30000, 20);
      await within(drained, 30000, `the output of ${path.basename(file)} did not end`);
      checkFaults();
    },
  };
}

function x11(env, program, args) {
  try {
    return execFileSync(program, args, { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (error) {
    return '';
  }
}

// The mapped windows whose name is exactly `name`.
function visibleWindows(env, name) {
  return x11(env, 'xdotool', ['search', '--onlyvisible', '--name', `^${name}$`]).split('\n').filter(Boolean);
}

// The windows whose class matches the pattern `className`: the mapped
// ones, or all with `mapped` false.
function windowsOfClass(env, className, { mapped = true } = {}) {
  return x11(env, 'xdotool', ['search', ...(mapped ? ['--onlyvisible'] : []), '--class', className])
    .split('\n').filter(Boolean);
}

function waitForWindow(env, name, timeoutMs = 30000) {
  return until(`window "${name}"`, () => visibleWindows(env, name)[0], timeoutMs);
}

function windowInfo(env, id) {
  const text = x11(env, 'xwininfo', ['-id', id]);
  const field = (label) => {
    const match = new RegExp(`${label}:\\s+(\\S+)`).exec(text);
    return match ? match[1] : null;
  };
  return {
    x: Number(field('Absolute upper-left X')),
    y: Number(field('Absolute upper-left Y')),
    width: Number(field('Width')),
    height: Number(field('Height')),
    depth: Number(field('Depth')),
    mapped: field('Map State'),
  };
}

function windowProperties(env, id) {
  return x11(env, 'xprop', ['-id', id]);
}

// Runs an X11 tool and answers its output; throws when it fails.
function xtool(env, program, args) {
  return execFileSync(program, args, { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

function mapState(env, id) {
  return windowInfo(env, id).mapped;
}

function waitForMapState(env, id, state, timeoutMs = 30000) {
  return until(`window ${id} ${state}`, () => mapState(env, id) === state, timeoutMs, 50);
}

// The rectangles of a window's input shape: the whole window when it takes
// clicks, none while they pass through it.
function inputShape(env, id) {
  return xtool(env, PROBE, ['shape', id, 'input']).trim().split('\n').slice(1)
    .map((row) => row.split(' ').map(Number));
}

// The mapped tooltip windows (GTK shows a tooltip in a top-level window of
// the tooltip type): [{id, x, y, width, height}].
function tooltipWindows(env) {
  return xtool(env, PROBE, ['tooltips']).trim().split('\n').filter(Boolean).map((row) => {
    const [id, x, y, width, height] = row.split(' ');
    return { id, x: Number(x), y: Number(y), width: Number(width), height: Number(height) };
  });
}

// True while the window takes the pointer at the screen point (x, y): its
// input shape takes clicks and its bounding shape, which a compositor lifts,
// shows that point. Without a compositor a part the bounding shape adds
// shows, and so takes clicks, only once the page has painted it.
function takesPointerAt(env, id, x, y) {
  if (!inputShape(env, id).length) return false;
  const [head, ...rows] = xtool(env, PROBE, ['shape', id]).trim().split('\n');
  if (head !== 'SHAPED 1') return true;
  const origin = windowInfo(env, id);
  return rows.filter(Boolean).map((row) => row.split(' ').map(Number)).some(([left, top, width, height]) =>
    x >= origin.x + left && x < origin.x + left + width && y >= origin.y + top && y < origin.y + top + height);
}

function closeWindow(env, id) {
  execFileSync(path.join(BUILD, 'tests', 'x11-close-window'), [id], { env });
}

// Process ids of the program's WebKit children with the given name prefix.
function childProcesses(pid, prefix) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const match = /^\d+ \((.*)\) \S (\d+)/.exec(stat);
      if (match && Number(match[2]) === pid && match[1].startsWith(prefix)) found.push(Number(entry));
    } catch (error) {
      // gone meanwhile
    }
  }
  return found;
}

// Resolves once a compositing manager owns the screen's selection, which is
// what GDK (and so the program) reads as "composited".
function waitForCompositor(env) {
  return until('the compositor', () => xtool(env, PROBE, ['owner', '_NET_WM_CM_S0']).trim() !== '0x0');
}

// Starts xcompmgr on the display, so that transparent pixels show what is
// below them; resolves with a stop function once it composites.
async function startCompositor(env) {
  const child = spawn('xcompmgr', [], { env, stdio: 'ignore' });
  const exited = new Promise((done) => {
    child.once('exit', done);
    child.once('error', done);
  });
  await waitForCompositor(env);
  return async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await Promise.race([exited, sleep(3000)]);
  };
}

// The window manager that runs the screen: the name on the window that
// _NET_SUPPORTING_WM_CHECK on the root names; '' when none runs (a manager
// that ended leaves the property naming a window that is gone).
function windowManagerName(env) {
  const check = /window id # (0x[0-9a-f]+)/.exec(x11(env, 'xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']));
  if (!check) return '';
  const name = /_NET_WM_NAME\(UTF8_STRING\) = "(.*)"/.exec(x11(env, 'xprop', ['-id', check[1], '_NET_WM_NAME']));
  return name ? name[1] : '';
}

// Starts openbox, a reparenting window manager, on the display; resolves
// with its stop function once it manages the screen. Its configuration
// comes from the home in `env` (none there: Debian's defaults).
async function startWindowManager(env) {
  const child = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  const exited = new Promise((done) => {
    child.once('exit', done);
    child.once('error', done);
  });
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await exited;
    await until('openbox to let go of the screen', () => windowManagerName(env) === '');
  };
  try {
    await until('openbox', () => {
      if (child.exitCode !== null) throw new Error(`openbox ended with ${child.exitCode}`);
      return windowManagerName(env) === 'Openbox';
    });
  } catch (error) {
    await stop();
    throw error;
  }
  return stop;
}

// The managed windows from the bottom of the stack to the top, as the
// window manager lists them.
function stackingOrder(env) {
  const match = /# (.*)$/.exec(x11(env, 'xprop', ['-root', '_NET_CLIENT_LIST_STACKING']).trim());
  return match ? match[1].split(', ').map((id) => Number.parseInt(id, 16)) : [];
}

// The window that has the keyboard focus, as a number.
function focusedWindow(env) {
  const text = x11(env, 'xdotool', ['getwindowfocus']).trim();
  return text ? Number(text) : 0;
}

// A PNG of the whole screen (ImageMagick's import).
function screenshot(env, file) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  execFileSync('import', ['-window', 'root', file], { env, stdio: 'ignore' });
}

// Mean and standard deviation (0..1) of the screen's pixels in a rectangle.
function screenStats(env, { left, top, width, height }) {
  const text = x11(env, 'import', ['-window', 'root', '-crop', `${width}x${height}+${left}+${top}`,
    '-format', '%[fx:mean] %[fx:standard_deviation]', 'info:']);
  const [mean, deviation] = text.trim().split(/\s+/).map(Number);
  return { mean, deviation };
}

// Everything a test starts, stopped at its end in reverse order: returns
// the function that registers one more stop step.
// A step that fails does not keep the later ones from running; the first
// failure fails the test once all have run.
function cleanup(t) {
  const steps = [];
  t.after(async () => {
    let failure = null;
    for (const step of steps.reverse()) {
      try {
        await step();
      } catch (error) {
        failure = failure || error;
      }
    }
    if (failure) throw failure;
  });
  return (step) => steps.push(step);
}

// A fresh home on `display`, removed when the test ends.
function newHome(display, later) {
  const home = makeHome(display);
  later(() => home.remove());
  return home;
}

module.exports = {
  BUILD, ROOT, PROBE, sleep, within, until, startDisplay, makeHome, startProgram, toolkitFaults, visibleWindows,
  windowsOfClass, waitForWindow,
  windowInfo, windowProperties, inputShape, takesPointerAt, tooltipWindows, closeWindow, childProcesses, xtool,
  mapState, waitForMapState,
  waitForCompositor, startCompositor, screenshot, screenStats, cleanup, newHome,
  windowManagerName, startWindowManager, stackingOrder, focusedWindow, displayForFile,
};
