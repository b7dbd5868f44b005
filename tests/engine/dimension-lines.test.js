'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { buildDxfEngine } = require('./support/dxf-engine');

const { dimensionLines: dl } = buildDxfEngine();
const near = (a, b, eps = 1e-12) => assert.ok(Math.abs(a - b) <= eps, `${a} != ${b}`);

test('labels in m, cm, mm and in with their decimals', () => {
  const cases = [
    [0.5449, 'm', '0.54 m'], [1.2, 'm', '1.2 m'], [2, 'm', '2 m'], [1.995, 'm', '2 m'], [0.004, 'm', '0.004 m'],
    [0.005, 'm', '0.01 m'], [0.00123456, 'm', '0.00123 m'], [12.25, 'cm', '12.3 cm'], [54, 'cm', '54 cm'],
    [540, 'mm', '540 mm'], [999.6, 'mm', '1000 mm'], [0.4, 'mm', '0.4 mm'], [21.26, 'in', '21.3 in'],
    [21.25, 'in', '21.3 in'], [0.04, 'in', '0.04 in'], [0, 'm', '0 m'], [3.14159, 'ft', '3.1 ft']
  ];
  for (const [value, unit, text] of cases) assert.equal(dl.format(value, unit, true), text, `${value} ${unit}`);
  // Spans that differ only by floating-point noise get the same label.
  assert.equal(dl.format(0.1 + 0.2 + 0.135 - 0.3, 'm'), dl.format(0.135, 'm'));
  assert.equal(dl.format(2.675, 'm'), '2.68 m');
});

test('plan of a 2 by 1 box with text height 0.1', () => {
  const plan = dl.plan({ minX: 0, minY: 0, maxX: 2, maxY: 1 }, 'm', true, { textHeight: 0.1 });
  assert.equal(plan.textHeight, 0.1);
  assert.equal(plan.lines.length, 6);
  assert.equal(plan.arrows.length, 4);
  const [ext0, ext1, dim, hExt0, hExt1, hDim] = plan.lines;
  near(ext0.a[1], -0.08); near(ext0.b[1], -0.31); near(ext1.a[0], 2);
  assert.deepEqual([dim.a[0], dim.b[0]], [0, 2]); near(dim.a[1], -0.24);
  near(hExt0.a[0], 2.08); near(hExt0.b[0], 2.31); near(hExt1.a[1], 1);
  near(hDim.a[0], 2.24);
  const [tip, c1, c2] = plan.arrows[0];
  assert.deepEqual(tip, dim.a);
  near(c1[0], 0.09); near(Math.abs(c1[1] - c2[1]), 0.0504);
  near(plan.arrows[1][1][0], 2 - 0.09);
  assert.deepEqual(plan.labels.map((l) => [l.text, l.angle, l.height]), [['2 m', 0, 0.1], ['1 m', 90, 0.1]]);
  near(plan.labels[0].x, 1); near(plan.labels[0].y, -0.24 + 0.045);
  near(plan.labels[1].x, 2.24 + 0.15); near(plan.labels[1].y, 0.5);
  // Lowest point: the extension lines' ends; rightmost: the descent of the
  // vertical label, whose glyphs rise towards -x.
  near(plan.bounds.minY, -0.31); near(plan.bounds.maxX, 2.39 + 0.025); near(plan.bounds.minX, 0);
});

test('partial and empty views', () => {
  const tall = dl.plan({ minX: 1, minY: 0, maxX: 1, maxY: 2 }, 'm', true, { textHeight: 0.1 });
  assert.deepEqual([tall.lines.length, tall.arrows.length, tall.labels.length], [3, 2, 1]);
  assert.equal(tall.labels[0].angle, 90);
  const none = dl.plan({ minX: 1, minY: 1, maxX: 1, maxY: 1 }, 'm', true, { textHeight: 0.1 });
  assert.deepEqual(none, { lines: [], arrows: [], labels: [], bounds: null, textHeight: 0 });
  const thin = dl.plan({ minX: 0, minY: 0, maxX: 0.1, maxY: 2 }, 'm', true, { textHeight: 0.07 });
  const [tip, corner] = thin.arrows[0];
  near(tip[0] - corner[0], -0.028);
  const own = dl.plan({ minX: 0, minY: 0, maxX: 4, maxY: 1 }, 'cm');
  assert.equal(own.textHeight, dl.height({ minX: 0, minY: 0, maxX: 4, maxY: 1 }));
  near(own.textHeight, 0.14);
});

const boxOf = (minX, minY, maxX, maxY) => ({ minX, minY, maxX, maxY });

test('views side by side move apart until their annotations clear', () => {
  const boxes = [boxOf(0, 0, 100, 50), boxOf(105, 0, 205, 50)];
  const style = { textHeight: 0.035 * 100 * 0.01 };
  const moves = dl.separateViews(boxes, 0.01, 'm', true, style);
  assert.equal(moves[0][0], 0);
  assert.ok(moves[1][0] > 0 && moves[1][1] === 0);
  const left = dl.annotationBounds(boxes[0], 0.01, 'm', true, style);
  const right = dl.annotationBounds(boxes[1], 0.01, 'm', true, style);
  near(right.minX, left.maxX + Math.max(left.gap, right.gap), 1e-9);
  assert.deepEqual(dl.separateViews([boxOf(0, 0, 100, 50), boxOf(400, 0, 500, 50)], 0.01, 'm', true, style), [[0, 0], [0, 0]]);
});

test('a lower row moves down below the upper row annotation', () => {
  const boxes = [boxOf(0, 0, 100, 50), boxOf(0, 52, 100, 102)];
  const style = { textHeight: 3.5 };
  const moves = dl.separateViews(boxes, 1, 'mm', true, style);
  assert.deepEqual(moves[0], [0, 0]);
  const upper = dl.annotationBounds(boxes[0], 1, 'mm', true, style);
  const lower = dl.annotationBounds(boxes[1], 1, 'mm', true, style);
  near(lower.minY, upper.maxY + upper.gap, 1e-9);
  assert.equal(moves[1][0], 0);
});

test('views overlapping by a quarter of the smaller height share a row', () => {
  const style = { textHeight: 1 };
  // Heights 40 and 20: a quarter of 20 is 5.
  const sameRow = dl.separateViews([boxOf(0, 0, 50, 40), boxOf(52, 35, 92, 55)], 1, 'm', true, style);
  assert.ok(sameRow[1][0] > 0 && sameRow[1][1] === 0);
  const nextRow = dl.separateViews([boxOf(0, 0, 50, 40), boxOf(52, 36, 92, 56)], 1, 'm', true, style);
  assert.ok(nextRow[1][0] === 0 && nextRow[1][1] > 0);
});
