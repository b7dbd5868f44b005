// Turns one traced stroke into an exact line, circle, ellipse or arc when one
// fits every sample, else into a chain of cubic Bezier pieces cut at corners.
// The factory must stay self-contained: workers are built from its source text.
function createVeltoReconstruct() {
  'use strict';
  var MAX_SAMPLES = 60000;
  var MAX_DEPTH = 24;

  function engineError(code, message) {
    var error = new Error(message);
    error.code = code;
    return error;
  }

  function sub(a, b) { return [a[0] - b[0], a[1] - b[1]]; }
  function dot(a, b) { return a[0] * b[0] + a[1] * b[1]; }
  function cross(a, b) { return a[0] * b[1] - a[1] * b[0]; }
  function len(v) { return veltoHypot(v[0], v[1]); }
  function dist(a, b) { return veltoHypot(a[0] - b[0], a[1] - b[1]); }
  function unit(v) { var l = len(v); return l > 0 ? [v[0] / l, v[1] / l] : [0, 0]; }

  // Gauss-Jordan elimination with partial pivoting; null when singular.
  function solve(matrix, rhs) {
    var n = rhs.length, a = [];
    for (var r = 0; r < n; r++) a.push(matrix[r].slice().concat([rhs[r]]));
    for (var col = 0; col < n; col++) {
      var pivot = col;
      for (r = col + 1; r < n; r++) if (Math.abs(a[r][col]) > Math.abs(a[pivot][col])) pivot = r;
      if (!(Math.abs(a[pivot][col]) >= 1e-12)) return null;
      var tmp = a[col]; a[col] = a[pivot]; a[pivot] = tmp;
      var p = a[col][col];
      for (var c = col; c <= n; c++) a[col][c] /= p;
      for (r = 0; r < n; r++) {
        if (r === col) continue;
        var f = a[r][col];
        if (f === 0) continue;
        for (c = col; c <= n; c++) a[r][c] -= f * a[col][c];
      }
    }
    var x = [];
    for (r = 0; r < n; r++) x.push(a[r][n]);
    return x;
  }

  // Least squares through the normal equations; row(k, coef) writes the
  // coefficients of row k into coef and answers its value.
  function leastSquares(count, size, row) {
    var ata = [], atb = [], coef = new Float64Array(size);
    for (var i = 0; i < size; i++) { ata.push(new Array(size).fill(0)); atb.push(0); }
    for (var k = 0; k < count; k++) {
      var value = row(k, coef);
      for (i = 0; i < size; i++) {
        atb[i] += coef[i] * value;
        for (var j = 0; j < size; j++) ata[i][j] += coef[i] * coef[j];
      }
    }
    return solve(ata, atb);
  }

  function isStraight(points, tol) {
    if (points.length < 2) return false;
    var fx = points[0][0], fy = points[0][1], last = points[points.length - 1];
    var cx = last[0] - fx, cy = last[1] - fy, chord = Math.sqrt(cx * cx + cy * cy);
    if (chord < 1e-6) return false;
    var ux = cx / chord, uy = cy / chord;
    for (var i = 0; i < points.length; i++) {
      var dx = points[i][0] - fx, dy = points[i][1] - fy, along = dx * ux + dy * uy;
      if (Math.abs(dx * uy - dy * ux) > tol || along < -tol || along > chord + tol) return false;
    }
    return true;
  }

  function fitLine(points, anchors, tol) {
    if (!isStraight(points, tol)) return null;
    var first = points[0], u = unit(sub(points[points.length - 1], first));
    for (var i = 0; i < anchors.length; i++) if (Math.abs(cross(sub(anchors[i], first), u)) > 1e-7) return null;
    return { type: 'LINE', start: [first[0], first[1]], end: points[points.length - 1].slice(0, 2) };
  }

  function meanOf(points) {
    var sx = 0, sy = 0;
    for (var i = 0; i < points.length; i++) { sx += points[i][0]; sy += points[i][1]; }
    return [sx / points.length, sy / points.length];
  }

  // The points but the last (a closed path repeats its first), taken from the mean.
  function fitCircle(points, anchors, tol, mean) {
    var x = leastSquares(points.length - 1, 3, function (k, coef) {
      var px = points[k][0] - mean[0], py = points[k][1] - mean[1];
      coef[0] = 2 * px; coef[1] = 2 * py; coef[2] = 1;
      return px * px + py * py;
    });
    if (!x) return { solved: false };
    var center = [mean[0] + x[0], mean[1] + x[1]];
    var radius = Math.sqrt(Math.max(0, x[2] + x[0] * x[0] + x[1] * x[1]));
    if (!(radius > 2)) return { solved: true };
    for (var i = 0; i < points.length; i++) if (Math.abs(dist(points[i], center) - radius) > tol) return { solved: true };
    for (i = 0; i < anchors.length; i++) if (Math.abs(dist(anchors[i], center) - radius) > 1e-7) return { solved: true };
    return { solved: true, primitive: { type: 'CIRCLE', center: center, radius: radius } };
  }

  // The ellipse's rotation is turned back once, not per point.
  function ellipseError(p, e, c, s) {
    var dx = p[0] - e.center[0], dy = p[1] - e.center[1];
    var x = dx * c - dy * s, y = dx * s + dy * c;
    var a2 = e.major * e.major, b2 = e.minor * e.minor;
    var f = Math.abs(x * x / a2 + y * y / b2 - 1);
    return f / Math.max(1e-12, 2 * veltoHypot(x / a2, y / b2));
  }

  function fitEllipse(points, anchors, tol, mean) {
    var count = points.length - 1, scale = 1;
    for (var i = 0; i < count; i++) scale = Math.max(scale, veltoHypot(points[i][0] - mean[0], points[i][1] - mean[1]));
    var q = leastSquares(count, 5, function (k, coef) {
      var px = (points[k][0] - mean[0]) / scale, py = (points[k][1] - mean[1]) / scale;
      coef[0] = px * px; coef[1] = px * py; coef[2] = py * py; coef[3] = px; coef[4] = py;
      return 1;
    });
    if (!q) return null;
    var A = q[0], B = q[1], C = q[2], D = q[3], E = q[4];
    var det = A * C - B * B / 4;
    if (!(A > 0 && C > 0 && det > 1e-10)) return null;
    var cx = (B * E / 2 - C * D) / (2 * det), cy = (B * D / 2 - A * E) / (2 * det);
    var k1 = 1 + A * cx * cx + B * cx * cy + C * cy * cy;
    var d = Math.sqrt((A - C) * (A - C) + B * B);
    var low = (A + C - d) / 2, high = (A + C + d) / 2;
    var e = {
      type: 'ELLIPSE',
      center: [mean[0] + scale * cx, mean[1] + scale * cy],
      major: scale * Math.sqrt(k1 / low),
      minor: scale * Math.sqrt(k1 / high),
      angle: 0.5 * Math.atan2(B, A - C) + Math.PI / 2
    };
    if (!isFinite(e.major) || !(e.minor > 1) || !(e.major / e.minor < 20)) return null;
    var c = Math.cos(-e.angle), s = Math.sin(-e.angle);
    for (i = 0; i < points.length; i++) if (!(ellipseError(points[i], e, c, s) <= tol)) return null;
    for (i = 0; i < anchors.length; i++) if (!(ellipseError(anchors[i], e, c, s) < 1e-7)) return null;
    return e;
  }

  function arcCandidate(points, anchors, tol, seed) {
    var first = points[0], last = points[points.length - 1], n = points.length;
    var L = dist(first, last), mx = (first[0] + last[0]) / 2, my = (first[1] + last[1]) / 2;
    var nx = -(last[1] - first[1]) / L, ny = (last[0] - first[0]) / L;
    var z = seed * L, i, cx, cy;
    for (var it = 0; it < 35; it++) {
      cx = mx + z * nx; cy = my + z * ny;
      var r = veltoHypot(first[0] - cx, first[1] - cy);
      var dr = ((cx - first[0]) * nx + (cy - first[1]) * ny) / r, grad = 0, curv = 0;
      for (i = 0; i < n; i++) {
        var px = points[i][0], py = points[i][1], d = Math.sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
        if (d === 0) d = 1;
        var deriv = ((cx - px) * nx + (cy - py) * ny) / d - dr;
        grad += (d - r) * deriv;
        curv += deriv * deriv;
      }
      if (curv < 1e-12) break;
      var step = Math.max(-10 * L, Math.min(10 * L, grad / curv));
      z -= step;
      if (Math.abs(step) < 1e-7) break;
    }
    cx = mx + z * nx; cy = my + z * ny;
    var center = [cx, cy], radius = veltoHypot(first[0] - cx, first[1] - cy), error = 0;
    var angles = new Float64Array(n), prev = 0;
    for (i = 0; i < n; i++) {
      var ex = points[i][0] - cx, ey = points[i][1] - cy;
      error = Math.max(error, Math.abs(Math.sqrt(ex * ex + ey * ey) - radius));
      var a = Math.atan2(ey, ex);
      if (i) {
        while (a - prev > Math.PI) a -= 2 * Math.PI;
        while (a - prev < -Math.PI) a += 2 * Math.PI;
      }
      angles[i] = prev = a;
    }
    var sweep = angles[n - 1] - angles[0], sign = sweep < 0 ? -1 : 1;
    if (!(error <= tol) || Math.abs(sweep) < Math.PI / 6 || Math.abs(sweep) > 1.9 * Math.PI) return null;
    for (i = 1; i < n; i++) if ((angles[i] - angles[i - 1]) * sign < -0.02) return null;
    for (i = 0; i < anchors.length; i++) if (Math.abs(dist(anchors[i], center) - radius) > 1e-7) return null;
    return { type: 'ARC', center: center, radius: radius, start: angles[0], end: angles[n - 1], error: error };
  }

  function fitArc(points, anchors, tol) {
    if (dist(points[0], points[points.length - 1]) < 3) return null;
    var best = null, seeds = [-2, -0.5, 0, 0.5, 2];
    for (var s = 0; s < seeds.length; s++) {
      var arc = arcCandidate(points, anchors, tol, seeds[s]);
      if (arc && (!best || arc.error < best.error)) best = arc;
    }
    return best;
  }

  function primitive(points, closed, anchors, tol) {
    anchors = anchors || [];
    if (!closed) {
      var line = fitLine(points, anchors, tol);
      if (line) return line;
    }
    if (points.length < 7) return null;
    var mean = meanOf(points);
    if (closed) {
      var circle = fitCircle(points, anchors, tol, mean);
      if (circle.primitive) return circle.primitive;
      return fitEllipse(points, anchors, tol, mean);
    }
    return fitArc(points, anchors, tol);
  }

  // Coordinate k (0 for x, 1 for y) of the cubic c at parameter t.
  function coordinateAt(c, t, k) {
    return bezierAt(c[0][k], c[1][k], c[2][k], c[3][k], t);
  }
  // One coordinate of a cubic from its four control values: the fitting loops
  // read their control points once, not per point.
  function bezierAt(v0, v1, v2, v3, t) {
    var u = 1 - t, a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return a * v0 + b * v1 + d * v2 + e * v3;
  }
  function at(c, t) { return [coordinateAt(c, t, 0), coordinateAt(c, t, 1)]; }

  function straightCubic(a, b) {
    var dx = (b[0] - a[0]) / 3, dy = (b[1] - a[1]) / 3;
    return [[a[0], a[1]], [a[0] + dx, a[1] + dy], [b[0] - dx, b[1] - dy], [b[0], b[1]]];
  }

  // Chord-length parameters of the points, from 0 to 1, and the total length.
  function chordParameters(points) {
    var n = points.length, t = new Float64Array(n), total = 0;
    for (var i = 1; i < n; i++) { total += dist(points[i], points[i - 1]); t[i] = total; }
    if (total >= 1e-9) for (i = 0; i < n; i++) t[i] = t[i] / total;
    return { t: t, total: total };
  }

  function tangentLengths(points, t, left, right, length) {
    var a = points[0], b = points[points.length - 1];
    var c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
    for (var i = 0; i < points.length; i++) {
      var v = t[i], u = 1 - v;
      var ax = left[0] * 3 * u * u * v, ay = left[1] * 3 * u * u * v;
      var bx = right[0] * -3 * u * v * v, by = right[1] * -3 * u * v * v;
      var k0 = u * u * u + 3 * u * u * v, k1 = v * v * v + 3 * u * v * v;
      var rx = points[i][0] - (a[0] * k0 + b[0] * k1), ry = points[i][1] - (a[1] * k0 + b[1] * k1);
      c00 += ax * ax + ay * ay; c01 += ax * bx + ay * by; c11 += bx * bx + by * by;
      x0 += ax * rx + ay * ry; x1 += bx * rx + by * ry;
    }
    var det = c00 * c11 - c01 * c01, alpha;
    if (det > 1e-12) alpha = [(x0 * c11 - x1 * c01) / det, (c00 * x1 - c01 * x0) / det];
    else alpha = [length / 3, length / 3];
    if (alpha[0] < 0.0001 * length || alpha[0] > 2 * length || alpha[1] < 0.0001 * length || alpha[1] > 2 * length) {
      alpha = [length / 3, length / 3];
    }
    return alpha;
  }

  // One Newton step of every inner parameter towards its point, written into
  // next; null when the parameters would no longer rise.
  function newtonParameters(cubic, points, t, next) {
    var n = points.length, x0 = cubic[0][0], y0 = cubic[0][1], x1 = cubic[1][0], y1 = cubic[1][1];
    var x2 = cubic[2][0], y2 = cubic[2][1], x3 = cubic[3][0], y3 = cubic[3][1];
    for (var i = 1; i < n - 1; i++) {
      var v = t[i], u = 1 - v;
      var rx = bezierAt(x0, x1, x2, x3, v) - points[i][0], ry = bezierAt(y0, y1, y2, y3, v) - points[i][1];
      var d1x = 3 * ((x1 - x0) * u * u + 2 * (x2 - x1) * u * v + (x3 - x2) * v * v);
      var d1y = 3 * ((y1 - y0) * u * u + 2 * (y2 - y1) * u * v + (y3 - y2) * v * v);
      var d2x = 6 * ((x2 - 2 * x1 + x0) * u + (x3 - 2 * x2 + x1) * v);
      var d2y = 6 * ((y2 - 2 * y1 + y0) * u + (y3 - 2 * y2 + y1) * v);
      var den = (d1x * d1x + d1y * d1y) + (rx * d2x + ry * d2y);
      if (Math.abs(den) <= 1e-10) den = 1;
      next[i] = Math.max(0, Math.min(1, v - (rx * d1x + ry * d1y) / den));
    }
    next[n - 1] = 1;
    for (i = 1; i < n; i++) if (next[i] < next[i - 1]) return null;
    return next;
  }

  function fit(points, left, right, tol, depth) {
    depth = depth || 0;
    if (depth > MAX_DEPTH) throw engineError('CAD_COMPLEX', 'A curve exceeded the reconstruction limit. Crop the drawing into separate views.');
    var first = points[0], last = points[points.length - 1];
    if (points.length === 2 || isStraight(points, Math.max(tol, 0.35))) return [straightCubic(first, last)];
    var params = chordParameters(points);
    if (params.total < 1e-9) return [];
    var t = params.t, length = params.total, errors = new Float64Array(points.length);
    // The iterations rewrite one cubic and swap two parameter buffers: only
    // the cubic that fits leaves, and the iterations make no garbage.
    var spare = new Float64Array(points.length), cubic = [first.slice(0, 2), [0, 0], [0, 0], last.slice(0, 2)];
    for (var it = 0; it < 5; it++) {
      var alpha = tangentLengths(points, t, left, right, length);
      cubic[1][0] = first[0] + alpha[0] * left[0]; cubic[1][1] = first[1] + alpha[0] * left[1];
      cubic[2][0] = last[0] - alpha[1] * right[0]; cubic[2][1] = last[1] - alpha[1] * right[1];
      var worst = 0, x1 = cubic[1][0], y1 = cubic[1][1], x2 = cubic[2][0], y2 = cubic[2][1];
      for (var i = 0; i < points.length; i++) {
        var x = bezierAt(first[0], x1, x2, last[0], t[i]), y = bezierAt(first[1], y1, y2, last[1], t[i]);
        errors[i] = veltoHypot(x - points[i][0], y - points[i][1]);
        worst = Math.max(worst, errors[i]);
      }
      if (worst <= tol) return [cubic];
      var next = newtonParameters(cubic, points, t, spare);
      if (!next) break;
      spare = t; t = next;
    }
    var split = 1;
    for (i = 2; i < points.length - 1; i++) if (errors[i] > errors[split]) split = i;
    var mid = unit(sub(points[split + 1], points[split - 1]));
    return fit(points.slice(0, split + 1), left, mid, tol, depth + 1)
      .concat(fit(points.slice(split), mid, right, tol, depth + 1));
  }

  function isAnchor(p, anchors) {
    for (var i = 0; i < anchors.length; i++) if (anchors[i][0] === p[0] && anchors[i][1] === p[1]) return true;
    return false;
  }

  // dot(unit(p - a), unit(b - p)) on plain numbers: the cosine of the turn at p.
  function turn(a, p, b) {
    var ux = p[0] - a[0], uy = p[1] - a[1], vx = b[0] - p[0], vy = b[1] - p[1];
    var lu = veltoHypot(ux, uy), lv = veltoHypot(vx, vy);
    var au = lu > 0 ? ux / lu : 0, bu = lu > 0 ? uy / lu : 0, av = lv > 0 ? vx / lv : 0, bv = lv > 0 ? vy / lv : 0;
    return au * av + bu * bv;
  }

  function findCuts(points, closed, anchors) {
    var n = points.length, cuts = [0], sharp = {};
    var c54 = Math.cos(0.3 * Math.PI), c72 = Math.cos(0.4 * Math.PI), c68 = Math.cos(0.38 * Math.PI);
    for (var i = 1; i <= n - 2; i++) {
      var p = points[i];
      var isSharp = turn(points[i - 1], p, points[i + 1]) < c54;
      if (!isSharp && i >= 2 && i < n - 2 && dist(points[i + 2], points[i - 2]) <= 6) {
        isSharp = turn(points[i - 2], p, points[i + 2]) < c72;
      }
      if (!isSharp && i >= 4 && i < n - 4 && dist(points[i + 4], points[i - 4]) <= 8) {
        isSharp = turn(points[i - 4], p, points[i + 4]) < c68;
      }
      if (isSharp) { cuts.push(i); sharp[i] = true; } else if (anchors.length && isAnchor(p, anchors)) cuts.push(i);
    }
    if (closed && n > 3 && dot(unit(sub(points[0], points[n - 2])), unit(sub(points[1], points[0]))) < c54) {
      sharp[0] = true; sharp[n - 1] = true;
    }
    if (closed && cuts.length === 1) {
      var far = 1;
      for (i = 2; i <= n - 2; i++) if (dist(points[i], points[0]) > dist(points[far], points[0])) far = i;
      if (n > 2) cuts.push(far);
    }
    cuts.push(n - 1);
    cuts.sort(function (a, b) { return a - b; });
    return { cuts: cuts, sharp: sharp };
  }

  function centralTangent(points, closed, i) {
    var n = points.length;
    if (closed && (i === 0 || i === n - 1)) return unit(sub(points[1], points[n - 2]));
    if (i === 0) return unit(sub(points[1], points[0]));
    if (i === n - 1) return unit(sub(points[n - 1], points[n - 2]));
    return unit(sub(points[i + 1], points[i - 1]));
  }

  function cornerTangents(piece) {
    var start = piece[0], end = piece[piece.length - 1];
    var reach = Math.min(4, 0.35 * dist(end, start));
    var from = piece[piece.length - 1];
    for (var i = 1; i < piece.length; i++) if (dist(piece[i], start) >= reach) { from = piece[i]; break; }
    var to = piece[0];
    for (i = piece.length - 2; i >= 0; i--) if (dist(piece[i], end) >= reach) { to = piece[i]; break; }
    return { left: unit(sub(from, start)), right: unit(sub(end, to)) };
  }

  function reconstruct(path, tolerance) {
    var tol = tolerance === undefined ? 0.7 : tolerance;
    var points = path.points || [];
    if (points.length > MAX_SAMPLES) {
      throw engineError('CAD_COMPLEX', 'This curve has too many source samples. Crop the drawing into separate views and try again.');
    }
    if (points.length < 2) return path;
    var anchors = path.anchors || [], closed = !!path.closed;
    var prim = primitive(points, closed, anchors, tol);
    var copy = {}, key;
    for (key in path) if (key !== 'curves' && key !== 'cad') copy[key] = path[key];
    if (prim) { copy.cad = prim; return copy; }
    var found = findCuts(points, closed, anchors), cuts = found.cuts, curves = [];
    for (var k = 0; k + 1 < cuts.length; k++) {
      var a = cuts[k], b = cuts[k + 1];
      if (a === b) continue;
      var piece = points.slice(a, b + 1);
      if (piece.length >= 2 && isStraight(piece, Math.max(tol, 0.35))) {
        curves.push(straightCubic(piece[0], piece[piece.length - 1]));
        continue;
      }
      var left = centralTangent(points, closed, a), right = centralTangent(points, closed, b);
      if (found.sharp[a] || found.sharp[b]) {
        var corner = cornerTangents(piece);
        if (found.sharp[a]) left = corner.left;
        if (found.sharp[b]) right = corner.right;
      }
      // Appended in place: copying the growing list per piece was quadratic in the pieces.
      Array.prototype.push.apply(curves, fit(piece, left, right, tol, 0));
    }
    if (!curves.length) return path;
    copy.curves = curves;
    return copy;
  }

  return { reconstruct: reconstruct, primitive: primitive, fit: fit, at: at };
}

if (typeof module !== 'undefined' && module.exports) {
  var veltoHypot = require('./geometry.js').veltoHypot;
  module.exports = { createVeltoReconstruct: createVeltoReconstruct };
} else if (typeof self !== 'undefined') self.VeltoReconstruct = createVeltoReconstruct();
