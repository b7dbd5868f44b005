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
// size, as a picked file is: nothing of it is read at the drop. What the
// page does not take is given back to the shell at once.
function takeShellDrop(entries) {
  var files = Array.from(entries || []).map(function (entry) { return new DroppedFile(entry); });
  acceptFiles(files);
  files.forEach(function (dropped) {
    if (pendingImages.indexOf(dropped) === -1) dropped.release();
  });
}

// A drop the page does not take (off the orb): its files are given back.
function refuseShellDrop(entries) {
  Array.from(entries || []).forEach(function (entry) {
    if (entry && typeof entry.url === 'string' && entry.url) giveBackAddress(entry.url);
  });
}

// The shell serves a dropped file's address for as long as the page holds
// the file: once nothing (pending images, a run, a dialog's retry) can read
// it any more, the address is given back.
var droppedFileRelease = typeof FinalizationRegistry === 'function' ? new FinalizationRegistry(giveBackAddress) : null;

function giveBackAddress(url) {
  fetch(url, { method: 'DELETE', cache: 'no-store' }).then(discardBody, function () {});
}

// A dropped file. Its size is the one it had at the drop; `url` is the
// shell's address that streams it from disk at each read.
function DroppedFile(entry) {
  this.name = String(entry && entry.name || '');
  this.type = entry && typeof entry.type === 'string' ? entry.type : '';
  this.size = entry && Number.isFinite(entry.size) ? entry.size : 0;
  this.url = entry && typeof entry.url === 'string' ? entry.url : '';
  if (this.url && droppedFileRelease) droppedFileRelease.register(this, this.url, this);
}

DroppedFile.prototype.release = function () {
  if (!this.url) return;
  if (droppedFileRelease) droppedFileRelease.unregister(this);
  giveBackAddress(this.url);
};

// Its bytes as they are now, as a File that lives as long as its reader
// keeps it. A file gone, replaced or changed meanwhile fails as the read of
// a picked file does.
DroppedFile.prototype.read = function (signal) {
  var dropped = this;
  return fetch(this.url, { cache: 'no-store', signal: signal }).then(function (response) {
    if (!response.ok) {
      discardBody(response);
      throw unreadable(dropped);
    }
    return droppedFileBytes(response, dropped.size);
  }).then(function (bytes) {
    return new File([bytes], dropped.name, { type: dropped.type });
  }, function (error) {
    throw isAbort(error) ? error : unreadable(dropped);
  });
};

// The shell's answer for a dropped file, gathered into one buffer of the
// size the drop gave: the answer comes in thousands of small pieces, which
// WebKit's own gathering (a blob of the answer) joins far more slowly. An
// answer of another length is no read of that file; a failed read stops
// the answer, so nothing more of it is kept.
function droppedFileBytes(response, size) {
  var reader = response.body.getReader();
  var bytes = null;
  var filled = 0;
  function next() {
    return reader.read().then(function (piece) {
      if (piece.done) {
        if (filled === size) return bytes;
        throw new TypeError('The answer was cut short.');
      }
      if (piece.value.length > size - filled) throw new TypeError('The answer was longer than the file.');
      bytes.set(piece.value, filled);
      filled += piece.value.length;
      return next();
    });
  }
  return Promise.resolve().then(function () {
    bytes = new Uint8Array(size);  // a RangeError past what the page can hold
    return next();
  }).catch(function (error) {
    reader.cancel().catch(function () {});
    throw error;
  });
}

// The failure of a file that can no longer be read, picked or dropped: a
// TypeError, as a request whose body cannot be sent fails.
function unreadable(image) {
  return new TypeError(image.name + ' could not be read.');
}

// The image's bytes for a request or a conversion, read now, whole: a
// request never waits on a file that can no longer be read (WebKit's upload
// of a picked file removed meanwhile never ends), and a dropped file is
// read from the shell.
function imageContent(image, signal) {
  if (image instanceof DroppedFile) return image.read(signal);
  if (!(image instanceof Blob)) return Promise.resolve(image);
  return image.arrayBuffer().then(function (bytes) {
    if (signal && signal.aborted) throw abortError();
    return new File([bytes], image.name, { type: image.type });
  }, function () {
    if (signal && signal.aborted) throw abortError();
    throw unreadable(image);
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
