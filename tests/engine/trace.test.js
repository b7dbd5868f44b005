'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { buildEngine } = require('./harness/engine.js');
const { blank, fillRect, rectOutline, countInk } = require('./harness/images.js');

const { engine } = buildEngine();

function trace(img, name = '', progress) {
  return engine.trace({ width: img.width, height: img.height, gray: img.gray, name }, progress);
}
function codeOf(fn) {
  try { fn(); } catch (error) { return error.code; }
  return null;
}

test('refuses images of the wrong size', () => {
  const cases = [
    ['15 px wide', { width: 15, height: 100, gray: new Uint8Array(1500) }],
    ['not whole', { width: 20.5, height: 100, gray: new Uint8Array(2050) }],
    ['grey data of another length', { width: 100, height: 100, gray: new Uint8Array(9999) }],
    ['over 8,400,000 pixels', { width: 4200, height: 2001, gray: { length: 4200 * 2001 } }]
  ];
  for (const [label, input] of cases) assert.equal(codeOf(() => engine.trace(input)), 'IMAGE_SIZE', label);
});

test('line art needs 20 ink pixels and at most 28% ink', () => {
  const few = blank(100, 100);
  for (let i = 0; i < 19; i++) few.gray[5050 + i] = 0;
  assert.equal(codeOf(() => trace(few)), 'LINE_ART_REQUIRED');

  // 100 x 100 = 10,000 pixels: 2,800 ink pixels is exactly 28%.
  const exact = blank(100, 100);
  fillRect(exact, 0, 0, 99, 27);
  assert.equal(countInk(exact), 2800);
  assert.notEqual(codeOf(() => trace(exact)), 'LINE_ART_REQUIRED');
  exact.gray[28 * 100] = 0;
  assert.equal(codeOf(() => trace(exact)), 'LINE_ART_REQUIRED');
});

test('a blank-looking page has no outlines', () => {
  const specks = blank(200, 200);
  for (let i = 0; i < 10; i++) fillRect(specks, 10 + 15 * i, 50, 11 + 15 * i, 51);
  assert.equal(codeOf(() => trace(specks)), 'NO_OUTLINES');
});

test('one rectangle outline of 1 to 3 px gives one closed path on VIEW_1', () => {
  for (const t of [1, 2, 3]) {
    const img = rectOutline(blank(160, 120), 20, 20, 139, 99, t);
    const drawing = trace(img);
    assert.equal(drawing.boxes.length, 1, `thickness ${t}`);
    assert.equal(drawing.paths.length, 1, `thickness ${t}`);
    assert.equal(drawing.paths[0].closed, true);
    assert.equal(drawing.paths[0].layer, 'VIEW_1');
    assert.deepEqual(drawing.boxes[0], { minX: 20, minY: 20, maxX: 139, maxY: 99, pixels: countInk(img) });
  }
});

test('a drawing carries its records, stats and progress in order', () => {
  const progress = [];
  const drawing = trace(rectOutline(blank(160, 120), 20, 20, 139, 99, 2), 'chair.png', (p) => progress.push(p));
  assert.deepEqual(progress, ['Finding drawing views', 'Tracing line centres', 'Joining continuous lines',
    'Reconstructing CAD geometry', 'Preparing editable DXF']);
  assert.deepEqual(Object.keys(drawing), ['width', 'height', 'boxes', 'paths', 'units', 'dimensions', 'threshold', 'quality', 'warnings', 'stats']);
  assert.deepEqual(Object.keys(drawing.stats), ['engine', 'skeletonScale', 'skeletonCells', 'skeletonFallback', 'primitives',
    'joinedPaths', 'bridgedGaps', 'closedGaps', 'curvedPaths', 'views', 'polylines', 'curvePaths', 'sourceInk', 'retainedInk']);
  assert.equal(drawing.stats.engine, 'geometric-reconstruction-v1');
  assert.equal(drawing.stats.skeletonScale, 2);
  assert.equal(drawing.stats.skeletonCells, 320 * 240);
  assert.equal(drawing.units, 'm');
  assert.equal(drawing.threshold, 110);
  assert.equal(drawing.dimensions.archetypeId, 'dining-chair');
  assert.ok(drawing.paths.every((p) => Array.isArray(p.anchors)));
});

test('views: nesting, size order and reading order', () => {
  // A frame with a smaller outline inside: one view.
  const framed = rectOutline(blank(300, 200), 10, 10, 289, 189, 2);
  rectOutline(framed, 60, 60, 160, 140, 2);
  assert.equal(trace(framed).boxes.length, 1);
  // The inner outline with more ink than the frame: both are views, the heavy one first in size order.
  const heavy = rectOutline(blank(300, 200), 10, 10, 289, 189, 1);
  rectOutline(heavy, 60, 60, 160, 140, 6);
  assert.equal(trace(heavy).boxes.length, 2);

  // Tops within 12% of the height are read left to right; a view 12% lower comes after.
  const img = blank(400, 300);
  rectOutline(img, 220, 20, 380, 120, 2); // right, top 20
  rectOutline(img, 20, 50, 180, 150, 3); // left, top 50 (within 36 px), more ink
  rectOutline(img, 20, 200, 100, 280, 2); // lower by more than 36 px
  const boxes = trace(img).boxes.map((b) => [b.minX, b.minY]);
  assert.deepEqual(boxes, [[20, 50], [220, 20], [20, 200]]);
});

test('seventeen views are too many; one nested in another box leaves sixteen', () => {
  function sheet(nestLast) {
    const img = blank(1020, 1000);
    let k = 0;
    for (let r = 0; r < 4; r++) for (let c = 0; c < 4; c++, k++) rectOutline(img, 10 + 250 * c, 10 + 200 * r, 10 + 250 * c + 200, 10 + 200 * r + 150, 2);
    if (nestLast) rectOutline(img, 40, 40, 140, 120, 1);
    else rectOutline(img, 10, 830, 210, 980, 2);
    return img;
  }
  assert.equal(codeOf(() => trace(sheet(false))), 'TOO_MANY_VIEWS');
  assert.equal(trace(sheet(true)).boxes.length, 16);
});

test('specks and text outside every view leave no path; a faint line warns', () => {
  const img = rectOutline(blank(400, 300), 20, 20, 200, 200, 2);
  fillRect(img, 100, 100, 101, 100); // 2-pixel speck inside the view
  fillRect(img, 300, 250, 330, 252); // a mark outside every view box, too small to be a view
  const scale1 = engine.trace({ width: 400, height: 300, gray: img.gray, quality: 'draft' });
  assert.equal(scale1.stats.skeletonScale, 1);
  assert.equal(scale1.paths.length, 1, 'the speck is dropped at scale 1 and the outside mark is not traced');
  assert.equal(scale1.stats.retainedInk, countInk(img) - 2 - 93);

  const faint = (value) => {
    const page = rectOutline(blank(1000, 1000), 20, 20, 500, 500, 2);
    fillRect(page, 600, 700, 639, 700, value);
    return trace(page);
  };
  const warned = faint(150);
  assert.deepEqual(warned.warnings, ['Lighter marks were omitted. Compare the drawing with the source before using it.']);
  assert.equal(warned.paths.length, 1);
  assert.deepEqual(faint(212).warnings, []);
});
