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

  // The path at hand: its vertex count, its first and last vertex, and the
  // list of its vertices unless the caller only counts them.
  const run = { list: null, count: 0, firstX: 0, firstY: 0, lastX: 0, lastY: 0 };

  // Appends with the checks every vertex passes: finite numbers, the per-path
  // cap, and no zero-length edge.
  function addVertex(x, y, bulge) {
    if (!Number.isFinite(x) || !Number.isFinite(y) || (bulge !== undefined && !Number.isFinite(bulge))) {
      throw fail('DXF_GEOMETRY', MESSAGES.invalid);
    }
    if (run.count > MAX_VERTICES) throw fail('CAD_COMPLEX', MESSAGES.tooMany);
    if (run.count > 0 && veltoHypot(run.lastX - x, run.lastY - y) <= SAME_POINT) return;
    if (run.count === 0) { run.firstX = x; run.firstY = y; }
    run.lastX = x;
    run.lastY = y;
    run.count++;
    if (run.list) run.list.push(bulge ? [x, y, bulge] : [x, y]);
  }

  function point(p) {
    if (!p) throw fail('DXF_GEOMETRY', MESSAGES.invalid);
    return p;
  }

  function addEllipse(cad, tolerance) {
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
      addVertex(c[0] + u * cosA - v * sinA, c[1] + u * sinA + v * cosA);
    }
  }

  function addArc(center, radius, start, sweep, full) {
    const c = point(center);
    if (![c[0], c[1], radius, start, sweep].every(Number.isFinite)) throw fail('DXF_GEOMETRY', MESSAGES.invalid);
    const count = Math.max(1, Math.ceil(Math.abs(sweep) / QUARTER));
    const step = sweep / count;
    const bulge = Math.tan(-step / 4);
    const last = full ? count - 1 : count;
    for (let i = 0; i <= last; i++) {
      const angle = start + i * step;
      addVertex(c[0] + radius * Math.cos(angle), c[1] + radius * Math.sin(angle), i < count ? bulge : undefined);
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

  function flattenCubic(cubic, tolerance) {
    const [p0, c1, c2, p3] = cubic;
    flattenPiece(p0[0], p0[1], c1[0], c1[1], c2[0], c2[1], p3[0], p3[1], tolerance);
  }

  // Pieces still to flatten, nine numbers each (eight coordinates and the
  // depth); the second half waits under the first. A call per piece boxed
  // every coordinate it passed on.
  const PIECE = 9;
  const pending = new Float64Array(PIECE * (MAX_DEPTH + 2));

  function pushPiece(top, x0, y0, x1, y1, x2, y2, x3, y3, depth) {
    const at = top * PIECE;
    pending[at] = x0; pending[at + 1] = y0; pending[at + 2] = x1; pending[at + 3] = y1;
    pending[at + 4] = x2; pending[at + 5] = y2; pending[at + 6] = x3; pending[at + 7] = y3;
    pending[at + 8] = depth;
    return top + 1;
  }

  // De Casteljau halves until both control points lie within the tolerance of the chord.
  function flattenPiece(sx0, sy0, sx1, sy1, sx2, sy2, sx3, sy3, tolerance) {
    let top = pushPiece(0, sx0, sy0, sx1, sy1, sx2, sy2, sx3, sy3, 0);
    while (top > 0) {
      top--;
      const at = top * PIECE;
      const x0 = pending[at], y0 = pending[at + 1], x1 = pending[at + 2], y1 = pending[at + 3];
      const x2 = pending[at + 4], y2 = pending[at + 5], x3 = pending[at + 6], y3 = pending[at + 7];
      const depth = pending[at + 8];
      if (distanceToSegment(x1, y1, x0, y0, x3, y3) <= tolerance && distanceToSegment(x2, y2, x0, y0, x3, y3) <= tolerance) {
        addVertex(x3, y3);
        continue;
      }
      if (depth >= MAX_DEPTH) throw fail('CAD_COMPLEX', MESSAGES.curve);
      const ax = (x0 + x1) / 2, ay = (y0 + y1) / 2;
      const bx = (x1 + x2) / 2, by = (y1 + y2) / 2;
      const cx = (x2 + x3) / 2, cy = (y2 + y3) / 2;
      const abx = (ax + bx) / 2, aby = (ay + by) / 2;
      const bcx = (bx + cx) / 2, bcy = (by + cy) / 2;
      const mx = (abx + bcx) / 2, my = (aby + bcy) / 2;
      top = pushPiece(top, mx, my, bcx, bcy, cx, cy, x3, y3, depth + 1);
      top = pushPiece(top, x0, y0, ax, ay, abx, aby, mx, my, depth + 1);
    }
  }

  function checkCubic(cubic) {
    if (!Array.isArray(cubic) || cubic.length < 4) throw fail('DXF_GEOMETRY', MESSAGES.invalid);
    for (let i = 0; i < 4; i++) {
      const p = point(cubic[i]);
      if (!Number.isFinite(p[0]) || !Number.isFinite(p[1])) throw fail('DXF_GEOMETRY', MESSAGES.invalid);
    }
  }

  function addCurves(curves, tolerance) {
    const first = point(curves[0][0]);
    addVertex(first[0], first[1]);
    for (const cubic of curves) {
      checkCubic(cubic);
      flattenCubic(cubic, tolerance);
    }
  }

  function addPrimitive(cad, tolerance) {
    switch (cad.type) {
      case 'LINE': {
        const s = point(cad.start);
        const e = point(cad.end);
        addVertex(s[0], s[1]);
        addVertex(e[0], e[1]);
        return true;
      }
      case 'ELLIPSE':
        addEllipse(cad, tolerance);
        return true;
      case 'CIRCLE':
        addArc(cad.center, cad.radius, 0, 2 * Math.PI, true);
        return true;
      case 'ARC':
        addArc(cad.center, cad.radius, cad.start, cad.end - cad.start, false);
        return true;
      default:
        return false;
    }
  }

  // The vertices of a path into `run`, read as its primitive, else its
  // curves, else its points. Fails with DXF_GEOMETRY or CAD_COMPLEX.
  function traceVertices(path, tolerance, list) {
    const tol = tolerance === undefined ? 0.02 : tolerance;
    run.list = list;
    run.count = 0;
    if (path.cad && addPrimitive(path.cad, tol)) {
      // the primitive's vertices
    } else if (Array.isArray(path.curves) && path.curves.length > 0) {
      addCurves(path.curves, tol);
    } else {
      for (const p of path.points || []) addVertex(point(p)[0], p[1]);
    }
    if (path.closed && run.count > 2 && veltoHypot(run.lastX - run.firstX, run.lastY - run.firstY) <= CLOSING_POINT) {
      run.count--;
      if (list) list.pop();
    }
    run.list = null;
  }

  function compatibilityVertices(path, tolerance) {
    const list = [];
    traceVertices(path, tolerance, list);
    return list;
  }

  // How many vertices compatibilityVertices answers, with the same failures.
  function vertexCount(path, tolerance) {
    traceVertices(path, tolerance, null);
    return run.count;
  }

  return { compatibilityVertices, vertexCount, MAX_VERTICES };
}

if (typeof module !== 'undefined' && module.exports) {
  var veltoHypot = require('./geometry.js').veltoHypot;
  module.exports = { createVeltoExportVertices: createVeltoExportVertices };
}
