#!/usr/bin/env node
// One conversion for the engine benchmark (bench/engine/run.js), in a process
// of its own so that its peak memory is the conversion's: it loads the engine
// and nothing else.
// Usage: node bench/engine/convert.js <grey file> <width> <height> <engine folder>
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');

// Runs inside the measuring process: load, convert, report. The stages are
// timed by wrapping the worker's own components, so the pipeline is the one
// the conversion client runs.
function child(file, width, height, cad) {
  const { buildVeltoPipeline, runVeltoPipeline, VeltoDXFDocument } = require(path.join(cad, 'client.js'));
  const gray = new Uint8Array(fs.readFileSync(file));
  const components = buildVeltoPipeline(VeltoDXFDocument);
  const before = process.resourceUsage().maxRSS;
  const stages = [];
  let last = process.hrtime.bigint(), label = 'Checking ink';
  const mark = (next) => {
    const now = process.hrtime.bigint();
    stages.push([label, Number(now - last) / 1e6]);
    last = now; label = next;
  };
  const timed = (owner, name, stage) => {
    const run = owner[name];
    owner[name] = (...args) => { mark(stage); return run.apply(owner, args); };
  };
  timed(components.dense, 'refine', 'Refinement');
  timed(components.cleanup, 'clean', 'Clean-up');
  timed(components.engine, 'dxf', 'DXF');
  // Progress texts split tracing into its steps; refinement's and clean-up's
  // own texts fall inside the stages marked above.
  const progress = (text) => { if (!/crowded|redundant/.test(text)) mark(text); };
  const started = process.hrtime.bigint();
  const { drawing, dxf } = runVeltoPipeline(components, { width, height, gray, name: '', units: 'mm', includeDimensions: true }, progress);
  mark(null);
  const total = Number(process.hrtime.bigint() - started) / 1e6;
  process.stdout.write(JSON.stringify({
    totalMs: total, stages, maxRssMB: process.resourceUsage().maxRSS / 1024, rssBeforeMB: before / 1024,
    paths: drawing.paths.length, vertices: drawing.stats.vertices, regions: drawing.stats.hybridRegions,
    changed: drawing.stats.denseChangedCurves, scale: drawing.stats.skeletonScale, ink: drawing.stats.sourceInk, dxfBytes: dxf.length,
    dxfSha: crypto.createHash('sha256').update(dxf).digest('hex')
  }));
}

child(process.argv[2], Number(process.argv[3]), Number(process.argv[4]), process.argv[5] || path.join(__dirname, '..', '..', 'dist', 'cad'));
