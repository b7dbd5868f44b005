// Reads the DXF text of a drawing into a small picture record: SVG path data
// of the geometry and of the dimension annotation in a 1000-unit frame, and
// the texts as labels. One pass over the lines; bulge arcs stay true arcs.
function createVeltoDxfPreview(geometry) {
  'use strict';

  var MAX_TEXT = 20000000;
  var MAX_PATH = 2000000;
  var MAX_LABELS = 512;
  var MAX_LABEL = 256;
  var FRAME = 1000;
  var MARGIN = 40;
  var KEPT_CODES = [10, 20, 11, 21, 40, 50, 51, 72, 73];
  // What measuring answers for a text whose finite numbers give a box past
  // the largest number: the drawing is too large to show.
  var TOO_LARGE = {};

  // Nearest multiple of 0.0001, halves up, in plain number text.
  function num(value) {
    return String(Math.floor(value * 10000 + 0.5) / 10000 + 0);
  }

  function readCode(line) {
    var text = line.trim();
    return text === '' ? 0 : Number(text);
  }

  function cut(text) {
    var chars = Array.from(text);
    return chars.length > MAX_LABEL ? chars.slice(0, MAX_LABEL).join('') : text;
  }

  // ---- reading the entities ------------------------------------------------------
  function readEntities(text) {
    var lines = text.split('\n');
    var entities = [], entity = null, section = null, naming = false;
    function finish() { if (entity) entities.push(entity); entity = null; }
    for (var i = 0; i + 1 < lines.length; i += 2) {
      var code = readCode(lines[i]), value = lines[i + 1].trim();
      if (code === 0 && value === 'SECTION') { finish(); section = null; naming = true; continue; }
      if (naming && code === 2) { section = value; naming = false; continue; }
      if (code === 0 && value === 'ENDSEC') { finish(); section = null; naming = false; continue; }
      if (section !== 'ENTITIES') continue;
      if (code === 0) {
        finish();
        if (value === 'EOF') break;
        entity = { type: value, layer: '', vertices: [], closed: false, text: null, numbers: {}, pendingX: null };
        continue;
      }
      if (!entity) continue;
      if (code === 8) { entity.layer = value; continue; }
      readPair(entity, code, value);
    }
    finish();
    return entities;
  }

  function readPair(entity, code, value) {
    var number = Number(value);
    if (entity.type === 'LWPOLYLINE') {
      if (code === 70) entity.closed = ((number | 0) & 1) === 1;
      else if (code === 10) entity.pendingX = number;
      else if (code === 20 && entity.pendingX !== null) {
        entity.vertices.push([entity.pendingX, number, 0]);
        entity.pendingX = null;
      } else if (code === 42 && entity.vertices.length) entity.vertices[entity.vertices.length - 1][2] = number;
      return;
    }
    if (code === 1) entity.text = value;
    else if (KEPT_CODES.indexOf(code) >= 0) entity.numbers[code] = number;
  }

  // ---- measuring ---------------------------------------------------------------------
  function polylineDrawable(entity, extent, annotation) {
    var v = entity.vertices;
    if (v.length < 2) return null;
    for (var i = 0; i < v.length; i++) if (!finite(v[i][0]) || !finite(v[i][1]) || !finite(v[i][2])) return null;
    var segments = [], count = entity.closed ? v.length : v.length - 1;
    for (i = 0; i < count; i++) {
      var a = v[i], b = v[(i + 1) % v.length];
      var arc = geometry.bulgeArc(a, b, a[2]);
      geometry.add(extent, a);
      geometry.add(extent, b);
      if (arc) geometry.merge(extent, geometry.arcBounds(arc.center, arc.radius, arc.start, arc.sweep));
      segments.push({ from: a, to: b, arc: arc });
    }
    return { segments: segments, closed: entity.closed, annotation: annotation };
  }

  function lineDrawable(entity, extent, annotation) {
    var n = entity.numbers;
    if (![n[10], n[20], n[11], n[21]].every(finite)) return null;
    var a = [n[10], n[20]], b = [n[11], n[21]];
    geometry.add(extent, a);
    geometry.add(extent, b);
    return { segments: [{ from: a, to: b, arc: null }], closed: false, annotation: annotation };
  }

  function finite(v) { return typeof v === 'number' && Number.isFinite(v); }

  function finitePoint(p) { return finite(p[0]) && finite(p[1]); }

  function textLabel(entity, extent, annotation) {
    var n = entity.numbers;
    if (!finite(n[10]) || !finite(n[20]) || !finite(n[40]) || !(n[40] > 0)) return null;
    var aligned = n[72] !== undefined && n[72] !== 0;
    var x = aligned && finite(n[11]) ? n[11] : n[10];
    var y = aligned && finite(n[21]) ? n[21] : n[20];
    var height = n[40], rotation = n[50] === undefined ? 0 : n[50];
    var text = cut(entity.text === null ? '' : entity.text);
    var anchor = n[72] === 1 ? 'middle' : n[72] === 2 ? 'end' : 'start';
    var width = Array.from(text).length * 0.75 * height;
    var from = anchor === 'middle' ? -width / 2 : anchor === 'end' ? -width : 0;
    var angle = rotation * Math.PI / 180, c = Math.cos(angle), s = Math.sin(angle);
    var corners = [[from, -0.25 * height], [from + width, -0.25 * height], [from, 1.25 * height], [from + width, 1.25 * height]]
      .map(function (k) { return [x + k[0] * c - k[1] * s, y + k[0] * s + k[1] * c]; });
    // An infinite rotation is an invalid coordinate, which adding refuses.
    if (finite(rotation) && !corners.every(finitePoint)) return TOO_LARGE;
    corners.forEach(function (corner) { geometry.add(extent, corner); });
    return { x: x, y: y, height: height, angle: rotation ? -rotation : 0, text: text, anchor: anchor, dimension: annotation };
  }

  // ---- writing the picture -------------------------------------------------------------
  function pathData(drawable, toPicture, factor) {
    var segments = drawable.segments, out = 'M' + toPicture(segments[0].from);
    segments.forEach(function (s) {
      if (s.arc) {
        var r = num(s.arc.radius * factor);
        out += 'A' + r + ' ' + r + ' 0 ' + (Math.abs(s.arc.sweep) > Math.PI ? 1 : 0) + ' ' + (s.arc.sweep < 0 ? 1 : 0) + ' ' + toPicture(s.to);
      } else {
        out += 'L' + toPicture(s.to);
      }
    });
    return drawable.closed ? out + 'Z' : out;
  }

  function parse(text) {
    if (typeof text !== 'string' || !text.length || text.length > MAX_TEXT) return null;
    var extent = geometry.empty(), drawables = [], labels = [];
    var entities = readEntities(text);
    for (var e = 0; e < entities.length; e++) {
      var entity = entities[e], annotation = entity.layer.toUpperCase() === 'DIMENSIONS';
      if (entity.type === 'LWPOLYLINE' || entity.type === 'LINE') {
        var drawable = entity.type === 'LWPOLYLINE' ? polylineDrawable(entity, extent, annotation) : lineDrawable(entity, extent, annotation);
        if (drawable) drawables.push(drawable);
      } else if (entity.type === 'TEXT') {
        var label = textLabel(entity, extent, annotation);
        if (label === TOO_LARGE) return null;
        if (label && labels.length < MAX_LABELS) labels.push(label);
      }
    }
    if (!drawables.length) return null;
    // Finite corners can still lie further apart than the largest number.
    var width = Math.max(extent.maxX - extent.minX, 1e-12), height = Math.max(extent.maxY - extent.minY, 1e-12);
    if (!finite(width) || !finite(height)) return null;
    var factor = FRAME / Math.max(width, height);
    var px = function (x) { return (x - extent.minX) * factor; };
    var py = function (y) { return (extent.maxY - y) * factor; };
    var toPicture = function (p) { return num(px(p[0])) + ' ' + num(py(p[1])); };
    var path = '', dimensionPath = '';
    for (var i = 0; i < drawables.length; i++) {
      var data = pathData(drawables[i], toPicture, factor);
      if (drawables[i].annotation) dimensionPath += data; else path += data;
      if (path.length + dimensionPath.length > MAX_PATH) return null;
    }
    return {
      schema: 2,
      viewBox: [-MARGIN, -MARGIN, num(width * factor + 2 * MARGIN), num(height * factor + 2 * MARGIN)].join(' '),
      path: path,
      dimensionPath: dimensionPath,
      labels: labels.map(function (l) {
        return { x: px(l.x), y: py(l.y), height: l.height * factor, angle: l.angle, text: l.text, anchor: l.anchor, dimension: l.dimension };
      })
    };
  }

  return { parse: parse };
}

if (typeof module !== 'undefined' && module.exports) module.exports = { createVeltoDxfPreview: createVeltoDxfPreview };
else if (typeof self !== 'undefined') self.VeltoDxfPreview = createVeltoDxfPreview(self.VeltoGeometry);
