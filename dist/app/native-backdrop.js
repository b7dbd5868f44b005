// Places the current stage's panel beside the orb and tells the desktop
// program which parts of its full-screen window take the mouse (the orb and
// the open panels; clicks anywhere else reach the desktop below). Also holds
// the backdrop hooks of the glass surfaces, which stay frosted here and so
// never capture the screen. Defines functions only; the page start-up
// declares the state they use (`stage`, `nativeShell`, the frame counters).

// Panel element id of each stage; "idle" has none.
const NATIVE_STAGE_PANELS = {
  toolbar: 'toolbar',
  choosing: 'choicePanel',
  settings: 'settingsPanel',
  ready: 'result',
  utility: 'utilityPanel',
  recent: 'recentPanel',
  loading: 'loadingPanel',
};

// Surfaces that stay interactive whenever they are visible, even when
// another stage owns the orb.
const NATIVE_DOCKED_PANELS = ['toolbar', 'choicePanel', 'settingsPanel'];

// Gap between the orb and a panel, and the page edge kept free at the
// bottom (the taskbar inset of the demonstration desktop outside the program).
const NATIVE_PANEL_GAP = 8;
const NATIVE_PANEL_INSET = 12;
const BROWSER_PANEL_INSET = 56;

function activeNativePanel() {
  const id = Object.prototype.hasOwnProperty.call(NATIVE_STAGE_PANELS, stage) ? NATIVE_STAGE_PANELS[stage] : null;
  return id ? document.getElementById(id) : null;
}

// The layout box (unaffected by the open/close transforms) of a surface.
// The toolbar and the chooser scroll inside their maximum height, so their
// full content height counts up to that cap.
function surfaceBounds(element) {
  if (element.id !== 'hint' && element.id !== 'orb' && element.offsetWidth > 0) {
    const left = element.offsetLeft;
    const top = element.offsetTop;
    const width = element.offsetWidth;
    let height = element.offsetHeight;
    if (element.id === 'toolbar' || element.id === 'choicePanel') {
      const cap = parseFloat(element.style.maxHeight);
      const limit = Number.isFinite(cap) ? cap : Infinity;
      height = Math.min(limit, Math.max(element.offsetHeight, element.scrollHeight + 2));
    }
    if (height > 0) return { left, top, width, height, right: left + width, bottom: top + height };
  }
  return element.getBoundingClientRect();
}

// One region over the whole page: the window then takes every mouse event
// (used while the orb is dragged, so the pointer is never lost to the desktop).
function wholeWindowHitRegion() {
  return { kind: 'roundRect', left: 0, top: 0, width: innerWidth, height: innerHeight, radius: 0 };
}

function surfaceHitRegion(element) {
  if (!element || element.hidden) return null;
  const box = surfaceBounds(element);
  if (!(box.width >= 1 && box.height >= 1)) return null;
  const isOrb = element.id === 'orb';
  let radius = box.width / 2;
  if (!isOrb) {
    radius = parseFloat(getComputedStyle(element).borderRadius);
    if (!(radius > 0)) radius = 17;
  }
  return { kind: isOrb ? 'circle' : 'roundRect', left: box.left, top: box.top, width: box.width, height: box.height, radius };
}

function collectNativeHitRegions() {
  const active = activeNativePanel();
  const surfaces = [document.getElementById('orb'), active];
  for (const id of NATIVE_DOCKED_PANELS) {
    const panel = document.getElementById(id);
    if (panel && panel !== active && getComputedStyle(panel).visibility === 'visible') surfaces.push(panel);
  }
  const bubble = document.getElementById('hint');
  if (bubble && bubble.classList.contains('show')) {
    positionMessage();
    surfaces.push(bubble);
  }
  return surfaces.map(surfaceHitRegion).filter(Boolean);
}

// While the orb is dragged: the whole page first, which takes every mouse
// event, then the surfaces themselves, which a desktop without a
// compositor keeps showing (only they are drawn) as the orb moves.
function dragHitRegions() {
  return [wholeWindowHitRegion()].concat(collectNativeHitRegions());
}

function buildNativeHitRegions() {
  const orbElement = document.getElementById('orb');
  if (orbElement && orbElement.classList.contains('moving')) {
    VeltoNative.setHitRegions(dragHitRegions());
    nativeRegionRefreshPending = false;
    return;
  }
  VeltoNative.setHitRegions(collectNativeHitRegions());
  if (nativeRegionRefreshPending) {
    nativeRegionRefreshPending = false;
    queueNativeBackdropRefresh();
  }
}

// Builds at most once per animation frame; a backdrop refresh asked for by
// any call in between is done after that build.
function syncNativeHitRegions(refreshBackdrop = false) {
  if (!nativeShell) return;
  if (refreshBackdrop) nativeRegionRefreshPending = true;
  if (nativeRegionFrame) return;
  nativeRegionFrame = requestAnimationFrame(() => {
    nativeRegionFrame = 0;
    buildNativeHitRegions();
  });
}

function positionPanels(refreshBackdrop = false) {
  const anchor = document.getElementById('orb').getBoundingClientRect();
  const panel = stage === 'settings' ? null : activeNativePanel();
  if (!panel) {
    syncNativeHitRegions(refreshBackdrop);
    return;
  }
  const place = VeltoControls.panelPosition(
    anchor,
    { width: panel.offsetWidth, height: panel.scrollHeight + 2 },
    { width: innerWidth, height: innerHeight, bottomInset: nativeShell ? NATIVE_PANEL_INSET : BROWSER_PANEL_INSET },
  );
  panel.style.left = `${Math.round(place.left)}px`;
  if (place.up) {
    // Anchored by its bottom edge, so a change of height never moves it off the orb.
    panel.style.top = 'auto';
    panel.style.bottom = `${Math.round(innerHeight - anchor.top + NATIVE_PANEL_GAP)}px`;
  } else {
    panel.style.top = `${Math.round(place.top)}px`;
    panel.style.bottom = 'auto';
  }
  panel.style.maxHeight = `${place.maxHeight}px`;
  panel.dataset.side = place.up ? 'above' : 'below';
  syncNativeHitRegions(refreshBackdrop);
}

// ---- Backdrop hooks: every surface is frosted, so none captures the screen.

function queueNativeBackdropRefresh() {
  if (!nativeShell || nativeBackdropFrame) return;
  nativeBackdropFrame = requestAnimationFrame(() => {
    nativeBackdropFrame = 0;
    refreshNativeBackdrop(document.getElementById('orb'));
    const panel = activeNativePanel();
    if (panel) refreshNativeBackdrop(panel);
  });
}

// Drops a tint timer or a captured backdrop layer that a surface may still
// carry; on this page neither is ever made.
function refreshNativeBackdrop(element) {
  if (!element || element.hidden) return;
  if (element.id !== 'orb' && element !== activeNativePanel()) return;
  const box = element.getBoundingClientRect();
  if (box.width < 2 || box.height < 2) return;
  if (typeof panelTintTimers !== 'undefined' && panelTintTimers.has(element)) {
    clearTimeout(panelTintTimers.get(element));
    panelTintTimers.delete(element);
  }
  const layer = element.querySelector(':scope > .native-refraction-backdrop');
  if (layer) layer.remove();
}

function refreshMovingBackdrop() {}

function updateNativeTone(element) {
  if (element && element.classList && element.classList.contains('velto-frosted')) element.classList.add('dark-glass');
}
