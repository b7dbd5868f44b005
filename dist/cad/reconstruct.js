// Turns one traced stroke into an exact line, circle, ellipse or arc when one
// fits every sample, else into a chain of cubic Bezier pieces cut at corners.
// The factory must stay self-contained: workers are built from its source text.
function createVeltoReconstruct() {
  'use strict';
  var MAX_SAMPLES = 60000;
  var MAX_DEPTH = 24;
  var ARC_SEEDS = [-2, -0.5, 0, 0.5, 2];
  // Passes over the samples that arcImpossible may spend, and the width of
  // centre offsets, in chord lengths, at which it takes the stroke for an arc.
  var ARC_PASSES = 16, ARC_NARROW = 0.01;

  // The stroke being fitted, as coordinate columns, and the fitting loops'
  // working buffers: one conversion fits tens of thousands of strokes, and
  // fresh arrays per fit were most of this module's garbage. They grow to
  // the longest stroke seen; loadPoints is the only place that grows them.
  var scratch = { size: 0, xs: null, ys: null, t: null, spare: null, errors: null, angles: null, powers: null, slopes: null };
  var alpha = new Float64Array(2);

  function reserve(n) {
    if (n <= scratch.size) return;
    var size = Math.max(n, 2 * scratch.size);
    scratch.xs = new Float64Array(size); scratch.ys = new Float64Array(size);
    scratch.t = new Float64Array(size); scratch.spare = new Float64Array(size);
    scratch.errors = new Float64Array(size); scratch.angles = new Float64Array(size);
    scratch.powers = new Float64Array(size); scratch.slopes = new Float64Array(size);
    scratch.size = size;
  }
  reserve(64);

  function loadPoints(points) {
    var n = points.length;
    reserve(n);
    var xs = scratch.xs, ys = scratch.ys;
    for (var i = 0; i < n; i++) { xs[i] = points[i][0]; ys[i] = points[i][1]; }
  }

  function engineError(code, message) {
    var error = new Error(message);
    error.code = code;
    return error;
  }

  function sub(a, b) { return [a[0] - b[0], a[1] - b[1]]; }
  function cross(a, b) { return a[0] * b[1] - a[1] * b[0]; }
  function len(v) { return veltoHypot(v[0], v[1]); }
  function dist(a, b) { return veltoHypot(a[0] - b[0], a[1] - b[1]); }
  function unit(v) { var l = len(v); return l > 0 ? [v[0] / l, v[1] / l] : [0, 0]; }
  function unitOf(x, y) { var l = veltoHypot(x, y); return l > 0 ? [x / l, y / l] : [0, 0]; }
  // Distance between loaded samples i and j.
  function gap(i, j) { return veltoHypot(scratch.xs[i] - scratch.xs[j], scratch.ys[i] - scratch.ys[j]); }
  function ascending(a, b) { return a - b; }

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

  // Whether the loaded samples lo..hi stay within tol of their chord.
  function isStraight(lo, hi, tol) {
    if (hi - lo < 1) return false;
    var xs = scratch.xs, ys = scratch.ys;
    var fx = xs[lo], fy = ys[lo];
    var cx = xs[hi] - fx, cy = ys[hi] - fy, chord = Math.sqrt(cx * cx + cy * cy);
    if (chord < 1e-6) return false;
    var ux = cx / chord, uy = cy / chord;
    for (var i = lo; i <= hi; i++) {
      var dx = xs[i] - fx, dy = ys[i] - fy, along = dx * ux + dy * uy;
      if (Math.abs(dx * uy - dy * ux) > tol || along < -tol || along > chord + tol) return false;
    }
    return true;
  }

  function fitLine(points, anchors, tol) {
    if (!isStraight(0, points.length - 1, tol)) return null;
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

  // Offset along the chord's normal, from the chord's middle, of the centre
  // of the circle through both ends that fits the loaded samples 0..n-1 best
  // in least squares: Newton steps from seed chord lengths.
  function arcOffset(n, L, mx, my, nx, ny, seed) {
    var xs = scratch.xs, ys = scratch.ys, fx = xs[0], fy = ys[0];
    var z = seed * L, i, cx, cy;
    for (var it = 0; it < 35; it++) {
      cx = mx + z * nx; cy = my + z * ny;
      var r = veltoHypot(fx - cx, fy - cy);
      var dr = ((cx - fx) * nx + (cy - fy) * ny) / r, grad = 0, curv = 0;
      for (i = 0; i < n; i++) {
        var px = xs[i], py = ys[i], d = Math.sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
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
    return z;
  }

  // Whether no circle through both ends of the loaded samples 0..n-1 can
  // pass arcCandidate, so that its Newton fits need not run: most strokes
  // that get here are no arcs. A candidate's centre is M + zN on the chord's
  // normal; the sweeps it takes (30 to 342 degrees) leave the chord at least
  // 18 degrees of the circle, which puts the centre within 3.2 chord lengths
  // of the middle M (4 are searched). Each sample p within tol of the circle
  // needs |q - 2zb| <= T (2R + T), with q = |p - M|^2 - |A - M|^2 (the power
  // identity, A the first sample), b = N.(p - A), and R a bound of the radius
  // over a stretch of z: a z interval per sample, which must all meet. T pads
  // tol by far more than the rounding of the fit or of this test. A stretch
  // where they meet is narrowed to where they meet, or halved when that does
  // not narrow it, until the passes run out.
  function arcImpossible(n, L, mx, my, nx, ny, tol) {
    var xs = scratch.xs, ys = scratch.ys, powers = scratch.powers, slopes = scratch.slopes;
    var fx = xs[0], fy = ys[0], ax = fx - mx, ay = fy - my, a2 = ax * ax + ay * ay, far = 0, i;
    for (i = 0; i < n; i++) {
      var px = xs[i] - mx, py = ys[i] - my, p2 = px * px + py * py;
      far = Math.max(far, p2);
      powers[i] = p2 - a2;
      slopes[i] = 2 * (nx * (xs[i] - fx) + ny * (ys[i] - fy));
    }
    far = Math.sqrt(far);
    if (!(far < 1e7 && Math.abs(mx) < 1e7 && Math.abs(my) < 1e7)) return false;
    var T = tol + 1e-9 * (1 + far + Math.abs(mx) + Math.abs(my)), reach = 4 * L;
    var stretches = [-reach, reach], passes = ARC_PASSES;
    while (stretches.length) {
      var z1 = stretches.pop(), z0 = stretches.pop();
      if (--passes < 0) return false;
      var R = (1 + 1e-9) * Math.max(veltoHypot(ax - z0 * nx, ay - z0 * ny), veltoHypot(ax - z1 * nx, ay - z1 * ny));
      // Plain comparisons, a variable per branch and a flag rather than
      // Math.max, Math.min and -Infinity: V8 boxes the bounds otherwise.
      var W = T * (2 * R + T), lo = z0, hi = z1, meet = true;
      for (i = 0; i < n && meet; i++) {
        var q = powers[i], b = slopes[i];
        if (b > 0) { var lo1 = (q - W) / b, hi1 = (q + W) / b; if (lo1 > lo) lo = lo1; if (hi1 < hi) hi = hi1; }
        else if (b < 0) { var lo2 = (q + W) / b, hi2 = (q - W) / b; if (lo2 > lo) lo = lo2; if (hi2 < hi) hi = hi2; }
        else if (!(Math.abs(q) <= W)) meet = false;
        meet = meet && lo <= hi;
      }
      if (!meet) continue;
      if (hi - lo < ARC_NARROW * L) return false;
      if (hi - lo < 0.5 * (z1 - z0)) stretches.push(lo, hi);
      else stretches.push(lo, (lo + hi) / 2, (lo + hi) / 2, hi);
    }
    return true;
  }

  function arcCandidate(n, anchors, tol, seed) {
    var xs = scratch.xs, ys = scratch.ys, angles = scratch.angles;
    var fx = xs[0], fy = ys[0], lx = xs[n - 1], ly = ys[n - 1];
    var L = veltoHypot(fx - lx, fy - ly), mx = (fx + lx) / 2, my = (fy + ly) / 2;
    var nx = -(ly - fy) / L, ny = (lx - fx) / L;
    var z = arcOffset(n, L, mx, my, nx, ny, seed);
    var cx = mx + z * nx, cy = my + z * ny;
    var radius = veltoHypot(fx - cx, fy - cy), error = 0, prev = 0, i;
    for (i = 0; i < n; i++) {
      var ex = xs[i] - cx, ey = ys[i] - cy;
      error = Math.max(error, Math.abs(Math.sqrt(ex * ex + ey * ey) - radius));
      // Past the tolerance the candidate fails whatever its angles.
      if (!(error <= tol)) return null;
      var a = Math.atan2(ey, ex);
      if (i) {
        while (a - prev > Math.PI) a -= 2 * Math.PI;
        while (a - prev < -Math.PI) a += 2 * Math.PI;
      }
      angles[i] = prev = a;
    }
    var sweep = angles[n - 1] - angles[0], sign = sweep < 0 ? -1 : 1;
    if (Math.abs(sweep) < Math.PI / 6 || Math.abs(sweep) > 1.9 * Math.PI) return null;
    for (i = 1; i < n; i++) if ((angles[i] - angles[i - 1]) * sign < -0.02) return null;
    var center = [cx, cy];
    for (i = 0; i < anchors.length; i++) if (Math.abs(dist(anchors[i], center) - radius) > 1e-7) return null;
    return { type: 'ARC', center: center, radius: radius, start: angles[0], end: angles[n - 1], error: error };
  }

  // On the loaded samples.
  function fitArc(n, anchors, tol) {
    if (gap(0, n - 1) < 3) return null;
    var xs = scratch.xs, ys = scratch.ys, fx = xs[0], fy = ys[0], lx = xs[n - 1], ly = ys[n - 1];
    var L = veltoHypot(fx - lx, fy - ly);
    if (arcImpossible(n, L, (fx + lx) / 2, (fy + ly) / 2, -(ly - fy) / L, (lx - fx) / L, tol)) return null;
    var best = null;
    for (var s = 0; s < ARC_SEEDS.length; s++) {
      var arc = arcCandidate(n, anchors, tol, ARC_SEEDS[s]);
      if (arc && (!best || arc.error < best.error)) best = arc;
    }
    return best;
  }

  function primitive(points, closed, anchors, tol) {
    loadPoints(points);
    return loadedPrimitive(points, closed, anchors, tol);
  }

  function loadedPrimitive(points, closed, anchors, tol) {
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
    return fitArc(points.length, anchors, tol);
  }

  // One coordinate of a cubic from its four control values: the fitting loops
  // read their control points once, not per point.
  function bezierAt(v0, v1, v2, v3, t) {
    var u = 1 - t, a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return a * v0 + b * v1 + d * v2 + e * v3;
  }
  // The point of the cubic c at parameter t; both coordinates share the
  // Bernstein weights, which come out the same as bezierAt's.
  function at(c, t) {
    var u = 1 - t, a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    var p0 = c[0], p1 = c[1], p2 = c[2], p3 = c[3];
    return [a * p0[0] + b * p1[0] + d * p2[0] + e * p3[0], a * p0[1] + b * p1[1] + d * p2[1] + e * p3[1]];
  }

  function straightCubic(ax, ay, bx, by) {
    var dx = (bx - ax) / 3, dy = (by - ay) / 3;
    return [[ax, ay], [ax + dx, ay + dy], [bx - dx, by - dy], [bx, by]];
  }

  // Chord-length parameters of the loaded samples lo..hi into t, from 0 to 1;
  // answers the total length.
  function chordParameters(lo, hi, t) {
    var total = 0;
    t[lo] = 0;
    var xs = scratch.xs, ys = scratch.ys;
    for (var i = lo + 1; i <= hi; i++) { total += veltoHypot(xs[i] - xs[i - 1], ys[i] - ys[i - 1]); t[i] = total; }
    if (total >= 1e-9) for (i = lo; i <= hi; i++) t[i] = t[i] / total;
    return total;
  }

  // Least-squares lengths of the end tangents, written into alpha.
  function tangentLengths(lo, hi, t, left, right, length) {
    var xs = scratch.xs, ys = scratch.ys, ax0 = xs[lo], ay0 = ys[lo], bx0 = xs[hi], by0 = ys[hi];
    var lx = left[0], ly = left[1], qx = right[0], qy = right[1];
    var c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
    for (var i = lo; i <= hi; i++) {
      var v = t[i], u = 1 - v;
      var ax = lx * 3 * u * u * v, ay = ly * 3 * u * u * v;
      var bx = qx * -3 * u * v * v, by = qy * -3 * u * v * v;
      var k0 = u * u * u + 3 * u * u * v, k1 = v * v * v + 3 * u * v * v;
      var rx = xs[i] - (ax0 * k0 + bx0 * k1), ry = ys[i] - (ay0 * k0 + by0 * k1);
      c00 += ax * ax + ay * ay; c01 += ax * bx + ay * by; c11 += bx * bx + by * by;
      x0 += ax * rx + ay * ry; x1 += bx * rx + by * ry;
    }
    var det = c00 * c11 - c01 * c01, a0 = length / 3, a1 = length / 3;
    if (det > 1e-12) { a0 = (x0 * c11 - x1 * c01) / det; a1 = (c00 * x1 - c01 * x0) / det; }
    if (a0 < 0.0001 * length || a0 > 2 * length || a1 < 0.0001 * length || a1 > 2 * length) {
      a0 = length / 3; a1 = length / 3;
    }
    alpha[0] = a0; alpha[1] = a1;
  }

  // One Newton step of every inner parameter towards its sample, written into
  // next; null when the parameters would no longer rise. The cubic runs from
  // sample lo over (x1, y1) and (x2, y2) to sample hi.
  function newtonParameters(lo, hi, x1, y1, x2, y2, t, next) {
    var xs = scratch.xs, ys = scratch.ys, x0 = xs[lo], y0 = ys[lo], x3 = xs[hi], y3 = ys[hi];
    for (var i = lo + 1; i < hi; i++) {
      var v = t[i], u = 1 - v;
      var rx = bezierAt(x0, x1, x2, x3, v) - xs[i], ry = bezierAt(y0, y1, y2, y3, v) - ys[i];
      var d1x = 3 * ((x1 - x0) * u * u + 2 * (x2 - x1) * u * v + (x3 - x2) * v * v);
      var d1y = 3 * ((y1 - y0) * u * u + 2 * (y2 - y1) * u * v + (y3 - y2) * v * v);
      var d2x = 6 * ((x2 - 2 * x1 + x0) * u + (x3 - 2 * x2 + x1) * v);
      var d2y = 6 * ((y2 - 2 * y1 + y0) * u + (y3 - 2 * y2 + y1) * v);
      var den = (d1x * d1x + d1y * d1y) + (rx * d2x + ry * d2y);
      if (Math.abs(den) <= 1e-10) den = 1;
      next[i] = Math.max(0, Math.min(1, v - (rx * d1x + ry * d1y) / den));
    }
    next[lo] = 0; next[hi] = 1;
    for (i = lo + 1; i <= hi; i++) if (next[i] < next[i - 1]) return null;
    return next;
  }

  function fit(points, left, right, tol, depth) {
    var out = [];
    loadPoints(points);
    fitRange(0, points.length - 1, left, right, tol, depth || 0, out);
    return out;
  }

  // Appends to out the cubics fitting the loaded samples lo..hi, splitting at
  // the worst sample while one cubic does not fit. The buffers are shared by
  // every depth: a piece is done with them once it splits.
  function fitRange(lo, hi, left, right, tol, depth, out) {
    if (depth > MAX_DEPTH) throw engineError('CAD_COMPLEX', 'A curve exceeded the reconstruction limit. Crop the drawing into separate views.');
    var xs = scratch.xs, ys = scratch.ys;
    if (hi - lo === 1 || isStraight(lo, hi, Math.max(tol, 0.35))) {
      out.push(straightCubic(xs[lo], ys[lo], xs[hi], ys[hi]));
      return;
    }
    var t = scratch.t, spare = scratch.spare, errors = scratch.errors;
    var length = chordParameters(lo, hi, t);
    if (length < 1e-9) return;
    var fx = xs[lo], fy = ys[lo], lx = xs[hi], ly = ys[hi], i;
    for (var it = 0; it < 5; it++) {
      tangentLengths(lo, hi, t, left, right, length);
      var x1 = fx + alpha[0] * left[0], y1 = fy + alpha[0] * left[1];
      var x2 = lx - alpha[1] * right[0], y2 = ly - alpha[1] * right[1];
      var worst = 0;
      for (i = lo; i <= hi; i++) {
        var x = bezierAt(fx, x1, x2, lx, t[i]), y = bezierAt(fy, y1, y2, ly, t[i]);
        errors[i] = veltoHypot(x - xs[i], y - ys[i]);
        worst = Math.max(worst, errors[i]);
      }
      if (worst <= tol) { out.push([[fx, fy], [x1, y1], [x2, y2], [lx, ly]]); return; }
      var next = newtonParameters(lo, hi, x1, y1, x2, y2, t, spare);
      if (!next) break;
      spare = t; t = next;
    }
    var split = lo + 1;
    for (i = lo + 2; i < hi; i++) if (errors[i] > errors[split]) split = i;
    var mid = unitOf(xs[split + 1] - xs[split - 1], ys[split + 1] - ys[split - 1]);
    fitRange(lo, split, left, mid, tol, depth + 1, out);
    fitRange(split, hi, mid, right, tol, depth + 1, out);
  }

  function isAnchor(p, anchors) {
    for (var i = 0; i < anchors.length; i++) if (anchors[i][0] === p[0] && anchors[i][1] === p[1]) return true;
    return false;
  }

  // dot(unit(p - a), unit(b - p)) on plain numbers: the cosine of the turn
  // at loaded sample p.
  function turn(a, p, b) {
    var xs = scratch.xs, ys = scratch.ys;
    var ux = xs[p] - xs[a], uy = ys[p] - ys[a], vx = xs[b] - xs[p], vy = ys[b] - ys[p];
    var lu = veltoHypot(ux, uy), lv = veltoHypot(vx, vy);
    var au = lu > 0 ? ux / lu : 0, bu = lu > 0 ? uy / lu : 0, av = lv > 0 ? vx / lv : 0, bv = lv > 0 ? vy / lv : 0;
    return au * av + bu * bv;
  }

  // On the loaded samples.
  function findCuts(points, closed, anchors) {
    var n = points.length, cuts = [0], sharp = {};
    var c54 = Math.cos(0.3 * Math.PI), c72 = Math.cos(0.4 * Math.PI), c68 = Math.cos(0.38 * Math.PI);
    for (var i = 1; i <= n - 2; i++) {
      var isSharp = turn(i - 1, i, i + 1) < c54;
      if (!isSharp && i >= 2 && i < n - 2 && gap(i + 2, i - 2) <= 6) {
        isSharp = turn(i - 2, i, i + 2) < c72;
      }
      if (!isSharp && i >= 4 && i < n - 4 && gap(i + 4, i - 4) <= 8) {
        isSharp = turn(i - 4, i, i + 4) < c68;
      }
      if (isSharp) { cuts.push(i); sharp[i] = true; } else if (anchors.length && isAnchor(points[i], anchors)) cuts.push(i);
    }
    if (closed && n > 3 && turn(n - 2, 0, 1) < c54) {
      sharp[0] = true; sharp[n - 1] = true;
    }
    if (closed && cuts.length === 1) {
      var far = 1;
      for (i = 2; i <= n - 2; i++) if (gap(i, 0) > gap(far, 0)) far = i;
      if (n > 2) cuts.push(far);
    }
    cuts.push(n - 1);
    cuts.sort(ascending);
    return { cuts: cuts, sharp: sharp };
  }

  function centralTangent(points, closed, i) {
    var n = points.length;
    if (closed && (i === 0 || i === n - 1)) return unit(sub(points[1], points[n - 2]));
    if (i === 0) return unit(sub(points[1], points[0]));
    if (i === n - 1) return unit(sub(points[n - 1], points[n - 2]));
    return unit(sub(points[i + 1], points[i - 1]));
  }

  // Tangents at the ends of the loaded samples lo..hi, taken a few pixels in
  // so that a corner's own sample does not bend them.
  function cornerTangents(lo, hi) {
    var xs = scratch.xs, ys = scratch.ys;
    var reach = Math.min(4, 0.35 * gap(hi, lo));
    var from = hi;
    for (var i = lo + 1; i <= hi; i++) if (gap(i, lo) >= reach) { from = i; break; }
    var to = lo;
    for (i = hi - 1; i >= lo; i--) if (gap(i, hi) >= reach) { to = i; break; }
    return { left: unitOf(xs[from] - xs[lo], ys[from] - ys[lo]), right: unitOf(xs[hi] - xs[to], ys[hi] - ys[to]) };
  }

  function reconstruct(path, tolerance) {
    var tol = tolerance === undefined ? 0.7 : tolerance;
    var points = path.points || [];
    if (points.length > MAX_SAMPLES) {
      throw engineError('CAD_COMPLEX', 'This curve has too many source samples. Crop the drawing into separate views and try again.');
    }
    if (points.length < 2) return path;
    var anchors = path.anchors || [], closed = !!path.closed;
    loadPoints(points);
    var prim = loadedPrimitive(points, closed, anchors, tol);
    var copy = {}, key;
    for (key in path) if (key !== 'curves' && key !== 'cad') copy[key] = path[key];
    if (prim) { copy.cad = prim; return copy; }
    var found = findCuts(points, closed, anchors), cuts = found.cuts, curves = [];
    for (var k = 0; k + 1 < cuts.length; k++) {
      var a = cuts[k], b = cuts[k + 1];
      if (a === b) continue;
      if (isStraight(a, b, Math.max(tol, 0.35))) {
        curves.push(straightCubic(scratch.xs[a], scratch.ys[a], scratch.xs[b], scratch.ys[b]));
        continue;
      }
      var left = centralTangent(points, closed, a), right = centralTangent(points, closed, b);
      if (found.sharp[a] || found.sharp[b]) {
        var corner = cornerTangents(a, b);
        if (found.sharp[a]) left = corner.left;
        if (found.sharp[b]) right = corner.right;
      }
      // Appended in place: copying the growing list per piece was quadratic in the pieces.
      fitRange(a, b, left, right, tol, 0, curves);
    }
    if (!curves.length) return path;
    copy.curves = curves;
    return copy;
  }

  return { reconstruct: reconstruct, primitive: primitive, fit: fit, at: at, bezierAt: bezierAt };
}

if (typeof module !== 'undefined' && module.exports) {
  var veltoHypot = require('./geometry.js').veltoHypot;
  module.exports = { createVeltoReconstruct: createVeltoReconstruct };
} else if (typeof self !== 'undefined') self.VeltoReconstruct = createVeltoReconstruct();
