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

  function median(sorted) {
    return sorted[Math.floor(sorted.length / 2)];
  }

  // Runs of ink along one probe, and the ratio of the median gap between
  // runs to the median run; Infinity without a gap.
  function probe(gray, start, step, count) {
    var runs = [], gaps = [], run = 0, gap = 0, seenRun = false;
    for (var i = 0, at = start; i < count; i++, at += step) {
      if (gray[at] < THRESHOLD) {
        if (run === 0 && seenRun && gap > 0) gaps.push(gap);
        run++;
        gap = 0;
      } else {
        if (run > 0) { runs.push(run); seenRun = true; }
        run = 0;
        gap++;
      }
    }
    if (run > 0) runs.push(run);
    var ratio = Infinity;
    if (gaps.length) {
      runs.sort(function (a, b) { return a - b; });
      gaps.sort(function (a, b) { return a - b; });
      ratio = median(gaps) / Math.max(1, median(runs));
    }
    return { runs: runs.length, ratio: ratio };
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
      var across = probe(gray, row * width + x0, 1, cw);
      var down = probe(gray, y0 * width + col, width, ch);
      [across, down].forEach(function (p) {
        if (p.runs >= 3 && p.ratio <= 3) busy++;
        if (p.ratio < 1.25) tight = true;
      });
      rowRuns += across.runs;
      colRuns += down.runs;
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
    var points = [];
    vertices.forEach(function (v) {
      var last = points[points.length - 1];
      if (last && veltoHypot(v[0] - last[0], v[1] - last[1]) < SAME_POINT) return;
      points.push([v[0], v[1]]);
    });
    if (points.length < 2) return points;
    var out = [points[0]];
    for (var i = 1; i < points.length; i++) {
      var a = points[i - 1], b = points[i];
      var steps = Math.max(1, Math.ceil(veltoHypot(b[0] - a[0], b[1] - a[1])));
      for (var k = 1; k < steps; k++) out.push([a[0] + (b[0] - a[0]) * k / steps, a[1] + (b[1] - a[1]) * k / steps]);
      out.push(b);
    }
    return out;
  }

  return { detectRegions: detectRegions, geometryPoints: geometryPoints, cellSize: cellSize };
}

if (typeof module !== 'undefined' && module.exports) {
  var veltoHypot = require('./geometry.js').veltoHypot;
  module.exports = { createVeltoHybrid: createVeltoHybrid };
} else if (typeof self !== 'undefined') self.VeltoHybrid = createVeltoHybrid(self.VeltoTrace, self.VeltoReconstruct);
