// Page start-up: declares the state that every page script shares, reads the
// page's stored values, mounts the Drawing defaults and the output chooser,
// and wires the orb, the toolbar, the panels, the window and the keyboard.
// Runs once; the function files and the engine are loaded before it.

// ---- Element globals ------------------------------------------------------------
const assistant = document.getElementById('assistant');
const orb = document.getElementById('orb');
const toolbar = document.getElementById('toolbar');
const choicePanel = document.getElementById('choicePanel');
const settingsPanel = document.getElementById('settingsPanel');
const hint = document.getElementById('hint');
const file = document.getElementById('file');
const result = document.getElementById('result');
const recentPanel = document.getElementById('recentPanel');
const loadingPanel = document.getElementById('loadingPanel');
const outputHint = document.getElementById('outputHint');
const settingsHandle = document.getElementById('settingsHandle');

// ---- Shared state -----------------------------------------------------------------
const nativeShell = Boolean(window.VeltoNative && VeltoNative.isNative === true);
let stage = 'idle';
let navigationEpoch = 0;
let hintTimer = null;
let loadTimer = null;
let completeTimer = null;
let drag = null;
let ignoreClick = false;
let lensFrame = 0;
let pendingName = '';
let pendingImage = null;
let pendingImages = [];
let conversionRun = 0;
let selectedMode = 'both';
let generationPhase = 'idle';
let pendingSave = null;
let recentRequestEpoch = 0;
let nativeRegionFrame = 0;
let nativeBackdropFrame = 0;
let nativeRegionRefreshPending = false;
let orbMoved = false;
const outputModes = ['3d', '2d', 'both'];
let preferences = null;
let outputControl = null;
let chooser = null;
let imageDragDepth = 0;
let shellDragOnOrb = false;
let previews = [];
let previewCard = null;
let iceLoader = null;
let settingsMoved = false;
let settingsDrag = null;

// ---- Drawing defaults ---------------------------------------------------------------
const PREFERENCES_KEY = 'sarn-prototype-preferences';
const ORB_POSITION_KEY = 'sarn-orb-position';
const PREVIEW_HISTORY_KEY = 'sarn-preview-history';
const ORB_SIZE = 55;
const PREFERENCE_CHOICES = {
  output: [['ask', 'Ask'], ['2d', '2D'], ['3d', '3D'], ['both', 'Both']],
  units: [['m', 'm'], ['cm', 'cm'], ['mm', 'mm'], ['in', 'in']],
  dimensions: [['off', 'Off'], ['on', 'On']],
};
const OUTPUT_HINTS = {
  ask: 'Ask whether to create 2D or 3D.',
  '3d': 'Create a 3D GLB for each image.',
  '2d': 'Create a 2D DXF for each image.',
  both: 'Create a 2D DXF and a 3D GLB.',
};

function readStoredJson(key) {
  try {
    return JSON.parse(localStorage.getItem(key));
  } catch (error) {
    return null;
  }
}

function isAllowedPreference(field, value) {
  return PREFERENCE_CHOICES[field].some(([key]) => key === value);
}

function readPreferences() {
  const read = { output: 'ask', units: 'm', dimensions: 'on' };
  const stored = readStoredJson(PREFERENCES_KEY);
  if (stored && typeof stored === 'object') {
    for (const field of Object.keys(read)) {
      if (isAllowedPreference(field, stored[field])) read[field] = stored[field];
    }
  }
  // Inside the program "Both" is asked for each image until chosen again.
  if (nativeShell && read.output === 'both') read.output = 'ask';
  return read;
}

function savePreferences() {
  const status = document.getElementById('preferencesStatus');
  try {
    const { output, units, dimensions } = preferences;
    localStorage.setItem(PREFERENCES_KEY, JSON.stringify({ output, units, dimensions }));
    showSaveState(status, 'saved', 'Saved');
  } catch (error) {
    showSaveState(status, 'error', 'Not saved');
    outputHint.textContent = 'Could not save defaults. Your changes apply only until Velto closes.';
  }
}

function renderPreferences() {
  outputHint.textContent = OUTPUT_HINTS[preferences.output];
  if (outputControl) outputControl.setValue(preferences.output);
}

function mountPreferenceControl(field, onChange) {
  return VeltoControls.mountChoiceControl(document.getElementById(`${field}Control`), {
    name: field,
    options: PREFERENCE_CHOICES[field].map(([key, label]) => ({ key, label })),
    value: preferences[field],
    onChange,
  });
}

function readPreviewHistory() {
  const stored = readStoredJson(PREVIEW_HISTORY_KEY);
  if (!Array.isArray(stored)) return [];
  return stored
    .filter((item) => item && typeof item.name === 'string' && outputModes.includes(item.mode))
    .slice(0, 20);
}

// ---- Orb place --------------------------------------------------------------------------
function clampRange(value, low, high) {
  return Math.max(low, Math.min(value, high));
}

function placeAssistant(left, top) {
  assistant.style.left = `${left}px`;
  assistant.style.top = `${top}px`;
  assistant.style.right = 'auto';
}

function restoreOrbPosition() {
  const stored = readStoredJson(ORB_POSITION_KEY);
  if (!stored || !Number.isFinite(stored.left) || !Number.isFinite(stored.top)) return;
  placeAssistant(clampRange(stored.left, 0, window.innerWidth - ORB_SIZE), clampRange(stored.top, 0, window.innerHeight - ORB_SIZE));
  orbMoved = true;
}

// Moves the orb's container to `left`/`top`, kept wholly inside the page.
function moveAssistantWithin(left, top) {
  placeAssistant(clampRange(left, 0, window.innerWidth - assistant.offsetWidth),
    clampRange(top, 0, window.innerHeight - assistant.offsetHeight));
}

function resetWindowPositions() {
  orbMoved = false;
  // Back to the style sheet's centred place, snapped to whole pixels there.
  assistant.style.removeProperty('left');
  assistant.style.removeProperty('top');
  assistant.style.right = 'auto';
  try {
    localStorage.removeItem(ORB_POSITION_KEY);
  } catch (error) {
    // Nothing stored to forget.
  }
  queueLensUpdate();
  positionPanels(true);
}

// ---- Orb: click, menu, drag, keys ---------------------------------------------------------
function onOrbClick(event) {
  if (ignoreClick) {
    event.preventDefault();
    ignoreClick = false;
    return;
  }
  if (orb.classList.contains('loading')) return;
  if (assistant.classList.contains('open')) setOpen(false);
  else if (assistant.classList.contains('choosing')) closeChoice();
  else if (assistant.classList.contains('settings-open')) closeSettings();
  else if (stage === 'recent' || stage === 'utility' || stage === 'ready') setStage('idle');
  else file.click();
}

function toggleToolbar(event) {
  event.preventDefault();
  if (orb.classList.contains('loading')) return;
  setOpen(!assistant.classList.contains('open'));
}

// The keyboard's menu requests are handled on keydown; a context menu event
// that the same key may send afterwards must not toggle again.
function onOrbContextMenu(event) {
  if (event.button !== 2) {
    event.preventDefault();
    return;
  }
  toggleToolbar(event);
}

function allowsContextMenu(target) {
  if (!(target instanceof Element)) return false;
  if (target.closest('textarea, [contenteditable="true"]')) return true;
  return target.tagName === 'INPUT' && !['range', 'radio', 'checkbox', 'file'].includes(target.type);
}

function startOrbDrag(event) {
  if (event.button !== 0) return;
  const box = assistant.getBoundingClientRect();
  drag = {
    pointerId: event.pointerId,
    startX: event.clientX,
    startY: event.clientY,
    lastX: event.clientX,
    lastY: event.clientY,
    rect: { left: box.left, top: box.top, width: box.width, height: box.height },
    moved: false,
  };
  orb.setPointerCapture(event.pointerId);
}

function moveOrbDrag(event) {
  if (!drag || event.pointerId !== drag.pointerId) return;
  if (!(event.buttons & 1)) {
    endDrag(event);
    return;
  }
  const dx = event.clientX - drag.startX;
  const dy = event.clientY - drag.startY;
  if (!drag.moved && Math.hypot(dx, dy) < 5) return;
  if (!drag.moved) {
    drag.moved = true;
    orbMoved = true;
    orb.classList.add('moving');
    // The whole window takes the pointer while the orb moves.
    VeltoNative.setHitRegions(dragHitRegions());
    if (assistant.classList.contains('open')) setOpen(false);
    else if (assistant.classList.contains('choosing')) closeChoice(false);
  }
  orb.classList.add('moving');
  drag.lastX = event.clientX;
  drag.lastY = event.clientY;
  placeAssistant(clampRange(drag.rect.left + dx, 0, window.innerWidth - drag.rect.width),
    clampRange(drag.rect.top + dy, 0, window.innerHeight - drag.rect.height));
  positionPanels();
  queueLensUpdate();
}

const ORB_ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

function onOrbKey(event) {
  if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) {
    toggleToolbar(event);
    return;
  }
  const arrow = ORB_ARROWS[event.key];
  if (!arrow) return;
  event.preventDefault();
  if (assistant.classList.contains('open')) setOpen(false);
  else if (assistant.classList.contains('choosing')) closeChoice(false);
  const step = event.shiftKey ? 24 : 8;
  const box = assistant.getBoundingClientRect();
  moveAssistantWithin(box.left + arrow[0] * step, box.top + arrow[1] * step);
  orbMoved = true;
  rememberOrbPosition();
  positionPanels(true);
  queueLensUpdate();
}

// ---- Images dragged onto the orb ------------------------------------------------------------
// The steps of a drag over the orb; each answers the drop effect to give
// the drag, or '' to leave it alone.
function orbDragEnter(imageDrag) {
  if (!imageDrag || stage === 'loading') return '';
  imageDragDepth += 1;
  setDropFeedback(true);
  return 'copy';
}

function orbDragOver(imageDrag) {
  if (!imageDrag) {
    resetImageDragFeedback();
    return '';
  }
  if (stage === 'loading') {
    resetImageDragFeedback();
    return 'none';
  }
  imageDragDepth = Math.max(1, imageDragDepth);
  setDropFeedback(true);
  return 'copy';
}

function takeDrag(event, effect) {
  if (!effect) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = effect;
}

function onOrbDragEnter(event) {
  takeDrag(event, orbDragEnter(isImageDrag(event)));
}

function onOrbDragOver(event) {
  takeDrag(event, orbDragOver(isImageDrag(event)));
}

function onOrbDragLeave() {
  imageDragDepth = Math.max(0, imageDragDepth - 1);
  if (imageDragDepth === 0) setDropFeedback(false);
}

function onOrbDrop(event) {
  event.preventDefault();
  resetImageDragFeedback();
  const files = event.dataTransfer && event.dataTransfer.files;
  if (files && files.length) acceptFiles(files);
}

// A drag of files from another program, as the shell reports it (the web
// view gives the page no files for it): while it is over the orb it takes
// the same steps as the orb's own drag events.
function orbAt(x, y) {
  const target = document.elementFromPoint(x, y);
  return Boolean(target) && orb.contains(target);
}

function onShellFileDrag(report) {
  if (!report) return;
  const onOrb = report.phase !== 'leave' && orbAt(report.x, report.y);
  if (report.phase === 'drop') {
    shellDragOnOrb = false;
    resetImageDragFeedback();
    if (onOrb) takeShellDrop(report.files);
    else refuseShellDrop(report.files);
    return;
  }
  const items = Array.from(report.files || []).map((entry) => ({ kind: 'file', type: entry.type }));
  const imageDrag = isImageDrag({ dataTransfer: { items, types: ['Files'] } });
  if (onOrb && !shellDragOnOrb) orbDragEnter(imageDrag);
  if (onOrb) orbDragOver(imageDrag);
  else if (shellDragOnOrb) onOrbDragLeave();
  shellDragOnOrb = onOrb;
}

// ---- Escape -----------------------------------------------------------------------------------
function onEscape(event) {
  if (event.key !== 'Escape') return;
  if (assistant.classList.contains('choosing')) closeChoice();
  else if (assistant.classList.contains('settings-open')) closeSettings();
  else if (stage === 'loading') cancelGeneration();
  else if (stage === 'ready' || stage === 'recent' || stage === 'utility') {
    setStage('idle');
    orb.focus();
  } else if (assistant.classList.contains('open')) setOpen(false);
}

async function quitFromToolbar() {
  const done = await VeltoNative.quit();
  if (done !== true) message('Quit is available in the installed Velto app.');
}

// ---- Start-up --------------------------------------------------------------------------------------
function markGlassSurfaces() {
  document.querySelectorAll('.velto-window, .velto-preview-card, #result, #orb').forEach((el) => {
    el.classList.add('velto-frosted', 'dark-glass');
  });
}

function wireLayoutListeners() {
  orb.addEventListener('transitionend', (event) => {
    if (event.target === orb && event.propertyName === 'transform') positionPanels(true);
  });
  for (const panel of [toolbar, choicePanel, settingsPanel, result, recentPanel, loadingPanel]) {
    panel.addEventListener('transitionend', (event) => {
      if (event.target !== panel) return;
      syncNativeHitRegions(event.propertyName === 'transform');
    });
  }
  result.addEventListener('animationend', (event) => {
    if (event.target === result) syncNativeHitRegions(true);
  });
  for (const panel of [toolbar, choicePanel, settingsPanel]) {
    panel.addEventListener('transitionend', (event) => {
      if (event.target === panel && event.propertyName === 'transform') queueLensUpdate();
    });
  }
}

function onPageResize() {
  if (orbMoved) {
    const box = assistant.getBoundingClientRect();
    moveAssistantWithin(box.left, box.top);
  }
  positionPanels(true);
}

function observePanelSizes() {
  if (typeof ResizeObserver !== 'function') return;
  const observer = new ResizeObserver((entries) => {
    const panel = activeNativePanel();
    const changed = entries.some((entry) => entry.target === panel);
    if (changed && !panel.hidden && !panel.classList.contains('is-leaving')) positionPanels(true);
  });
  for (const panel of [loadingPanel, document.getElementById('utilityPanel'), recentPanel]) {
    if (panel) observer.observe(panel);
  }
}

function wireSettingsWindow() {
  restoreSettingsPosition();
  const pages = settingsPanel.querySelector('.settings-pages');
  if (pages) pages.addEventListener('scroll', updateSettingsScrollCue, { passive: true });
  settingsTabs = VeltoControls.mountTabs(settingsPanel.querySelector('.settings-tabs'), {
    defaultTab: 'drawing',
    onSelect: onSettingsTabSelected,
  });
  document.addEventListener('keydown', cycleSettingsFocus);
  settingsHandle.title = 'Drag to move, or press Alt+M then use arrow keys. Shift moves in larger steps.';
  settingsHandle.setAttribute('aria-keyshortcuts', 'Alt+M');
  settingsHandle.addEventListener('pointerdown', startSettingsDrag);
  settingsHandle.addEventListener('pointermove', moveSettingsDrag);
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) settingsHandle.addEventListener(type, endSettingsDrag);
  document.addEventListener('keydown', onSettingsShortcut);
  settingsHandle.addEventListener('keydown', onSettingsHandleKey);
  window.addEventListener('resize', onSettingsResize);
}

function wireOrbAndControls() {
  orb.addEventListener('click', onOrbClick);
  orb.addEventListener('contextmenu', onOrbContextMenu);
  document.addEventListener('contextmenu', (event) => {
    if (!orb.contains(event.target) && !allowsContextMenu(event.target)) event.preventDefault();
  });
  orb.addEventListener('pointerdown', startOrbDrag);
  orb.addEventListener('pointermove', moveOrbDrag);
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) orb.addEventListener(type, endDrag);
  orb.addEventListener('keydown', onOrbKey);

  document.getElementById('choose').addEventListener('click', () => file.click());
  document.getElementById('recent').addEventListener('click', () => openRecent());
  document.getElementById('settings').addEventListener('click', () => openSettings());
  document.getElementById('quit').addEventListener('click', quitFromToolbar);
  document.getElementById('settingsClose').addEventListener('click', () => closeSettings());
  file.addEventListener('change', () => acceptFiles(file.files));

  orb.addEventListener('dragenter', onOrbDragEnter);
  orb.addEventListener('dragover', onOrbDragOver);
  orb.addEventListener('dragleave', onOrbDragLeave);
  orb.addEventListener('drop', onOrbDrop);
  window.addEventListener('dragend', resetImageDragFeedback);
  window.addEventListener('drop', resetImageDragFeedback);
  window.addEventListener('blur', resetImageDragFeedback);
  VeltoNative.listen('velto-file-drag', onShellFileDrag);

  document.addEventListener('keydown', onEscape);
}

markGlassSurfaces();
restoreOrbPosition();
preferences = readPreferences();
outputControl = mountPreferenceControl('output', (key) => {
  preferences.output = key;
  renderPreferences();
  savePreferences();
});
chooser = VeltoControls.mountOutputChooser(choicePanel, {
  experimental3D: false,
  onCancel: () => closeChoice(),
  onChoose: (mode) => {
    if (!pendingName) return;
    const name = pendingName;
    selectedMode = mode;
    closeChoice(false);
    startLoading(name);
  },
});
for (const field of ['units', 'dimensions']) {
  mountPreferenceControl(field, (key) => {
    preferences[field] = key;
    savePreferences();
  });
}
renderPreferences();
stage = 'idle';
imageDragDepth = 0;
wireLayoutListeners();
previews = readPreviewHistory();
document.getElementById('cancelGeneration').addEventListener('click', () => cancelGeneration());
previewCard = VeltoControls.mountPreviewCard(result, () => {
  setStage('idle');
  orb.focus();
});
document.getElementById('recentClose').addEventListener('click', () => {
  setStage('idle');
  orb.focus();
});
window.addEventListener('resize', onPageResize);
observePanelSizes();
iceLoader = createIceLoader();
updateLens();
window.addEventListener('resize', queueLensUpdate);
wireSettingsWindow();
window.VeltoResetPositions = resetWindowPositions;
wireOrbAndControls();
requestAnimationFrame(() => syncNativeHitRegions(true));
