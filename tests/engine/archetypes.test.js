'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { createVeltoArchetypes } = require('./harness/engine.js');

const arch = createVeltoArchetypes();
const byId = Object.fromEntries(arch.ARCHETYPES.map((a) => [a.id, a]));

test('the catalogue holds the 60 entries in order', () => {
  const ids = arch.ARCHETYPES.map((a) => a.id);
  assert.deepEqual(ids, ['dining-chair', 'armchair', 'lounge-chair', 'office-chair', 'barstool', 'counter-stool', 'bench',
    'loveseat-2-seater', 'sofa-3-seater', 'sofa-4-seater', 'sectional-l-sofa', 'chaise-longue', 'coffee-table-rect',
    'coffee-table-round', 'side-table', 'bistro-pedestal-table', 'console-table', 'dining-table-4', 'dining-table-6',
    'dining-table-8', 'office-desk', 'meeting-table', 'bed-single', 'bed-double', 'bed-queen', 'bed-king', 'bed-super-king',
    'nightstand', 'dresser', 'wardrobe', 'tv-media-unit', 'sideboard-credenza', 'bookshelf', 'display-cabinet',
    'shoe-cabinet', 'ottoman-pouf', 'kitchen-counter', 'kitchen-island', 'refrigerator-single', 'refrigerator-double',
    'oven-range', 'dishwasher', 'kitchen-sink', 'washing-machine', 'wc-toilet', 'wc-wall-hung', 'washbasin',
    'double-vanity', 'bathtub-freestanding', 'bathtub-builtin', 'shower-enclosure', 'bidet', 'floor-lamp', 'table-lamp',
    'door-single', 'door-double', 'window-standard', 'car-compact', 'car-sedan', 'car-suv']);
  const counts = {};
  for (const a of arch.ARCHETYPES) counts[a.category] = (counts[a.category] || 0) + 1;
  assert.deepEqual(counts, { seating: 12, tables: 10, bedroom: 8, storage: 6, kitchen: 8, sanitary: 8, lighting: 2, architectural: 3, vehicle: 3 });
  assert.deepEqual(arch.ARCHETYPES.filter((a) => a.anchor === 'width').map((a) => a.id),
    ['kitchen-sink', 'washbasin', 'bathtub-freestanding', 'bathtub-builtin', 'shower-enclosure']);
  assert.deepEqual(arch.ARCHETYPES.filter((a) => a.isFourLegChair).map((a) => a.id), ['dining-chair', 'armchair']);
  assert.deepEqual(arch.ARCHETYPES.filter((a) => a.isPedestal).map((a) => a.id), ['bistro-pedestal-table']);
  assert.deepEqual(byId['car-sedan'], { id: 'car-sedan', name: 'Passenger Sedan / Coupe', category: 'vehicle', widthM: 4.65,
    depthM: 1.85, heightM: 1.44, anchor: 'height', hasLegs: true,
    keywords: ['car', 'sedan', 'coupe', 'vehicle', 'auto', 'porsche', 'bmw', 'mercedes'] });
  assert.throws(() => { arch.ARCHETYPES[0].widthM = 9; });
});

test('keyword bonuses come from whole words of the normalised file name', () => {
  const cases = [
    ['Sofa_3_seater.png', 'sofa-3-seater', -3.0],
    ['Sofa_3_seater.png', 'loveseat-2-seater', 0],
    ['two chairs.png', 'dining-chair', -2.8 - 0.05 * 5],
    ['armchair.png', 'dining-chair', 0],
    ['armchair.png', 'armchair', -2.8 - 0.05 * 8],
    ['my-l-sofa.png', 'sofa-3-seater', -3.0],
    ['my-l-sofa.png', 'sectional-l-sofa', 0],
    ['DiningChair_blue.PNG', 'dining-chair', -2.8 - 0.05 * 12],
    ['', 'dining-chair', 0],
    ['bathtub built-in bath.png', 'bathtub-builtin', 0]
  ];
  for (const [name, id, bonus] of cases) assert.ok(Math.abs(arch.keywordBonus(byId[id], name) - bonus) < 1e-12, `${name} / ${id}`);
  // No entry but the sofa matches the sofa file name.
  assert.deepEqual(arch.ARCHETYPES.filter((a) => arch.keywordBonus(a, 'Sofa_3_seater.png') !== 0).map((a) => a.id), ['sofa-3-seater']);
});

test('viewDimensions picks the spans of each view', () => {
  const e = byId['dining-table-6'];
  assert.deepEqual(arch.viewDimensions(e, 'plan'), { spanXM: 1.8, spanYM: 0.9 });
  assert.deepEqual(arch.viewDimensions(e, 'side'), { spanXM: 0.9, spanYM: 0.75 });
  assert.deepEqual(arch.viewDimensions(e, 'front'), { spanXM: 1.8, spanYM: 0.75 });
  assert.deepEqual(arch.viewDimensions(e, 'top'), { spanXM: 1.8, spanYM: 0.75 });
});

test('an estimate always answers, in field order, with the sheet clamped to 0.1 to 15 m', () => {
  const plain = arch.inferMeterDimensions({ width: 300, height: 200, paths: [] });
  assert.deepEqual(Object.keys(plain), ['source', 'basis', 'unit', 'insunits', 'archetypeId', 'archetypeName', 'category', 'view',
    'widthM', 'heightM', 'viewWidthM', 'viewHeightM', 'metersPerPixel', 'viewScales', 'viewSkewWarning', 'originX', 'originY']);
  assert.deepEqual([plain.originX, plain.originY, plain.source, plain.insunits], [0, 200, 'estimated', 6]);
  // A very tall narrow view matched to a wide entry by name: the sheet would be under 0.1 m wide.
  const narrow = arch.inferMeterDimensions({ width: 100, height: 1000, boxes: [{ minX: 0, minY: 0, maxX: 2, maxY: 1000 }], paths: [] }, 'toilet.png');
  assert.equal(narrow.widthM, 0.1);
  assert.ok(Math.abs(narrow.metersPerPixel - 0.05) < 1e-12);
  // A long flat view named as a car: over 15 m wide before the clamp.
  const wide = arch.inferMeterDimensions({ width: 4000, height: 100, boxes: [{ minX: 0, minY: 0, maxX: 4000, maxY: 10 }], paths: [] }, 'suv.png');
  assert.equal(wide.widthM, 15);
  assert.equal(wide.archetypeId, 'car-suv');
});

test('views of a three-view sheet slightly off the primary height get a factor', () => {
  const boxes = [
    { minX: 0, minY: 0, maxX: 200, maxY: 100 },
    { minX: 250, minY: 0, maxX: 350, maxY: 90 }, // 10% lower: factor 100/90
    { minX: 400, minY: 0, maxX: 500, maxY: 99 } // within 1.5%: no factor
  ];
  const d = arch.inferMeterDimensions({ width: 600, height: 200, boxes, paths: [] }, 'cupboard.png');
  assert.deepEqual(d.viewScales, { VIEW_2: 1.111111 });
});

test('four views two by two are reconciled; other layouts are not', () => {
  const dims = { source: 'estimated', viewScales: {} };
  const boxes = [
    { minX: 0, minY: 0, maxX: 200, maxY: 100 }, // front
    { minX: 300, minY: 0, maxX: 380, maxY: 100 }, // side (top right)
    { minX: 0, minY: 200, maxX: 196, maxY: 300 }, // back (bottom left)
    { minX: 300, minY: 200, maxX: 380, maxY: 402 } // plan, taller than wide: rotated
  ];
  const shared = arch.sharedViewDimensions({ dimensions: dims, boxes }, {});
  assert.deepEqual(shared.axes, [['width', 'height'], ['depth', 'height'], ['width', 'height'], ['depth', 'width']]);
  assert.deepEqual(shared.targets, { width: 200, depth: 80, height: 100 });
  assert.equal(shared.scales.VIEW_4.y, 200 / 202);
  // The back on the top right and the side on the bottom left are still paired by width.
  const swapped = [boxes[0], { minX: 300, minY: 0, maxX: 496, maxY: 100 }, { minX: 0, minY: 200, maxX: 80, maxY: 300 }, boxes[3]];
  assert.deepEqual(arch.sharedViewDimensions({ dimensions: dims, boxes: swapped }, new Map()).axes[1], ['width', 'height']);
  const row = boxes.map((b, i) => ({ minX: i * 300, minY: 0, maxX: i * 300 + 200, maxY: 100 }));
  assert.equal(arch.sharedViewDimensions({ dimensions: dims, boxes: row }, {}), null);
  assert.equal(arch.sharedViewDimensions({ dimensions: dims, boxes: boxes.slice(0, 3) }, {}), null);
  assert.equal(arch.sharedViewDimensions({ dimensions: { source: 'given' }, boxes }, {}), null);
});
