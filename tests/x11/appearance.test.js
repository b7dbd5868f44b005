// The page's "System" appearance follows the desktop's colour-scheme: a
// stand-in settings portal on a private session bus flips it, and the
// real program's page turns dark and light with it; without a portal,
// GNOME's interface setting decides. Light and dark screenshots go to
// tests/x11/output/.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');
const { startAutomated } = require('./support/automated');
const { startSessionBus, startPortal } = require('./support/session-bus');

const VELTO = path.join(d.BUILD, 'velto');
const OUTPUT = path.join(__dirname, 'output');
const DARK = [true, 'dark'];
const LIGHT = [false, 'light'];
const SYSTEM_SCHEMAS = '/usr/share/glib-2.0/schemas';

const screen = d.displayForFile(test, [VELTO]);

// A fresh home; with `bus`, a private session bus in it for the program.
async function prepare(later, { bus = false } = {}) {
  const home = d.newHome(screen.name, later);
  if (bus) {
    const started = await startSessionBus(home.runtime);
    later(() => started.stop());
    home.env.DBUS_SESSION_BUS_ADDRESS = started.address;
  }
  return home;
}

async function launch(later, home) {
  const app = await startAutomated(VELTO, home.env);
  later(() => app.stop());
  await d.waitForWindow(home.env, 'Velto');
  return app;
}

// What the page's "System" appearance resolves to: the media query and the theme on the root.
function theme(page) {
  return page.execute(`return [matchMedia('(prefers-color-scheme: dark)').matches,
    document.documentElement.getAttribute('data-velto-theme')];`);
}

function waitForTheme(page, wanted) {
  return d.until(`the page's theme ${wanted}`, async () => JSON.stringify(await theme(page)) === JSON.stringify(wanted));
}

// GNOME's interface setting in the keyfile backend, which GSettings watches.
function writeGnomeScheme(home, nick) {
  const folder = path.join(home.env.XDG_CONFIG_HOME, 'glib-2.0', 'settings');
  fs.mkdirSync(folder, { recursive: true });
  const file = path.join(folder, 'keyfile');
  fs.writeFileSync(`${file}.new`, `[org/gnome/desktop/interface]\ncolor-scheme='${nick}'\n`);
  fs.renameSync(`${file}.new`, file);
}

test('the page follows the portal\'s color-scheme as it flips, and only the portal\'s own signals count',
  { timeout: 120000 }, async (t) => {
    const later = d.cleanup(t);
    const home = await prepare(later, { bus: true });
    const portal = await startPortal(home.env, 1);
    later(() => portal.stop());
    const app = await launch(later, home);

    await waitForTheme(app.page, DARK);
    await app.page.settle();
    d.screenshot(home.env, path.join(OUTPUT, 'appearance-dark.png'));
    await portal.set(2);
    await waitForTheme(app.page, LIGHT);
    await app.page.settle();
    d.screenshot(home.env, path.join(OUTPUT, 'appearance-light.png'));

    // Another client sends the portal's signal: ignored. The portal's own
    // changes after it (dark, then light again) arrive in order behind it,
    // so the page's change log shows whether the forgery counted.
    await app.page.execute(`window.__veltoSchemeChanges = [];
      matchMedia('(prefers-color-scheme: dark)').addEventListener('change', function (event) {
        window.__veltoSchemeChanges.push(event.matches);
      });`);
    execFileSync('gdbus', ['emit', '--session', '--object-path', '/org/freedesktop/portal/desktop',
      '--signal', 'org.freedesktop.portal.Settings.SettingChanged',
      'org.freedesktop.appearance', 'color-scheme', '<uint32 1>'], { env: home.env });
    await portal.set(2);
    await portal.set(1);
    await waitForTheme(app.page, DARK);
    assert.deepEqual(await app.page.execute('return window.__veltoSchemeChanges;'), [true]);

    // No preference: the GTK theme decides again (light Adwaita here).
    await portal.set(0);
    await waitForTheme(app.page, LIGHT);
  });

test('a portal with only the older Read method is read too', { timeout: 90000 }, async (t) => {
  const later = d.cleanup(t);
  const home = await prepare(later, { bus: true });
  const portal = await startPortal(home.env, 1, { readOnly: true });
  later(() => portal.stop());
  const app = await launch(later, home);
  await waitForTheme(app.page, DARK);
  await portal.set(2);
  await waitForTheme(app.page, LIGHT);
});

test('without a portal, GNOME\'s color-scheme decides and its changes follow', { timeout: 90000 }, async (t) => {
  const later = d.cleanup(t);
  const home = await prepare(later, { bus: true });
  home.env.GSETTINGS_BACKEND = 'keyfile';
  writeGnomeScheme(home, 'prefer-dark');
  const app = await launch(later, home);
  await waitForTheme(app.page, DARK);
  writeGnomeScheme(home, 'default');
  await waitForTheme(app.page, LIGHT);
  writeGnomeScheme(home, 'prefer-dark');
  await waitForTheme(app.page, DARK);
});

test('without a session bus GNOME\'s setting still counts', { timeout: 90000 }, async (t) => {
  const later = d.cleanup(t);
  const home = await prepare(later);
  home.env.GSETTINGS_BACKEND = 'keyfile';
  writeGnomeScheme(home, 'prefer-dark');
  const app = await launch(later, home);
  await waitForTheme(app.page, DARK);
});

test('without a portal or GNOME\'s interface schema the theme stays as it was and the program runs on', { timeout: 90000 },
  async (t) => {
    const later = d.cleanup(t);
    const home = await prepare(later, { bus: true });
    // The system's schemas but GNOME's interface one: GSettings would
    // abort on it. (With none at all, GIO's own proxy lookup aborts.)
    const data = path.join(home.home, 'data');
    const schemas = path.join(data, 'glib-2.0', 'schemas');
    fs.mkdirSync(schemas, { recursive: true });
    for (const name of fs.readdirSync(SYSTEM_SCHEMAS)) {
      if (name.endsWith('.xml') && name !== 'org.gnome.desktop.interface.gschema.xml') {
        fs.copyFileSync(path.join(SYSTEM_SCHEMAS, name), path.join(schemas, name));
      }
    }
    execFileSync('glib-compile-schemas', [schemas]);
    // Everything else of the system's data (the MIME database the page's files are typed by, icons).
    for (const name of fs.readdirSync('/usr/share')) {
      if (name !== 'glib-2.0') fs.symlinkSync(path.join('/usr/share', name), path.join(data, name));
    }
    home.env.XDG_DATA_DIRS = data;
    const app = await launch(later, home);
    await waitForTheme(app.page, LIGHT);
    await app.page.call('desktop_status');
    assert.equal(app.program.child.exitCode, null);
  });
