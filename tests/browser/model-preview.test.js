'use strict';
// The 3D preview drawing a textured model in headless Chromium (software WebGL).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { ORIGIN, openPage, pixelOf, outputPath } = require('./model-preview-harness.js');
const { texturedCubeGlb, GltfBuilder, cube } = require('../fixtures/glb-builder.js');

const PAGE = `<!doctype html>
<html><body style="margin:0;height:2000px">
<div id="host" style="width:400px;margin:20px"></div>
<script>
  // Counts animation frames asked for, to see the loop stop.
  window.frameRequests = 0;
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => { window.frameRequests++; return raf(cb); };
  window.thumbs = [];
</script>
<script src="/dist/interface/model-preview.js"></script>
</body></html>`;

// Saturated: the checker texture's red or blue, not the grey of the untextured colour.
function saturation([r, g, b]) {
  return Math.max(r, g, b) - Math.min(r, g, b);
}

async function thumbnailFacts(page) {
  return page.evaluate(async () => {
    const facts = [];
    for (const url of window.thumbs) {
      const image = new Image();
      image.src = url;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const ctx = canvas.getContext('2d');
      ctx.drawImage(image, 0, 0);
      facts.push({ prefix: url.slice(0, 22), width: image.naturalWidth, height: image.naturalHeight,
        centre: Array.from(ctx.getImageData(64, 48, 1, 1).data) });
    }
    return facts;
  });
}

// Settles after the loop had the chance to draw a frame.
function frames(page, n = 3) {
  return page.evaluate((count) => new Promise((resolve) => {
    const step = (left) => (left ? requestAnimationFrame(() => step(left - 1)) : resolve());
    step(count);
  }), n);
}

test('a textured model is drawn, orbited, zoomed and thumbnailed; clear stops the loop', async () => {
  const session = await openPage({ '/index.html': PAGE, '/model.glb': texturedCubeGlb() });
  const { page } = session;
  try {
    await page.goto(`${ORIGIN}/index.html`);
    await page.evaluate(async () => {
      const bytes = await (await fetch('/model.glb')).arrayBuffer();
      await VeltoModelPreview.mount(document.getElementById('host'), bytes, {
        onThumbnail: (url) => window.thumbs.push(url),
      });
    });
    assert.equal(await page.locator('#host .output-no-preview').count(), 0, 'a WebGL context was obtained');

    // The texture arrives after decoding; its frame sends the last thumbnail.
    // Each new thumbnail is looked at, until a textured one or none comes.
    let facts = await thumbnailFacts(page);
    while (!(facts.length && saturation(facts[facts.length - 1].centre) > 60)) {
      const more = await page.waitForFunction((n) => window.thumbs.length > n, facts.length, { timeout: 30000 })
        .then(() => true, () => false);
      if (!more) break;
      facts = await thumbnailFacts(page);
    }
    assert.ok(facts.length >= 1 && facts.length <= 2, `thumbnails sent: ${facts.length}`);
    for (const f of facts) {
      assert.equal(f.prefix, 'data:image/png;base64,');
      assert.deepEqual([f.width, f.height], [128, 96]);
    }
    const last = facts[facts.length - 1].centre;
    assert.ok(saturation(last) > 60 && last[3] === 255, `textured thumbnail centre ${last}`);
    const thumbBase64 = await page.evaluate(() => window.thumbs[window.thumbs.length - 1].split(',')[1]);
    fs.writeFileSync(outputPath('model-preview-thumbnail.png'), Buffer.from(thumbBase64, 'base64'));

    const view = page.locator('#host .output-view-3d');
    const box = await view.boundingBox();
    assert.deepEqual([Math.round(box.width), Math.round(box.height)], [400, 220]);
    const shot = await view.screenshot({ path: outputPath('model-preview-textured.png') });
    const centre = await pixelOf(page, shot, 200, 110);
    const corner = await pixelOf(page, shot, 3, 3);
    const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    assert.ok(distance(centre, [249, 251, 252]) > 80 && saturation(centre) > 60, `centre ${centre}`);
    assert.ok(distance(corner, [229, 235, 241]) < 16, `background ${corner}`);

    // The top of the view, clear of the hint pill.
    const top = { x: box.x, y: box.y, width: box.width, height: 170 };
    const before = await page.screenshot({ clip: top });
    await page.mouse.move(box.x + 200, box.y + 110);
    await page.mouse.down();
    await page.mouse.move(box.x + 260, box.y + 130, { steps: 6 });
    await page.mouse.up();
    await frames(page);
    const turned = await page.screenshot({ clip: top });
    assert.notDeepEqual(turned, before, 'dragging turns the model');
    await page.mouse.dblclick(box.x + 200, box.y + 110);
    await frames(page);
    assert.deepEqual(await page.screenshot({ clip: top }), before, 'double-click restores the camera');

    await page.mouse.wheel(0, -400);
    await frames(page);
    assert.notDeepEqual(await page.screenshot({ clip: top }), before, 'the wheel zooms');
    assert.equal(await page.evaluate(() => window.scrollY), 0, 'the page does not scroll');

    const running = await page.evaluate(() => window.frameRequests);
    await frames(page);
    assert.ok((await page.evaluate(() => window.frameRequests)) > running, 'the loop runs while shown');
    await page.evaluate(() => VeltoModelPreview.clear());
    const stopped = await page.evaluate(() => window.frameRequests);
    await frames(page, 5);
    assert.equal(await page.evaluate(() => window.frameRequests), stopped + 5, 'only the test asks for frames');
    assert.equal(await page.locator('#host').innerHTML(), '');
    assert.deepEqual(session.errors, []);
  } finally {
    await session.close();
  }
});

function plainCubeGlb() {
  const b = new GltfBuilder();
  b.node({ mesh: b.mesh([b.primitive(cube())]) });
  return b.build({ scene: 0, scenes: [{ nodes: [0] }] });
}

// Every WebGL context the page makes, counted once however often asked for.
const COUNTING_PAGE = PAGE.replace('window.thumbs = [];', `window.thumbs = [];
  window.contexts = new Set();
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    const context = getContext.apply(this, args);
    if (context && /webgl/.test(args[0])) window.contexts.add(context);
    return context;
  };`);

test('viewers shown one after another share one WebGL context; a new view never shows the last model', async () => {
  const session = await openPage({ '/index.html': COUNTING_PAGE, '/textured.glb': texturedCubeGlb(), '/plain.glb': plainCubeGlb() });
  const { page } = session;
  // Mounts a model and waits for its first thumbnail; answers the view's canvas as it was right after mounting.
  const show = (file) => page.evaluate(async (name) => {
    const bytes = await (await fetch(name)).arrayBuffer();
    window.thumbs = [];
    const mounted = VeltoModelPreview.mount(document.getElementById('host'), bytes, { onThumbnail: (url) => window.thumbs.push(url) });
    const canvas = document.querySelector('#host canvas');
    const atMount = { width: canvas.width, height: canvas.height, same: canvas === window.lastCanvas };
    window.lastCanvas = canvas;
    await mounted;
    return atMount;
  }, file);
  const firstThumbnail = async () => {
    await page.waitForFunction(() => window.thumbs.length > 0, null, { timeout: 30000 });
    return (await thumbnailFacts(page))[0].centre;
  };
  try {
    await page.goto(`${ORIGIN}/index.html`);
    assert.equal((await show('/textured.glb')).same, false);
    await firstThumbnail();
    await page.evaluate(() => VeltoModelPreview.clear());

    // The next model gets the same canvas, emptied, and draws itself.
    assert.deepEqual(await show('/plain.glb'), { width: 1, height: 1, same: true });
    assert.ok(saturation(await firstThumbnail()) < 30, 'the plain grey cube, not the textured one');
    assert.equal(await page.evaluate(() => window.contexts.size), 1);

    // A context that was lost meanwhile is not handed on.
    await page.evaluate(() => {
      window.lastCanvas.getContext('webgl').getExtension('WEBGL_lose_context').loseContext();
      VeltoModelPreview.clear();
    });
    assert.equal((await show('/plain.glb')).same, false);
    await firstThumbnail();
    assert.equal(await page.evaluate(() => window.contexts.size), 2);
    assert.deepEqual(session.errors, []);
  } finally {
    await session.close();
  }
});
