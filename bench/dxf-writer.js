#!/usr/bin/env node
// DXF writer speed and output size for drawings of 10,000, 100,000 and
// 500,000 export vertices (wavy polylines, one view, dimensions on, mm).
// Prints figures only: `node bench/dxf-writer.js [runs]`.
'use strict';
const { buildDxfEngine } = require('../tests/engine/support/dxf-engine');
const { manyVertices } = require('../tests/engine/support/sample-drawings');

const runs = Math.max(1, Number(process.argv[2]) || 7);
const { writer } = buildDxfEngine();

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

console.log(`node ${process.version}, ${runs} runs each (median, best)`);
for (const vertices of [10000, 100000, 500000]) {
  const drawing = manyVertices(vertices);
  const times = [];
  let bytes = 0;
  for (let r = 0; r < runs; r++) {
    const start = process.hrtime.bigint();
    const text = writer.dxf(drawing, { units: 'mm', includeDimensions: true });
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
    bytes = Buffer.byteLength(text);
  }
  const ms = median(times);
  console.log(
    `${String(vertices).padStart(7)} vertices: ${ms.toFixed(1).padStart(7)} ms median, ${Math.min(...times).toFixed(1).padStart(7)} ms best, ` +
    `${bytes} bytes (${(bytes / 1e6).toFixed(2)} MB, ${(bytes / vertices).toFixed(1)} B/vertex), ${(bytes / 1e6 / (ms / 1000)).toFixed(0)} MB/s`
  );
}
