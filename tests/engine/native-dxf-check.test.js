// The bridge from the engine suites to the native DXF check: the suites
// that make drawings hold each one to it with checkDxfNative.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { checkDxfNative, nativeCheckAvailable } = require('./support/native-dxf-check');

const skip = nativeCheckAvailable() ? false : 'native build missing (scripts/build)';
const SMALLEST = ['0', 'SECTION', '2', 'HEADER', '0', 'ENDSEC', '0', 'SECTION', '2', 'ENTITIES', '0', 'ENDSEC', '0', 'EOF', '']
  .join('\r\n');

test('the native check accepts a drawing and refuses a broken one', { skip }, () => {
  assert.deepStrictEqual(checkDxfNative([SMALLEST, SMALLEST.replace('EOF', 'eof'), 'caf\u00e9']), ['ok', 'refused', 'refused']);
  assert.strictEqual(checkDxfNative(SMALLEST), 'ok');
});
