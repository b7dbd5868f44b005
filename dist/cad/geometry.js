// Exact axis-aligned bounds of what the engine draws (points, circular arcs,
// bulge polylines, cubic curves, primitives, whole views) and the flattening
// of bulge arcs. Bounds are exact: an arc adds the axis-extreme points it
// passes, a cubic the roots of its derivative.
//
// The factory is self-contained: the conversion client copies its text into
// each worker's script, as it copies veltoHypot, which every engine module uses.
function createVeltoGeometry() {
  'use strict';

  const TAU = 2 * Math.PI;
  const AXIS_ANGLES = [0, Math.PI / 2, Math.PI, 1.5 * Math.PI];
  const EPS = 1e-12;
  const MAX_ARC_POINTS = 500000;

  function fail(code, message) {
    const error = new Error(message);
    error.code = code;
    return error;
  }

  function empty() {
    return { minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity };
  }

  function add(bounds, point) {
    if (!point || !Number.isFinite(point[0]) || !Number.isFinite(point[1])) {
      throw fail('DXF_GEOMETRY', 'The drawing contains invalid coordinates.');
    }
    const x = point[0];
    const y = point[1];
    if (x < bounds.minX) bounds.minX = x;
    if (x > bounds.maxX) bounds.maxX = x;
    if (y < bounds.minY) bounds.minY = y;
    if (y > bounds.maxY) bounds.maxY = y;
    return bounds;
  }

  function merge(a, b) {
    if (!b) return a;
    add(a, [b.minX, b.minY]);
    return add(a, [b.maxX, b.maxY]);
  }

  function isEmpty(bounds) {
    return !(bounds.minX <= bounds.maxX && bounds.minY <= bounds.maxY);
  }

  function normalise(angle) {
    return ((angle % TAU) + TAU) % TAU;
  }

  // How far along the arc's own direction an angle lies from its start.
  function angleFrom(start, sweep, angle) {
    return sweep >= 0 ? normalise(angle - start) : normalise(start - angle);
  }

  function arcPoint(center, r, angle) {
    if (!center) return [NaN, NaN];
    return [center[0] + r * Math.cos(angle), center[1] + r * Math.sin(angle)];
  }

  function arcBounds(center, r, start, sweep) {
    if (!Number.isFinite(r) || !Number.isFinite(start) || !Number.isFinite(sweep) || r < 0) {
      throw fail('DXF_GEOMETRY', 'The drawing contains an invalid arc.');
    }
    const box = empty();
    add(box, arcPoint(center, r, start));
    add(box, arcPoint(center, r, start + sweep));
    const span = Math.abs(sweep);
    for (const t of AXIS_ANGLES) {
      if (span >= TAU - EPS || angleFrom(start, sweep, t) <= span + EPS) add(box, arcPoint(center, r, t));
    }
    return box;
  }

  function bulgeArc(a, b, bulge) {
    if (!bulge) return null;
    const dx = b[0] - a[0];
    const dy = b[1] - a[1];
    const length = veltoHypot(dx, dy);
    if (length < 1e-14) return null;
    const offset = (length * (1 - bulge * bulge)) / (4 * bulge);
    const center = [(a[0] + b[0]) / 2 - (offset * dy) / length, (a[1] + b[1]) / 2 + (offset * dx) / length];
    const radius = (length * (1 + bulge * bulge)) / (4 * Math.abs(bulge));
    if (!Number.isFinite(radius) || !Number.isFinite(center[0]) || !Number.isFinite(center[1])) return null;
    return {
      center,
      radius,
      start: Math.atan2(a[1] - center[1], a[0] - center[0]),
      sweep: 4 * Math.atan(bulge)
    };
  }

  // Fractions of the sweep at which a flattened arc gets a point: even
  // chord steps plus the axis points it passes, so bounds survive.
  function arcFractions(arc, tolerance) {
    const step = 2 * Math.acos(Math.max(-1, 1 - Math.min(tolerance / arc.radius, 1)));
    const span = Math.abs(arc.sweep);
    const count = Math.ceil(span / Math.max(step, 1e-6));
    if (count > MAX_ARC_POINTS) throw fail('CAD_COMPLEX', 'The drawing has too many curve points.');
    const fractions = [];
    for (let k = 1; k < count; k++) fractions.push(k / count);
    for (const t of AXIS_ANGLES) {
      const f = angleFrom(arc.start, arc.sweep, t) / span;
      if (f > EPS && f < 1 - EPS) fractions.push(f);
    }
    fractions.sort((p, q) => p - q);
    const used = [];
    let last = -1;
    for (const f of fractions) {
      if (f - last < EPS) continue;
      used.push(f);
      last = f;
    }
    return used;
  }

  // Vertices carry y-up bulges while their coordinates are y-down, hence the
  // negated bulge here.
  function flattenBulges(vertices, closed, tolerance) {
    const tol = tolerance === undefined ? 0.02 : tolerance;
    const out = [];
    const n = vertices.length;
    for (let i = 0; i < n; i++) {
      const v = vertices[i];
      out.push([v[0], v[1]]);
      if (i === n - 1 && !closed) break;
      const arc = v[2] ? bulgeArc(v, vertices[(i + 1) % n], -v[2]) : null;
      if (!arc) continue;
      for (const f of arcFractions(arc, tol)) out.push(arcPoint(arc.center, arc.radius, arc.start + arc.sweep * f));
    }
    return out;
  }

  function cubicRoots(a, q, r) {
    if (Math.abs(a) < EPS) return Math.abs(q) > EPS ? [-r / q] : [];
    const disc = q * q - 4 * a * r;
    if (disc < 0) return [];
    const s = Math.sqrt(disc);
    const v = q >= 0 ? -0.5 * (q + s) : -0.5 * (q - s);
    return v !== 0 ? [v / a, r / v] : [-q / (2 * a)];
  }

  function cubicAt(cubic, t) {
    const u = 1 - t;
    const b0 = u * u * u;
    const b1 = 3 * u * u * t;
    const b2 = 3 * u * t * t;
    const b3 = t * t * t;
    return [
      b0 * cubic[0][0] + b1 * cubic[1][0] + b2 * cubic[2][0] + b3 * cubic[3][0],
      b0 * cubic[0][1] + b1 * cubic[1][1] + b2 * cubic[2][1] + b3 * cubic[3][1]
    ];
  }

  function cubicBounds(cubic) {
    const [p0, c1, c2, p3] = cubic;
    const box = empty();
    add(box, p0);
    add(box, p3);
    for (let axis = 0; axis < 2; axis++) {
      const a = -p0[axis] + 3 * c1[axis] - 3 * c2[axis] + p3[axis];
      const q = 2 * (p0[axis] - 2 * c1[axis] + c2[axis]);
      const r = c1[axis] - p0[axis];
      for (const t of cubicRoots(a, q, r)) if (t > 0 && t < 1) add(box, cubicAt(cubic, t));
    }
    return box;
  }

  function vertexBounds(vertices, closed) {
    if (!vertices || vertices.length === 0) return null;
    const box = empty();
    const n = vertices.length;
    for (const v of vertices) add(box, v);
    const segments = closed ? n : n - 1;
    for (let i = 0; i < segments; i++) {
      const v = vertices[i];
      if (!v[2]) continue;
      const arc = bulgeArc(v, vertices[(i + 1) % n], -v[2]);
      if (arc) merge(box, arcBounds(arc.center, arc.radius, arc.start, arc.sweep));
    }
    return box;
  }

  function primitiveBounds(cad) {
    switch (cad.type) {
      case 'LINE':
        return add(add(empty(), cad.start), cad.end);
      case 'ELLIPSE': {
        const theta = cad.angle === undefined ? 0 : cad.angle;
        const rx = veltoHypot(cad.major * Math.cos(theta), cad.minor * Math.sin(theta));
        const ry = veltoHypot(cad.major * Math.sin(theta), cad.minor * Math.cos(theta));
        const c = cad.center || [];
        return add(add(empty(), [c[0] - rx, c[1] - ry]), [c[0] + rx, c[1] + ry]);
      }
      case 'CIRCLE':
        return arcBounds(cad.center, cad.radius, 0, TAU);
      case 'ARC':
        return arcBounds(cad.center, cad.radius, cad.start, cad.end - cad.start);
      default:
        return null;
    }
  }

  function bounds(path) {
    let box;
    if (path.cad) {
      box = primitiveBounds(path.cad);
      if (!box) return null;
    } else if (Array.isArray(path.curves) && path.curves.length > 0) {
      box = empty();
      for (const cubic of path.curves) merge(box, cubicBounds(cubic));
    } else {
      box = empty();
      for (const p of path.points || []) add(box, p);
    }
    return isEmpty(box) ? null : box;
  }

  // Layer name -> bounds of that layer's paths; the map has no other keys.
  function byLayer(drawing, sampler) {
    const layers = Object.create(null);
    for (const path of drawing.paths || []) {
      const box = sampler ? vertexBounds(sampler(path), path.closed) : bounds(path);
      if (!box) continue;
      if (!layers[path.layer]) layers[path.layer] = empty();
      merge(layers[path.layer], box);
    }
    return layers;
  }

  return { empty, add, merge, arcBounds, bulgeArc, flattenBulges, cubicBounds, vertexBounds, bounds, byLayer };
}

// Math.hypot of two numbers as the engines compute it (both scaled by the
// larger magnitude, the sum of their squares, its square root scaled back),
// with the same result to the last bit, but without the builtin's
// allocation per call: the engine's per-sample geometry makes millions.
// Every way out answers a computed double, never a constant: V8 boxes the
// results of a function that can answer constants such as Infinity or 0.
function veltoHypot(x, y) {
  'use strict';
  var ax = Math.abs(x), ay = Math.abs(y);
  if (ax === Infinity) return ax;
  if (ay === Infinity) return ay;
  if (ax !== ax || ay !== ay) return ax + ay;
  var max = ax > ay ? ax : ay;
  if (max === 0) return max;
  var nx = ax / max, ny = ay / max;
  return Math.sqrt(nx * nx + ny * ny) * max;
}

if (typeof module !== 'undefined' && module.exports) module.exports = { createVeltoGeometry: createVeltoGeometry, veltoHypot: veltoHypot };
else if (typeof self !== 'undefined') self.VeltoGeometry = createVeltoGeometry();
