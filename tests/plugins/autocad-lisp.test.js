'use strict';
// The AutoCAD program passes the static check, and the check fires on each
// kind of fault it is there for (each case breaks one thing in the real file).
const test = require('node:test');
const assert = require('node:assert/strict');
const { checkLisp } = require('./support/autolisp-check');
const { readLisp } = require('./support/autolisp-reader');
const { bytes, FUNCTIONS, COMMANDS } = require('./support/autocad-bundle');

const program = bytes('lisp');
const check = (text) => checkLisp(text, { functions: FUNCTIONS, commands: COMMANDS });
const once = (from, to) => (text) => {
  assert.ok(text.includes(from), `case setup: ${JSON.stringify(from)}`);
  return text.replace(from, to);
};

test('the program passes the check', () => {
  assert.deepEqual(check(program), []);
});

test('the check fires on every kind of fault', () => {
  const cases = [
    ['unbalanced form', once('(defun velto:short-name (name)', '(defun velto:short-name (name'), /unbalanced form|malformed/],
    ['stray close', (t) => t + ')\r\n', /\) without \(/],
    ['unterminated string', (t) => t + '(princ "open\r\n', /unterminated string/],
    ['bad escape', once('"\\n[Velto] Placement finished."', '"\\q[Velto] Placement finished."'), /bad string escape \\q/],
    ['undefined call', once('(velto:short-name (vl-filename-base path))', '(velto:shortname (vl-filename-base path))'), /undefined function velto:shortname/],
    ['unknown built-in', once('(vl-string-trim " \\t\\r\\n\\"" text)', '(vl-string-trim-both " \\t\\r\\n\\"" text)'), /undefined function vl-string-trim-both/],
    ['wrong arity', once('(velto:range-add xs x)', '(velto:range-add xs)'), /velto:range-add takes 2 argument\(s\), given 1/],
    ['wrong arity by name', once("(vl-catch-all-apply 'velto:safe-copy (list path))", "(vl-catch-all-apply 'velto:safe-copy nil)"), /velto:safe-copy takes 1 argument\(s\), given 0/],
    ['built-in arity', once("(vl-catch-all-apply 'velto:ensure-support-and-trusted-paths nil)", "(vl-catch-all-apply 'velto:ensure-support-and-trusted-paths)"), /vl-catch-all-apply takes 2 to 2 argument\(s\), given 1/],
    ['local hides a function', once('(defun velto:short-name (name)', '(defun velto:short-name (name / last)'), /velto:short-name binds last, which names a function/],
    ['odd setq', once('(setq step (/ (- end start) 16.0)\r\n        i 0)', '(setq step (/ (- end start) 16.0)\r\n        i)'), /setq with 3 arguments/],
    ['unbound variable', once('(strcat (substr name 1 9) "~")', '(strcat (substr nme 1 9) "~")'), /variable nme read but never bound/],
    ['undeclared local', once('(defun velto:short-name (name)', '(defun velto:short-name (name)\r\n  (setq leak 1)'), /velto:short-name sets leak without declaring it/],
    ['action string', once('"(done_dialog 4)"', '"(done-dialog 4)"'), /undefined function done-dialog/],
    ['action string form', once('"(done_dialog 4)"', '"(done_dialog 4"'), /action string: .*unbalanced form/],
    ['defined twice', (t) => t + '(defun velto:trim (text) text)\r\n', /velto:trim defined 2 times|velto:trim must be defined once/],
    ['command missing', once('(defun c:SARNFOLDER ()', '(defun c:SARNFOLDERS ()'), /c:SARNFOLDER must be defined once, found 0/],
    ['non-ASCII', once('Placement finished.', 'Placement finished\u2026'), /not printable ASCII/],
    ['LF line end', once(';;; SarnAutoCAD.lsp', ';;; x\n;;; SarnAutoCAD.lsp'), /LF without CR/],
    ['bare CR', once(';;; SarnAutoCAD.lsp', ';;; x\r;;; SarnAutoCAD.lsp'), /bare CR/],
    ['no final line end', (t) => t.replace(/\r\n$/, ''), /does not end with CR LF/]
  ];
  for (const [name, corrupt, expected] of cases) {
    const problems = check(corrupt(program));
    assert.ok(problems.some((p) => expected.test(p)), `${name}: ${problems.join('; ') || 'no problem found'}`);
  }
});

// Every string literal of the program, action strings included.
function literals(text) {
  const out = [];
  const visit = (node) => {
    if (node.type === 'str') out.push(node.value);
    if (node.type === 'list') node.items.forEach(visit);
  };
  readLisp(text).forms.forEach(visit);
  return out;
}

test('the program holds the texts users see', () => {
  const texts = literals(program);
  const expected = [
    '\n[Velto ', "] AutoCAD Plugin loaded. Use the 'Velto' menu at the top.\n",
    '\n[Velto] No .dxf files found in ', 'Select Velto 2D DXF Output to Place', 'dxf',
    '\n[Velto] File not found: ', "\n[Velto] Interactive placement for '", ".dxf' [", 'm x ',
    'm]. Click in viewport to place or press Esc to cancel...', '\n[Velto] Placement finished.',
    '\n[Velto] Placement stopped: ', '*CANCEL*,*QUIT*,*BREAK*',
    '\n[Velto] Corrected placed size (x', ') for the legacy unitless drawing.',
    '\n[Velto] Placed model exploded into separate editable entities.',
    '\n[Velto] Dialog definition not found in bundle. Opening file selector...', '\n[Velto] Could not open Velto dialog.',
    'Page ', ' / ', '   -   ', ' outputs. Click a drawing to place it.',
    'No .dxf outputs yet. Generate one in Velto, then click Refresh.', 'Folder: ', 'velto_gallery', 'explorer.exe',
    '\\com.sarn.desktop\\desktop-settings.json', '\\Documents\\Sarn\\Outputs', '\\Documents\\Velto\\Outputs', '\\2D',
    '\\VeltoPlace', '\\Autodesk\\ApplicationPlugins\\SarnAutoCAD.bundle\\Contents', 'SarnPalette.dcl', '*.dxf'
  ];
  assert.deepEqual(expected.filter((t) => !texts.includes(t)), []);
});

test('the Velto menu: four items and a separator in order, each starting its command', () => {
  const items = [];
  const visit = (node) => {
    if (node.type !== 'list') return;
    const [head, , index, label, macro] = node.items;
    if (head && head.name === 'vla-addmenuitem') items.push([Number(index.value), label.value, macro.items[1].value]);
    if (head && head.name === 'vla-addseparator') items.push([Number(index.value), '-']);
    node.items.forEach(visit);
  };
  readLisp(program).forms.forEach(visit);
  assert.deepEqual(items, [
    [0, 'Open Velto Drawings...', 'VELTO'], [1, 'Place Latest Velto DXF', 'VELTOLAST'], [2, 'Place DXF from File...', 'VELTOPLACE'],
    [3, '-'], [4, 'Open Velto Outputs Folder', 'VELTOFOLDER']
  ]);
  assert.ok(literals(program).includes('Velto'), 'the menu is named Velto');
});
