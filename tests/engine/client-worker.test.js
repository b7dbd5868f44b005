'use strict';
// The conversion client's worker script: composed from the page's own
// scripts, it runs alone in a fresh context (nothing of the page reaches it)
// and answers what the Node pipeline answers.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { renderScene } = require('./harness/render.js');
const { buildEngine, convert } = require('./harness/engine.js');
const { createVeltoCAD, createVeltoDrawingTransfer } = require('../../dist/cad/client.js');

const DIST = path.join(__dirname, '../../dist');
const html = fs.readFileSync(path.join(DIST, 'index.html'), 'utf8');
const CAD_SCRIPTS = [...html.matchAll(/<script src="(cad\/[^"]+)"><\/script>/g)].map((m) => m[1]);

// The page's engine scripts run as classic scripts sharing one global scope.
function pageContext() {
  const page = vm.createContext({});
  page.self = page;
  for (const file of CAD_SCRIPTS) vm.runInContext(fs.readFileSync(path.join(DIST, file), 'utf8'), page, { filename: file });
  return page;
}

// Runs the script in a fresh context with a stand-in worker scope; answers
// every message it posts for one request.
function runWorker(script, request) {
  const posted = [];
  const scope = { postMessage: (message) => posted.push(structuredClone(message)) };
  const context = vm.createContext({ self: scope });
  vm.runInContext(script, context, { filename: 'worker.js' });
  assert.equal(typeof scope.onmessage, 'function');
  scope.onmessage({ data: request });
  assert.equal(scope.onmessage, null, 'one request per worker');
  return posted;
}

const scene = { width: 320, height: 240, strokeWidth: 3, seed: 5, shapes: [
  { type: 'polyline', closed: true, points: [[20, 20], [300, 20], [300, 220], [20, 220]] },
  { type: 'circle', center: [120, 120], radius: 50 },
  { type: 'arc', center: [230, 120], radius: 40, start: 0.3, end: 2.6 }
] };

test('the page loads the engine scripts in order, each factory before the client', () => {
  assert.deepEqual(CAD_SCRIPTS, ['cad/dxf-document.js', 'cad/reconstruct.js', 'cad/archetypes.js', 'cad/skeleton.js', 'cad/geometry.js',
    'cad/dimension-lines.js', 'cad/preview-dxf.js', 'cad/export-vertices.js', 'cad/dxf-writer.js', 'cad/trace.js', 'cad/hybrid.js',
    'cad/dense-strokes.js', 'cad/cleanup.js', 'cad/client.js']);
  const page = pageContext();
  for (const name of ['VeltoTrace', 'VeltoHybrid', 'VeltoDenseStrokes', 'VeltoCleanup', 'VeltoDxfPreview', 'VeltoCAD']) assert.ok(page[name], name);
  assert.equal(typeof page.VeltoTrace.dxf, 'function');
  assert.equal(typeof page.VeltoTrace.compatibilityVertices, 'function');
  assert.equal(typeof page.VeltoCAD.convert, 'function');
  assert.equal(typeof page.VeltoCAD.cancel, 'function');
});

test('the composed worker script traces in a fresh context: progress, then the drawing and its DXF', () => {
  const script = pageContext().VeltoCAD.workerScript();
  const image = renderScene(scene);
  const request = { width: image.width, height: image.height, gray: image.gray, quality: 'high', units: 'cm', includeDimensions: true, name: 'bracket.png' };
  const posted = runWorker(script, request);
  const progress = posted.slice(0, -1).map((m) => m.progress);
  assert.deepEqual(progress, ['Finding drawing views', 'Tracing line centres', 'Joining continuous lines', 'Reconstructing CAD geometry',
    'Preparing editable DXF', 'Removing redundant geometry']);
  const final = posted.at(-1);
  assert.deepEqual(Object.keys(final), ['drawing', 'dxf', 'coordinates']);
  const expected = convert(buildEngine(), request);
  assert.equal(final.dxf, expected.dxf);
  assert.equal(typeof final.drawing.paths[0].points, 'number', 'the points travel in the coordinates');
  assert.deepStrictEqual(createVeltoDrawingTransfer().unpack(final.drawing, final.coordinates), expected.drawing);
  assert.match(final.dxf, /\r\n\$INSUNITS\r\n70\r\n5\r\n/);
});

test('the drawing\'s point lists cross to the page in one buffer and come back as they were', () => {
  const { pack, unpack } = createVeltoDrawingTransfer();
  const drawing = () => ({ width: 9, paths: [
    { points: [[0, -0], [1.5, 2.25], [1e-9, 4096]], closed: false, layer: 'VIEW_1', anchors: [],
      curves: [[[0, 0], [1, 1], [2, 1], [3, 0]], [[3, 0], [4, -1], [5, -1], [6, 0]]] },
    { points: [[1, 2], [3, 4]], closed: true, layer: 'VIEW_2', anchors: [[1, 2]], cad: { type: 'CIRCLE', center: [2, 3], radius: 1 } },
    // Lists of anything but number pairs travel as they are.
    { points: [[1, 2, 3], [4, 5]], anchors: [['1', 2]], curves: [[[0, 0], [1, 1], [2, 2]]], layer: 'VIEW_1' }
  ] });
  const packed = drawing();
  const coordinates = pack(packed);
  assert.equal(coordinates.length, 2 * (3 + 8 + 2 + 1));
  const odd = drawing().paths[2];
  assert.deepEqual(packed.paths.map((p) => [p.points, p.anchors, p.curves]), [[3, 0, 2], [2, 1, undefined], [odd.points, odd.anchors, odd.curves]]);
  assert.deepEqual(Object.keys(packed.paths[0]), Object.keys(drawing().paths[0]));
  const copy = structuredClone({ drawing: packed, coordinates });
  assert.deepStrictEqual(unpack(copy.drawing, copy.coordinates), drawing());
  for (const wrong of [coordinates.subarray(2), new Float64Array([...coordinates, 0, 0])]) {
    assert.throws(() => unpack(structuredClone(packed), wrong), /coordinates/);
  }
});

test('worker failures: the engine code and text, or TRACE_FAILED with the failure\'s own text', () => {
  const script = pageContext().VeltoCAD.workerScript();
  const blank = { width: 64, height: 64, gray: new Uint8Array(64 * 64).fill(255), quality: 'high', units: 'm', includeDimensions: false, name: '' };
  assert.deepEqual(runWorker(script, blank), [{ error: { code: 'LINE_ART_REQUIRED',
    message: 'Choose a clear line drawing on a light background. Photographs and heavily shaded images cannot be traced reliably by this tool.' } }]);
  const [broken] = runWorker(script, null);
  assert.equal(broken.error.code, 'TRACE_FAILED');
  assert.ok(broken.error.message.length > 0);
});

test('the scaling rule: at most 4096 px a side and 2^23 px in all', () => {
  const { scaledSize } = createVeltoCAD({});
  for (const [W, H, w, h] of [[4096, 2048, 4096, 2048], [5000, 5000, 2896, 2896], [10000, 100, 4096, 40], [16, 16, 16, 16],
    [8000, 5000, 3663, 2289], [40000000, 1, 4096, 1], [1, 40000000, 1, 4096], [2896, 2896, 2896, 2896]]) {
    assert.deepEqual(scaledSize(W, H), { width: w, height: h }, `${W} x ${H}`);
  }
});
