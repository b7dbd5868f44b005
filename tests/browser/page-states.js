// Puts the served page into the states the browser suites look at, through
// the page's own start-up and stage machine, and waits for the page to come
// to rest.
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

// Lets `count` animation frames pass in the page.
function frames(page, count = 1) {
  return page.evaluate((n) => new Promise((resolve) => {
    const step = (left) => (left ? requestAnimationFrame(() => step(left - 1)) : resolve());
    step(n);
  }), count);
}

// True once the page is at rest: every transition and animation that ends
// has ended (endless ones, the loader's sway and shimmer, never do), and
// each tab glider sits on its selected tab.
function atRest() {
  const running = document.getAnimations().filter((animation) => animation.playState === 'running' &&
    animation.effect && animation.effect.getComputedTiming().endTime !== Infinity);
  if (running.length) return false;
  return Array.from(document.querySelectorAll('.velto-tab-glider')).every((glider) => {
    const list = glider.closest('[role="tablist"]') || glider.parentElement;
    const tab = list && list.querySelector('[role="tab"][aria-selected="true"]');
    return !tab || !tab.offsetWidth ||
      glider.style.transform === `translate3d(${tab.offsetLeft}px, ${tab.offsetTop}px, 0px)`;
  });
}

// Waits until the page is at rest and stays so over two more frames. The
// first frames let work queued for the next frame (placements, media query
// listeners) start its transitions; the last ones let the end handlers of
// what finished run, which may start something new.
async function settle(page, timeout = 30000) {
  const end = Date.now() + timeout;
  await frames(page, 2);
  for (;;) {
    await page.waitForFunction(atRest, null, { timeout: Math.max(1, end - Date.now()) });
    await frames(page, 2);
    if (await page.evaluate(atRest)) return;
  }
}

// For a check that something does not happen: lets `ms` pass on the page's
// own clock, however late the page runs.
function pageTime(page, ms) {
  return page.evaluate((n) => new Promise((resolve) => setTimeout(resolve, n)), ms);
}

module.exports = { mountSettingsControls, openToolbar, openSettings, frames, settle, pageTime };
