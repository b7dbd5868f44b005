// Settings window: placement beside the orb, staying inside the page, moves
// by pointer and keyboard, the stored position, tabs, the scroll cue, the
// Tab-key cycle and the entry focus. Functions only (plus the tab control
// and the selected tab); the page start-up declares `settingsMoved`,
// `settingsDrag` and `settingsHandle` and installs the listeners.

let settingsTabs = null;
let activeSettingsTab = 'drawing';

const SETTINGS_EDGE = 12;
const SETTINGS_GAP = 12;
const SETTINGS_CUE_PX = 8;
const SETTINGS_POSITION_KEY = 'sarn-settings-position';

function openSettings(initialTab = 'drawing') {
  setStage('settings');
  selectSettingsTab(initialTab);
  sizeSettingsToViewport();
  orb.setAttribute('aria-expanded', 'true');
  orb.setAttribute('aria-label', 'Close settings');
  if (!settingsMoved) defaultSettingsPosition();
  keepSettingsInView(true);
  focusWhenVisible(() => focusSettingsEntry(), settingsPanel);
  requestAnimationFrame(updateSettingsScrollCue);
}

function closeSettings(focusOrb = true) {
  setStage('idle');
  queueLensUpdate();
  if (focusOrb) orb.focus();
}

function selectSettingsTab(tabId = 'drawing', { focusTab = false } = {}) {
  if (settingsTabs) {
    activeSettingsTab = settingsTabs.select(tabId, { focusTab });
    return;
  }
  onSettingsTabSelected(tabId);
}

function onSettingsTabSelected(validTab) {
  activeSettingsTab = validTab;
  const pages = settingsPanel.querySelector('.settings-pages');
  if (pages) pages.scrollTop = 0;
  if ((validTab === 'about' || validTab === 'app') && typeof window.VeltoAboutRefresh === 'function') {
    window.VeltoAboutRefresh();
  }
  // A tab taller than the last one may reach past the page when the user placed the window.
  if (settingsPanel.classList.contains('open')) keepSettingsInView();
  updateSettingsScrollCue();
  queueLensUpdate();
}

// Left and top as laid out, without the opening transition's transform.
function settingsPlace() {
  const style = getComputedStyle(settingsPanel);
  return { left: parseFloat(style.left) || 0, top: parseFloat(style.top) || 0 };
}

function placeSettings(left, top) {
  settingsPanel.style.left = `${left}px`;
  settingsPanel.style.top = `${top}px`;
}

function clampPanelPoint(left, top, width, height) {
  return {
    left: Math.max(SETTINGS_EDGE, Math.min(left, window.innerWidth - width - SETTINGS_EDGE)),
    top: Math.max(SETTINGS_EDGE, Math.min(top, window.innerHeight - height - SETTINGS_EDGE)),
  };
}

function keepSettingsInView(refreshBackdrop = false) {
  const place = settingsPlace();
  const point = clampPanelPoint(place.left, place.top, settingsPanel.offsetWidth, settingsPanel.offsetHeight);
  placeSettings(point.left, point.top);
  queueLensUpdate();
  syncNativeHitRegions(refreshBackdrop);
}

function sizeSettingsToViewport() {
  settingsPanel.style.removeProperty('height');
  settingsPanel.style.removeProperty('max-height');
  updateSettingsScrollCue();
}

// The orb's rectangle without its own hover and press transforms.
function restingOrbBounds() {
  const box = assistant.getBoundingClientRect();
  const left = box.left + orb.offsetLeft;
  const top = box.top + orb.offsetTop;
  const width = orb.offsetWidth;
  const height = orb.offsetHeight;
  return { left, top, width, height, right: left + width, bottom: top + height };
}

function settingsBottomInset() {
  return nativeShell ? 12 : 56;
}

// The window's height with its tallest tab: every section laid out at once,
// unseen, for one measurement (no frame is drawn in between). Whole pixels
// upward, so that a cap at this height never cuts a fraction off.
function tallestSettingsHeight() {
  const stage = settingsPanel.querySelector('.settings-tab-stage');
  if (stage) stage.classList.add('is-measuring');
  const height = Math.ceil(parseFloat(getComputedStyle(settingsPanel).height) || settingsPanel.offsetHeight);
  if (stage) stage.classList.remove('is-measuring');
  return height;
}

// The place is made for the tallest tab, so that switching tabs neither cuts
// a taller one off nor moves the window: only its height follows the tab.
function defaultSettingsPosition() {
  settingsPanel.style.removeProperty('height');
  settingsPanel.style.removeProperty('max-height');
  const width = settingsPanel.offsetWidth;
  const pageWidth = window.innerWidth;
  const pageHeight = window.innerHeight;
  const inset = settingsBottomInset();
  const budget = Math.max(200, pageHeight - SETTINGS_EDGE - inset);
  const natural = Math.min(tallestSettingsHeight(), budget);
  const o = restingOrbBounds();
  const below = pageHeight - inset - o.bottom - SETTINGS_GAP;
  const above = o.top - SETTINGS_GAP - SETTINGS_EDGE;
  const right = pageWidth - SETTINGS_EDGE - o.right - SETTINGS_GAP;
  const left = o.left - SETTINGS_GAP - SETTINGS_EDGE;
  const centredLeft = o.left + o.width / 2 - width / 2;
  let height = natural;
  let x;
  let y;
  if (natural <= below || natural <= above) {
    x = centredLeft;
    y = natural <= below ? o.bottom + SETTINGS_GAP : o.top - height - SETTINGS_GAP;
  } else if (width <= right || width <= left) {
    x = width <= right && right >= left ? o.right + SETTINGS_GAP : o.left - width - SETTINGS_GAP;
    y = o.top + o.height / 2 - height / 2;
  } else {
    const down = below >= above;
    height = Math.max(1, Math.min(natural, down ? below : above));
    x = centredLeft;
    y = down ? o.bottom + SETTINGS_GAP : o.top - height - SETTINGS_GAP;
  }
  settingsPanel.style.maxHeight = `${height}px`;
  const point = clampPanelPoint(x, y, width, height);
  placeSettings(point.left, point.top);
}

function updateSettingsScrollCue() {
  const pages = settingsPanel.querySelector('.settings-pages');
  const cue = document.getElementById('settingsScrollCue');
  if (!pages || !cue) return;
  const section = pages.querySelector('.settings-tab-section.is-active') || pages;
  const overflow = section.scrollHeight - pages.clientHeight;
  if (overflow < SETTINGS_CUE_PX) {
    pages.style.overflowY = 'hidden';
    cue.style.display = 'none';
    cue.style.visibility = 'hidden';
    return;
  }
  pages.style.overflowY = 'auto';
  cue.style.display = '';
  cue.style.visibility = overflow - pages.scrollTop >= SETTINGS_CUE_PX ? 'visible' : 'hidden';
}

function rememberSettingsPosition() {
  if (!settingsMoved) return;
  const box = settingsPanel.getBoundingClientRect();
  try {
    localStorage.setItem(SETTINGS_POSITION_KEY, JSON.stringify({ left: Math.round(box.left), top: Math.round(box.top) }));
  } catch (error) {
    // The place is then kept for this run only.
  }
}

// A stored place is applied as it is; the next opening pulls it into the page.
function restoreSettingsPosition() {
  let stored = null;
  try {
    stored = JSON.parse(localStorage.getItem(SETTINGS_POSITION_KEY));
  } catch (error) {
    return;
  }
  if (!stored || !Number.isFinite(stored.left) || !Number.isFinite(stored.top)) return;
  placeSettings(stored.left, stored.top);
  settingsMoved = true;
}

function focusSettingsEntry(tabId = activeSettingsTab) {
  if (tabId === 'drawing') {
    if (outputControl) outputControl.focus();
    return;
  }
  const tab = Array.from(settingsPanel.querySelectorAll('.settings-tab-btn'))
    .find((button) => button.dataset.settingsTab === tabId);
  if (tab) tab.focus();
}

// A hidden window cannot take the focus: wait until it is visible.
function focusWhenVisible(focus, panel, frames = 40) {
  if (getComputedStyle(panel).visibility === 'visible') {
    focus();
    return;
  }
  if (frames <= 1) return;
  requestAnimationFrame(() => focusWhenVisible(focus, panel, frames - 1));
}

// ---- Moving ------------------------------------------------------------------

function startSettingsDrag(event) {
  if (event.button !== 0 || event.target.closest('button')) return;
  const place = settingsPlace();
  settingsDrag = { pointerId: event.pointerId, x: event.clientX, y: event.clientY, left: place.left, top: place.top };
  settingsHandle.setPointerCapture(event.pointerId);
}

function moveSettingsDrag(event) {
  if (!settingsDrag || event.pointerId !== settingsDrag.pointerId) return;
  if (!(event.buttons & 1)) {
    endSettingsDrag(event);
    return;
  }
  settingsMoved = true;
  const point = clampPanelPoint(settingsDrag.left + event.clientX - settingsDrag.x, settingsDrag.top + event.clientY - settingsDrag.y,
    settingsPanel.offsetWidth, settingsPanel.offsetHeight);
  placeSettings(point.left, point.top);
  queueLensUpdate();
}

function endSettingsDrag(event) {
  if (!settingsDrag || event.pointerId !== settingsDrag.pointerId) return;
  settingsDrag = null;
  rememberSettingsPosition();
  syncNativeHitRegions(true);
}

const SETTINGS_ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

// Alt+M anywhere while the window is open puts the focus on its header.
function onSettingsShortcut(event) {
  if (stage !== 'settings' || !event.altKey || event.ctrlKey || event.metaKey) return;
  if (event.key !== 'm' && event.key !== 'M') return;
  event.preventDefault();
  settingsHandle.focus();
}

function onSettingsHandleKey(event) {
  const arrow = SETTINGS_ARROWS[event.key];
  if (!arrow || document.activeElement !== settingsHandle) return;
  event.preventDefault();
  settingsMoved = true;
  const step = event.shiftKey ? 24 : 8;
  const place = settingsPlace();
  placeSettings(place.left + arrow[0] * step, place.top + arrow[1] * step);
  keepSettingsInView(true);
  rememberSettingsPosition();
}

function onSettingsResize() {
  if (!settingsPanel.classList.contains('open')) return;
  sizeSettingsToViewport();
  if (!settingsMoved) defaultSettingsPosition();
  keepSettingsInView(true);
  requestAnimationFrame(updateSettingsScrollCue);
}

// ---- Tab-key cycle -------------------------------------------------------------

function isSettingsCandidate(el) {
  if (el.tabIndex < 0 || el.disabled || el.closest('[inert]') || !el.getClientRects().length) return false;
  if (el.type !== 'radio' || el.checked || !el.name) return true;
  const group = Array.from(settingsPanel.querySelectorAll('input[type="radio"]')).filter((other) => other.name === el.name);
  return !group.some((other) => other.checked);
}

function settingsFocusCandidates() {
  return Array.from(settingsPanel.querySelectorAll('button, input, [tabindex]')).filter(isSettingsCandidate);
}

function cycleSettingsFocus(event) {
  if (event.key !== 'Tab' || !assistant.classList.contains('settings-open')) return;
  const candidates = settingsFocusCandidates();
  if (!candidates.length) return;
  const first = candidates[0];
  const last = candidates[candidates.length - 1];
  const active = document.activeElement;
  let target = null;
  if (!settingsPanel.contains(active)) target = first;
  else if (event.shiftKey && active === first) target = last;
  else if (!event.shiftKey && active === last) target = first;
  if (!target) return;
  event.preventDefault();
  target.focus();
}
