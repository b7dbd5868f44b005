'use strict';
// The DXF modules run where the page runs them: as classic scripts sharing
// one global scope, and inside a worker script composed from the factories'
// source text and the template record written in as JSON.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { buildDxfEngine } = require('./support/dxf-engine');
const { multiViewDrawing } = require('./support/sample-drawings');

const CAD = path.join(__dirname, '../../dist/cad');
const SCRIPTS = ['dxf-document.js', 'geometry.js', 'dimension-lines.js', 'export-vertices.js', 'dxf-writer.js'];
const options = { units: 'in', includeDimensions: true };
const expected = buildDxfEngine().writer.dxf(multiViewDrawing(), options);

test('classic page scripts publish the factories, the template and the page instances', () => {
  const page = vm.createContext({});
  page.self = page;
  for (const name of SCRIPTS) vm.runInContext(fs.readFileSync(path.join(CAD, name), 'utf8'), page, { filename: name });
  for (const name of ['createVeltoGeometry', 'createVeltoDimensionLines', 'createVeltoExportVertices', 'createVeltoDxfWriter']) {
    assert.equal(typeof page[name], 'function', name);
  }
  assert.equal(typeof page.VeltoGeometry.bounds, 'function');
  assert.equal(typeof page.VeltoDimensionLines.plan, 'function');
  assert.equal(page.VeltoDXFDocument.format, 'AC1015');
});

test('a worker script made of the factories source text writes the same DXF', () => {
  const page = vm.createContext({});
  page.self = page;
  for (const name of SCRIPTS) vm.runInContext(fs.readFileSync(path.join(CAD, name), 'utf8'), page, { filename: name });
  // veltoHypot (geometry.js) is the one plain function the factories share.
  const factories = ['veltoHypot', 'createVeltoGeometry', 'createVeltoDimensionLines', 'createVeltoExportVertices', 'createVeltoDxfWriter'];
  const source = [
    `var VeltoDXFDocument = ${JSON.stringify(page.VeltoDXFDocument)};`,
    ...factories.map((name) => page[name].toString()),
    'var geometry = createVeltoGeometry();',
    'var writer = createVeltoDxfWriter(VeltoDXFDocument, geometry, createVeltoDimensionLines(geometry), null, createVeltoExportVertices());',
    'result = writer.dxf(drawing, options);'
  ].join('\n');
  const worker = vm.createContext({ drawing: multiViewDrawing(), options, result: null });
  vm.runInContext(source, worker, { filename: 'worker.js' });
  assert.equal(worker.result, expected);
});
