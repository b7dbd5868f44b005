// Stand-in for app/bootstrap.js in the flow tests: the shared page state the
// flow reads and writes, declared as the start-up script declares it, and the
// wiring of the orb, the file input, cancel, Recent and Escape.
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

let nativeShell = VeltoNative.isNative;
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
let imageDragDepth = 0;
const outputModes = ['3d', '2d', 'both'];

let preferences = { output: 'ask', units: 'm', dimensions: 'on' };
try {
  const stored = JSON.parse(localStorage.getItem('sarn-prototype-preferences'));
  if (stored && typeof stored === 'object') Object.assign(preferences, stored);
} catch (_) { /* defaults */ }

let previews = [];
try {
  const stored = JSON.parse(localStorage.getItem('sarn-preview-history'));
  if (Array.isArray(stored)) {
    previews = stored.filter((item) => item && typeof item.name === 'string' && ['3d', '2d', 'both'].includes(item.mode)).slice(0, 20);
  }
} catch (_) { /* empty */ }

const chooser = VeltoControls.mountOutputChooser(choicePanel, {
  onChoose(mode) {
    if (!pendingName) return;
    const name = pendingName;
    selectedMode = mode;
    closeChoice(false);
    startLoading(name);
  },
  onCancel() { closeChoice(); },
});
const iceLoader = createIceLoader();

// Images dragged onto the orb, as the start-up script wires them.
orb.addEventListener('dragenter', (event) => {
  if (!isImageDrag(event) || stage === 'loading') return;
  event.preventDefault();
  imageDragDepth += 1;
  event.dataTransfer.dropEffect = 'copy';
  setDropFeedback(true);
});
orb.addEventListener('dragover', (event) => {
  if (!isImageDrag(event)) { resetImageDragFeedback(); return; }
  event.preventDefault();
  if (stage === 'loading') { event.dataTransfer.dropEffect = 'none'; resetImageDragFeedback(); return; }
  imageDragDepth = Math.max(1, imageDragDepth);
  event.dataTransfer.dropEffect = 'copy';
  setDropFeedback(true);
});
orb.addEventListener('dragleave', () => {
  imageDragDepth = Math.max(0, imageDragDepth - 1);
  if (imageDragDepth === 0) setDropFeedback(false);
});
orb.addEventListener('drop', (event) => {
  event.preventDefault();
  resetImageDragFeedback();
  const files = event.dataTransfer && event.dataTransfer.files;
  if (files && files.length) acceptFiles(files);
});
['dragend', 'drop', 'blur'].forEach((type) => window.addEventListener(type, resetImageDragFeedback));
orb.addEventListener('click', (event) => {
  if (ignoreClick) { event.preventDefault(); ignoreClick = false; return; }
  if (orb.classList.contains('loading')) return;
  if (stage === 'idle') file.click();
  else setStage('idle');
});
file.addEventListener('change', () => acceptFiles(file.files));
document.getElementById('cancelGeneration').addEventListener('click', cancelGeneration);
document.getElementById('recent').addEventListener('click', openRecent);
document.getElementById('recentClose').addEventListener('click', () => { setStage('idle'); orb.focus(); });
document.addEventListener('keydown', (event) => {
  if (event.key !== 'Escape') return;
  if (stage === 'loading') cancelGeneration();
  else if (stage !== 'idle') { setStage('idle'); orb.focus(); }
});
