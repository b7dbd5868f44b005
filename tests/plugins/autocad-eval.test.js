'use strict';
// The AutoCAD program's pure functions, run by the small evaluator on real
// inputs: DXF files the engine wrote in every unit, an older unitless
// drawing, settings files as the desktop program writes them, files with
// known times. Expected values come from the rules and the inputs, computed
// here, never from the evaluator.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Lisp, js, isInt } = require('./support/autolisp-eval');
const { bytes } = require('./support/autocad-bundle');
const fx = require('./support/plugin-fixtures');

const program = bytes('lisp');
const load = (options) => new Lisp(options).load(program);
const close = (actual, expected, what) => assert.ok(Math.abs(actual - expected) <= 1e-9 * Math.max(1, Math.abs(expected)), `${what}: ${actual} != ${expected}`);

test('unit codes: metres per unit, and open-drawing units per metre', () => {
  const lisp = load();
  const unitSizes = [[6n, 1.0], [5n, 0.01], [4n, 0.001], [1n, 0.0254], [2n, 0.3048], [0n, null], [null, null], [99n, null]];
  for (const [code, metres] of unitSizes) assert.equal(js(lisp.call('velto:dxf-unit-in-meters', code)), metres, `code ${code}`);
  const factors = [[4n, 1000], [5n, 100], [6n, 1], [1n, 39.37007874], [2n, 3.2808399], [0n, 1], [3n, 1]];
  for (const [insunits, factor] of factors) assert.equal(lisp.call('velto:dwg-meter-conversion-factor', insunits), factor, `INSUNITS ${insunits}`);
  lisp.set('*velto-unit-adapt*', '0');
  assert.equal(lisp.call('velto:dwg-meter-conversion-factor', 4n), 1.0);
});

test('engine drawings in every unit: unit code, bounds, size in metres and palette data', (t) => {
  const dir = fx.tempDir(t);
  const lisp = load();
  for (const [name, { make, view1 }] of Object.entries(fx.DRAWINGS)) {
    const metresPerPixel = make().dimensions.metersPerPixel;
    for (const [units, { code, metres }] of Object.entries(fx.UNITS)) {
      const what = `${name} in ${units}`;
      const file = path.join(dir, `${name}-${units}.dxf`);
      const text = fx.engineDxf(name, units);
      fs.writeFileSync(file, text);
      const facts = fx.dxfFacts(text);

      assert.equal(js(lisp.call('velto:dxf-insunits', file)), code, what);
      const bounds = js(lisp.call('velto:measure-dxf-bounds', file));
      close(bounds[0], view1[0] * metresPerPixel / metres, `${what} VIEW_1 width`);
      close(bounds[1], view1[1] * metresPerPixel / metres, `${what} VIEW_1 height`);
      assert.deepEqual(bounds.slice(2), [facts.all.x.min, facts.all.y.min, facts.all.x.max, facts.all.y.max], what);

      const size = js(lisp.call('velto:dxf-size-meters', lisp.call('velto:measure-dxf-bounds', file), BigInt(code)));
      close(size[0], view1[0] * metresPerPixel, `${what} width m`);
      close(size[1], view1[1] * metresPerPixel, `${what} height m`);
      assert.deepEqual(size.slice(2), [1.0, metres], what);

      const [shapes, widthM, heightM] = js(lisp.call('velto:read-dxf-info', file));
      assert.equal(shapes.length, facts.shapes, `${what} shapes`);
      close(widthM, facts.extents.x.span * metres, `${what} palette width`);
      close(heightM, facts.extents.y.span * metres, `${what} palette height`);
    }
  }
});

test('an older unitless drawing in pixels is scaled to 0.80 m high; a small one is taken as metres', (t) => {
  const dir = fx.tempDir(t);
  const file = path.join(dir, 'legacy.dxf');
  fs.writeFileSync(file, fx.legacyDxf());
  const facts = fx.dxfFacts(fx.legacyDxf());
  const lisp = load();
  assert.equal(lisp.call('velto:dxf-insunits', file), null);
  const bounds = lisp.call('velto:measure-dxf-bounds', file);
  assert.deepEqual(js(bounds), [600, 800, facts.all.x.min, facts.all.y.min, facts.all.x.max, facts.all.y.max]);
  const legacy = 0.8 / 800;
  assert.deepEqual(js(lisp.call('velto:dxf-size-meters', bounds, null)), [600 * legacy, 800 * legacy, legacy, 1.0]);
  assert.deepEqual(js(lisp.call('velto:dxf-size-meters', [20.0, 25.0, 0.0, 0.0, 20.0, 25.0], null)), [20, 25, 1, 1]);

  // Palette: the polyline, the circle and the arc as 17 points, the line;
  // extents of everything in drawing units (a unitless label is in metres).
  const [shapes, widthM, heightM] = js(lisp.call('velto:read-dxf-info', file));
  assert.deepEqual(shapes.map((s) => s.length), [4, 17, 17, 2]);
  const at = (cx, cy, r, degrees) => [cx + r * Math.cos(degrees * Math.PI / 180), cy + r * Math.sin(degrees * Math.PI / 180)];
  const near = (p, q, what) => { close(p[0], q[0], `${what} x`); close(p[1], q[1], `${what} y`); };
  near(shapes[1][0], at(300, 400, 100, 0), 'circle start');
  near(shapes[1][4], at(300, 400, 100, 90), 'circle quarter');
  near(shapes[2][0], at(300, 600, 50, 90), 'arc start');
  near(shapes[2][16], at(300, 600, 50, 360), 'arc end past 360');
  assert.deepEqual([widthM, heightM], [facts.extents.x.span, facts.extents.y.span]);
  assert.deepEqual([widthM, heightM], [650, 880]);

  const missing = path.join(dir, 'missing.dxf');
  assert.deepEqual(js(lisp.call('velto:measure-dxf-bounds', missing)), [1, 1, 0, 0, 0, 0]);
  assert.deepEqual(js(lisp.call('velto:read-dxf-info', missing)), [null, 1, 1]);
});

test('the output folder from settings files: normal, network and forward-slash folders', (t) => {
  const lisp = load();
  const folders = ['C:\\Users\\Ana Lu\\Velto Out', '\\\\server\\share\\velto', 'D:/Drawings/velto', 'C:\\'];
  for (const folder of folders) {
    const text = fx.settingsText(folder);
    const expected = JSON.parse(text).folder.split('/').join('\\');
    assert.equal(lisp.call('velto:extract-json-folder', text), expected, folder);
  }
  assert.equal(lisp.call('velto:extract-json-folder', fx.settingsText(null)), null);
  assert.equal(lisp.call('velto:extract-json-folder', '{"shortcut": true}'), null);

  // End to end on a tree standing for the user's drives and a network share.
  const root = fx.tempDir(t);
  const toHost = fx.windowsPaths(root);
  const env = { USERPROFILE: 'C:\\Users\\ana', APPDATA: 'C:\\Users\\ana\\AppData\\Roaming' };
  const settings = toHost('C:\\Users\\ana\\AppData\\Roaming\\com.sarn.desktop\\desktop-settings.json');
  const mkdir = (p) => fs.mkdirSync(toHost(p), { recursive: true });
  const resolve = (folder) => {
    if (folder === undefined) fs.rmSync(settings, { force: true });
    else fs.writeFileSync(settings, fx.settingsText(folder));
    return load({ env, resolve: toHost }).call('velto:resolve-outputs-folder');
  };
  fs.mkdirSync(path.dirname(settings), { recursive: true });
  mkdir('\\\\server\\share\\velto\\2D');
  mkdir('D:\\Drawings\\velto');
  const velto = 'C:\\Users\\ana\\Documents\\Velto\\Outputs';
  const cases = [
    ['network folder with its 2D subfolder', '\\\\server\\share\\velto', '\\\\server\\share\\velto\\2D'],
    ['forward slashes, no 2D subfolder', 'D:/Drawings/velto', 'D:\\Drawings\\velto'],
    ['a folder that does not exist', 'E:\\gone', velto],
    ['too short', 'D:', velto],
    ['null', null, velto],
    ['no settings file', undefined, velto]
  ];
  for (const [name, folder, expected] of cases) assert.equal(resolve(folder), expected, name);
  mkdir('C:\\Users\\ana\\Documents\\Sarn\\Outputs\\2D');
  assert.equal(resolve(undefined), 'C:\\Users\\ana\\Documents\\Sarn\\Outputs\\2D', 'the older Sarn folder first');
});

// Key of a time by the rule, from its UTC parts as the evaluator reports them.
const timeKey = (d, ms = 0) =>
  (((((d.getUTCFullYear() - 2020) * 12 + d.getUTCMonth() + 1) * 31 + d.getUTCDate()) * 24 + d.getUTCHours()) * 60 + d.getUTCMinutes()) * 60000 +
  d.getUTCSeconds() * 1000 + ms;

test('file-time keys are reals beyond 32-bit integers, and listing is newest first', (t) => {
  const dir = fx.tempDir(t);
  const times = {
    'jan.dxf': new Date(Date.UTC(2026, 0, 31, 23, 59, 59)),
    'FEB.DXF': new Date(Date.UTC(2026, 1, 1, 0, 0, 0)),
    'epoch.dxf': new Date(Date.UTC(2020, 0, 1, 0, 0, 1)),
    'later.dxf': new Date(Date.UTC(2031, 11, 31, 12, 30, 0)),
    'notes.txt': new Date(Date.UTC(2032, 0, 1))
  };
  for (const [name, time] of Object.entries(times)) {
    fs.writeFileSync(path.join(dir, name), '0\r\nEOF\r\n');
    fs.utimesSync(path.join(dir, name), time, time);
  }
  fs.mkdirSync(path.join(dir, 'folder.dxf'));
  const lisp = load();
  for (const [name, time] of Object.entries(times)) {
    const key = lisp.call('velto:file-time-key', path.join(dir, name));
    assert.ok(!isInt(key), `${name}: a real`);
    assert.equal(key, timeKey(time), name);
    assert.ok(key > 2 ** 31, `${name}: beyond 32-bit integers`);
  }
  assert.equal(lisp.call('velto:file-time-key', path.join(dir, 'missing.dxf')), 0);

  const listed = js(lisp.call('velto:list-dxf-files', dir)).map((p) => path.basename(p.replace(/\\/g, '/')));
  const expected = Object.keys(times).filter((n) => /\.dxf$/i.test(n)).sort((a, b) => times[b] - times[a]);
  assert.deepEqual(listed, expected);
  assert.equal(lisp.call('velto:list-dxf-files', path.join(dir, 'none')), null);

  // Where AutoCAD also reports milliseconds, they count.
  const withMs = load({ overrides: { 'vl-file-systime': () => [2026n, 2n, 0n, 1n, 0n, 0n, 0n, 250n] } });
  assert.equal(withMs.call('velto:file-time-key', 'x.dxf'), timeKey(times['FEB.DXF'], 250));

  // The same sum in AutoLISP integers wraps (as AutoCAD's do) even on the epoch's first day.
  assert.ok(load().call('+', load().call('*', 46080n, 60000n), 1000n) < 0n);
});

test('a drawing in feet is placed at 0.3048 m a unit but labelled in the palette as metres', (t) => {
  const file = path.join(fx.tempDir(t), 'feet.dxf');
  const text = fx.engineDxf('small', 'm').replace('$INSUNITS\r\n70\r\n6\r\n', '$INSUNITS\r\n70\r\n2\r\n');
  fs.writeFileSync(file, text);
  const facts = fx.dxfFacts(text);
  assert.equal(facts.insunits, 2, 'case setup');
  const lisp = load();
  const bounds = js(lisp.call('velto:measure-dxf-bounds', file));
  assert.deepEqual(js(lisp.call('velto:dxf-size-meters', lisp.call('velto:measure-dxf-bounds', file), 2n)),
    [bounds[0] * 0.3048, bounds[1] * 0.3048, 1, 0.3048]);
  assert.deepEqual(js(lisp.call('velto:read-dxf-info', file)).slice(1), [facts.extents.x.span, facts.extents.y.span]);
});

test('menu items cancel twice, reload the program when AutoCAD finds it, then start their command', () => {
  const lisp = load();
  const reload = '(if (findfile "SarnAutoCAD.lsp") (load (findfile "SarnAutoCAD.lsp")))';
  for (const name of ['VELTO', 'VELTOLAST', 'VELTOPLACE', 'VELTOFOLDER']) {
    assert.equal(lisp.call('velto:menu-macro', name), `\x03\x03${reload}${name} `);
  }
});

test('names longer than 10 characters are cut to 9 and "~"', () => {
  const lisp = load();
  const cases = [['chair', 'chair'], ['abcdefghij', 'abcdefghij'], ['abcdefghijk', 'abcdefghi~'], ['a_long_drawing_name', 'a_long_dr~']];
  for (const [name, shown] of cases) assert.equal(lisp.call('velto:short-name', name), shown);
});
