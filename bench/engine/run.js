#!/usr/bin/env node
// Engine benchmark: the whole conversion pipeline (trace, dense-region
// refinement, clean-up, DXF) per stage with peak memory, for sheets of
// several sizes, sparse and dense; each against `potrace -b dxf` on the same
// image (an outline tracer: a speed floor, not a quality reference); and a
// batch of four conversions at once pinned to two cores, as the batch flow
// runs them, against the 60 s limit (aim: each under 30 s).
// Each conversion runs in its own Node process so its peak memory is its own.
// The batch runs twice: as four Node processes (V8), and as four workers of
// VeltoCAD.convert in a WebKitGTK web view under Xvfb (JavaScriptCore, the
// desktop program's engine), served under the page's content security policy.
// Every figure is measured twice in the same run: with the engine of this
// tree (after) and with the engine of an earlier commit (before, by default
// the one before the per-pixel steps were made lean), and their ratio is
// printed; the two DXF texts are compared by SHA-256.
// On a busy machine single figures scatter: --repeat N measures every sheet
// N times with each engine, alternating, and reports the median run.
// Usage: node bench/engine/run.js [--quick] [--repeat N] [--before <git ref> | --before none]
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawn, spawnSync } = require('node:child_process');
const { renderScene } = require('../../tests/engine/harness/render.js');
const { sheet, SIZES } = require('./sheets.js');
const { grayPng } = require('../../tests/fixtures/png.js');
const { startDisplay } = require('../../tests/x11/support/display.js');
const { webviewMissing, serveConversion, runConversion } = require('../../tests/x11/support/webview-convert.js');

const BATCH = { size: [4096, 2048], dense: true, runs: 4, cpus: '0,1' };
const LIMIT_MS = 60000;
const AIM_MS = 25000;
const OUT = path.join(__dirname, '..', 'output');
const ROOT = path.join(__dirname, '..', '..');
const CAD = path.join(ROOT, 'dist', 'cad');
// Each conversion runs in a process that loads only the engine, so its peak
// memory holds none of the benchmark's own modules (the browser harness alone
// is about 40 MB).
const CHILD = path.join(__dirname, 'convert.js');
// The engine before its thinning, walk, stitching, denoising and fitting
// steps were made lean.
const BEFORE_REF = '21295d5';

function childArgs(file, width, height, cad) {
  return [process.execPath, CHILD, file, String(width), String(height), cad];
}

function runChild(file, width, height, cad, cpus) {
  const args = childArgs(file, width, height, cad);
  const [command, ...rest] = cpus ? ['taskset', '-c', cpus, ...args] : args;
  return execFileSync(command, rest, { maxBuffer: 1 << 24, stdio: ['ignore', 'pipe', 'pipe'] });
}

// potrace reads the grey image as PGM; its cut-off matches the engine's ink threshold (110).
function potraceMs(tmp, name, image) {
  const pgm = path.join(tmp, `${name}.pgm`);
  fs.writeFileSync(pgm, Buffer.concat([Buffer.from(`P5\n${image.width} ${image.height}\n255\n`), Buffer.from(image.gray)]));
  const started = process.hrtime.bigint();
  const run = spawnSync('potrace', ['-b', 'dxf', '-k', String(110 / 255), '-o', path.join(tmp, `${name}-potrace.dxf`), pgm]);
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (run.error || run.status !== 0) return null;
  return ms;
}

// The engines to measure: this tree's, and the one of the `before` commit
// unpacked from git (none when git or the commit is not at hand).
function engines(tmp, ref) {
  const list = [{ name: 'after', cad: CAD }];
  if (ref === 'none') return list;
  const dir = path.join(tmp, 'before');
  fs.mkdirSync(dir);
  const archive = spawnSync('git', ['-C', ROOT, 'archive', ref, 'dist/cad'], { maxBuffer: 1 << 28 });
  const unpack = archive.status === 0 && spawnSync('tar', ['-x', '-C', dir], { input: archive.stdout }).status === 0;
  if (!unpack) {
    console.log(`no before figures: the engine of ${ref} could not be unpacked from git`);
    return list;
  }
  return list.concat({ name: 'before', cad: path.join(dir, 'dist', 'cad'), ref });
}

function ratio(after, before) {
  return before ? `x${(after / before).toFixed(2)}` : '';
}

// The stage table: one row per stage with the before figure and the ratio when measured.
function stageTable(r, b) {
  const rows = r.stages.map(([label, ms]) => {
    const old = b && b.stages.find(([l]) => l === label);
    return `    ${label.padEnd(32)}${old ? old[1].toFixed(0).padStart(8) : ''}${ms.toFixed(0).padStart(8)}  ${old ? ratio(ms, old[1]) : ''}`;
  });
  return [`    ${'stage (ms)'.padEnd(32)}${b ? 'before'.padStart(8) : ''}${'after'.padStart(8)}`].concat(rows).join('\n');
}

function measure(file, width, height, engine) {
  try {
    return JSON.parse(runChild(file, width, height, engine.cad).toString());
  } catch (error) {
    return { failed: String(error.stderr).split('\n').find((l) => /Error/.test(l)) || String(error.message) };
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[(sorted.length - 1) >> 1];
}

// The run of median total time, with the median peak memory of all runs
// (the two scatter independently); a failed run fails the sheet.
function medianRun(runs) {
  const failed = runs.find((r) => r.failed);
  if (failed) return failed;
  const middle = median(runs.map((r) => r.totalMs));
  const run = runs.find((r) => r.totalMs === middle);
  return { ...run, maxRssMB: median(runs.map((r) => r.maxRssMB)), repeats: runs.map((r) => ({ totalMs: r.totalMs, maxRssMB: r.maxRssMB })) };
}

// Every engine once per round, so that a change of the machine's load falls on both.
function measureRounds(file, width, height, list, repeat) {
  const runs = list.map(() => []);
  for (let round = 0; round < repeat; round++) list.forEach((engine, i) => runs[i].push(measure(file, width, height, engine)));
  return runs.map(medianRun);
}

// One sheet's lines: totals and peaks with their ratios, counts, stages, runs, potrace.
function printSheet(label, r, b, potrace) {
  const before = b && !b.failed ? b : null;
  const versus = before ? ` (before ${before.totalMs.toFixed(0)} ms, ${ratio(r.totalMs, before.totalMs)})` : '';
  const peakVersus = before ? ` (before ${before.maxRssMB.toFixed(0)} MB, ${ratio(r.maxRssMB, before.maxRssMB)})` : '';
  const same = before ? `  DXF ${before.dxfSha === r.dxfSha ? 'identical to before' : 'DIFFERS from before'}` : b ? `  before failed: ${b.failed}` : '';
  const spread = (x) => x && x.repeats ? `${x.repeats.map((t) => `${t.totalMs.toFixed(0)} ms/${t.maxRssMB.toFixed(0)} MB`).join(', ')}` : '';
  const runs = r.repeats ? `\n    runs: after ${spread(r)}${before ? `; before ${spread(before)}` : ''}` : '';
  console.log(`${label.padEnd(20)} total ${r.totalMs.toFixed(0).padStart(5)} ms${versus}  peak RSS ${r.maxRssMB.toFixed(0)} MB${peakVersus}${same}\n` +
    `    scale ${r.scale}  ink ${r.ink}  paths ${r.paths}  vertices ${r.vertices}  regions ${r.regions} (${r.changed} pieces re-centred)  DXF ${(r.dxfBytes / 1e6).toFixed(1)} MB\n` +
    `${stageTable(r, before)}${runs}\n    potrace -b dxf ${potrace === null ? 'failed' : `${potrace.toFixed(0)} ms; pipeline / potrace = ${(r.totalMs / potrace).toFixed(1)}`}`);
}

function perSize(tmp, quick, list, repeat) {
  const rows = [];
  for (const [width, height] of quick ? SIZES.slice(0, 1) : SIZES) {
    for (const dense of [false, true]) {
      const image = renderScene(sheet(width, height, dense));
      const name = `${width}x${height}-${dense ? 'dense' : 'sparse'}`;
      const file = path.join(tmp, `${name}.gray`);
      fs.writeFileSync(file, image.gray);
      const label = `${width}x${height} ${dense ? 'dense' : 'sparse'}`;
      const [r, b] = measureRounds(file, width, height, list, repeat);
      if (r.failed) {
        console.log(`${label.padEnd(20)} failed: ${r.failed}`);
        continue;
      }
      const potrace = potraceMs(tmp, name, image);
      rows.push({ case: label, ...r, potraceMs: potrace, ratio: potrace ? r.totalMs / potrace : null, before: b || null });
      printSheet(label, r, b, potrace);
    }
  }
  return rows;
}

// Four conversions at once in their own processes, all pinned to two cores.
async function batchOf(file, engine) {
  const [width, height] = BATCH.size;
  const started = Date.now();
  const runs = await Promise.all(Array.from({ length: BATCH.runs }, () => new Promise((resolve) => {
    const child = spawn('taskset', ['-c', BATCH.cpus, ...childArgs(file, width, height, engine.cad)], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.on('close', (code) => {
      const wallMs = Date.now() - started;
      resolve(code === 0 ? { wallMs, ...JSON.parse(out) } : { wallMs, failed: code });
    });
  })));
  return { engine: engine.name, runs, slowestMs: Math.max(...runs.map((r) => r.wallMs)) };
}

function verdict(worst) {
  return `${worst < AIM_MS ? 'within' : 'over'} the ${AIM_MS} ms aim, ${worst < LIMIT_MS ? 'within' : 'over'} the ${LIMIT_MS} ms limit`;
}

async function batch(tmp, list) {
  const [width, height] = BATCH.size;
  const file = path.join(tmp, 'batch.gray');
  fs.writeFileSync(file, renderScene(sheet(width, height, BATCH.dense)).gray);
  const label = `${width}x${height} ${BATCH.dense ? 'dense' : 'sparse'}`;
  console.log(`batch: ${BATCH.runs} conversions of ${label} at once on cores ${BATCH.cpus}`);
  const results = [];
  for (const engine of list) {
    const result = await batchOf(file, engine);
    results.push(result);
    console.log(`  ${engine.name}:`);
    result.runs.forEach((r, i) => console.log(`    run ${i + 1}: ${r.failed ? `failed (${r.failed})` : `conversion ${r.totalMs.toFixed(0)} ms, finished ${r.wallMs} ms after the batch started, peak RSS ${r.maxRssMB.toFixed(0)} MB`}`));
    console.log(`    slowest finished after ${result.slowestMs} ms: ${verdict(result.slowestMs)}`);
  }
  const whole = (r) => r.runs.every((run) => !run.failed);
  if (results.length > 1 && results.every(whole)) console.log(`  slowest after / before: ${ratio(results[0].slowestMs, results[1].slowestMs)}`);
  else if (results.length > 1) console.log('  no after / before ratio: not every conversion finished');
  return { case: label, cpus: BATCH.cpus, aimMs: AIM_MS, limitMs: LIMIT_MS, ...results[0], before: results[1] || null };
}

// ---- the batch in the desktop program's web view ------------------------------
async function webviewOf(png, engine, label) {
  const server = await serveConversion(png, undefined, engine.cad);
  const xvfb = await startDisplay('800x600x24');
  try {
    const report = await runConversion(server, xvfb.display, { runs: BATCH.runs, cpus: BATCH.cpus, seconds: 170 });
    console.log(`  ${engine.name}:`);
    if (report.error) {
      console.log(`    failed: ${report.error}`);
      return { case: label, engine: engine.name, error: report.error };
    }
    report.results.forEach((r, i) => console.log(`    run ${i + 1}: ${r.error ? `failed ${r.error}: ${r.message}` : `finished ${r.ms.toFixed(0)} ms after the batch started, ${r.paths} paths`}`));
    const worst = Math.max(...report.results.map((r) => r.ms));
    console.log(`    slowest finished after ${worst.toFixed(0)} ms: ${verdict(worst)}`);
    return { case: label, engine: engine.name, cpus: BATCH.cpus, userAgent: report.userAgent, runs: report.results.map(({ progress, ...r }) => r), slowestMs: worst };
  } finally {
    await xvfb.stop();
    server.close();
  }
}

async function webviewBatch(list) {
  const missing = webviewMissing();
  const [width, height] = BATCH.size;
  const label = `${width}x${height} ${BATCH.dense ? 'dense' : 'sparse'}`;
  if (missing) {
    console.log(`web-view batch skipped: ${missing}`);
    return { case: label, skipped: missing };
  }
  const png = grayPng(renderScene(sheet(width, height, BATCH.dense)));
  console.log(`web-view batch (WebKitGTK): ${BATCH.runs} conversions of ${label} through VeltoCAD.convert at once on cores ${BATCH.cpus}`);
  const results = [];
  for (const engine of list) results.push(await webviewOf(png, engine, label));
  const [after, before] = results;
  const whole = (r) => r && r.runs && r.runs.every((run) => !run.error);
  if (whole(after) && whole(before)) console.log(`  slowest after / before: ${ratio(after.slowestMs, before.slowestMs)}`);
  else if (before) console.log('  no after / before ratio: not every conversion finished');
  return { ...after, before: before || null };
}

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
}

async function main() {
  const quick = process.argv.includes('--quick');
  const repeat = Math.max(1, Number(option('--repeat', '1')) || 1);
  if (repeat > 1) console.log(`every sheet measured ${repeat} times per engine: median total time, median peak memory`);
  fs.mkdirSync(OUT, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-bench-'));
  let rows, batchRow = null, webviewRow = null;
  try {
    const list = engines(tmp, option('--before', BEFORE_REF));
    rows = perSize(tmp, quick, list, repeat);
    if (!quick) batchRow = await batch(tmp, list);
    if (!quick) webviewRow = await webviewBatch(list);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  fs.writeFileSync(path.join(OUT, 'engine.json'), JSON.stringify({ node: process.version, cpu: os.cpus()[0].model, cores: os.cpus().length, before: option('--before', BEFORE_REF), repeat, rows, batch: batchRow, webviewBatch: webviewRow }, null, 2));
  console.log(`written ${path.join(OUT, 'engine.json')}`);
}

if (require.main === module) {
  if (process.argv[2] === '--webview') webviewBatch([{ name: 'after', cad: CAD }]);
  else main();
}
