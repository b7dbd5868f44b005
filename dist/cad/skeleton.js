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
        for (var x = ranges[g][0]; x <= ranges[g][1]; x++) {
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

  function neighbourBits(m, i, width) {
    var up = i - width, down = i + width;
    return m[up] | (m[up + 1] << 1) | (m[i + 1] << 2) | (m[down + 1] << 3) |
      (m[down] << 4) | (m[down - 1] << 5) | (m[i - 1] << 6) | (m[up - 1] << 7);
  }

  // Zhang-Suen thinning over a list of boundary candidates; border cells stay.
  function thin(mask, width, height, options) {
    var m = options && options.inPlace ? mask : new Uint8Array(mask);
    if (width < 3 || height < 3) return m;
    var listed = new Uint8Array(width * height);
    var cand = new Int32Array(1024), count = 0;
    function push(i) {
      if (count === cand.length) { var grown = new Int32Array(cand.length * 2); grown.set(cand); cand = grown; }
      cand[count++] = i;
      listed[i] = 1;
    }
    for (var y = 1; y < height - 1; y++) {
      for (var x = 1, i = y * width + 1; x < width - 1; x++, i++) {
        if (m[i] && neighbourBits(m, i, width) !== 255) push(i);
      }
    }
    var cleared = new Int32Array(1024);
    for (var rep = 0; rep < 120; rep++) {
      var any = false;
      for (var sub = 0; sub < 2; sub++) {
        var table = REMOVABLE[sub], nClear = 0;
        for (var c = 0; c < count; c++) {
          var cell = cand[c];
          if (m[cell] && table[neighbourBits(m, cell, width)]) {
            if (nClear === cleared.length) { var more = new Int32Array(cleared.length * 2); more.set(cleared); cleared = more; }
            cleared[nClear++] = cell;
          }
        }
        if (!nClear) continue;
        any = true;
        for (c = 0; c < nClear; c++) m[cleared[c]] = 0;
        for (c = 0; c < nClear; c++) addNeighbours(cleared[c]);
        var kept = 0;
        for (c = 0; c < count; c++) if (m[cand[c]]) cand[kept++] = cand[c];
        count = kept;
      }
      if (!any) break;
    }
    function addNeighbours(cell) {
      var cx = cell % width, cy = (cell - cx) / width;
      for (var dy = -1; dy <= 1; dy++) {
        var ny = cy + dy;
        if (ny < 1 || ny > height - 2) continue;
        for (var dx = -1; dx <= 1; dx++) {
          var nx = cx + dx, j = ny * width + nx;
          if (nx < 1 || nx > width - 2 || listed[j] || !m[j]) continue;
          push(j);
        }
      }
    }
    return m;
  }

  function prepare(input, options) {
    var budget = options && options.budget !== undefined ? options.budget : MAX_FINE_CELLS;
    var scale = chooseScale(input.width, input.height, input.quality, budget);
    var W = input.width * scale, H = input.height * scale;
    var mask = scale === 2 ? upsampleMask(input) : new Uint8Array(input.retained);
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
