'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { buildDxfEngine } = require('./support/dxf-engine');

const g = buildDxfEngine().geometry;
const box = (b) => [b.minX, b.minY, b.maxX, b.maxY];
const closeBox = (actual, expected, eps = 1e-9) =>
  box(actual).forEach((v, i) => assert.ok(Math.abs(v - expected[i]) <= eps, `${box(actual)} != ${expected}`));

test('arc bounds add only the axis points the arc passes', () => {
  closeBox(g.arcBounds([0, 0], 2, 0, 2 * Math.PI), [-2, -2, 2, 2]);
  closeBox(g.arcBounds([0, 0], 1, 0, Math.PI / 2), [0, 0, 1, 1]);
  // From 45 degrees down to -135: passes 0 and -90 (= 270), not 90 or 180.
  closeBox(g.arcBounds([0, 0], 1, Math.PI / 4, -Math.PI), [-Math.SQRT1_2, -1, 1, Math.SQRT1_2]);
  closeBox(g.arcBounds([0, 0], 1, Math.PI / 4, Math.PI), [-1, -Math.SQRT1_2, Math.SQRT1_2, 1]);
  assert.throws(() => g.arcBounds([0, 0], -1, 0, 1), { code: 'DXF_GEOMETRY', message: 'The drawing contains an invalid arc.' });
  assert.throws(() => g.arcBounds([0, 0], 1, NaN, 1), { code: 'DXF_GEOMETRY' });
});

test('bulgeArc: half circle example, coincident ends and zero bulge', () => {
  const arc = g.bulgeArc([0, 0], [2, 0], 1);
  assert.deepEqual(arc.center, [1, 0]);
  assert.equal(arc.radius, 1);
  assert.equal(arc.start, Math.PI);
  assert.equal(arc.sweep, Math.PI);
  assert.equal(g.bulgeArc([1, 1], [1, 1], 0.5), null);
  assert.equal(g.bulgeArc([0, 0], [2, 0], 0), null);
});

test('vertexBounds reads y-up bulges on y-down vertices', () => {
  // Bulge +1 (counter-clockwise in the y-up file) from (0,0) to (2,0) in
  // y-down pixels passes through (1, 1) there, i.e. below the chord.
  closeBox(g.vertexBounds([[0, 0, 1], [2, 0]]), [0, 0, 2, 1]);
  closeBox(g.vertexBounds([[0, 0, -1], [2, 0]]), [0, -1, 2, 0]);
  // Closed: the last vertex's bulge arcs back to the first.
  closeBox(g.vertexBounds([[0, 0], [2, 0, 1]], true), [0, -1, 2, 0]);
  closeBox(g.vertexBounds([[0, 0], [2, 0, 1]], false), [0, 0, 2, 0]);
  assert.equal(g.vertexBounds([]), null);
});

test('flattenBulges keeps plain vertices and flattens arcs within the tolerance', () => {
  assert.deepEqual(g.flattenBulges([[0, 0], [1, 0], [1, 1]], true), [[0, 0], [1, 0], [1, 1]]);
  const flat = g.flattenBulges([[-1, 0, -1], [1, 0]], false, 0.02);
  assert.deepEqual(flat[0], [-1, 0]);
  assert.deepEqual(flat[flat.length - 1], [1, 0]);
  const angles = flat.map(([x, y]) => Math.atan2(-y || 0, x));
  for (let i = 1; i < angles.length; i++) assert.ok(Math.abs(angles[i] - angles[i - 1]) <= 2 * Math.acos(0.98) + 1e-12);
  assert.ok(flat.some(([x, y]) => Math.abs(x) < 1e-12 && Math.abs(y + 1) < 1e-12), 'passes the top axis point');
  for (const [x, y] of flat) assert.ok(Math.abs(Math.hypot(x, y) - 1) < 1e-12);
  const circle = g.flattenBulges([[1, 0, 1], [-1, 0, 1]], true, 0.02);
  assert.notDeepEqual(circle[circle.length - 1], circle[0]);
  assert.throws(() => g.flattenBulges([[0, 0, 1], [1e9, 0]], false, 1e-9), { code: 'CAD_COMPLEX', message: 'The drawing has too many curve points.' });
});

test('cubic and primitive bounds are exact', () => {
  closeBox(g.cubicBounds([[0, 0], [1, 1], [2, 2], [3, 3]]), [0, 0, 3, 3]);
  closeBox(g.cubicBounds([[0, 0], [0, 4], [4, 4], [4, 0]]), [0, 0, 4, 3]);
  const ellipse = { type: 'ELLIPSE', center: [0, 0], major: 2, minor: 1, angle: Math.PI / 4 };
  const r = Math.sqrt(2.5);
  closeBox(g.bounds({ points: [], cad: ellipse }), [-r, -r, r, r]);
  closeBox(g.bounds({ points: [], cad: { type: 'ARC', center: [0, 0], radius: 1, start: 0, end: Math.PI / 2 } }), [0, 0, 1, 1]);
  assert.equal(g.bounds({ points: [[0, 0]], cad: { type: 'SPLINE' } }), null);
  closeBox(g.bounds({ points: [[1, 5], [3, 2]], curves: [] }), [1, 2, 3, 5]);
});

test('add and merge refuse coordinates that are not finite', () => {
  assert.throws(() => g.add(g.empty(), [0, NaN]), { code: 'DXF_GEOMETRY', message: 'The drawing contains invalid coordinates.' });
  assert.throws(() => g.add(g.empty(), undefined), { code: 'DXF_GEOMETRY' });
  assert.throws(() => g.merge(g.empty(), g.empty()), { code: 'DXF_GEOMETRY' });
  const b = g.add(g.empty(), [1, 2]);
  assert.equal(g.merge(b, undefined), b);
});

test('byLayer groups path bounds by layer and has no other keys', () => {
  const drawing = {
    paths: [
      { layer: 'VIEW_1', points: [[0, 0], [2, 1]], closed: false },
      { layer: 'VIEW_2', points: [[5, 5], [6, 9]], closed: false },
      { layer: 'VIEW_1', points: [[-1, 3], [0, 0]], closed: false },
      { layer: 'VIEW_3', points: [], closed: false }
    ]
  };
  const layers = g.byLayer(drawing);
  assert.deepEqual(Object.keys(layers), ['VIEW_1', 'VIEW_2']);
  closeBox(layers.VIEW_1, [-1, 0, 2, 3]);
  assert.equal(layers.toString, undefined);
  assert.deepEqual(Object.keys(g.byLayer({ paths: [{ layer: 'VIEW_1', points: [] }] })), []);
  const sampled = g.byLayer(drawing, () => [[0, 0, 1], [2, 0]]);
  closeBox(sampled.VIEW_2, [0, 0, 2, 1]);
});
