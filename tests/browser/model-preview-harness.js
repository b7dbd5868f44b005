'use strict';
// Headless Chromium with software WebGL (SwiftShader), serving page files
// from memory under http://velto.test/ so no network is touched.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const ROOT = path.join(__dirname, '../..');
const OUTPUT = path.join(__dirname, 'output');
const ORIGIN = 'http://velto.test';

const ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
];

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.glb': 'model/gltf-binary', '.png': 'image/png' };

// files: { '/path': Buffer | string }; '/dist/…' paths not given are read from the tree.
async function openPage(files, viewport = { width: 480, height: 360 }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-chromium-'));
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: '/usr/bin/chromium', headless: true, args: ARGS, viewport, deviceScaleFactor: 1,
  });
  await context.route(`${ORIGIN}/**`, (route) => {
    const { pathname } = new URL(route.request().url());
    let body = files[pathname];
    if (body === undefined && pathname.startsWith('/dist/')) {
      const file = path.join(ROOT, pathname);
      if (file.startsWith(path.join(ROOT, 'dist') + path.sep) && fs.existsSync(file)) body = fs.readFileSync(file);
    }
    if (body === undefined) return route.fulfill({ status: 404, body: 'not found' });
    return route.fulfill({ status: 200, body, contentType: TYPES[path.extname(pathname)] || 'application/octet-stream' });
  });
  const page = context.pages()[0] || (await context.newPage());
  const errors = [];
  page.on('pageerror', (err) => errors.push(err));
  return {
    page,
    errors,
    userDataDir: dir,
    async close() {
      await context.close();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The RGBA pixel at (x, y) of a PNG, decoded by the page itself.
function pixelOf(page, png, x, y) {
  return page.evaluate(async ({ base64, x, y }) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    return Array.from(ctx.getImageData(x, y, 1, 1).data);
  }, { base64: Buffer.from(png).toString('base64'), x, y });
}

function outputPath(name) {
  fs.mkdirSync(OUTPUT, { recursive: true });
  return path.join(OUTPUT, name);
}

module.exports = { ORIGIN, openPage, pixelOf, outputPath };
