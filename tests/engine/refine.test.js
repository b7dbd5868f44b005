'use strict';
// Dense-region refinement: crowded cells and regions, cross-sections, and
// curved pieces moved back onto their stroke's centre with ends kept.
const test = require('node:test');
const assert = require('node:assert/strict');
const { buildEngine } = require('./harness/engine.js');
const { blank, fillRect, rectOutline } = require('./harness/images.js');
const { renderScene } = require('./harness/render.js');

const { hybrid, dense, reconstruction } = buildEngine();

function drawingOf(image, paths) {
  return {
    width: image.width, height: image.height, boxes: [], paths, units: 'm', threshold: 110, quality: 'high',
    warnings: [], stats: { engine: 'geometric-reconstruction-v1', retainedInk: 1 }
  };
}

// Vertical stripes one pixel wide with one-pixel gaps: every row probe is tight.
function stripes(image, x0, y0, x1, y1) {
  for (let x = x0; x <= x1; x += 2) fillRect(image, x, y0, x, y1);
  return image;
}

// The cubic of a circular arc from angle a to b about c with radius r.
function arcCubic(c, r, a, b) {
  const k = (4 / 3) * Math.tan((b - a) / 4);
  const p = (t) => [c[0] + r * Math.cos(t), c[1] + r * Math.sin(t)];
  const d = (t) => [-Math.sin(t), Math.cos(t)];
  const p0 = p(a), p3 = p(b), d0 = d(a), d3 = d(b);
  return [p0, [p0[0] + k * r * d0[0], p0[1] + k * r * d0[1]], [p3[0] - k * r * d3[0], p3[1] - k * r * d3[1]], p3];
}

const wholeImage = (image, fade = 10) => [{ id: 0, minX: 0, minY: 0, maxX: image.width - 1, maxY: image.height - 1, fade, cells: 4 }];

test('cell size follows the shorter side: 17 px at 1000 x 800, 16 at 600 x 600, 64 at 4096 x 4096', () => {
  for (const [w, h, c] of [[1000, 800, 17], [600, 600, 16], [4096, 4096, 64], [500, 500, 16], [9000, 9000, 64]]) {
    assert.equal(hybrid.cellSize(w, h), c, `${w} x ${h}`);
  }
});

test('crowded cells: a lone one makes no region, two touching make one with a widened, clipped box', () => {
  // 600 x 600: 16 px cells. Stripes fill exactly cell (1, 1).
  const lone = stripes(blank(600, 600), 16, 16, 31, 31);
  assert.deepEqual(hybrid.detectRegions(drawingOf(lone, []), lone), []);
  // Cells (0, 0) and (1, 1) touch diagonally.
  const pair = stripes(stripes(blank(600, 600), 0, 0, 15, 15), 16, 16, 31, 31);
  const regions = hybrid.detectRegions(drawingOf(pair, []), pair);
  assert.equal(regions.length, 1);
  const fade = 0.65 * 16;
  assert.deepEqual(regions[0], { id: 0, minX: 0, minY: 0, maxX: 31 + fade, maxY: 31 + fade, fade, cells: 2 });
  // Clean outlines crowd nothing.
  const outline = rectOutline(blank(600, 600), 50, 50, 550, 500, 3);
  assert.deepEqual(hybrid.detectRegions(drawingOf(outline, []), outline), []);
});

test('no region: paths untouched, statistics say centre lines, no progress', () => {
  const image = rectOutline(blank(300, 200), 20, 20, 280, 180, 3);
  const paths = [{ points: [[21, 21], [279, 21]], closed: false, layer: 'VIEW_1', anchors: [] }];
  const sent = [];
  const out = dense.refine(drawingOf(image, paths), image, (t) => sent.push(t));
  assert.equal(out.paths[0], paths[0]);
  assert.deepEqual(sent, []);
  assert.deepEqual(Object.keys(out.stats).slice(2), ['representation', 'hybridRegions', 'denseStrokeMode', 'denseStrokeRegions',
    'denseCenteredSamples', 'denseChangedCurves', 'denseKeptCurves', 'contourPaths', 'centerlinePaths']);
  assert.equal(out.stats.representation, 'centerline');
  assert.equal(out.stats.centerlinePaths, 1);
});

test('an off-centre curve is moved onto its stroke centre and refitted with its ends and end tangents kept', () => {
  const c = [100, 100];
  const image = renderScene({ width: 200, height: 200, strokeWidth: 3, seed: 1, shapes: [{ type: 'arc', center: c, radius: 60, start: 1.1 * Math.PI, end: 1.9 * Math.PI }] });
  // The traced centre line runs 0.8 px outside the stroke's middle.
  const piece = arcCubic(c, 60.8, 1.15 * Math.PI, 1.85 * Math.PI);
  const path = { points: [piece[0], piece[3]], closed: false, layer: 'VIEW_1', anchors: [], curves: [piece] };
  const sent = [];
  const out = dense.refine(drawingOf(image, [path]), image, (t) => sent.push(t), { regions: wholeImage(image) });
  assert.deepEqual(sent, ['Reconstructing single strokes in crowded details']);
  const refined = out.paths[0];
  assert.equal(out.stats.denseChangedCurves, 1);
  assert.equal(out.stats.representation, 'dense-centerlines');
  assert.ok(out.stats.denseCenteredSamples > 100, `${out.stats.denseCenteredSamples} samples centred`);
  const curves = refined.curves;
  assert.deepEqual(curves[0][0], piece[0]);
  assert.deepEqual(curves.at(-1)[3], piece[3]);
  const direction = (a, b) => Math.atan2(b[1] - a[1], b[0] - a[0]);
  assert.ok(Math.abs(direction(curves[0][0], curves[0][1]) - direction(piece[0], piece[1])) < 1e-9);
  assert.ok(Math.abs(direction(curves.at(-1)[2], curves.at(-1)[3]) - direction(piece[2], piece[3])) < 1e-9);
  // Away from the locked ends the curve now runs on the stroke's middle.
  const radii = [];
  for (const cubic of curves) for (let t = 0; t <= 1; t += 0.05) radii.push(Math.hypot(...reconstruction.at(cubic, t).map((v, i) => v - c[i])));
  const middle = radii.slice(Math.floor(radii.length * 0.25), Math.ceil(radii.length * 0.75));
  const off = middle.map((r) => Math.abs(r - 60));
  assert.ok(Math.max(...off) < 0.3 && off.reduce((a, b) => a + b) / off.length < 0.1, `middle radii ${Math.min(...middle)} .. ${Math.max(...middle)}`);
  // New points are samples of the new curves, from its start to its end.
  assert.deepEqual(refined.points[0], piece[0]);
  assert.deepEqual(refined.points.at(-1), piece[3]);
  assert.ok(refined.points.length > 10);
});

test('lines, arcs, circles, ellipses, straight pieces and polylines inside a region stay exactly as they are', () => {
  const image = fillRect(blank(200, 200), 40, 40, 160, 160, 60);
  const straight = [[50, 50], [80, 70], [110, 90], [140, 110]];
  const paths = [
    { points: [[50, 50], [150, 150]], closed: false, layer: 'VIEW_1', anchors: [], cad: { type: 'LINE', start: [50, 50], end: [150, 150] } },
    { points: [[100, 60], [100, 60]], closed: true, layer: 'VIEW_1', anchors: [], cad: { type: 'CIRCLE', center: [100, 100], radius: 40 } },
    { points: [[60, 100], [140, 100]], closed: false, layer: 'VIEW_1', anchors: [], cad: { type: 'ARC', center: [100, 100], radius: 40, start: Math.PI, end: 2 * Math.PI } },
    { points: [[130, 100], [130, 100]], closed: true, layer: 'VIEW_1', anchors: [], cad: { type: 'ELLIPSE', center: [100, 100], major: 30, minor: 20, angle: 0.3 } },
    { points: [straight[0], straight[3]], closed: false, layer: 'VIEW_1', anchors: [], curves: [straight] },
    { points: [[50, 60], [90, 120], [150, 70]], closed: false, layer: 'VIEW_1', anchors: [] }
  ];
  const out = dense.refine(drawingOf(image, paths), image, null, { regions: wholeImage(image) });
  out.paths.forEach((p, i) => assert.equal(p, paths[i], `path ${i}`));
  assert.equal(out.stats.denseKeptCurves, 1);
  assert.equal(out.stats.denseChangedCurves, 0);
});

test('cross-sections: the middle of a 3 px stroke; none on a 12 px stroke, from white, or at the image edge', () => {
  const image = fillRect(blank(100, 100), 40, 10, 42, 90);
  const at = dense.crossSection(image, [40.5, 50], [1, 0]);
  assert.ok(Math.abs(at.offset - 0.5) < 0.3 && Math.abs(at.width - 3) < 0.6, JSON.stringify(at));
  const wide = fillRect(blank(100, 100), 20, 10, 31, 90);
  assert.equal(dense.crossSection(wide, [25.5, 50], [1, 0]), null);
  assert.equal(dense.crossSection(image, [30, 50], [1, 0]), null);
  const edge = fillRect(blank(100, 100), 0, 10, 2, 90);
  assert.equal(dense.crossSection(edge, [1, 50], [1, 0]), null);
});

test('flat polyline samples are the export-vertex samples: repeats dropped, long steps split, bad points fail alike', () => {
  const cases = [
    [],
    [[3, 4]],
    [[0, 0], [0, 0], [0.5, 0.25], [0.5 + 1e-12, 0.25], [5.3, -2.1], [5.9, -2.6], [5.9, 7.4], [12.25, 7.4]],
    Array.from({ length: 40 }, (_, i) => [10 + 30 * Math.cos(i / 7), 20 + 30 * Math.sin(i / 7)])
  ];
  for (const points of cases) {
    const expected = hybrid.geometryPoints({ points, anchors: [] });
    const target = { xy: new Float64Array(0) };
    const count = hybrid.polylineSamples(Float64Array.from(points.flat()), points.length, target);
    const got = Array.from({ length: count }, (_, i) => [target.xy[2 * i], target.xy[2 * i + 1]]);
    assert.deepEqual(got, expected, `${points.length} points`);
    for (let i = 1; i < got.length; i++) {
      const step = Math.hypot(got[i][0] - got[i - 1][0], got[i][1] - got[i - 1][1]);
      assert.ok(step > 1e-10 && step <= 1 + 1e-9, `step ${step}`);
    }
  }
  const bad = [[0, 0], [NaN, 1], [2, 2]];
  const codeOf = (run) => { try { run(); } catch (error) { return error.code; } return 'none'; };
  const general = codeOf(() => hybrid.geometryPoints({ points: bad, anchors: [] }));
  assert.notEqual(general, 'none');
  assert.equal(codeOf(() => hybrid.polylineSamples(Float64Array.from(bad.flat()), bad.length, { xy: new Float64Array(0) })), general);
});

test('a piece with a coordinate that is not a number is kept and adds no samples to its refined path', () => {
  const c = [100, 100];
  const image = renderScene({ width: 200, height: 200, strokeWidth: 3, seed: 1, shapes: [{ type: 'arc', center: c, radius: 60, start: 1.1 * Math.PI, end: 1.9 * Math.PI }] });
  const piece = arcCubic(c, 60.8, 1.15 * Math.PI, 1.85 * Math.PI);
  const broken = [piece[3], [NaN, 40], [170, 30], [180, 40]];
  const path = { points: [piece[0], broken[3]], closed: false, layer: 'VIEW_1', anchors: [], curves: [piece, broken] };
  const refined = dense.refine(drawingOf(image, [path]), image, null, { regions: wholeImage(image) }).paths[0];
  assert.equal(refined.curves.at(-1), broken);
  assert.deepEqual(refined.points.at(-1), piece[3]);
  assert.ok(refined.points.every((p) => p.every(Number.isFinite)));
});
