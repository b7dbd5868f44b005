#!/usr/bin/env node
// 3D preview in headless Chromium (software WebGL) for a 1,000,000-triangle
// textured GLB: parse time, time from mount to the first drawn frame, and the
// peak memory of the browser's processes. Prints figures only:
// `node bench/model-preview.js [runs]`.
'use strict';
const fs = require('node:fs');
const { ORIGIN, openPage } = require('../tests/browser/model-preview-harness.js');
const { GltfBuilder, uvSphere, checkerPng } = require('../tests/fixtures/glb-builder.js');

const runs = Math.max(1, Number(process.argv[2]) || 3);

const PAGE = `<!doctype html><html><body style="margin:0">
<div id="host" style="width:400px"></div>
<script>var module = { exports: {} };</script>
<script src="/dist/interface/model-preview.js"></script>
<script>window.reader = module.exports;</script>
</body></html>`;

function sphereGlb() {
  const b = new GltfBuilder();
  const material = b.texturedMaterial(checkerPng(512));
  b.node({ mesh: b.mesh([b.primitive(uvSphere(500, 1000), { material })]) });
  return b.build({ scene: 0, scenes: [{ nodes: [0] }] });
}

function status(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  } catch (err) {
    return '';
  }
}

// Peak resident memory (VmHWM, MB) of the browser started with this profile and its children, by process type.
function peakMemory(userDataDir) {
  const pids = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d));
  const parent = new Map();
  const kind = new Map();
  let root = null;
  for (const pid of pids) {
    try {
      // Chromium rewrites its children's command lines into one space-separated text.
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ');
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      parent.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const type = /--type=([\w-]+)/.exec(cmd);
      kind.set(pid, type ? type[1] : 'browser');
      if (!type && cmd.includes(`--user-data-dir=${userDataDir} `)) root = pid;
    } catch (err) {
      // The process ended while we looked.
    }
  }
  const totals = {};
  for (const pid of pids) {
    let p = pid;
    while (p && p !== root && p !== '0' && p !== '1') p = parent.get(p);
    if (p !== root || !root) continue;
    const hwm = /VmHWM:\s+(\d+)/.exec(status(pid));
    if (!hwm) continue;
    const k = kind.get(pid);
    totals[k] = (totals[k] || 0) + Number(hwm[1]) / 1024;
  }
  return totals;
}

async function timeParse(files) {
  const session = await openPage(files);
  try {
    await session.page.goto(`${ORIGIN}/index.html`);
    return await session.page.evaluate(async () => {
      const bytes = new Uint8Array(await (await fetch('/model.glb')).arrayBuffer());
      const start = performance.now();
      const model = window.reader.parseGlb(bytes);
      const ms = performance.now() - start;
      return { ms, vertices: model.primitives.reduce((n, p) => n + p.count, 0) };
    });
  } finally {
    await session.close();
  }
}

async function timeFirstFrame(files) {
  const session = await openPage(files);
  try {
    await session.page.goto(`${ORIGIN}/index.html`);
    const times = await session.page.evaluate(async () => {
      const bytes = new Uint8Array(await (await fetch('/model.glb')).arrayBuffer());
      const start = performance.now();
      let ready = 0;
      const first = new Promise((resolve) => {
        VeltoModelPreview.mount(document.getElementById('host'), bytes, {
          onThumbnail: () => resolve(performance.now() - start),
        }).then(() => { ready = performance.now() - start; });
      });
      const frame = await first;
      const message = document.querySelector('#host .output-no-preview');
      return { ready, frame, message: message && message.textContent };
    });
    return { ...times, memory: peakMemory(session.userDataDir) };
  } finally {
    await session.close();
  }
}

async function emptyPageMemory(files) {
  const session = await openPage(files);
  try {
    await session.page.goto(`${ORIGIN}/index.html`);
    await session.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
    return peakMemory(session.userDataDir);
  } finally {
    await session.close();
  }
}

function describe(mem) {
  const total = Object.values(mem).reduce((a, b) => a + b, 0);
  return `renderer ${(mem.renderer || 0).toFixed(0)} MB, gpu ${(mem['gpu-process'] || 0).toFixed(0)} MB, ` +
    `sum over all browser processes ${total.toFixed(0)} MB`;
}

(async () => {
  let start = process.hrtime.bigint();
  const glb = sphereGlb();
  const buildMs = Number(process.hrtime.bigint() - start) / 1e6;
  const files = { '/index.html': PAGE, '/model.glb': glb };
  console.log(`chromium ${require('node:child_process').execFileSync('/usr/lib/chromium/chromium', ['--version']).toString().trim()}, SwiftShader WebGL`);
  console.log(`model: 1,000,000 triangles, 501,501 vertices, 512x512 texture; GLB ${(glb.length / 1e6).toFixed(1)} MB built in ${buildMs.toFixed(0)} ms`);
  console.log(`peak RSS (VmHWM) with the empty page: ${describe(await emptyPageMemory(files))}`);
  for (let r = 1; r <= runs; r++) {
    const parse = await timeParse(files);
    const frame = await timeFirstFrame(files);
    if (frame.message) console.log(`run ${r}: the page showed "${frame.message}"`);
    console.log(
      `run ${r}: parse ${parse.ms.toFixed(0)} ms (${parse.vertices} drawn vertices); ` +
      `mount to set-up ${frame.ready.toFixed(0)} ms, to first frame ${frame.frame.toFixed(0)} ms; ` +
      `peak RSS ${describe(frame.memory)}`
    );
  }
})().catch((err) => {
  console.error(err);
  process.exit(1);
});
