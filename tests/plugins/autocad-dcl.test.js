'use strict';
// The palette's DCL file: both dialogs in order with the tiles and values the
// program and users rely on, every key or dialog the program uses present,
// and the check firing on each kind of fault.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { parseDcl, checkDcl, tilesOf } = require('./support/dcl');
const { dialogUsage } = require('./support/autolisp-check');
const { FILES, bytes } = require('./support/autocad-bundle');

const raw = fs.readFileSync(FILES.dcl);
const { dialogs } = parseDcl(raw.toString('utf8'));
const byName = (name) => dialogs.find((d) => d.name === name);
const keyed = (name) => new Map(tilesOf(byName(name)).filter((t) => t.key).map((t) => [t.key, t]));
const slots = Array.from({ length: 12 }, (_, n) => n);

test('the file passes the check and holds the two dialogs in order', () => {
  assert.deepEqual(checkDcl(raw), []);
  assert.deepEqual(dialogs.map((d) => d.name), ['velto_palette', 'velto_gallery']);
  const nonAscii = [...raw.toString('utf8')].filter((c) => c.charCodeAt(0) > 0x7e);
  assert.deepEqual(nonAscii, ['\u2014']);
});

test('velto_gallery: three rows of four thumbnails with their names, then the buttons, toggles and folder line', () => {
  const gallery = byName('velto_gallery');
  assert.equal(gallery.attrs.get('label').value, 'Velto - Outputs (real-world size)');
  assert.deepEqual(gallery.children.map((t) => t.type), ['text', 'column', 'row', 'row', 'text']);
  const rows = gallery.children[1].children;
  assert.deepEqual(rows.map((r) => r.type), ['row', 'row', 'row']);
  const cells = rows.flatMap((r) => r.children);
  assert.deepEqual(cells.map((c) => c.type), Array(12).fill('column'));
  cells.forEach((cell, n) => {
    const [thumb, name] = tilesOf(cell).slice(1);
    assert.deepEqual(thumb, {
      type: 'image_button', key: `th${n}`,
      attrs: { key: `th${n}`, width: 22, aspect_ratio: 1, fixed_width: 'true', fixed_height: 'true', color: 0, allow_accept: 'true' }
    });
    assert.deepEqual(name, { type: 'text', key: `nm${n}`, attrs: { key: `nm${n}`, label: '', width: 22, alignment: 'centered' } });
  });
  const tiles = keyed('velto_gallery');
  const expected = [
    ['page_info', 'text', { label: '', width: 80 }],
    ['prev_btn', 'button', { label: '< Previous', width: 14 }],
    ['next_btn', 'button', { label: 'Next >', width: 14 }],
    ['refresh_btn', 'button', { label: 'Refresh', width: 12 }],
    ['folder_btn', 'button', { label: 'Open Folder', width: 14 }],
    ['cancel', 'button', { label: 'Close', width: 12, is_cancel: 'true' }],
    ['explode_toggle', 'toggle', { label: 'Explode into editable polylines', value: '1' }],
    ['unit_adapt_toggle', 'toggle', { label: 'Auto-match drawing units', value: '1' }],
    ['folder_info', 'text', { label: '', width: 80 }]
  ];
  for (const [key, type, attrs] of expected) assert.deepEqual(tiles.get(key), { type, key, attrs: { key, ...attrs } }, key);
  assert.deepEqual(gallery.children[2].children.map((t) => t.attrs.get('key').value), ['prev_btn', 'next_btn', 'refresh_btn', 'folder_btn', 'cancel']);
});

test('velto_palette: the list form with its title, list, options and buttons', () => {
  const palette = byName('velto_palette');
  assert.deepEqual(tilesOf(palette)[0].attrs, { label: 'Velto \u2014 Recent 2D DXF Outputs (Meters)', width: 62, initial_focus: 'output_list' });
  assert.deepEqual(palette.children.map((t) => t.type), ['text', 'list_box', 'boxed_column', 'row']);
  assert.equal(palette.children[0].attrs.get('label').value,
    'Select a 2D DXF output below and click Place to position it interactively in your drawing.');
  assert.equal(palette.children[2].attrs.get('label').value, 'Selected Output & Placement Options');
  const tiles = keyed('velto_palette');
  const expected = [
    ['output_list', 'list_box', { label: 'Recent Outputs (Newest First):', height: 14, width: 58, multiple_select: 'false', fixed_width_font: 'true' }],
    ['selected_info', 'text', { label: 'Dimensions: --' }],
    ['folder_info', 'text', { label: 'Folder: --' }],
    ['explode_toggle', 'toggle', { label: 'Explode into editable polylines on placement', value: '1' }],
    ['unit_adapt_toggle', 'toggle', { label: 'Auto-match active DWG units (m / cm / mm)', value: '1' }],
    ['place_btn', 'button', { label: 'Place in Drawing...', width: 18, is_default: 'true' }],
    ['refresh_btn', 'button', { label: 'Refresh', width: 12 }],
    ['folder_btn', 'button', { label: 'Open Folder', width: 14 }],
    ['cancel', 'button', { label: 'Close', width: 12, is_cancel: 'true' }]
  ];
  for (const [key, type, attrs] of expected) assert.deepEqual(tiles.get(key), { type, key, attrs: { key, ...attrs } }, key);
  assert.deepEqual(palette.children[3].children.map((t) => t.attrs.get('key').value), ['place_btn', 'refresh_btn', 'folder_btn', 'cancel']);
});

// Dialogs the program opens and keys it fills, missing from the DCL text.
function missingFromDcl(lispText, dclText) {
  const usage = dialogUsage(lispText);
  const parsed = parseDcl(dclText).dialogs;
  const missing = [];
  for (const name of usage.dialogs) {
    const dialog = parsed.find((d) => d.name === name);
    if (!dialog) { missing.push(`dialog ${name}`); continue; }
    const keys = new Set(tilesOf(dialog).map((t) => t.key));
    const wanted = [...usage.keys, ...[...usage.prefixes].flatMap((p) => slots.map((n) => p + n))];
    missing.push(...wanted.filter((k) => !keys.has(k)).map((k) => `key ${k}`));
  }
  return missing;
}

test('every dialog and key the program uses is in the DCL file', () => {
  const usage = dialogUsage(bytes('lisp'));
  assert.deepEqual([...usage.dialogs], ['velto_gallery']);
  assert.deepEqual([...usage.prefixes].sort(), ['nm', 'th']);
  assert.deepEqual(missingFromDcl(bytes('lisp'), raw.toString('utf8')), []);
});

test('the checks fire on every kind of fault', () => {
  const text = raw.toString('utf8');
  const once = (from, to) => (t) => {
    assert.ok(t.includes(from), `case setup: ${JSON.stringify(from)}`);
    return t.replace(from, to);
  };
  const cases = [
    ['unclosed tile', once('label = ""; width = 80; }', 'label = ""; width = 80;'), /never closed|expected/],
    ['unknown tile', once(': list_box {', ': list_bx {'), /unknown tile type list_bx/],
    ['unknown attribute', once('aspect_ratio = 1;', 'aspect = 1;'), /image_button has no attribute aspect/],
    ['number as text', once('width = 62;', 'width = "62";'), /width must be a number/],
    ['boolean', once('is_default = true;', 'is_default = yes;'), /is_default must be true or false/],
    ['alignment', once('alignment = centered;', 'alignment = middle;'), /bad alignment middle/],
    ['no cancel', once('width = 12; is_cancel = true; }\r\n  }\r\n}\r\n\r\nvelto_gallery', 'width = 12; }\r\n  }\r\n}\r\n\r\nvelto_gallery'), /velto_palette has 0 cancel buttons/],
    ['two cancels', once('label = "Refresh"; width = 12; }\r\n    : button { key = "folder_btn"; label = "Open Folder"; width = 14; }\r\n    : button { key = "cancel"; label = "Close"; width = 12; is_cancel = true; }\r\n  }\r\n  : row',
      'label = "Refresh"; width = 12; is_cancel = true; }\r\n    : button { key = "folder_btn"; label = "Open Folder"; width = 14; }\r\n    : button { key = "cancel"; label = "Close"; width = 12; is_cancel = true; }\r\n  }\r\n  : row'), /velto_gallery has 2 cancel buttons/],
    ['duplicate key', once('key = "nm3"', 'key = "nm2"'), /key nm2 used twice/],
    ['unterminated string', once('label = "Refresh";', 'label = "Refresh;'), /unterminated string|expected/],
    ['LF line end', once('\r\nvelto_gallery', '\nvelto_gallery'), /LF without CR/],
    ['byte-order mark', (t) => '\ufeff' + t, /byte-order mark/]
  ];
  for (const [name, corrupt, expected] of cases) {
    const problems = checkDcl(Buffer.from(corrupt(text), 'utf8'));
    assert.ok(problems.some((p) => expected.test(p)), `${name}: ${problems.join('; ') || 'no problem found'}`);
  }
  assert.ok(checkDcl(Buffer.concat([raw, Buffer.from([0xff])])).some((p) => /not valid UTF-8/.test(p)), 'invalid UTF-8');

  const missing = [
    ['missing slot key', once('key = "th11"', 'key = "th12"'), 'key th11'],
    ['missing name key', once('key = "nm0"', 'key = "name0"'), 'key nm0'],
    ['missing key', once('key = "page_info"', 'key = "page"'), 'key page_info'],
    ['missing dialog', once('velto_gallery : dialog', 'velto_galery : dialog'), 'dialog velto_gallery']
  ];
  for (const [name, corrupt, expected] of missing) {
    assert.ok(missingFromDcl(bytes('lisp'), corrupt(text)).includes(expected), name);
  }
});
