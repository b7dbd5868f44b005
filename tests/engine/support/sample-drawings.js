// Hand-built drawings in the engine's record shapes, for the DXF tests and
// benchmarks: no tracer needed.
'use strict';

function estimate(metersPerPixel, fields = {}) {
  return {
    source: 'estimated',
    basis: 'reference-size preset',
    unit: 'm',
    insunits: 6,
    archetypeId: 'side-table',
    archetypeName: 'Side / End Table',
    category: 'tables',
    view: 'front',
    widthM: 0,
    heightM: 0,
    viewWidthM: 0,
    viewHeightM: 0,
    metersPerPixel,
    viewScales: {},
    viewSkewWarning: false,
    originX: 0,
    originY: 0,
    ...fields
  };
}

function drawing(width, height, boxes, paths, dimensions) {
  return {
    width,
    height,
    boxes,
    paths: paths.map((p) => ({ closed: false, anchors: [], ...p })),
    units: 'm',
    dimensions,
    threshold: 110,
    quality: 'high',
    warnings: [],
    stats: { engine: 'geometric-reconstruction-v1' }
  };
}

const viewBox = (minX, minY, maxX, maxY, pixels = 1000) => ({ minX, minY, maxX, maxY, pixels });

// One view with every kind of shape: a closed polyline, a circle, an arc, an
// ellipse and a cubic curve.
function smallDrawing() {
  const paths = [
    { layer: 'VIEW_1', closed: true, points: [[20, 20], [180, 20], [180, 120], [20, 120], [20, 20]] },
    { layer: 'VIEW_1', closed: true, points: [[60, 70], [60, 70]], cad: { type: 'CIRCLE', center: [60, 70], radius: 25 } },
    {
      layer: 'VIEW_1',
      points: [[150, 45], [150, 95]],
      cad: { type: 'ARC', center: [150, 70], radius: 25, start: -Math.PI / 2, end: Math.PI / 2, error: 0.1 }
    },
    { layer: 'VIEW_1', closed: true, points: [[110, 40], [110, 40]], cad: { type: 'ELLIPSE', center: [110, 50], major: 12, minor: 5, angle: 0.3 } },
    { layer: 'VIEW_1', points: [[30, 110], [170, 110]], curves: [[[30, 110], [70, 90], [130, 130], [170, 110]]] }
  ];
  return drawing(200, 140, [viewBox(20, 20, 180, 120)], paths, estimate(0.003, { widthM: 0.48, heightM: 0.3 }));
}

// Three views in two rows close together (so the layout moves them), the
// side view drawn a little small (its view scale stretches it evenly).
function multiViewDrawing() {
  const paths = [
    { layer: 'VIEW_1', closed: true, points: [[10, 10], [110, 10], [110, 70], [10, 70], [10, 10]] },
    { layer: 'VIEW_1', closed: true, points: [[60, 40]], cad: { type: 'CIRCLE', center: [60, 40], radius: 15 } },
    { layer: 'VIEW_2', closed: true, points: [[118, 12], [168, 12], [168, 69], [118, 69], [118, 12]] },
    { layer: 'VIEW_2', points: [[118, 40], [168, 40]], cad: { type: 'ARC', center: [143, 40], radius: 25, start: Math.PI, end: 2 * Math.PI, error: 0 } },
    { layer: 'VIEW_3', closed: true, points: [[10, 78], [110, 78], [110, 128], [10, 128], [10, 78]] },
    { layer: 'VIEW_3', points: [[20, 90], [100, 115]], curves: [[[20, 90], [40, 130], [80, 70], [100, 115]]] }
  ];
  const boxes = [viewBox(10, 10, 110, 70), viewBox(118, 12, 168, 69), viewBox(10, 78, 110, 128)];
  return drawing(180, 140, boxes, paths, estimate(0.01, { viewScales: { VIEW_2: 1.052632 } }));
}

// n views in a row, each one closed square of 40 px with a gap of 10 px.
function rowOfViews(n) {
  const boxes = [];
  const paths = [];
  for (let k = 0; k < n; k++) {
    const x = 10 + 50 * k;
    boxes.push(viewBox(x, 10, x + 40, 50));
    paths.push({ layer: `VIEW_${k + 1}`, closed: true, points: [[x, 10], [x + 40, 10], [x + 40, 50], [x, 50], [x, 10]] });
  }
  return drawing(20 + 50 * n, 60, boxes, paths, estimate(0.01));
}

// A drawing of about `vertices` export vertices: wavy open polylines of at
// most 100,000 points each in one view.
function manyVertices(vertices, pointsPerPath = 100000) {
  const paths = [];
  let left = vertices;
  let row = 0;
  while (left > 0) {
    const n = Math.min(left, pointsPerPath);
    const points = new Array(n);
    for (let i = 0; i < n; i++) points[i] = [10 + i * 0.037, 10 + row * 20 + 5 * Math.sin(i * 0.05)];
    paths.push({ layer: 'VIEW_1', points });
    left -= n;
    row++;
  }
  const maxX = 10 + (Math.min(vertices, pointsPerPath) - 1) * 0.037;
  return drawing(Math.ceil(maxX) + 10, row * 20 + 20, [viewBox(5, 5, Math.ceil(maxX), row * 20 + 15)], paths, estimate(0.001));
}

module.exports = { estimate, drawing, viewBox, smallDrawing, multiViewDrawing, rowOfViews, manyVertices };
