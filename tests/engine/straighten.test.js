'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { buildEngine } = require('./harness/engine.js');

const { engine } = buildEngine();

function wobbly(points, amplitude = 0.3) {
  return points.map((p, i) => [p[0], p[1] + (i % 2 ? amplitude : -amplitude)]);
}
function straightPiece(a, b) {
  return [a, [a[0] + (b[0] - a[0]) / 3, a[1] + (b[1] - a[1]) / 3], [b[0] - (b[0] - a[0]) / 3, b[1] - (b[1] - a[1]) / 3], b];
}

// True when p lies on the input polyline (a sample that kept its place).
function resampledOnInput(p, pts) {
  for (let i = 1; i < pts.length; i++) {
    const a = pts[i - 1], b = pts[i], dx = b[0] - a[0], dy = b[1] - a[1];
    const t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy);
    if (t >= -1e-9 && t <= 1 + 1e-9 && Math.hypot(a[0] + t * dx - p[0], a[1] + t * dy - p[1]) < 1e-9) return true;
  }
  return false;
}

test('short strokes are answered unchanged', () => {
  const short = [[0, 0], [11.9, 0]];
  assert.equal(engine.denoiseStroke(short, false, []), short);
  const long = [[0, 0], [40, 0]];
  assert.notEqual(engine.denoiseStroke(long, false, []), long);
});

test('an L keeps its corner, its ends and the samples beside them', () => {
  const pts = [];
  for (let x = 0; x <= 20; x += 4) pts.push([x, (x / 4) % 2 ? 0.4 : -0.4]);
  for (let y = 4; y <= 20; y += 4) pts.push([20 + ((y / 4) % 2 ? 0.4 : -0.4), y]);
  const out = engine.denoiseStroke(pts, false, []);
  const corner = out.findIndex((p) => p[0] === 20 && p[1] === 0.4);
  for (let k = corner - 3; k <= corner + 3; k++) assert.ok(pts.length && resampledOnInput(out[k], pts), `sample ${k} is not smoothed`);
  assert.ok(corner > 0, 'the corner sample is kept');
  assert.deepEqual(out[0], pts[0]);
  assert.deepEqual(out.at(-1), pts.at(-1));
  // Far from the corner the legs are smoothed towards their centre lines.
  const mid = out[Math.floor(corner / 2)];
  assert.ok(Math.abs(mid[1]) < 0.15, JSON.stringify(mid));
});

test('an anchor stays exactly in place with three samples either side', () => {
  const pts = wobbly([[0, 0], [10, 0], [20, 0], [30, 0], [40, 0]], 0.5);
  const anchor = pts[2];
  const resampled = engine.denoiseStroke(pts, false, [anchor]);
  const k = resampled.findIndex((p) => p[0] === anchor[0] && p[1] === anchor[1]);
  assert.ok(k > 3);
  // The three samples either side lie on the original segments (unsmoothed).
  for (const i of [k - 3, k - 1, k + 1, k + 3]) {
    const p = resampled[i], seg = p[0] < 20 ? [pts[1], pts[2]] : [pts[2], pts[3]];
    const t = (p[0] - seg[0][0]) / (seg[1][0] - seg[0][0]);
    assert.ok(Math.abs(seg[0][1] + t * (seg[1][1] - seg[0][1]) - p[1]) < 1e-9);
  }
  assert.ok(resampled.length > 20);
  const first3 = resampled.slice(0, 3).every((p) => Math.abs(p[1] - (-0.5 + p[0] / 10)) < 1e-9);
  assert.ok(first3, 'the first three samples of an open path keep their place');
});

test('LINE snapping limits', () => {
  const cases = [
    ['0.9 px over 100', [0, 0], [100, 0.9], [], { start: [0, 0.45], end: [100, 0.45] }],
    ['1.1 px over 100', [0, 0], [100, 1.1], [], null],
    ['0.9 px over 20', [0, 0], [20, 0.9], [], null],
    ['11 px long', [0, 0], [11, 0.1], [], null],
    ['anchored start', [0, 0], [100, 0.9], [[0, 0]], { start: [0, 0], end: [100, 0] }],
    ['anchored both ends at different heights', [0, 0], [100, 0.9], [[0, 0], [100, 0.9]], null],
    ['nearly vertical', [0, 0], [0.6, 50], [], { start: [0.3, 0], end: [0.3, 50] }]
  ];
  for (const [label, a, b, anchors, expected] of cases) {
    const path = { points: [a, b], closed: false, layer: 'VIEW_1', anchors, cad: { type: 'LINE', start: a, end: b } };
    const [out] = engine.straightenOrtho([path]);
    if (!expected) { assert.equal(out, path, label); continue; }
    assert.notEqual(out, path, label);
    assert.deepEqual([out.cad.start, out.cad.end], [expected.start, expected.end], label);
    assert.equal(out.points, path.points, label);
    assert.deepEqual(path.cad.end, b, `${label}: the given path is not changed`);
  }
});

test('straight pieces merge under 3.6 degrees of bend and within 1.2 px', () => {
  const bend = (degrees) => {
    const a = [0, 0], m = [50, 0], r = degrees * Math.PI / 180, b = [50 + 50 * Math.cos(r), 50 * Math.sin(r)];
    return { points: [a, b], closed: false, layer: 'VIEW_1', anchors: [], curves: [straightPiece(a, m), straightPiece(m, b)] };
  };
  assert.equal(engine.straightenOrtho([bend(2)])[0].curves.length, 1);
  assert.equal(engine.straightenOrtho([bend(5)])[0].curves.length, 2);
  const anchored = bend(2);
  anchored.anchors = [[50, 0]];
  assert.equal(engine.straightenOrtho([anchored])[0].curves.length, 2, 'an anchored shared point is kept');
});

test('a short bevel between long perpendicular pieces collapses to their corner', () => {
  const a = [0, 0], b = [40, 0], c = [41, 1], d = [41, 40];
  const path = { points: [a, d], closed: false, layer: 'VIEW_1', anchors: [],
    curves: [straightPiece(a, b), straightPiece(b, c), straightPiece(c, d)] };
  const [out] = engine.straightenOrtho([path]);
  assert.equal(out.curves.length, 2);
  assert.deepEqual(out.curves[0][3], [41, 0]);
  assert.deepEqual(out.curves[1][0], [41, 0]);
  assert.equal(path.curves.length, 3);
});

test('a leaning straight piece snaps and drags the touching neighbour', () => {
  const a = [0, 0], b = [100, 0.8], c = [100, 60];
  const path = { points: [a, c], closed: false, layer: 'VIEW_1', anchors: [], curves: [straightPiece(a, b), straightPiece(b, c)] };
  const [out] = engine.straightenOrtho([path]);
  assert.deepEqual(out.curves[0][0], [0, 0.4]);
  assert.deepEqual(out.curves[0][3], [100, 0.4]);
  assert.deepEqual(out.curves[1][0], [100, 0.4]);
});

test('a stroke with a coordinate that is not a number takes no sample values, even after another stroke', () => {
  engine.denoiseStroke([[0, 0], [40, 0], [40, 40]], false, []);
  const stairs = [];
  for (let k = 0; k < 8; k++) stairs.push([5 * k, 5 * k], [5 * k + 5, 5 * k]);
  stairs.push([NaN, 40]);
  const out = engine.denoiseStroke(stairs, false, []);
  assert.ok(out !== stairs && out.length >= 12);
  assert.ok(out.every((p) => !Number.isFinite(p[0]) && !Number.isFinite(p[1])), JSON.stringify(out.slice(0, 4)));
});
