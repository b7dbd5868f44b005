'use strict';
// The drawing preview in its dialogs in headless Chromium: tall, wide and
// square drawings with their dimension lines and labels stay inside the
// preview area of the batch dialog and of the result dialog, in a small and
// a full HD window. Screenshots of each go to tests/browser/output/.
const { before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const { serveDist, launchBrowser, openPage, outputFile } = require('./harness.js');
const { settle } = require('./page-states.js');
const { drawingShapes, PREVIEW_DIALOGS, previewSpills } = require('./preview-fit-view.js');

const WINDOWS = [{ width: 800, height: 600 }, { width: 1920, height: 1080 }];

let server;
let chrome;
before(async () => {
  server = await serveDist();
  chrome = await launchBrowser();
});
after(async () => {
  if (chrome) await chrome.close();
  if (server) await server.close();
});

for (const viewport of WINDOWS) {
  const size = `${viewport.width}x${viewport.height}`;
  test(`every shape of drawing fits its preview area, dimensions and all, at ${size}`, async () => {
    const { context, page, errors } = await openPage(chrome.browser, server.url, { native: true, viewport });
    const spills = {};
    for (const { dialog, area, show } of PREVIEW_DIALOGS) {
      for (const { shape, preview } of drawingShapes()) {
        assert.ok(preview.labels.length >= 2, `${shape}: drawn with its dimension labels`);
        await page.evaluate(show, { preview, name: `${shape}.dxf` });
        await settle(page);
        spills[`${dialog} ${shape}`] = await page.evaluate(previewSpills, area);
        await page.locator('#utilityPanel').screenshot({ path: outputFile(`preview-fit-${dialog}-${shape}-${size}.png`) });
      }
    }
    const expected = Object.fromEntries(Object.keys(spills).map((key) => [key, []]));
    assert.deepEqual(spills, expected);
    assert.deepEqual(errors, []);
    await context.close();
  });
}
