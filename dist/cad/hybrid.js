// Crowded-region detector: finds the parts of a line drawing where strokes
// crowd together (hatching, small details, many stroke ends), because there
// thinning can pull centre lines off the middle of their strokes. Also
// samples a polyline densely enough to re-centre it.
//
// The factory is self-contained: the conversion client copies its text into
// each worker's script. It needs the trace engine's export vertices; the
// reconstruction is taken for the detector's callers and not used here.
function createVeltoHybrid(engine, reconstruction) {
  'use strict';

  var THRESHOLD = 110;
  var WIDEN = 0.65;
  var SAME_POINT = 1e-10;
  var SAMPLE_TOLERANCE = 0.06;

  function cellSize(width, height) {
    var m = Math.floor(Math.min(width, height) / 48 + 0.5);
    return Math.max(16, Math.min(64, m));
  }

  // Lengths of ink runs and gaps of the last probe, reused: probes run for
  // every cell of the sheet.
  var probed = { runs: 0, ratio: Infinity, runLengths: new Int32Array(64), gapLengths: new Int32Array(64) };

  // Median of the first n values, sorted in place (small integer lists).
  function medianOf(values, n) {
    for (var i = 1; i < n; i++) {
      var v = values[i], j = i - 1;
      while (j >= 0 && values[j] > v) { values[j + 1] = values[j]; j--; }
      values[j + 1] = v;
    }
    return values[Math.floor(n / 2)];
  }

  // Runs of ink along one probe, and the ratio of the median gap between
  // runs to the median run; Infinity without a gap. Answers in `probed`.
  function probe(gray, start, step, count) {
    if (probed.runLengths.length < count) {
      probed.runLengths = new Int32Array(count);
      probed.gapLengths = new Int32Array(count);
    }
    var runs = probed.runLengths, gaps = probed.gapLengths;
    var runCount = 0, gapCount = 0, run = 0, gap = 0, seenRun = false;
    for (var i = 0, at = start; i < count; i++, at += step) {
      if (gray[at] < THRESHOLD) {
        if (run === 0 && seenRun && gap > 0) gaps[gapCount++] = gap;
        run++;
        gap = 0;
      } else {
        if (run > 0) { runs[runCount++] = run; seenRun = true; }
        run = 0;
        gap++;
      }
    }
    if (run > 0) runs[runCount++] = run;
    var ratio = Infinity;
    if (gapCount) ratio = medianOf(gaps, gapCount) / Math.max(1, medianOf(runs, runCount));
    probed.runs = runCount;
    probed.ratio = ratio;
    return probed;
  }

  function endCounts(drawing, c, cols, rows) {
    var counts = new Int32Array(cols * rows);
    function count(p) {
      var gx = Math.min(cols - 1, Math.max(0, Math.floor(p[0] / c)));
      var gy = Math.min(rows - 1, Math.max(0, Math.floor(p[1] / c)));
      counts[gy * cols + gx]++;
    }
    (drawing.paths || []).forEach(function (path) {
      if (path.closed || !path.points || !path.points.length) return;
      count(path.points[0]);
      count(path.points[path.points.length - 1]);
    });
    return counts;
  }

  function isCrowded(gray, width, x0, y0, cw, ch, ends) {
    var busy = 0, rowRuns = 0, colRuns = 0, tight = false;
    for (var k = 1; k <= 5; k++) {
      var row = y0 + Math.min(ch - 1, Math.floor(ch * k / 6));
      var col = x0 + Math.min(cw - 1, Math.floor(cw * k / 6));
      var p = probe(gray, row * width + x0, 1, cw);
      if (p.runs >= 3 && p.ratio <= 3) busy++;
      if (p.ratio < 1.25) tight = true;
      rowRuns += p.runs;
      p = probe(gray, y0 * width + col, width, ch);
      if (p.runs >= 3 && p.ratio <= 3) busy++;
      if (p.ratio < 1.25) tight = true;
      colRuns += p.runs;
    }
    if (busy < 3) return false;
    var mean = Math.max(rowRuns, colRuns) / 5;
    return (mean >= 3 && ends >= 4) || (mean >= 5 && tight);
  }

  // Groups touching crowded cells (8-neighbours, seeded in row-major order);
  // single cells are dropped.
  function groupCells(crowded, cols, rows) {
    var seen = new Uint8Array(cols * rows), groups = [];
    for (var seed = 0; seed < crowded.length; seed++) {
      if (!crowded[seed] || seen[seed]) continue;
      var queue = [seed], cells = [];
      seen[seed] = 1;
      while (queue.length) {
        var cell = queue.pop(), gx = cell % cols, gy = (cell - gx) / cols;
        cells.push(cell);
        for (var dy = -1; dy <= 1; dy++) {
          for (var dx = -1; dx <= 1; dx++) {
            var nx = gx + dx, ny = gy + dy, next = ny * cols + nx;
            if (nx < 0 || ny < 0 || nx >= cols || ny >= rows || seen[next] || !crowded[next]) continue;
            seen[next] = 1;
            queue.push(next);
          }
        }
      }
      if (cells.length > 1) groups.push(cells);
    }
    return groups;
  }

  function regionOf(cells, id, c, cols, width, height) {
    var minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    cells.forEach(function (cell) {
      var gx = cell % cols, gy = (cell - gx) / cols;
      minX = Math.min(minX, gx * c);
      minY = Math.min(minY, gy * c);
      maxX = Math.max(maxX, Math.min(width, (gx + 1) * c) - 1);
      maxY = Math.max(maxY, Math.min(height, (gy + 1) * c) - 1);
    });
    var pad = WIDEN * c;
    return {
      id: id,
      minX: Math.max(0, minX - pad),
      minY: Math.max(0, minY - pad),
      maxX: Math.min(width - 1, maxX + pad),
      maxY: Math.min(height - 1, maxY + pad),
      fade: pad,
      cells: cells.length
    };
  }

  function detectRegions(drawing, input) {
    var width = input.width, height = input.height, gray = input.gray;
    var c = cellSize(width, height), cols = Math.ceil(width / c), rows = Math.ceil(height / c);
    var ends = endCounts(drawing, c, cols, rows);
    var crowded = new Uint8Array(cols * rows);
    for (var gy = 0; gy < rows; gy++) {
      for (var gx = 0; gx < cols; gx++) {
        var x0 = gx * c, y0 = gy * c;
        var cw = Math.min(c, width - x0), ch = Math.min(c, height - y0);
        if (isCrowded(gray, width, x0, y0, cw, ch, ends[gy * cols + gx])) crowded[gy * cols + gx] = 1;
      }
    }
    return groupCells(crowded, cols, rows).map(function (cells, id) {
      return regionOf(cells, id, c, cols, width, height);
    });
  }

  // The polyline's export vertices at a fine tolerance, without repeats,
  // resampled so that no step is longer than 1 px.
  function geometryPoints(path) {
    var vertices = engine.compatibilityVertices({ points: path.points, closed: false, anchors: path.anchors || [] }, SAMPLE_TOLERANCE);
    var n = flattenInto(vertices, flat), count = resampleInto(flat.xy, n, samples);
    return pointList(samples.xy, count);
  }

  // Flat [x0, y0, x1, y1, ...] buffers, grown when a polyline needs more.
  var flat = { xy: new Float64Array(0) };
  var samples = { xy: new Float64Array(0) };
  // Longer polylines take the exporter's way, which caps its vertices.
  var PLAIN_LIMIT = 100000;

  function ensure(target, size, keep) {
    if (target.xy.length >= size) return;
    var grown = new Float64Array(Math.max(size, 2 * target.xy.length));
    if (keep) grown.set(target.xy.subarray(0, keep));
    target.xy = grown;
  }

  function flattenInto(points, target) {
    ensure(target, 2 * points.length, 0);
    for (var i = 0; i < points.length; i++) { target.xy[2 * i] = points[i][0]; target.xy[2 * i + 1] = points[i][1]; }
    return points.length;
  }

  function pointList(xy, count) {
    var out = new Array(count);
    for (var i = 0; i < count; i++) out[i] = [xy[2 * i], xy[2 * i + 1]];
    return out;
  }

  // geometryPoints of an open polyline given as `count` flat points, written
  // to target.xy (grown as needed); answers the number of samples. A plain
  // polyline's export vertices are its points without repeats; anything the
  // exporter would reject goes through it so it fails the same way.
  function polylineSamples(xy, count, target) {
    var plain = count < PLAIN_LIMIT;
    for (var i = 0; i < 2 * count && plain; i++) plain = Number.isFinite(xy[i]);
    if (!plain) {
      var points = geometryPoints({ points: pointList(xy, count) });
      return flattenInto(points, target);
    }
    ensure(flat, 2 * count, 0);
    var n = 0;
    for (i = 0; i < count; i++) {
      var x = xy[2 * i], y = xy[2 * i + 1];
      if (n && !apart(flat.xy[2 * n - 2] - x, flat.xy[2 * n - 1] - y, SAME_POINT)) continue;
      flat.xy[2 * n] = x; flat.xy[2 * n + 1] = y; n++;
    }
    return resampleInto(flat.xy, n, target);
  }

  // A hypot is never shorter than its longer leg, and legs of at most 0.7
  // make one shorter than 1: most steps need no hypot. Same answers as
  // comparing veltoHypot(dx, dy) itself.
  function apart(dx, dy, limit) {
    if (dx > limit || dx < -limit || dy > limit || dy < -limit) return true;
    return veltoHypot(dx, dy) > limit;
  }

  function atLeast(dx, dy, limit) {
    if (dx >= limit || dx <= -limit || dy >= limit || dy <= -limit) return true;
    return veltoHypot(dx, dy) >= limit;
  }

  function singleStep(dx, dy) {
    return dx <= 0.7 && dx >= -0.7 && dy <= 0.7 && dy >= -0.7;
  }

  // Points without (near) repeats, with steps longer than 1 px split evenly.
  function resampleInto(xy, n, target) {
    var count = 0, lastX = 0, lastY = 0;
    ensure(target, 2 * n + 2, 0);
    for (var i = 0; i < n; i++) {
      var bx = xy[2 * i], by = xy[2 * i + 1];
      if (count && !atLeast(bx - lastX, by - lastY, SAME_POINT)) continue;
      if (count) {
        var ax = lastX, ay = lastY, steps = singleStep(bx - ax, by - ay) ? 1 : Math.max(1, Math.ceil(veltoHypot(bx - ax, by - ay)));
        ensure(target, 2 * (count + steps + n - i), 2 * count);
        var out = target.xy;
        for (var k = 1; k < steps; k++) {
          out[2 * count] = ax + (bx - ax) * k / steps;
          out[2 * count + 1] = ay + (by - ay) * k / steps;
          count++;
        }
      }
      target.xy[2 * count] = bx; target.xy[2 * count + 1] = by; count++;
      lastX = bx; lastY = by;
    }
    return count;
  }

  return { detectRegions: detectRegions, geometryPoints: geometryPoints, polylineSamples: polylineSamples, apart: apart, cellSize: cellSize };
}

if (typeof module !== 'undefined' && module.exports) {
  var veltoHypot = require('./geometry.js').veltoHypot;
  module.exports = { createVeltoHybrid: createVeltoHybrid };
} else if (typeof self !== 'undefined') self.VeltoHybrid = createVeltoHybrid(self.VeltoTrace, self.VeltoReconstruct);
