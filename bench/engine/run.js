#!/usr/bin/env node
// Engine benchmark: trace time per stage and peak memory for sheets of
// several sizes, sparse and dense. Each case traces in its own Node process
// so that its peak resident memory is its own.
// Usage: node bench/engine/run.js [--quick]
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { renderScene, random } = require('../../tests/engine/harness/render.js');

const SIZES = [[1024, 768], [2048, 2048], [2121, 2121], [4096, 2048]];
const OUT = path.join(__dirname, '..', 'output');

// Sparse: a frame and a few large shapes. Dense: a frame filled with small cells,
// each holding a circle, an arc and a diagonal, tied together by grid lines.
function sheet(width, height, dense) {
  const rand = random(width * 7 + height + (dense ? 1 : 0));
  const shapes = [{ type: 'polyline', closed: true, points: [[10, 10], [width - 11, 10], [width - 11, height - 11], [10, height - 11]] }];
  if (!dense) {
    for (let i = 0; i < 12; i++) {
      const cx = 60 + rand() * (width - 120), cy = 60 + rand() * (height - 120), r = 20 + rand() * Math.min(width, height) / 8;
      shapes.push(i % 2 ? { type: 'circle', center: [cx, cy], radius: r } : { type: 'line', a: [cx - r, cy - r / 2], b: [cx + r, cy + r / 3] });
    }
  } else {
    // Grid lines tie every cell to the frame: one large, crowded view.
    const cell = 64;
    for (let y = 20; y + cell < height - 20; y += cell) shapes.push({ type: 'line', a: [10, y], b: [width - 11, y], width: 2 });
    for (let x = 20; x + cell < width - 20; x += cell) shapes.push({ type: 'line', a: [x, 10], b: [x, height - 11], width: 2 });
    for (let y = 20; y + cell < height - 20; y += cell) {
      for (let x = 20; x + cell < width - 20; x += cell) {
        const cx = x + cell / 2, cy = y + cell / 2;
        shapes.push({ type: 'circle', center: [cx, cy], radius: 14 + 6 * rand() });
        shapes.push({ type: 'line', a: [x + 6, y + cell - 6], b: [x + cell - 6, y + 6] });
        shapes.push({ type: 'arc', center: [cx, cy], radius: 26, start: rand() * 6, end: rand() * 6 + 2 });
      }
    }
  }
  return { width, height, strokeWidth: 3, shapes, seed: 7 };
}

function child(file, width, height) {
  // Runs inside the measuring process: load, trace, report.
  const { buildEngine } = require('../../tests/engine/harness/engine.js');
  const gray = new Uint8Array(fs.readFileSync(file));
  const { engine } = buildEngine();
  const before = process.resourceUsage().maxRSS;
  const stages = [];
  let last = process.hrtime.bigint(), label = 'Checking ink';
  const mark = (next) => {
    const now = process.hrtime.bigint();
    stages.push([label, Number(now - last) / 1e6]);
    last = now; label = next;
  };
  const started = process.hrtime.bigint();
  const drawing = engine.trace({ width, height, gray, name: '' }, mark);
  mark(null);
  const total = Number(process.hrtime.bigint() - started) / 1e6;
  process.stdout.write(JSON.stringify({
    totalMs: total, stages, maxRssMB: process.resourceUsage().maxRSS / 1024, rssBeforeMB: before / 1024,
    paths: drawing.paths.length, scale: drawing.stats.skeletonScale, ink: drawing.stats.sourceInk
  }));
}

function main() {
  const quick = process.argv.includes('--quick');
  fs.mkdirSync(OUT, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-bench-'));
  const rows = [];
  try {
    for (const [width, height] of quick ? SIZES.slice(0, 1) : SIZES) {
      for (const dense of [false, true]) {
        const image = renderScene(sheet(width, height, dense));
        const file = path.join(tmp, `${width}x${height}-${dense ? 'dense' : 'sparse'}.gray`);
        fs.writeFileSync(file, image.gray);
        const label = `${width}x${height} ${dense ? 'dense' : 'sparse'}`;
        let out;
        try {
          out = execFileSync(process.execPath, [__filename, '--child', file, String(width), String(height)], { maxBuffer: 1 << 24, stdio: ['ignore', 'pipe', 'pipe'] });
        } catch (error) {
          console.log(`${label.padEnd(20)} failed: ${String(error.stderr).split('\n').find((l) => /Error/.test(l))}`);
          continue;
        }
        const r = JSON.parse(out.toString());
        rows.push({ case: label, ...r });
        const stages = r.stages.map(([l, ms]) => `${l}: ${ms.toFixed(0)}`).join(' | ');
        console.log(`${rows.at(-1).case.padEnd(20)} total ${r.totalMs.toFixed(0).padStart(5)} ms  peak RSS ${r.maxRssMB.toFixed(0)} MB  scale ${r.scale}  ink ${r.ink}  paths ${r.paths}\n    ${stages}`);
      }
    }
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  fs.writeFileSync(path.join(OUT, 'engine.json'), JSON.stringify({ node: process.version, cpu: os.cpus()[0].model, rows }, null, 2));
  console.log(`written ${path.join(OUT, 'engine.json')}`);
}

if (require.main === module) {
  if (process.argv[2] === '--child') child(process.argv[3], Number(process.argv[4]), Number(process.argv[5]));
  else main();
}

module.exports = { sheet };
