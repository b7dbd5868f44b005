// Dense-stroke refinement: inside crowded regions the thinned centre lines
// can sit off the middle of their strokes. Curved pieces that reach such a
// region are moved back onto the measured centre of their own stroke, the
// correction fading out towards the region's border, and fitted again with
// their ends and end tangents kept. Lines, primitives, straight pieces and
// polylines are never touched; no path is added, removed or joined.
//
// The factory is self-contained: the conversion client copies its text into
// each worker's script.
function createVeltoDenseStrokes(hybrid, reconstruction) {
  'use strict';

  var THRESHOLD = 110;
  var PROGRESS = 'Reconstructing single strokes in crowded details';
  var EDGE_STEP = 0.25;
  var EDGE_STEPS = 40;
  var MAX_SAMPLES = 60000;
  var MOVED = 0.01;

  function sub(a, b) { return [a[0] - b[0], a[1] - b[1]]; }
  function dist(a, b) { return veltoHypot(a[0] - b[0], a[1] - b[1]); }
  function unit(v) { var l = veltoHypot(v[0], v[1]); return [v[0] / l, v[1] / l]; }

  // Per-sample buffers, reused from piece to piece and grown when a piece
  // has more samples: refinement runs for thousands of pieces per sheet.
  // Points are flat [x0, y0, x1, y1, ...].
  var work = buffersFor(0);
  var piece = { xy: new Float64Array(0) };
  var resampled = { xy: new Float64Array(0) };

  function buffersFor(n) {
    return {
      size: n,
      locked: new Uint8Array(n), found: new Uint8Array(n),
      normal: new Float64Array(2 * n), moved: new Float64Array(2 * n), blended: new Float64Array(2 * n),
      width: new Float64Array(n), offset: new Float64Array(n), left: new Float64Array(n), right: new Float64Array(n),
      widths: new Float64Array(n)
    };
  }

  function reserve(n) {
    if (work.size < n) work = buffersFor(Math.max(n, 2 * work.size));
  }

  // Bilinear grey; anything outside the image reads as white.
  function greyAt(input, x, y) {
    var w = input.width, h = input.height;
    if (!(x >= 0 && y >= 0 && x <= w - 1 && y <= h - 1)) return 255;
    return bilinear(input.gray, w, h, x, y);
  }

  // Bilinear grey at a point inside the w x h image.
  function bilinear(g, w, h, x, y) {
    var x0 = Math.floor(x), y0 = Math.floor(y);
    var x1 = Math.min(x0 + 1, w - 1), y1 = Math.min(y0 + 1, h - 1);
    var fx = x - x0, fy = y - y0;
    var top = g[y0 * w + x0] * (1 - fx) + g[y0 * w + x1] * fx;
    var bottom = g[y1 * w + x0] * (1 - fx) + g[y1 * w + x1] * fx;
    return top * (1 - fy) + bottom * fy;
  }

  function thresholdOf(input) {
    return input.threshold === undefined ? THRESHOLD : input.threshold;
  }

  // The point and unit normal being measured (x, y, nx, ny): shared rather
  // than passed, as numbers passed to a call that is not inlined are boxed.
  var across = new Float64Array(4);

  // The last measured cross-section, so measuring allocates nothing.
  var section = { width: 0, offset: 0, left: 0, right: 0 };

  // Signed distance along the normal to the ink edge on one side into
  // section.left or section.right; false without one. `centre` is the grey
  // at the point itself.
  function edge(input, sign, threshold, centre) {
    var px = across[0], py = across[1], nx = across[2], ny = across[3], previous = centre;
    var w = input.width, h = input.height, gray = input.gray;
    for (var s = 1; s <= EDGE_STEPS; s++) {
      var d = sign * EDGE_STEP * s, x = px + nx * d, y = py + ny * d;
      if (!(x >= 0 && y >= 0 && x <= w - 1 && y <= h - 1)) return false;
      var g = bilinear(gray, w, h, x, y);
      if (g >= threshold) {
        var t = (threshold - previous) / (g - previous);
        if (sign < 0) section.left = sign * EDGE_STEP * (s - 1 + t);
        else section.right = sign * EDGE_STEP * (s - 1 + t);
        return true;
      }
      previous = g;
    }
    return false;
  }

  // The stroke's width and middle across the point in `across` into
  // `section`; false where there is none. Never jumps across white.
  function measureSection(input) {
    var threshold = thresholdOf(input);
    var centre = greyAt(input, across[0], across[1]);
    if (!(centre < threshold)) return false;
    if (!edge(input, -1, threshold, centre) || !edge(input, 1, threshold, centre)) return false;
    var left = section.left, right = section.right;
    var width = right - left, offset = (left + right) / 2;
    if (width < 0.6 || width > 10 || Math.abs(offset) > Math.min(1.25, 0.35 * width)) return false;
    section.width = width; section.offset = offset;
    return true;
  }

  function crossSection(input, point, normal) {
    across[0] = point[0]; across[1] = point[1]; across[2] = normal[0]; across[3] = normal[1];
    if (!measureSection(input)) return null;
    return { width: section.width, offset: section.offset, left: section.left, right: section.right };
  }

  function boxDistance(x, y, box) {
    var dx = Math.max(box.minX - x, 0, x - box.maxX);
    var dy = Math.max(box.minY - y, 0, y - box.maxY);
    return veltoHypot(dx, dy);
  }

  // No weight from a region a whole fade away along either axis (a hypot
  // is never shorter than its longer leg).
  function beyondFade(x, y, box) {
    return box.fade > 0 && (box.minX - x >= box.fade || x - box.maxX >= box.fade || box.minY - y >= box.fade || y - box.maxY >= box.fade);
  }

  function inWidened(x, y, box, pad) {
    return x >= box.minX - pad && x <= box.maxX + pad && y >= box.minY - pad && y <= box.maxY + pad;
  }

  // 1 inside a region's box, falling smoothly to 0 at `fade` outside it.
  function weightAt(x, y, regions) {
    var best = 0;
    for (var i = 0; i < regions.length; i++) {
      var r = regions[i];
      if (beyondFade(x, y, r)) continue;
      var t = Math.max(0, 1 - boxDistance(x, y, r) / r.fade);
      best = Math.max(best, t * t * (3 - 2 * t));
    }
    return best;
  }

  function regionWeight(p, regions) { return weightAt(p[0], p[1], regions); }

  // Samples 4 px away from the anchor along either axis need no hypot.
  function lockNear(xy, n, locked, a) {
    for (var k = 0; k < n; k++) {
      var dx = xy[2 * k] - a[0], dy = xy[2 * k + 1] - a[1];
      if (dx < 4 && dx > -4 && dy < 4 && dy > -4 && veltoHypot(dx, dy) < 4) locked[k] = 1;
    }
  }

  // The ends of an open path and samples near anchors (and near `extra`
  // anchors, when given) never move.
  function lockSamples(xy, n, closed, anchors, extra) {
    var locked = work.locked, i;
    locked.fill(0, 0, n);
    if (!closed) for (i = 0; i < Math.min(4, n); i++) { locked[i] = 1; locked[n - 1 - i] = 1; }
    for (i = 0; anchors && i < anchors.length; i++) lockNear(xy, n, locked, anchors[i]);
    for (i = 0; extra && i < extra.length; i++) lockNear(xy, n, locked, extra[i]);
  }

  // Distance of p from the line through a and b.
  function lineDistance(p, a, b) {
    var d = sub(b, a);
    return Math.abs(d[0] * (p[1] - a[1]) - d[1] * (p[0] - a[0])) / veltoHypot(d[0], d[1]);
  }

  // Marks in work.found the samples with a cross-section across their
  // direction, and keeps its normal and measures.
  function candidates(xy, n, input, regions) {
    var found = work.found, locked = work.locked;
    found.fill(0, 0, n);
    for (var i = 0; i < n; i++) {
      if (locked[i]) continue;
      var px = xy[2 * i], py = xy[2 * i + 1], near = false;
      for (var r = 0; r < regions.length && !near; r++) near = inWidened(px, py, regions[r], 4 * regions[r].fade);
      if (!near) continue;
      var ia = Math.max(0, i - 3), ib = Math.min(n - 1, i + 3);
      var ax = xy[2 * ia], ay = xy[2 * ia + 1], bx = xy[2 * ib], by = xy[2 * ib + 1];
      // Straight runs stay exactly straight.
      // One hypot serves the spread, the line distance and the normal: it
      // is the same for a - b and b - a.
      var dx = bx - ax, dy = by - ay, l = veltoHypot(dx, dy);
      if (l < 2 || Math.abs(dx * (py - ay) - dy * (px - ax)) / l < 1e-6) continue;
      var nx = -(dy / l), ny = dx / l;
      across[0] = px; across[1] = py; across[2] = nx; across[3] = ny;
      if (!measureSection(input)) continue;
      found[i] = 1;
      work.normal[2 * i] = nx; work.normal[2 * i + 1] = ny;
      work.width[i] = section.width; work.offset[i] = section.offset;
      work.left[i] = section.left; work.right[i] = section.right;
    }
  }

  // The k-th smallest of the first n values (reordered in place): the
  // median of a sort without sorting.
  function kthSmallest(values, n, k) {
    var lo = 0, hi = n - 1;
    while (lo < hi) {
      var pivot = values[(lo + hi) >> 1], i = lo, j = hi;
      while (i <= j) {
        while (values[i] < pivot) i++;
        while (values[j] > pivot) j--;
        if (i <= j) { var v = values[i]; values[i] = values[j]; values[j] = v; i++; j--; }
      }
      if (k <= j) hi = j;
      else if (k >= i) lo = i;
      else return values[k];
    }
    return values[k];
  }

  // Drops sections much wider or narrower than the median one.
  function keepValid(n) {
    var found = work.found, widths = work.widths, count = 0, i;
    for (i = 0; i < n; i++) if (found[i]) widths[count++] = work.width[i];
    if (!count) return;
    var median = kthSmallest(widths, count, Math.floor(count / 2));
    for (i = 0; i < n; i++) {
      if (found[i] && !(work.width[i] >= 0.4 * median && work.width[i] <= 1.6 * median)) found[i] = 0;
    }
  }

  var WEIGHTS = [1, 2, 3, 2, 1];

  function smoothedOffset(n, i) {
    var sum = 0, total = 0;
    for (var k = -2; k <= 2; k++) {
      var j = i + k;
      if (j < 0 || j >= n || !work.found[j]) continue;
      sum += WEIGHTS[k + 2] * work.offset[j];
      total += WEIGHTS[k + 2];
    }
    return sum / total;
  }

  function centerPath(path, input, regions, index) {
    var samples = hybrid.geometryPoints(path), n = samples.length;
    var xy = new Float64Array(2 * n);
    for (var i = 0; i < n; i++) { xy[2 * i] = samples[i][0]; xy[2 * i + 1] = samples[i][1]; }
    var centered = centerSamples(xy, n, !!path.closed, path.anchors, null, input, regions);
    var points = new Array(n), moved = n > MAX_SAMPLES ? xy : work.moved;
    for (i = 0; i < n; i++) points[i] = [moved[2 * i], moved[2 * i + 1]];
    return { path: index, points: points, centeredSamples: centered };
  }

  // Moves the n samples onto their strokes' measured centres into
  // work.moved (samples that find none stay); answers how many moved. Over
  // MAX_SAMPLES nothing is measured and work.moved is left alone.
  function centerSamples(xy, n, closed, anchors, extra, input, regions) {
    if (n > MAX_SAMPLES) return 0;
    reserve(n);
    var threshold = thresholdOf(input), moved = work.moved, found = work.found;
    moved.set(xy.subarray(0, 2 * n));
    lockSamples(xy, n, closed, anchors, extra);
    candidates(xy, n, input, regions);
    keepValid(n);
    var centered = 0;
    for (var i = 0; i < n; i++) {
      if (!found[i]) continue;
      var width = work.width[i], limit = Math.min(1.25, 0.35 * width);
      var low = Math.max(-limit, work.left[i] + 0.1), high = Math.min(limit, work.right[i] - 0.1);
      var offset = low > high ? low : Math.min(Math.max(smoothedOffset(n, i), low), high);
      var px = xy[2 * i], py = xy[2 * i + 1];
      var qx = px + work.normal[2 * i] * offset, qy = py + work.normal[2 * i + 1] * offset;
      if (!(greyAt(input, qx, qy) < threshold)) continue;
      moved[2 * i] = qx; moved[2 * i + 1] = qy;
      if (hybrid.apart(qx - px, qy - py, MOVED)) centered++;
    }
    return centered;
  }

  // ---- refinement of cubic pieces -------------------------------------------
  function controlLength(c) {
    return dist(c[0], c[1]) + dist(c[1], c[2]) + dist(c[2], c[3]);
  }

  function isStraight(c) {
    if (c[0][0] === c[3][0] && c[0][1] === c[3][1]) return false;
    return lineDistance(c[1], c[0], c[3]) <= 0.1 && lineDistance(c[2], c[0], c[3]) <= 0.1;
  }

  // steps + 1 evenly spaced parameters of the piece into piece.xy.
  function piecePoints(c, steps) {
    if (piece.xy.length < 2 * (steps + 1)) piece.xy = new Float64Array(Math.max(2 * (steps + 1), 2 * piece.xy.length));
    var xy = piece.xy;
    for (var i = 0; i <= steps; i++) {
      var t = i / steps;
      xy[2 * i] = reconstruction.bezierAt(c[0][0], c[1][0], c[2][0], c[3][0], t);
      xy[2 * i + 1] = reconstruction.bezierAt(c[0][1], c[1][1], c[2][1], c[3][1], t);
    }
    return steps + 1;
  }

  function reachesRegion(xy, n, near) {
    for (var i = 0; i < n; i++) {
      for (var r = 0; r < near.length; r++) if (inWidened(xy[2 * i], xy[2 * i + 1], near[r], near[r].fade)) return true;
    }
    return false;
  }

  function anchorInside(c, anchors) {
    var minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    for (var i = 0; i < c.length; i++) {
      var p = c[i];
      minX = Math.min(minX, p[0]); maxX = Math.max(maxX, p[0]);
      minY = Math.min(minY, p[1]); maxY = Math.max(maxY, p[1]);
    }
    for (i = 0; i < anchors.length; i++) {
      var a = anchors[i];
      if (a[0] >= minX - 1 && a[0] <= maxX + 1 && a[1] >= minY - 1 && a[1] <= maxY + 1 &&
        dist(a, c[0]) > 1e-7 && dist(a, c[3]) > 1e-7) return true;
    }
    return false;
  }

  // Regions whose widened box (4 fades) meets the piece's control box: the
  // only ones a piece's samples can reach.
  function nearbyRegions(c, regions) {
    var minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    for (var i = 0; i < c.length; i++) {
      var p = c[i];
      minX = Math.min(minX, p[0]); maxX = Math.max(maxX, p[0]);
      minY = Math.min(minY, p[1]); maxY = Math.max(maxY, p[1]);
    }
    var near = [];
    for (i = 0; i < regions.length; i++) {
      var r = regions[i], pad = 4 * r.fade;
      if (maxX >= r.minX - pad && minX <= r.maxX + pad && maxY >= r.minY - pad && minY <= r.maxY + pad) near.push(r);
    }
    return near;
  }

  // Samples moved towards their centred place by the region weight, into
  // work.blended; answers how many moved.
  function blendTowardsCentre(xy, n, near) {
    var moved = 0, centred = work.moved, blended = work.blended;
    for (var k = 0; k < n; k++) {
      var px = xy[2 * k], py = xy[2 * k + 1], w = weightAt(px, py, near);
      var bx = px + w * (centred[2 * k] - px), by = py + w * (centred[2 * k + 1] - py);
      blended[2 * k] = bx; blended[2 * k + 1] = by;
      if (hybrid.apart(bx - px, by - py, MOVED)) moved++;
    }
    return moved;
  }

  // Point arrays handed to the fit, reused from piece to piece: the fit
  // reads its points and keeps none of them (its curves are new arrays).
  var pool = [];

  function pooledPoints(xy, n) {
    while (pool.length < n) pool.push([0, 0]);
    for (var k = 0; k < n; k++) { pool[k][0] = xy[2 * k]; pool[k][1] = xy[2 * k + 1]; }
    return pool.slice(0, n);
  }

  // The fitted replacement of one piece, or null to keep it.
  function refinePiece(c, anchors, input, regions) {
    var length = controlLength(c);
    if (length < 6 || length > 30000 || isStraight(c)) return null;
    var near = nearbyRegions(c, regions);
    if (!near.length) return null;
    var count = piecePoints(c, Math.ceil(length / 0.75));
    if (!reachesRegion(piece.xy, count, near) || anchorInside(c, anchors)) return null;
    // The points that centring moved are the ones blended.
    var n = hybrid.polylineSamples(piece.xy, count, resampled), xy = resampled.xy;
    if (!centerSamples(xy, n, false, anchors, [c[0], c[3]], input, near)) return null;
    var moved = blendTowardsCentre(xy, n, near);
    if (!moved) return null;
    work.blended[0] = c[0][0]; work.blended[1] = c[0][1];
    work.blended[2 * n - 2] = c[3][0]; work.blended[2 * n - 1] = c[3][1];
    var blended = pooledPoints(work.blended, n);
    var start = sub(c[1], c[0]), end = sub(c[3], c[2]);
    if (!veltoHypot(start[0], start[1]) || !veltoHypot(end[0], end[1])) return null;
    var fitted = reconstruction.fit(blended, unit(start), unit(end), 0.1);
    if (!fitted.length) return null;
    keepEndTangents(fitted, unit(start), unit(end));
    return { curves: fitted, moved: moved };
  }

  // The fit answers a straight sub-piece along its chord, whatever tangent it
  // was given; the outer control points are turned back onto the piece's own
  // end tangents (same distance) so the path stays smooth where it continues.
  function keepEndTangents(curves, left, right) {
    var first = curves[0], last = curves[curves.length - 1];
    var a = dist(first[0], first[1]), b = dist(last[2], last[3]);
    first[1] = [first[0][0] + a * left[0], first[0][1] + a * left[1]];
    last[2] = [last[3][0] - b * right[0], last[3][1] - b * right[1]];
  }

  function curveSteps(c) {
    return Math.max(4, Math.min(256, Math.ceil(controlLength(c) / 2)));
  }

  // The curves' points: the first curve's start, then each curve's steps. A
  // curve with a coordinate that is not a number has NaN steps: no points.
  function sampleCurves(curves, closed) {
    var total = 0, i, at = 0;
    for (i = 0; i < curves.length; i++) {
      var count = curveSteps(curves[i]);
      if (count === count) total += i === 0 ? count + 1 : count;
    }
    var points = new Array(total);
    for (i = 0; i < curves.length; i++) {
      var c = curves[i], steps = curveSteps(c);
      for (var k = i === 0 ? 0 : 1; k <= steps; k++) {
        var t = k / steps;
        points[at++] = [reconstruction.bezierAt(c[0][0], c[1][0], c[2][0], c[3][0], t),
          reconstruction.bezierAt(c[0][1], c[1][1], c[2][1], c[3][1], t)];
      }
    }
    if (closed && points.length) points[points.length - 1] = [points[0][0], points[0][1]];
    return points;
  }

  function refinePath(path, input, regions, counts) {
    if (path.cad || !Array.isArray(path.curves) || !path.curves.length) return path;
    var anchors = path.anchors || [], curves = [], changed = false;
    for (var i = 0; i < path.curves.length; i++) {
      var c = path.curves[i], replaced = refinePiece(c, anchors, input, regions);
      if (!replaced) { counts.kept++; curves.push(c); continue; }
      counts.changed++;
      counts.centered += replaced.moved;
      changed = true;
      for (var k = 0; k < replaced.curves.length; k++) curves.push(replaced.curves[k]);
    }
    if (!changed) return path;
    var copy = {};
    for (var key in path) copy[key] = path[key];
    copy.curves = curves;
    copy.points = sampleCurves(curves, !!path.closed);
    return copy;
  }

  function withStats(drawing, paths, stats) {
    var copy = {}, merged = {}, key;
    for (key in drawing) copy[key] = drawing[key];
    for (key in drawing.stats || {}) merged[key] = drawing.stats[key];
    for (key in stats) merged[key] = stats[key];
    copy.paths = paths;
    copy.stats = merged;
    return copy;
  }

  function refine(drawing, input, onProgress, options) {
    var progress = typeof onProgress === 'function' ? onProgress : function () {};
    var regions = options && options.regions ? options.regions : hybrid.detectRegions(drawing, input);
    var paths = drawing.paths || [];
    if (!regions.length) {
      return withStats(drawing, paths, {
        representation: 'centerline', hybridRegions: 0, denseStrokeMode: 'single', denseStrokeRegions: 0,
        denseCenteredSamples: 0, denseChangedCurves: 0, denseKeptCurves: 0, contourPaths: 0, centerlinePaths: paths.length
      });
    }
    progress(PROGRESS);
    var grey = { gray: input.gray, width: input.width, height: input.height, threshold: drawing.threshold === undefined ? THRESHOLD : drawing.threshold };
    var counts = { centered: 0, changed: 0, kept: 0 };
    var refined = paths.map(function (path) { return refinePath(path, grey, regions, counts); });
    return withStats(drawing, refined, {
      representation: 'dense-centerlines', hybridRegions: regions.length, denseStrokeMode: 'single',
      denseStrokeRegions: regions.length, denseCenteredSamples: counts.centered, denseChangedCurves: counts.changed,
      denseKeptCurves: counts.kept, contourPaths: 0, centerlinePaths: refined.length
    });
  }

  return { refine: refine, centerPath: centerPath, crossSection: crossSection, regionWeight: regionWeight };
}

if (typeof module !== 'undefined' && module.exports) {
  var veltoHypot = require('./geometry.js').veltoHypot;
  module.exports = { createVeltoDenseStrokes: createVeltoDenseStrokes };
} else if (typeof self !== 'undefined') self.VeltoDenseStrokes = createVeltoDenseStrokes(self.VeltoHybrid, self.VeltoReconstruct);
