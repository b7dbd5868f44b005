// Drawing clean-up: removes only exact redundancy before the DXF is written.
// A path that repeats another's geometry (reversed, or a loop started
// elsewhere) is dropped; straight lines on the very same line that overlap
// are merged into one. Nearby parallels and lines that merely touch stay.
// Then the export vertices are counted against the budget and the path
// counters of the statistics renewed.
//
// The factory is self-contained: the conversion client copies its text into
// each worker's script. It uses only the engine's export vertices (their count).
function createVeltoCleanup(engine) {
  'use strict';

  var EPS = 1e-7;
  var COMPARISON_BUDGET = 200000;
  var VERTEX_BUDGET = 500000;
  var PROGRESS = 'Removing redundant geometry';
  var TOO_COMPLEX = 'The cleaned drawing is too complex to export safely. Crop it into separate views and try again.';
  // The statistics in their fixed order; fields set later keep their place.
  var STATS_ORDER = ['engine', 'skeletonScale', 'skeletonCells', 'skeletonFallback', 'primitives', 'joinedPaths',
    'bridgedGaps', 'closedGaps', 'curvedPaths', 'views', 'polylines', 'curvePaths', 'vertices', 'sourceInk',
    'retainedInk', 'representation', 'hybridRegions', 'denseStrokeMode', 'denseStrokeRegions',
    'denseCenteredSamples', 'denseChangedCurves', 'denseKeptCurves', 'contourPaths', 'centerlinePaths',
    'cleanupPolicy', 'cleanupInputPaths', 'cleanupOutputPaths', 'cleanupDuplicatePaths',
    'cleanupOverlappingLines', 'cleanupComparisonLimitReached'];

  function fail(code, message) {
    var error = new Error(message);
    error.code = code;
    return error;
  }

  // ---- path keys ---------------------------------------------------------------
  function isPoint(p) {
    return Array.isArray(p) && p.length === 2 && Number.isFinite(p[0]) && Number.isFinite(p[1]);
  }

  // Shortest round-trip text; String() already writes negative zero as 0.
  function token(p) {
    return String(p[0]) + ',' + String(p[1]);
  }

  function finite() {
    for (var i = 0; i < arguments.length; i++) if (!Number.isFinite(arguments[i])) return false;
    return true;
  }

  // Start of the lexicographically least rotation of a token list (two
  // candidates walked against each other: linear time).
  function leastRotation(list) {
    var n = list.length, i = 0, j = 1, k = 0;
    while (i < n && j < n && k < n) {
      var a = list[(i + k) % n], b = list[(j + k) % n];
      if (a === b) { k++; continue; }
      if (a > b) i += k + 1; else j += k + 1;
      if (i === j) j++;
      k = 0;
    }
    var start = Math.min(i, j);
    return list.slice(start).concat(list.slice(0, start));
  }

  function sequenceKey(forward, reverse, closed) {
    var a = (closed ? leastRotation(forward) : forward).join(';');
    var b = (closed ? leastRotation(reverse) : reverse).join(';');
    return a < b ? a : b;
  }

  function primitiveKey(cad) {
    switch (cad.type) {
      case 'LINE': {
        if (!isPoint(cad.start) || !isPoint(cad.end)) return null;
        var se = token(cad.start) + ';' + token(cad.end), es = token(cad.end) + ';' + token(cad.start);
        return 'LINE:' + (se < es ? se : es);
      }
      case 'CIRCLE':
        if (!isPoint(cad.center) || !finite(cad.radius)) return null;
        return 'CIRCLE:' + token(cad.center) + ':' + String(cad.radius);
      case 'ELLIPSE':
        if (!isPoint(cad.center) || !finite(cad.major, cad.minor, cad.angle)) return null;
        return 'ELLIPSE:' + JSON.stringify([cad.center, cad.major, cad.minor, cad.angle]);
      case 'ARC':
        if (!isPoint(cad.center) || !finite(cad.radius, cad.start, cad.end)) return null;
        return 'ARC:' + JSON.stringify([cad.center, cad.radius, cad.start, cad.end]);
      default:
        return null;
    }
  }

  function curvesKey(curves, closed) {
    for (var i = 0; i < curves.length; i++) {
      var c = curves[i];
      if (!Array.isArray(c) || c.length !== 4 || !c.every(isPoint)) return null;
    }
    var forward = curves.map(function (c) { return c.map(token).join('|'); });
    var reverse = curves.slice().reverse().map(function (c) { return c.slice().reverse().map(token).join('|'); });
    return 'BEZIER:' + sequenceKey(forward, reverse, closed);
  }

  function pointsKey(points, closed) {
    if (!Array.isArray(points) || !points.length || !points.every(isPoint)) return null;
    var list = points;
    var last = list[list.length - 1];
    if (closed && list.length >= 2 && last[0] === list[0][0] && last[1] === list[0][1]) list = list.slice(0, -1);
    var forward = list.map(token);
    return 'POLY:' + sequenceKey(forward, forward.slice().reverse(), closed);
  }

  function hasCurves(path) {
    return Array.isArray(path.curves) && path.curves.length > 0;
  }

  function pathKey(path) {
    var closed = path.closed === true;
    var geometry = path.cad ? primitiveKey(path.cad) : hasCurves(path) ? curvesKey(path.curves, closed) : pointsKey(path.points, closed);
    if (geometry === null) return null;
    return JSON.stringify([typeof path.layer === 'string' ? path.layer : '', closed]) + ':' + geometry;
  }

  function mergedAnchors(paths) {
    var seen = {}, out = [];
    paths.forEach(function (path) {
      (path.anchors || []).forEach(function (a) {
        var t = token(a);
        if (seen[t]) return;
        seen[t] = true;
        out.push([a[0], a[1]]);
      });
    });
    return out;
  }

  function copyOf(path) {
    var copy = {};
    for (var key in path) copy[key] = path[key];
    return copy;
  }

  // A cheap fingerprint that two paths with equal keys always share: layer,
  // closed, kind, number of points and the extent of their coordinates (all
  // order-free, so reversal and rotation keep it). Null exactly when the
  // path's key is none. Only paths whose fingerprints meet need their keys.
  function fingerprint(path) {
    var closed = path.closed === true, head = (typeof path.layer === 'string' ? path.layer : '') + '|' + closed + '|';
    if (path.cad) {
      var key = primitiveKey(path.cad);
      return key === null ? null : head + key;
    }
    if (hasCurves(path)) {
      var extent = newExtent();
      for (var i = 0; i < path.curves.length; i++) {
        var c = path.curves[i];
        if (!Array.isArray(c) || c.length !== 4 || !c.every(isPoint)) return null;
        for (var k = 0; k < 4; k++) widen(extent, c[k]);
      }
      return head + 'BEZIER|' + path.curves.length + extentText(extent);
    }
    var points = path.points;
    if (!Array.isArray(points) || !points.length || !points.every(isPoint)) return null;
    var count = points.length, last = points[count - 1];
    if (closed && count >= 2 && last[0] === points[0][0] && last[1] === points[0][1]) count--;
    var box = newExtent();
    for (i = 0; i < count; i++) widen(box, points[i]);
    return head + 'POLY|' + count + extentText(box);
  }

  function newExtent() { return { minX: Infinity, maxX: -Infinity, minY: Infinity, maxY: -Infinity }; }
  function widen(e, p) {
    if (p[0] < e.minX) e.minX = p[0]; if (p[0] > e.maxX) e.maxX = p[0];
    if (p[1] < e.minY) e.minY = p[1]; if (p[1] > e.maxY) e.maxY = p[1];
  }
  // String() writes negative zero as 0, as the point tokens do.
  function extentText(e) { return '|' + String(e.minX) + '|' + String(e.maxX) + '|' + String(e.minY) + '|' + String(e.maxY); }

  function dropDuplicates(paths) {
    var kept = [], byKey = {}, dropped = 0;
    var prints = paths.map(fingerprint), shared = new Map();
    prints.forEach(function (f) { if (f !== null) shared.set(f, (shared.get(f) || 0) + 1); });
    paths.forEach(function (path, i) {
      if (prints[i] === null || shared.get(prints[i]) === 1) { kept.push(path); return; }
      var key = pathKey(path);
      if (Object.prototype.hasOwnProperty.call(byKey, key)) {
        var at = byKey[key], copy = copyOf(kept[at]);
        copy.anchors = mergedAnchors([kept[at], path]);
        kept[at] = copy;
        dropped++;
        return;
      }
      byKey[key] = kept.length;
      kept.push(path);
    });
    return { paths: kept, dropped: dropped };
  }

  // ---- straight lines ------------------------------------------------------------
  function canonicalDirection(a, b) {
    var dx = b[0] - a[0], dy = b[1] - a[1], l = veltoHypot(dx, dy);
    var u = [dx / l, dy / l];
    if (!(u[0] > 1e-9 || (Math.abs(u[0]) <= 1e-9 && u[1] >= 0))) u = [-u[0], -u[1]];
    return [u[0] + 0, u[1] + 0];
  }

  function normalOffset(q, u) { return -q[0] * u[1] + q[1] * u[0] + 0; }
  function projection(q, u) { return q[0] * u[0] + q[1] * u[1]; }

  // Ends and samples of a path that might be a line, or null.
  function lineCandidate(path) {
    if (path.closed) return null;
    if (path.cad) {
      if (path.cad.type !== 'LINE') return null;
      return { first: path.cad.start, last: path.cad.end, samples: [path.cad.start, path.cad.end] };
    }
    if (hasCurves(path)) {
      var samples = [];
      for (var i = 0; i < path.curves.length; i++) {
        var c = path.curves[i];
        if (!Array.isArray(c) || c.length !== 4 || !c.every(isPoint)) return null;
        if (i > 0) {
          var previous = path.curves[i - 1][3];
          if (veltoHypot(c[0][0] - previous[0], c[0][1] - previous[1]) > EPS) return null;
        }
        samples.push(c[0], c[1], c[2], c[3]);
      }
      return { first: path.curves[0][0], last: path.curves[path.curves.length - 1][3], samples: samples };
    }
    var points = path.points;
    if (!Array.isArray(points) || !points.length) return null;
    return { first: points[0], last: points[points.length - 1], samples: points };
  }

  function onLine(q, u, offset, min, max) {
    if (!isPoint(q) || Math.abs(normalOffset(q, u) - offset) > EPS) return false;
    var t = projection(q, u);
    return t >= min - EPS && t <= max + EPS;
  }

  function lineRecord(path) {
    var cand = lineCandidate(path);
    if (!cand || !isPoint(cand.first) || !isPoint(cand.last) || !cand.samples.every(isPoint)) return null;
    var a = cand.first, b = cand.last;
    if (veltoHypot(b[0] - a[0], b[1] - a[1]) <= EPS) return null;
    var u = canonicalDirection(a, b), offset = normalOffset(a, u);
    var pa = projection(a, u), pb = projection(b, u), min = Math.min(pa, pb), max = Math.max(pa, pb);
    var sign = 0, previous = null;
    for (var i = 0; i < cand.samples.length; i++) {
      var q = cand.samples[i];
      if (!onLine(q, u, offset, min, max)) return null;
      var t = projection(q, u);
      if (previous !== null && Math.abs(t - previous) > EPS) {
        var s = t > previous ? 1 : -1;
        if (sign && s !== sign) return null;
        sign = s;
      }
      previous = t;
    }
    var anchors = path.anchors || [];
    for (i = 0; i < anchors.length; i++) if (!onLine(anchors[i], u, offset, min, max)) return null;
    return { u: u, offset: offset, min: min, max: max, start: pa <= pb ? a : b, end: pa <= pb ? b : a };
  }

  function quantised(v, scale) { return Math.floor(v * scale + 0.5); }

  function bucketKey(layer, qx, qy, qo) {
    return JSON.stringify([layer, qx, qy, qo]);
  }

  // Groups straight lines that lie on the same line, within the comparison budget.
  function groupLines(paths) {
    var buckets = {}, groups = [], comparisons = 0, spent = false;
    paths.forEach(function (path, index) {
      if (spent) return;
      var line = lineRecord(path);
      if (!line) return;
      var layer = typeof path.layer === 'string' ? path.layer : '';
      var qx = quantised(line.u[0], 1e6), qy = quantised(line.u[1], 1e6), qo = quantised(line.offset, 1e5);
      var match = null;
      probing:
      for (var dx = -1; dx <= 1; dx++) {
        for (var dy = -1; dy <= 1; dy++) {
          for (var dz = -1; dz <= 1; dz++) {
            var list = buckets[bucketKey(layer, qx + dx, qy + dy, qo + dz)];
            if (!list) continue;
            for (var g = 0; g < list.length; g++) {
              if (comparisons + 1 > COMPARISON_BUDGET) { spent = true; return; }
              comparisons++;
              var f = list[g].founder;
              if (Math.abs(normalOffset(line.start, f.u) - f.offset) <= EPS && Math.abs(normalOffset(line.end, f.u) - f.offset) <= EPS) {
                match = list[g];
                break probing;
              }
            }
          }
        }
      }
      if (!match) {
        match = { founder: line, rows: [] };
        var own = bucketKey(layer, qx, qy, qo);
        (buckets[own] || (buckets[own] = [])).push(match);
        groups.push(match);
      }
      var u = match.founder.u, a = projection(line.start, u), b = projection(line.end, u);
      match.rows.push(a <= b
        ? { index: index, path: path, start: line.start, end: line.end, min: a, max: b }
        : { index: index, path: path, start: line.end, end: line.start, min: b, max: a });
    });
    return { groups: groups, spent: spent };
  }

  function mergeRun(run, replaced, removed) {
    var survivor = run[0], far = run[0];
    run.forEach(function (row) {
      if (row.index < survivor.index) survivor = row;
      if (row.max > far.max) far = row;
    });
    var start = [run[0].start[0], run[0].start[1]], end = [far.end[0], far.end[1]];
    var merged = copyOf(survivor.path);
    merged.points = [start, end];
    merged.closed = false;
    merged.anchors = mergedAnchors(run.map(function (row) { return row.path; }));
    merged.cad = { type: 'LINE', start: [start[0], start[1]], end: [end[0], end[1]] };
    delete merged.curves;
    replaced[survivor.index] = merged;
    run.forEach(function (row) { if (row !== survivor) removed[row.index] = true; });
    return run.length - 1;
  }

  // Sweeps each group's rows into overlapping runs and merges every run of two or more.
  function mergeOverlaps(groups, replaced, removed) {
    var merged = 0;
    groups.forEach(function (group) {
      var rows = group.rows.slice().sort(function (p, q) { return p.min - q.min || q.max - p.max; });
      var run = [], runEnd = -Infinity;
      rows.forEach(function (row) {
        if (run.length && row.min < runEnd - EPS) {
          run.push(row);
          runEnd = Math.max(runEnd, row.max);
          return;
        }
        if (run.length > 1) merged += mergeRun(run, replaced, removed);
        run = [row];
        runEnd = row.max;
      });
      if (run.length > 1) merged += mergeRun(run, replaced, removed);
    });
    return merged;
  }

  // ---- statistics ----------------------------------------------------------------
  function orderedStats(stats, updates) {
    var out = {}, key;
    STATS_ORDER.forEach(function (name) {
      if (Object.prototype.hasOwnProperty.call(updates, name)) out[name] = updates[name];
      else if (Object.prototype.hasOwnProperty.call(stats, name)) out[name] = stats[name];
    });
    for (key in stats) if (!Object.prototype.hasOwnProperty.call(out, key)) out[key] = stats[key];
    for (key in updates) if (!Object.prototype.hasOwnProperty.call(out, key)) out[key] = updates[key];
    return out;
  }

  function countVertices(paths) {
    var total = 0;
    for (var i = 0; i < paths.length; i++) {
      total += engine.vertexCount(paths[i]);
      if (total > VERTEX_BUDGET) throw fail('CAD_COMPLEX', TOO_COMPLEX);
    }
    return total;
  }

  function clean(drawing, onProgress) {
    var progress = typeof onProgress === 'function' ? onProgress : function () {};
    progress(PROGRESS);
    var input = drawing.paths || [];
    var unique = dropDuplicates(input);
    var grouped = groupLines(unique.paths);
    var replaced = {}, removed = {};
    var overlapping = mergeOverlaps(grouped.groups, replaced, removed);
    var output = [];
    unique.paths.forEach(function (path, i) {
      if (removed[i]) return;
      output.push(replaced[i] || path);
    });
    var vertices = countVertices(output);
    var primitives = 0, curved = 0, contours = 0;
    output.forEach(function (p) {
      if (p.cad) primitives++;
      if (hasCurves(p)) curved++;
      if (p.representation === 'contour') contours++;
    });
    var polylines = output.filter(function (p) { return !p.cad && !hasCurves(p); }).length;
    var result = copyOf(drawing);
    result.paths = output;
    result.stats = orderedStats(drawing.stats || {}, {
      vertices: vertices,
      primitives: primitives,
      curvedPaths: curved,
      curvePaths: curved,
      polylines: polylines,
      centerlinePaths: output.length - contours,
      contourPaths: contours,
      cleanupPolicy: 'conservative',
      cleanupInputPaths: input.length,
      cleanupOutputPaths: output.length,
      cleanupDuplicatePaths: unique.dropped,
      cleanupOverlappingLines: overlapping,
      cleanupComparisonLimitReached: grouped.spent
    });
    return result;
  }

  return { clean: clean, pathKey: pathKey };
}

if (typeof module !== 'undefined' && module.exports) {
  var veltoHypot = require('./geometry.js').veltoHypot;
  module.exports = { createVeltoCleanup: createVeltoCleanup };
} else if (typeof self !== 'undefined') self.VeltoCleanup = createVeltoCleanup(self.VeltoTrace);
