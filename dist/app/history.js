// Saved outputs on the page: the result dialogs of a drawing, a model or a
// batch entry, their previews and model thumbnails kept in page storage, and
// Recent drawings, the native history merged with what the page remembered.
// Plain functions over the page state that app/bootstrap.js declares.

var RECENT_PREVIEWS_KEY = 'sarn-preview-history';
var PREVIEW_HISTORY_LIMIT = 20;
var PREVIEW_ITEM_BUDGET = 500000;
var PREVIEW_TOTAL_BUDGET = 1500000;
var THUMB_3D_KEY = 'velto-3d-thumbs';
var THUMB_3D_LIMIT = 24;
// Model bytes by history id and by file name, for the page's lifetime.
var glbBufferCache = new Map();

var RESULT_SVG_NS = 'http://www.w3.org/2000/svg';

function decodeBase64Bytes(text) {
  var binary = atob(text);
  var bytes = new Uint8Array(binary.length);
  for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// ---- Page storage -------------------------------------------------------------

// Walking from the newest, once the previews' JSON passes the budget, that
// item and every older one lose their previews.
function applyPreviewBudget(list) {
  var total = 0;
  var over = false;
  list.forEach(function (item) {
    if (!item || !Object.prototype.propertyIsEnumerable.call(item, 'preview')) return;
    if (!over) {
      total += JSON.stringify(item.preview).length;
      over = total > PREVIEW_TOTAL_BUDGET;
    }
    if (over) delete item.preview;
  });
}

function storePreviews() {
  try {
    applyPreviewBudget(previews);
    localStorage.setItem(RECENT_PREVIEWS_KEY, JSON.stringify(previews.slice(0, PREVIEW_HISTORY_LIMIT)));
    return true;
  } catch (error) {
    return false;
  }
}

// A preview the page holds for showing only: JSON (and so storage) skips it.
function keepPreviewInMemory(item, preview) {
  Object.defineProperty(item, 'preview', { value: preview, enumerable: false, writable: true, configurable: true });
}

function buildPreviewData(item, drawing, dxf) {
  var preview = VeltoOutputPreview.fromDxfText(dxf);
  if (!preview) return null;
  if (item && item.artifact && JSON.stringify(preview).length < PREVIEW_ITEM_BUDGET) {
    Object.defineProperty(item, 'preview', { value: preview, enumerable: true, writable: true, configurable: true });
    storePreviews();
  }
  return preview;
}

function readThumbnails() {
  var value = JSON.parse(localStorage.getItem(THUMB_3D_KEY) || '{}');
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : {};
}

function get3dThumbnail(key) {
  if (!key) return null;
  try {
    var map = readThumbnails();
    var value = Object.prototype.hasOwnProperty.call(map, key) ? map[key] : null;
    return typeof value === 'string' ? value : null;
  } catch (error) {
    return null;
  }
}

function save3dThumbnail(key, dataUrl) {
  if (!key || typeof dataUrl !== 'string') return;
  try {
    var map;
    try {
      map = readThumbnails();
    } catch (unreadable) {
      map = {}; // a damaged map is replaced, or no thumbnail would ever be kept again
    }
    Object.defineProperty(map, key, { value: dataUrl, enumerable: true, writable: true, configurable: true });
    var keys = Object.keys(map);
    while (keys.length > THUMB_3D_LIMIT) delete map[keys.shift()];
    localStorage.setItem(THUMB_3D_KEY, JSON.stringify(map));
  } catch (error) {
    // Thumbnails are a convenience.
  }
}

function cacheModel(keys, source) {
  if (!(source instanceof Blob) && !(source instanceof ArrayBuffer) && !ArrayBuffer.isView(source)) return;
  keys.forEach(function (key) { if (key) glbBufferCache.set(key, source); });
}

// ---- Dialog pieces ------------------------------------------------------------------

// The dialog's body: a member that answers the element (or the element itself).
function dialogBody(ui) {
  return typeof ui.body === 'function' ? ui.body() : ui.body;
}

function resultDialogPanel() {
  return document.getElementById('utilityPanel');
}

function resultIcon(paths, label) {
  var svg = document.createElementNS(RESULT_SVG_NS, 'svg');
  svg.setAttribute('class', 'icon');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('width', '14');
  svg.setAttribute('height', '14');
  svg.setAttribute('fill', 'none');
  svg.setAttribute('stroke', 'currentColor');
  svg.setAttribute('stroke-width', '1.8');
  svg.setAttribute('stroke-linecap', 'round');
  svg.setAttribute('stroke-linejoin', 'round');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('focusable', 'false');
  paths.forEach(function (d) {
    var path = document.createElementNS(RESULT_SVG_NS, 'path');
    path.setAttribute('d', d);
    svg.appendChild(path);
  });
  if (label) {
    var text = document.createElementNS(RESULT_SVG_NS, 'text');
    text.setAttribute('x', '12');
    text.setAttribute('y', '17.5');
    text.setAttribute('text-anchor', 'middle');
    text.setAttribute('font-size', '5.5');
    text.setAttribute('font-weight', '700');
    text.setAttribute('fill', 'currentColor');
    text.setAttribute('stroke', 'none');
    text.textContent = label;
    svg.appendChild(text);
  }
  return svg;
}

function documentIcon(label) {
  return resultIcon(['M6.5 3.5h7.5l4 4v13h-11.5z', 'M14 3.5v4h4'], label);
}

function folderIcon() {
  return resultIcon(['M3.5 18.5v-11a2 2 0 0 1 2-2h4l2 2h6a2 2 0 0 1 2 2v1.5',
    'M3.5 18.5l2.6-7a1.5 1.5 0 0 1 1.4-1h13a1 1 0 0 1 .9 1.3l-2.4 6.7z']);
}

function buttonContent(button) {
  return button.querySelector('.velto-button-label') || button.querySelector('.velto-button-content') || button;
}

function primaryAction(button, label) {
  button.classList.add('output-primary', 'velto-icon-label-button');
  var content = buttonContent(button);
  content.insertBefore(documentIcon(label), content.firstChild);
  return button;
}

function iconAction(button, label) {
  button.classList.add('velto-icon-button');
  button.setAttribute('aria-label', label);
  button.title = label;
  var content = buttonContent(button);
  content.textContent = '';
  content.appendChild(folderIcon());
  return button;
}

// The file name in the dialog's head, which also names the dialog.
function showResultName(name) {
  var panel = resultDialogPanel();
  var head = panel.querySelector('.result-head');
  var old = head.querySelector('.output-filename');
  if (old) old.remove();
  var element = VeltoOutputPreview.filename(name);
  element.id = 'outputFilename';
  var before = head.querySelector('.batch-counter') || document.getElementById('utilityClose');
  head.insertBefore(element, before);
  panel.setAttribute('aria-labelledby', 'outputFilename');
}

function addBackButton() {
  var head = resultDialogPanel().querySelector('.result-head');
  var back = document.createElement('button');
  back.type = 'button';
  back.className = 'velto-button velto-glass velto-button--draft velto-button--compact velto-button--content-size velto-icon-button output-back';
  back.setAttribute('data-optics-surface', '');
  back.setAttribute('aria-label', 'Back to Recent');
  back.title = 'Back to Recent';
  back.appendChild(resultIcon(['M14.5 6l-6 6 6 6']));
  back.addEventListener('click', function () { openRecent(); });
  head.insertBefore(back, head.firstChild);
  if (typeof VeltoUI !== 'undefined' && VeltoUI && typeof VeltoUI.decorate === 'function') VeltoUI.decorate(back);
}

function openResultDialog(title) {
  VeltoDesktopUI.open(title);
  resultDialogPanel().classList.add('drawing-result');
  return navigationEpoch;
}

// Runs a native command that starts something outside; the dialog closes a
// moment later unless the page moved on. A failure shows in the hint and
// still rejects, so the action button can report it while the dialog is open.
function launchAndClose(command, args, fallback, delay) {
  var epoch = navigationEpoch;
  var call = VeltoNative.invoke(command, args);
  setTimeout(function () {
    if (navigationEpoch === epoch && stage === 'utility') {
      setStage('idle');
      orb.focus();
    }
  }, delay === undefined ? 350 : delay);
  return call.catch(function (error) {
    message(failureMessage(error) || fallback);
    throw error;
  });
}

function openGlbAction(ui, glbName) {
  var button = ui.action('Open GLB', function () {
    return launchAndClose('open_glb', { filename: glbName }, 'Could not open this GLB file.', 220).catch(function () {});
  });
  return primaryAction(button, 'GLB');
}

function appendDrawingFooterActions(ui, item, url) {
  document.getElementById('utilityActions').textContent = '';
  var made = [];
  var id = item && item.artifact;
  if (id) {
    made.push(primaryAction(ui.action('Open DXF', function () {
      return launchAndClose('open_saved_output', { id: id }, 'Could not open this DXF file.', 350);
    }), 'DXF'));
  }
  if (nativeShell) {
    made.push(iconAction(ui.action('Show folder', function () {
      return launchAndClose('reveal_output_folder', id ? { id: id } : {}, 'Could not open the output folder.', 120);
    }), 'Show folder'));
  }
  return made;
}

function focusFirstAction() {
  requestAnimationFrame(function () {
    var first = Array.from(document.querySelectorAll('#utilityActions button, #utilityActions a'))
      .find(function (element) { return !element.hidden; });
    if (first) first.focus();
  });
}

function loadingNote(host) {
  var note = document.createElement('p');
  note.className = 'output-no-preview';
  note.textContent = 'Loading preview…';
  host.appendChild(note);
  return note;
}

// ---- Drawing dialog -------------------------------------------------------------------

function showDrawing(item, url, drawing, options) {
  var o = options || {};
  var modelBytes = o.modelBytes || null;
  var dxf = o.dxf || null;
  VeltoModelPreview.clear();
  var ui = VeltoDesktopUI;
  var epoch = openResultDialog(modelBytes ? 'Drawing & 3D ready' : 'Drawing ready');
  if (o.fromRecent) addBackButton();
  showResultName(item.name);
  var glbName = o.glbName || String(item.name).replace(/\.dxf$/i, '.glb');
  var view = document.createElement('div');
  view.className = 'output-stage';
  var setView = null;

  if (modelBytes) {
    var switchHost = document.createElement('div');
    switchHost.style.marginBottom = '10px';
    dialogBody(ui).appendChild(switchHost);
    dialogBody(ui).appendChild(view);
    var picture = drawing ? buildPreviewData(item, drawing, dxf) : item.preview;
    VeltoControls.mountChoiceControl(switchHost, {
      name: 'bothPreviewMode',
      options: [{ key: '2d', label: '2D drawing' }, { key: '3d', label: '3D model' }],
      value: '2d',
      onChange: function (key) {
        setView(key);
        requestAnimationFrame(function () { positionPanels(true); });
      }
    });
    setView = function (key) {
      if (key === '3d') {
        VeltoOutputPreview.clear();
        VeltoModelPreview.mount(view, modelBytes);
      } else {
        VeltoModelPreview.clear();
        VeltoOutputPreview.mount(view, picture, { fixedHeight: 220 });
      }
      matchActions(key);
    };
  } else {
    dialogBody(ui).appendChild(view);
    fillDrawingView(view, item, drawing, dxf, epoch);
  }

  var actions = appendDrawingFooterActions(ui, item, url);
  var openDxf = item.artifact ? actions[0] : null;
  var openGlb = null;
  if (modelBytes && nativeShell) {
    openGlb = openGlbAction(ui, glbName);
    var row = document.getElementById('utilityActions');
    row.insertBefore(openGlb, row.firstChild);
  }
  function matchActions(key) {
    if (openDxf) openDxf.hidden = key !== '2d';
    if (openGlb) openGlb.hidden = key !== '3d';
    showResultName(key === '3d' ? glbName : item.name);
  }
  if (setView) setView('2d');
  positionPanels(true);
  focusFirstAction();
}

function fillDrawingView(view, item, drawing, dxf, epoch) {
  if (drawing) {
    VeltoOutputPreview.mount(view, buildPreviewData(item, drawing, dxf));
    return;
  }
  var stored = item.preview;
  if (stored && (stored.schema === 2 || !item.artifact)) {
    VeltoOutputPreview.mount(view, stored);
    return;
  }
  if (!(nativeShell && item.artifact)) {
    VeltoOutputPreview.mount(view, stored);
    return;
  }
  var note = loadingNote(view);
  VeltoNative.invoke('read_output_dxf', { id: item.artifact }).then(function (text) {
    if (navigationEpoch !== epoch) return;
    var preview = typeof text === 'string' ? VeltoOutputPreview.fromDxfText(text) : null;
    if (preview) keepPreviewInMemory(item, preview);
    note.remove();
    VeltoOutputPreview.mount(view, preview);
  }, function () {
    if (navigationEpoch !== epoch) return;
    note.remove();
    VeltoOutputPreview.mount(view, null);
  });
}

// ---- Model dialog -------------------------------------------------------------------

function showModel(fileName, modelBytes, options) {
  var o = options || {};
  var artifact = o.artifact || null;
  VeltoOutputPreview.clear();
  var ui = VeltoDesktopUI;
  var epoch = openResultDialog('3D model ready');
  if (o.fromRecent) addBackButton();
  showResultName(fileName);
  var cacheKey = artifact || fileName;
  var source = modelBytes || glbBufferCache.get(cacheKey) || glbBufferCache.get(fileName) || null;
  var onThumbnail = function (dataUrl) {
    save3dThumbnail(fileName, dataUrl);
    if (artifact) save3dThumbnail(artifact, dataUrl);
    if (nativeShell && typeof dataUrl === 'string' && dataUrl.indexOf('data:image/png;base64,') === 0) {
      VeltoNative.invoke('save_glb_thumb', { filename: fileName, encoded: dataUrl }).catch(function () {});
    }
  };
  var view = document.createElement('div');
  view.className = 'output-stage';
  dialogBody(ui).appendChild(view);
  if (source) {
    cacheModel([cacheKey, fileName], source);
    VeltoModelPreview.mount(view, source, { onThumbnail: onThumbnail });
  } else if (nativeShell && artifact) {
    var note = loadingNote(view);
    VeltoNative.invoke('read_output_glb', { id: artifact }).then(function (text) {
      if (navigationEpoch !== epoch) return;
      var bytes = decodeBase64Bytes(text);
      cacheModel([artifact, fileName], bytes);
      note.remove();
      VeltoModelPreview.mount(view, bytes, { onThumbnail: onThumbnail });
      requestAnimationFrame(function () { positionPanels(true); });
    }).catch(function () {
      if (navigationEpoch !== epoch) return;
      note.textContent = '3D model could not be loaded.';
    });
  } else {
    var named = document.createElement('p');
    named.textContent = String(fileName);
    view.appendChild(named);
  }
  if (nativeShell) {
    openGlbAction(ui, fileName);
    iconAction(ui.action('Show folder', function () {
      return VeltoNative.invoke('reveal_output_folder', {});
    }), 'Show folder');
  }
  positionPanels(true);
  focusFirstAction();
}

// ---- Recent drawings ------------------------------------------------------------------

function savedTimeText(milliseconds) {
  var date = new Date(milliseconds);
  return isNaN(date.getTime()) ? '' : date.toISOString();
}

function copyPreviewItem(item) {
  return Object.defineProperties({}, Object.getOwnPropertyDescriptors(item));
}

function refreshSavedOutputs(isCurrent) {
  var current = typeof isCurrent === 'function' ? isCurrent : function () { return true; };
  if (!nativeShell) return Promise.resolve(true);
  return VeltoNative.invoke('list_outputs').then(function (records) {
    if (!Array.isArray(records)) {
      throw codedError('HISTORY_READ', 'Recent drawings could not be loaded. Open your output folder or try again.');
    }
    if (!current()) return false;
    var remembered = new Map();
    previews.forEach(function (item) {
      if (item && item.artifact && !remembered.has(item.artifact)) remembered.set(item.artifact, item);
    });
    previews = records.filter(function (record) {
      return record && typeof record === 'object' && typeof record.id === 'string' && typeof record.name === 'string';
    }).map(function (record) {
      var known = remembered.get(record.id);
      var item = known ? copyPreviewItem(known) : {};
      item.name = record.name;
      item.mode = /\.glb$/i.test(record.name) ? '3d' : '2d';
      item.artifact = record.id;
      item.path = record.path;
      item.createdAt = savedTimeText(record.createdAt);
      return item;
    });
    return true;
  });
}

function openRecent() {
  if (stage === 'loading') {
    message('Finish or cancel before opening Recent');
    return Promise.resolve();
  }
  recentRequestEpoch += 1;
  var request = recentRequestEpoch;
  var epoch = navigationEpoch;
  var isCurrent = function () {
    return request === recentRequestEpoch && epoch === navigationEpoch && stage !== 'loading';
  };
  return refreshSavedOutputs(isCurrent).then(function (fresh) {
    if (fresh === false || !isCurrent()) return;
    fillRecentList();
    setStage('recent');
    document.getElementById('recentClose').focus();
  }, function (error) {
    if (!isCurrent()) return;
    VeltoDesktopUI.error(error);
    VeltoDesktopUI.action('Show folder', function () {
      return VeltoNative.invoke('reveal_output_folder', {});
    });
  });
}

function recentThumbnail(item) {
  var thumb = document.createElement('span');
  thumb.className = 'recent-thumbnail';
  if (item.mode === '3d') {
    var url = get3dThumbnail(item.artifact) || get3dThumbnail(item.name);
    if (url) {
      var image = document.createElement('img');
      image.alt = '';
      image.src = url;
      thumb.appendChild(image);
      return thumb;
    }
    thumb.textContent = 'GLB';
  } else {
    var picture = VeltoOutputPreview.svgPreview(item.preview);
    if (picture) {
      picture.svg.setAttribute('aria-hidden', 'true');
      thumb.appendChild(picture.svg);
      return thumb;
    }
    thumb.textContent = 'DXF';
  }
  thumb.classList.add('no-preview');
  return thumb;
}

function savedDateText(createdAt) {
  var date = new Date(createdAt);
  if (!createdAt || isNaN(date.getTime())) return 'Saved';
  return 'Saved ' + date.toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
}

function fillRecentList() {
  var list = document.getElementById('recentList');
  list.textContent = '';
  if (!previews.length) {
    var empty = document.createElement('p');
    empty.textContent = 'No saved drawings yet. Choose an image to begin.';
    list.appendChild(empty);
    return;
  }
  previews.forEach(function (item) {
    var button = document.createElement('button');
    button.type = 'button';
    button.className = 'velto-toolbar-action recent-item';
    var summary = document.createElement('span');
    summary.className = 'recent-summary';
    summary.appendChild(VeltoOutputPreview.filename(item.name));
    var date = document.createElement('small');
    date.textContent = savedDateText(item.createdAt);
    summary.appendChild(date);
    button.appendChild(recentThumbnail(item));
    button.appendChild(summary);
    button.addEventListener('click', function () {
      if (item.mode === '3d') showModel(item.name, null, { fromRecent: true, artifact: item.artifact });
      else showDrawing(item, null, null, { fromRecent: true });
    });
    list.appendChild(button);
  });
}
