'use strict';
// The rig of the generation-flow suites: the page served with recorders in
// place of its neighbours (start-up, stage machine, backdrop, dialog), the
// HTTPS cloud stand-in as the page's cloud origin, headless Chromium, and an
// in-page fake of the native side.
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { serveDist, installFakeShell, outputFile } = require('../harness.js');
const { settle } = require('../page-states.js');
const { startStandin, tokenFor } = require('../../standin/standin.js');
const { releaseInfoText, readProjectVersion } = require('../../../tools/release-info.js');
const { lineSheetPng: sheetPng } = require('../../fixtures/line-sheet.js');

const fake = (name) => fs.readFileSync(path.join(__dirname, name), 'utf8');

async function startRig() {
  const standin = await startStandin({ tls: true });
  // Served in place of the page's files (through the browser's routing).
  const overrides = {
    '/app/release-info.js': releaseInfoText(readProjectVersion(), standin.origin),
    '/app/state.js': fake('fake-state.js'),
    '/app/native-backdrop.js': fake('fake-backdrop.js'),
    '/app/bootstrap.js': fake('fake-bootstrap.js'),
    '/interface/desktop-ui.js': fake('fake-desktop-ui.js'),
    '/settings/settings.js': '',
    '/settings/save-location.js': '',
    '/settings/plugins.js': '',
  };
  const dist = await serveDist();
  const server = await startFront(dist, overrides, standin.origin);
  // Software WebGL, so that the model dialog draws and thumbnails its model.
  const browser = await chromium.launch({
    executablePath: process.env.VELTO_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
  return {
    standin,
    server,
    browser,
    async close() {
      await browser.close();
      await server.close();
      await dist.close();
      await standin.close();
    },
  };
}

// A loopback front for the served page: the neighbours' recorders in place
// of their files, and the page policy admitting the stand-in as the program
// admits its cloud origin. Everything else is passed on unchanged.
async function startFront(server, overrides, cloudOrigin) {
  const target = new URL(server.url);
  const front = http.createServer((req, res) => {
    const { pathname } = new URL(req.url, target);
    if (Object.prototype.hasOwnProperty.call(overrides, pathname)) {
      res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8', 'Cache-Control': 'no-store' }).end(overrides[pathname]);
      return;
    }
    const upstream = http.request({ host: target.hostname, port: target.port, path: req.url, method: req.method, headers: req.headers }, (answer) => {
      const headers = { ...answer.headers };
      const policy = headers['content-security-policy'];
      if (policy) headers['content-security-policy'] = policy.replace("connect-src 'self'", `connect-src 'self' ${cloudOrigin}`);
      res.writeHead(answer.statusCode, headers);
      answer.pipe(res);
    });
    upstream.on('error', () => res.writeHead(502).end());
    req.pipe(upstream);
  });
  await new Promise((resolve) => front.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${front.address().port}/`, close: () => new Promise((resolve) => front.close(resolve)) };
}

function seedStorage(entries) {
  if (sessionStorage.getItem('velto-test-seeded')) return;
  sessionStorage.setItem('velto-test-seeded', '1');
  for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
}

// A page of the rig. `storage` seeds local storage on the first load;
// `preferences` is the stored Drawing defaults; `code` goes into the access
// code field.
async function openFlowPage(rig, { native = true, code = tokenFor('ok'), preferences, storage = {}, viewport } = {}) {
  const context = await rig.browser.newContext({ viewport: viewport || { width: 900, height: 1100 }, ignoreHTTPSErrors: true });
  if (native) {
    await installFakeShell(context);
    await context.addInitScript({ content: `${fake('fake-desktop.js')}\ninstallFakeDesktop();` });
  }
  const seeded = { ...storage };
  if (preferences) seeded['sarn-prototype-preferences'] = JSON.stringify({ output: 'ask', units: 'm', dimensions: 'on', ...preferences });
  await context.addInitScript(seedStorage, seeded);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (msg) => {
    if (msg.type() === 'error' && /Content Security Policy|Unhandled/i.test(msg.text())) errors.push(msg.text());
  });
  await page.goto(`${rig.server.url}index.html`, { waitUntil: 'load' });
  if (code !== null) await setCode(page, code);
  return { page, context, errors };
}

function setCode(page, code) {
  return page.evaluate((value) => { document.getElementById('drawingPilotCode').value = value; }, code);
}

// Gives files to the page as the file chooser does; `files` are {name, type, bytes}.
function pick(page, files) {
  return page.setInputFiles('#file', files.map((f) => ({ name: f.name, mimeType: f.type || '', buffer: Buffer.from(f.bytes) })));
}

// Drops files on the orb: drag enter, over and drop, as a file manager would.
function drop(page, files) {
  return page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const f of list) transfer.items.add(new File([Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0))], f.name, { type: f.type }));
    const orb = document.getElementById('orb');
    const fire = (type) => {
      const event = new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true });
      orb.dispatchEvent(event);
      return event.defaultPrevented;
    };
    return { enter: fire('dragenter'), over: fire('dragover'), dragging: orb.classList.contains('dragging'), drop: fire('drop') };
  }, files.map((f) => ({ name: f.name, type: f.type || '', data: Buffer.from(f.bytes).toString('base64') })));
}

const flow = (page) => page.evaluate(() => ({
  stage, generationPhase, conversionRun, selectedMode,
  stages: window.__flow.stages.slice(), messages: window.__flow.messages.slice(), errors: window.__flow.errors.slice(),
  status: document.getElementById('loadingName').textContent,
  title: document.getElementById('utilityTitle').textContent,
  head: (document.getElementById('outputFilename') || {}).title || null,
  // Buttons by their accessible names (icons are hidden from them).
  actions: Array.from(document.querySelectorAll('#utilityActions button')).filter((b) => !b.hidden).map((b) => {
    const copy = b.cloneNode(true);
    copy.querySelectorAll('[aria-hidden="true"]').forEach((el) => el.remove());
    return b.getAttribute('aria-label') || copy.textContent.trim();
  }),
  saved: window.__desktop ? window.__desktop.history.map((r) => r.name) : [],
  requests: lineworkRequests.size,
}));

// Records, on the page's own clock, when each cloud request began (its image
// asked for, which is read just before it is sent), when it was sent and when
// its answer arrived, so gaps are measured where the stagger is made; and
// whether each has settled, answered or not.
const recordFetches = (page) => page.evaluate(() => {
  const real = window.fetch;
  const read = window.imageContent;
  const askedAt = {};
  window.imageContent = (image, signal) => {
    if (image && !(image.name in askedAt)) askedAt[image.name] = performance.now();
    return read(image, signal);
  };
  window.fetches = [];
  window.fetch = (...args) => {
    const body = args[1] && args[1].body;
    const name = body && body.name;
    const entry = { name, askedAt: askedAt[name], sentAt: performance.now(), answeredAt: null, settled: false };
    window.fetches.push(entry);
    const sent = real(...args).then((response) => { entry.answeredAt = performance.now(); return response; });
    sent.then(() => { entry.settled = true; }, () => { entry.settled = true; });
    return sent;
  };
});

// Stamps, on the page's own clock, the first click and the first change
// (seen before the page's own handlers) and every stage switch, so delays
// are measured where they are made.
const stampTimes = (page) => page.evaluate(() => {
  const stamps = { stages: [] };
  window.stamps = stamps;
  for (const type of ['click', 'change']) {
    document.addEventListener(type, () => { if (!(type in stamps)) stamps[type] = performance.now(); }, true);
  }
  const switchStage = setStage;
  window.setStage = (next) => {
    stamps.stages.push([next, performance.now()]);
    return switchStage(next);
  };
});

// Milliseconds from the first `action` stamped to the first switch to `stage` after it.
const stampedGap = (page, action, stage) => page.evaluate(([a, s]) => {
  const from = window.stamps[a];
  const switched = window.stamps.stages.find(([next, at]) => next === s && at >= from);
  return switched ? switched[1] - from : null;
}, [action, stage]);

const waitForStage = (page, value, timeout = 30000) => page.waitForFunction((v) => stage === v, value, { timeout });

async function screenshot(page, name) {
  const panel = page.locator('#utilityPanel');
  await settle(page);
  await panel.screenshot({ path: outputFile(name) });
}

module.exports = {
  startRig, openFlowPage, setCode, pick, drop, flow, recordFetches, stampTimes, stampedGap, waitForStage, screenshot, sheetPng, tokenFor,
};
