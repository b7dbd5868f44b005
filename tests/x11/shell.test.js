// The desktop shell under Xvfb: window "main", the page under its policy,
// the page transport, the single-instance hand-over, closing, and the
// start-up failure paths. The page checks run in a build of the program
// that serves a small test page and writes the page's console to stderr.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');

const VELTO = path.join(d.BUILD, 'velto');
const FIXTURE = path.join(d.BUILD, 'tests', 'velto-page-fixture');

let display;
test.before(async () => {
  for (const file of [VELTO, FIXTURE]) assert.ok(fs.existsSync(file), `${file} is missing: run scripts/build first`);
  display = await d.startDisplay();
});
test.after(async () => {
  if (display) await display.stop();
});

function pageChecks(program, from = 0) {
  return program.lines.slice(from)
    .map((line) => /VELTO-CHECK (\{.*\})$/.exec(line))
    .filter(Boolean)
    .map((match) => JSON.parse(match[1]));
}

test('window "main" is frameless, transparent-capable, above the others and covers its monitor', async (t) => {
  const home = d.makeHome(display.display);
  const program = d.startProgram(VELTO, home.env);
  t.after(async () => { await program.stop(); home.remove(); });

  const id = await d.waitForWindow(home.env, 'Velto');
  const info = d.windowInfo(home.env, id);
  assert.deepEqual({ width: info.width, height: info.height, x: info.x, y: info.y, mapped: info.mapped },
    { width: 1920, height: 1080, x: 0, y: 0, mapped: 'IsViewable' });
  assert.equal(info.depth, 32);  // an RGBA visual: the page can be see-through
  const props = d.windowProperties(home.env, id);
  assert.match(props, /_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_ABOVE/);
  assert.doesNotMatch(props, /_NET_WM_STATE_SKIP_TASKBAR/);
  assert.match(props, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/);  // no decorations
  assert.match(props, /WM_CLASS\(STRING\) = "velto", "Velto"/);

  const second = d.startProgram(VELTO, home.env, ['--ignored', 'argument']);
  t.after(() => second.stop());
  assert.deepEqual(await second.waitForExit(), { code: 0, signal: null });
  assert.equal(d.visibleWindows(home.env, 'Velto').length, 1);
  assert.equal(program.child.exitCode, null);

  d.closeWindow(home.env, id);
  assert.deepEqual(await program.waitForExit(), { code: 0, signal: null });
});

test('the page loads under its policy and reaches the native side both ways', async (t) => {
  const home = d.makeHome(display.display);
  const program = d.startProgram(FIXTURE, home.env);
  t.after(async () => { await program.stop(); home.remove(); });

  await program.waitForLine(/VELTO-READY/);
  const checks = pageChecks(program);
  const failed = checks.filter((check) => !check.ok);
  assert.deepEqual(failed, []);
  assert.deepEqual(checks.map((check) => check.name), [
    'interface', 'native-bridge', 'inline-script-with-digest', 'script-without-digest-refused',
    'unknown-command', 'command-answer', 'argument-failure-is-text', 'failure-is-record', 'command-round-trip', 'subframe-refused', 'app-exit-refused', 'dialogs', 'new-window-refused',
    'event-round-trip', 'connect-policy', 'blob-worker', 'storage', 'navigation-away-refused',
  ]);
  assert.ok(program.lines.some((line) => /CONSOLE SECURITY ERROR Refused to execute a script/.test(line)));

  // A second start hands over: the running page hears velto-layout-changed.
  const second = d.startProgram(FIXTURE, home.env);
  t.after(() => second.stop());
  assert.deepEqual(await second.waitForExit(), { code: 0, signal: null });
  await program.waitForLine(/VELTO-EVENT velto-layout-changed \{"reset":false\}/);

  // The web process dies: the page is loaded again.
  const mark = program.lines.length;
  const [webProcess] = d.childProcesses(program.child.pid, 'WebKitWebProces');
  assert.ok(webProcess, 'the web process was found');
  process.kill(webProcess, 'SIGKILL');
  await program.waitForLine(/VELTO-READY/, 15000, mark);
  assert.deepEqual(pageChecks(program, mark).filter((check) => !check.ok), []);

  d.closeWindow(home.env, await d.waitForWindow(home.env, 'Velto'));
  assert.deepEqual(await program.waitForExit(), { code: 0, signal: null });

  // Local storage outlives the program: the second run sees the first runs' count.
  const again = d.startProgram(FIXTURE, home.env);
  t.after(() => again.stop());
  await again.waitForLine(/VELTO-READY/);
  const storage = pageChecks(again).find((check) => check.name === 'storage');
  assert.equal(storage.detail, '2');
  d.closeWindow(home.env, await d.waitForWindow(home.env, 'Velto'));
  assert.deepEqual(await again.waitForExit(), { code: 0, signal: null });
});

test('a start without a runtime folder does not hand over to a socket planted in its temporary folder', async (t) => {
  if (process.getuid() !== 0) return t.skip('needs root to act as another user');
  const home = d.makeHome(display.display);
  const { XDG_RUNTIME_DIR, ...env } = home.env;
  // The program's folder of the temporary folder was left open to all;
  // another user holds a lock file there that names their own socket.
  const folder = path.join(home.temporary, `com.sarn.desktop-${process.getuid()}`);
  fs.mkdirSync(folder);
  fs.chmodSync(folder, 0o777);
  fs.chmodSync(home.home, 0o711);
  fs.chmodSync(home.temporary, 0o711);
  const lock = path.join(folder, 'com.sarn.desktop.lock');
  const socket = path.join(folder, 'com.sarn.desktop.sock');
  const listen = "require('net').createServer((c) => { console.log('CONNECTED'); c.end(); })" +
    ".listen(process.argv[1], () => console.log('LISTENING'))";
  const stranger = d.startProgram('/usr/bin/setpriv', home.env, ['--reuid', '65534', '--regid', '65534',
    '--clear-groups', 'sh', '-c', 'printf %s "$1" > "$2" && exec flock "$2" node -e "$3" "$1"', 'sh',
    socket, lock, listen]);
  let program = null;
  t.after(async () => {
    if (program) await program.stop();
    await stranger.stop();
    home.remove();
  });
  await stranger.waitForLine(/^LISTENING$/);

  program = d.startProgram(VELTO, env);
  // A start that took the planted lock for a running instance's would end at once.
  const id = await d.until('window "Velto"', () => {
    assert.equal(program.child.exitCode, null, 'the start ended');
    return d.visibleWindows(env, 'Velto')[0];
  });
  assert.equal(fs.statSync(folder).mode & 0o7777, 0o700);
  assert.equal(fs.statSync(socket).uid, process.getuid());  // the program listens there itself
  d.closeWindow(env, id);
  assert.deepEqual(await program.waitForExit(), { code: 0, signal: null });
  await stranger.stop();
  assert.ok(!stranger.lines.includes('CONNECTED'), stranger.lines.join('\n'));
});

test('a facility that cannot start shows one message box, then exits 0', async (t) => {
  const home = d.makeHome(display.display);
  // The guard's lock can be opened neither in the config folder nor in the
  // runtime folder, nor in the temporary folder's that a start without
  // XDG_RUNTIME_DIR would use.
  fs.mkdirSync(path.join(home.env.XDG_CONFIG_HOME, 'com.sarn.desktop', 'com.sarn.desktop.lock'), { recursive: true });
  fs.mkdirSync(path.join(home.runtime, 'com.sarn.desktop.lock'));
  fs.mkdirSync(path.join(home.temporary, `com.sarn.desktop-${process.getuid()}`, 'com.sarn.desktop.lock'), { recursive: true, mode: 0o700 });
  const program = d.startProgram(VELTO, home.env);
  t.after(async () => { await program.stop(); home.remove(); });

  const box = await d.waitForWindow(home.env, 'Velto startup problem');
  assert.equal(d.visibleWindows(home.env, 'Velto').length, 0);
  // Written before the box shows; its pipe may be read a moment later.
  await program.waitForLine(/^Velto could not start: /);
  d.closeWindow(home.env, box);
  assert.deepEqual(await program.waitForExit(), { code: 0, signal: null });
});

test('a failed setup step ends with 101 and no message box', async (t) => {
  const home = d.makeHome(display.display);
  const blocker = path.join(home.home, 'not-a-folder');
  fs.writeFileSync(blocker, '');
  const program = d.startProgram(VELTO, { ...home.env, APPDATA: blocker });
  t.after(async () => { await program.stop(); home.remove(); });

  assert.deepEqual(await program.waitForExit(15000), { code: 101, signal: null });
  assert.ok(program.lines.some((line) => line.startsWith('Velto could not start: setting up the application failed')));
  assert.equal(d.visibleWindows(home.env, 'Velto startup problem').length, 0);
});

test('without a display the failure goes to the error stream only', async (t) => {
  const home = d.makeHome(display.display);
  const env = { ...home.env };
  delete env.DISPLAY;
  const program = d.startProgram(VELTO, env);
  t.after(async () => { await program.stop(); home.remove(); });
  assert.deepEqual(await program.waitForExit(), { code: 0, signal: null });
  assert.ok(program.lines.includes('Velto could not start: no X11 display could be opened'));
});
