// The tray as a StatusNotifierItem: the real program under Xvfb with a
// private session bus (a dbus-daemon of the test) and a stand-in watcher
// (sni-watcher.py) that takes the item and prints what a tray reads of it.
// Clicks come as a tray sends them, through the gdbus command.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');
const { startAutomated } = require('./support/automated');
const { installFolderHandler } = require('./support/folder-handler');

const VELTO = path.join(d.BUILD, 'velto');
const PROBE = d.PROBE;
const WATCHER = path.join(__dirname, 'sni-watcher.py');
const PYTHON = '/usr/bin/python3';
const ITEMS = [['show', 'Show Velto'], ['hide', 'Hide Velto'], ['settings', 'Settings'],
  ['folder', 'Open output folder'], ['display', 'Move to next display'], ['reset', 'Reset circle position'],
  ['about', 'About Velto'], ['quit', 'Quit Velto']];

function missingTools() {
  for (const tool of ['dbus-daemon', 'gdbus', 'trayer']) {
    if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) return `${tool} is not installed`;
  }
  if (spawnSync(PYTHON, ['-c', 'from gi.repository import Gio']).status !== 0) return 'python3-gi is not installed';
  return false;
}
const skip = missingTools();

let display;
test.before(async () => {
  if (skip) return;
  for (const file of [VELTO, PROBE]) assert.ok(fs.existsSync(file), `${file} is missing: run scripts/build first`);
  display = await d.startDisplay();
});
test.after(async () => {
  if (display) await display.stop();
});

const cleanup = d.cleanup;

// A home whose environment names a session bus of its own. The bus has no
// service folders, so nothing on it starts a desktop daemon.
async function homeWithBus(later) {
  const home = d.newHome(display.display, later);
  const config = path.join(home.home, 'session-bus.conf');
  fs.writeFileSync(config, `<busconfig><type>session</type><listen>unix:dir=${home.runtime}</listen>
    <auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n`);
  const bus = d.startProgram('dbus-daemon', home.env, ['--config-file', config, '--nofork', '--print-address']);
  later(() => bus.stop());
  const address = (await bus.waitForLine(/^unix:/)).trim();
  home.env = { ...home.env, DBUS_SESSION_BUS_ADDRESS: address };
  return home;
}

async function startWatcher(later, home) {
  const watcher = d.startProgram(PYTHON, home.env, [WATCHER]);
  later(() => watcher.stop());
  await watcher.waitForLine(/^READY$/);
  return watcher;
}

// What the watcher read of the program's item once it registered.
async function registeredItem(watcher) {
  const line = await watcher.waitForLine(/^ITEM /);
  return JSON.parse(line.slice('ITEM '.length));
}

async function launch(later, home) {
  const app = await startAutomated(VELTO, home.env);
  later(() => app.stop());
  return app;
}

function gdbus(home, item, objectPath, method, args) {
  return execFileSync('gdbus', ['call', '--session', '--dest', item.service, '--object-path', objectPath,
    '--method', method, '--', ...args], { env: home.env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

const activate = (home, item) => gdbus(home, item, item.path, 'org.kde.StatusNotifierItem.Activate', ['12', '34']);

function clickItem(home, item, label) {
  const entry = item.layout[2].find(([, props]) => props.label === label);
  assert.ok(entry, `no menu item "${label}"`);
  return gdbus(home, item, item.item.Menu, 'com.canonical.dbusmenu.Event', [String(entry[0]), 'clicked', '<0>', '0']);
}

function xembedIcons(home) {
  try {
    return d.xtool(home.env, 'xdotool', ['search', '--onlyvisible', '--class', 'velto-tray']).split('\n').filter(Boolean);
  } catch (error) {
    return [];  // xdotool fails when it finds none
  }
}

// The pixel at (x, y) of an IconPixmap entry [width, height, base64 bytes].
function pixel([width, , data], x, y) {
  const bytes = Buffer.from(data, 'base64');
  return [...bytes.subarray((y * width + x) * 4, (y * width + x) * 4 + 4)];
}

test('with a watcher on the session bus the item registers, Activate shows the window and each exported item does its part',
  { skip, timeout: 120000 }, async (t) => {
    const later = cleanup(t);
    const home = await homeWithBus(later);
    const opened = installFolderHandler(home);
    const watcher = await startWatcher(later, home);
    const app = await launch(later, home);
    const id = await d.waitForWindow(home.env, 'Velto');
    const item = await registeredItem(watcher);
    assert.deepEqual((await app.page.call('desktop_status')).issues, []);

    assert.match(item.service, /^org\.kde\.StatusNotifierItem-\d+-1$/);
    assert.equal(item.path, '/StatusNotifierItem');
    const { IconPixmap: pixmaps, ...rest } = item.item;
    assert.deepEqual(rest, {
      Category: 'ApplicationStatus', Id: 'velto-tray', Title: 'Velto', Status: 'Active', WindowId: 0, IconName: '',
      ToolTip: ['', [], 'Velto \u2022 Ctrl+Alt+R', ''], ItemIsMenu: false, Menu: '/MenuBar',
    });
    // The window icon, in network byte order: the transparent corner, and
    // the ring's dark blue (#1b3a5c) at the top, opaque.
    assert.ok(pixmaps.length > 0);
    for (const pixmap of pixmaps) {
      const [width, height, data] = pixmap;
      assert.equal(Buffer.from(data, 'base64').length, width * height * 4);
    }
    const large = pixmaps.find(([width]) => width === 64);
    assert.ok(large, `sizes ${pixmaps.map(([w, h]) => `${w}x${h}`)}`);
    assert.deepEqual(pixel(large, 0, 0), [0, 0, 0, 0]);
    const ring = pixel(large, 32, 2);
    assert.ok(ring[0] >= 240, `${ring}`);
    assert.ok(ring.slice(1).every((value, i) => Math.abs(value - [0x1b, 0x3a, 0x5c][i]) <= 8), `${ring}`);

    assert.deepEqual(item.menu, { Version: 3, TextDirection: 'ltr', Status: 'normal', IconThemePath: [] });
    assert.equal(item.layout[0], 0);
    assert.deepEqual(item.layout[1], { 'children-display': 'submenu' });
    assert.deepEqual(item.layout[2].map(([, props]) => props), ITEMS.map(([, label]) => ({ label, enabled: true,
      visible: true })));

    // What a tray asks before it draws the menu.
    const menuCall = (method, ...args) => gdbus(home, item, item.item.Menu, `com.canonical.dbusmenu.${method}`, args).trim();
    assert.equal(menuCall('GetGroupProperties', '[8, 77, 2]', "['label']"),
      "([(8, {'label': <'Quit Velto'>}), (2, {'label': <'Hide Velto'>})],)");
    assert.equal(menuCall('AboutToShow', '0'), '(false,)');
    assert.equal(menuCall('GetLayout', '1', '-1', '[]'),
      "(uint32 1, (1, {'label': <'Show Velto'>, 'enabled': <true>, 'visible': <true>}, @av []))");

    for (const event of ['velto-layout-changed', 'velto-open-settings', 'velto-open-about', 'velto-native-issue']) {
      await app.page.record(event);
    }
    // The events a click sent.
    const settle = (count) => app.page.takeEvents(count);
    const shown = [{ event: 'velto-layout-changed', payload: { reset: false } }];

    await app.page.call('hide_app');
    activate(home, item);
    await d.waitForMapState(home.env, id, 'IsViewable');
    assert.deepEqual(await settle(1), shown);

    await app.page.call('hide_app');
    clickItem(home, item, 'Show Velto');
    await d.waitForMapState(home.env, id, 'IsViewable');
    assert.deepEqual(await settle(1), shown);
    clickItem(home, item, 'Hide Velto');
    await d.waitForMapState(home.env, id, 'IsUnMapped');
    assert.deepEqual(await settle(), []);
    clickItem(home, item, 'Settings');
    await d.waitForMapState(home.env, id, 'IsViewable');
    assert.deepEqual(await settle(2), [...shown, { event: 'velto-open-settings', payload: null }]);
    await app.page.call('hide_app');
    clickItem(home, item, 'About Velto');
    assert.deepEqual(await settle(2), [...shown, { event: 'velto-open-about', payload: null }]);
    await app.page.call('hide_app');
    clickItem(home, item, 'Reset circle position');
    await d.waitForMapState(home.env, id, 'IsViewable');
    assert.deepEqual(await settle(1), [{ event: 'velto-layout-changed', payload: { reset: true } }]);
    await app.page.call('hide_app');
    clickItem(home, item, 'Move to next display');
    await d.waitForMapState(home.env, id, 'IsViewable');
    assert.deepEqual(await settle(1), [{ event: 'velto-layout-changed', payload: { reset: true } }]);

    // Other events, the root and unknown ids choose nothing.
    const menuPath = item.item.Menu;
    await app.page.call('hide_app');
    gdbus(home, item, menuPath, 'com.canonical.dbusmenu.Event', ['1', 'hovered', '<0>', '0']);
    gdbus(home, item, menuPath, 'com.canonical.dbusmenu.Event', ['0', 'clicked', '<0>', '0']);
    assert.throws(() => gdbus(home, item, menuPath, 'com.canonical.dbusmenu.Event', ['99', 'clicked', '<0>', '0']),
      /InvalidArgs/);
    assert.deepEqual(await settle(), []);
    assert.equal(d.mapState(home.env, id), 'IsUnMapped');

    // The output folder opens in the default handler without showing the window.
    const folder = (await app.page.call('desktop_status')).folder;
    clickItem(home, item, 'Open output folder');
    await d.until('the folder handler', () => fs.existsSync(opened) && fs.readFileSync(opened, 'utf8') === `${folder}\n`);
    assert.deepEqual(await settle(), []);
    assert.equal(d.mapState(home.env, id), 'IsUnMapped');

    // "Quit Velto" hears back, then ends the program with exit code 0.
    clickItem(home, item, 'Quit Velto');
    assert.deepEqual(await app.program.waitForExit(), { code: 0, signal: null });
  });

test('with a session bus but neither a watcher nor an XEmbed tray the tray is unavailable; a watcher that comes later gets the item',
  { skip, timeout: 90000 }, async (t) => {
    const later = cleanup(t);
    const home = await homeWithBus(later);
    const app = await launch(later, home);
    const id = await d.waitForWindow(home.env, 'Velto');
    assert.deepEqual((await app.page.call('desktop_status')).issues.map((issue) => issue.code), ['TRAY_UNAVAILABLE']);

    const watcher = await startWatcher(later, home);
    const item = await registeredItem(watcher);
    assert.equal(item.item.Id, 'velto-tray');
    await app.page.call('hide_app');
    activate(home, item);
    await d.waitForMapState(home.env, id, 'IsViewable');
    assert.deepEqual((await app.page.call('desktop_status')).issues.map((issue) => issue.code), ['TRAY_UNAVAILABLE']);
  });

test('with a session bus and an XEmbed tray but no watcher the XEmbed icon shows; it stands back when a watcher takes the item',
  { skip, timeout: 90000 }, async (t) => {
    const later = cleanup(t);
    const home = await homeWithBus(later);
    const tray = d.startProgram('trayer', home.env, ['--edge', 'bottom', '--align', 'right', '--widthtype', 'request',
      '--height', '32']);
    later(() => tray.stop());
    await d.until('the tray host', () => d.xtool(home.env, PROBE, ['owner', '_NET_SYSTEM_TRAY_S0']).trim() !== '0x0');
    const app = await launch(later, home);
    await d.waitForWindow(home.env, 'Velto');
    assert.deepEqual((await app.page.call('desktop_status')).issues, []);
    await d.until('the XEmbed icon', () => xembedIcons(home).length === 1);

    const watcher = await startWatcher(later, home);
    assert.equal((await registeredItem(watcher)).item.Id, 'velto-tray');
    await d.until('the XEmbed icon to go', () => xembedIcons(home).length === 0);

    // Without the watcher the XEmbed icon comes back.
    await watcher.stop();
    await d.until('the XEmbed icon back', () => xembedIcons(home).length === 1);
  });
