// The plugin rows in the real program under Xvfb: with the plugins folder
// and the 3ds Max user folder redirected into a temporary tree holding two
// AutoCAD Support folders and one 3ds Max language folder, Install on both
// rows writes the bundles as the program carries them and one hook block
// per acaddoc.lsp; Remove on both takes everything away again.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');
const { startAutomated } = require('./support/automated');

const VELTO = path.join(d.BUILD, 'velto');
const BUNDLES = path.join(d.ROOT, 'desktop', 'plugins');
const AUTOCAD_FILES = ['PackageContents.xml', 'Contents/SarnAutoCAD.lsp', 'Contents/SarnPalette.dcl', 'Contents/Archetypes60.json'];
const MAX_FILES = ['PackageContents.xml', 'Contents/Velto3dsMax.ms'];
const BEGIN = ';;; BEGIN SARN AUTOCAD PLUGIN';

let display;
test.before(async () => {
  assert.ok(fs.existsSync(VELTO), `${VELTO} is missing: run scripts/build first`);
  display = await d.startDisplay();
});
test.after(async () => {
  if (display) await display.stop();
});

// The temporary Autodesk tree: two AutoCAD Support folders (one with an
// acaddoc.lsp of the user's own) and one 3ds Max language folder.
function autodeskTree(root) {
  const autodesk = path.join(root, 'Autodesk');
  const supports = ['AutoCAD 2025/R25.0/enu/Support', 'AutoCAD LT 2024/R24.3/deu/Support'].map((p) => path.join(autodesk, p));
  for (const folder of supports) fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(supports[1], 'acaddoc.lsp'), '(princ "user start-up")\r\n');
  const local = path.join(root, 'local');
  const scripts = path.join(local, 'Autodesk', '3dsMax', '2025 - 64bit', 'ENU', 'scripts');
  fs.mkdirSync(scripts, { recursive: true });
  return {
    plugins: path.join(autodesk, 'ApplicationPlugins'),
    supports,
    local,
    startupCopy: path.join(scripts, 'startup', 'Velto3dsMax.ms'),
  };
}

const rowText = (page, id) => page.execute(`var b = document.getElementById(arguments[0]);
  var label = b.querySelector('.velto-button-label');
  return [(label || b).textContent, b.closest('.plugin-row').querySelector('.plugin-status').textContent, b.disabled];`, [id]);

async function press(page, id, expectedStatus) {
  await page.execute('document.getElementById(arguments[0]).click();', [id]);
  await d.until(`${id} shows "${expectedStatus}"`, async () => {
    const [, status, disabled] = await rowText(page, id);
    return !disabled && status === expectedStatus;
  }, 20000, 50);
}

function assertSameFiles(bundle, source, files) {
  for (const name of files) {
    assert.ok(fs.readFileSync(path.join(bundle, name)).equals(fs.readFileSync(path.join(source, name))), name);
  }
}

// The screen once the plugin card is painted (the window sits at the
// monitor's origin at scale 1, so page pixels are screen pixels).
async function screenshotOfRows(page, env) {
  const [left, top, width, height] = await page.execute(`var r = document.getElementById('installAutocadPlugin')
    .closest('.settings-card').getBoundingClientRect();
    return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];`);
  await d.until('the plugin card painted', () => d.screenStats(env, { left, top, width, height }).deviation > 0.02, 60000, 250);
  d.screenshot(env, path.join(__dirname, 'output', 'plugins-installed.png'));
}

const hookBlocks = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'latin1').split(BEGIN).length - 1 : 0);

test('Install and Remove on both rows write and take away the bundles, start-up copy and hook blocks',
  { timeout: 120000 }, async (t) => {
    const later = d.cleanup(t);
    const home = d.newHome(display.display, later);
    const tree = autodeskTree(home.home);
    const env = { ...home.env, VELTO_AUTODESK_PLUGINS_DIR: tree.plugins, LOCALAPPDATA: tree.local };
    const stopCompositor = await d.startCompositor(home.env);
    later(stopCompositor);
    const app = await startAutomated(VELTO, env);
    later(() => app.stop());
    const { page } = app;

    await page.execute("openSettings('files');");
    await d.until('the rows checked the status', async () => {
      const rows = [await rowText(page, 'installAutocadPlugin'), await rowText(page, 'install3dsmaxPlugin')];
      return rows.every(([button, status]) => button === 'Install' && status === 'Not installed');
    }, 20000, 50);

    await press(page, 'installAutocadPlugin', 'Installed');
    await press(page, 'install3dsmaxPlugin', 'Installed');
    assert.deepEqual((await rowText(page, 'installAutocadPlugin')).slice(0, 2), ['Remove', 'Installed']);
    assertSameFiles(path.join(tree.plugins, 'SarnAutoCAD.bundle'), path.join(BUNDLES, 'autocad'), AUTOCAD_FILES);
    assertSameFiles(path.join(tree.plugins, 'Velto3dsMax.bundle'), path.join(BUNDLES, '3dsmax'), MAX_FILES);
    assert.ok(fs.readFileSync(tree.startupCopy).equals(fs.readFileSync(path.join(BUNDLES, '3dsmax', 'Contents', 'Velto3dsMax.ms'))));
    for (const support of tree.supports) assert.equal(hookBlocks(path.join(support, 'acaddoc.lsp')), 1, support);
    assert.ok(fs.readFileSync(path.join(tree.supports[1], 'acaddoc.lsp'), 'latin1').includes('(princ "user start-up")'));
    await screenshotOfRows(page, home.env);

    await press(page, 'installAutocadPlugin', 'Not installed');
    await press(page, 'install3dsmaxPlugin', 'Not installed');
    assert.ok(!fs.existsSync(path.join(tree.plugins, 'SarnAutoCAD.bundle')));
    assert.ok(!fs.existsSync(path.join(tree.plugins, 'Velto3dsMax.bundle')));
    assert.ok(!fs.existsSync(tree.startupCopy));
    for (const support of tree.supports) assert.equal(hookBlocks(path.join(support, 'acaddoc.lsp')), 0, support);
    assert.ok(fs.readFileSync(path.join(tree.supports[1], 'acaddoc.lsp'), 'latin1').includes('(princ "user start-up")'));
  });
