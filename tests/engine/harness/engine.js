// Builds the engine in Node the way a conversion worker does: the same
// components in the same order, and the same pipeline.
'use strict';
const path = require('node:path');
const cad = path.join(__dirname, '..', '..', '..', 'dist', 'cad');
const { createVeltoSkeleton } = require(path.join(cad, 'skeleton.js'));
const { createVeltoReconstruct } = require(path.join(cad, 'reconstruct.js'));
const { createVeltoArchetypes } = require(path.join(cad, 'archetypes.js'));
const { createVeltoTrace } = require(path.join(cad, 'trace.js'));
const { buildVeltoPipeline, runVeltoPipeline, VeltoDXFDocument } = require(path.join(cad, 'client.js'));

function buildEngine() {
  return buildVeltoPipeline(VeltoDXFDocument);
}

// trace -> refine -> clean -> dxf, as the worker runs it.
function convert(components, request, progress) {
  return runVeltoPipeline(components, request, progress || (() => {}));
}

module.exports = { buildEngine, convert, createVeltoSkeleton, createVeltoReconstruct, createVeltoArchetypes, createVeltoTrace };
