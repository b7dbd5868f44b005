'use strict';
// Drawing clean-up: exact duplicates dropped, overlapping collinear lines
// merged, everything else kept; the comparison and vertex budgets; counters.
const test = require('node:test');
const assert = require('node:assert/strict');
const { buildEngine } = require('./harness/engine.js');

const { cleanup } = buildEngine();

const path = (points, fields = {}) => ({ points, closed: false, layer: 'VIEW_1', anchors: [], ...fields });
const line = (a, b, fields = {}) => path([a, b], { cad: { type: 'LINE', start: a, end: b }, ...fields });
const drawing = (paths) => ({ width: 100, height: 100, boxes: [], paths, units: 'm', threshold: 110, quality: 'high', warnings: [], stats: { engine: 'geometric-reconstruction-v1', sourceInk: 5 } });
const clean = (paths, progress) => cleanup.clean(drawing(paths), progress);

test('a polyline traced both ways: the second is dropped and its anchors join the first', () => {
  const a = path([[0, 0], [5, 3], [9, 1]], { anchors: [[5, 3]] });
  const b = path([[9, 1], [5, 3], [0, 0]], { anchors: [[5, 3], [9, 1]] });
  const sent = [];
  const out = clean([a, b], (t) => sent.push(t));
  assert.deepEqual(sent, ['Removing redundant geometry']);
  assert.equal(out.paths.length, 1);
  assert.deepEqual(out.paths[0].points, a.points);
  assert.deepEqual(out.paths[0].anchors, [[5, 3], [9, 1]]);
  assert.equal(out.stats.cleanupDuplicatePaths, 1);
});

test('loops: another start point or direction is a duplicate, another layer is not', () => {
  const loop = [[0, 0], [4, 0], [4, 4], [0, 4], [0, 0]];
  const shifted = [[4, 4], [0, 4], [0, 0], [4, 0], [4, 4]];
  const reversed = [[0, 0], [0, 4], [4, 4], [4, 0], [0, 0]];
  const out = clean([
    path(loop, { closed: true }), path(shifted, { closed: true }), path(reversed, { closed: true }),
    path(loop, { closed: true, layer: 'VIEW_2' }), path(loop.slice(0, 4), { closed: false })
  ]);
  assert.deepEqual(out.paths.map((p) => [p.layer, p.closed]), [['VIEW_1', true], ['VIEW_2', true], ['VIEW_1', false]]);
  assert.equal(out.stats.cleanupDuplicatePaths, 2);
});

test('primitives and curves: the same circle or reversed curve chain is dropped; a swapped arc is kept', () => {
  const circle = { type: 'CIRCLE', center: [50, 50], radius: 10 };
  const arc = { type: 'ARC', center: [50, 50], radius: 20, start: 0, end: 1.5 };
  const curves = [[[0, 0], [1, 2], [3, 2], [4, 0]], [[4, 0], [5, -2], [7, -2], [8, 0]]];
  const reversedCurves = curves.slice().reverse().map((c) => c.slice().reverse());
  const out = clean([
    path([[60, 50], [60, 50]], { closed: true, cad: circle }), path([[40, 50], [40, 50]], { closed: true, cad: { ...circle } }),
    path([[70, 50], [50, 70]], { cad: arc }), path([[50, 70], [70, 50]], { cad: { ...arc, start: 1.5, end: 0 } }),
    path([[0, 0], [8, 0]], { curves }), path([[8, 0], [0, 0]], { curves: reversedCurves })
  ]);
  assert.equal(out.paths.length, 4);
  assert.equal(out.stats.cleanupDuplicatePaths, 2);
  assert.deepEqual(out.paths.map((p) => (p.cad ? p.cad.type : 'curves')), ['CIRCLE', 'ARC', 'ARC', 'curves']);
});

test('overlapping collinear lines merge into one LINE in the earlier place; touching and parallel lines stay', () => {
  const out = clean([
    path([[0, 50], [3, 50]]),
    line([5, 0], [15, 0], { anchors: [[7, 0]] }),
    line([0, 0], [10, 0], { anchors: [[2, 0]] }),
    path([[12, 0], [14, 0], [20, 0]], { layer: 'VIEW_1' }),
    line([30, 30], [40, 30]), line([40, 30], [50, 30]),
    line([0, 70], [10, 70]), line([0, 70.000001], [10, 70.000001]),
    line([0, 90], [10, 90], { layer: 'VIEW_2' }), line([5, 90], [15, 90])
  ]);
  const merged = out.paths[1];
  assert.deepEqual(merged.cad, { type: 'LINE', start: [0, 0], end: [20, 0] });
  assert.deepEqual(merged.points, [[0, 0], [20, 0]]);
  assert.deepEqual(merged.anchors, [[2, 0], [7, 0]]);
  assert.equal(merged.curves, undefined);
  assert.equal(out.paths.length, 8);
  assert.equal(out.stats.cleanupOverlappingLines, 2);
  assert.equal(out.stats.cleanupDuplicatePaths, 0);
});

test('a line that backtracks or carries an anchor off its line is no line and is kept', () => {
  const out = clean([
    line([0, 0], [10, 0]),
    path([[2, 0], [8, 0], [4, 0], [9, 0]]),
    path([[3, 0], [9, 0]], { anchors: [[5, 1]] }),
    path([[1, 0], [2, 0], [3, 0.5], [6, 0]])
  ]);
  assert.equal(out.paths.length, 4);
  assert.equal(out.stats.cleanupOverlappingLines, 0);
});

test('the comparison budget: past 200,000 comparisons no further line is grouped', () => {
  // 141 parallel lines 2e-7 px apart fill three neighbouring buckets; every
  // later line on the last of them meets 96 of them before its match.
  const founders = [];
  for (let k = -70; k <= 70; k++) founders.push(line([0, k * 2e-7], [10, k * 2e-7]));
  const followers = (n) => Array.from({ length: n }, (_, i) => line([0.001 * (i + 1), 70 * 2e-7], [10 + 0.001 * (i + 1), 70 * 2e-7]));
  const within = clean(founders.concat(followers(1500)));
  assert.equal(within.stats.cleanupComparisonLimitReached, false);
  assert.equal(within.paths.length, 141);
  const over = clean(founders.concat(followers(2500)));
  assert.equal(over.stats.cleanupComparisonLimitReached, true);
  assert.ok(over.paths.length > 141 && over.paths.length < 141 + 2500, `${over.paths.length} paths`);
});

test('statistics: counters renewed in their fixed order; no paths gives zeros', () => {
  const out = clean([line([0, 0], [5, 5]), path([[0, 0], [1, 3], [2, 0]]), path([[0, 1], [4, 1]], { curves: [[[0, 1], [1, 2], [3, 2], [4, 1]]] })]);
  assert.deepEqual(Object.keys(out.stats), ['engine', 'primitives', 'curvedPaths', 'polylines', 'curvePaths', 'vertices', 'sourceInk',
    'contourPaths', 'centerlinePaths', 'cleanupPolicy', 'cleanupInputPaths', 'cleanupOutputPaths', 'cleanupDuplicatePaths',
    'cleanupOverlappingLines', 'cleanupComparisonLimitReached']);
  assert.deepEqual([out.stats.primitives, out.stats.curvedPaths, out.stats.polylines, out.stats.centerlinePaths, out.stats.cleanupPolicy],
    [1, 1, 1, 3, 'conservative']);
  assert.ok(out.stats.vertices >= 7);
  const empty = clean([]);
  assert.deepEqual(empty.paths, []);
  for (const key of ['vertices', 'primitives', 'curvedPaths', 'polylines', 'centerlinePaths', 'cleanupInputPaths', 'cleanupOutputPaths']) {
    assert.equal(empty.stats[key], 0, key);
  }
  assert.equal(empty.stats.cleanupComparisonLimitReached, false);
});

test('the vertex budget: 500,000 export vertices pass, one more fails with CAD_COMPLEX', () => {
  const polyline = (n, y) => path(Array.from({ length: n }, (_, i) => [i, y + (i % 2)]));
  const ok = clean([polyline(200000, 0), polyline(200000, 10), polyline(100000, 20)]);
  assert.equal(ok.stats.vertices, 500000);
  assert.throws(() => clean([polyline(200000, 0), polyline(200000, 10), polyline(100001, 20)]), {
    code: 'CAD_COMPLEX',
    message: 'The cleaned drawing is too complex to export safely. Crop it into separate views and try again.'
  });
});
