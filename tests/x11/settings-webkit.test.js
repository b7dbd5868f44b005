// The settings window and a Recent thumbnail in the real program's WebKit
// view under Xvfb with a compositor, on a 1280 x 800 screen: every tab fits
// or scrolls with its scrollbar, in light and dark, and a drawing's bottom
// dimension line stays inside its thumbnail. Screenshots of each tab go to
// tests/x11/output/.
'use strict';
const { execFileSync } = require('node:child_process');
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');
const { startAutomated } = require('./support/automated');
const { settingsSettled, tabView } = require('../browser/settings-view');
const { buildDxfEngine } = require('../engine/support/dxf-engine');
const { smallDrawing } = require('../engine/support/sample-drawings');
const { createVeltoDxfPreview } = require('../../dist/cad/preview-dxf.js');

const VELTO = path.join(d.BUILD, 'velto');
const OUTPUT = path.join(__dirname, 'output');
const HEIGHT = 800;

let display;
test.before(async () => {
  assert.ok(fs.existsSync(VELTO), `${VELTO} is missing: run scripts/build first`);
  display = await d.startDisplay(`1280x${HEIGHT}x24`);
});
test.after(async () => {
  if (display) await display.stop();
});

async function launch(t) {
  const later = d.cleanup(t);
  const home = d.newHome(display.display, later);
  later(await d.startCompositor(home.env));
  const app = await startAutomated(VELTO, home.env);
  later(() => app.stop());
  await d.waitForWindow(home.env, 'Velto');
  await app.page.settle();
  return { home, page: app.page };
}

const run = (page, fn, ...args) => page.execute(`return (${fn})(...arguments);`, args);

test('each settings tab fits or scrolls with its scrollbar, in light and dark', async (t) => {
  const { home, page } = await launch(t);
  for (const theme of ['light', 'dark']) {
    await run(page, (value) => {
      const input = document.getElementById(`appearanceControl-appearance-${value}`);
      input.checked = true;
      input.dispatchEvent(new Event('change', { bubbles: true }));
      openSettings('about');
    }, theme);
    for (const tab of ['drawing', 'files', 'app', 'about']) {
      const where = `${theme}, ${tab}`;
      await run(page, (key) => selectSettingsTab(key), tab);
      await d.until(`${where} settled`, () => run(page, settingsSettled), 30000);
      const view = await run(page, tabView);
      assert.equal(view.theme, theme, where);
      assert.ok(view.top >= 12 && view.bottom <= HEIGHT - 12, `${where}: window ${view.top}..${view.bottom} inside the page`);
      assert.deepEqual(view.hidden, [], `${where}: rows out of reach`);
      assert.equal(view.scrolls, view.overflow >= 8 ? 'auto' : 'hidden', where);
      const box = await run(page, () => {
        const r = settingsPanel.getBoundingClientRect();
        return [r.left, r.top, r.width, r.height].map(Math.round);
      });
      // The screen shows the page a few frames after its layout changes:
      // take the picture once two captures of the rectangle agree.
      const crop = ['-window', 'root', '-crop', `${box[2]}x${box[3]}+${box[0]}+${box[1]}`, '+repage', 'png:-'];
      const capture = () => execFileSync('import', crop, { env: home.env, stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 64 * 1024 * 1024 });
      let last = null;
      const shot = await d.until(`${where} painted`, () => {
        const png = capture();
        const steady = last && png.equals(last);
        last = png;
        return steady ? png : null;
      }, 30000, 150);
      fs.mkdirSync(OUTPUT, { recursive: true });
      fs.writeFileSync(path.join(OUTPUT, `settings-${theme}-${tab}.png`), shot);
    }
    await run(page, () => closeSettings());
  }
});

test('a drawing\'s bottom dimension line stays inside its Recent thumbnail', async (t) => {
  const { geometry, writer } = buildDxfEngine();
  const preview = createVeltoDxfPreview(geometry).parse(writer.dxf(smallDrawing(), { units: 'mm', includeDimensions: true }));
  assert.ok(preview.dimensionPath, 'the drawing has dimension lines');
  const { page } = await launch(t);
  const fit = await run(page, (picture) => {
    const thumb = recentThumbnail({ name: 'bracket.dxf', mode: '2d', preview: picture });
    document.body.appendChild(thumb);
    const frame = thumb.getBoundingClientRect();
    const lines = thumb.querySelector('.output-dimension-lines').getBoundingClientRect();
    thumb.remove();
    return { frame: [frame.top, frame.bottom, frame.left, frame.right], lines: [lines.top, lines.bottom, lines.left, lines.right] };
  }, preview);
  const [top, bottom, left, right] = fit.frame;
  assert.ok(fit.lines[0] >= top && fit.lines[1] <= bottom && fit.lines[2] >= left && fit.lines[3] <= right, JSON.stringify(fit));
});
