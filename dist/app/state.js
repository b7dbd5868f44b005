// Stage machine of the page: the one writer of `stage` and `navigationEpoch`,
// the panel animations, the hint bubble, the orb's drop feedback and the
// status writer. Defines functions only; the page start-up declares the
// shared state and element globals they use.

// The one running open or close animation of each floating panel and of the
// result card; an animation's end handlers act only while it is still here.
const panelAnimations = new WeakMap();

const STAGE_PANEL_EASING = 'cubic-bezier(0.22, 1, 0.36, 1)';
const STAGE_PANEL_MS = 260;
const STAGE_PANEL_HIDDEN = 'translateY(-6px) scale(0.96)';
const STAGE_HINT_MS = 3500;
const STAGE_IDLE_LABEL = 'Choose image; right-click for menu or drop an image here';
const STAGE_EXPANDED = ['toolbar', 'choosing', 'settings', 'recent'];

function setStage(next) {
  navigationEpoch += 1;
  stage = next;
  if (next === 'loading') resetImageDragFeedback();
  assistant.dataset.stage = next;
  const docked = [[toolbar, 'toolbar', 'open'], [choicePanel, 'choosing', 'choosing'], [settingsPanel, 'settings', 'settings-open']];
  for (const [panel, own, className] of docked) {
    const open = next === own;
    assistant.classList.toggle(className, open);
    panel.setAttribute('aria-hidden', open ? 'false' : 'true');
    panel.inert = !open;
    if (!open && panel !== settingsPanel) panel.style.removeProperty('max-height');
  }
  settingsPanel.classList.toggle('open', next === 'settings');
  // Order matters: leaving `loading` for `utility` starts the loading panel's
  // fade before the dialog opens, which then waits for it.
  setFloatingPanelOpen(recentPanel, next === 'recent');
  setFloatingPanelOpen(loadingPanel, next === 'loading');
  setFloatingPanelOpen(document.getElementById('utilityPanel'), next === 'utility');
  setResultOpen(next === 'ready');
  orb.setAttribute('aria-expanded', STAGE_EXPANDED.includes(next) ? 'true' : 'false');
  orb.setAttribute('aria-label', next === 'loading' ? 'Velto is preparing a drawing' : next === 'idle' ? STAGE_IDLE_LABEL : 'Close Velto panel');
  queueLensUpdate();
  requestAnimationFrame(() => positionPanels(true));
}

function setOpen(open) {
  setStage(open ? 'toolbar' : 'idle');
  queueLensUpdate();
  if (!open) orb.focus();
}

function closeChoice(focusOrb = true) {
  pendingName = '';
  setStage('idle');
  queueLensUpdate();
  if (focusOrb) orb.focus();
}

function canAnimate(el) {
  return typeof el.animate === 'function';
}

// Without a compositor (the shell marks the root so) the window shows only
// what the page paints at least half opaque: a panel fading in or out
// would show its text without its glass. There panels open with their
// movement and scale alone and close at once.
function panelsFade() {
  return !document.documentElement.classList.contains('velto-no-compositor');
}

// A keyframe of an opening: its opacity only where panels fade.
function panelFrame(opacity, transform) {
  return panelsFade() ? { opacity, transform } : { transform };
}

// Registers `animation` for `panel`; `onFinish`/`onCancel` run only while it
// is still the registered one.
function registerPanelAnimation(panel, animation, onFinish, onCancel) {
  panelAnimations.set(panel, animation);
  animation.addEventListener('finish', () => {
    if (panelAnimations.get(panel) !== animation) return;
    panelAnimations.delete(panel);
    if (onFinish) onFinish();
  });
  animation.addEventListener('cancel', () => {
    if (panelAnimations.get(panel) !== animation) return;
    panelAnimations.delete(panel);
    if (onCancel) onCancel();
  });
}

function dropPanelAnimation(panel) {
  const running = panelAnimations.get(panel);
  if (!running) return;
  panelAnimations.delete(panel);
  running.cancel();
}

function clearDrawingPreview(panel) {
  if (panel.id === 'utilityPanel' && window.VeltoOutputPreview) VeltoOutputPreview.clear();
}

// Where a closing animation starts: what is on screen now.
function currentLook(panel) {
  const style = getComputedStyle(panel);
  const opacity = parseFloat(style.opacity);
  return {
    opacity: Number.isNaN(opacity) ? 1 : opacity,
    transform: !style.transform || style.transform === 'none' ? 'scale(1)' : style.transform,
  };
}

function setFloatingPanelOpen(panel, open) {
  if (!panel) return;
  const wasOpen = !panel.hidden && !panel.classList.contains('is-leaving');
  const registered = panelAnimations.get(panel);
  if (open) {
    dropPanelAnimation(panel);
    panel.classList.remove('is-leaving');
    panel.hidden = false;
    panel.inert = false;
    positionPanels(false);
    if (wasOpen || !canAnimate(panel)) return;
    const waitForLoading = panel.id === 'utilityPanel' && loadingPanel.classList.contains('is-leaving');
    const opening = panel.animate([
      panelFrame(0, STAGE_PANEL_HIDDEN),
      panelFrame(1, 'translateY(0) scale(1)'),
    ], { duration: STAGE_PANEL_MS, easing: STAGE_PANEL_EASING, fill: 'backwards', delay: waitForLoading ? 90 : 0 });
    registerPanelAnimation(panel, opening);
    return;
  }
  panel.inert = true;
  if (panel.hidden) return;
  if (!canAnimate(panel) || !panelsFade()) {
    dropPanelAnimation(panel);
    panel.classList.remove('is-leaving');
    panel.hidden = true;
    clearDrawingPreview(panel);
    return;
  }
  if (panel.classList.contains('is-leaving') && registered) return;
  const from = currentLook(panel);
  dropPanelAnimation(panel);
  panel.classList.add('is-leaving');
  const closing = panel.animate([from, { opacity: 0, transform: STAGE_PANEL_HIDDEN }], { duration: STAGE_PANEL_MS, easing: STAGE_PANEL_EASING });
  registerPanelAnimation(panel, closing, () => {
    panel.classList.remove('is-leaving');
    panel.hidden = true;
    clearDrawingPreview(panel);
    syncNativeHitRegions();
  }, () => panel.classList.remove('is-leaving'));
}

function setResultOpen(open) {
  if (!result) return;
  const wasOpen = result.classList.contains('show') && !result.classList.contains('is-leaving');
  if (open) {
    dropPanelAnimation(result);
    result.classList.remove('is-leaving');
    result.classList.add('show');
    if (wasOpen || !canAnimate(result)) return;
    const opening = result.animate([
      panelFrame(0, 'scale(0.96)'),
      panelFrame(1, 'scale(1)'),
    ], { duration: STAGE_PANEL_MS, easing: STAGE_PANEL_EASING, fill: 'backwards' });
    registerPanelAnimation(result, opening);
    return;
  }
  // Closed already, or its closing animation runs (it removed `show`).
  if (!result.classList.contains('show')) return;
  if (!canAnimate(result) || !panelsFade()) {
    dropPanelAnimation(result);
    result.classList.remove('show', 'is-leaving');
    return;
  }
  const from = currentLook(result);
  dropPanelAnimation(result);
  result.classList.remove('show');
  result.classList.add('is-leaving');
  const closing = result.animate([from, { opacity: 0, transform: 'scale(0.96)' }], { duration: STAGE_PANEL_MS, easing: STAGE_PANEL_EASING });
  registerPanelAnimation(result, closing, () => {
    result.classList.remove('is-leaving');
    syncNativeHitRegions();
  }, () => result.classList.remove('is-leaving'));
}

// ---- Hint bubble ----------------------------------------------------------

function message(value) {
  hint.textContent = value;
  hint.classList.add('show');
  positionMessage();
  syncNativeHitRegions();
  clearTimeout(hintTimer);
  hintTimer = setTimeout(() => {
    hintTimer = null;
    hint.classList.remove('show');
    syncNativeHitRegions();
  }, STAGE_HINT_MS);
}

function boxesOverlap(a, b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
}

function positionMessage() {
  if (!hint.classList.contains('show')) return;
  hint.style.position = 'fixed';
  // Measured where it stood, a bubble near the right edge would keep the
  // narrow width it had there: the page's full width is its room.
  hint.style.left = '0px';
  hint.style.top = '0px';
  const width = hint.offsetWidth;
  const height = hint.offsetHeight;
  const pageWidth = window.innerWidth;
  const pageHeight = window.innerHeight;
  const orbBox = orb.getBoundingClientRect();
  let left = Math.max(8, Math.min(orbBox.left + orbBox.width / 2 - width / 2, pageWidth - width - 8));
  let top = orbBox.top - height - 10 >= 8 ? orbBox.top - height - 10 : orbBox.bottom + 10;
  const panel = activeNativePanel();
  if (panel && !panel.hidden) {
    const p = surfaceBounds(panel);
    const panelBox = { left: p.left, top: p.top, width: p.width, height: p.height };
    if (boxesOverlap({ left, top, width, height }, panelBox)) {
      const sideTop = Math.max(8, p.top);
      const candidates = [
        [left, p.top + p.height + 10],
        [left, p.top - height - 10],
        [p.left + p.width + 10, sideTop],
        [p.left - width - 10, sideTop],
      ];
      const fits = ([l, t]) => l >= 8 && t >= 8 && l + width <= pageWidth - 8 && t + height <= pageHeight - 8 &&
        !boxesOverlap({ left: l, top: t, width, height }, orbBox);
      const found = candidates.find(fits);
      if (found) [left, top] = found;
    }
  }
  left = Math.max(8, Math.min(left, pageWidth - width - 8));
  top = Math.max(8, Math.min(top, pageHeight - height - 8));
  hint.style.left = `${left}px`;
  hint.style.top = `${top}px`;
}

// ---- Drop feedback and status lines ------------------------------------------

function setDropFeedback(active) {
  const on = Boolean(active) && stage !== 'loading';
  orb.classList.toggle('dragging', on);
  let label = STAGE_IDLE_LABEL;
  if (on) label = 'Drop image on Velto';
  else if (stage === 'loading') label = 'Velto is preparing a drawing';
  else if (stage === 'choosing') label = 'Close output choice';
  else if (stage === 'settings') label = 'Close settings';
  else if (stage !== 'idle') label = 'Close Velto panel';
  orb.setAttribute('aria-label', label);
}

function showSaveState(el, state, text) {
  if (window.VeltoControls && typeof VeltoControls.setStatus === 'function') VeltoControls.setStatus(el, state, text);
}
