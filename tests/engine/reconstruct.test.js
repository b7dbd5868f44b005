'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { createVeltoReconstruct } = require('./harness/engine.js');

const rec = createVeltoReconstruct();

function circlePoints(cx, cy, r, from, to, count) {
  const out = [];
  for (let i = 0; i <= count; i++) {
    const t = from + (to - from) * i / count;
    out.push([cx + r * Math.cos(t), cy + r * Math.sin(t)]);
  }
  return out;
}
function ellipsePoints(cx, cy, a, b, rot, count) {
  const out = [];
  for (let i = 0; i <= count; i++) {
    const t = 2 * Math.PI * i / count, u = a * Math.cos(t), v = b * Math.sin(t);
    out.push([cx + u * Math.cos(rot) - v * Math.sin(rot), cy + u * Math.sin(rot) + v * Math.cos(rot)]);
  }
  out[count] = out[0];
  return out;
}
function closedCircle(r, count = 64) {
  const pts = circlePoints(50, 50, r, 0, 2 * Math.PI, count);
  pts[count] = pts[0];
  return pts;
}
// An arc of 120 degrees with its middle sample moved off the circle by off.
function bumpedArc(off) {
  const pts = circlePoints(50, 50, 20, 0, 120 * Math.PI / 180, 40), a = 60 * Math.PI / 180;
  pts[20] = [50 + (20 + off) * Math.cos(a), 50 + (20 + off) * Math.sin(a)];
  return pts;
}
function sCurve() {
  return Array.from({ length: 61 }, (_, x) => [x, 8 * Math.sin(x / 60 * 2 * Math.PI)]);
}
function typeOf(path) { return path.cad ? path.cad.type : path.curves ? 'CURVES' : 'NONE'; }
function codeOf(fn) { try { fn(); } catch (error) { return error.code; } return null; }

test('primitive acceptance limits', () => {
  const deg = Math.PI / 180;
  const cases = [
    ['straight open stroke', [[0, 0], [10, 0.3], [20, 0], [30, 0.2]], false, [], 0.7, 'LINE'],
    ['circle of radius 10', closedCircle(10), true, [], 0.35, 'CIRCLE'],
    ['circle of radius 1.9 is no circle', closedCircle(1.9), true, [], 0.35, 'ELLIPSE'],
    ['circle of radius 0.9', closedCircle(0.9), true, [], 0.35, null],
    ['closed path of 6 samples', closedCircle(10, 5), true, [], 0.7, null],
    ['ellipse 40 x 10', ellipsePoints(50, 50, 40, 10, 0.3, 120), true, [], 0.35, 'ELLIPSE'],
    ['ellipse 40 x 2.1 (ratio 19)', ellipsePoints(50, 50, 40, 40 / 19.5, 0, 200), true, [], 0.05, 'ELLIPSE'],
    ['ellipse 40 x 2 (ratio 20)', ellipsePoints(50, 50, 40, 2, 0, 200), true, [], 0.05, null],
    ['arc of 270 degrees', circlePoints(50, 50, 20, 0, 270 * deg, 60), false, [], 0.35, 'ARC'],
    ['arc of 31 degrees', circlePoints(50, 50, 40, 0, 31 * deg, 30), false, [], 0.35, 'ARC'],
    ['arc of 29 degrees', circlePoints(50, 50, 40, 0, 29 * deg, 30), false, [], 0.35, null],
    ['arc of 341 degrees', circlePoints(50, 50, 20, 0, 341 * deg, 90), false, [], 0.35, 'ARC'],
    ['arc of 343 degrees', circlePoints(50, 50, 20, 0, 343 * deg, 90), false, [], 0.35, null],
    ['open loop ending on its start', closedCircle(10), false, [], 0.35, null],
    ['arc with a sample 0.3 off', bumpedArc(0.3), false, [], 0.35, 'ARC'],
    ['arc with a sample 0.45 off', bumpedArc(0.45), false, [], 0.35, null],
    ['S curve', sCurve(), false, [], 0.7, null],
    ['circle with an anchor off it', closedCircle(10), true, [[60.5, 50]], 0.7, null]
  ];
  for (const [label, pts, closed, anchors, tol, expected] of cases) {
    const prim = rec.primitive(pts, closed, anchors, tol);
    assert.equal(prim ? prim.type : null, expected, label);
  }
  const arc = rec.primitive(circlePoints(50, 50, 20, 0, -270 * deg, 60), false, [], 0.35);
  assert.ok(Math.abs(arc.end - arc.start + 1.5 * Math.PI) < 1e-6, 'a clockwise arc sweeps -270 degrees');
  assert.ok(Math.abs(arc.radius - 20) < 1e-6 && arc.error < 1e-6);
  const circle = rec.primitive(closedCircle(10), true, [], 0.35);
  assert.ok(Math.hypot(circle.center[0] - 50, circle.center[1] - 50) < 1e-9 && Math.abs(circle.radius - 10) < 1e-3);
  const ellipse = rec.primitive(ellipsePoints(50, 50, 40, 10, 0.3, 120), true, [], 0.35);
  assert.ok(Math.abs(ellipse.major - 40) < 1e-6 && Math.abs(ellipse.minor - 10) < 1e-6 && Math.abs(ellipse.angle - 0.3) < 1e-6);
});

test('reconstruct: primitives replace curves; other strokes get cut cubic chains', () => {
  const withCurves = { points: closedCircle(10), closed: true, layer: 'VIEW_1', anchors: [], curves: [] };
  const circle = rec.reconstruct(withCurves, 0.35);
  assert.equal(circle.cad.type, 'CIRCLE');
  assert.equal('curves' in circle, false);
  assert.equal(circle.layer, 'VIEW_1');

  const small = rec.reconstruct({ points: closedCircle(10, 5), closed: true, layer: 'VIEW_1' }, 0.7);
  assert.equal(typeOf(small), 'CURVES');

  // A right-angle corner: two pieces meeting exactly at the corner sample.
  const l = [];
  for (let x = 0; x <= 30; x += 1.5) l.push([x, 0]);
  for (let y = 1.5; y <= 30; y += 1.5) l.push([30, y]);
  const corner = rec.reconstruct({ points: l, closed: false, layer: 'VIEW_1' }, 0.35);
  assert.equal(corner.curves.length, 2);
  assert.deepEqual(corner.curves[0][3], [30, 0]);
  assert.deepEqual(corner.curves[1][0], [30, 0]);
  assert.ok(Math.abs(corner.curves[0][2][1]) < 1e-9 && Math.abs(corner.curves[1][1][0] - 30) < 1e-9, 'one-sided tangents');

  // A closed loop without corners is cut once, at the sample farthest from its start.
  const wobble = closedCircle(20, 80).map((p, i) => [p[0] + (i % 2 ? 2 : 0), p[1]]);
  wobble[80] = wobble[0];
  const loop = rec.reconstruct({ points: wobble, closed: true, layer: 'VIEW_1' }, 0.7);
  assert.equal(typeOf(loop), 'CURVES');
  assert.ok(loop.curves.some((c) => Math.abs(c[3][0] - wobble[40][0]) < 1e-9 && Math.abs(c[3][1] - wobble[40][1]) < 1e-9));

  // An anchor off the circle forces cubics, cut at the anchor sample.
  const anchored = closedCircle(10);
  anchored[16] = [anchored[16][0] + 0.5, anchored[16][1]];
  const cut = rec.reconstruct({ points: anchored, closed: true, layer: 'VIEW_1', anchors: [anchored[16]] }, 0.7);
  assert.equal(typeOf(cut), 'CURVES');
  assert.ok(cut.curves.some((c) => c[3][0] === anchored[16][0] && c[3][1] === anchored[16][1]));

  const single = { points: [[1, 1]], closed: false, layer: 'VIEW_1' };
  assert.equal(rec.reconstruct(single), single);
});

test('limits: 60,000 samples and 24 splits', () => {
  const many = { points: Array.from({ length: 60001 }, (_, i) => [i, 0]), closed: false, layer: 'VIEW_1' };
  assert.equal(codeOf(() => rec.reconstruct(many)), 'CAD_COMPLEX');
  // A saw tooth cannot be fitted below 0.001 px without splitting past depth 24.
  const saw = Array.from({ length: 400 }, (_, i) => [i, (i % 2) * 3]);
  assert.equal(codeOf(() => rec.fit(saw, [1, 0], [1, 0], 1e-9, 20)), 'CAD_COMPLEX');
  assert.deepEqual(rec.fit([[1, 1], [1, 1], [1, 1]], [1, 0], [1, 0], 0.1), []);
  assert.deepEqual(rec.at([[0, 0], [1, 2], [3, 2], [4, 0]], 0.5), [2, 1.5]);
});
