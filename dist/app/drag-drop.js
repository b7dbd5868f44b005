// Images into the page: dropped on the orb or picked with the file chooser,
// kept when they are JPG, PNG or WebP, then the output is asked for (or the
// Default output starts at once). Also the end of an orb drag and the orb's
// stored place. The start-up script wires the events to these functions.

var ORB_PLACE_KEY = 'sarn-orb-position';
var DROP_IMAGE_TYPES = ['image/jpeg', 'image/png', 'image/webp'];
var DROP_IMAGE_NAME = /\.(jpe?g|png|webp)$/i;

function isSupportedImageFile(candidate) {
  if (!candidate) return false;
  var type = typeof candidate.type === 'string' ? candidate.type.toLowerCase() : '';
  return DROP_IMAGE_TYPES.indexOf(type) !== -1 || DROP_IMAGE_NAME.test(String(candidate.name || ''));
}

function isImageDrag(event) {
  var transfer = event && event.dataTransfer;
  if (!transfer) return false;
  var items = transfer.items ? Array.from(transfer.items).filter(function (item) { return item.kind === 'file'; }) : [];
  if (items.length) {
    return items.some(function (item) { return !item.type || DROP_IMAGE_TYPES.indexOf(item.type) !== -1; });
  }
  return Array.from(transfer.types || []).indexOf('Files') !== -1;
}

function clearFileInput() {
  if (file) file.value = '';
}

function acceptFiles(fileList) {
  var files = Array.from(fileList || []);
  if (!files.length) return;
  if (stage === 'loading') {
    message('Finish or cancel first');
    return;
  }
  var images = files.filter(isSupportedImageFile);
  if (!images.length) {
    message('Choose JPG, PNG, or WebP photos.');
    clearFileInput();
    return;
  }
  if (images.length === 1) {
    accept(images[0]);
  } else {
    pendingImages = images;
    pendingImage = images[0];
    askOutput(images.length + ' images');
  }
  clearFileInput();
}

// Files dropped from another program: the shell lists them ({name, type,
// url}) and the page's own acceptance chooses among them as among picked
// files; only the images it keeps are fetched from the shell, each once.
// The shell refuses a file above the size a picked image may have.
function takeShellDrop(entries) {
  var listed = Array.from(entries || []);
  var images = listed.filter(isSupportedImageFile);
  if (stage === 'loading' || !images.length) {
    acceptFiles(listed);  // refused there, with its message
    return Promise.resolve();
  }
  return Promise.all(images.map(fetchDroppedFile)).then(function (read) {
    var files = read.filter(function (item) { return item instanceof File; });
    if (!files.length && read.indexOf('too large') !== -1) message(IMAGE_TOO_LARGE_MESSAGE);
    else acceptFiles(files);
  });
}

// The dropped file as a File, 'too large', or null when it could not be read.
function fetchDroppedFile(entry) {
  return fetch(entry.url, { cache: 'no-store' }).then(function (response) {
    if (response.status === 413) return 'too large';
    if (!response.ok) return null;
    return response.blob().then(function (blob) {
      return new File([blob], entry.name, { type: entry.type || '' });
    });
  }).catch(function () {
    return null;
  });
}

function accept(candidate) {
  pendingImage = candidate;
  pendingImages = [candidate];
  askOutput(candidate.name);
}

function askOutput(name) {
  if (!name) return;
  if (stage === 'loading') {
    message('A preview is running');
    return;
  }
  clearTimeout(completeTimer);
  orb.classList.remove('complete');
  clearTimeout(hintTimer);
  hint.classList.remove('show');
  if (outputModes.indexOf(preferences.output) !== -1) {
    selectedMode = preferences.output;
    startLoading(name);
    return;
  }
  pendingName = name;
  chooser.setFile(name);
  setStage('choosing');
  queueLensUpdate();
  chooser.focus();
  // The chooser becomes focusable only once its opening transition has
  // shown it: a frame or two later, more on a busy machine, so keep trying
  // while that transition runs.
  var tries = 3;
  var retry = function () {
    if (stage !== 'choosing' || choicePanel.contains(document.activeElement)) return;
    chooser.focus();
    if (choicePanel.contains(document.activeElement)) return;
    var opening = choicePanel.getAnimations().some(function (a) { return a.playState === 'running'; });
    if (opening || --tries > 0) requestAnimationFrame(retry);
  };
  requestAnimationFrame(retry);
}

function resetImageDragFeedback() {
  imageDragDepth = 0;
  setDropFeedback(false);
}

// ---- End of an orb drag ----------------------------------------------------------

function endDrag(event) {
  if (!drag) return;
  if (event && typeof event.pointerId === 'number' && event.pointerId !== drag.pointerId) return;
  if (drag.moved) {
    // Only the click that this release produces is swallowed.
    ignoreClick = true;
    setTimeout(function () { ignoreClick = false; }, 0);
    rememberOrbPosition();
  }
  orb.classList.remove('moving');
  syncNativeHitRegions(true);
  drag = null;
}

function rememberOrbPosition() {
  try {
    var box = assistant.getBoundingClientRect();
    localStorage.setItem(ORB_PLACE_KEY, JSON.stringify({ left: Math.round(box.left), top: Math.round(box.top) }));
  } catch (error) {
    // The place is a convenience; the next start centres the orb.
  }
}
