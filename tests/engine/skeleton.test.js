'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { createVeltoSkeleton } = require('./harness/engine.js');
const { blank, fillRect, maskFromRows, rowsFromMask } = require('./harness/images.js');

const skeleton = createVeltoSkeleton();

test('scale 2 up to 4,500,000 pixels at high quality, else scale 1', () => {
  const cases = [
    [2121, 2121, 'high', 2],
    [2122, 2122, 'high', 1],
    [100, 100, 'draft', 1],
    [100, 100, 'high', 2]
  ];
  for (const [w, h, q, scale] of cases) assert.equal(skeleton.chooseScale(w, h, q), scale, `${w}x${h} ${q}`);
  assert.equal(skeleton.chooseScale(100, 100, 'high', 39999), 1);
  assert.equal(skeleton.MAX_FINE_CELLS, 18000000);
});

test('prepare answers the grid with its scale and fallback', () => {
  const img = blank(40, 30);
  fillRect(img, 5, 10, 34, 12);
  const retained = Uint8Array.from(img.gray, (g) => (g < 110 ? 1 : 0));
  const input = { gray: img.gray, width: 40, height: 30, boxes: [{ minX: 5, minY: 10, maxX: 34, maxY: 12 }], retained, quality: 'high', threshold: 110 };
  const fine = skeleton.prepare(input);
  assert.deepEqual([fine.width, fine.height, fine.scale, fine.fallback], [80, 60, 2, false]);
  const coarse = skeleton.prepare(input, { budget: 4 * 40 * 30 - 1 });
  assert.deepEqual([coarse.width, coarse.height, coarse.scale, coarse.fallback], [40, 30, 1, true]);
  assert.equal(retained.reduce((a, b) => a + b), 90, 'the retained mask is not changed');
  const own = skeleton.prepare(input, { budget: 4 * 40 * 30 - 1, inPlace: true });
  assert.equal(own.mask, retained, 'in place, scale 1 thins the retained mask itself');
  assert.deepEqual(own.mask, coarse.mask);
});

test('a bar three cells thick thins to one cell along its middle', () => {
  const { mask, width, height } = maskFromRows([
    '............',
    '.##########.',
    '.##########.',
    '.##########.',
    '............'
  ]);
  const thinned = skeleton.thin(mask, width, height);
  const rows = rowsFromMask(thinned, width, height);
  assert.equal(rows[1].includes('#') || rows[3].includes('#'), false, rows.join('\n'));
  assert.ok(/^\.+#+\.+$/.test(rows[2]), rows.join('\n'));
  assert.equal(mask.reduce((a, b) => a + b), 30, 'thin without inPlace leaves its input alone');
  const same = skeleton.thin(mask, width, height, { inPlace: true });
  assert.equal(same, mask);
});

test('ink on the border is never thinned', () => {
  const { mask, width, height } = maskFromRows(['#####', '#####', '#####', '#####']);
  const rows = rowsFromMask(skeleton.thin(mask, width, height), width, height);
  assert.equal(rows[0], '#####');
  assert.equal(rows[3], '#####');
  for (const row of rows) assert.equal(row[0] + row[4], '##');
});

test('a blob thicker than about 240 cells is not thinned to a line', () => {
  const size = 260, mask = new Uint8Array((size + 2) * (size + 2));
  for (let y = 1; y <= size; y++) mask.fill(1, y * (size + 2) + 1, y * (size + 2) + size + 1);
  const thinned = skeleton.thin(mask, size + 2, size + 2);
  const centre = (1 + size / 2) * (size + 2) + 1 + size / 2;
  assert.equal(thinned[centre - 1] + thinned[centre] + thinned[centre + 1], 3, '120 repetitions leave a core');
});

test('at scale 2 a speck inside a view box is ink, outside every box it is not', () => {
  const img = blank(40, 40);
  fillRect(img, 10, 10, 11, 10); // 2-pixel speck
  fillRect(img, 30, 30, 31, 30);
  const mask = skeleton.upsampleMask({ gray: img.gray, width: 40, height: 40, boxes: [{ minX: 5, minY: 5, maxX: 20, maxY: 20 }] });
  assert.equal(mask[21 * 80 + 21], 1);
  assert.equal(mask[61 * 80 + 61], 0);
  // Columns one source pixel beyond the box still count.
  const edge = blank(40, 40);
  fillRect(edge, 21, 10, 21, 10);
  const m2 = skeleton.upsampleMask({ gray: edge.gray, width: 40, height: 40, boxes: [{ minX: 5, minY: 5, maxX: 20, maxY: 20 }] });
  assert.equal(m2[21 * 80 + 42], 1);
});

test('thinning answers a mask of 0 and 1 whatever non-zero value marked the ink', () => {
  const rows = ['.......', '.#####.', '.#####.', '.#####.', '.......'];
  const ones = maskFromRows(rows).mask;
  const marked = ones.map((v) => (v ? 255 : 0));
  const thinned = skeleton.thin(marked, 7, 5);
  assert.deepEqual(Array.from(thinned), Array.from(skeleton.thin(ones, 7, 5)));
  assert.ok(thinned.every((v) => v === 0 || v === 1));
});
