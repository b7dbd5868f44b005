// Shared helpers of the browser suites: serve dist/ on a loopback port, start
// headless Chromium, and stand in for the desktop program's shell interface.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { writeReleaseInfo, RELEASE_INFO_PATH } = require('../../tools/release-info.js');

const ROOT = path.resolve(__dirname, '..', '..');
const DIST = path.join(ROOT, 'dist');
const OUTPUT = path.join(__dirname, 'output');
const CHROMIUM = process.env.VELTO_CHROMIUM || '/usr/bin/chromium';

// The page's content security policy as the program sends it (without the
// script digests, which 'self' stands in for here).
const POLICY = [
  "default-src 'self'", "img-src 'self' data: blob:", "style-src 'self' 'unsafe-inline'", "script-src 'self'",
  "connect-src 'self'", "object-src 'none'", "base-uri 'self'", "frame-ancestors 'none'", "worker-src 'self' blob:",
].join('; ');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
};

// Page scripts of other parts, recorded (tests/browser/standins/).
const STANDINS = path.join(__dirname, 'standins');

// The stand-in of a page script named in `standins` (paths relative to dist/).
function servedFile(base, file, standins) {
  const relative = path.relative(base, file).split(path.sep).join('/');
  return standins.includes(relative) ? path.join(STANDINS, relative) : file;
}

// Serves dist/ (after writing the generated release record) on 127.0.0.1.
async function serveDist(root = DIST, { standins = [] } = {}) {
  writeReleaseInfo(RELEASE_INFO_PATH);
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    const requested = path.resolve(base, '.' + (pathname.endsWith('/') ? pathname + 'index.html' : pathname));
    if (requested !== base && !requested.startsWith(base + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    const file = servedFile(base, requested, standins);
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      const headers = {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      };
      if (path.extname(file) === '.html') headers['Content-Security-Policy'] = POLICY;
      res.writeHead(200, headers).end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Headless Chromium; playwright gives each launch a fresh temporary profile.
// Headless mode hides scrollbars unless `scrollbars` asks for them.
async function launchBrowser({ scrollbars = false } = {}) {
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    ignoreDefaultArgs: scrollbars ? ['--hide-scrollbars'] : [],
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
  return { browser, close: () => browser.close() };
}

// The shell's global script interface as the desktop program injects it:
// `window.__VELTO_SHELL__` (frozen) and the internal page object. Commands
// answer from `answers` (a value, { error } to reject, or a function of the
// arguments answering either); calls are recorded.
function fakeShellScript({ answers = {} } = {}) {
  const listeners = new Map();
  const calls = [];
  let nextId = 1;
  const state = { calls, answers };
  const answer = (name, args) => {
    calls.push({ name, args });
    if (!Object.prototype.hasOwnProperty.call(state.answers, name)) return Promise.resolve(null);
    let value = state.answers[name];
    if (typeof value === 'function') {
      try {
        value = value(args);
      } catch (error) {
        return Promise.reject(error);
      }
      if (value && typeof value.then === 'function') return value;
    }
    if (value && typeof value === 'object' && 'error' in value) return Promise.reject(value.error);
    return Promise.resolve(value);
  };
  const dispatch = (event, payload) => {
    const id = nextId++;
    for (const handler of listeners.get(event) || []) handler({ event, id, payload });
  };
  window.__VELTO_SHELL_INTERNALS__ = {
    metadata: { currentWindow: { label: 'main' } },
    dispatch,
  };
  window.__VELTO_SHELL__ = Object.freeze({
    core: Object.freeze({ invoke: (name, args = {}) => answer(name, args) }),
    event: Object.freeze({
      listen: (name, handler) => {
        if (!listeners.has(name)) listeners.set(name, new Set());
        listeners.get(name).add(handler);
        return Promise.resolve(() => listeners.get(name).delete(handler));
      },
      emit: (name, payload) => { dispatch(name, payload); return Promise.resolve(); },
    }),
    window: Object.freeze({ getCurrentWindow: () => ({ label: 'main' }) }),
    app: Object.freeze({ exit: () => Promise.reject('Not allowed: the page cannot end the program.') }),
  });
  window.__VELTO_FAKE_SHELL__ = state;
}

async function installFakeShell(context, options = {}) {
  await context.addInitScript(fakeShellScript, options);
}

// A page of the served document; `native` puts the fake shell in first.
async function openPage(browser, url, { native = false, answers, viewport, colorScheme, init } = {}) {
  const context = await browser.newContext({
    viewport: viewport || { width: 1280, height: 800 },
    colorScheme: colorScheme || 'light',
  });
  if (native) await installFakeShell(context, { answers });
  if (init) await context.addInitScript(init.fn, init.arg);
  const page = await context.newPage();
  // Script errors and policy refusals; missing files of later parts are not errors here.
  const errors = [];
  page.on('pageerror', (err) => errors.push(err.message));
  page.on('console', (msg) => {
    if (msg.type() === 'error' && /Content Security Policy/i.test(msg.text())) errors.push(msg.text());
  });
  await page.goto(url, { waitUntil: 'load' });
  return { context, page, errors };
}

function outputFile(name) {
  fs.mkdirSync(OUTPUT, { recursive: true });
  return path.join(OUTPUT, name);
}

// Every stand-in, for suites that test the page against recorded neighbours.
const ALL_STANDINS = ['app/native-backdrop.js', 'app/loading.js', 'app/history.js', 'app/drag-drop.js'];

module.exports = {
  DIST, OUTPUT, ALL_STANDINS, POLICY, serveDist, launchBrowser, fakeShellScript, installFakeShell, openPage, outputFile,
};
