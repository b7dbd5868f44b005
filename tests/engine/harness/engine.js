// Builds the trace engine in Node the way a conversion worker does.
'use strict';
const path = require('node:path');
const cad = path.join(__dirname, '..', '..', '..', 'dist', 'cad');
const { createVeltoSkeleton } = require(path.join(cad, 'skeleton.js'));
const { createVeltoReconstruct } = require(path.join(cad, 'reconstruct.js'));
const { createVeltoArchetypes } = require(path.join(cad, 'archetypes.js'));
const { createVeltoTrace } = require(path.join(cad, 'trace.js'));

function buildEngine() {
  const archetypes = createVeltoArchetypes();
  const reconstruction = createVeltoReconstruct();
  const skeleton = createVeltoSkeleton();
  const engine = createVeltoTrace(null, reconstruction, archetypes, skeleton, null, null);
  return { archetypes, reconstruction, skeleton, engine };
}

module.exports = { buildEngine, createVeltoSkeleton, createVeltoReconstruct, createVeltoArchetypes, createVeltoTrace };
