'use strict';
// The engine's output is pinned byte for byte: the DXF of every scorer scene
// and every benchmark sheet hashes to what the engine wrote when it was
// recorded. A speed-up that changes one byte is a fault, not a new record.
const test = require('node:test');
const assert = require('node:assert/strict');
const { buildEngine } = require('./harness/engine.js');
const { cases, outputHash } = require('./support/output-hashes.js');
const recorded = require('./output-hashes.json');

const components = buildEngine();
const all = cases();

test('every recorded case is still made, and every case is recorded', () => {
  assert.deepEqual(all.map((c) => c.id).sort(), Object.keys(recorded).sort());
});

for (const entry of all) {
  test(`${entry.id} writes the recorded DXF`, () => {
    const expected = recorded[entry.id];
    if (!expected) return;
    const actual = outputHash(components, entry);
    assert.equal(actual.gray, expected.gray, `${entry.id}: the input image changed, so its record says nothing about the engine`);
    assert.deepEqual(actual, expected);
  });
}
