'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { buildDxfEngine } = require('./support/dxf-engine');

const { compatibilityVertices, vertexCount } = buildDxfEngine().exportVertices;

const path = (fields) => ({ points: [[0, 0], [1, 0]], closed: false, layer: 'VIEW_1', anchors: [], ...fields });
const near = (a, b, eps = 1e-12) => assert.ok(Math.abs(a - b) <= eps, `${a} != ${b}`);
const failsWith = (fn, code, message) => assert.throws(fn, (e) => e.code === code && (!message || e.message === message));

test('a line gives exactly its two ends', () => {
  const v = compatibilityVertices(path({ cad: { type: 'LINE', start: [1, 2], end: [5, 7] } }));
  assert.deepEqual(v, [[1, 2], [5, 7]]);
});

test('a full circle gives 4 vertices with bulge tan(-pi/8) and no repeated first vertex', () => {
  const v = compatibilityVertices(path({ closed: true, cad: { type: 'CIRCLE', center: [10, 10], radius: 5 } }));
  assert.equal(v.length, 4);
  for (const vertex of v) near(vertex[2], -0.41421356237309503);
  near(v[0][0], 15); near(v[0][1], 10);
  near(v[1][0], 10); near(v[1][1], 15); // growing angle in y-down pixels
  near(v[3][0], 10); near(v[3][1], 5);
});

test('an arc of 100 degrees gives 3 vertices: two bulged, the end point plain', () => {
  const sweep = (100 * Math.PI) / 180;
  const v = compatibilityVertices(path({ cad: { type: 'ARC', center: [0, 0], radius: 2, start: 0, end: sweep } }));
  assert.equal(v.length, 3);
  near(v[0][2], -0.22169466264293988);
  near(v[1][2], -0.22169466264293988);
  assert.equal(v[2].length, 2);
  near(v[2][0], 2 * Math.cos(sweep)); near(v[2][1], 2 * Math.sin(sweep));
  const back = compatibilityVertices(path({ cad: { type: 'ARC', center: [0, 0], radius: 2, start: sweep, end: 0 } }));
  assert.ok(back[0][2] > 0, 'a sweep towards smaller angles bulges the other way');
});

test('ellipse vertex counts follow the chord tolerance', () => {
  const ellipse = (major, minor, angle = 0) => path({ closed: true, cad: { type: 'ELLIPSE', center: [50, 50], major, minor, angle } });
  assert.equal(compatibilityVertices(ellipse(100, 40)).length, 158);
  assert.equal(compatibilityVertices(ellipse(5, 3)).length, 36);
  assert.equal(compatibilityVertices(ellipse(0.5, 0.2)).length, 16);
  assert.equal(compatibilityVertices(ellipse(100, 40), 0.06).length, 91);
  const rotated = compatibilityVertices(ellipse(10, 4, Math.PI / 2));
  near(rotated[0][0], 50); near(rotated[0][1], 60);
  assert.ok(rotated.every((vertex) => vertex.length === 2));
  failsWith(() => compatibilityVertices(ellipse(1e12, 1)), 'CAD_COMPLEX', 'This ellipse is too large to export safely. Use a smaller image.');
});

test('cubic curves flatten to the tolerance, straight pieces cost one vertex', () => {
  const straight = compatibilityVertices(path({ curves: [[[0, 0], [1, 1], [2, 2], [3, 3]], [[3, 3], [4, 3], [5, 3], [6, 3]]] }));
  assert.deepEqual(straight, [[0, 0], [3, 3], [6, 3]]);
  const bent = [[0, 0], [0, 40], [40, 40], [40, 0]];
  const v = compatibilityVertices(path({ curves: [bent] }));
  assert.ok(v.length > 10);
  assert.deepEqual(v[0], [0, 0]);
  assert.deepEqual(v[v.length - 1], [40, 0]);
  failsWith(() => compatibilityVertices(path({ curves: [bent] }), 0), 'CAD_COMPLEX', 'A curve could not be exported safely. Crop the drawing and try again.');
});

test('the shape is read as cad, then curves, then points', () => {
  const cad = { type: 'LINE', start: [0, 0], end: [9, 0] };
  const curves = [[[0, 0], [0, 5], [5, 5], [5, 0]]];
  assert.equal(compatibilityVertices(path({ cad, curves })).length, 2);
  assert.deepEqual(compatibilityVertices(path({ curves: [], points: [[0, 0], [1, 1], [2, 0]] })), [[0, 0], [1, 1], [2, 0]]);
});

test('closing repeats and coincident points', () => {
  const square = [[0, 0], [4, 0], [4, 4], [0, 4], [0, 1e-9]];
  assert.equal(compatibilityVertices(path({ closed: true, points: square })).length, 4);
  assert.equal(compatibilityVertices(path({ closed: false, points: square })).length, 5);
  assert.equal(compatibilityVertices(path({ closed: true, points: [[0, 0], [0, 0]] })).length, 1);
  assert.equal(compatibilityVertices(path({ closed: true, points: [[0, 0], [3, 0], [0, 1e-11]] })).length, 2);
  assert.deepEqual(compatibilityVertices(path({ points: [[0, 0], [5e-11, 0], [1, 0]] })), [[0, 0], [1, 0]]);
});

test('coordinates that are not finite fail with DXF_GEOMETRY', () => {
  const message = 'The drawing contains invalid coordinates. Try a clearer source.';
  failsWith(() => compatibilityVertices(path({ points: [[0, 0], [NaN, 1]] })), 'DXF_GEOMETRY', message);
  failsWith(() => compatibilityVertices(path({ cad: { type: 'LINE', start: [0, 0], end: [Infinity, 0] } })), 'DXF_GEOMETRY', message);
  failsWith(() => compatibilityVertices(path({ cad: { type: 'CIRCLE', center: [0, 0], radius: NaN } })), 'DXF_GEOMETRY', message);
});

test('per-path cap: a list may grow past 200,000 by one vertex, not two', () => {
  const points = (n) => Array.from({ length: n }, (_, i) => [i, i % 2]);
  assert.equal(compatibilityVertices(path({ points: points(200001) })).length, 200001);
  failsWith(() => compatibilityVertices(path({ points: points(200002) })), 'CAD_COMPLEX',
    'This drawing is too complex to export safely. Crop it into separate views and try again.');
  // A point that would be left out still counts against the cap.
  const repeated = points(200001).concat([[200000, 0]]);
  failsWith(() => compatibilityVertices(path({ points: repeated })), 'CAD_COMPLEX');
});

test('the vertex count is the length of the list, and a failed path leaves nothing for the next', () => {
  const shapes = [
    { cad: { type: 'LINE', start: [0, 0], end: [9, 0] } },
    { closed: true, cad: { type: 'CIRCLE', center: [10, 10], radius: 5 } },
    { cad: { type: 'ARC', center: [0, 0], radius: 2, start: 0, end: 4 } },
    { closed: true, cad: { type: 'ELLIPSE', center: [0, 0], major: 100, minor: 40, angle: 0.3 } },
    { curves: [[[0, 0], [0, 40], [40, 40], [40, 0]], [[40, 0], [41, 0], [42, 0], [43, 0]]] },
    { closed: true, points: [[0, 0], [4, 0], [4, 4], [0, 4], [0, 1e-9]] },
    { points: [[0, 0], [5e-11, 0], [1, 0]] }
  ];
  for (const fields of shapes) assert.equal(vertexCount(path(fields)), compatibilityVertices(path(fields)).length);
  failsWith(() => vertexCount(path({ points: [[0, 0], [1, 1], [NaN, 1]] })), 'DXF_GEOMETRY');
  assert.deepEqual(compatibilityVertices(path({ points: [[1, 1], [2, 2]] })), [[1, 1], [2, 2]]);
});
