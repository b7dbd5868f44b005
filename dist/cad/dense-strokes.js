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

  // Bilinear grey; anything outside the image reads as white.
  function greyAt(input, x, y) {
    var w = input.width, h = input.height;
    if (!(x >= 0 && y >= 0 && x <= w - 1 && y <= h - 1)) return 255;
    var x0 = Math.floor(x), y0 = Math.floor(y);
    var x1 = Math.min(x0 + 1, w - 1), y1 = Math.min(y0 + 1, h - 1);
    var fx = x - x0, fy = y - y0, g = input.gray;
    var top = g[y0 * w + x0] * (1 - fx) + g[y0 * w + x1] * fx;
    var bottom = g[y1 * w + x0] * (1 - fx) + g[y1 * w + x1] * fx;
    return top * (1 - fy) + bottom * fy;
  }

  function inside(x, y, input) {
    return x >= 0 && y >= 0 && x <= input.width - 1 && y <= input.height - 1;
  }

  function thresholdOf(input) {
    return input.threshold === undefined ? THRESHOLD : input.threshold;
  }

  // Signed distance along the normal to the ink edge on one side, or null.
  function edge(input, point, normal, sign, threshold) {
    var previous = greyAt(input, point[0], point[1]);
    for (var s = 1; s <= EDGE_STEPS; s++) {
      var d = sign * EDGE_STEP * s, x = point[0] + normal[0] * d, y = point[1] + normal[1] * d;
      if (!inside(x, y, input)) return null;
      var g = greyAt(input, x, y);
      if (g >= threshold) {
        var t = (threshold - previous) / (g - previous);
        return sign * EDGE_STEP * (s - 1 + t);
      }
      previous = g;
    }
    return null;
  }

  // The stroke's width and middle across a point; never jumps across white.
  function crossSection(input, point, normal) {
    var threshold = thresholdOf(input);
    if (!(greyAt(input, point[0], point[1]) < threshold)) return null;
    var left = edge(input, point, normal, -1, threshold);
    if (left === null) return null;
    var right = edge(input, point, normal, 1, threshold);
    if (right === null) return null;
    var width = right - left, offset = (left + right) / 2;
    if (width < 0.6 || width > 10 || Math.abs(offset) > Math.min(1.25, 0.35 * width)) return null;
    return { width: width, offset: offset, left: left, right: right };
  }

  function boxDistance(p, box) {
    var dx = Math.max(box.minX - p[0], 0, p[0] - box.maxX);
    var dy = Math.max(box.minY - p[1], 0, p[1] - box.maxY);
    return veltoHypot(dx, dy);
  }

  function inWidened(p, box, pad) {
    return p[0] >= box.minX - pad && p[0] <= box.maxX + pad && p[1] >= box.minY - pad && p[1] <= box.maxY + pad;
  }

  // 1 inside a region's box, falling smoothly to 0 at `fade` outside it.
  function regionWeight(p, regions) {
    var best = 0;
    for (var i = 0; i < regions.length; i++) {
      var r = regions[i], t = Math.max(0, 1 - boxDistance(p, r) / r.fade);
      best = Math.max(best, t * t * (3 - 2 * t));
    }
    return best;
  }

  function lockedSamples(samples, closed, anchors) {
    var n = samples.length, locked = new Uint8Array(n);
    if (!closed) for (var i = 0; i < Math.min(4, n); i++) { locked[i] = 1; locked[n - 1 - i] = 1; }
    (anchors || []).forEach(function (a) {
      for (var k = 0; k < n; k++) if (dist(samples[k], a) < 4) locked[k] = 1;
    });
    return locked;
  }

  // Distance of p from the line through a and b.
  function lineDistance(p, a, b) {
    var d = sub(b, a);
    return Math.abs(d[0] * (p[1] - a[1]) - d[1] * (p[0] - a[0])) / veltoHypot(d[0], d[1]);
  }

  function candidates(samples, locked, input, regions) {
    var n = samples.length, found = [];
    for (var i = 0; i < n; i++) {
      found.push(null);
      if (locked[i]) continue;
      var p = samples[i], near = false;
      for (var r = 0; r < regions.length && !near; r++) near = inWidened(p, regions[r], 4 * regions[r].fade);
      if (!near) continue;
      var a = samples[Math.max(0, i - 3)], b = samples[Math.min(n - 1, i + 3)];
      // Straight runs stay exactly straight.
      if (dist(a, b) < 2 || lineDistance(p, a, b) < 1e-6) continue;
      var u = unit(sub(b, a)), normal = [-u[1], u[0]];
      var section = crossSection(input, p, normal);
      if (section) found[i] = { normal: normal, section: section };
    }
    return found;
  }

  function keepValid(found) {
    var widths = [];
    found.forEach(function (c) { if (c) widths.push(c.section.width); });
    if (!widths.length) return found;
    widths.sort(function (a, b) { return a - b; });
    var median = widths[Math.floor(widths.length / 2)];
    return found.map(function (c) {
      return c && c.section.width >= 0.4 * median && c.section.width <= 1.6 * median ? c : null;
    });
  }

  var WEIGHTS = [1, 2, 3, 2, 1];

  function smoothedOffset(valid, i) {
    var sum = 0, total = 0;
    for (var k = -2; k <= 2; k++) {
      var c = valid[i + k];
      if (!c) continue;
      sum += WEIGHTS[k + 2] * c.section.offset;
      total += WEIGHTS[k + 2];
    }
    return sum / total;
  }

  function centerPath(path, input, regions, index) {
    return centerSamples(hybrid.geometryPoints(path), path, input, regions, index);
  }

  // centerPath on the path's samples already resampled by geometryPoints.
  function centerSamples(samples, path, input, regions, index) {
    var moved = samples.map(function (p) { return [p[0], p[1]]; });
    if (samples.length > MAX_SAMPLES) return { path: index, points: moved, centeredSamples: 0 };
    var threshold = thresholdOf(input);
    var valid = keepValid(candidates(samples, lockedSamples(samples, !!path.closed, path.anchors), input, regions));
    var centered = 0;
    for (var i = 0; i < samples.length; i++) {
      var c = valid[i];
      if (!c) continue;
      var s = c.section, limit = Math.min(1.25, 0.35 * s.width);
      var low = Math.max(-limit, s.left + 0.1), high = Math.min(limit, s.right - 0.1);
      var offset = low > high ? low : Math.min(Math.max(smoothedOffset(valid, i), low), high);
      var q = [samples[i][0] + c.normal[0] * offset, samples[i][1] + c.normal[1] * offset];
      if (!(greyAt(input, q[0], q[1]) < threshold)) continue;
      moved[i] = q;
      if (dist(q, samples[i]) > MOVED) centered++;
    }
    return { path: index, points: moved, centeredSamples: centered };
  }

  // ---- refinement of cubic pieces -------------------------------------------
  function controlLength(c) {
    return dist(c[0], c[1]) + dist(c[1], c[2]) + dist(c[2], c[3]);
  }

  function isStraight(c) {
    if (c[0][0] === c[3][0] && c[0][1] === c[3][1]) return false;
    return lineDistance(c[1], c[0], c[3]) <= 0.1 && lineDistance(c[2], c[0], c[3]) <= 0.1;
  }

  function piecePoints(c, steps) {
    var out = [];
    for (var i = 0; i <= steps; i++) out.push(reconstruction.at(c, i / steps));
    return out;
  }

  function anchorInside(c, anchors) {
    var minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    c.forEach(function (p) {
      minX = Math.min(minX, p[0]); maxX = Math.max(maxX, p[0]);
      minY = Math.min(minY, p[1]); maxY = Math.max(maxY, p[1]);
    });
    return anchors.some(function (a) {
      return a[0] >= minX - 1 && a[0] <= maxX + 1 && a[1] >= minY - 1 && a[1] <= maxY + 1 &&
        dist(a, c[0]) > 1e-7 && dist(a, c[3]) > 1e-7;
    });
  }

  // Regions whose widened box (4 fades) meets the piece's control box: the
  // only ones a piece's samples can reach.
  function nearbyRegions(c, regions) {
    var minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    c.forEach(function (p) {
      minX = Math.min(minX, p[0]); maxX = Math.max(maxX, p[0]);
      minY = Math.min(minY, p[1]); maxY = Math.max(maxY, p[1]);
    });
    return regions.filter(function (r) {
      var pad = 4 * r.fade;
      return maxX >= r.minX - pad && minX <= r.maxX + pad && maxY >= r.minY - pad && minY <= r.maxY + pad;
    });
  }

  // The fitted replacement of one piece, or null to keep it.
  function refinePiece(c, anchors, input, regions, index) {
    var length = controlLength(c);
    if (length < 6 || length > 30000 || isStraight(c)) return null;
    var near = nearbyRegions(c, regions);
    if (!near.length) return null;
    var samples = piecePoints(c, Math.ceil(length / 0.75));
    var reaches = samples.some(function (p) {
      return near.some(function (r) { return inWidened(p, r, r.fade); });
    });
    if (!reaches || anchorInside(c, anchors)) return null;
    var polyline = { points: samples, closed: false, anchors: anchors.concat([c[0], c[3]]) };
    // The points that centring moved are the ones blended.
    var points = hybrid.geometryPoints(polyline), moved = 0;
    var centred = centerSamples(points, polyline, input, near, index);
    if (!centred.centeredSamples) return null;
    var blended = points.map(function (p, k) {
      var w = regionWeight(p, near), q = centred.points[k];
      var b = [p[0] + w * (q[0] - p[0]), p[1] + w * (q[1] - p[1])];
      if (dist(b, p) > MOVED) moved++;
      return b;
    });
    if (!moved) return null;
    blended[0] = [c[0][0], c[0][1]];
    blended[blended.length - 1] = [c[3][0], c[3][1]];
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

  function sampleCurves(curves, closed) {
    var points = [];
    curves.forEach(function (c, i) {
      var steps = Math.max(4, Math.min(256, Math.ceil(controlLength(c) / 2)));
      for (var k = i === 0 ? 0 : 1; k <= steps; k++) points.push(reconstruction.at(c, k / steps));
    });
    if (closed && points.length) points[points.length - 1] = [points[0][0], points[0][1]];
    return points;
  }

  function refinePath(path, index, input, regions, counts) {
    if (path.cad || !Array.isArray(path.curves) || !path.curves.length) return path;
    var anchors = path.anchors || [], curves = [], changed = false;
    path.curves.forEach(function (c) {
      var replaced = refinePiece(c, anchors, input, regions, index);
      if (!replaced) { counts.kept++; curves.push(c); return; }
      counts.changed++;
      counts.centered += replaced.moved;
      changed = true;
      curves = curves.concat(replaced.curves);
    });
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
    var refined = paths.map(function (path, i) { return refinePath(path, i, grey, regions, counts); });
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
