'use strict';
// Every settings tab at the program window's height, in light and dark: the
// window stays inside the page, each tab's rows can be scrolled into view,
// and a tab that overflows scrolls with its thin scrollbar as the cue.
// Screenshots of each tab go to tests/browser/output/.
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const { serveDist, launchBrowser, outputFile, ALL_STANDINS } = require('./harness.js');
const { wiredPage } = require('./wiring-support.js');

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

// Waits until the window's opening transition and the tabs' cross-fade are over.
async function settled(page) {
  await page.waitForFunction(() => settingsPanel.classList.contains('open') &&
    getComputedStyle(settingsPanel).visibility === 'visible' &&
    settingsPanel.getAnimations({ subtree: true }).length === 0 &&
    !settingsPanel.querySelector('.settings-tab-section.is-leaving'));
}

// What the selected tab shows: its overflow, whether the pages area scrolls,
// its scrollbar and colours, and the rows left out of view at the bottom.
function tabView() {
  const pages = settingsPanel.querySelector('.settings-pages');
  const section = pages.querySelector('.settings-tab-section.is-active');
  const box = settingsPanel.getBoundingClientRect();
  const probe = document.createElement('span');
  probe.style.color = 'var(--velto-scrollbar)';
  pages.appendChild(probe);
  const thumb = getComputedStyle(probe).color;
  probe.remove();
  // Only as far as the user can scroll: not at all while the area does not scroll.
  if (getComputedStyle(pages).overflowY !== 'hidden') pages.scrollTop = pages.scrollHeight;
  const frame = pages.getBoundingClientRect();
  const visibleBottom = frame.top + pages.clientTop + pages.clientHeight;
  const hidden = Array.from(section.querySelectorAll('.settings-page-heading, .settings-card, .settings-row, .desktop-option'))
    .filter((row) => row.getClientRects().length && row.getBoundingClientRect().bottom > visibleBottom + 0.5)
    .map((row) => row.id || row.className);
  pages.scrollTop = 0;
  updateSettingsScrollCue();
  return {
    tab: activeSettingsTab,
    theme: document.documentElement.dataset.veltoTheme,
    top: box.top,
    bottom: box.bottom,
    overflow: section.scrollHeight - pages.clientHeight,
    scrolls: pages.style.overflowY,
    scrollbar: pages.offsetWidth - pages.clientWidth,
    scrollbarColor: getComputedStyle(pages).scrollbarColor,
    thumb,
    hidden,
  };
}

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
