'use strict';
// The AutoCAD bundle's manifest and catalogue, and what all four files share:
// the program's version, their encodings and line ends, and git leaving
// their bytes alone.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { readProjectVersion } = require('../../tools/release-info');
const { catalogueText } = require('../../tools/autocad-catalogue');
const { createVeltoArchetypes } = require('../../dist/cad/archetypes');
const { ROOT, FILES, bytes, utf8 } = require('./support/autocad-bundle');
const fx = require('./support/plugin-fixtures');
const { xmllint, elements, GUID } = require('./support/manifest');

const version = readProjectVersion();

function manifestProblems(text, file) {
  const problems = xmllint(file);
  if (!text.startsWith('<?xml version="1.0" encoding="utf-8"?>\r\n')) problems.push('declaration');
  if (/(^|[^\r])\n/.test(text) || !text.endsWith('\r\n')) problems.push('line ends');
  if (text.split('AppVersion="').length !== 2) problems.push('AppVersion must appear once');
  const found = elements(text);
  const root = found[0] || { attrs: [] };
  const rootAttrs = Object.fromEntries(root.attrs);
  for (const code of ['ProductCode', 'UpgradeCode']) if (!GUID.test(rootAttrs[code] || '')) problems.push(`${code} form`);
  if (rootAttrs.ProductCode === rootAttrs.UpgradeCode) problems.push('the two codes are equal');
  const expected = [
    ['ApplicationPackage', [['SchemaVersion', '1.0'], ['AutodeskProduct', 'AutoCAD'], ['ProductType', 'Application'],
      ['Name', 'Velto AutoCAD Plugin'], ['AppVersion', version],
      ['Description', 'Velto recent 2D DXF outputs palette with Meter scaling and interactive placement for AutoCAD 2027.'],
      ['Author', 'Velto'], ['ProductCode', rootAttrs.ProductCode], ['UpgradeCode', rootAttrs.UpgradeCode]]],
    ['CompanyDetails', [['Name', 'Velto']]],
    ['Components', [['Description', 'AutoCAD 2020-2027+ AutoLISP &amp; DCL Runtime Component']]],
    ['RuntimeRequirements', [['OS', 'Win64'], ['Platform', 'AutoCAD*']]],
    ['ComponentEntry', [['AppName', 'SarnAutoCADLisp'], ['Version', version], ['ModuleName', './Contents/SarnAutoCAD.lsp'],
      ['AppDescription', 'Velto 2D DXF Outputs Palette and Interactive Meter Placement'], ['AppType', 'Lisp'],
      ['PerDocument', 'True'], ['LoadOnAutoCADStartup', 'True']]]
  ];
  try { assert.deepEqual(found, expected.map(([name, attrs]) => ({ name, attrs }))); } catch (err) { problems.push(`elements: ${err.message}`); }
  // One attribute a line in the two long elements; blank lines where the layout has them.
  for (const [name] of [...expected[0][1], ...expected[4][1]]) {
    if (!new RegExp(`\\r\\n {2,6}${name}="`).test(text)) problems.push(`${name} not on a line of its own`);
  }
  for (const before of ['  <CompanyDetails', '  <Components', '</ApplicationPackage>']) {
    if (!text.includes(`\r\n\r\n${before}`)) problems.push(`no blank line before ${before.trim()}`);
  }
  return problems;
}

test('the manifest is well-formed XML with the values AutoCAD reads', () => {
  assert.deepEqual(manifestProblems(bytes('manifest'), FILES.manifest), []);
  assert.ok(!/[^\x00-\x7e]/.test(bytes('manifest')), 'ASCII');
});

test('the manifest check fires on each fault', (t) => {
  const dir = fx.tempDir(t);
  const text = bytes('manifest');
  const once = (from, to) => (s) => { assert.ok(s.includes(from), from); return s.replace(from, to); };
  const cases = [
    ['not XML', once('</Components>', '</Component>'), /parser error|Opening and ending tag/],
    ['raw ampersand', once('&amp;', '&'), /parser error|xmlParseEntityRef/],
    ['second AppVersion', once('Author="Velto"', 'Author="Velto"\r\n  AppVersion="0.1.49"'), /AppVersion must appear once/],
    ['old version', once(`AppVersion="${version}"`, 'AppVersion="0.0.1"'), /elements/],
    ['lower-case GUID', (s) => s.replace(/ProductCode="\{([0-9A-F-]+)\}"/, (m, g) => `ProductCode="{${g.toLowerCase()}}"`), /ProductCode form/],
    ['LF', once('\r\n  <CompanyDetails', '\n  <CompanyDetails'), /line ends/],
    ['attributes on one line', once('\r\n  Author="Velto"', ' Author="Velto"'), /Author not on a line of its own/],
    ['no blank line', once('\r\n\r\n  <Components', '\r\n  <Components'), /no blank line before <Components/]
  ];
  cases.forEach(([name, corrupt, expected], k) => {
    const file = path.join(dir, `case${k}.xml`);
    fs.writeFileSync(file, corrupt(text), 'latin1');
    const problems = manifestProblems(corrupt(text), file);
    assert.ok(problems.some((p) => expected.test(p)), `${name}: ${problems.join('; ') || 'no problem found'}`);
  });
});

test('the catalogue file is a fresh generation from the engine catalogue', () => {
  const committed = bytes('catalogue');
  assert.equal(committed, catalogueText(), 'run node tools/autocad-catalogue.js');
  assert.ok(!/[^\x0a\x20-\x7e]/.test(committed), 'ASCII with LF only');
  const parsed = JSON.parse(committed);
  assert.deepEqual(Object.keys(parsed), ['version', 'units', 'insunits', 'count', 'archetypes']);
  assert.deepEqual([parsed.version, parsed.units, parsed.insunits, parsed.count], [version, 'm', 6, 60]);
  assert.deepEqual(parsed.archetypes, JSON.parse(JSON.stringify(createVeltoArchetypes().ARCHETYPES)));
  const fields = ['id', 'name', 'category', 'widthM', 'depthM', 'heightM', 'anchor', 'hasLegs'];
  for (const entry of parsed.archetypes) {
    const flags = Object.keys(entry).slice(8, -1);
    assert.deepEqual(Object.keys(entry), [...fields, ...flags, 'keywords'], entry.id);
    assert.ok(flags.every((f) => f === 'isFourLegChair' || f === 'isPedestal') && flags.length <= 1, entry.id);
  }
  assert.ok(/"widthM": 0\.8,/.test(committed) && /"depthM": 1,/.test(committed), 'shortest number forms');
  // A changed catalogue or version gives another file.
  assert.notEqual(catalogueText('0.1.51'), committed);
  const changed = createVeltoArchetypes().ARCHETYPES.map((a, k) => (k ? a : { ...a, widthM: 0.55 }));
  assert.notEqual(catalogueText(version, changed), committed);
});

test('every file carries the program version, its encoding and line ends, and git keeps its bytes', () => {
  assert.equal(JSON.parse(fs.readFileSync(path.join(ROOT, 'package.json'), 'utf8')).version, version);
  assert.equal(bytes('lisp').split(`(setq *velto-version* "${version}")`).length, 2, 'program version');
  assert.equal(bytes('manifest').split(`"${version}"`).length, 3, 'manifest AppVersion and Version');
  assert.ok(!/0\.\d+\.\d+/.test(bytes('lisp').replace(`"${version}"`, '')), 'no other version text in the program');
  assert.ok(!utf8('dcl').startsWith('\ufeff') && !utf8('manifest').startsWith('\ufeff'), 'no byte-order mark');
  const attributes = spawnSync('git', ['check-attr', 'text', 'eol', '--', ...Object.values(FILES)], { cwd: ROOT, encoding: 'utf8' });
  assert.equal(attributes.status, 0, attributes.stderr);
  const text = attributes.stdout.split('\n').filter((l) => / text: /.test(l));
  assert.equal(text.length, 4);
  assert.ok(text.every((l) => l.endsWith(': text: unset')), attributes.stdout);
});
