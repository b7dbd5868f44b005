// The generation flow: the cloud requests with the access code, one image to
// a drawing, a model or both, several images to a batch of drawings, the
// loading status with cancel, and the orb's loader. Plain functions over the
// page state that app/bootstrap.js declares; nothing runs when this loads.

// ---- Cloud requests --------------------------------------------------------

var CLOUD_LINEWORK_PATH = '/api/drawing/linework';
var CLOUD_MODEL_PATH = '/api/model/rodin';
var LINEWORK_MAX_BYTES = 20000000;
var IMAGE_TOO_LARGE_MESSAGE = 'Choose an image no larger than 20 MB.';
var MODEL_MAX_BYTES = 134217728;
var LINEWORK_TYPES = ['image/png', 'image/jpeg', 'image/webp'];
// Codes that replace the service while testing: one answers from the page
// itself, the other waits until cancelled. Neither is ever sent.
var OFFLINE_TEST_CODE = 'vt0ffl1n';
var HOLD_TEST_CODE = 'vth0ld7';

// Abort controllers of every request and test wait in flight.
var lineworkRequests = new Set();
// Line art by source file object; a file picked again is a new object.
var generatedLinework = new WeakMap();

function codedError(code, message) {
  var error = new Error(message);
  error.code = code;
  return error;
}

function abortError() {
  if (typeof DOMException === 'function') return new DOMException('Preview cancelled.', 'AbortError');
  var error = new Error('Preview cancelled.');
  error.name = 'AbortError';
  return error;
}

function isAbort(error) {
  return !!error && error.name === 'AbortError';
}

function failureMessage(error) {
  if (typeof error === 'string') return error;
  return error && typeof error.message === 'string' ? error.message : '';
}

// Read from the field at each use and never kept.
function readAccessCode() {
  var field = document.getElementById('drawingPilotCode');
  return field ? String(field.value).trim() : '';
}

function isAccessCodeForm(code) {
  return /^[0-9a-f]{64}$/.test(code);
}

function imageTypeFor(image) {
  var name = String(image && image.name || '');
  var extension = name.slice(name.lastIndexOf('.') + 1).toLowerCase();
  if (extension === 'jpg' || extension === 'jpeg') return 'image/jpeg';
  if (extension === 'png') return 'image/png';
  if (extension === 'webp') return 'image/webp';
  return image && typeof image.type === 'string' ? image.type : '';
}

// The configured service origin, only when it is a bare HTTPS origin: the
// access code goes nowhere else.
function cloudAddress(path) {
  var service = typeof VeltoCloudService !== 'undefined' ? VeltoCloudService : null;
  var origin = service && typeof service.origin === 'string' ? service.origin : '';
  var url;
  try {
    url = new URL(origin);
  } catch (error) {
    return null;
  }
  if (url.protocol !== 'https:' || url.origin !== origin) return null;
  return origin + path;
}

function sendCloudRequest(path, image, code, signal) {
  var address = cloudAddress(path);
  if (!address) return Promise.reject(new TypeError('The cloud service address is not configured.'));
  var headers = { Authorization: 'Bearer ' + code };
  var type = imageTypeFor(image);
  if (type) headers['Content-Type'] = type;
  return imageContent(image, signal).then(function (body) {
    return fetch(address, {
      method: 'POST',
      headers: headers,
      body: body,
      signal: signal,
      mode: 'cors',
      credentials: 'omit',
      cache: 'no-store',
      redirect: 'error',
      referrerPolicy: 'no-referrer'
    });
  });
}

// The answer's JSON object, or null for anything else (also a failed read).
function readJsonObject(response) {
  return response.text().then(function (text) {
    var value = JSON.parse(text);
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
  }).catch(function () {
    return null;
  });
}

function serviceMessage(body) {
  return body && typeof body.message === 'string' && body.message ? body.message : '';
}

function reportProgress(onProgress, text) {
  if (typeof onProgress !== 'function') return;
  try {
    onProgress(text);
  } catch (ignored) {
    // A failing listener does not stop the request.
  }
}

function abortableDelay(ms, signal) {
  if (!(ms > 0)) return Promise.resolve();
  if (signal && signal.aborted) return Promise.reject(abortError());
  return new Promise(function (resolve, reject) {
    function onAbort() {
      clearTimeout(timer);
      reject(abortError());
    }
    var timer = setTimeout(function () {
      if (signal) signal.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    if (signal) signal.addEventListener('abort', onAbort, { once: true });
  });
}

function untilAborted(signal) {
  return new Promise(function (resolve, reject) {
    if (signal.aborted) reject(abortError());
    else signal.addEventListener('abort', function () { reject(abortError()); }, { once: true });
  });
}

// Runs `work(controller)` with a controller kept in lineworkRequests until it ends.
function withController(work) {
  var controller = new AbortController();
  lineworkRequests.add(controller);
  return Promise.resolve().then(function () {
    return work(controller);
  }).finally(function () {
    lineworkRequests.delete(controller);
  });
}

function prepareLinework(image, onProgress, staggerMs) {
  var known = generatedLinework.get(image);
  if (known) return Promise.resolve(known);
  var stagger = staggerMs > 0 ? staggerMs : 0;
  var code = readAccessCode();
  if (code === HOLD_TEST_CODE) {
    return withController(function (controller) {
      reportProgress(onProgress, 'Working');
      return untilAborted(controller.signal);
    });
  }
  if (code === OFFLINE_TEST_CODE) {
    return withController(function (controller) {
      reportProgress(onProgress, 'Working');
      return abortableDelay(4000 + stagger, controller.signal).then(function () {
        generatedLinework.set(image, image);
        return image;
      });
    });
  }
  if (!isAccessCodeForm(code)) {
    return Promise.reject(codedError('PILOT_ACCESS', 'Open Settings and enter your access code in Drawing.'));
  }
  if (image.size > LINEWORK_MAX_BYTES) {
    return Promise.reject(codedError('IMAGE_TOO_LARGE', IMAGE_TOO_LARGE_MESSAGE));
  }
  return withController(function (controller) {
    reportProgress(onProgress, 'Working');
    return abortableDelay(stagger, controller.signal).then(function () {
      return requestLinework(image, code, controller.signal);
    });
  });
}

function requestLinework(image, code, signal) {
  return sendCloudRequest(CLOUD_LINEWORK_PATH, image, code, signal).then(function (response) {
    return readJsonObject(response).then(function (body) {
      if (signal.aborted) throw abortError();
      var usable = response.ok && body && typeof body.data === 'string' && body.data !== '' &&
        LINEWORK_TYPES.indexOf(body.mimeType) !== -1;
      if (!usable) {
        throw codedError('CLOUD_LINEWORK', serviceMessage(body) || 'The cloud service returned no drawing image.');
      }
      var linework = new File([decodeBase64Bytes(body.data)], image.name, { type: body.mimeType });
      generatedLinework.set(image, linework);
      return linework;
    });
  }, function () {
    if (signal.aborted) throw abortError();
    throw codedError('CLOUD_LINEWORK', 'Could not reach the cloud drawing service. Check your connection and try again.');
  });
}

function convertReference(image, onProgress) {
  return prepareLinework(image, onProgress, 0).then(function (linework) {
    reportProgress(onProgress, 'Working');
    return convertLinework(linework);
  });
}

// The drawing of a line-art image, in the drawing preferences.
function convertLinework(linework) {
  return imageContent(linework).then(function (file) {
    return VeltoCAD.convert(file, 'high', undefined, preferences.units, preferences.dimensions === 'on');
  });
}

function fetchRodinGlb(image, code, signal) {
  if (code === OFFLINE_TEST_CODE) return abortableDelay(1200, signal).then(makeTestGlbBlob);
  return sendCloudRequest(CLOUD_MODEL_PATH, image, code, signal).then(function (response) {
    if (!response.ok) {
      return readJsonObject(response).then(function (body) {
        throw new Error(serviceMessage(body) || 'The 3D service could not finish.');
      });
    }
    if (response.headers.get('Content-Type') !== 'model/gltf-binary') {
      discardBody(response);
      throw new Error('The 3D service did not return a GLB.');
    }
    return readModelBody(response).then(function (blob) {
      if (!blob || !blob.size) throw new Error('The GLB is empty or larger than 128 MiB.');
      return blob;
    });
  });
}

function discardBody(response) {
  if (response.body) response.body.cancel().catch(function () {});
}

// Reads at most MODEL_MAX_BYTES; a longer body is cut off and answers null,
// so an oversized answer never fills the page's memory.
function readModelBody(response) {
  var declared = Number(response.headers.get('Content-Length'));
  if (declared > MODEL_MAX_BYTES) {
    discardBody(response);
    return Promise.resolve(null);
  }
  if (!response.body || typeof response.body.getReader !== 'function') {
    return response.blob().then(function (blob) {
      return blob.size > MODEL_MAX_BYTES ? null : new Blob([blob], { type: 'model/gltf-binary' });
    });
  }
  var reader = response.body.getReader();
  var chunks = [];
  var total = 0;
  function next() {
    return reader.read().then(function (step) {
      if (step.done) return new Blob(chunks, { type: 'model/gltf-binary' });
      total += step.value.byteLength;
      if (total > MODEL_MAX_BYTES) {
        reader.cancel().catch(function () {});
        return null;
      }
      chunks.push(step.value);
      return next();
    });
  }
  return next();
}

function encodeBlobBase64(blob) {
  return new Promise(function (resolve, reject) {
    var failed = function () { reject(new Error('Could not read the downloaded 3D model.')); };
    var reader = new FileReader();
    reader.onload = function () {
      var text = typeof reader.result === 'string' ? reader.result : '';
      var comma = text.indexOf(',');
      if (comma < 0) failed();
      else resolve(text.slice(comma + 1));
    };
    reader.onerror = failed;
    try {
      reader.readAsDataURL(blob);
    } catch (error) {
      failed();
    }
  });
}

// A unit cube as binary glTF, the model of the offline test code.
function makeTestGlbBlob() {
  var positions = new Float32Array([-1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1, -1, -1, -1, -1, 1, -1, 1, 1, -1, 1, -1, -1]);
  var indices = new Uint16Array([0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 3, 2, 6, 3, 6, 5, 0, 4, 7, 0, 7, 1, 1, 7, 6, 1, 6, 2,
    0, 3, 5, 0, 5, 4]);
  var binLength = Math.ceil((positions.byteLength + indices.byteLength) / 4) * 4;
  var bin = new Uint8Array(binLength);
  bin.set(new Uint8Array(positions.buffer), 0);
  bin.set(new Uint8Array(indices.buffer), positions.byteLength);
  var json = JSON.stringify({
    asset: { version: '2.0' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ mesh: 0 }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 }, indices: 1, material: 0 }] }],
    materials: [{ pbrMetallicRoughness: { baseColorFactor: [0.76, 0.84, 0.9, 1.0] } }],
    buffers: [{ byteLength: binLength }],
    bufferViews: [{ buffer: 0, byteOffset: 0, byteLength: 96 }, { buffer: 0, byteOffset: 96, byteLength: 72 }],
    accessors: [
      { bufferView: 0, componentType: 5126, count: 8, type: 'VEC3', min: [-1, -1, -1], max: [1, 1, 1] },
      { bufferView: 1, componentType: 5123, count: 36, type: 'SCALAR' }
    ]
  });
  while (json.length % 4) json += ' ';
  var jsonBytes = new TextEncoder().encode(json);
  var total = 12 + 8 + jsonBytes.length + 8 + bin.length;
  var file = new Uint8Array(total);
  var view = new DataView(file.buffer);
  view.setUint32(0, 0x46546C67, true);
  view.setUint32(4, 2, true);
  view.setUint32(8, total, true);
  view.setUint32(12, jsonBytes.length, true);
  view.setUint32(16, 0x4E4F534A, true);
  file.set(jsonBytes, 20);
  var binStart = 20 + jsonBytes.length;
  view.setUint32(binStart, bin.length, true);
  view.setUint32(binStart + 4, 0x004E4942, true);
  file.set(bin, binStart + 8);
  return new Blob([file], { type: 'model/gltf-binary' });
}

// ---- Loading look -------------------------------------------------------------

var LOADING_LOOKS = {
  '2d': { label: 'Preparing drawing', status: 'Working…', saving: 'Saving…' },
  both: { label: 'Preparing 2D drawing and 3D model', status: 'Generating 2D + 3D…', saving: 'Saving…' },
  '3d': { label: 'Preparing 3D model', status: 'Generating 3D model…', saving: 'Saving 3D model…' },
  batch: { label: 'Preparing drawings', status: 'Working…', saving: 'Saving…' }
};

function cancelGenerationButton() {
  return document.getElementById('cancelGeneration');
}

function setCancelEnabled(enabled) {
  var button = cancelGenerationButton();
  if (button) button.disabled = !enabled;
}

function setLoadingStatus(text) {
  var line = document.getElementById('loadingName');
  if (!line || line.textContent === text) return;
  line.textContent = text;
  if (stage === 'loading') {
    positionPanels(true);
    queueLensUpdate();
  }
}

function showLoadingLook(flow) {
  var look = LOADING_LOOKS[flow];
  generationPhase = 'converting';
  clearTimeout(completeTimer);
  orb.classList.remove('complete');
  setStage('loading');
  orb.classList.add('loading');
  orb.setAttribute('aria-busy', 'true');
  if (iceLoader) iceLoader.start();
  loadingPanel.setAttribute('aria-label', look.label);
  setLoadingStatus(look.status);
  setCancelEnabled(true);
  if (cancelGenerationButton()) cancelGenerationButton().focus();
  positionPanels(true);
}

function endLoadingLook() {
  if (iceLoader) iceLoader.stop();
  orb.classList.remove('loading');
  orb.removeAttribute('aria-busy');
}

function markComplete() {
  orb.classList.add('complete');
  clearTimeout(completeTimer);
  completeTimer = setTimeout(function () {
    orb.classList.remove('complete');
  }, 1500);
}

function startSaving(look) {
  generationPhase = 'saving';
  setLoadingStatus(look.saving);
  setCancelEnabled(false);
}

function accessCodeRefused() {
  VeltoDesktopUI.error(codedError('PILOT_ACCESS', 'Enter your access code in Drawing settings.'));
}

function drawingItemFor(saved, output, image) {
  var drawing = output && output.drawing ? output.drawing : {};
  var record = saved && typeof saved === 'object' ? saved : {};
  var item = {
    name: typeof record.name === 'string' ? record.name : image.name,
    mode: '2d',
    requestedMode: selectedMode,
    createdAt: new Date().toISOString(),
    artifact: record.id,
    path: record.path,
    stats: drawing.stats
  };
  if (Array.isArray(drawing.warnings) && drawing.warnings.length) item.warnings = drawing.warnings;
  return item;
}

// Puts a saved drawing's item first in the remembered list; false when the
// list could not be stored.
function rememberDrawing(item) {
  if (!item.artifact) return true;
  previews = [item].concat(previews).slice(0, PREVIEW_HISTORY_LIMIT);
  return storePreviews();
}

// ---- One image ------------------------------------------------------------------

function startLoading(name) {
  if (pendingImages.length > 1) return startBatchDrawing(pendingImages);
  if (pendingImage) return startDrawing(pendingImage);
  return Promise.resolve();
}

function startDrawing(image) {
  setCancelEnabled(true);
  var run = conversionRun + 1;
  conversionRun = run;
  if (selectedMode === '3d') return startRodinModel(image, run);
  var mode = selectedMode === 'both' ? 'both' : '2d';
  var look = LOADING_LOOKS[mode];
  var code = '';
  if (mode === 'both') {
    code = readAccessCode();
    if (!isAccessCodeForm(code) && code !== OFFLINE_TEST_CODE) {
      accessCodeRefused();
      return Promise.resolve();
    }
  }
  showLoadingLook(mode);
  var modelController = null;
  if (mode === 'both') {
    modelController = new AbortController();
    lineworkRequests.add(modelController);
  }
  var kept = pendingSave && pendingSave.image === image ? pendingSave : null;
  var progress = function (text) {
    if (mode === '2d' && run === conversionRun) setLoadingStatus(text + '…');
  };
  var drawingTask = kept ? Promise.resolve(kept.output) : convertReference(image, progress);
  var modelTask = Promise.resolve(null);
  if (mode === 'both') {
    modelTask = kept && kept.modelBytes ? Promise.resolve(kept.modelBytes)
      : fetchRodinGlb(image, code, modelController.signal);
  }
  // The first failure ends the wait; the other task's result is dropped.
  return Promise.all([drawingTask, modelTask]).then(function (done) {
    if (run !== conversionRun) return null;
    var output = done[0];
    var modelBytes = done[1];
    pendingSave = { image: image, output: output, modelBytes: modelBytes };
    startSaving(look);
    return saveDrawingAndModel(image, output, modelBytes).then(function (saved) {
      if (run !== conversionRun) return;
      generationPhase = 'idle';
      pendingSave = null;
      endLoadingLook();
      markComplete();
      var item = drawingItemFor(saved.drawing, output, image);
      if (!rememberDrawing(item)) message('Drawing saved. Additional preview details could not be remembered.');
      showDrawing(item, null, output.drawing, { dxf: output.dxf, modelBytes: modelBytes, glbName: saved.glbName });
      if (mode === 'both') message('2D DXF and 3D GLB saved');
      pendingImage = null;
      pendingImages = [];
    });
  }).catch(function (error) {
    if (run !== conversionRun || isAbort(error)) return;
    // Its result would be dropped: the model request ends with the flow.
    if (modelController) modelController.abort();
    generationPhase = 'idle';
    setCancelEnabled(true);
    endLoadingLook();
    VeltoDesktopUI.error(error, function () { return startDrawing(image); }, 'Try again');
  }).finally(function () {
    if (modelController) lineworkRequests.delete(modelController);
  });
}

// The drawing first, then the model when there is one.
function saveDrawingAndModel(image, output, modelBytes) {
  return VeltoNative.invoke('save_dxf', { name: image.name, content: output.dxf }).then(function (saved) {
    if (!modelBytes) return { drawing: saved, glbName: null };
    return encodeBlobBase64(modelBytes).then(function (encoded) {
      return VeltoNative.invoke('save_glb', { name: image.name, encoded: encoded });
    }).then(function (glbName) {
      return { drawing: saved, glbName: glbName };
    });
  });
}

function startRodinModel(image, run, modelBytes) {
  var code = readAccessCode();
  if (!isAccessCodeForm(code) && code !== OFFLINE_TEST_CODE) {
    accessCodeRefused();
    return Promise.resolve();
  }
  var look = LOADING_LOOKS['3d'];
  showLoadingLook('3d');
  var controller = new AbortController();
  lineworkRequests.add(controller);
  var bytes = modelBytes || null;
  var download = bytes ? Promise.resolve(bytes) : fetchRodinGlb(image, code, controller.signal);
  return download.then(function (blob) {
    bytes = blob;
    if (run !== conversionRun) return null;
    startSaving(look);
    return encodeBlobBase64(blob).then(function (encoded) {
      return VeltoNative.invoke('save_glb', { name: image.name, encoded: encoded });
    }).then(function (savedName) {
      if (run !== conversionRun) return;
      pendingImage = null;
      pendingImages = [];
      markComplete();
      showModel(savedName, blob);
    });
  }).catch(function (error) {
    if (run !== conversionRun || controller.signal.aborted || isAbort(error)) return;
    var retry = null;
    if (bytes) {
      var kept = bytes;
      retry = function () {
        conversionRun += 1;
        return startRodinModel(image, conversionRun, kept);
      };
    }
    VeltoDesktopUI.error(error, retry, 'Retry saving');
  }).finally(function () {
    lineworkRequests.delete(controller);
    if (run !== conversionRun) return;
    generationPhase = 'idle';
    setCancelEnabled(true);
    endLoadingLook();
  });
}

function cancelGeneration() {
  if (generationPhase === 'saving') {
    message('Already saving your drawing…');
    return;
  }
  generationPhase = 'idle';
  pendingSave = null;
  conversionRun += 1;
  var controllers = Array.from(lineworkRequests);
  lineworkRequests.clear();
  controllers.forEach(function (controller) { controller.abort(); });
  VeltoCAD.cancel();
  endLoadingLook();
  setStage('idle');
  message('Cancelled');
  orb.focus();
}

// ---- Batch of drawings ------------------------------------------------------------

var CLOUD_BATCH_CONCURRENCY = 4;
var CLOUD_STAGGER_MS = 180;
var BATCH_TRACE_FAILED = 'Could not trace this image.';
var BATCH_SAVE_FAILED = 'Could not save this drawing.';

function getCadConcurrency() {
  var cores = navigator.hardwareConcurrency > 0 ? navigator.hardwareConcurrency : 2;
  var memoryMb = navigator.deviceMemory > 0 ? navigator.deviceMemory * 1024 * 0.5 : null;
  var asked = !nativeShell ? Promise.resolve() : VeltoNative.invoke('system_resources').then(function (facts) {
    if (!facts || typeof facts !== 'object') return;
    if (typeof facts.availableMb === 'number' && facts.availableMb > 0) memoryMb = facts.availableMb;
    if (typeof facts.cores === 'number' && facts.cores > 0) cores = facts.cores;
  }, function () {});
  return asked.then(function () {
    var byCores = Math.min(4, Math.max(1, Math.floor(cores)));
    var byMemory = memoryMb === null ? 2 : Math.max(1, Math.floor((memoryMb - 1024) / 350));
    return Math.max(1, Math.min(4, byCores, byMemory));
  });
}

function runPool(count, limit, workerFn) {
  var next = 0;
  function worker() {
    if (next >= count) return Promise.resolve();
    var index = next;
    next += 1;
    return Promise.resolve().then(function () { return workerFn(index); }).then(worker);
  }
  var workers = [];
  for (var i = 0; i < Math.min(limit, count); i++) workers.push(worker());
  return Promise.all(workers).then(function () {});
}

function startBatchDrawing(images) {
  var list = Array.prototype.slice.call(images);
  setCancelEnabled(true);
  var run = conversionRun + 1;
  conversionRun = run;
  if (selectedMode === '3d' || selectedMode === 'both') {
    VeltoDesktopUI.error(
      codedError('THREE_D_UNAVAILABLE', '3D generation takes one image at a time. Choose one image or create 2D drawings from this batch.'),
      function () {
        selectedMode = '2d';
        return startBatchDrawing(list);
      },
      'Create 2D instead');
    return Promise.resolve();
  }
  var stale = function () { return run !== conversionRun; };
  showLoadingLook('batch');
  var linework = new Array(list.length);
  var converted = new Array(list.length);
  return getCadConcurrency().then(function (limit) {
    if (stale()) return null;
    return runPool(list.length, CLOUD_BATCH_CONCURRENCY, function (i) {
      if (stale()) return null;
      var stagger = i < CLOUD_BATCH_CONCURRENCY ? i * CLOUD_STAGGER_MS : 0;
      return prepareLinework(list[i], null, stagger).then(function (file) {
        linework[i] = { file: file };
      }, function (error) {
        if (stale() || isAbort(error)) return;
        linework[i] = { error: failureMessage(error) || BATCH_TRACE_FAILED };
      });
    }).then(function () {
      if (stale()) return null;
      return runPool(list.length, limit, function (i) {
        if (stale()) return null;
        var slot = linework[i];
        if (!slot || !slot.file) {
          converted[i] = { error: slot && slot.error || BATCH_TRACE_FAILED };
          return null;
        }
        return convertLinework(slot.file)
          .then(function (output) {
            converted[i] = { output: output };
          }, function (error) {
            if (stale() || isAbort(error)) return;
            converted[i] = { error: failureMessage(error) || BATCH_TRACE_FAILED };
          });
      });
    }).then(function () {
      if (stale()) return null;
      startSaving(LOADING_LOOKS.batch);
      return saveBatch(list, converted, stale);
    }).then(function (results) {
      if (!results || stale()) return;
      generationPhase = 'idle';
      pendingSave = null;
      pendingImage = null;
      pendingImages = [];
      endLoadingLook();
      markComplete();
      showBatchDrawings(results);
    });
  }).catch(function (error) {
    // Only a fault of the page itself gets here; the jobs keep their own failures.
    if (stale() || isAbort(error)) return;
    generationPhase = 'idle';
    setCancelEnabled(true);
    endLoadingLook();
    VeltoDesktopUI.error(error, function () { return startBatchDrawing(list); }, 'Try again');
  });
}

// Saves one after the other in input order; answers the results, or null
// when the run went stale.
function saveBatch(list, converted, stale) {
  var results = [];
  var index = 0;
  function next() {
    if (index >= list.length) return Promise.resolve(results);
    if (stale()) return Promise.resolve(null);
    var image = list[index];
    var slot = converted[index];
    index += 1;
    if (!slot || !slot.output) {
      results.push({ item: { name: image.name }, error: slot && slot.error || BATCH_TRACE_FAILED });
      return next();
    }
    var output = slot.output;
    return VeltoNative.invoke('save_dxf', { name: image.name, content: output.dxf }).then(function (saved) {
      if (stale()) return null;
      var item = drawingItemFor(saved, output, image);
      rememberDrawing(item);
      results.push({ item: item, url: null, preview: buildPreviewData(item, output.drawing, output.dxf) });
      return next();
    }, function (error) {
      if (isAbort(error) || stale()) return null;
      results.push({ item: { name: image.name }, error: failureMessage(error) || BATCH_SAVE_FAILED });
      return next();
    });
  }
  return next();
}

function showBatchDrawings(results) {
  var entries = results.slice();
  var active = entries.findIndex(function (entry) { return !entry.error; });
  if (active < 0) active = 0;
  var ui = VeltoDesktopUI;
  ui.open('Drawings ready');
  var panel = document.getElementById('utilityPanel');
  panel.classList.add('drawing-result', 'drawing-batch');
  var counter = document.createElement('span');
  counter.className = 'batch-counter';
  var close = document.getElementById('utilityClose');
  close.parentNode.insertBefore(counter, close);
  var host = document.createElement('div');
  host.className = 'batch-preview-host';
  var strip = document.createElement('div');
  strip.className = 'batch-strip';
  strip.setAttribute('role', 'tablist');
  strip.setAttribute('aria-label', 'Generated outputs');
  dialogBody(ui).appendChild(host);
  dialogBody(ui).appendChild(strip);

  function render() {
    if (!entries.length) {
      setStage('idle');
      orb.focus();
      return;
    }
    active = Math.min(Math.max(active, 0), entries.length - 1);
    var entry = entries[active];
    showResultName(entry.item.name);
    counter.textContent = (active + 1) + ' / ' + entries.length;
    host.textContent = '';
    if (entry.error) {
      VeltoOutputPreview.clear();
      var card = document.createElement('p');
      card.className = 'batch-error-card';
      card.textContent = entry.error;
      host.appendChild(card);
    } else {
      VeltoOutputPreview.mount(host, entry.preview || entry.item.preview);
    }
    strip.textContent = '';
    entries.forEach(function (each, index) {
      strip.appendChild(batchCard(each, index === active, function () {
        active = index;
        render();
      }, function () {
        entries.splice(index, 1);
        if (index < active) active -= 1;
        render();
      }));
    });
    appendDrawingFooterActions(ui, entry.item, entry.url);
    positionPanels(true);
  }
  render();
}

function batchCard(entry, isActive, onSelect, onRemove) {
  var name = String(entry.item.name);
  var card = document.createElement('div');
  card.className = 'batch-card' + (isActive ? ' active' : '') + (entry.error ? ' has-error' : '');
  var select = document.createElement('button');
  select.type = 'button';
  select.className = 'batch-card-select';
  select.setAttribute('role', 'tab');
  select.setAttribute('aria-selected', isActive ? 'true' : 'false');
  select.title = name;
  var thumb = document.createElement('span');
  thumb.className = 'batch-card-thumb';
  var picture = entry.error ? null : VeltoOutputPreview.svgPreview(entry.preview || entry.item.preview);
  if (entry.error) thumb.textContent = '!';
  else if (picture) thumb.appendChild(picture.svg);
  else thumb.textContent = 'DXF';
  var label = document.createElement('span');
  label.className = 'batch-card-name';
  label.textContent = name.replace(/\.dxf$/i, '');
  select.appendChild(thumb);
  select.appendChild(label);
  select.addEventListener('click', onSelect);
  var remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'batch-card-remove';
  remove.title = 'Remove from list';
  remove.setAttribute('aria-label', 'Remove ' + name);
  remove.textContent = '×';
  remove.addEventListener('click', onRemove);
  card.appendChild(select);
  card.appendChild(remove);
  return card;
}

// ---- Orb loader ------------------------------------------------------------------

var ICE_LOADER_WAVES = {
  front: { yBase: 214, tiltAmp: 26, archBase: 44, archAmp: 10, swayAmp: 64 },
  back: { yBase: 224, tiltAmp: 22, archBase: 42, archAmp: 9, swayAmp: 58 }
};

function iceWave(shape, phase) {
  var yL = shape.yBase + shape.tiltAmp * Math.sin(phase);
  var yR = shape.yBase - shape.tiltAmp * Math.sin(phase + 0.55);
  var arch = shape.archBase + shape.archAmp * Math.cos(2 * phase);
  return { yL: yL, yR: yR, cx: 200 + shape.swayAmp * Math.cos(phase), cy: (yL + yR) / 2 - 2 * arch };
}

function iceNumber(value) {
  return value.toFixed(1);
}

function iceCrestPath(wave) {
  return 'M -16 ' + iceNumber(wave.yL) + ' Q ' + iceNumber(wave.cx) + ' ' + iceNumber(wave.cy) + ' 416 ' + iceNumber(wave.yR);
}

function iceFillPath(wave) {
  return iceCrestPath(wave) + ' L 416 416 L -16 416 Z';
}

// Height of the quadratic crest at x: two Newton steps on x(u), then y(u).
function iceWaveHeight(wave, x) {
  var u = (x + 16) / 432;
  for (var step = 0; step < 2; step++) {
    var xu = (1 - u) * (1 - u) * -16 + 2 * (1 - u) * u * wave.cx + u * u * 416;
    var slope = 2 * (1 - u) * (wave.cx + 16) + 2 * u * (416 - wave.cx);
    if (Math.abs(slope) > 0.001) u = Math.min(1, Math.max(0, u - (xu - x) / slope));
  }
  return (1 - u) * (1 - u) * wave.yL + 2 * (1 - u) * u * wave.cy + u * u * wave.yR;
}

function iceLoaderFrame(t) {
  var front = iceWave(ICE_LOADER_WAVES.front, 2 * Math.PI * t / 2.8);
  var back = iceWave(ICE_LOADER_WAVES.back, -2 * Math.PI * t / 3.6 + 1.4);
  var points = [];
  for (var i = 0; i <= 20; i++) {
    var x = -16 + 432 * i / 20;
    points.push(iceNumber(x) + ' ' + iceNumber(Math.min(iceWaveHeight(front, x), iceWaveHeight(back, x))));
  }
  return {
    frontFill: iceFillPath(front),
    frontCrest: iceCrestPath(front),
    backFill: iceFillPath(back),
    backCrest: iceCrestPath(back),
    wet: 'M ' + points.join(' L ') + ' L 416 416 L -16 416 Z',
    dry: 'M -16 -16 L 416 -16 L ' + points.slice().reverse().join(' L ') + ' Z',
    ringTurn: (Math.sin(2 * Math.PI * t / 2.8) * 1.8).toFixed(3)
  };
}

function createIceLoader() {
  var host = document.getElementById('orb');
  var pick = function (selector) { return host ? Array.from(host.querySelectorAll(selector)) : []; };
  var targets = {
    frontFill: pick('[data-meniscus-front-fill]'),
    frontCrest: pick('[data-meniscus-front-crest]'),
    backFill: pick('[data-meniscus-back-fill]'),
    backCrest: pick('[data-meniscus-back-crest]'),
    wet: [document.getElementById('veltoLoader-wetPath')].filter(Boolean),
    dry: [document.getElementById('veltoLoader-dryPath')].filter(Boolean)
  };
  var ring = host ? host.querySelector('.loading-ring') : null;
  var frame = 0;
  var interval = 0;
  var startedAt = 0;
  var renderedAt = 0;

  function render(now) {
    renderedAt = now;
    var shapes = iceLoaderFrame((now - startedAt) / 1000);
    Object.keys(targets).forEach(function (key) {
      targets[key].forEach(function (element) { element.setAttribute('d', shapes[key]); });
    });
    if (ring) ring.style.transform = 'rotate(' + shapes.ringTurn + 'deg)';
  }
  function onFrame(now) {
    render(performance.now());
    frame = requestAnimationFrame(onFrame);
  }
  function stop() {
    if (frame) cancelAnimationFrame(frame);
    if (interval) clearInterval(interval);
    frame = 0;
    interval = 0;
  }
  function start() {
    stop();
    startedAt = performance.now();
    render(startedAt);
    frame = requestAnimationFrame(onFrame);
    // Frames may be held back (a hidden or covered view): keep moving anyway.
    interval = setInterval(function () {
      var now = performance.now();
      if (now - renderedAt > 48) render(now);
    }, 50);
  }
  return { start: start, stop: stop };
}
