#!/usr/bin/env node
// Many big images dropped on the orb with a real X drag, in the real program
// under Xvfb: the time from the release to the output chooser, and the
// memory of the program and all its processes (WebKit's web and network
// processes) before the drag, at their peak from the release until things
// settle, and once settled. The drag source is the display tests' own GTK
// window (tests/x11/support/drag-source.py) moved with xdotool; the page's
// state is only read through the test-only WebDriver hook. No run starts:
// the Default output stays "Ask", so the chooser opens. Prints figures and
// writes them to bench/output/drop-memory.txt; never fails on a figure.
// Usage: node bench/drop-memory.js [count] [bytes]
//   e.g. node bench/drop-memory.js 100 19000000 (the default)
// The program: VELTO_BENCH_PROGRAM=/path, else build/velto (built with
// -DVELTO_TEST_HOOKS=ON -DVELTO_TESTS=ON, as the display tests need).
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const d = require('../tests/x11/support/display');
const { startAutomated } = require('../tests/x11/support/automated');
const { dragSourceMissing, xdotool, moveOnto, startDrag } = require('../tests/x11/support/file-drag');
const { lineSheetPng } = require('../tests/fixtures/line-sheet.js');

const COUNT = Number(process.argv[2] || 100);
const BYTES = Number(process.argv[3] || 19000000);
const PROGRAM = process.env.VELTO_BENCH_PROGRAM || path.join(d.BUILD, 'velto');
// The old drop code was measured at minutes on a busy machine: a timeout is a figure.
const LIMIT_MS = Number(process.env.VELTO_BENCH_LIMIT_MS || 600000);
const POLL_MS = 50;
const SAMPLE_MS = 200;
const SETTLE_MS = 5000;
const OUTPUT = path.join(__dirname, 'output');
const MB = 1024 * 1024;

const STATE = `return {
  stage: stage,
  chooser: document.querySelector('.velto-choice-file').textContent,
  pending: pendingImages.length,
  look: orb.classList.contains('dragging'),
  hint: hint.classList.contains('show') ? hint.textContent : '',
};`;
const BOX = `var box = document.querySelector(arguments[0]).getBoundingClientRect();
  return [box.left, box.top, box.width, box.height].map(Math.round);`;

// ---- Images ------------------------------------------------------------------------------

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(zlib.crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// A small line drawing padded to `bytes` with a private ancillary chunk
// before IEND (which decoders skip); `padding` is that chunk, the same for all.
function paddedPng(seed, bytes, padding) {
  const png = lineSheetPng(240, 180, seed);
  const head = png.subarray(0, png.length - 12);
  const pad = padding(bytes - png.length);
  return Buffer.concat([head, pad, png.subarray(png.length - 12)]);
}

function writeImages(folder) {
  let padding = null;
  const padFor = (room) => {
    if (room < 12) throw new Error(`${BYTES} bytes is too small for an image`);
    if (!padding || padding.length !== room) padding = chunk('vpAd', Buffer.alloc(room - 12, 0x20));
    return padding;
  };
  fs.mkdirSync(folder, { recursive: true });
  const files = [];
  for (let i = 0; i < COUNT; i++) {
    const file = path.join(folder, `img-${String(i).padStart(3, '0')}.png`);
    const bytes = paddedPng(i, BYTES, padFor);
    if (bytes.length !== BYTES) throw new Error(`${file}: ${bytes.length} bytes, not ${BYTES}`);
    fs.writeFileSync(file, bytes);
    files.push(file);
  }
  return files;
}

// Free bytes of the file system that holds `folder`.
function freeBytes(folder) {
  const text = execFileSync('df', ['-B1', '--output=avail', folder], { encoding: 'utf8' });
  return Number(text.trim().split('\n').pop());
}

// ---- Memory ------------------------------------------------------------------------------

function readProc(pid, file) {
  try {
    return fs.readFileSync(`/proc/${pid}/${file}`, 'utf8');
  } catch (error) {
    return '';
  }
}

// `root` and all the processes below it: [{pid, name}].
function processTree(root) {
  const children = new Map();
  const names = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readProc(entry, 'stat');
    const match = /^(\d+) \((.*)\) \S (\d+)/s.exec(stat);
    if (!match) continue;
    const [pid, name, parent] = [Number(match[1]), match[2], Number(match[3])];
    names.set(pid, name);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
  const found = [];
  const walk = (pid) => {
    if (!names.has(pid)) return;
    found.push({ pid, name: names.get(pid) });
    for (const child of children.get(pid) || []) walk(child);
  };
  walk(root);
  return found;
}

// MB figures of one process: resident (VmRSS) and its peak so far
// (VmHWM); with `proportional`, also Pss. Reading smaps_rollup walks the
// page tables (about 0.1 s for a few GB) under the lock that the process's
// own allocations need, so the peak watch reads only the status.
function memoryOf(pid, proportional) {
  const kb = (text, field) => {
    const match = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text);
    return match ? Number(match[1]) / 1024 : NaN;
  };
  const status = readProc(pid, 'status');
  const pss = proportional ? kb(readProc(pid, 'smaps_rollup'), 'Pss') : NaN;
  return { rss: kb(status, 'VmRSS'), hwm: kb(status, 'VmHWM'), pss };
}

// One reading of the whole tree: {processes: Map key -> figures, sum}.
function sample(root, proportional = true) {
  const processes = new Map();
  const sum = { rss: 0, pss: 0 };
  for (const { pid, name } of processTree(root)) {
    const m = memoryOf(pid, proportional);
    if (Number.isNaN(m.rss)) continue;
    processes.set(`${name} ${pid}`, m);
    sum.rss += m.rss;
    sum.pss += Number.isNaN(m.pss) ? 0 : m.pss;
  }
  if (!proportional) sum.pss = NaN;
  return { processes, sum };
}

// Keeps the highest resident readings (per process and of the sum) while
// it runs.
function startPeakWatch(root) {
  const peak = { processes: new Map(), sum: { rss: 0 }, samples: 0 };
  const take = () => {
    const now = sample(root, false);
    for (const [key, m] of now.processes) {
      const old = peak.processes.get(key) || { rss: 0, hwm: 0 };
      peak.processes.set(key, { rss: Math.max(old.rss, m.rss), hwm: Math.max(old.hwm, m.hwm) });
    }
    peak.sum.rss = Math.max(peak.sum.rss, now.sum.rss);
    peak.samples += 1;
  };
  take();
  const timer = setInterval(take, SAMPLE_MS);
  return { peak, stop: () => { clearInterval(timer); take(); return peak; } };
}

// ---- The drop ----------------------------------------------------------------------------

// Polls the page until the chooser opens or the limit passes; answers the
// last state read and the seconds since `releasedAt` (null on a timeout).
async function waitForChooser(page, releasedAt) {
  let state = null;
  for (;;) {
    try {
      state = await page.session.execute(STATE, [], LIMIT_MS);
    } catch (error) {
      state = { error: error.message };
    }
    const elapsed = performance.now() - releasedAt;
    if (state.stage === 'choosing') return { state, seconds: elapsed / 1000 };
    if (elapsed > LIMIT_MS) return { state, seconds: null };
    await d.sleep(POLL_MS);
  }
}

async function dropOnce(run, home, files) {
  const later = [];
  const page = run.page;
  const root = run.program.child.pid;
  try {
    const id = await d.waitForWindow(home.env, 'Velto');
    await page.settle();
    await page.pageTime(3000);
    const before = sample(root);
    const orb = await page.execute(BOX, ['#orb']);
    const orbCentre = [orb[0] + Math.round(orb[2] / 2), orb[1] + Math.round(orb[3] / 2)];

    const source = await startDrag((stop) => later.push(stop), home.env, files);
    await moveOnto(home.env, id, orbCentre);
    await d.until('the drop look', async () => (await page.execute(STATE)).look, 60000, POLL_MS);

    const watch = startPeakWatch(root);
    xdotool(home.env, 'mouseup', 1);
    const releasedAt = performance.now();
    const { state, seconds } = await waitForChooser(page, releasedAt);
    await source.waitForLine(/^END$/, 60000).catch(() => {});
    await source.stop();
    await d.sleep(SETTLE_MS);
    const peak = watch.stop();
    const after = sample(root);
    return { before, peak, after, seconds, state };
  } finally {
    for (const stop of later.reverse()) await stop().catch(() => {});
  }
}

// ---- Report ------------------------------------------------------------------------------

const mb = (value) => (Number.isFinite(value) ? `${value.toFixed(0).padStart(6)} MB` : '     - MB');
const signed = (value) => `${value >= 0 ? '+' : ''}${value.toFixed(0)} MB`;

function report(result, context) {
  const { before, peak, after, seconds, state } = result;
  const lines = [
    `Drop of ${COUNT} images of ${BYTES.toLocaleString('en')} bytes (${(COUNT * BYTES / MB).toFixed(0)} MB in all) on the orb`,
    `program: ${PROGRAM}`,
    `${context.date}; ${context.cpus} CPUs, load ${context.load}`,
    '',
    seconds === null
      ? `release -> chooser: TIMEOUT (no chooser within ${(LIMIT_MS / 1000).toFixed(0)} s)`
      : `release -> chooser: ${seconds.toFixed(2)} s`,
    `page: stage ${state.stage}, chooser "${state.chooser}", ${state.pending} pending` +
      `${state.hint ? `, hint "${state.hint}"` : ''}${state.error ? `, error ${state.error}` : ''}`,
    '',
    `memory (RSS and PSS before and after; peak RSS read every ${SAMPLE_MS} ms from the release to ` +
      `${SETTLE_MS / 1000} s after the chooser (${peak.samples} readings), and VmHWM, the process's own peak RSS):`,
    `${'process'.padEnd(28)} ${'before RSS'.padStart(10)} ${'PSS'.padStart(9)} | ${'peak RSS'.padStart(9)}` +
      ` ${'VmHWM'.padStart(9)} | ${'after RSS'.padStart(9)} ${'PSS'.padStart(9)}`,
  ];
  const keys = [...new Set([...before.processes.keys(), ...peak.processes.keys(), ...after.processes.keys()])];
  const none = { rss: NaN, pss: NaN, hwm: NaN };
  for (const key of keys) {
    const [b, p, a] = [before, peak, after].map((s) => s.processes.get(key) || none);
    lines.push(`${key.padEnd(28)} ${mb(b.rss).padStart(10)} ${mb(b.pss)} | ${mb(p.rss)} ${mb(p.hwm)} | ${mb(a.rss)} ${mb(a.pss)}`);
  }
  lines.push(`${'sum'.padEnd(28)} ${mb(before.sum.rss).padStart(10)} ${mb(before.sum.pss)} | ${mb(peak.sum.rss)}` +
    ` ${''.padStart(9)} | ${mb(after.sum.rss)} ${mb(after.sum.pss)}`);
  const growth = {
    afterRss: after.sum.rss - before.sum.rss, afterPss: after.sum.pss - before.sum.pss,
    peakRss: peak.sum.rss - before.sum.rss,
  };
  lines.push('', `growth after - before: RSS ${signed(growth.afterRss)}, PSS ${signed(growth.afterPss)}`,
    `growth peak - before:  RSS ${signed(growth.peakRss)}`);
  const time = seconds === null ? `timeout >${(LIMIT_MS / 1000).toFixed(0)} s` : `${seconds.toFixed(2)} s`;
  const summary = `drop-memory: ${COUNT} x ${(BYTES / 1e6).toFixed(1)} MB: release->chooser ${time} (aim < 2 s); ` +
    `growth after ${signed(growth.afterRss)} RSS / ${signed(growth.afterPss)} PSS, ` +
    `peak ${signed(growth.peakRss)} RSS (aim < 100 MB)`;
  lines.push('', summary);
  return lines;
}

async function main() {
  if (!(COUNT > 0 && BYTES > 0)) throw new Error('usage: node bench/drop-memory.js [count] [bytes]');
  if (!fs.existsSync(PROGRAM)) throw new Error(`${PROGRAM} is missing: build it with the test hooks`);
  const why = dragSourceMissing();
  if (why) throw new Error(why);
  const context = { date: new Date().toISOString(), cpus: os.cpus().length, load: os.loadavg().map((v) => v.toFixed(2)).join(' ') };
  const display = await d.startDisplay();
  const home = d.makeHome(display.display);
  let run = null;
  let lines;
  try {
    const folder = path.join(home.home, 'Pictures', 'drop');
    const need = COUNT * BYTES * 1.1;
    fs.mkdirSync(folder, { recursive: true });
    if (freeBytes(folder) < need) throw new Error(`${folder}: less than ${(need / 1e9).toFixed(1)} GB free`);
    const files = writeImages(folder);
    run = await startAutomated(PROGRAM, home.env);
    const result = await dropOnce(run, home, files);
    lines = report(result, context);
    fs.rmSync(folder, { recursive: true, force: true });
  } catch (error) {
    if (run) error.message += `\nprogram output:\n${run.program.lines.slice(-30).join('\n')}`;
    throw error;
  } finally {
    if (run) {
      await run.stop().catch((error) => {
        if (lines) lines.push('', `on stop: ${error.message}`);
      });
    }
    home.remove();
    await display.stop();
  }
  console.log(lines.join('\n'));
  fs.mkdirSync(OUTPUT, { recursive: true });
  fs.writeFileSync(path.join(OUTPUT, 'drop-memory.txt'), `${lines.join('\n')}\n`);
  console.log(`report: ${path.join(OUTPUT, 'drop-memory.txt')}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
