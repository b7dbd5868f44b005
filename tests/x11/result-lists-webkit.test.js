// The batch strip and Recent drawings in the real program's WebKit view
// under Xvfb with a compositor, in light and dark: the strip shows its cards,
// their names with underscores and their remove buttons whole; a drawing of
// every shape, dimensions and all, fits the preview area of the batch and
// result dialogs. Screenshots of the batch dialog, of a chosen failed card,
// of a tall drawing's batch preview, and of Recent with long names beside
// its scroll bar (shown under the pointer) go to tests/x11/output/: they are
// the check of how these look.
'use strict';
const { execFileSync } = require('node:child_process');
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');
const { startAutomated } = require('./support/automated');
const { shoot } = require('./support/panel-shot');
const { batchResults, batchStripCuts } = require('../browser/batch-strip-view');
const { drawingShapes, PREVIEW_DIALOGS, previewSpills } = require('../browser/preview-fit-view');
const { buildDxfEngine } = require('../engine/support/dxf-engine');
const { smallDrawing } = require('../engine/support/sample-drawings');

const VELTO = path.join(d.BUILD, 'velto');
const NAMES = [
  'a_very_long_drawing_name_that_runs_past_the_panel_edge.png', 'short.png', 'wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww.png',
  'another-quite-long-name-without-underscores.png', 'MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM.png', 'x_y.png', 'gjpqy_.png', 'last.png',
];

let display;
test.before(async () => {
  assert.ok(fs.existsSync(VELTO), `${VELTO} is missing: run scripts/build first`);
  display = await d.startDisplay('1280x800x24');
});
test.after(async () => {
  if (display) await display.stop();
});

const run = (page, fn, ...args) => page.execute(`return (${fn})(...arguments);`, args);
const boxOf = (page, id) => run(page, (key) => {
  const b = document.getElementById(key).getBoundingClientRect();
  return [b.left, b.top, b.width, b.height].map(Math.round);
}, id);

function setTheme(page, theme) {
  return run(page, (value) => {
    const input = document.getElementById(`appearanceControl-appearance-${value}`);
    input.checked = true;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, theme);
}

test('the batch strip and Recent show their names whole, in light and dark; previews fit their area', { timeout: 300000 }, async (t) => {
  const later = d.cleanup(t);
  const home = d.newHome(display.display, later);
  later(await d.startCompositor(home.env));
  const app = await startAutomated(VELTO, home.env);
  later(() => app.stop());
  await d.waitForWindow(home.env, 'Velto');
  const page = app.page;
  await page.settle();
  const results = batchResults();
  const drawing = buildDxfEngine().writer.dxf(smallDrawing(), { units: 'mm' });
  for (const name of NAMES) await page.call('save_dxf', { name, content: drawing });

  for (const theme of ['light', 'dark']) {
    await setTheme(page, theme);
    await run(page, (list) => showBatchDrawings(list), results);
    assert.deepEqual(await run(page, batchStripCuts), [], theme);
    await shoot(home.env, page, 'utilityPanel', await boxOf(page, 'utilityPanel'), `batch-strip-${theme}.png`);
    // The failed card chosen with the pointer and holding the focus: its
    // whole border and its remove button.
    const failed = await run(page, () => {
      document.querySelector('.batch-strip').scrollLeft = 0;
      const b = document.querySelector('.batch-card.has-error').getBoundingClientRect();
      return [b.left + b.width / 2, b.top + b.height / 2].map(Math.round);
    });
    await page.withoutDriver(async () => {
      execFileSync('xdotool', ['mousemove', String(failed[0]), String(failed[1]), 'click', '1', 'mousemove', '1', '1'], { env: home.env });
    });
    await d.until(`${theme}: the failed card chosen`, () => run(page, () => document.querySelector('.batch-card.has-error.active') !== null));
    await run(page, () => document.querySelector('.batch-card.has-error .batch-card-select').focus());
    await shoot(home.env, page, 'utilityPanel', await boxOf(page, 'utilityPanel'), `batch-strip-failed-${theme}.png`);
    await run(page, () => setStage('idle'));

    await page.session.executeAsync('var done = arguments[arguments.length - 1]; openRecent().then(function () { done(true); });');
    const list = await run(page, () => {
      const b = document.getElementById('recentList').getBoundingClientRect();
      return { right: Math.round(b.right), middle: Math.round(b.top + b.height / 2), scrolls: recentList.scrollHeight > recentList.clientHeight };
    });
    assert.ok(list.scrolls, `${theme}: the list scrolls, so it has a scroll bar`);
    // The web view shows its overlay scroll bar while the pointer is over it.
    await page.withoutDriver(async () => {
      execFileSync('xdotool', ['mousemove', String(list.right - 3), String(list.middle)], { env: home.env });
    });
    await shoot(home.env, page, 'recentPanel', await boxOf(page, 'recentPanel'), `recent-${theme}.png`);
    await run(page, () => setStage('idle'));
  }

  // The web view's own fonts draw the dimension labels.
  for (const { dialog, area, show } of PREVIEW_DIALOGS) {
    for (const { shape, preview } of drawingShapes()) {
      await run(page, show, { preview, name: `${shape}.dxf` });
      assert.deepEqual(await run(page, previewSpills, area), [], `${dialog} ${shape}`);
      if (dialog === 'batch' && shape === 'tall') {
        await shoot(home.env, page, 'utilityPanel', await boxOf(page, 'utilityPanel'), 'batch-preview-tall.png');
      }
    }
  }
});
