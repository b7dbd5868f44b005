// Read inside the page (headless Chromium or the program's WebKit view).
'use strict';

// True once the window's opening transition and the tabs' cross-fade are over.
function settingsSettled() {
  return settingsPanel.classList.contains('open') && getComputedStyle(settingsPanel).visibility === 'visible' &&
    settingsPanel.getAnimations({ subtree: true }).length === 0 && !settingsPanel.querySelector('.settings-tab-section.is-leaving');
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

module.exports = { settingsSettled, tabView };
