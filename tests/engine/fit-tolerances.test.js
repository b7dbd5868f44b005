'use strict';
// The tolerances every fit of a conversion is held to: tracing fits a joined
// path within 0.7 px when it is at least 40 px long and within 0.35 px when
// shorter; refinement refits re-centred pieces within 0.1 px.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { createVeltoReconstruct, createVeltoSkeleton, createVeltoArchetypes, createVeltoTrace } = require('./harness/engine.js');
const { renderScene } = require('./harness/render.js');
const { FAMILIES } = require('./scenes/catalog.js');

const cad = (name) => require(path.join(__dirname, '..', '..', 'dist', 'cad', name));

// The engine of a conversion with a reconstruction that notes each fit it is asked for.
function recordingEngine() {
  const real = createVeltoReconstruct(), calls = [];
  const reconstruction = {
    ...real,
    reconstruct: (p, tolerance) => { calls.push({ op: 'reconstruct', length: length(p.points), tolerance }); return real.reconstruct(p, tolerance); },
    fit: (points, left, right, tolerance, depth) => { calls.push({ op: 'fit', tolerance }); return real.fit(points, left, right, tolerance, depth); }
  };
  const geometry = cad('geometry.js').createVeltoGeometry();
  const engine = createVeltoTrace(cad('dxf-document.js').VeltoDXFDocument, reconstruction, createVeltoArchetypes(), createVeltoSkeleton(),
    geometry, cad('dimension-lines.js').createVeltoDimensionLines(geometry));
  const dense = cad('dense-strokes.js').createVeltoDenseStrokes(cad('hybrid.js').createVeltoHybrid(engine, reconstruction), reconstruction);
  return { engine, dense, calls };
}

function length(points) {
  let sum = 0;
  for (let i = 1; i < points.length; i++) sum += Math.hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]);
  return sum;
}

test('fits use 0.7 px for paths of 40 px and more, 0.35 px below, 0.1 px in refinement', () => {
  // A crowded bundle of long curves, and one short stroke apart from it.
  const scene = FAMILIES.crowded(0);
  const image = renderScene({ ...scene, shapes: [...scene.shapes, { type: 'line', a: [60, 40], b: [80, 40] }] });
  const { engine, dense, calls } = recordingEngine();
  const request = { width: image.width, height: image.height, gray: image.gray };
  dense.refine(engine.trace(request), request);

  const traced = calls.filter((c) => c.op === 'reconstruct');
  const short = traced.filter((c) => c.length < 30), long = traced.filter((c) => c.length > 50);
  assert.equal(short.length + long.length, traced.length, 'no path near 40 px');
  assert.ok(short.length >= 1 && long.length >= 8, `${short.length} short and ${long.length} long paths`);
  assert.deepEqual([...new Set(long.map((c) => c.tolerance))], [0.7]);
  assert.deepEqual([...new Set(short.map((c) => c.tolerance))], [0.35]);
  const refits = calls.filter((c) => c.op === 'fit');
  assert.ok(refits.length >= 1, 'refinement refitted no piece');
  assert.deepEqual([...new Set(refits.map((c) => c.tolerance))], [0.1]);
});
