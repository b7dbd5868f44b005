'use strict';
// The 3D preview in WebKitGTK 4.1 (the desktop program's web view) under Xvfb:
// a WebGL context is obtained and the model is drawn into the thumbnail.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { texturedCubeGlb } = require('../fixtures/glb-builder.js');

const SCRIPT = path.join(__dirname, '../../dist/interface/model-preview.js');
const RUNNER = path.join(__dirname, 'webkit-model-preview.py');
const OUTPUT = path.join(__dirname, '../browser/output');

function missingTools() {
  const probe = spawnSync('/usr/bin/python3', ['-c',
    "import gi; gi.require_version('Gtk','3.0'); gi.require_version('WebKit2','4.1'); from gi.repository import WebKit2"]);
  if (probe.status !== 0) return 'python3-gi with gir1.2-webkit2-4.1 is not installed';
  if (spawnSync('sh', ['-c', 'command -v Xvfb']).status !== 0) return 'Xvfb is not installed';
  return null;
}

// Starts Xvfb on a free display; resolves { display, stop }.
function startXvfb() {
  return new Promise((resolve, reject) => {
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '800x600x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve({ display: `:${text.trim()}`, stop: () => server.kill('SIGTERM') });
    });
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
}

function run(display, glbPath) {
  return new Promise((resolve) => {
    // WebKit paints the page on the CPU, as in the program (shell/page_painting.h); WebGL stays on GL.
    const env = { ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: 'disabled:', NO_AT_BRIDGE: '1',
      WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' };
    const child = spawn('/usr/bin/python3', [RUNNER, SCRIPT, glbPath, '90'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    child.on('exit', (code) => resolve({ code, out, err }));
  });
}

test('WebKitGTK gets a WebGL context and draws the model', { skip: missingTools() || false, timeout: 180000 }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-webkit-'));
  const glbPath = path.join(dir, 'cube.glb');
  fs.writeFileSync(glbPath, texturedCubeGlb());
  const xvfb = await startXvfb();
  try {
    const { code, out, err } = await run(xvfb.display, glbPath);
    assert.equal(code, 0, err);
    const report = JSON.parse(out.trim().split('\n').pop());
    assert.equal(report.error, undefined, err);
    assert.ok(report.renderer, 'a WebGL context');
    assert.equal(report.message, null, 'the view is shown, not a message');
    assert.ok(report.thumbnails.length >= 1 && report.thumbnails.length <= 2);
    const last = report.thumbnails[report.thumbnails.length - 1];
    assert.deepEqual([last.width, last.height], [128, 96]);
    const [r, g, b, a] = last.centre;
    assert.ok(a === 255 && Math.max(r, g, b) - Math.min(r, g, b) > 60, `textured centre ${last.centre}`);
    fs.mkdirSync(OUTPUT, { recursive: true });
    fs.writeFileSync(path.join(OUTPUT, 'model-preview-webkit-thumbnail.png'),
      Buffer.from(report.lastThumbnail.split(',')[1], 'base64'));
  } finally {
    xvfb.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
