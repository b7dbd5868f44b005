'use strict';
// Every settings tab at the program window's height, in light and dark: the
// window stays inside the page, each tab's rows can be scrolled into view,
// and a tab that overflows scrolls with its thin scrollbar as the cue.
// Screenshots of each tab go to tests/browser/output/.
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const { serveDist, launchBrowser, outputFile, ALL_STANDINS } = require('./harness.js');
const { wiredPage } = require('./wiring-support.js');
const { settingsSettled, tabView } = require('./settings-view.js');

const env = {};
before(async () => {
  env.server = await serveDist(undefined, { standins: ALL_STANDINS });
  env.chrome = await launchBrowser({ scrollbars: true });
});
after(async () => {
  if (env.chrome) await env.chrome.close();
  if (env.server) await env.server.close();
});

// Opened on the shortest tab first, so a height kept from it would cut the others.
const TAB_ORDER = ['drawing', 'files', 'app', 'about'];

const settled = (page) => page.waitForFunction(settingsSettled);

test('each tab fits or scrolls with its cue, at two window heights, in light and dark', async () => {
  for (const height of [800, 420]) {
    for (const theme of ['light', 'dark']) {
      const w = await wiredPage(env, { viewport: { width: 1280, height }, storage: { 'velto-appearance': theme } });
      await w.page.evaluate(() => openSettings('about'));
      const overflowing = [];
      for (const tab of TAB_ORDER) {
        const where = `${height} px, ${theme}, ${tab}`;
        await w.page.click(`#tab-${tab}`);
        await settled(w.page);
        const view = await w.page.evaluate(tabView);
        assert.strictEqual(view.tab, tab, where);
        assert.strictEqual(view.theme, theme, where);
        assert.ok(view.top >= 12 && view.bottom <= height - 12, `${where}: window ${view.top}..${view.bottom} inside the page`);
        assert.deepStrictEqual(view.hidden, [], `${where}: rows out of reach`);
        if (view.overflow >= 8) {
          overflowing.push(tab);
          assert.strictEqual(view.scrolls, 'auto', where);
          assert.ok(view.scrollbar > 0, `${where}: the scrollbar shows`);
          assert.ok(view.scrollbarColor.startsWith(view.thumb), `${where}: thumb ${view.scrollbarColor} in ${view.thumb}`);
        } else {
          assert.strictEqual(view.scrolls, 'hidden', where);
          assert.strictEqual(view.scrollbar, 0, where);
        }
        await w.page.locator('#settingsPanel').screenshot({ path: outputFile(`settings-${height}-${theme}-${tab}.png`) });
      }
      // The tall page needs no scrolling; on the short one every tab but About does.
      assert.deepStrictEqual(overflowing, height === 800 ? [] : ['drawing', 'files', 'app'], `${height} px, ${theme}`);
      await w.close();
    }
  }
});

test('a tab taller than the one the window opened on is shown whole, without moving the window', async () => {
  const w = await wiredPage(env, { viewport: { width: 1280, height: 800 } });
  await w.page.evaluate(() => openSettings());
  await settled(w.page);
  const corner = () => w.page.evaluate(() => {
    const box = settingsPanel.getBoundingClientRect();
    return { left: box.left, top: box.top };
  });
  const start = await corner();
  for (const tab of ['files', 'about', 'files']) {
    await w.page.click(`#tab-${tab}`);
    await settled(w.page);
    const view = await w.page.evaluate(tabView);
    assert.deepStrictEqual([view.hidden, view.scrolls], [[], 'hidden'], tab);
    assert.deepStrictEqual(await corner(), start, tab);
  }
  // The 3ds Max card, the last of the tab, lies inside the pages area.
  const inside = await w.page.evaluate(() => {
    const card = document.getElementById('maxPluginRow').closest('.settings-card').getBoundingClientRect();
    return card.bottom <= settingsPanel.querySelector('.settings-pages').getBoundingClientRect().bottom;
  });
  assert.ok(inside);
  await w.close();
});
