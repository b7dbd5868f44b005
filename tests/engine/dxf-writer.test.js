'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { buildDxfEngine } = require('./support/dxf-engine');
const { readSection, headerValue } = require('./support/dxf-lint');
const { createDxfChecks } = require('./support/dxf-check');
const samples = require('./support/sample-drawings');

const GOLDEN = path.join(__dirname, 'golden');
const UPDATE_GOLDEN = process.env.VELTO_UPDATE_GOLDEN === '1';
const engine = buildDxfEngine();
const checks = createDxfChecks();

// Writes a drawing and lints the text; every text also goes to the final
// ezdxf audit.
function write(drawing, options, name, writer = engine.writer) {
  const text = writer.dxf(drawing, options);
  assert.deepEqual(checks.check(text, { units: options.units, name }), [], `lint of ${name}`);
  return text;
}

const entities = (text) => readSection(text, 'ENTITIES').records;
const value = (record, code) => (record.pairs.find((p) => p.code === code) || {}).value;
const values = (record, code) => record.pairs.filter((p) => p.code === code).map((p) => p.value);
const layerRecords = (text) => readSection(text, 'TABLES').records.filter((r) => r.type === 'LAYER');

function assertGolden(name, text) {
  const file = path.join(GOLDEN, name);
  if (UPDATE_GOLDEN) fs.writeFileSync(file, text, 'latin1');
  const expected = fs.readFileSync(file, 'latin1');
  if (text === expected) return;
  const a = text.split('\r\n');
  const b = expected.split('\r\n');
  const at = a.findIndex((line, i) => line !== b[i]);
  assert.fail(`${name} differs from its golden file at line ${at + 1}: ${JSON.stringify(a[at])} != ${JSON.stringify(b[at])}`);
}

test('number texts: real text with nine decimals, plain text shortest', () => {
  const real = [
    [1.5, '1.5'], [2, '2.0'], [-0.4142135623, '-0.414213562'], [-1e-12, '-0.0'], [0, '0.0'], [-0, '0.0'],
    [0.1 + 0.2, '0.3'], [1 / 1024, '0.000976563'], [-1 / 1024, '-0.000976563'], [123456.0000000004, '123456.0'],
    [1e-9, '0.000000001'], [5e-10, '0.000000001'], [4.9e-10, '0.0'], [1e21, '1000000000000000000000.0']
  ];
  for (const [number, text] of real) assert.equal(engine.writer.realText(number), text, String(number));
  const plain = [[0, '0'], [-0, '0'], [3, '3'], [-12, '-12'], [0.25, '0.25'], [1234.5, '1234.5'], [1e-7, '1e-7'],
    [0.000001, '0.000001'], [2.5e21, '2.5e+21'], [0.1 + 0.2, '0.30000000000000004']];
  for (const [number, text] of plain) assert.equal(engine.writer.plainText(number), text, String(number));
  for (const bad of [NaN, Infinity, -Infinity]) {
    assert.throws(() => engine.writer.realText(bad), { code: 'DXF_GEOMETRY', message: 'The drawing contains an invalid value. Try a clearer source.' });
  }
});

for (const units of ['m', 'cm', 'mm', 'in']) {
  test(`golden: small drawing in ${units}`, () => {
    assertGolden(`small-${units}.dxf`, write(samples.smallDrawing(), { units, includeDimensions: true }, `small-${units}`));
  });
}

test('golden: several views with dimensions', () => {
  const text = write(samples.multiViewDrawing(), { units: 'mm', includeDimensions: true }, 'multi-view');
  assertGolden('multi-view-mm.dxf', text);
  const labels = entities(text).filter((e) => e.type === 'TEXT').map((e) => value(e, 1));
  assert.deepEqual(labels, ['1000 mm', '600 mm', '526 mm', '600 mm', '1000 mm', '500 mm']);
});

test('one view without dimensions: layers, units, handles', () => {
  const text = write(samples.smallDrawing(), { units: 'm', includeDimensions: false }, 'one-view');
  assert.deepEqual(layerRecords(text).map((r) => [value(r, 2), value(r, 5)]), [['0', '27'], ['Defpoints', '28'], ['VIEW_1', '1000']]);
  const table = readSection(text, 'TABLES').records.find((r) => r.type === 'TABLE' && value(r, 2) === 'LAYER');
  assert.equal(value(table, 70), '3');
  assert.equal(headerValue(text, '$INSUNITS')[0].value, '6');
  const list = entities(text);
  assert.deepEqual(list.map((e) => value(e, 5)), ['10000', '10001', '10002', '10003', '10004']);
  assert.ok(list.every((e) => e.type === 'LWPOLYLINE' && value(e, 8) === 'VIEW_1' && value(e, 330) === '17'));
  assert.deepEqual(list.map((e) => value(e, 70)), ['1', '1', '0', '1', '0']);
  assert.deepEqual(headerValue(text, '$EXTMIN').map((p) => p.value), ['0', '0', '0.0']);
});

test('sixteen views with dimensions: layer handles up to 100F, DIMENSIONS 1010', () => {
  const text = write(samples.rowOfViews(16), { units: 'cm', includeDimensions: true }, 'sixteen-views');
  const layers = layerRecords(text);
  assert.equal(layers.length, 19);
  assert.deepEqual([value(layers[17], 2), value(layers[17], 5)], ['VIEW_16', '100F']);
  assert.deepEqual([value(layers[18], 2), value(layers[18], 5)], ['DIMENSIONS', '1010']);
  const table = readSection(text, 'TABLES').records.find((r) => r.type === 'TABLE' && value(r, 2) === 'LAYER');
  assert.equal(value(table, 70), '19');
  const list = entities(text);
  // 16 squares, then per view 6 lines, 4 arrowheads and 2 labels.
  assert.equal(list.length, 16 + 16 * 12);
  assert.deepEqual(list.slice(16, 28).map((e) => e.type), [...Array(6).fill('LINE'), ...Array(4).fill('LWPOLYLINE'), 'TEXT', 'TEXT']);
  assert.equal(value(list[list.length - 1], 5), (0x10000 + list.length - 1).toString(16).toUpperCase());
  const heights = list.filter((e) => e.type === 'TEXT').map((e) => values(e, 50));
  assert.deepEqual(heights.slice(0, 2), [[], ['90.0']]);
});

test('units: other values are metres; cm, mm and in scale every coordinate', () => {
  const drawing = samples.smallDrawing();
  const coordinates = (text) => entities(text).flatMap((e) => e.pairs.filter((p) => [10, 20].includes(p.code)).map((p) => Number(p.value)));
  const metres = write(drawing, { units: 'm', includeDimensions: false }, 'units-m');
  assert.equal(write(drawing, { units: 'ft', includeDimensions: false }, 'units-ft'), metres);
  assert.equal(write(drawing, { includeDimensions: false }, 'units-absent'), metres);
  assert.equal(write(drawing, { units: 'constructor', includeDimensions: false }, 'units-odd'), metres);
  const base = coordinates(metres);
  for (const [units, code, factor] of [['cm', '5', 100], ['mm', '4', 1000], ['in', '1', 1 / 0.0254]]) {
    const text = write(drawing, { units, includeDimensions: false }, `units-${units}`);
    assert.equal(headerValue(text, '$INSUNITS')[0].value, code);
    coordinates(text).forEach((c, i) => assert.ok(Math.abs(c - base[i] * factor) <= 1e-9 * factor + 1e-9, `${units} ${c} vs ${base[i]}`));
  }
});

test('a path that collapses to one point writes nothing and takes no handle', () => {
  const drawing = samples.smallDrawing();
  drawing.paths.splice(1, 0, { layer: 'VIEW_1', closed: false, anchors: [], points: [[50, 50], [50, 50]] });
  const list = entities(write(drawing, { units: 'm', includeDimensions: false }, 'collapsed'));
  assert.equal(list.length, 5);
  assert.deepEqual(list.map((e) => value(e, 5)), ['10000', '10001', '10002', '10003', '10004']);
});

test('a drawing without entities has an empty ENTITIES section', () => {
  const drawing = samples.drawing(50, 50, [samples.viewBox(5, 5, 40, 30)], [], samples.estimate(0.01));
  const text = write(drawing, { units: 'm', includeDimensions: false }, 'no-entities');
  assert.ok(text.includes('\r\n2\r\nENTITIES\r\n0\r\nENDSEC\r\n'));
});

test('view stretches: unequal scales lose their bulges, equal scales keep them', () => {
  const drawing = samples.multiViewDrawing();
  let seenBounds = null;
  const archetypes = {
    sharedViewDimensions(d, bounds) {
      seenBounds = bounds;
      return { axes: [], targets: {}, scales: { VIEW_1: { x: 1.1, y: 0.9 }, VIEW_2: { x: 1.25, y: 1.25 }, VIEW_3: { x: 0, y: 1 } } };
    }
  };
  const stretched = buildDxfEngine(archetypes).writer;
  const text = write(drawing, { units: 'm', includeDimensions: true }, 'stretched', stretched);
  assert.deepEqual(Object.keys(seenBounds).sort(), ['VIEW_1', 'VIEW_2', 'VIEW_3']);
  const byLayer = (layer) => entities(text).filter((e) => value(e, 8) === layer);
  const circle = byLayer('VIEW_1')[1];
  assert.equal(values(circle, 42).length, 0);
  assert.ok(Number(value(circle, 90)) > 40, 'the stretched circle is flattened');
  assert.equal(values(byLayer('VIEW_2')[1], 42).length, 2, 'the evenly stretched arc keeps its bulges');
  // VIEW_3 takes its own view scale (none) where the shared factor is 0.
  const plain = write(drawing, { units: 'm', includeDimensions: true }, 'unstretched');
  const view3 = (t) => entities(t).filter((e) => value(e, 8) === 'VIEW_3').map((e) => values(e, 10).length);
  assert.deepEqual(view3(text), view3(plain));
});

test('the vertex total may reach 500,000, not more', () => {
  const at = write(samples.manyVertices(500000), { units: 'mm', includeDimensions: true }, 'vertices-500000');
  const count = entities(at).filter((e) => value(e, 8) === 'VIEW_1').reduce((sum, e) => sum + Number(value(e, 90)), 0);
  assert.equal(count, 500000);
  assert.throws(() => engine.writer.dxf(samples.manyVertices(500001), { units: 'mm', includeDimensions: true }), {
    code: 'CAD_COMPLEX',
    message: 'This drawing has too many points to export safely. Crop separate views and try again.'
  });
});

// 460,000 vertices whose y texts can each be made up to 8 bytes longer
// (fractions 1/2^k keep every digit exact) to land on a byte count.
function sizedDrawing(extraBytes) {
  const n = 460000;
  const points = new Array(n);
  let left = extraBytes;
  for (let i = 0; i < n; i++) {
    let y = 1000;
    if (i === 0) y = 0;
    else if (i === 1) y = 1e12;
    else if (left > 0) {
      const extra = Math.min(8, left);
      left -= extra;
      y += 2 ** -(extra + 1);
    }
    points[i] = [i === 0 ? 0 : 1e12 + i, y];
  }
  assert.equal(left, 0, 'room for the extra bytes');
  const paths = [0, 1, 2].map((k) => ({ layer: 'VIEW_1', points: points.slice(k * 153334, (k + 1) * 153334) }));
  return samples.drawing(100, 100, [samples.viewBox(0, 0, 1, 1)], paths, undefined);
}

test('the text may reach 20,000,000 bytes, not more', () => {
  const options = { units: 'm', includeDimensions: false };
  const base = engine.writer.dxf(sizedDrawing(0), options).length;
  const exact = write(sizedDrawing(20000000 - base), options, 'bytes-20000000');
  assert.equal(Buffer.byteLength(exact), 20000000);
  assert.throws(() => engine.writer.dxf(sizedDrawing(20000001 - base), options), {
    code: 'CAD_COMPLEX',
    message: 'The drawing exceeds the save limit. Crop it into separate views and try again.'
  });
});

test('drawings that cannot be written fail with DXF_GEOMETRY', () => {
  const noViews = samples.drawing(10, 10, [], [], samples.estimate(0.01));
  assert.throws(() => engine.writer.dxf(noViews, { units: 'm' }), { code: 'DXF_GEOMETRY', message: 'The drawing has no valid view bounds.' });
  const stray = samples.smallDrawing();
  stray.paths[0].layer = 'VIEW_2';
  assert.throws(() => engine.writer.dxf(stray, { units: 'm' }), { code: 'DXF_GEOMETRY' });
  const huge = samples.smallDrawing();
  huge.dimensions.metersPerPixel = 1e308;
  assert.throws(() => engine.writer.dxf(huge, { units: 'mm' }), { code: 'DXF_GEOMETRY' });
  const broken = samples.smallDrawing();
  broken.paths[0].points[2] = [NaN, 3];
  assert.throws(() => engine.writer.dxf(broken, { units: 'm' }), { code: 'DXF_GEOMETRY' });
});

test('a missing or unusable scale counts as 1 metre per pixel', () => {
  const drawing = samples.smallDrawing();
  const texts = [undefined, 0, NaN, -2, 'x'].map((metersPerPixel) => {
    drawing.dimensions = { ...drawing.dimensions, metersPerPixel };
    return write(drawing, { units: 'm', includeDimensions: false }, 'scale-1');
  });
  drawing.dimensions = { ...drawing.dimensions, metersPerPixel: 1 };
  const one = write(drawing, { units: 'm', includeDimensions: false }, 'scale-one');
  for (const text of texts) assert.equal(text, one);
});

test('round trip: one view without dimensions maps back onto the export vertices', () => {
  const drawing = samples.smallDrawing();
  drawing.paths.push({ layer: 'VIEW_1', closed: false, anchors: [], points: [[25.123456789, 33.3], [41.5, 99.25], [170.000001, 21]] });
  const units = 'in';
  const scale = drawing.dimensions.metersPerPixel / 0.0254;
  const text = write(drawing, { units, includeDimensions: false }, 'round-trip');
  const box = engine.geometry.byLayer(drawing, (p) => engine.exportVertices.compatibilityVertices(p)).VIEW_1;
  const list = entities(text);
  assert.equal(list.length, drawing.paths.length);
  list.forEach((entity, k) => {
    const expected = engine.exportVertices.compatibilityVertices(drawing.paths[k]);
    const xs = values(entity, 10).map(Number);
    const ys = values(entity, 20).map(Number);
    assert.equal(xs.length, expected.length);
    const pairs = entity.pairs;
    expected.forEach(([x, y, bulge], i) => {
      const tolerance = (0.5e-9 + 1e-15 * Math.abs(xs[i])) / scale + 1e-12;
      assert.ok(Math.abs(xs[i] / scale + box.minX - x) <= tolerance, `path ${k} vertex ${i} x`);
      assert.ok(Math.abs(box.maxY - ys[i] / scale - y) <= tolerance, `path ${k} vertex ${i} y`);
      const at = pairs.findIndex((p, j) => p.code === 20 && pairs.slice(0, j).filter((q) => q.code === 20).length === i);
      const next = pairs[at + 1];
      const written = next && next.code === 42 ? Number(next.value) : 0;
      assert.ok(Math.abs(written - (bulge || 0)) <= 0.5e-9, `path ${k} vertex ${i} bulge`);
    });
  });
});

test('every DXF written above passes the ezdxf audit and the native check', (t) => {
  const { count, problems, nativeSkipped } = checks.auditAll();
  if (nativeSkipped) t.diagnostic(nativeSkipped);
  assert.ok(count >= 20, `${count} files audited`);
  assert.deepEqual(problems, []);
});
