'use strict';
// VeltoCAD.convert in headless Chromium, on the page under its content
// security policy: PNG, JPG and WebP files of rendered scenes become checked
// DXF drawings; size limits, scaling, transparency, cancel, time-out, worker
// breakdown and engine refusals.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { serveDist, launchBrowser, openPage, outputFile } = require('./harness.js');
const { renderScene } = require('../engine/harness/render.js');
const { blank, rectOutline, fillRect } = require('../engine/harness/images.js');
const { grayPng, declaredPng } = require('../fixtures/png.js');
const { segment, frame, jpeg, JFIF, vp8, vp8l, vp8x } = require('../fixtures/image-headers.js');
const { createDxfChecks } = require('../engine/support/dxf-check');

const MESSAGES = {
  fileTooLarge: 'Choose an image smaller than 20 MB.',
  decode: 'This image could not be read. Save it as JPG, PNG or WebP and try again.',
  tooManyPixels: 'This image is too large. Resize it below 40 megapixels and try again.',
  timeout: 'Tracing took too long. Crop the drawing or use a smaller image and try again.',
  worker: 'Tracing stopped unexpectedly. Try a smaller image.',
  noOutlines: 'No clear drawing outlines were found. Try a higher-contrast line drawing.'
};

// A drawing of large plain shapes of any size: a frame, a box and a bar.
function plainSheet(width, height) {
  const t = Math.max(2, Math.round(Math.min(width, height) / 300));
  const image = rectOutline(blank(width, height), 2, 2, width - 3, height - 3, t);
  rectOutline(image, Math.floor(width / 5), Math.floor(height / 4), Math.floor(width / 2), Math.floor((3 * height) / 4), t);
  fillRect(image, Math.floor(0.6 * width), Math.floor(height / 2), Math.floor(0.9 * width), Math.floor(height / 2) + t - 1);
  return image;
}

const sheetScene = {
  width: 640, height: 480, strokeWidth: 3, seed: 11, name: 'bracket.png', shapes: [
    { type: 'polyline', closed: true, points: [[20, 20], [619, 20], [619, 459], [20, 459]] },
    { type: 'circle', center: [200, 240], radius: 90 },
    { type: 'arc', center: [200, 240], radius: 130, start: -2.6, end: -0.5 },
    { type: 'ellipse', center: [470, 160], major: 90, minor: 45, angle: 0.4 },
    { type: 'cubic', points: [[360, 420], [420, 260], [520, 460], [600, 300]] },
    { type: 'polyline', closed: false, points: [[360, 300], [440, 260], [520, 300], [600, 260]] }
  ]
};

const fixtures = new Map();
function addFixture(name, bytes) { fixtures.set(name, bytes); return name; }

let server, browser, session;
const checks = createDxfChecks('velto-client-');

test.before(async () => {
  server = await serveDist();
  browser = (await launchBrowser()).browser;
  const image = renderScene(sheetScene);
  addFixture('sheet.png', grayPng(image));
  const alpha = (x, y) => 255 - image.gray[y * image.width + x];
  addFixture('transparent.png', grayPng({ ...image, gray: new Uint8Array(image.gray.length), alpha }));
  const small = plainSheet(64, 64);
  addFixture('exact-20mb.png', grayPng({ ...small, padTo: 20000000 }));
  addFixture('over-20mb.png', Buffer.alloc(20000001, 0x41));
  addFixture('not-an-image.png', Buffer.from('this is not an image'));
  addFixture('40mp.png', grayPng(plainSheet(8000, 5000)));
  addFixture('40mp-plus-1.png', grayPng(blank(754717, 53)));
  addFixture('declares-20000.png', declaredPng(20000, 20000));
  addFixture('png-head-only.png', declaredPng(64, 64).subarray(0, 20));
  for (const [name, bytes] of HEADER_CASES) addFixture(name, bytes);
  addFixture('5000.png', grayPng(plainSheet(5000, 5000)));
  addFixture('10000x100.png', grayPng(plainSheet(10000, 100)));
  addFixture('medium.png', grayPng(renderScene({ ...sheetScene, width: 1600, height: 1200, seed: 12, shapes: sheetScene.shapes.map((s) => scaled(s, 2.5)) })));
  const dots = blank(400, 300);
  for (let i = 0; i < 30; i++) fillRect(dots, 20 + 12 * i, 40 + (i % 5) * 40, 22 + 12 * i, 42 + (i % 5) * 40);
  addFixture('dots.png', grayPng(dots));
  session = await openPage(browser, `${server.url}index.html`, { init: { fn: instrument } });
  await session.context.route('**/fixtures/*', (route) => {
    const name = decodeURIComponent(new URL(route.request().url()).pathname.split('/').pop());
    route.fulfill({ status: 200, contentType: name.endsWith('.png') ? 'image/png' : 'application/octet-stream', body: fixtures.get(name) });
  });
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

function scaled(shape, k) {
  const s = JSON.parse(JSON.stringify(shape));
  const p = (q) => [q[0] * k, q[1] * k];
  if (s.points) s.points = s.points.map(p);
  if (s.center) s.center = p(s.center);
  for (const key of ['radius', 'major', 'minor']) if (s[key]) s[key] *= k;
  return s;
}

// Counts workers, their ends and object URLs, so leaks show.
function instrument() {
  const counts = { workers: 0, terminated: 0, urls: 0, revoked: 0, decodes: 0 };
  window.__counts = counts;
  const decode = window.createImageBitmap;
  window.createImageBitmap = (...args) => { counts.decodes++; return decode.apply(window, args); };
  const Native = window.Worker;
  window.Worker = class extends Native {
    constructor(...args) { super(...args); counts.workers++; }
    terminate() { counts.terminated++; return super.terminate(); }
  };
  const create = URL.createObjectURL, revoke = URL.revokeObjectURL;
  URL.createObjectURL = (object) => { counts.urls++; return create.call(URL, object); };
  URL.revokeObjectURL = (url) => { counts.revoked++; return revoke.call(URL, url); };
}

// Page side: fetches fixtures as File objects (re-encoded when asked) and
// runs conversions; every outcome comes back as plain data.
async function pageHelpers() {
  window.fixtureFile = async (name, encode) => {
    let blob = await (await fetch(`/fixtures/${name}`)).blob();
    let fileName = name;
    if (encode) {
      const bitmap = await createImageBitmap(blob);
      const canvas = document.createElement('canvas');
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      canvas.getContext('2d').drawImage(bitmap, 0, 0);
      blob = await new Promise((resolve) => canvas.toBlob(resolve, encode, 0.92));
      fileName = name.replace(/\.png$/, encode === 'image/jpeg' ? '.jpg' : '.webp');
    }
    return new File([blob], fileName, { type: blob.type });
  };
  window.outcome = async (promise, progress) => {
    try {
      const r = await promise;
      return {
        ok: true, width: r.drawing.width, height: r.drawing.height, paths: r.drawing.paths.length, stats: r.drawing.stats,
        dxf: r.dxf, progress, preview: r.sourcePreview && { prefix: r.sourcePreview.url.slice(0, 22), width: r.sourcePreview.width, height: r.sourcePreview.height }
      };
    } catch (error) {
      return { ok: false, name: error.name, code: error.code, message: error.message, progress };
    }
  };
  window.convertFixture = async (name, { encode, client, units = 'mm', includeDimensions = true } = {}) => {
    const file = await window.fixtureFile(name, encode);
    const progress = [];
    return window.outcome((client || window.VeltoCAD).convert(file, 'high', (t) => progress.push(t), units, includeDimensions), progress);
  };
}

async function convert(name, options = {}) {
  await session.page.evaluate(pageHelpers);
  return session.page.evaluate(([n, o]) => window.convertFixture(n, o), [name, options]);
}

const counts = () => session.page.evaluate(() => ({ ...window.__counts }));
const settled = (before, after) => ({
  workers: after.workers - before.workers, terminated: after.terminated - before.terminated,
  urls: after.urls - before.urls, revoked: after.revoked - before.revoked
});

test('PNG, JPG and WebP drawings become DXF files that pass the lint, ezdxf and the native check', async (t) => {
  const results = {};
  for (const [label, encode] of [['png'], ['jpg', 'image/jpeg'], ['webp', 'image/webp']]) {
    const before = await counts();
    const r = await convert('sheet.png', { encode });
    assert.ok(r.ok, `${label}: ${r.code} ${r.message}`);
    results[label] = r;
    assert.deepEqual([r.width, r.height], [640, 480], label);
    assert.deepEqual(r.preview, { prefix: 'data:image/png;base64,', width: 640, height: 480 }, label);
    assert.deepEqual(r.progress.slice(0, 5), ['Finding drawing views', 'Tracing line centres', 'Joining continuous lines',
      'Reconstructing CAD geometry', 'Preparing editable DXF'], label);
    assert.equal(r.progress.at(-1), 'Removing redundant geometry', label);
    assert.ok(r.paths >= 6, `${label}: ${r.paths} paths`);
    assert.equal(r.stats.cleanupPolicy, 'conservative');
    assert.deepEqual(checks.check(r.dxf, { units: 'mm', name: label }), [], label);
    assert.deepEqual(settled(before, await counts()), { workers: 1, terminated: 1, urls: 1, revoked: 1 }, label);
  }
  const { count, problems, nativeSkipped } = checks.auditAll();
  if (nativeSkipped) t.diagnostic(nativeSkipped);
  assert.equal(count, 3);
  assert.deepEqual(problems, []);
  // The page's preview of the PNG's drawing, for people.
  await session.page.evaluate((text) => {
    const host = document.createElement('div');
    host.id = 'drawing-preview';
    host.style.cssText = 'position:fixed;left:20px;top:20px;width:360px;z-index:99999;background:#fff';
    document.body.appendChild(host);
    VeltoOutputPreview.mount(host, VeltoOutputPreview.fromDxfText(text));
  }, results.png.dxf);
  assert.equal(await session.page.locator('#drawing-preview .output-view svg path.output-trace').count(), 2);
  await session.page.locator('#drawing-preview').screenshot({ path: outputFile('client-dxf-preview.png') });
});

test('a transparent PNG is traced as if drawn on white', async () => {
  const plain = await convert('sheet.png');
  const clear = await convert('transparent.png');
  assert.ok(clear.ok, `${clear.code} ${clear.message}`);
  assert.equal(clear.paths, plain.paths);
  assert.equal(clear.stats.sourceInk, plain.stats.sourceInk);
});

test('file size: 20,000,000 bytes are decoded, one byte more is refused before decoding', async () => {
  const exact = await convert('exact-20mb.png');
  assert.ok(exact.ok, `${exact.code} ${exact.message}`);
  assert.deepEqual([exact.width, exact.height], [64, 64]);
  const before = await counts();
  // Not an image at all: decoding it would say IMAGE_DECODE.
  assert.deepEqual(pick(await convert('over-20mb.png')), { ok: false, code: 'IMAGE_TOO_LARGE', message: MESSAGES.fileTooLarge });
  assert.deepEqual(pick(await convert('not-an-image.png')), { ok: false, code: 'IMAGE_DECODE', message: MESSAGES.decode });
  assert.deepEqual(settled(before, await counts()), { workers: 0, terminated: 0, urls: 0, revoked: 0 });
});

function pick(r) { return { ok: r.ok, code: r.code, message: r.message }; }

test('a small PNG declaring 20000 x 20000 pixels is refused from its header, without decoding', async () => {
  const before = await counts();
  assert.deepEqual(pick(await convert('declares-20000.png')), { ok: false, code: 'IMAGE_TOO_LARGE', message: MESSAGES.tooManyPixels });
  const after = await counts();
  assert.equal(after.decodes - before.decodes, 0, 'no decoding');
  assert.deepEqual(settled(before, after), { workers: 0, terminated: 0, urls: 0, revoked: 0 });
  // A PNG cut inside its header is left to the decoder.
  assert.deepEqual(pick(await convert('png-head-only.png')), { ok: false, code: 'IMAGE_DECODE', message: MESSAGES.decode });
  assert.equal((await counts()).decodes - after.decodes, 1);
});

// Hand-made headers: the size each declares decides before any decoding;
// a header that cannot be read, or a size within the limit, goes to the
// decoder, which fails on these data-less files.
const TABLE_LOOKS_HUGE = Buffer.alloc(9, 0xff);
const jpegFrame = jpeg([JFIF, frame(0xc0, 20000, 20000)]);
const HEADER_CASES = [
  ['jpeg-20000.jpg', jpegFrame, 'refused'],
  // Two segments longer than the reader's first window, fill bytes, a progressive frame.
  ['jpeg-far-progressive.jpg', jpeg([JFIF, segment(0xe1, Buffer.alloc(65533)), segment(0xe2, Buffer.alloc(65533)),
    Buffer.from([0xff, 0xff]), frame(0xc2, 10000, 5000)]), 'refused'],
  ['jpeg-lossless.jpg', jpeg([JFIF, frame(0xc3, 40001, 1000)]), 'refused'],
  // Tables (DHT, JPG, DAC) are not frames, whatever their bytes say.
  ['jpeg-tables-first.jpg', jpeg([JFIF, segment(0xc4, TABLE_LOOKS_HUGE), segment(0xc8, TABLE_LOOKS_HUGE),
    segment(0xcc, TABLE_LOOKS_HUGE), frame(0xc0, 64, 64)]), 'decoded'],
  ['jpeg-40mp.jpg', jpeg([JFIF, frame(0xc1, 8000, 5000)]), 'decoded'],
  ['jpeg-scan-first.jpg', jpeg([JFIF, segment(0xda, Buffer.alloc(8)), frame(0xc0, 20000, 20000)]), 'decoded'],
  ['jpeg-cut-in-frame.jpg', jpegFrame.subarray(0, jpegFrame.length - 8), 'decoded'],
  ['vp8-16383.webp', vp8(16383, 16383), 'refused'],
  ['vp8l-16384.webp', vp8l(16384, 16384), 'refused'],
  ['vp8x-10000x5000.webp', vp8x(10000, 5000), 'refused'],
  ['vp8-not-key-frame.webp', vp8(16383, 16383, { keyFrame: false }), 'decoded'],
  ['vp8l-bad-signature.webp', vp8l(16384, 16384, { signature: 0x2e }), 'decoded'],
  ['vp8x-40mp.webp', vp8x(8000, 5000), 'decoded'],
  ['vp8x-cut.webp', vp8x(10000, 5000).subarray(0, 26), 'decoded'],
];

test('JPEG and WebP headers declaring more than 40,000,000 pixels are refused without decoding; others go to the decoder', async () => {
  for (const [name, , expected] of HEADER_CASES) {
    const before = await counts();
    const result = pick(await convert(name));
    const after = await counts();
    if (expected === 'refused') {
      assert.deepEqual(result, { ok: false, code: 'IMAGE_TOO_LARGE', message: MESSAGES.tooManyPixels }, name);
      assert.equal(after.decodes - before.decodes, 0, `${name}: no decoding`);
    } else {
      assert.deepEqual(result, { ok: false, code: 'IMAGE_DECODE', message: MESSAGES.decode }, name);
      assert.equal(after.decodes - before.decodes, 1, `${name}: decoded`);
    }
    assert.deepEqual(settled(before, after), { workers: 0, terminated: 0, urls: 0, revoked: 0 }, name);
  }
});

test('pixels and scaling: 40,000,000 px are scaled and traced, one more is refused; the scaling table', async () => {
  const big = await convert('40mp.png', { includeDimensions: false });
  assert.ok(big.ok, `${big.code} ${big.message}`);
  assert.deepEqual([big.width, big.height, big.preview.width, big.preview.height], [3663, 2289, 3663, 2289]);
  assert.deepEqual(pick(await convert('40mp-plus-1.png')), { ok: false, code: 'IMAGE_TOO_LARGE', message: MESSAGES.tooManyPixels });
  for (const [name, w, h] of [['5000.png', 2896, 2896], ['10000x100.png', 4096, 40]]) {
    const r = await convert(name, { includeDimensions: false });
    assert.ok(r.ok, `${name}: ${r.code} ${r.message}`);
    assert.deepEqual([r.width, r.height], [w, h], name);
  }
});

test('cancel while decoding: the cancellation error after decoding, and no worker', async () => {
  await session.page.evaluate(pageHelpers);
  const before = await counts();
  const r = await session.page.evaluate(async () => {
    const file = await window.fixtureFile('40mp.png');
    const pending = window.outcome(VeltoCAD.convert(file, 'high'), []);
    VeltoCAD.cancel();
    const later = window.outcome(VeltoCAD.convert(await window.fixtureFile('sheet.png'), 'high'), []);
    return [await pending, await later];
  });
  assert.deepEqual(pick(r[0]), { ok: false, code: undefined, message: 'Conversion cancelled.' });
  assert.equal(r[0].name, 'AbortError');
  assert.ok(r[1].ok, 'a conversion started after the cancel is not affected');
  assert.deepEqual(settled(before, await counts()), { workers: 1, terminated: 1, urls: 1, revoked: 1 });
});

test('cancel with two conversions running: both answer the cancellation error and both workers end', async () => {
  await session.page.evaluate(pageHelpers);
  const before = await counts();
  const r = await session.page.evaluate(async () => {
    const files = [await window.fixtureFile('medium.png'), await window.fixtureFile('medium.png')];
    let started = 0, release;
    const both = new Promise((resolve) => { release = resolve; });
    const onProgress = (text) => { if (text === 'Finding drawing views' && ++started === 2) release(); };
    const runs = files.map((file) => window.outcome(VeltoCAD.convert(file, 'high', onProgress), []));
    await both;
    const workersBefore = window.__counts.terminated;
    VeltoCAD.cancel();
    const ended = window.__counts.terminated - workersBefore;
    return { results: await Promise.all(runs), ended };
  });
  assert.equal(r.ended, 2, 'both workers end at once');
  for (const one of r.results) assert.deepEqual([one.name, one.code, one.message], ['AbortError', undefined, 'Conversion cancelled.']);
  assert.deepEqual(settled(before, await counts()), { workers: 2, terminated: 2, urls: 2, revoked: 2 });
});

test('time limit: a worker still tracing when the timer fires ends with TRACE_TIMEOUT', async () => {
  const before = await counts();
  await session.page.evaluate(pageHelpers);
  const r = await session.page.evaluate(async () => {
    const client = createVeltoCAD(window, { timeoutMs: 40 });
    const progress = [];
    return window.outcome(client.convert(await window.fixtureFile('medium.png'), 'high', (t) => progress.push(t)), progress);
  });
  assert.deepEqual(pick(r), { ok: false, code: 'TRACE_TIMEOUT', message: MESSAGES.timeout });
  assert.deepEqual(settled(before, await counts()), { workers: 1, terminated: 1, urls: 1, revoked: 1 });
});

test('failures from the worker: an engine refusal with its code and text, a broken worker as TRACE_WORKER', async () => {
  const refused = await convert('dots.png');
  assert.deepEqual(pick(refused), { ok: false, code: 'NO_OUTLINES', message: MESSAGES.noOutlines });
  await session.page.evaluate(pageHelpers);
  const before = await counts();
  const broken = await session.page.evaluate(async () => {
    // The same page services, but a clean-up factory that throws while the worker builds its engine.
    const scope = {
      document, URL, Blob, Worker, VeltoDXFDocument,
      setTimeout: setTimeout.bind(window), clearTimeout: clearTimeout.bind(window), createImageBitmap: createImageBitmap.bind(window)
    };
    for (const name of Object.keys(window)) if (/^(createVelto|buildVelto|runVelto|startVelto|veltoHypot$)/.test(name)) scope[name] = window[name];
    scope.createVeltoCleanup = function createVeltoCleanup() { throw new Error('broken build'); };
    return window.outcome(createVeltoCAD(scope).convert(await window.fixtureFile('sheet.png'), 'high'), []);
  });
  assert.deepEqual(pick(broken), { ok: false, code: 'TRACE_WORKER', message: MESSAGES.worker });
  assert.deepEqual(settled(before, await counts()), { workers: 1, terminated: 1, urls: 1, revoked: 1 });
  assert.deepEqual(session.errors, []);
});
