'use strict';
// The palette loop, run by the evaluator with a stand-in for AutoCAD's
// dialog functions that serves the real DCL file: a tile the program touches
// must exist in the dialog it opened. A script presses buttons and picks
// thumbnails; expected texts come from the rules and the files.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Lisp, T, fail } = require('./support/autolisp-eval');
const { parseDcl, tilesOf } = require('./support/dcl');
const { FILES, bytes } = require('./support/autocad-bundle');
const fx = require('./support/plugin-fixtures');

const APPDATA = 'C:\\Users\\ana\\AppData\\Roaming';
const CONTENTS = `${APPDATA}\\Autodesk\\ApplicationPlugins\\SarnAutoCAD.bundle\\Contents`;
const OUTPUTS = 'C:\\Users\\ana\\Documents\\Velto\\Outputs';
const TILE = { width: 120n, height: 120n };

// A user's machine with the bundle installed and `count` drawings, the
// newest first named d00, d01, ...
function machine(t, count, { withDcl = true } = {}) {
  const root = fx.tempDir(t);
  const host = fx.windowsPaths(root);
  fs.mkdirSync(host(`${OUTPUTS}\\2D`), { recursive: true });
  if (withDcl) {
    fs.mkdirSync(host(CONTENTS), { recursive: true });
    fs.copyFileSync(FILES.dcl, host(`${CONTENTS}\\SarnPalette.dcl`));
  }
  const text = fx.engineDxf('small', 'm');
  for (let k = 0; k < count; k++) {
    const file = host(`${OUTPUTS}\\2D\\d${String(k).padStart(2, '0')}.dxf`);
    fs.writeFileSync(file, text);
    const time = new Date(Date.UTC(2026, 5, 1) - k * 60000);
    fs.utimesSync(file, time, time);
  }
  return { host, facts: fx.dxfFacts(text) };
}

// AutoCAD's dialog functions over the parsed DCL file. `script` holds one
// step per opening of the dialog; a step presses tiles through `press`.
function dialogs(run, host, script) {
  const parsed = parseDcl(fs.readFileSync(FILES.dcl, 'utf8')).dialogs;
  const shown = [];
  let dialog = null;
  let image = null;
  const tile = (key) => (dialog && dialog.keys.has(key) ? key : fail(`no tile ${key} in the open dialog`));
  const press = (key, value = '') => run(dialog.actions.get(tile(key)), { $key: key, $value: value });
  const overrides = {
    load_dialog: (file) => (fs.existsSync(host(file)) ? 3n : -1n),
    unload_dialog: () => null,
    new_dialog: (name) => {
      const found = parsed.find((d) => d.name === name);
      if (!found) return null;
      dialog = { name, keys: new Set(tilesOf(found).map((x) => x.key).filter(Boolean)), values: new Map(), modes: new Map(), actions: new Map(), images: new Map() };
      shown.push(dialog);
      return T;
    },
    set_tile: (key, value) => { dialog.values.set(tile(key), value); return value; },
    mode_tile: (key, mode) => { dialog.modes.set(tile(key), Number(mode)); return null; },
    action_tile: (key, code) => { dialog.actions.set(tile(key), code); return T; },
    dimx_tile: (key) => { tile(key); return TILE.width; },
    dimy_tile: (key) => { tile(key); return TILE.height; },
    start_image: (key) => { image = { fills: [], vectors: [] }; dialog.images.set(tile(key), image); return key; },
    fill_image: (...args) => { image.fills.push(args.map(Number)); return null; },
    vector_image: (...args) => { image.vectors.push(args.map(Number)); return null; },
    end_image: () => null,
    start_dialog: () => {
      const step = script.shift();
      dialog.result = 0;
      if (step) step(press, dialog);
      return BigInt(dialog.result);
    },
    done_dialog: (n) => { dialog.result = Number(n); return null; }
  };
  return { overrides, shown };
}

function palette(t, count, script, options) {
  const { host, facts } = machine(t, count, options);
  const env = { APPDATA, USERPROFILE: 'C:\\Users\\ana' };
  const placed = [];
  let reads = 0;
  let lisp = null;
  const ui = dialogs((code, bindings) => lisp.run(code, bindings), host, script);
  lisp = new Lisp({ env, resolve: host, overrides: { ...ui.overrides, getfiled: () => null } }).load(bytes('lisp'));
  lisp.set('velto:place-dxf-interactive', (file, explode) => { placed.push([file, explode]); return null; });
  const readInfo = lisp.get('velto:read-dxf-info');
  lisp.set('velto:read-dxf-info', (file) => { reads++; return lisp.apply(readInfo, [file]); });
  lisp.call('velto:open-palette');
  return { lisp, shown: ui.shown, placed, reads: () => reads, facts, messages: lisp.output.filter((o) => String(o).includes('[Velto]')) };
}

const slots = [...Array(12).keys()];

test('13 drawings: two pages; the second holds one thumbnail and cannot go further; a pick places it', (t) => {
  const run = palette(t, 13, [(press) => press('next_btn'), (press) => press('th0')]);
  const [first, second] = run.shown;
  assert.equal(run.shown.length, 2);
  assert.equal(first.name, 'velto_gallery');
  assert.equal(first.values.get('page_info'), 'Page 1 / 2   -   13 outputs. Click a drawing to place it.');
  assert.equal(first.values.get('folder_info'), `Folder: ${OUTPUTS}\\2D`);
  assert.deepEqual([first.modes.get('prev_btn'), first.modes.get('next_btn')], [1, 0]);
  const label = `  ${run.facts.extents.x.span.toFixed(2)}x${run.facts.extents.y.span.toFixed(2)}m`;
  assert.deepEqual(slots.map((n) => first.values.get(`nm${n}`)), slots.map((n) => `d${String(n).padStart(2, '0')}${label}`));
  assert.deepEqual(slots.filter((n) => first.modes.get(`th${n}`) === 1), []);

  assert.equal(second.values.get('page_info'), 'Page 2 / 2   -   13 outputs. Click a drawing to place it.');
  assert.deepEqual([second.modes.get('prev_btn'), second.modes.get('next_btn')], [0, 1]);
  assert.equal(second.values.get('nm0'), `d12${label}`);
  assert.deepEqual(slots.filter((n) => second.modes.get(`th${n}`) === 1), slots.slice(1));
  assert.deepEqual(slots.slice(1).map((n) => second.values.get(`nm${n}`)), Array(11).fill(''));
  assert.deepEqual(run.placed, [[`${OUTPUTS}\\2D\\d12.dxf`, '1']]);
});

test('thumbnails fill the tile black and draw inside its 4-pixel margin in colour 7', (t) => {
  const run = palette(t, 1, [() => {}]);
  const image = run.shown[0].images.get('th0');
  assert.deepEqual(image.fills, [[0, 0, 120, 120, 0]]);
  assert.ok(image.vectors.length > 20);
  for (const [x1, y1, x2, y2, colour] of image.vectors) {
    assert.equal(colour, 7);
    for (const v of [x1, y1, x2, y2]) assert.ok(v >= 3 && v <= 117, `vector inside the margin: ${v}`);
  }
  const ys = image.vectors.flatMap((v) => [v[1], v[3]]);
  assert.ok(Math.max(...ys) - Math.min(...ys) < 120 - 8 + 1 && Math.max(...ys) - Math.min(...ys) > 30, 'fitted and centred');
});

test('no drawings: the empty text and every slot disabled; Close places nothing', (t) => {
  const run = palette(t, 0, [(press) => press('cancel')]);
  const [dialog] = run.shown;
  assert.equal(dialog.values.get('page_info'), 'No .dxf outputs yet. Generate one in Velto, then click Refresh.');
  assert.deepEqual(slots.map((n) => dialog.modes.get(`th${n}`)), Array(12).fill(1));
  assert.deepEqual([dialog.modes.get('prev_btn'), dialog.modes.get('next_btn')], [1, 1]);
  assert.deepEqual(run.placed, []);
});

test('the toggles write the settings back; Refresh reads the files again, paging uses the cache', (t) => {
  const run = palette(t, 14, [
    (press) => press('refresh_btn'),
    (press) => press('next_btn'),
    (press) => press('prev_btn'),
    (press) => { press('explode_toggle', '0'); press('unit_adapt_toggle', '0'); press('th3'); }
  ]);
  assert.equal(run.shown.length, 4);
  assert.equal(run.reads(), 12 + 12 + 2, 'first page, again after Refresh, then only the second page');
  assert.deepEqual(run.placed, [[`${OUTPUTS}\\2D\\d03.dxf`, '0']]);
  assert.deepEqual([run.lisp.get('*velto-explode-mode*'), run.lisp.get('*velto-unit-adapt*')], ['0', '0']);
  assert.deepEqual(run.shown.map((d) => d.values.get('explode_toggle')), ['1', '1', '1', '1']);
});

test('without the dialog file the file chooser opens; a dialog that cannot open says so', (t) => {
  const missing = palette(t, 1, [], { withDcl: false });
  assert.deepEqual(missing.messages, ['\n[Velto] Dialog definition not found in bundle. Opening file selector...']);
  assert.deepEqual(missing.placed, []);

  const { host } = machine(t, 1);
  const lisp = new Lisp({ env: { APPDATA, USERPROFILE: 'C:\\Users\\ana' }, resolve: host,
    overrides: { load_dialog: () => 3n, new_dialog: () => null, unload_dialog: () => null } }).load(bytes('lisp'));
  lisp.call('velto:open-palette');
  assert.deepEqual(lisp.output.filter((o) => String(o).includes('[Velto]')), ['\n[Velto] Could not open Velto dialog.']);
});
