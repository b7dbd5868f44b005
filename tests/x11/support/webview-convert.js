// Conversions in the desktop program's web view (WebKitGTK 4.1) under Xvfb:
// dist/ is served on a loopback port under the page's content security
// policy (or another one), with a page that loads the engine scripts in the
// page's order and runs VeltoCAD.convert on one image (convert-page.js).
// Shared by the x11 suite and the engine benchmark.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { POLICY } = require('../../browser/harness.js');

const DIST = path.resolve(__dirname, '..', '..', '..', 'dist');
const RUNNER = path.join(__dirname, 'webview-run.py');

function webviewMissing() {
  const probe = spawnSync('/usr/bin/python3', ['-c', "import gi; gi.require_version('Gtk','3.0'); gi.require_version('WebKit2','4.1'); from gi.repository import WebKit2"]);
  if (probe.status !== 0) return 'python3-gi with gir1.2-webkit2-4.1 is not installed';
  if (spawnSync('sh', ['-c', 'command -v Xvfb']).status !== 0) return 'Xvfb is not installed';
  return null;
}

function conversionPage() {
  const html = fs.readFileSync(path.join(DIST, 'index.html'), 'utf8');
  const scripts = [...html.matchAll(/<script src="(cad\/[^"]+)"><\/script>/g)].map((m) => m[1]);
  return `<!doctype html><meta charset="utf-8"><title>convert</title>${scripts.map((s) => `<script src="/${s}"></script>`).join('')}` +
    '<script src="/convert-page.js"></script>';
}

// Resolves with the listening server; `png` is the image to convert. `cad`
// (optional) is another engine folder served in place of dist/cad, such as
// an earlier commit's engine for the benchmark's before figures.
function serveConversion(png, policy = POLICY, cad = path.join(DIST, 'cad')) {
  const extra = {
    '/convert.html': ['text/html; charset=utf-8', conversionPage()],
    '/convert-page.js': ['text/javascript; charset=utf-8', fs.readFileSync(path.join(__dirname, 'convert-page.js'))],
    '/convert-input.png': ['image/png', png]
  };
  const server = http.createServer((req, res) => {
    const pathname = new URL(req.url, 'http://localhost').pathname;
    const known = extra[pathname];
    const inCad = pathname.startsWith('/cad/');
    const root = inCad ? path.resolve(cad) : DIST;
    const file = path.resolve(root, '.' + (inCad ? pathname.slice(4) : pathname));
    if (!known && !file.startsWith(root + path.sep)) return res.writeHead(403).end();
    const body = known ? known[1] : fs.existsSync(file) && fs.statSync(file).isFile() ? fs.readFileSync(file) : null;
    if (!body) return res.writeHead(404).end();
    const type = known ? known[0] : file.endsWith('.js') ? 'text/javascript; charset=utf-8' : 'application/octet-stream';
    const headers = { 'Content-Type': type, 'Cache-Control': 'no-store' };
    if (type.startsWith('text/html')) headers['Content-Security-Policy'] = policy;
    res.writeHead(200, headers).end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Runs the page in WebKitGTK (pinned to `cpus` when given) and resolves with
// its report. Asynchronous on purpose: this process serves the page meanwhile.
function runConversion(server, display, { runs = 1, dxf = false, cpus = null, seconds = 120 } = {}) {
  const url = `http://127.0.0.1:${server.address().port}/convert.html?runs=${runs}&dxf=${dxf ? 1 : 0}`;
  const env = { ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: 'disabled:', NO_AT_BRIDGE: '1' };
  const argv = ['/usr/bin/python3', RUNNER, url, String(seconds)];
  const [command, ...args] = cpus ? ['taskset', '-c', cpus, ...argv] : argv;
  return new Promise((resolve) => {
    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.on('close', () => {
      const lines = out.trim().split('\n');
      try {
        resolve(JSON.parse(lines[lines.length - 1]));
      } catch (error) {
        resolve({ error: `unreadable report: ${out.slice(0, 200)}` });
      }
    });
  });
}

module.exports = { webviewMissing, serveConversion, runConversion };
