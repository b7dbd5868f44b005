'use strict';
// The DXF preview parser: picture frame, arcs, labels, annotation and limits.
const test = require('node:test');
const assert = require('node:assert/strict');
const { buildDxfEngine } = require('./support/dxf-engine');
const { multiViewDrawing, smallDrawing } = require('./support/sample-drawings');
const { createVeltoDxfPreview } = require('../../dist/cad/preview-dxf.js');

const { geometry, writer } = buildDxfEngine();
const preview = createVeltoDxfPreview(geometry);

// A DXF text holding only an ENTITIES section with the given group pairs.
const dxf = (...entities) => ['0', 'SECTION', '2', 'ENTITIES'].concat(entities.flat(), ['0', 'ENDSEC', '0', 'EOF', '']).join('\r\n');
const lwpolyline = (vertices, { closed = false, layer = 'VIEW_1' } = {}) => [
  '0', 'LWPOLYLINE', '8', layer, '90', String(vertices.length), '70', closed ? '1' : '0',
  ...vertices.flatMap(([x, y, b]) => ['10', String(x), '20', String(y), ...(b ? ['42', String(b)] : [])])
];
const line = (a, b, layer = 'VIEW_1') => ['0', 'LINE', '8', layer, '10', String(a[0]), '20', String(a[1]), '11', String(b[0]), '21', String(b[1])];
const text = (x, y, value, { height = 1, rotation, layer = 'VIEW_1', align } = {}) => [
  '0', 'TEXT', '8', layer, '10', String(x), '20', String(y), '40', String(height), '1', value,
  ...(rotation === undefined ? [] : ['50', String(rotation)]), ...(align === undefined ? [] : ['72', String(align), '11', String(x), '21', String(y)])
];

test('a square: viewBox -40 -40 1080 1080, y turned down, closed with Z', () => {
  const p = preview.parse(dxf(lwpolyline([[0, 0], [10, 0], [10, 10], [0, 10]], { closed: true })));
  assert.deepEqual(Object.keys(p), ['schema', 'viewBox', 'path', 'dimensionPath', 'labels']);
  assert.equal(p.schema, 2);
  assert.equal(p.viewBox, '-40 -40 1080 1080');
  assert.equal(p.path, 'M0 1000L1000 1000L1000 0L0 0L0 1000Z');
  assert.equal(p.dimensionPath, '');
  assert.deepEqual(p.labels, []);
  assert.equal(preview.parse(dxf(lwpolyline([[0, 0], [10, 0], [10, 10]]))).path, 'M0 1000L1000 1000L1000 0');
});

test('a bulge of 1 from (0, 0) to (2, 0) is a half circle below the chord', () => {
  const p = preview.parse(dxf(lwpolyline([[0, 0, 1], [2, 0]])));
  assert.equal(p.path, 'M0 0A500 500 0 0 0 1000 0');
  assert.equal(p.viewBox, '-40 -40 1080 580');
  // The other way round it bulges above: the sweep flag turns.
  assert.equal(preview.parse(dxf(lwpolyline([[0, 0, -1], [2, 0]]))).path, 'M0 500A500 500 0 0 1 1000 500');
});

test('no picture: texts alone, an empty ENTITIES section, empty or non-text input', () => {
  assert.equal(preview.parse(dxf(text(0, 0, 'A'), text(5, 5, 'B'))), null);
  assert.equal(preview.parse(dxf()), null);
  assert.equal(preview.parse(''), null);
  for (const value of [null, undefined, 42, {}, ['0', 'EOF']]) assert.equal(preview.parse(value), null);
  // Outside ENTITIES nothing counts.
  assert.equal(preview.parse(['0', 'SECTION', '2', 'BLOCKS', ...line([0, 0], [1, 1]), '0', 'ENDSEC', '0', 'EOF'].join('\n')), null);
});

test('a 42 before any vertex is ignored and a 10 without its 20 is dropped', () => {
  const pairs = ['0', 'LWPOLYLINE', '8', 'VIEW_1', '42', '0.5', '10', '0', '10', '5', '20', '0', '10', '5', '20', '5'];
  const p = preview.parse(dxf(pairs));
  assert.equal(p.path, 'M0 1000L0 0');
  assert.equal(p.viewBox, '-40 -40 80 1080');
});

test('annotation: the DIMENSIONS layer in any case goes to the dimension path and marks its labels', () => {
  const p = preview.parse(dxf(line([0, 0], [10, 0]), line([0, -2], [10, -2], 'dimensions'), text(5, -3, '10 mm', { layer: 'Dimensions', align: 1 })));
  assert.equal(p.path, 'M0 0L1000 0');
  assert.ok(p.dimensionPath.startsWith('M0 200L1000 200'), p.dimensionPath);
  assert.equal(p.labels.length, 1);
  assert.deepEqual({ ...p.labels[0], x: 0, y: 0, height: 0 }, { x: 0, y: 0, height: 0, angle: 0, text: '10 mm', anchor: 'middle', dimension: true });
});

test('a writer file with dimension lines: geometry, annotation and two labels per view', () => {
  const p = preview.parse(writer.dxf(multiViewDrawing(), { units: 'mm', includeDimensions: true }));
  assert.ok(p.path.length > 100 && p.dimensionPath.length > 100);
  assert.ok(/A/.test(p.path), 'bulge arcs stay arcs');
  assert.equal(p.labels.length, 6);
  for (let k = 0; k < 3; k++) {
    const [width, height] = p.labels.slice(2 * k, 2 * k + 2);
    assert.deepEqual([width.anchor, width.angle, width.dimension], ['middle', 0, true]);
    assert.deepEqual([height.angle, height.dimension], [-90, true]);
    assert.match(width.text, /^\d+(\.\d+)? mm$/);
  }
  const box = p.viewBox.split(' ').map(Number);
  for (const l of p.labels) assert.ok(l.x >= 0 && l.x <= box[2] - 80 && l.y >= 0 && l.y <= box[3] - 80 && l.height > 0);
});

test('the frame holds the dimension lines: the lowest one is the picture\'s bottom edge', () => {
  for (const [name, drawing] of [['one view', smallDrawing()], ['three views', multiViewDrawing()]]) {
    const p = preview.parse(writer.dxf(drawing, { units: 'mm', includeDimensions: true }));
    const [, , width, height] = p.viewBox.split(' ').map(Number);
    // Dimension lines and arrowheads are straight: every point follows an M or an L.
    const points = [...p.dimensionPath.matchAll(/[ML](-?[\d.]+) (-?[\d.]+)/g)].map((m) => [Number(m[1]), Number(m[2])]);
    assert.ok(points.length > 4, name);
    for (const [x, y] of points) assert.ok(x >= 0 && x <= width - 80 && y >= 0 && y <= height - 80, `${name}: ${x} ${y} in ${p.viewBox}`);
    assert.equal(Math.max(...points.map(([, y]) => y)), height - 80, `${name}: the bottom dimension line`);
  }
});

test('600 texts: 512 labels, and all 600 grow the extent', () => {
  const texts = Array.from({ length: 600 }, (_, i) => text(10 * i, 0, 'A'));
  const p = preview.parse(dxf(line([0, 0], [1, 1]), ...texts));
  assert.equal(p.labels.length, 512);
  // Text 599 ends at x = 5990 + 0.75; heights reach from -0.25 to 1.25.
  const factor = 1000 / 5990.75;
  assert.ok(Math.abs(p.labels[511].x - 5110 * factor) < 1e-9);
  assert.equal(p.viewBox, `-40 -40 1080 ${Math.floor((1.5 * factor + 80) * 10000 + 0.5) / 10000}`);
  assert.throws(() => preview.parse(dxf(line([0, 0], [1, 1]), text(0, 0, 'A', { rotation: '1e999' }))), { code: 'DXF_GEOMETRY' });
});

test('a drawing whose finite numbers measure past the largest number gives none, without an error', () => {
  const cases = [
    ['a text at 1e308, 1e308 and 1e308 high', text('1e308', '1e308', 'A', { height: '1e308' })],
    ['a text whose width overflows, turned upright', text(0, 0, 'A'.repeat(256), { height: '1e308', rotation: 90 })],
    ['ends further apart than the largest number', line(['-1e308', 0], ['1e308', 0])],
  ];
  for (const [name, entity] of cases) {
    assert.equal(preview.parse(dxf(line([0, 0], [1, 1]), entity)), null, name);
  }
  // Large but measurable numbers still make a picture.
  assert.equal(preview.parse(dxf(line(['-1e307', 0], ['1e307', 0]), text('1e300', 0, 'A', { height: '1e300' }))).viewBox, '-40 -40 1080 80.0001');
});

test('limits: 20,000,000 characters of text and 2,000,000 of path data are read, one more is not', () => {
  const square = dxf(lwpolyline([[0, 0], [10, 0], [10, 10], [0, 10]], { closed: true }));
  const padded = (length) => {
    const head = '999\r\n', tail = '\r\n';
    return head + 'x'.repeat(length - square.length - head.length - tail.length) + tail + square;
  };
  assert.equal(padded(20000000).length, 20000000);
  assert.ok(preview.parse(padded(20000000)));
  assert.equal(preview.parse(padded(20000001)), null);
  // Each diagonal line writes 14 characters; the last one 16 or 17.
  const many = Array(142856).fill(line([0, 0], [1000, 1000])).flat();
  const withLast = (y) => dxf(many, line([0, 0], [1000, y]));
  const exact = preview.parse(withLast(999.5));
  assert.equal(exact.path.length, 2000000);
  assert.equal(preview.parse(withLast(999.55)), null);
});
