'use strict';
// The batch dialog's strip of cards in headless Chromium: names with
// underscores, a failed card and the remove buttons are shown whole.
const { before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const { serveDist, launchBrowser, openPage } = require('./harness.js');
const { batchResults, batchStripCuts } = require('./batch-strip-view.js');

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

test('the strip shows every card, name, underscore and remove button whole', async () => {
  const { context, page, errors } = await openPage(chrome.browser, server.url, { native: true });
  await page.evaluate((results) => showBatchDrawings(results), batchResults());
  assert.deepEqual(await page.evaluate(batchStripCuts), []);
  assert.deepEqual(errors, []);
  await context.close();
});
