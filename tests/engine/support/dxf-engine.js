// Builds the DXF side of the engine the way a conversion worker does, from
// the page's own scripts, for tests and benchmarks.
'use strict';
const path = require('node:path');

const cad = (name) => require(path.join(__dirname, '../../../dist/cad', name));

function buildDxfEngine(archetypes = null) {
  const template = cad('dxf-document.js').VeltoDXFDocument;
  const geometry = cad('geometry.js').createVeltoGeometry();
  const dimensionLines = cad('dimension-lines.js').createVeltoDimensionLines(geometry);
  const exportVertices = cad('export-vertices.js').createVeltoExportVertices();
  const writer = cad('dxf-writer.js').createVeltoDxfWriter(template, geometry, dimensionLines, archetypes, exportVertices);
  return { template, geometry, dimensionLines, exportVertices, writer };
}

module.exports = { buildDxfEngine };
