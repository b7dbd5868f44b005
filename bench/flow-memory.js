#!/usr/bin/env node
// The web process's memory across many jobs of the same image in the real
// program under Xvfb, with the cloud stand-in: each job picks the image,
// chooses the output, waits for the result dialog (in "both" it also looks
// at the 3D view), closes it, and opens and closes Recent drawings, as a
// user would. After the counts of jobs given,
// once the page has been idle a while, it reads VmRSS and the proportional
// set size (smaps_rollup) of the program's WebKitWebProcess, and what the
// page holds. Prints figures and writes them to bench/output/flow-memory.txt;
// never fails on a figure.
// Usage: node bench/flow-memory.js [modes] [counts] [width]x[height]
//   e.g. node bench/flow-memory.js 2d,3d,both 1,10,30 2000x1500
// Build first: the stand-in build in build-standin/, as scripts/test makes it.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const d = require('../tests/x11/support/display');
const { startAutomated } = require('../tests/x11/support/automated');
const { VELTO, standinPort } = require('../tests/x11/support/standin-build');
const { startStandin, tokenFor, makeCertificate } = require('../tests/standin/standin.js');
const { lineSheetPng } = require('../tests/fixtures/line-sheet.js');

const MODES = (process.argv[2] || '2d,3d,both').split(',');
const COUNTS = (process.argv[3] || '1,10,30').split(',').map(Number);
const [WIDTH, HEIGHT] = (process.argv[4] || '2000x1500').split('x').map(Number);
const IDLE_MS = 6000;
const OUTPUT = path.join(__dirname, 'output');

const KEEP_IMAGE = `
  window.__benchImage = Uint8Array.from(atob(arguments[0]), function (c) { return c.charCodeAt(0); });
  document.getElementById('drawingPilotCode').value = arguments[1];`;
// A new file object each time, as a second pick of the same file gives.
const PICK = `acceptFiles([new File([window.__benchImage], 'drawing.png', { type: 'image/png' })]);`;
const CHOOSE = 'document.querySelector(\'.velto-choice-option[data-mode="\' + arguments[0] + \'"]\').click();';
const CLOSE = 'document.getElementById(arguments[0]).click();';
const VIEW_3D = 'document.querySelector(\'#utilityBody input[value="3d"]\').click();';
const RECENT = 'var done = arguments[arguments.length - 1]; openRecent().then(function () { done(stage); });';
const FRAMES = `var done = arguments[arguments.length - 1];
  requestAnimationFrame(function () { requestAnimationFrame(function () { setTimeout(done, 200); }); });`;
// What the page holds that grows with jobs.
const HOLDINGS = `return JSON.stringify({
  elements: document.getElementsByTagName('*').length,
  canvases: document.getElementsByTagName('canvas').length,
  cachedModels: typeof glbBufferCache !== 'undefined' ? glbBufferCache.size : null,
  previews: previews.length,
  storage: Object.keys(localStorage).reduce(function (n, key) { return n + localStorage.getItem(key).length; }, 0),
});`;

function status(pid) {
  const read = (file) => {
    try {
      return fs.readFileSync(`/proc/${pid}/${file}`, 'utf8');
    } catch (error) {
      return '';
    }
  };
  const kb = (text, field) => {
    const match = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text);
    return match ? Number(match[1]) / 1024 : NaN;
  };
  const s = read('status');
  const rollup = read('smaps_rollup');
  return { rss: kb(s, 'VmRSS'), hwm: kb(s, 'VmHWM'), pss: kb(rollup, 'Pss'), anon: kb(rollup, 'Anonymous') };
}

async function measure(run, page, jobs) {
  await page.pageTime(IDLE_MS);
  const [web] = d.childProcesses(run.program.child.pid, 'WebKitWebProces');
  return { jobs, web: status(web), ui: status(run.program.child.pid), page: JSON.parse(await page.execute(HOLDINGS)) };
}

async function oneJob(page, mode, waitForStage) {
  await page.execute(PICK);
  await waitForStage('choosing');
  await page.execute(CHOOSE, [mode]);
  await waitForStage('utility', 120000);
  await page.session.executeAsync(FRAMES);
  if (mode === 'both') {
    await page.execute(VIEW_3D);
    await page.session.executeAsync(FRAMES);
  }
  await page.execute(CLOSE, ['utilityClose']);
  await waitForStage('idle');
  if ((await page.session.executeAsync(RECENT)) !== 'recent') throw new Error('Recent did not open');
  await page.session.executeAsync(FRAMES);
  await page.execute(CLOSE, ['recentClose']);
  await waitForStage('idle');
}

async function runMode(display, standin, mode, image) {
  const home = d.makeHome(display.display);
  const env = { ...home.env, VELTO_TEST_TLS_CERT: standin.certificate.certFile };
  const run = await startAutomated(VELTO, env);
  const rows = [];
  try {
    const page = run.page;
    await page.session.setScriptTimeout(180000);
    const waitForStage = (value, timeoutMs = 60000) =>
      d.until(`stage ${value}`, async () => (await page.execute('return stage;')) === value, timeoutMs, 100);
    await page.execute(KEEP_IMAGE, [image.toString('base64'), tokenFor('ok')]);
    rows.push(await measure(run, page, 0));
    const last = Math.max(...COUNTS);
    for (let job = 1; job <= last; job++) {
      standin.reset();
      await oneJob(page, mode, waitForStage);
      if (COUNTS.includes(job)) {
        rows.push(await measure(run, page, job));
        print(mode, rows[rows.length - 1]);
      }
    }
  } catch (error) {
    error.message += `\nprogram output:\n${run.program.lines.slice(-30).join('\n')}`;
    throw error;
  } finally {
    await run.stop();
    home.remove();
  }
  return rows;
}

const mb = (value) => `${value.toFixed(0).padStart(5)} MB`;

function line(mode, row) {
  const p = row.page;
  return `${mode.padEnd(5)} ${String(row.jobs).padStart(3)} jobs  web RSS ${mb(row.web.rss)}  PSS ${mb(row.web.pss)}` +
    `  anon ${mb(row.web.anon)}  peak ${mb(row.web.hwm)}  program RSS ${mb(row.ui.rss)}` +
    `  | page: ${p.elements} elements, ${p.canvases} canvases, ${p.cachedModels} cached models, ` +
    `${p.previews} previews, ${p.storage} chars stored`;
}

function print(mode, row) {
  console.log(line(mode, row));
}

async function main() {
  if (!fs.existsSync(VELTO) || !standinPort()) throw new Error(`${VELTO} with a cloud origin on https://localhost is missing: build it as scripts/test does`);
  const image = lineSheetPng(WIDTH, HEIGHT);
  const display = await d.startDisplay();
  const standin = await startStandin({ tls: true, port: standinPort(), host: 'localhost', certificate: makeCertificate() });
  const report = [`Web process memory after N jobs of one ${WIDTH} x ${HEIGHT} line drawing (${new Date().toISOString()})`, ''];
  try {
    for (const mode of MODES) {
      const rows = await runMode(display, standin, mode, image);
      report.push(...rows.map((row) => line(mode, row)), '');
    }
  } finally {
    await standin.close();
    await display.stop();
  }
  fs.mkdirSync(OUTPUT, { recursive: true });
  fs.writeFileSync(path.join(OUTPUT, 'flow-memory.txt'), `${report.join('\n')}\n`);
  console.log(`report: ${path.join(OUTPUT, 'flow-memory.txt')}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
