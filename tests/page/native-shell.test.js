// The page bridge (dist/app/native-shell.js) over the shell's injected
// interface script, with a fake native side behind the message handler.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');

const ROOT = path.resolve(__dirname, '..', '..');
const INTERFACE = fs.readFileSync(path.join(ROOT, 'shell', 'page', 'shell-interface.js'), 'utf8');
const BRIDGE = fs.readFileSync(path.join(ROOT, 'dist', 'app', 'native-shell.js'), 'utf8');
const PAGE = '<!doctype html><html><body><main class="desktop" aria-label="Desktop"></main></body></html>';

// A native side that answers commands from `commands` (name → function of
// args giving a value, or throwing {reject}) and serves event operations.
function fakeNative(commands) {
  const sent = [];
  let nextId = 1;
  let window;
  const reply = (ok, value) => JSON.stringify(ok ? { ok, value } : { ok, error: value });
  const postMessage = (text) => {
    // The shell writes its frame key over the placeholder the script carries.
    assert.ok(text.startsWith('@VELTO_FRAME_KEY@'), text);
    const message = JSON.parse(text.slice('@VELTO_FRAME_KEY@'.length));
    sent.push(message);
    if (message.kind === 'op') {
      if (message.op === 'event|listen') return Promise.resolve(reply(true, nextId++));
      if (message.op === 'event|unlisten') return Promise.resolve(reply(true, null));
      if (message.op === 'event|emit') {
        setTimeout(() => window.__VELTO_SHELL_INTERNALS__.dispatch({
          event: message.args.event, payload: message.args.payload === undefined ? null : message.args.payload,
        }));
        return Promise.resolve(reply(true, null));
      }
      return Promise.resolve(reply(false, `${message.op} not allowed.`));
    }
    const body = commands[message.name];
    if (!body) return Promise.resolve(reply(false, `Command ${message.name} not found`));
    return Promise.resolve().then(() => body(message.args)).then(
      (value) => reply(true, value === undefined ? null : value),
      (error) => reply(false, error.reject));
  };
  return { sent, attach(win) { window = win; win.webkit = { messageHandlers: { velto: { postMessage } } }; } };
}

function page({ native = null, inject = true } = {}) {
  const dom = new JSDOM(PAGE, { runScripts: 'outside-only' });
  const win = dom.window;
  const logs = [];
  win.console.error = (...args) => logs.push(['error', ...args]);
  win.console.warn = (...args) => logs.push(['warn', ...args]);
  if (native) native.attach(win);
  if (inject) win.eval(INTERFACE);
  win.eval(BRIDGE);
  return { win, logs, bridge: win.VeltoNative };
}

const commandsOf = (native) => native.sent.filter((m) => m.kind === 'command');
// Objects of the page's realm compared by value.
const plain = (value) => JSON.parse(JSON.stringify(value));
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

test('outside the desktop program every member answers harmlessly', async () => {
  const { win, logs, bridge } = page({ inject: false });
  assert.equal(bridge.isNative, false);
  assert.ok(Object.isFrozen(bridge));
  await assert.rejects(bridge.invoke('desktop_status'), (error) => {
    assert.deepEqual(Object.keys(error), ['code', 'message']);
    assert.equal(error.code, 'DESKTOP_REQUIRED');
    assert.equal(error.message, 'Open the installed Velto app to use this feature.');
    return true;
  });
  assert.equal(await bridge.setHitRegions([{ kind: 'circle' }]), false);
  assert.equal(await bridge.captureRegion({ left: 0, top: 0, width: 1, height: 1 }), null);
  assert.equal(await bridge.quit(), false);
  const unlisten = await bridge.listen('velto-open-about', () => {});
  assert.equal(typeof unlisten, 'function');
  assert.equal(win.document.documentElement.classList.contains('velto-native'), false);
  assert.deepEqual(logs, []);
});

test('inside, the page is marked and invoke passes answers and failures through unchanged', async () => {
  const record = { code: 'OUTPUT_WRITE', message: 'No.', time: 7 };
  const native = fakeNative({
    desktop_status: () => ({ version: '0.1.50' }),
    save_dxf: () => { throw { reject: record }; },
    set_desktop_option: () => { throw { reject: 'invalid args `enabled` for command `set_desktop_option`' }; },
    hide_app: () => null,
  });
  const { win, bridge } = page({ native });
  assert.equal(bridge.isNative, true);
  assert.ok(win.document.documentElement.classList.contains('velto-native'));
  assert.equal(win.document.querySelector('main.desktop').getAttribute('aria-label'), 'Velto desktop overlay');

  assert.deepEqual(plain(await bridge.invoke('desktop_status')), { version: '0.1.50' });
  assert.deepEqual(commandsOf(native)[0], { kind: 'command', name: 'desktop_status', args: {} });
  assert.equal(await bridge.invoke('hide_app', {}), null);
  await assert.rejects(bridge.invoke('save_dxf', { name: 'a.png', content: 'x' }), (error) => {
    assert.ok(!(error instanceof Error));  // a plain object, as the native side sent it
    assert.deepEqual(plain(error), record);
    return true;
  });
  await assert.rejects(bridge.invoke('set_desktop_option', { key: 'shortcut' }),
    (error) => typeof error === 'string' && error.includes('enabled'));
  await assert.rejects(bridge.invoke('Desktop_status'), (error) => error === 'Command Desktop_status not found');
});

test('listen hands the handler the payload alone', async () => {
  const native = fakeNative({});
  const { win, bridge } = page({ native });
  const seen = [];
  await bridge.listen('velto-layout-changed', (payload) => seen.push(['layout', payload]));
  await bridge.listen('velto-open-about', (payload) => seen.push(['about', payload]));
  win.__VELTO_SHELL_INTERNALS__.dispatch({ event: 'velto-layout-changed', payload: { reset: true } });
  win.__VELTO_SHELL_INTERNALS__.dispatch({ event: 'velto-open-about', payload: null });
  win.__VELTO_SHELL_INTERNALS__.dispatch({ event: 'velto-unrelated', payload: 1 });
  assert.deepEqual(JSON.parse(JSON.stringify(seen)), [['layout', { reset: true }], ['about', null]]);
});

// A native side whose set_hit_regions answers only when the test says so.
function regionNative() {
  const calls = [];
  const native = fakeNative({
    set_hit_regions: (args) => new Promise((resolve, reject) => calls.push({ args, resolve, reject })),
  });
  return { native, calls };
}

test('hit-region lists collapse to the newest while one is in flight', async () => {
  const { native, calls } = regionNative();
  const { bridge } = page({ native });
  const first = bridge.setHitRegions([{ kind: 'circle', left: 1 }]);
  await tick();
  assert.equal(calls.length, 1);
  const second = bridge.setHitRegions([{ kind: 'circle', left: 2 }]);
  bridge.setHitRegions([{ kind: 'circle', left: 3 }]);
  const fourth = bridge.setHitRegions([{ kind: 'circle', left: 4 }]);
  assert.equal(second, first);  // the running sequence's promise
  assert.equal(fourth, first);
  calls[0].resolve(null);
  await tick(); await tick();
  assert.equal(calls.length, 2);
  assert.deepEqual(calls[1].args.regions, [{ kind: 'circle', left: 4 }]);
  calls[1].resolve(null);
  assert.equal(await first, true);
  assert.equal(commandsOf(native).length, 2);
});

test('an accepted list is not sent again until invalidated; a failed one is', async () => {
  const { native, calls } = regionNative();
  const { bridge, logs } = page({ native });
  const list = [{ kind: 'roundRect', left: 0, top: 0, width: 10, height: 10, radius: 17 }];
  const sent = bridge.setHitRegions(list);
  await tick();
  calls[0].resolve(null);
  assert.equal(await sent, true);

  assert.equal(await bridge.setHitRegions(JSON.parse(JSON.stringify(list))), true);
  assert.equal(calls.length, 1);  // equal text: skipped

  bridge.invalidateRegions();
  const again = bridge.setHitRegions(list);
  await tick();
  assert.equal(calls.length, 2);
  calls[1].reject({ reject: 'nope' });
  assert.equal(await again, false);
  assert.equal(logs[0][1], 'Velto could not update its desktop interaction region.');

  const retry = bridge.setHitRegions(list);  // the failed list was not remembered
  await tick();
  assert.equal(calls.length, 3);
  calls[2].resolve(null);
  assert.equal(await retry, true);
});

test('a list handed over while a sequence ends is still sent, once', async () => {
  // Hand the second list over after 0..12 microtasks, so some runs land in
  // the sequence's last turn and some after it ended.
  for (let turns = 0; turns <= 12; turns++) {
    const { native, calls } = regionNative();
    const { bridge } = page({ native });
    const first = bridge.setHitRegions([{ kind: 'circle', left: 1 }]);
    await tick();
    calls[0].resolve(null);
    for (let i = 0; i < turns; i++) await Promise.resolve();
    const late = bridge.setHitRegions([{ kind: 'circle', left: 2 }]);
    await tick();
    assert.equal(calls.length, 2, `after ${turns} turns`);
    assert.deepEqual(plain(calls[1].args.regions), [{ kind: 'circle', left: 2 }]);
    calls[1].resolve(null);
    assert.equal(await first, true);
    assert.equal(await late, true);
    await tick();
    assert.equal(calls.length, 2);
  }
});

test('captureRegion sends the five keys and turns a failure into null', async () => {
  let fail = false;
  const native = fakeNative({
    capture_region: () => { if (fail) throw { reject: 'Desktop snapshot dimensions are outside the supported range.' }; return 'data:image/bmp;base64,Qk0='; },
  });
  const { bridge, logs } = page({ native });
  assert.equal(await bridge.captureRegion({ left: 1, top: 2, width: 3, height: 4, extra: 5 }), 'data:image/bmp;base64,Qk0=');
  assert.deepEqual(commandsOf(native)[0].args, { left: 1, top: 2, width: 3, height: 4, tint: false });
  await bridge.captureRegion({ left: 1, top: 2, width: 3, height: 4 }, true, 'circle');
  assert.equal(commandsOf(native)[1].args.tint, true);
  fail = true;
  assert.equal(await bridge.captureRegion({ left: 0, top: 0, width: 0, height: 0 }), null);
  assert.deepEqual(logs[0].slice(0, 2), ['warn', 'Velto could not refresh its refracted desktop snapshot.']);
});

test('quit asks quit_app and reports a failure as false', async () => {
  let fail = false;
  const native = fakeNative({ quit_app: () => { if (fail) throw { reject: { code: 'X', message: 'm', time: 1 } }; return null; } });
  const { bridge, logs } = page({ native });
  assert.equal(await bridge.quit(), true);
  assert.deepEqual(commandsOf(native)[0], { kind: 'command', name: 'quit_app', args: {} });
  fail = true;
  assert.equal(await bridge.quit(), false);
  assert.deepEqual(logs[0].slice(0, 2), ['error', 'Velto could not quit cleanly.']);
});

test('the injected interface is frozen, answers the window locally and round-trips events', async () => {
  const native = fakeNative({});
  const { win } = page({ native });
  const shell = win.__VELTO_SHELL__;
  assert.ok(Object.isFrozen(shell) && Object.isFrozen(shell.core) && Object.isFrozen(win.__VELTO_SHELL_INTERNALS__));
  assert.throws(() => { 'use strict'; win.__VELTO_SHELL__ = null; }, TypeError);  // cannot be replaced
  win.eval('window.__VELTO_SHELL_INTERNALS__ = null; window.__VELTO_SHELL__ = null;');  // sloppy code: ignored
  assert.equal(win.__VELTO_SHELL__, shell);

  const before = native.sent.length;
  assert.deepEqual({ ...shell.window.getCurrentWindow() }, { label: 'main' });
  assert.equal(native.sent.length, before);  // no native call

  await assert.rejects(shell.app.exit(0), (error) => error === 'app|exit not allowed.');

  const got = new Promise((resolve) => { shell.event.listen('velto-test', resolve); });
  await tick();
  await shell.event.emit('velto-test', { n: 1 });
  const record = await got;
  assert.equal(record.event, 'velto-test');
  assert.equal(typeof record.id, 'number');
  assert.deepEqual({ ...record.payload }, { n: 1 });
});

test('unlisten stops a handler and tells the native side once', async () => {
  const native = fakeNative({});
  const { win } = page({ native });
  const seen = [];
  const unlisten = await win.__VELTO_SHELL__.event.listen('velto-x', (record) => seen.push(record.payload));
  win.__VELTO_SHELL_INTERNALS__.dispatch({ event: 'velto-x', payload: 1 });
  unlisten();
  unlisten();
  win.__VELTO_SHELL_INTERNALS__.dispatch({ event: 'velto-x', payload: 2 });
  assert.deepEqual(seen, [1]);
  assert.equal(native.sent.filter((m) => m.op === 'event|unlisten').length, 1);
});
