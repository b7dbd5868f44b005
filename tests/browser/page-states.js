// Puts the served page into the states the browser suites look at, through
// the page's own start-up and stage machine.
'use strict';

// The start-up mounts the Drawing controls and the tab strip itself; this
// only waits for the page to have done so.
async function mountSettingsControls(page) {
  await page.waitForFunction(() => typeof settingsTabs !== 'undefined' && settingsTabs !== null);
}

async function openToolbar(page) {
  await page.evaluate(() => setOpen(true));
  await settle(page);
}

async function openSettings(page, tab = 'drawing') {
  await page.evaluate((initialTab) => window.openSettings(initialTab), tab);
  await settle(page);
}

// Waits out the 280 ms window transitions and the tab glider.
async function settle(page, ms = 700) {
  await page.waitForTimeout(ms);
}

module.exports = { mountSettingsControls, openToolbar, openSettings, settle };
