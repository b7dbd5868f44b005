'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { buildEngine } = require('./harness/engine.js');
const { blank, fillRect } = require('./harness/images.js');

const { engine } = buildEngine();

function line(x0, y0, x1, y1, layer = 'VIEW_1') {
  return { points: [[x0, y0], [x1, y1]], closed: false, layer };
}
// A grey image with a dark horizontal band on row y from x0 to x1.
function inked(x0, x1, y = 50, value = 150) {
  return fillRect(blank(200, 100), x0, y - 1, x1, y + 1, value);
}
function stitch(paths, img, maxGap) {
  const opts = img ? { gray: img.gray, width: img.width, height: img.height } : {};
  if (maxGap !== undefined) opts.maxGap = maxGap;
  return engine.stitchPaths(paths, opts);
}

test('a supported break joins; a white sample breaks the bridge', () => {
  const paths = [line(20, 50, 60, 50), line(65, 50, 120, 50)];
  const joined = stitch(paths, inked(20, 120));
  assert.deepEqual([joined.paths.length, joined.joined, joined.bridged, joined.closed], [1, 1, 1, 0]);
  assert.deepEqual(joined.paths[0].points, [[20, 50], [60, 50], [65, 50], [120, 50]]);
  assert.deepEqual(Object.keys(joined.paths[0]), ['points', 'closed', 'layer', 'anchors']);
  const broken = inked(20, 120);
  broken.gray[50 * 200 + 62] = 255; // one white pixel under the gap
  assert.equal(stitch(paths, broken).paths.length, 2);
  assert.equal(stitch(paths).paths.length, 2, 'without a grey image nothing is bridged');
  assert.equal(paths[0].anchors, undefined, 'the given paths are not changed');
});

test('the largest gap is 8 px: 8 joins, 8.01 does not', () => {
  const cases = [[8, 1], [8.01, 2]];
  for (const [gap, count] of cases) {
    const result = stitch([line(20, 50, 60, 50), line(60 + gap, 50, 120, 50)], inked(10, 150));
    assert.equal(result.paths.length, count, `gap ${gap}`);
  }
});

test('ends that meet at a right angle never join', () => {
  const result = stitch([line(20, 50, 60, 50), line(60, 50, 60, 90)], inked(10, 150));
  assert.equal(result.paths.length, 2);
});

test('a T junction joins the straight arms through an anchor', () => {
  const arms = [line(20, 50, 60, 50), line(60, 50, 100, 50), line(60, 50, 60, 90)];
  const result = stitch(arms, inked(10, 150));
  assert.equal(result.paths.length, 2);
  assert.deepEqual(result.paths[0].points, [[20, 50], [60, 50], [100, 50]]);
  assert.deepEqual(result.paths[0].anchors, [[60, 50]]);
  assert.deepEqual([result.joined, result.bridged], [1, 0]);
  assert.deepEqual(result.paths[1].points, [[60, 50], [60, 90]]);
});

test('an arm with two partners scoring alike chooses nothing', () => {
  // Two arms leave the junction symmetrically about the first arm's line.
  const a = 0.2, arms = [line(20, 50, 60, 50),
    { points: [[60, 50], [60 + 40 * Math.cos(a), 50 - 40 * Math.sin(a)]], closed: false, layer: 'VIEW_1' },
    { points: [[60, 50], [60 + 40 * Math.cos(a), 50 + 40 * Math.sin(a)]], closed: false, layer: 'VIEW_1' }];
  assert.equal(stitch(arms, inked(10, 150)).paths.length, 3);
});

test('a C-shaped stroke whose ends face each other across 3 px closes', () => {
  const c = { points: [[50, 20], [20, 20], [20, 80], [80, 80], [80, 20], [53, 20]], closed: false, layer: 'VIEW_1' };
  const img = fillRect(blank(200, 100), 45, 19, 60, 21, 150);
  const result = stitch([c], img);
  assert.deepEqual([result.paths.length, result.closed, result.bridged, result.joined], [1, 1, 1, 0]);
  assert.equal(result.paths[0].closed, true);
  assert.deepEqual(result.paths[0].points.at(-1), [50, 20]);
});

test('strokes on different views never join; a break at the border does not', () => {
  const views = stitch([line(20, 50, 60, 50, 'VIEW_1'), line(60, 50, 120, 50, 'VIEW_2')], inked(10, 150));
  assert.equal(views.paths.length, 2);
  const edge = inked(0, 199, 99);
  const border = stitch([line(20, 99, 60, 99), line(64, 99, 120, 99)], edge);
  assert.equal(border.paths.length, 2);
});

test('a chain of touching pieces joins into one path over several passes', () => {
  const pieces = [];
  for (let i = 0; i < 100; i++) pieces.push(line(i * 5, 50, i * 5 + 5, 50));
  const img = fillRect(blank(520, 100), 0, 49, 519, 51, 0);
  const result = stitch(pieces, img);
  assert.equal(result.paths.length, 1);
  assert.equal(result.joined, 99);
  assert.equal(result.paths[0].points.length, 101);
});
