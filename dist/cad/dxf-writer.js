// The DXF writer: turns a traced drawing into the text of an R2000 ASCII DXF
// file. It scales the drawing by its size estimate into the user's unit,
// stretches views whose scales disagree, moves views apart for their
// dimension lines, writes every path as an LWPOLYLINE from its export
// vertices and fills the template's placeholders. CR LF line ends.
//
// The factory is self-contained: the conversion client copies its text into
// each worker's script. `archetypes` may be absent (no four-view scales).
function createVeltoDxfWriter(template, geometry, dimensionLines, archetypes, exportVertices) {
  'use strict';

  const UNITS = {
    m: { factor: 1, code: 6, label: 'm' },
    cm: { factor: 100, code: 5, label: 'cm' },
    mm: { factor: 1000, code: 4, label: 'mm' },
    in: { factor: 1 / 0.0254, code: 1, label: 'in' }
  };
  const MAX_BYTES = 20000000;
  const MAX_VERTICES = 500000;
  const FIRST_ENTITY = 0x10000;
  const FIRST_LAYER = 0x1000;
  const DIMENSIONS_LAYER = 'DIMENSIONS';
  const NL = '\r\n';
  const MESSAGES = {
    noViews: 'The drawing has no valid view bounds.',
    invalid: 'The drawing contains an invalid value. Try a clearer source.',
    tooMany: 'This drawing has too many points to export safely. Crop separate views and try again.',
    tooLarge: 'The drawing exceeds the save limit. Crop it into separate views and try again.'
  };

  const crlf = (text) => text.split('\n').join(NL);
  const PREFIX = crlf(template.prefix);
  const SUFFIX = crlf(template.suffix);
  const LAYER_RECORD = crlf(template.layerRecord);
  const OWNER = template.modelOwner;

  function fail(code, message) {
    const error = new Error(message);
    error.code = code;
    return error;
  }

  function unitRow(units) {
    return Object.prototype.hasOwnProperty.call(UNITS, units) ? UNITS[units] : UNITS.m;
  }

  // Real text: nine decimals rounded half away from zero, trailing zeros
  // dropped, at least one decimal kept (2 -> "2.0", tiny negatives -> "-0.0").
  function realText(value) {
    if (!Number.isFinite(value)) throw fail('DXF_GEOMETRY', MESSAGES.invalid);
    if (Math.abs(value) >= 1e21) return BigInt(value).toString() + '.0';
    const text = value.toFixed(9);
    let end = text.length;
    while (text.charCodeAt(end - 1) === 48) end--;
    if (text.charCodeAt(end - 1) === 46) end++;
    return end === text.length ? text : text.slice(0, end);
  }

  // Plain number text: the shortest round-trip digits, exponent outside
  // [1e-6, 1e21), negative zero as 0.
  function plainText(value) {
    if (!Number.isFinite(value)) throw fail('DXF_GEOMETRY', MESSAGES.invalid);
    return String(value);
  }

  function handleText(number) {
    return number.toString(16).toUpperCase();
  }

  function layerRecords(names) {
    return names
      .map((name, i) => LAYER_RECORD.replace('@LAYER_HANDLE@', handleText(FIRST_LAYER + i)).replace('@LAYER_NAME@', name))
      .join('');
  }

  function positiveOr(value, fallback) {
    return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallback;
  }

  function sharedFactor(shared, layer, axis) {
    const entry = shared && shared.scales && shared.scales[layer];
    const value = entry && entry[axis];
    return typeof value === 'number' && value !== 0 && !Number.isNaN(value) ? value : undefined;
  }

  // Export vertices of each path, made once; the running count stops a
  // drawing far over the vertex limit before it takes all memory.
  function vertexSource() {
    const cache = new Map();
    let count = 0;
    return (path) => {
      let vertices = cache.get(path);
      if (!vertices) {
        vertices = exportVertices.compatibilityVertices(path);
        count += vertices.length;
        if (count > MAX_VERTICES) throw fail('CAD_COMPLEX', MESSAGES.tooMany);
        cache.set(path, vertices);
      }
      return vertices;
    };
  }

  // Working box of each view (source pixels, y down) and the stretch of the
  // views whose scale disagrees with the primary view.
  function viewSetup(drawing, views, layers, exact, estimate) {
    const shared = archetypes && typeof archetypes.sharedViewDimensions === 'function'
      ? archetypes.sharedViewDimensions(drawing, exact)
      : null;
    const viewScales = estimate.viewScales || {};
    const transforms = Object.create(null);
    const boxes = views.map((view, i) => {
      const layer = layers[i];
      const box = exact[layer] || view;
      const own = Object.prototype.hasOwnProperty.call(viewScales, layer) ? positiveOr(viewScales[layer], 1) : 1;
      const sx = sharedFactor(shared, layer, 'x') ?? own;
      const sy = sharedFactor(shared, layer, 'y') ?? own;
      const cx = (box.minX + box.maxX) / 2;
      const cy = (box.minY + box.maxY) / 2;
      if (sx !== 1 || sy !== 1) transforms[layer] = { cx, cy, sx, sy, shiftX: 0, shiftY: 0 };
      const hw = ((box.maxX - box.minX) * sx) / 2;
      const hh = ((box.maxY - box.minY) * sy) / 2;
      return {
        minX: sx === 1 ? box.minX : cx - hw,
        maxX: sx === 1 ? box.maxX : cx + hw,
        minY: sy === 1 ? box.minY : cy - hh,
        maxY: sy === 1 ? box.maxY : cy + hh
      };
    });
    return { boxes, transforms };
  }

  function shiftViews(transforms, layers, moves) {
    moves.forEach(([mx, my], i) => {
      if (mx === 0 && my === 0) return;
      const transform = transforms[layers[i]];
      if (transform) {
        transform.shiftX += mx;
        transform.shiftY += my;
      } else {
        transforms[layers[i]] = { cx: 0, cy: 0, sx: 1, sy: 1, shiftX: mx, shiftY: my };
      }
    });
  }

  function sheetExtent(boxes) {
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (const box of boxes) {
      minX = Math.min(minX, box.minX);
      minY = Math.min(minY, box.minY);
      maxX = Math.max(maxX, box.maxX);
      maxY = Math.max(maxY, box.maxY);
    }
    if (!Number.isFinite(maxX - minX) || !Number.isFinite(maxY - minY)) throw fail('DXF_GEOMETRY', MESSAGES.noViews);
    return { minX, minY, maxX, maxY };
  }

  function fillPrefix(layerNames, unit, extent) {
    const width = extent.maxX - extent.minX;
    const height = extent.maxY - extent.minY;
    const values = {
      '@LAYERS@': layerRecords(layerNames),
      '@LAYER_COUNT@': plainText(2 + layerNames.length),
      '@INSUNITS@': plainText(unit.code),
      '@EXTMIN_X@': plainText(extent.minX),
      '@EXTMIN_Y@': plainText(extent.minY),
      '@EXTMAX_X@': plainText(extent.maxX),
      '@EXTMAX_Y@': plainText(extent.maxY),
      '@VIEW_HEIGHT@': plainText(1.15 * Math.max(width, height, 0.01 * unit.factor)),
      '@CENTER_X@': plainText((extent.minX + extent.maxX) / 2),
      '@CENTER_Y@': plainText((extent.minY + extent.maxY) / 2)
    };
    return PREFIX.replace(/@[A-Z_]+@/g, (name) => (name in values ? values[name] : name));
  }

  const ENTITY_HANDLE = NL + '5' + NL;
  const ENTITY_OWNER = NL + '330' + NL + OWNER + NL + '100' + NL + 'AcDbEntity' + NL + '8' + NL;
  const ENTITY_SUBCLASS = NL + '100' + NL;
  const X_CODE = '10' + NL;
  const Y_CODE = NL + '20' + NL;
  const BULGE_CODE = '42' + NL;

  function entityHead(out, type, handle, layer, subclass) {
    out.push('0' + NL, type, ENTITY_HANDLE, handleText(handle), ENTITY_OWNER, layer, ENTITY_SUBCLASS, subclass, NL);
  }

  // An entity's pieces are joined on their own: one list of the whole
  // file's pieces grew too long to build and join cheaply.
  function polylineText(out, handle, layer, vertices, closed, toX, toY) {
    const parts = [];
    entityHead(parts, 'LWPOLYLINE', handle, layer, 'AcDbPolyline');
    parts.push('90' + NL + vertices.length + NL + '70' + NL + (closed ? '1' : '0') + NL);
    for (let i = 0; i < vertices.length; i++) {
      const v = vertices[i];
      parts.push(X_CODE, realText(toX(v[0], v[1])), Y_CODE, realText(toY(v[0], v[1])), NL);
      if (v[2]) parts.push(BULGE_CODE, realText(v[2]), NL);
    }
    out.push(parts.join(''));
  }

  function annotationText(out, plan, nextHandle) {
    for (const line of plan.lines) {
      entityHead(out, 'LINE', nextHandle(), DIMENSIONS_LAYER, 'AcDbLine');
      out.push('10' + NL + realText(line.a[0]) + NL + '20' + NL + realText(line.a[1]) + NL +
        '11' + NL + realText(line.b[0]) + NL + '21' + NL + realText(line.b[1]) + NL);
    }
    for (const points of plan.arrows) {
      polylineText(out, nextHandle(), DIMENSIONS_LAYER, points, true, (x) => x, (x, y) => y);
    }
    for (const label of plan.labels) {
      entityHead(out, 'TEXT', nextHandle(), DIMENSIONS_LAYER, 'AcDbText');
      out.push('10' + NL + realText(label.x) + NL + '20' + NL + realText(label.y) + NL +
        '40' + NL + realText(label.height) + NL + '1' + NL + label.text + NL +
        (label.angle ? '50' + NL + realText(label.angle) + NL : '') +
        '72' + NL + '1' + NL + '11' + NL + realText(label.x) + NL + '21' + NL + realText(label.y) + NL +
        '100' + NL + 'AcDbText' + NL);
    }
  }

  function utf8Length(text) {
    let bytes = text.length;
    if (bytes > MAX_BYTES || !/[^\x00-\x7f]/.test(text)) return bytes;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c < 0x80) continue;
      if (c < 0x800) bytes += 1;
      else if (c >= 0xd800 && c < 0xdc00) { bytes += 2; i++; }
      else bytes += 2;
    }
    return bytes;
  }

  function dxf(drawing, options) {
    const opts = options || {};
    const withDimensions = Boolean(opts.includeDimensions);
    const unit = unitRow(opts.units);
    const estimate = drawing.dimensions || {};
    const scale = positiveOr(estimate.metersPerPixel, 1) * unit.factor;
    const views = drawing.boxes || [];
    const layers = views.map((_, i) => 'VIEW_' + (i + 1));
    const known = new Set(layers);
    const paths = drawing.paths || [];
    for (const path of paths) if (!known.has(path.layer)) throw fail('DXF_GEOMETRY', MESSAGES.invalid);

    const verticesOf = vertexSource();
    const exact = geometry.byLayer({ paths }, verticesOf);
    const { boxes, transforms } = viewSetup(drawing, views, layers, exact, estimate);
    const textHeight = 0.035 * Math.max(...boxes.map((b) => Math.max(b.maxX - b.minX, b.maxY - b.minY) * scale));
    const style = { textHeight };
    if (withDimensions && views.length >= 2) {
      shiftViews(transforms, layers, dimensionLines.separateViews(boxes, scale, unit.label, true, style));
    }
    const sheet = sheetExtent(boxes);
    const originX = sheet.minX;
    const originY = sheet.maxY;
    const modelBoxes = boxes.map((box) => ({
      minX: (box.minX - originX) * scale,
      maxX: (box.maxX - originX) * scale,
      minY: (originY - box.maxY) * scale,
      maxY: (originY - box.minY) * scale
    }));
    const plans = withDimensions ? modelBoxes.map((box) => dimensionLines.plan(box, unit.label, true, style)) : [];
    const extent = geometry.empty();
    for (const box of modelBoxes) geometry.merge(extent, box);
    for (const plan of plans) geometry.merge(extent, plan.bounds);

    const layerNames = withDimensions ? layers.concat(DIMENSIONS_LAYER) : layers;
    // The file's text is a list of entity texts joined once at the end:
    // appending each entity to one long string made ropes that the engines
    // flatten piece by piece.
    const out = [fillPrefix(layerNames, unit, extent)];
    let handle = FIRST_ENTITY;
    let total = 0;
    const identity = { cx: 0, cy: 0, sx: 1, sy: 1, shiftX: 0, shiftY: 0 };
    for (const path of paths) {
      const t = transforms[path.layer] || identity;
      let vertices = verticesOf(path);
      if (t !== identity && Math.abs(t.sx - t.sy) > 1e-12 && vertices.some((v) => v[2])) {
        vertices = geometry.flattenBulges(vertices, path.closed, 0.02 / Math.max(t.sx, t.sy, 1));
      }
      total += vertices.length;
      if (total > MAX_VERTICES) throw fail('CAD_COMPLEX', MESSAGES.tooMany);
      if (vertices.length < 2) continue;
      const toX = (x) => (t.cx + (x - t.cx) * t.sx + t.shiftX - originX) * scale;
      const toY = (x, y) => (originY - (t.cy + (y - t.cy) * t.sy + t.shiftY)) * scale;
      polylineText(out, handle++, path.layer, vertices, path.closed, toX, toY);
    }
    const nextHandle = () => handle++;
    for (const plan of plans) annotationText(out, plan, nextHandle);
    out.push(SUFFIX);
    const text = out.join('');
    if (utf8Length(text) > MAX_BYTES) throw fail('CAD_COMPLEX', MESSAGES.tooLarge);
    return text;
  }

  return { dxf, realText, plainText, UNITS };
}

if (typeof module !== 'undefined' && module.exports) module.exports = { createVeltoDxfWriter: createVeltoDxfWriter };
