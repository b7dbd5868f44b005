// Puts the served page into the states the browser suites look at. Until the
// page start-up and stage machine are in dist/, these stand in for them with
// the same classes and attributes; once they are, their own functions run.
'use strict';

// Mounts the Drawing controls and the tab strip the way the start-up does.
async function mountSettingsControls(page) {
  await page.evaluate(() => {
    const mount = (id, name, options, value) => {
      const host = document.getElementById(id);
      if (host.children.length) return;
      VeltoControls.mountChoiceControl(host, { name, options, value, onChange() {} });
    };
    mount('outputControl', 'output', [
      { key: 'ask', label: 'Ask' }, { key: '2d', label: '2D' }, { key: '3d', label: '3D' }, { key: 'both', label: 'Both' },
    ], 'ask');
    mount('unitsControl', 'units', ['m', 'cm', 'mm', 'in'].map((key) => ({ key, label: key })), 'm');
    mount('dimensionsControl', 'dimensions', [{ key: 'off', label: 'Off' }, { key: 'on', label: 'On' }], 'on');
    const hint = document.getElementById('outputHint');
    if (!hint.textContent) hint.textContent = 'Ask whether to create 2D or 3D.';
    if (!window.__veltoTestTabs && typeof settingsTabs === 'undefined') {
      window.__veltoTestTabs = VeltoControls.mountTabs(document.querySelector('.settings-tabs'), { defaultTab: 'drawing' });
    }
  });
}

async function openToolbar(page) {
  await page.evaluate(() => {
    if (typeof setOpen === 'function') {
      setOpen(true);
      return;
    }
    const assistant = document.getElementById('assistant');
    const toolbar = document.getElementById('toolbar');
    const orb = document.getElementById('orb');
    assistant.classList.add('open');
    toolbar.setAttribute('aria-hidden', 'false');
    toolbar.inert = false;
    orb.setAttribute('aria-expanded', 'true');
    orb.setAttribute('aria-label', 'Close Velto panel');
    const box = orb.getBoundingClientRect();
    const inset = document.documentElement.classList.contains('velto-native') ? 12 : 56;
    const place = VeltoControls.panelPosition(box, { width: toolbar.offsetWidth, height: toolbar.scrollHeight + 2 },
      { width: innerWidth, height: innerHeight, bottomInset: inset });
    toolbar.style.left = `${place.left}px`;
    toolbar.style.top = `${place.top}px`;
    toolbar.style.maxHeight = `${place.maxHeight}px`;
    toolbar.dataset.side = place.up ? 'above' : 'below';
  });
  await settle(page);
}

async function openSettings(page, tab = 'drawing') {
  await mountSettingsControls(page);
  await page.evaluate((initialTab) => {
    if (typeof openSettings === 'function') {
      openSettings(initialTab);
      return;
    }
    const assistant = document.getElementById('assistant');
    const panel = document.getElementById('settingsPanel');
    assistant.classList.add('settings-open');
    panel.classList.add('open');
    panel.setAttribute('aria-hidden', 'false');
    panel.inert = false;
    document.getElementById('orb').setAttribute('aria-expanded', 'true');
    window.__veltoTestTabs.select(initialTab);
    // The default placement beside the orb: below, above, right, left, else the larger side.
    const orb = document.getElementById('orb').getBoundingClientRect();
    const inset = document.documentElement.classList.contains('velto-native') ? 12 : 56;
    const width = panel.offsetWidth;
    const height = Math.min(panel.offsetHeight, Math.max(200, innerHeight - 12 - inset));
    const below = innerHeight - inset - orb.bottom - 12;
    const above = orb.top - 24;
    const right = innerWidth - 12 - orb.right - 12;
    const left = orb.left - 24;
    let x = orb.left + orb.width / 2 - width / 2;
    let y;
    if (height <= below) y = orb.bottom + 12;
    else if (height <= above) y = orb.top - height - 12;
    else if (width <= right || width <= left) {
      x = width <= right && right >= left ? orb.right + 12 : orb.left - width - 12;
      y = orb.top + orb.height / 2 - height / 2;
    } else {
      y = below >= above ? orb.bottom + 12 : orb.top - Math.min(height, above) - 12;
      panel.style.maxHeight = `${Math.max(1, Math.min(height, Math.max(below, above)))}px`;
    }
    const clamp = (v, hi) => Math.max(12, Math.min(v, hi - 12));
    panel.style.left = `${clamp(x, innerWidth - width)}px`;
    panel.style.top = `${clamp(y, innerHeight - panel.offsetHeight)}px`;
  }, tab);
  await settle(page);
}

// Waits out the 280 ms window transitions and the tab glider.
async function settle(page, ms = 700) {
  await page.waitForTimeout(ms);
}

module.exports = { mountSettingsControls, openToolbar, openSettings, settle };
