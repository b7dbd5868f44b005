'use strict';
// The 3ds Max bundle manifest: well-formed XML with the values 3ds Max reads,
// UTF-8 without byte-order mark, LF line ends, and git leaving its bytes alone.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { ROOT, FILES, read } = require('./support/max-bundle');
const { xmllint, elements, GUID } = require('./support/manifest');
const fx = require('./support/plugin-fixtures');

const REQUIREMENTS = [['OS', 'Win64'], ['Platform', '3ds Max'], ['SeriesMin', '2020'], ['SeriesMax', '2030']];

function manifestProblems(buffer, file) {
  const problems = xmllint(file);
  const text = buffer.toString('utf8');
  if (buffer[0] === 0xef) problems.push('byte-order mark');
  if (!text.startsWith('<?xml version="1.0" encoding="utf-8"?>\n')) problems.push('declaration');
  if (text.includes('\r') || !text.endsWith('\n')) problems.push('line ends');
  const found = elements(text);
  const root = Object.fromEntries((found[0] || { attrs: [] }).attrs);
  for (const code of ['ProductCode', 'UpgradeCode']) if (!GUID.test(root[code] || '')) problems.push(`${code} form`);
  if (root.ProductCode === root.UpgradeCode) problems.push('the two codes are equal');
  const expected = [
    ['ApplicationPackage', [['SchemaVersion', '1.0'], ['AutodeskProduct', '3ds Max'], ['Name', 'Velto 3ds Max'],
      ['Description', 'Imports Velto 3D outputs with materials and textures into 3ds Max.'], ['AppVersion', '0.1.43'],
      ['FriendlyVersion', '0.1.43'], ['Author', 'Velto'], ['ProductCode', root.ProductCode], ['UpgradeCode', root.UpgradeCode]]],
    ['CompanyDetails', [['Name', 'Velto']]],
    ['RuntimeRequirements', REQUIREMENTS],
    ['Components', [['Description', 'post-start-up scripts parts']]],
    ['RuntimeRequirements', REQUIREMENTS],
    ['ComponentEntry', [['AppName', 'Velto3dsMax'], ['Version', '0.1.43'], ['ModuleName', './Contents/Velto3dsMax.ms']]],
  ];
  try { assert.deepEqual(found, expected.map(([name, attrs]) => ({ name, attrs }))); } catch (err) { problems.push(`elements: ${err.message}`); }
  return problems;
}

test('the manifest is well-formed XML with the values 3ds Max reads', () => {
  assert.deepEqual(manifestProblems(read('manifest'), FILES.manifest), []);
});

test('the manifest check fires on each fault', (t) => {
  const dir = fx.tempDir(t);
  const text = read('manifest').toString('utf8');
  const once = (from, to) => (s) => { assert.ok(s.includes(from), from); return s.replace(from, to); };
  const cases = [
    ['not XML', once('</Components>', '</Component>'), /parser error|Opening and ending tag/],
    ['wrong series', once('SeriesMax="2030" />\n    <Comp', 'SeriesMax="2031" />\n    <Comp'), /elements/],
    ['module path', once('./Contents/Velto3dsMax.ms', 'Contents/Velto3dsMax.ms'), /elements/],
    ['lower-case GUID', (s) => s.replace(/ProductCode="\{([0-9A-F-]+)\}"/, (m, g) => `ProductCode="{${g.toLowerCase()}}"`), /ProductCode form/],
    ['equal codes', (s) => s.replace(/UpgradeCode="[^"]*"/, /ProductCode="([^"]*)"/.exec(s)[0].replace('Product', 'Upgrade')), /the two codes are equal/],
    ['CR LF', (s) => s.replace(/\n/g, '\r\n'), /line ends/],
    ['byte-order mark', (s) => '\ufeff' + s, /byte-order mark|declaration/],
  ];
  cases.forEach(([name, corrupt, expected], k) => {
    const file = path.join(dir, `case${k}.xml`);
    const bytes = Buffer.from(corrupt(text), 'utf8');
    fs.writeFileSync(file, bytes);
    const problems = manifestProblems(bytes, file);
    assert.ok(problems.some((p) => expected.test(p)), `${name}: ${problems.join('; ') || 'no problem found'}`);
  });
});

test('git keeps the bytes of both files', () => {
  const attributes = spawnSync('git', ['check-attr', 'text', '--', ...Object.values(FILES)], { cwd: ROOT, encoding: 'utf8' });
  assert.equal(attributes.status, 0, attributes.stderr);
  const lines = attributes.stdout.trim().split('\n');
  assert.equal(lines.length, 2);
  assert.ok(lines.every((l) => l.endsWith(': text: unset')), attributes.stdout);
});
