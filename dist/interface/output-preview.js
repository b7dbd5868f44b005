// The drawing preview widget: renders a picture record of a DXF drawing
// (made by VeltoDxfPreview) as SVG, mounts one preview at a time, and shows
// file names whose last ten characters always stay visible. Labels and names
// come from files on disk, so every text goes in as a text node.
(function (root) {
  'use strict';

  var SVG_NS = 'http://www.w3.org/2000/svg';
  var NO_PREVIEW = 'No preview available. Open the saved DXF to view it.';
  var VIEW_NAME = 'Editable drawing geometry preview';
  var MAX_LABELS = 512;
  var MAX_LABEL = 256;
  var NAMED_LABELS = 16;
  var TAIL = 10;
  var ANCHORS = { start: true, middle: true, end: true };

  var mounted = null;

  function fromDxfText(text) {
    var parser = root.VeltoDxfPreview;
    if (!parser || typeof parser.parse !== 'function') return null;
    try {
      return parser.parse(text) || null;
    } catch (error) {
      return null;
    }
  }

  function viewBoxOf(preview) {
    if (!preview || typeof preview.viewBox !== 'string' || typeof preview.path !== 'string') return null;
    var box = preview.viewBox.trim().split(/[\s,]+/).map(Number);
    if (box.length !== 4 || !box.every(Number.isFinite) || !(box[2] > 0) || !(box[3] > 0)) return null;
    return box;
  }

  function svgElement(name, attributes) {
    var element = root.document.createElementNS(SVG_NS, name);
    for (var key in attributes) element.setAttribute(key, String(attributes[key]));
    return element;
  }

  function labelElement(label) {
    var text = svgElement('text', {
      x: label.x,
      y: label.y,
      'font-size': label.height,
      'text-anchor': ANCHORS[label.anchor] === true ? label.anchor : 'start',
      transform: 'rotate(' + label.angle + ' ' + label.x + ' ' + label.y + ')',
      class: 'output-dimension-label'
    });
    text.textContent = Array.from(String(label.text)).slice(0, MAX_LABEL).join('');
    return text;
  }

  function usableLabel(label) {
    return label !== null && typeof label === 'object' && !Array.isArray(label) &&
      [label.x, label.y, label.height, label.angle].every(function (v) { return typeof v === 'number' && Number.isFinite(v); }) &&
      label.height > 0;
  }

  function svgPreview(preview) {
    var box = viewBoxOf(preview);
    if (!box) return null;
    var svg = svgElement('svg', { viewBox: box.join(' '), preserveAspectRatio: 'xMidYMid meet' });
    svg.appendChild(svgElement('path', { d: preview.path, class: 'output-trace' }));
    if (typeof preview.dimensionPath === 'string' && preview.dimensionPath) {
      svg.appendChild(svgElement('path', { d: preview.dimensionPath, class: 'output-trace output-dimension-lines' }));
    }
    if (Array.isArray(preview.labels)) {
      preview.labels.slice(0, MAX_LABELS).forEach(function (label) {
        if (usableLabel(label)) svg.appendChild(labelElement(label));
      });
    }
    return { svg: svg, box: box };
  }

  function accessibleName(labels) {
    if (!Array.isArray(labels) || !labels.length) return VIEW_NAME;
    var texts = labels.slice(0, NAMED_LABELS)
      .filter(function (l) { return l !== null && typeof l === 'object' && !Array.isArray(l); })
      .map(function (l) { return String(l.text); });
    return VIEW_NAME + '. Dimensions: ' + texts.join('; ');
  }

  function clear() {
    if (!mounted) return;
    var cleanUp = mounted;
    mounted = null;
    cleanUp();
  }

  function mount(host, preview, options) {
    clear();
    var fixedHeight = options && options.fixedHeight ? Number(options.fixedHeight) : 0;
    var picture = svgPreview(preview);
    var doc = root.document;
    if (!picture) {
      var note = doc.createElement('p');
      note.className = 'output-no-preview';
      note.textContent = NO_PREVIEW;
      host.appendChild(note);
      // Also remembered, so that the next preview replaces the note.
      mounted = removal(note);
      return;
    }
    var frame = doc.createElement('div');
    frame.className = 'output-view';
    frame.setAttribute('role', 'img');
    frame.setAttribute('aria-label', accessibleName(preview.labels));
    var box = picture.box;
    var height = fixedHeight || Math.min(220, Math.max(120, 278 * box[3] / box[2]));
    frame.style.height = height + 'px';
    picture.svg.setAttribute('aria-hidden', 'true');
    frame.appendChild(picture.svg);
    host.appendChild(frame);
    mounted = removal(frame);
  }

  function removal(element) {
    return function () { if (element.parentNode) element.parentNode.removeChild(element); };
  }

  function filename(name) {
    var doc = root.document, chars = Array.from(String(name));
    var cut = Math.max(0, chars.length - TAIL);
    var element = doc.createElement('span');
    element.className = 'output-filename';
    element.title = String(name);
    var head = doc.createElement('span');
    head.textContent = chars.slice(0, cut).join('');
    var tail = doc.createElement('span');
    tail.className = 'output-filename-tail';
    tail.textContent = chars.slice(cut).join('');
    element.appendChild(head);
    element.appendChild(tail);
    return element;
  }

  root.VeltoOutputPreview = Object.freeze({
    fromDxfText: fromDxfText,
    svgPreview: svgPreview,
    mount: mount,
    clear: clear,
    filename: filename
  });
})(typeof globalThis !== 'undefined' ? globalThis : this);
