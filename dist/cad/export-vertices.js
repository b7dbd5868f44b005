// Export vertices of a traced path: the one lightweight polyline that every
// path becomes in the DXF. Lines and polylines keep their points, circles and
// arcs become bulge arcs of at most 90 degrees, ellipses and cubic curves are
// flattened within a chord tolerance. Vertices are [x, y] or [x, y, bulge] in
// source pixels (y down) with the bulge already signed for the y-up file.
//
// The factory is self-contained: the conversion client copies its text into
// each worker's script.
function createVeltoExportVertices() {
  'use strict';

  const MAX_VERTICES = 200000;
  const MAX_DEPTH = 24;
  const SAME_POINT = 1e-10;
  const CLOSING_POINT = 1e-8;
  const QUARTER = Math.PI / 2;

  const MESSAGES = {
    invalid: 'The drawing contains invalid coordinates. Try a clearer source.',
    tooMany: 'This drawing is too complex to export safely. Crop it into separate views and try again.',
    curve: 'A curve could not be exported safely. Crop the drawing and try again.',
    ellipse: 'This ellipse is too large to export safely. Use a smaller image.'
  };

  function fail(code, message) {
    const error = new Error(message);
    error.code = code;
    return error;
  }

  // Appends with the checks every vertex passes: finite numbers, the per-path
  // cap, and no zero-length edge.
  function addVertex(list, x, y, bulge) {
    if (!Number.isFinite(x) || !Number.isFinite(y) || (bulge !== undefined && !Number.isFinite(bulge))) {
      throw fail('DXF_GEOMETRY', MESSAGES.invalid);
    }
    if (list.length > MAX_VERTICES) throw fail('CAD_COMPLEX', MESSAGES.tooMany);
    const last = list[list.length - 1];
    if (last && veltoHypot(last[0] - x, last[1] - y) <= SAME_POINT) return;
    list.push(bulge ? [x, y, bulge] : [x, y]);
  }

  function point(p) {
    if (!p) throw fail('DXF_GEOMETRY', MESSAGES.invalid);
    return p;
  }

  function addEllipse(list, cad, tolerance) {
    const c = point(cad.center);
    const major = cad.major;
    const minor = cad.minor;
    const a = cad.angle === undefined ? 0 : cad.angle;
    if (![c[0], c[1], major, minor, a].every(Number.isFinite)) throw fail('DXF_GEOMETRY', MESSAGES.invalid);
    const count = Math.max(16, Math.ceil((2 * Math.PI) / Math.sqrt((8 * tolerance) / major)));
    if (!(count <= MAX_VERTICES)) throw fail('CAD_COMPLEX', MESSAGES.ellipse);
    const cosA = Math.cos(a);
    const sinA = Math.sin(a);
    for (let i = 0; i < count; i++) {
      const t = (2 * Math.PI * i) / count;
      const u = major * Math.cos(t);
      const v = minor * Math.sin(t);
      addVertex(list, c[0] + u * cosA - v * sinA, c[1] + u * sinA + v * cosA);
    }
  }

  function addArc(list, center, radius, start, sweep, full) {
    const c = point(center);
    if (![c[0], c[1], radius, start, sweep].every(Number.isFinite)) throw fail('DXF_GEOMETRY', MESSAGES.invalid);
    const count = Math.max(1, Math.ceil(Math.abs(sweep) / QUARTER));
    const step = sweep / count;
    const bulge = Math.tan(-step / 4);
    const last = full ? count - 1 : count;
    for (let i = 0; i <= last; i++) {
      const angle = start + i * step;
      addVertex(list, c[0] + radius * Math.cos(angle), c[1] + radius * Math.sin(angle), i < count ? bulge : undefined);
    }
  }

  // On plain coordinates: flattening splits every cubic many times over, and
  // a point array per control point and split made most of the garbage the
  // clean-up and the DXF left behind.
  function distanceToSegment(px, py, ax, ay, bx, by) {
    const dx = bx - ax;
    const dy = by - ay;
    const length2 = dx * dx + dy * dy;
    let t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return veltoHypot(px - (ax + t * dx), py - (ay + t * dy));
  }

  function flattenCubic(list, cubic, tolerance) {
    const [p0, c1, c2, p3] = cubic;
    flattenPiece(list, p0[0], p0[1], c1[0], c1[1], c2[0], c2[1], p3[0], p3[1], tolerance, 0);
  }

  // De Casteljau halves until both control points lie within the tolerance of the chord.
  function flattenPiece(list, x0, y0, x1, y1, x2, y2, x3, y3, tolerance, depth) {
    if (distanceToSegment(x1, y1, x0, y0, x3, y3) <= tolerance && distanceToSegment(x2, y2, x0, y0, x3, y3) <= tolerance) {
      addVertex(list, x3, y3);
      return;
    }
    if (depth >= MAX_DEPTH) throw fail('CAD_COMPLEX', MESSAGES.curve);
    const ax = (x0 + x1) / 2, ay = (y0 + y1) / 2;
    const bx = (x1 + x2) / 2, by = (y1 + y2) / 2;
    const cx = (x2 + x3) / 2, cy = (y2 + y3) / 2;
    const abx = (ax + bx) / 2, aby = (ay + by) / 2;
    const bcx = (bx + cx) / 2, bcy = (by + cy) / 2;
    const mx = (abx + bcx) / 2, my = (aby + bcy) / 2;
    flattenPiece(list, x0, y0, ax, ay, abx, aby, mx, my, tolerance, depth + 1);
    flattenPiece(list, mx, my, bcx, bcy, cx, cy, x3, y3, tolerance, depth + 1);
  }

  function checkCubic(cubic) {
    if (!Array.isArray(cubic) || cubic.length < 4) throw fail('DXF_GEOMETRY', MESSAGES.invalid);
    for (let i = 0; i < 4; i++) {
      const p = point(cubic[i]);
      if (!Number.isFinite(p[0]) || !Number.isFinite(p[1])) throw fail('DXF_GEOMETRY', MESSAGES.invalid);
    }
  }

  function addCurves(list, curves, tolerance) {
    const first = point(curves[0][0]);
    addVertex(list, first[0], first[1]);
    for (const cubic of curves) {
      checkCubic(cubic);
      flattenCubic(list, cubic, tolerance);
    }
  }

  function addPrimitive(list, cad, tolerance) {
    switch (cad.type) {
      case 'LINE': {
        const s = point(cad.start);
        const e = point(cad.end);
        addVertex(list, s[0], s[1]);
        addVertex(list, e[0], e[1]);
        return true;
      }
      case 'ELLIPSE':
        addEllipse(list, cad, tolerance);
        return true;
      case 'CIRCLE':
        addArc(list, cad.center, cad.radius, 0, 2 * Math.PI, true);
        return true;
      case 'ARC':
        addArc(list, cad.center, cad.radius, cad.start, cad.end - cad.start, false);
        return true;
      default:
        return false;
    }
  }

  // The vertex list of a path, read as its primitive, else its curves, else
  // its points. Fails with DXF_GEOMETRY or CAD_COMPLEX.
  function compatibilityVertices(path, tolerance) {
    const tol = tolerance === undefined ? 0.02 : tolerance;
    const list = [];
    if (path.cad && addPrimitive(list, path.cad, tol)) {
      // the primitive's vertices
    } else if (Array.isArray(path.curves) && path.curves.length > 0) {
      addCurves(list, path.curves, tol);
    } else {
      for (const p of path.points || []) addVertex(list, point(p)[0], p[1]);
    }
    if (path.closed && list.length > 2) {
      const first = list[0];
      const last = list[list.length - 1];
      if (veltoHypot(last[0] - first[0], last[1] - first[1]) <= CLOSING_POINT) list.pop();
    }
    return list;
  }

  return { compatibilityVertices, MAX_VERTICES };
}

if (typeof module !== 'undefined' && module.exports) {
  var veltoHypot = require('./geometry.js').veltoHypot;
  module.exports = { createVeltoExportVertices: createVeltoExportVertices };
}
