#!/usr/bin/env node
// How fast the page reads a big image whole, dropped from another program
// (streamed by the shell) against the same file picked with the file
// chooser (read by WebKit itself), in the real program under Xvfb; and how
// long a small answer of the shell (a 404 of a drop address it never gave
// out) takes while a dropped file streams, against the same answer idle.
// The drop is a real X drag (the display tests' drag source, moved with
// xdotool); the pick goes through the WebDriver session that automation
// hands the chooser to; the reads run in the page, as a run reads an image.
// All of it once as it is, then again under ../shared/tools/under-load (two
// cores beside a busy loop) when that tool is there.
// Prints figures and writes them to bench/output/drop-read[-LABEL].txt;
// never fails on a figure. Aim: dropped within 2 times picked, and the 404
// as quick during a read as idle.
// Usage: node bench/drop-read.js [label] [runs] [bytes]
//   e.g. node bench/drop-read.js after 5 20000000 (runs and bytes by default)
// The program: VELTO_BENCH_PROGRAM=/path, else build/velto (built with
// -DVELTO_TEST_HOOKS=ON -DVELTO_TESTS=ON, as the display tests need).
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const d = require('../tests/x11/support/display');
const { startAutomated } = require('../tests/x11/support/automated');
const { dragSourceMissing, dropFiles } = require('../tests/x11/support/file-drag');
const { lineSheetPng } = require('../tests/fixtures/line-sheet.js');

const LABEL = process.argv[2] || '';
const RUNS = Number(process.argv[3] || 5);
const BYTES = Number(process.argv[4] || 20000000);
const PROGRAM = process.env.VELTO_BENCH_PROGRAM || path.join(d.BUILD, 'velto');
const UNDER_LOAD = path.join(d.ROOT, '..', 'shared', 'tools', 'under-load');
// Set in the copy of this script that runs under load: print JSON only.
const CHILD = process.env.VELTO_BENCH_CHILD === '1';
const OUTPUT = path.join(__dirname, 'output');
const READ_LIMIT_MS = 120000;

const STATE = `return {
  stage: stage,
  look: orb.classList.contains('dragging'),
  pending: pendingImages.map(function (f) { return [f.name, f.size, f instanceof DroppedFile]; }),
};`;
const BOX = `var box = document.querySelector(arguments[0]).getBoundingClientRect();
  return [box.left, box.top, box.width, box.height].map(Math.round);`;
// The pending image read whole, as a run reads it before it sends it.
const READ = `var done = arguments[arguments.length - 1];
  var start = performance.now();
  imageContent(window[arguments[0]]).then(function (file) {
    done({ ms: performance.now() - start, bytes: file.size });
  }, function (error) { done({ error: String(error) }); });`;
// A 404 of the shell alone.
const NOT_FOUND = `var done = arguments[arguments.length - 1];
  var start = performance.now();
  fetch(arguments[0], { cache: 'no-store' }).then(function (response) {
    done({ status: response.status, ms: performance.now() - start });
  }, function (error) { done({ error: String(error) }); });`;
// The dropped file streamed to its end; once its first bytes are in, a 404
// asked of the shell, timed, and whether it came back before the read ended.
const NOT_FOUND_DURING_READ = `var done = arguments[arguments.length - 1];
  var url = arguments[0], unknown = arguments[1];
  var start = performance.now();
  var total = 0, probe = null, readEnd = 0;
  fetch(url, { cache: 'no-store' }).then(function (response) {
    var reader = response.body.getReader();
    function pump() {
      return reader.read().then(function (piece) {
        if (piece.done) {
          readEnd = performance.now();
          return;
        }
        total += piece.value.length;
        if (!probe) {
          var asked = performance.now();
          probe = fetch(unknown, { cache: 'no-store' }).then(function (answer) {
            var at = performance.now();
            return { status: answer.status, ms: at - asked, at: at };
          });
        }
        return pump();
      });
    }
    return pump().then(function () { return probe; });
  }).then(function (answer) {
    done({ readMs: readEnd - start, bytes: total, status: answer.status, ms: answer.ms, beforeEnd: answer.at < readEnd });
  }).catch(function (error) { done({ error: String(error) }); });`;

const centre = ([left, top, width, height]) => [left + Math.round(width / 2), top + Math.round(height / 2)];

// A small PNG padded with zeros to `size` bytes.
function pngOfSize(size) {
  const image = lineSheetPng(200, 150, 5);
  return Buffer.concat([image, Buffer.alloc(size - image.length)]);
}

// The shell's own peak resident memory so far (VmHWM), in MB.
function shellPeakMb(pid) {
  const match = /^VmHWM:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  return match ? Number(match[1]) / 1024 : NaN;
}

async function waitForPending(page, dropped) {
  await d.until('the output chooser', async () => {
    const state = await page.execute(STATE);
    return state.stage === 'choosing' && state.pending.length === 1 && state.pending[0][2] === dropped;
  }, 60000);
}

// The page's answer to `script`; throws on a failure it reports.
async function inPage(page, script, args = []) {
  const answer = await page.session.executeAsync(script, args, READ_LIMIT_MS);
  if (answer.error) throw new Error(answer.error);
  return answer;
}

// Each image read whole `RUNS` times, in turns, so that both meet the
// page's heap alike: {name: [ms...]}.
async function readRuns(page, names) {
  const times = Object.fromEntries(names.map((name) => [name, []]));
  for (let run = 0; run < RUNS; run++) {
    for (const name of names) {
      const { ms, bytes } = await inPage(page, READ, [name]);
      if (bytes !== BYTES) throw new Error(`${name}: read ${bytes} bytes, not ${BYTES}`);
      times[name].push(ms);
    }
  }
  return times;
}

// All figures of one program's start: {picked, dropped, idle, during}.
async function measure() {
  const display = await d.startDisplay();
  const home = d.makeHome(display.display);
  const stops = [];
  try {
    const folder = path.join(home.home, 'Pictures');
    fs.mkdirSync(folder, { recursive: true });
    const file = path.join(folder, 'big.png');
    fs.writeFileSync(file, pngOfSize(BYTES));
    const app = await startAutomated(PROGRAM, home.env);
    stops.push(() => app.stop());
    const page = app.page;
    const id = await d.waitForWindow(home.env, 'Velto');
    await page.settle();

    // The same file picked, then dropped; the page holds both.
    await page.session.type('#file', file);
    await waitForPending(page, false);
    await page.execute('window.picked = pendingImages[0];');
    const orb = centre(await page.execute(BOX, ['#orb']));
    await dropFiles((stop) => stops.push(stop), home.env, id, [file], orb,
      async () => (await page.execute(STATE)).look);
    await waitForPending(page, true);
    await page.execute('window.dropped = pendingImages[0];');
    const peakBefore = shellPeakMb(app.program.child.pid);
    const { picked, dropped } = await readRuns(page, ['picked', 'dropped']);

    const url = await page.execute('return dropped.url;');
    const unknown = url.replace(/[0-9a-f]{32}/, '0'.repeat(32));
    const idle = [];
    const during = [];
    for (let run = 0; run < RUNS; run++) {
      idle.push((await inPage(page, NOT_FOUND, [unknown])).ms);
      const answer = await inPage(page, NOT_FOUND_DURING_READ, [url, unknown]);
      if (answer.bytes !== BYTES || answer.status !== 404) throw new Error(`during a read: ${JSON.stringify(answer)}`);
      during.push(answer);
    }
    const peak = [peakBefore, shellPeakMb(app.program.child.pid)];
    return { picked, dropped, idle, during, peak };
  } finally {
    for (const stop of stops.reverse()) await stop().catch(() => {});
    home.remove();
    await display.stop();
  }
}

// The same measure in a copy of this script under the load tool.
function measureUnderLoad() {
  return new Promise((resolve, reject) => {
    const child = spawn(UNDER_LOAD, [process.execPath, __filename, LABEL, String(RUNS), String(BYTES)], {
      env: { ...process.env, VELTO_BENCH_CHILD: '1' }, stdio: ['ignore', 'pipe', 'inherit'],
    });
    let text = '';
    child.stdout.on('data', (chunk) => { text += chunk; });
    child.on('error', reject);
    child.on('exit', (code) => {
      if (code === 0) resolve(JSON.parse(text));
      else reject(new Error(`under load: exit ${code}`));
    });
  });
}

// ---- Report ------------------------------------------------------------------------------

const ms = (value) => `${value.toFixed(0)} ms`;
const spread = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${ms(median)} (${sorted.map((v) => v.toFixed(0)).join(', ')})`;
};
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function section(title, figures) {
  const { picked, dropped, idle, during, peak } = figures;
  const mbps = (times) => `${(BYTES / 1e6 / (median(times) / 1000)).toFixed(0)} MB/s`;
  return [
    title,
    `  picked read whole:  ${spread(picked)}, ${mbps(picked)}`,
    `  dropped read whole: ${spread(dropped)}, ${mbps(dropped)}`,
    `  dropped / picked:   ${(median(dropped) / median(picked)).toFixed(2)} (aim <= 2)`,
    `  404 of the shell, idle:              ${spread(idle)}`,
    `  404 of the shell, during a dropped read: ${spread(during.map((a) => a.ms))}; ` +
      `answered before the read ended ${during.filter((a) => a.beforeEnd).length} of ${during.length}; ` +
      `those reads (streamed by the page) ${spread(during.map((a) => a.readMs))}`,
    `  the shell's peak resident memory (VmHWM): ${peak[0].toFixed(0)} MB before the reads, ` +
      `${peak[1].toFixed(0)} MB after them`,
  ];
}

async function main() {
  if (!(RUNS > 0 && BYTES > 1000)) throw new Error('usage: node bench/drop-read.js [label] [runs] [bytes]');
  if (!fs.existsSync(PROGRAM)) throw new Error(`${PROGRAM} is missing: build it with the test hooks`);
  const why = dragSourceMissing();
  if (why) throw new Error(why);
  if (CHILD) {
    process.stdout.write(JSON.stringify(await measure()));
    return;
  }
  const context = `${new Date().toISOString()}; ${os.cpus().length} CPUs, load ${os.loadavg().map((v) => v.toFixed(2)).join(' ')}`;
  const lines = [
    `Read whole in the page: an image of ${BYTES.toLocaleString('en')} bytes, ${RUNS} runs each`,
    `program: ${PROGRAM}`, context, '',
    ...section('idle machine:', await measure()),
  ];
  lines.push('');
  if (fs.existsSync(UNDER_LOAD)) {
    lines.push(...section(`under load (${path.relative(d.ROOT, UNDER_LOAD)}: two cores beside a busy loop):`,
      await measureUnderLoad()));
  } else {
    lines.push(`under load: ${UNDER_LOAD} is missing`);
  }
  console.log(lines.join('\n'));
  fs.mkdirSync(OUTPUT, { recursive: true });
  const report = path.join(OUTPUT, `drop-read${LABEL ? `-${LABEL}` : ''}.txt`);
  fs.writeFileSync(report, `${lines.join('\n')}\n`);
  console.log(`report: ${report}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
