// Thins the ink of the drawing's views to centre lines one grid cell wide.
// Small images are first doubled by bicubic interpolation of the grey image,
// so thin strokes get centre lines between source pixels.
// The factory must stay self-contained: workers are built from its source text.
function createVeltoSkeleton() {
  'use strict';
  var MAX_FINE_CELLS = 18000000;

  function chooseScale(width, height, quality, budget) {
    var cells = budget === undefined ? MAX_FINE_CELLS : budget;
    return quality === 'high' && 4 * width * height <= cells ? 2 : 1;
  }

  // Catmull-Rom weights (a = -0.5) for fraction t, for taps i-1, i, i+1, i+2.
  function cubicWeights(t) {
    var t2 = t * t, t3 = t2 * t;
    return [-0.5 * t + t2 - 0.5 * t3, 1 - 2.5 * t2 + 1.5 * t3,
      0.5 * t + 2 * t2 - 1.5 * t3, -0.5 * t2 + 0.5 * t3];
  }

  function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }

  // Taps and weights of each output coordinate along one axis of n source samples.
  function axisTaps(n) {
    var count = 2 * n, taps = new Int32Array(count * 4), weights = new Float64Array(count * 4);
    var even = cubicWeights(0.75), odd = cubicWeights(0.25);
    for (var x = 0; x < count; x++) {
      var p = (x + 0.5) / 2 - 0.5, i = Math.floor(p), w = (x & 1) ? odd : even;
      for (var k = 0; k < 4; k++) {
        taps[x * 4 + k] = clamp(i - 1 + k, 0, n - 1);
        weights[x * 4 + k] = w[k];
      }
    }
    return { taps: taps, weights: weights };
  }

  function horizontalRow(gray, width, row, colTaps, out) {
    var base = row * width, taps = colTaps.taps, wts = colTaps.weights;
    for (var x = 0, k = 0; x < out.length; x++, k += 4) {
      out[x] = gray[base + taps[k]] * wts[k] + gray[base + taps[k + 1]] * wts[k + 1] +
        gray[base + taps[k + 2]] * wts[k + 2] + gray[base + taps[k + 3]] * wts[k + 3];
    }
    return out;
  }

  // Column ranges of the boxes in play at source row position p, merged in start order.
  function rowRanges(boxes, p, outWidth) {
    var ranges = [];
    for (var b = 0; b < boxes.length; b++) {
      var box = boxes[b];
      if (p < box.minY - 1 || p > box.maxY + 1) continue;
      var lo = Math.max(0, Math.floor((box.minX - 1) * 2));
      var hi = Math.min(outWidth - 1, Math.ceil((box.maxX + 1) * 2 + 1));
      if (lo <= hi) ranges.push([lo, hi]);
    }
    ranges.sort(function (a, b) { return a[0] - b[0]; });
    var merged = [];
    for (var r = 0; r < ranges.length; r++) {
      var last = merged[merged.length - 1];
      if (last && ranges[r][0] <= last[1] + 1) last[1] = Math.max(last[1], ranges[r][1]);
      else merged.push([ranges[r][0], ranges[r][1]]);
    }
    return merged;
  }

  function upsampleMask(input) {
    var gray = input.gray, w = input.width, h = input.height, boxes = input.boxes || [];
    var threshold = input.threshold === undefined ? 110 : input.threshold;
    var W = 2 * w, H = 2 * h, mask = new Uint8Array(W * H);
    var colTaps = axisTaps(w), rowTaps = axisTaps(h);
    // At most four interpolated source rows are alive at once.
    var cacheRows = [-1, -1, -1, -1], cacheData = [];
    for (var c = 0; c < 4; c++) cacheData.push(new Float64Array(W));
    function interpolatedRow(row) {
      for (var s = 0; s < 4; s++) if (cacheRows[s] === row) return cacheData[s];
      // Evict a row that is no longer among the taps in use (rows only move down).
      var victim = 0;
      for (s = 1; s < 4; s++) if (cacheRows[s] < cacheRows[victim]) victim = s;
      cacheRows[victim] = row;
      return horizontalRow(gray, w, row, colTaps, cacheData[victim]);
    }
    for (var y = 0; y < H; y++) {
      var p = (y + 0.5) / 2 - 0.5;
      var ranges = rowRanges(boxes, p, W);
      if (!ranges.length) continue;
      var k = y * 4, rows = [], wts = [];
      for (var t = 0; t < 4; t++) { rows.push(interpolatedRow(rowTaps.taps[k + t])); wts.push(rowTaps.weights[k + t]); }
      var r0 = rows[0], r1 = rows[1], r2 = rows[2], r3 = rows[3];
      var w0 = wts[0], w1 = wts[1], w2 = wts[2], w3 = wts[3], base = y * W;
      for (var g = 0; g < ranges.length; g++) {
        // The range's end read once: the loop runs over every fine cell of the views.
        for (var x = ranges[g][0], end = ranges[g][1]; x <= end; x++) {
          if (r0[x] * w0 + r1[x] * w1 + r2[x] * w2 + r3[x] * w3 < threshold) mask[base + x] = 1;
        }
      }
    }
    return mask;
  }

  // Neighbour bits: N=1, NE=2, E=4, SE=8, S=16, SW=32, W=64, NW=128.
  function removableTable(subPass) {
    var table = new Uint8Array(256);
    for (var bits = 0; bits < 256; bits++) {
      var count = 0, transitions = 0;
      for (var k = 0; k < 8; k++) {
        var cur = (bits >> k) & 1, next = (bits >> ((k + 1) & 7)) & 1;
        count += cur;
        if (!cur && next) transitions++;
      }
      var n = bits & 1, e = bits & 4, s = bits & 16, wv = bits & 64;
      var blocked = subPass === 0 ? (n && e && s) || (e && s && wv) : (n && e && wv) || (n && s && wv);
      table[bits] = count >= 2 && count <= 6 && transitions === 1 && !blocked ? 1 : 0;
    }
    return table;
  }
  var REMOVABLE = [removableTable(0), removableTable(1)];

  // While thinning runs, bit 0 of a mask cell is its ink and the bits above
  // it are the cell's state: LISTED (in the candidate list; border cells
  // count as listed, so they never become candidates), KEPT for sub-pass 0
  // and 1 (found not removable there since its neighbourhood last changed)
  // and CLEARING (removable in the current sub-pass).
  var INK = 1, LISTED = 2, KEPT = [4, 8], SETTLED = 12, CLEARING = 16;

  function neighbourBits(m, i, width) {
    var up = i - width, down = i + width;
    return (m[up] & INK) | ((m[up + 1] & INK) << 1) | ((m[i + 1] & INK) << 2) | ((m[down + 1] & INK) << 3) |
      ((m[down] & INK) << 4) | ((m[down - 1] & INK) << 5) | ((m[i - 1] & INK) << 6) | ((m[up - 1] & INK) << 7);
  }

  // Zhang-Suen thinning over a list of candidate cells; border cells stay.
  // Only a cleared neighbour can make a cell removable, so a cell found not
  // removable in both sub-passes leaves the list until a neighbour is cleared:
  // the list follows the moving boundary, not the finished centre lines.
  function thin(mask, width, height, options) {
    var m = options && options.inPlace ? mask : new Uint8Array(mask);
    if (width < 3 || height < 3) return m;
    var list = firstCandidates(m, width, height);
    for (var rep = 0; rep < 120; rep++) {
      var cleared = thinSubPass(m, width, list, 0);
      cleared = thinSubPass(m, width, list, 1) || cleared;
      if (!cleared) break;
    }
    for (var i = 0; i < m.length; i++) m[i] &= INK;
    return m;
  }

  // Ink cells off the border with a background neighbour, in row-major order.
  // The list never holds a cell twice, so the ink count bounds its length.
  // Any non-zero cell is ink; it becomes INK before the state bits are used.
  function firstCandidates(m, width, height) {
    var n = width * height, ink = 0;
    for (var i = 0; i < n; i++) if (m[i]) { m[i] = INK; ink++; }
    var list = { cells: new Int32Array(ink), count: 0 };
    for (var x = 0; x < width; x++) { m[x] |= LISTED; m[n - width + x] |= LISTED; }
    for (var y = 1; y < height - 1; y++) {
      m[y * width] |= LISTED; m[y * width + width - 1] |= LISTED;
      for (i = y * width + 1; i < y * width + width - 1; i++) {
        if (m[i] && neighbourBits(m, i, width) !== 255) { list.cells[list.count++] = i; m[i] |= LISTED; }
      }
    }
    return list;
  }

  // One sub-pass: clear together every candidate removable on the mask as it
  // was before, list the ink neighbours of the cleared cells, drop the cleared
  // and the settled cells from the list. Answers whether it cleared any.
  function thinSubPass(m, width, list, subPass) {
    var table = REMOVABLE[subPass], kept = KEPT[subPass], cells = list.cells, count = list.count;
    var any = false, c, cell;
    for (c = 0; c < count; c++) {
      cell = cells[c];
      if (m[cell] & kept) continue;
      if (table[neighbourBits(m, cell, width)]) { m[cell] |= CLEARING; any = true; } else m[cell] |= kept;
    }
    if (!any) return false;
    for (c = 0; c < count; c++) if (m[cells[c]] & CLEARING) m[cells[c]] &= ~INK;
    for (c = 0; c < count; c++) if (m[cells[c]] & CLEARING) listNeighbours(m, width, list, cells[c]);
    var left = 0;
    for (c = 0; c < list.count; c++) {
      cell = cells[c];
      if (!(m[cell] & INK)) continue;
      if ((m[cell] & SETTLED) === SETTLED) m[cell] = INK;
      else cells[left++] = cell;
    }
    list.count = left;
    return true;
  }

  // A cleared cell changes its neighbours' removability: they are judged again.
  function listNeighbours(m, width, list, cell) {
    for (var j = cell - width - 1; j <= cell + width + 1; j += width) {
      listAgain(m, list, j); listAgain(m, list, j + 1); listAgain(m, list, j + 2);
    }
  }
  function listAgain(m, list, j) {
    if (!(m[j] & INK)) return;
    if (m[j] & LISTED) { m[j] &= INK | LISTED; return; }
    m[j] |= LISTED;
    list.cells[list.count++] = j;
  }

  // With `inPlace` the caller gives up `retained`: at scale 1 it is thinned
  // itself rather than a copy.
  function prepare(input, options) {
    var budget = options && options.budget !== undefined ? options.budget : MAX_FINE_CELLS;
    var scale = chooseScale(input.width, input.height, input.quality, budget);
    var W = input.width * scale, H = input.height * scale;
    var own = options && options.inPlace;
    var mask = scale === 2 ? upsampleMask(input) : own ? input.retained : new Uint8Array(input.retained);
    thin(mask, W, H, { inPlace: true });
    return { mask: mask, width: W, height: H, scale: scale, fallback: scale === 1 };
  }

  return {
    MAX_FINE_CELLS: MAX_FINE_CELLS,
    chooseScale: chooseScale,
    upsampleMask: upsampleMask,
    thin: thin,
    prepare: prepare
  };
}

if (typeof module !== 'undefined' && module.exports) module.exports = { createVeltoSkeleton: createVeltoSkeleton };
else if (typeof self !== 'undefined') self.VeltoSkeleton = createVeltoSkeleton();
