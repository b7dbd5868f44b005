'use strict';
// The 3ds Max script passes the static check, and the check fires on each
// kind of fault it is there for (each case breaks one thing in the real file).
const test = require('node:test');
const assert = require('node:assert/strict');
const { checkMaxScript } = require('./support/maxscript-check');
const { read, productCode, SCRIPT_NEEDS } = require('./support/max-bundle');

const script = read('script').toString('utf8');
const needs = { ...SCRIPT_NEEDS, productCode: productCode() };
const check = (text) => checkMaxScript(Buffer.isBuffer(text) ? text : Buffer.from(text, 'utf8'), needs);
const once = (from, to) => (text) => {
  assert.ok(text.includes(from), `case setup: ${JSON.stringify(from)}`);
  return text.replace(from, to);
};

test('the script passes the check', () => {
  assert.deepEqual(check(script), []);
});

test('the check fires on every kind of fault', () => {
  const cases = [
    ['unclosed bracket', once('fn veltoColor r g b = (', 'fn veltoColor r g b = (('), /bracket never closed/],
    ['stray close', (t) => t + ')\n', /\) without its opening bracket/],
    ['mismatched bracket', once('[amin low.x p.x, amin low.y p.y]', '[amin low.x p.x, amin low.y p.y)'), /\) closes the bracket opened on line \d+, which needs \]/],
    ['unclosed array', once('#(#(38, 14, 58, 25),', '#(#(38, 14, 58, 25,'), /closes the bracket opened on line \d+|never closed/],
    ['unterminated string', (t) => t + 'format "open\n', /unterminated string/],
    ['path in an ordinary string', once('@"\\com.sarn.desktop\\desktop-settings.json"', '"\\com.sarn.desktop\\desktop-settings.json"'), /bad string escape \\c/],
    ['unterminated verbatim string', (t) => t + 'x = @"C:\\temp\n', /unterminated verbatim string/],
    ['undefined velto function', once('local root = veltoSettingsFolder()', 'local root = veltoSettingFolder()'), /veltoSettingFolder is used but never defined/],
    ['undeclared velto global', once('global veltoModelPaths = #()\n', ''), /global veltoModelPaths is not declared/],
    ['unknown keyword argument', once('veltoCenterToPoint added targetPos centerGround:centerGround', 'veltoCenterToPoint added targetPos onFloor:centerGround'), /veltoCenterToPoint has no keyword argument onFloor/],
    ['keyword in a nested call', once('veltoImportObjAt (veltoLatestObj found) targetPos', 'veltoImportObjAt (veltoLatestObj found) target'), /veltoImportObjAt has no keyword argument target/],
    ['handler of no control', once('on btnRotate pressed do', 'on btnTurn pressed do'), /on btnTurn names no control of VeltoBrowserRollout/],
    ['handler of another view\'s control', once('on btnFolder pressed do macros.run', 'on btnCenter pressed do macros.run'), /on btnCenter names no control of VeltoPanel/],
    ['missing function', once('fn veltoCollectObjs folder', 'fn veltoCollectObjects folder'), /veltoCollectObjs must be defined once, found 0/],
    ['function twice', (t) => t + 'fn veltoOpenBrowser = ()\n', /veltoOpenBrowser must be defined once, found 2/],
    ['missing keyword parameter', once('fn veltoPlaceInViewport objPath scaleVal:1.0 centerGround:true', 'fn veltoPlaceInViewport objPath scaleVal:1.0'), /veltoPlaceInViewport lacks the keyword parameter centerGround/],
    ['missing macroScript', once('macroScript VeltoImportLatest', 'macroScript VeltoImportNewest'), /macroScript VeltoImportLatest must be defined once, found 0/],
    ['macroScript text', once('buttonText:"Open Velto 3D Folder"', 'buttonText:"Open 3D Folder"'), /macroScript VeltoOpen3DFolder needs buttonText/],
    ['missing dialog', once('rollout VeltoBrowserRollout "Velto 3D"', 'rollout VeltoBrowser "Velto 3D"'), /rollout VeltoBrowserRollout must be defined once, found 0/],
    ['missing utility', once('utility VeltoPanel "Velto"', 'utility VeltoPanels "Velto"'), /utility VeltoPanel must be defined once, found 0/],
    ['utility title', once('utility VeltoPanel "Velto"', 'utility VeltoPanel "Velto 3D"'), /utility VeltoPanel must be titled "Velto"/],
    ['menu id', once('CreateSubMenu "6E1B3C52', 'CreateSubMenu "7E1B3C52'), /the menu id must be the product code/],
    ['file time as text', once('local ticks = veltoFileTicks p', 'local ticks = getFileModDate p'), /getFileModDate/],
    ['image that keeps its file', once('img = veltoLoadImage (folder + n)', 'img = (dotNetClass "System.Drawing.Image").FromFile (folder + n)'), /images must be read from their bytes/],
    ['CR LF line end', once('global veltoModelPaths', '\r\nglobal veltoModelPaths'), /CR in the text/],
    ['byte-order mark', (t) => '\ufeff' + t, /byte-order mark/],
    ['not UTF-8', (t) => Buffer.concat([Buffer.from(t, 'utf8'), Buffer.from([0x2d, 0x2d, 0xe9, 0x0a])]), /not valid UTF-8/],
    ['no final line end', (t) => t.replace(/\n$/, ''), /does not end with LF/],
  ];
  for (const [name, corrupt, expected] of cases) {
    const problems = check(corrupt(script));
    assert.ok(problems.some((p) => expected.test(p)), `${name}: ${problems.join('; ') || 'no problem found'}`);
  }
});

test('the script shows the plugin\'s texts as they are, in UTF-8', () => {
  const strings = require('./support/maxscript-reader').readMaxScript(script).tokens
    .filter((t) => t.type === 'string').map((t) => t.value);
  for (const text of [
    'Select a 3D model from the list first.',
    'Click in viewport to place Velto 3D model (Right-click or Esc to cancel)',
    '[Velto] 3ds Max plugin loaded (Utilities > More > Velto or Search \'Velto\').\n',
    'No 3D models found in:\n', '\n\nGenerate a 3D model in Velto first.',
    'Drag a model into your viewport, or double-click.', 'Placement & Scale', 'Rotate 90\u00b0', '\u21bb',
    ' models \u00b7 Connected', ' Ready', 'Refresh 3D models', 'Open 3D Folder', 'Import at (0,0,0)', 'Click to Place',
    'Original (1x)', 'Meters to cm (100x)', 'Small (0.1x)', 'Large (10x)',
    'VeltoOpenBrowser`Velto', 'VeltoImportLatest`Velto', 'VeltoOpen3DFolder`Velto',
  ]) assert.ok(strings.includes(text), JSON.stringify(text));
});
