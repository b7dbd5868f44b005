'use strict';
// The fixed sections of the golden files and of a fresh file, pair by pair
// against tables typed apart from the template record.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { fixedSections } = require('./support/dxf-fixed-content');
const { buildDxfEngine } = require('./support/dxf-engine');
const samples = require('./support/sample-drawings');

const golden = (name) => () => fs.readFileSync(path.join(__dirname, 'golden', name), 'latin1');
const written = () => buildDxfEngine().writer.dxf(samples.smallDrawing(), { units: 'ft', includeDimensions: false });
const views = (n) => Array.from({ length: n }, (_, i) => `VIEW_${i + 1}`);
const PLAIN_NUMBER = /^-?\d+(\.\d+)?(e[+-]\d+)?$/;

// The pairs between 0 SECTION, 2 (name) and the next 0 ENDSEC.
function sectionPairs(text, name) {
  const lines = text.split('\r\n');
  const pairs = [];
  for (let i = 0; i + 1 < lines.length; i += 2) pairs.push([Number(lines[i]), lines[i + 1]]);
  const start = pairs.findIndex(([c, v], i) => c === 0 && v === 'SECTION' && pairs[i + 1][0] === 2 && pairs[i + 1][1] === name);
  assert.ok(start >= 0, `no ${name} section`);
  const end = pairs.findIndex(([c, v], i) => i > start && c === 0 && v === 'ENDSEC');
  return pairs.slice(start + 2, end);
}

test('header, tables and objects hold exactly the fixed pairs', () => {
  const cases = [
    ['small-m.dxf', golden('small-m.dxf'), [...views(1), 'DIMENSIONS'], 6],
    ['small-cm.dxf', golden('small-cm.dxf'), [...views(1), 'DIMENSIONS'], 5],
    ['small-mm.dxf', golden('small-mm.dxf'), [...views(1), 'DIMENSIONS'], 4],
    ['small-in.dxf', golden('small-in.dxf'), [...views(1), 'DIMENSIONS'], 1],
    ['multi-view-mm.dxf', golden('multi-view-mm.dxf'), [...views(3), 'DIMENSIONS'], 4],
    ['one view in ft, no dimensions', written, views(1), 6]
  ];
  for (const [name, read, layers, insunits] of cases) {
    const text = read();
    for (const [section, expected] of Object.entries(fixedSections(layers, insunits))) {
      const actual = sectionPairs(text, section);
      const at = (i) => `${name} ${section} pair ${i + 1}: ${JSON.stringify(actual[i])}, expected ${JSON.stringify(expected[i])}`;
      for (let i = 0; i < Math.max(actual.length, expected.length); i++) {
        assert.ok(actual[i] && expected[i] && actual[i][0] === expected[i][0], at(i));
        const filled = /^@[A-Z_]+@$/.test(expected[i][1]);
        assert.ok(filled ? PLAIN_NUMBER.test(actual[i][1]) : actual[i][1] === expected[i][1], at(i));
      }
    }
  }
});
