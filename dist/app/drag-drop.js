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
// size, url}) and the page's own acceptance chooses among them as among
// picked files. Until a run reads one, a dropped file is its name, type and
// size, as a picked file is: nothing of it is read at the drop.
function takeShellDrop(entries) {
  acceptFiles(Array.from(entries || []).map(function (entry) { return new DroppedFile(entry); }));
}

// A file of the latest drop. Its size is the one it had at the drop; `url`
// is the shell's address that streams it from disk at each read.
function DroppedFile(entry) {
  this.name = String(entry && entry.name || '');
  this.type = entry && typeof entry.type === 'string' ? entry.type : '';
  this.size = entry && Number.isFinite(entry.size) ? entry.size : 0;
  this.url = entry && typeof entry.url === 'string' ? entry.url : '';
}

// Its bytes as they are now, as a File that lives as long as its reader
// keeps it. A file gone, no longer a regular file or grown past the limit
// fails as the read of a picked file's body does: with a TypeError.
DroppedFile.prototype.read = function (signal) {
  var dropped = this;
  return fetch(this.url, { cache: 'no-store', signal: signal }).then(function (response) {
    if (!response.ok) {
      discardBody(response);
      throw new TypeError(dropped.name + ' could not be read.');
    }
    return response.blob();
  }).then(function (blob) {
    return new File([blob], dropped.name, { type: dropped.type });
  });
};

// The image's bytes for a request or a conversion: a picked file is read by
// whatever takes it, a dropped one is read now.
function imageContent(image, signal) {
  return image instanceof DroppedFile ? image.read(signal) : Promise.resolve(image);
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
