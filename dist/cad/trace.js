// The trace engine: a grey line-art image becomes a Drawing of centre-line
// paths per view, joined, smoothed, reconstructed and sized.
// The factory must stay self-contained: workers are built from its source text.
// The export vertices and the DXF writer have scripts of their own; their
// factories (createVeltoExportVertices, createVeltoDxfWriter) are found in the
// scope this one runs in: the page's globals, the worker's script, or the
// Node module below.
function createVeltoTrace(template, reconstruction, archetypes, skeleton, geometry, dimensionLines) {
  'use strict';
  var THRESHOLD = 110;
  var MAX_PIXELS = 8400000;
  var MAX_VIEWS = 16;
  var MESSAGES = {
    IMAGE_SIZE: 'Use an image between 16 pixels and 8 megapixels for tracing.',
    LINE_ART_REQUIRED: 'Choose a clear line drawing on a light background. Photographs and heavily shaded images cannot be traced reliably by this tool.',
    NO_OUTLINES: 'No clear drawing outlines were found. Try a higher-contrast line drawing.',
    TOO_MANY_VIEWS: 'This page has too many separate drawing regions. Crop to the object you want and try again.',
    NO_PATHS: 'No editable linework was produced. Try a clearer image.'
  };
  var FAINT_WARNING = 'Lighter marks were omitted. Compare the drawing with the source before using it.';
  var SKEW_WARNING = 'Some views in the source image have mismatched proportions. Check dimensions before placing into a drawing.';

  function fail(code) {
    var error = new Error(MESSAGES[code]);
    error.code = code;
    throw error;
  }

  // ---- small vector helpers -------------------------------------------------
  function dist(a, b) { return veltoHypot(a[0] - b[0], a[1] - b[1]); }
  function samePoint(a, b) { return a[0] === b[0] && a[1] === b[1]; }
  function polylineLength(points) {
    var total = 0;
    for (var i = 1; i < points.length; i++) total += dist(points[i - 1], points[i]);
    return total;
  }
  // Distance from p to the segment a-b (projection clamped to the segment).
  function pointLineDistance(p, a, b) {
    var dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
    if (l2 === 0) return dist(p, a);
    var t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return veltoHypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
  }
  // Anchor test of a point by exact coordinates.
  function anchorSet(anchors) {
    var index = anchorIndex(anchors);
    return function (p) { return isAnchorAt(index, p[0], p[1]); };
  }

  // ---- Douglas-Peucker reduction -------------------------------------------
  function simplify(points, tolerance) {
    if (points.length < 3) return points.slice();
    var count = points.length, xs = new Float64Array(count), ys = new Float64Array(count);
    for (var i = 0; i < count; i++) { xs[i] = points[i][0]; ys[i] = points[i][1]; }
    var keep = new Uint8Array(count);
    reduceRun(xs, ys, count, tolerance, keep, new Int32Array(2 * count));
    var out = [];
    for (i = 0; i < count; i++) if (keep[i]) out.push(points[i]);
    return out;
  }

  // Marks in `keep` the points of a run of at least 3 that the reduction
  // keeps; the stack holds spans as pairs of indices (room for 2 x count).
  function reduceRun(xs, ys, count, tolerance, keep, stack) {
    var top = 0;
    keep[0] = 1; keep[count - 1] = 1;
    stack[top++] = 0; stack[top++] = count - 1;
    while (top) {
      var last = stack[--top], first = stack[--top], far = -1, farD = -1;
      for (var i = first + 1; i < last; i++) {
        var d = segmentDistance(xs[i], ys[i], xs[first], ys[first], xs[last], ys[last]);
        if (d > farD) { farD = d; far = i; }
      }
      if (far >= 0 && farD > tolerance) {
        keep[far] = 1;
        stack[top++] = far; stack[top++] = last;
        stack[top++] = first; stack[top++] = far;
      }
    }
  }

  // pointLineDistance on plain numbers, with the same arithmetic.
  function segmentDistance(px, py, ax, ay, bx, by) {
    var dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    if (l2 === 0) return veltoHypot(px - ax, py - ay);
    var t = ((px - ax) * dx + (py - ay) * dy) / l2;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return veltoHypot(px - (ax + t * dx), py - (ay + t * dy));
  }

  // ---- centre-line walk -----------------------------------------------------
  // Link directions in the walk's order: UL, U, UR, L, R, DL, D, DR.
  var DX = [-1, 0, 1, -1, 1, -1, 0, 1];
  var DY = [-1, -1, -1, 0, 0, 1, 1, 1];
  var OPPOSITE = [7, 6, 5, 4, 3, 2, 1, 0];
  var DEGREE = new Uint8Array(256);
  for (var bitsOf = 0; bitsOf < 256; bitsOf++) DEGREE[bitsOf] = popcount(bitsOf);

  function linkBits(mask, W, H, x, y) {
    if (x > 0 && y > 0 && x < W - 1 && y < H - 1) return interiorLinks(mask, W, y * W + x);
    var bits = 0;
    for (var k = 0; k < 8; k++) {
      var nx = x + DX[k], ny = y + DY[k];
      if (nx < 0 || ny < 0 || nx >= W || ny >= H || !mask[ny * W + nx]) continue;
      if (DX[k] && DY[k]) {
        // A staircase step links through its corner cell only.
        if (mask[y * W + nx] || mask[ny * W + x]) continue;
      }
      bits |= 1 << k;
    }
    return bits;
  }
  // linkBits of a cell off the grid's border, read without bounds checks.
  function interiorLinks(m, W, c) {
    var up = c - W, down = c + W;
    var u = m[up] ? 1 : 0, l = m[c - 1] ? 1 : 0, r = m[c + 1] ? 1 : 0, d = m[down] ? 1 : 0;
    var bits = (u << 1) | (l << 3) | (r << 4) | (d << 6);
    if (m[up - 1] && !u && !l) bits |= 1;
    if (m[up + 1] && !u && !r) bits |= 4;
    if (m[down - 1] && !d && !l) bits |= 32;
    if (m[down + 1] && !d && !r) bits |= 128;
    return bits;
  }
  function popcount(bits) { var c = 0; while (bits) { c += bits & 1; bits >>= 1; } return c; }
  function cellLinks(mask, W, H, cell) {
    var x = cell % W;
    return linkBits(mask, W, H, x, (cell - x) / W);
  }
  function neighbourCell(cell, W, k) { return cell + DY[k] * W + DX[k]; }

  // Answers how many skeleton cells the scan met: no fewer than remain.
  function removeSpurs(mask, W, H, scale) {
    var limit = 2 * scale, chain = new Int32Array(limit + 1), met = 0;
    for (var y = 0, cell = 0; y < H; y++) {
      for (var x = 0; x < W; x++, cell++) {
        if (!mask[cell]) continue;
        met++;
        if (DEGREE[linkBits(mask, W, H, x, y)] === 1) eraseSpurFrom(mask, W, H, cell, limit, chain);
      }
    }
    return met;
  }

  // Follows the chain from an end; erases it when it meets a junction within
  // `limit` cells.
  function eraseSpurFrom(mask, W, H, end, limit, chain) {
    var length = 1, prev = -1, cur = end;
    chain[0] = end;
    for (;;) {
      var next = onlyOtherLink(mask, W, H, cur, prev);
      if (next < 0) return;
      var degree = DEGREE[cellLinks(mask, W, H, next)];
      if (degree >= 3) {
        for (var c = 0; c < length; c++) mask[chain[c]] = 0;
        return;
      }
      if (degree !== 2) return;
      chain[length++] = next;
      if (length > limit) return;
      prev = cur; cur = next;
    }
  }

  // The cell's one link other than `prev`, or -1 when there is not exactly one.
  function onlyOtherLink(mask, W, H, cell, prev) {
    var bits = cellLinks(mask, W, H, cell), found = -1;
    for (var k = 0; k < 8; k++) {
      if (!(bits & (1 << k))) continue;
      var n = neighbourCell(cell, W, k);
      if (n === prev) continue;
      if (found >= 0) return -1;
      found = n;
    }
    return found;
  }

  // Junction clusters: cell -> cluster id; cluster centres in cell units.
  function mergeJunctions(W, links, scale, linked) {
    var clusterOf = new Map(), centres = [], span = 2 * scale;
    for (var l = 0; l < linked.length; l++) {
      var cell = linked[l];
      if (DEGREE[links[cell]] < 3 || clusterOf.has(cell)) continue;
      var members = [cell], id = centres.length, queue = [cell];
      var x0 = cell % W, y0 = (cell - x0) / W, minX = x0, maxX = x0, minY = y0, maxY = y0;
      clusterOf.set(cell, id);
      for (var q = 0; q < queue.length; q++) {
        var c = queue[q], cx = c % W, cy = (c - cx) / W;
        for (var k = 0; k < 8; k++) {
          if (!(links[c] & (1 << k))) continue;
          var n = neighbourCell(c, W, k);
          if (DEGREE[links[n]] < 3 || clusterOf.has(n)) continue;
          var nx = cx + DX[k], ny = cy + DY[k];
          var nMinX = Math.min(minX, nx), nMaxX = Math.max(maxX, nx), nMinY = Math.min(minY, ny), nMaxY = Math.max(maxY, ny);
          if (nMaxX - nMinX > span || nMaxY - nMinY > span) continue;
          minX = nMinX; maxX = nMaxX; minY = nMinY; maxY = nMaxY;
          clusterOf.set(n, id); members.push(n); queue.push(n);
        }
      }
      var sx = 0, sy = 0;
      for (var i = 0; i < members.length; i++) { var mx = members[i] % W; sx += mx; sy += (members[i] - mx) / W; }
      centres.push(members.length > 1 ? [sx / members.length, sy / members.length] : null);
    }
    return { clusterOf: clusterOf, centres: centres };
  }

  // Links of every skeleton cell, written over the mask in row-major order;
  // answers the linked cells in that order (`room` bounds their number). A
  // skeleton cell without a link has no skeleton neighbour, so the cells
  // still to come read the overwritten ones as skeleton exactly where they were.
  function linkInPlace(mask, W, H, room) {
    var linked = new Int32Array(room), count = 0;
    for (var y = 0, cell = 0; y < H; y++) {
      for (var x = 0; x < W; x++, cell++) {
        if (!mask[cell]) continue;
        mask[cell] = linkBits(mask, W, H, x, y);
        if (mask[cell]) linked[count++] = cell;
      }
    }
    return linked.subarray(0, count);
  }

  function walkCenterlines(grid, boxes) {
    var W = grid.width, H = grid.height, s = grid.scale, mask = grid.mask, n = W * H;
    var linked = linkInPlace(mask, W, H, removeSpurs(mask, W, H, s)), links = mask, cells = linked.length;
    var junctions = mergeJunctions(W, links, s, linked);
    var walked = new Uint8Array(n);
    var run = newRun(1024);
    function record(c) {
      var x, y, id = DEGREE[links[c]] >= 3 ? junctions.clusterOf.get(c) : undefined;
      if (id !== undefined && junctions.centres[id]) { x = junctions.centres[id][0]; y = junctions.centres[id][1]; }
      else { x = c % W; y = (c - x) / W; }
      var last = run.count - 1;
      if (last >= 0 && run.xs[last] === x && run.ys[last] === y) return;
      if (run.count === run.xs.length) run = grownRun(run);
      run.xs[run.count] = x; run.ys[run.count] = y; run.count++;
    }
    function markWalked(c, k) {
      walked[c] |= 1 << k;
      walked[neighbourCell(c, W, k)] |= 1 << OPPOSITE[k];
    }
    function walk(a, k) {
      var prev = a, cur = neighbourCell(a, W, k);
      run.count = 0;
      record(a);
      markWalked(a, k);
      for (var step = 0; step < n; step++) {
        record(cur);
        if (cur === a || DEGREE[links[cur]] !== 2) break;
        var nextK = -1;
        for (var j = 0; j < 8; j++) {
          if ((links[cur] & (1 << j)) && neighbourCell(cur, W, j) !== prev) { nextK = j; break; }
        }
        if (nextK < 0 || (walked[cur] & (1 << nextK))) break;
        markWalked(cur, nextK);
        prev = cur; cur = neighbourCell(cur, W, nextK);
      }
    }
    var gridBoxes = boxes.map(function (b) {
      return { minX: (b.minX - 1) * s - 1, minY: (b.minY - 1) * s - 1, maxX: (b.maxX + 2) * s, maxY: (b.maxY + 2) * s };
    });
    var paths = [];
    function emit() {
      var path = walkPath(run, gridBoxes, s);
      if (path) paths.push(path);
    }
    function startWalks(c) {
      for (var k = 0; k < 8; k++) {
        if ((links[c] & (1 << k)) && !(walked[c] & (1 << k))) { walk(c, k); emit(); }
      }
    }
    for (var l = 0; l < cells; l++) if (DEGREE[links[linked[l]]] !== 2) startWalks(linked[l]);
    for (l = 0; l < cells; l++) if (links[linked[l]] !== walked[linked[l]]) startWalks(linked[l]);
    return paths;
  }

  // One walk's points with the reduction's working room. Most walks are
  // short: sized for the longest possible walk (every skeleton cell), a large
  // drawing's buffers would add tens of MB to the conversion's peak.
  function newRun(room) {
    return { xs: new Float64Array(room), ys: new Float64Array(room), count: 0, keep: new Uint8Array(room), stack: new Int32Array(2 * room) };
  }

  function grownRun(run) {
    var grown = newRun(2 * run.xs.length);
    grown.xs.set(run.xs); grown.ys.set(run.ys); grown.count = run.count;
    return grown;
  }

  // A walk's points become a path: long enough, reduced, in its view's layer,
  // in source pixels.
  function walkPath(run, gridBoxes, s) {
    var xs = run.xs, ys = run.ys, count = run.count, keep = run.keep, stack = run.stack;
    if (count < 2) return null;
    var length = 0;
    for (var i = 1; i < count; i++) length += veltoHypot(xs[i - 1] - xs[i], ys[i - 1] - ys[i]);
    if (length < 1) return null;
    var layer = 'VIEW_1';
    for (var v = 0; v < gridBoxes.length; v++) {
      var g = gridBoxes[v];
      if (xs[0] >= g.minX && xs[0] <= g.maxX && ys[0] >= g.minY && ys[0] <= g.maxY) { layer = 'VIEW_' + (v + 1); break; }
    }
    var closed = xs[0] === xs[count - 1] && ys[0] === ys[count - 1];
    if (count < 3) { keep[0] = 1; keep[1] = 1; } else { keep.fill(0, 0, count); reduceRun(xs, ys, count, 0.38 * s, keep, stack); }
    var points = [];
    for (i = 0; i < count; i++) {
      if (!keep[i]) continue;
      points.push(s === 2 ? [(xs[i] + 0.5) / 2 - 0.5, (ys[i] + 0.5) / 2 - 0.5] : [xs[i], ys[i]]);
    }
    return { points: points, closed: closed, layer: layer };
  }

  // ---- path stitching -------------------------------------------------------
  function inkSupported(a, b, gray, width, height) {
    var d = dist(a, b);
    if (d < 0.01) return true;
    if (!gray) return false;
    var steps = Math.max(2, Math.ceil(4 * d)), dark = 0;
    for (var i = 1; i < steps; i++) {
      var x = a[0] + (i / steps) * (b[0] - a[0]), y = a[1] + (i / steps) * (b[1] - a[1]);
      var x0 = Math.floor(x), y0 = Math.floor(y), fx = x - x0, fy = y - y0;
      if (x0 < 0 || y0 < 0 || x0 + 1 >= width || y0 + 1 >= height) return false;
      var k = y0 * width + x0;
      var g = gray[k] * (1 - fx) * (1 - fy) + gray[k + 1] * fx * (1 - fy) +
        gray[k + width] * (1 - fx) * fy + gray[k + width + 1] * fx * fy;
      if (g >= 245) return false;
      if (g < 210) dark++;
    }
    return dark >= 0.8 * (steps - 1);
  }

  function outwardDirection(points, fromEnd) {
    var n = points.length, A = fromEnd ? points[n - 1] : points[0], far = fromEnd ? points[0] : points[n - 1];
    for (var k = 1; k < n; k++) {
      var p = fromEnd ? points[n - 1 - k] : points[k];
      if (dist(p, A) >= 3) { far = p; break; }
    }
    var d = dist(A, far);
    return d === 0 ? null : [(A[0] - far[0]) / d, (A[1] - far[1]) / d];
  }

  // The ends of every open path, in list order, with their buckets. A path
  // untouched by a pass keeps its end records (`known.ends`, beside the list)
  // for the next; only their running numbers and positions are renewed. So do
  // the buckets: only those that lost ends (`known.changed`) or gained the
  // ends of new paths are made again.
  function collectEnds(paths, maxGap, known) {
    var ends = [], fresh = [];
    for (var index = 0; index < paths.length; index++) {
      var isNew = known.ends[index] === undefined;
      if (isNew) known.ends[index] = endsOf(paths[index], maxGap);
      var pair = known.ends[index];
      if (!pair) continue;
      for (var e = 0; e < 2; e++) {
        pair[e].id = ends.length;
        pair[e].index = index;
        ends.push(pair[e]);
        if (isNew) fresh.push(pair[e]);
      }
    }
    // Joins only take ends away, so the first pass's extent holds for all.
    if (!known.grid) {
      known.grid = bucketGrid(ends);
      known.buckets = new Map();
      addToBuckets(known.buckets, known.grid, ends);
      known.buckets.forEach(countSharedLocations);
    } else {
      renewBuckets(known.buckets, known.grid, known.changed, fresh);
    }
    return { ends: ends, buckets: known.buckets, grid: known.grid };
  }

  function addToBuckets(buckets, grid, ends) {
    for (var e = 0; e < ends.length; e++) {
      var key = bucketKey(grid, ends[e].bx, ends[e].by), bucket = buckets.get(key);
      if (bucket) bucket.push(ends[e]); else buckets.set(key, [ends[e]]);
    }
  }

  // A bucket that changed holds the new paths' ends there (they come first in
  // the list, so first by number) and then its old ends that remain, in order.
  function renewBuckets(buckets, grid, changed, fresh) {
    var renewed = new Map();
    changed.forEach(function (key) { renewed.set(key, []); });
    addToBuckets(renewed, grid, fresh);
    renewed.forEach(function (list, key) {
      var old = buckets.get(key);
      if (old) for (var i = 0; i < old.length; i++) if (!old[i].gone) list.push(old[i]);
      if (!list.length) { buckets.delete(key); return; }
      buckets.set(key, list);
      countSharedLocations(list);
    });
  }

  // Bucket numbers are counted from the ends' own extent, one bucket of
  // margin on every side, so that they stay small whole numbers. `exact`
  // when they all are safe integers: a neighbour's number is then the
  // bucket's own plus dx * span + dy.
  function bucketGrid(ends) {
    var minBx = Infinity, maxBx = -Infinity, minBy = Infinity, maxBy = -Infinity;
    for (var e = 0; e < ends.length; e++) {
      minBx = Math.min(minBx, ends[e].bx); maxBx = Math.max(maxBx, ends[e].bx);
      minBy = Math.min(minBy, ends[e].by); maxBy = Math.max(maxBy, ends[e].by);
    }
    var span = maxBy - minBy + 3;
    return { minBx: minBx, minBy: minBy, span: span, exact: Number.isSafeInteger((maxBx - minBx + 3) * span) };
  }
  function bucketKey(grid, bx, by) { return (bx - grid.minBx + 1) * grid.span + (by - grid.minBy + 1); }

  // A path's first and last end with their outward directions and buckets,
  // or null when the path takes no part (closed, a single point, or no direction).
  function endsOf(path, maxGap) {
    var points = path.points;
    var first = path.closed || points.length < 2 ? null : outwardDirection(points, false);
    if (!first) return null;
    return [endRecord(path, 0, points[0], first, maxGap), endRecord(path, 1, points[points.length - 1], outwardDirection(points, true), maxGap)];
  }

  function endRecord(path, end, at, direction, maxGap) {
    return { id: 0, index: 0, end: end, at: at, direction: direction, layer: path.layer, sharing: 0,
      bx: Math.floor(at[0] / maxGap), by: Math.floor(at[1] / maxGap), chosen: false, choice: null, stale: false, gone: false };
  }

  // Ends on the same point of the same layer share one bucket: `sharing` is
  // how many ends lie at this end's location, this one included.
  function countSharedLocations(bucket) {
    for (var i = 0; i < bucket.length; i++) {
      var a = bucket[i], count = 0;
      for (var j = 0; j < bucket.length; j++) {
        var b = bucket[j];
        if (b.at[0] === a.at[0] && b.at[1] === a.at[1] && b.layer === a.layer) count++;
      }
      a.sharing = count;
    }
  }

  function candidateScore(a, b, found, options) {
    if (b === a || b.layer !== a.layer || !a.direction || !b.direction) return null;
    var d = dist(a.at, b.at), maxGap = options.maxGap;
    if (d > maxGap) return null;
    if (b.index === a.index && d < 0.01) return null;
    var o = -(a.direction[0] * b.direction[0] + a.direction[1] * b.direction[1]);
    if (o < 0.86) return null;
    var alignment = o;
    if (d > 0.01) {
      if (a.sharing !== 1 || b.sharing !== 1) return null;
      var ux = (b.at[0] - a.at[0]) / d, uy = (b.at[1] - a.at[1]) / d;
      var pa = a.direction[0] * ux + a.direction[1] * uy;
      var pb = -(b.direction[0] * ux + b.direction[1] * uy);
      if (pa < 0.88 || pb < 0.88) return null;
      if (!inkSupported(a.at, b.at, options.gray, options.width, options.height)) return null;
      alignment = Math.min(pa, pb, o);
    }
    return { d: d, score: d / maxGap + 3 * (1 - alignment), b: b };
  }

  // An end keeps its choice of the pass before unless a bucket around it
  // changed (`changed`, none in the first pass): its candidates, their
  // scores and their location counts are then the same.
  function chooseEnds(found, options, changed) {
    var marked = changed && found.grid.exact;
    if (marked) markStale(found, changed);
    for (var e = 0; e < found.ends.length; e++) {
      var a = found.ends[e];
      if (!a.chosen || !changed || (marked ? a.stale : bucketsAround(found.grid, a, changed))) a.choice = chooseEnd(a, found, options);
      a.chosen = true;
      a.stale = false;
    }
  }

  // Marks the ends with a changed bucket around them (what bucketsAround
  // asks), going out from the few changed buckets instead of from every end.
  function markStale(found, changed) {
    var span = found.grid.span;
    changed.forEach(function (key) {
      for (var dx = -1; dx <= 1; dx++) {
        for (var dy = -1; dy <= 1; dy++) {
          var bucket = found.buckets.get(key + dx * span + dy);
          if (bucket) for (var i = 0; i < bucket.length; i++) bucket[i].stale = true;
        }
      }
    });
  }

  function bucketsAround(grid, a, keys) {
    for (var dy = -1; dy <= 1; dy++) for (var dx = -1; dx <= 1; dx++) if (keys.has(bucketKey(grid, a.bx + dx, a.by + dy))) return true;
    return false;
  }

  // The lowest-scoring candidate (by score, then by the candidate's number)
  // when it is the only one or leads the next by more than 0.08; else none.
  function chooseEnd(a, found, options) {
    var best = null, second = null;
    for (var dy = -1; dy <= 1; dy++) {
      for (var dx = -1; dx <= 1; dx++) {
        var bucket = found.buckets.get(bucketKey(found.grid, a.bx + dx, a.by + dy));
        if (!bucket) continue;
        for (var k = 0; k < bucket.length; k++) {
          var c = candidateScore(a, bucket[k], found, options);
          if (!c) continue;
          if (!best || ranksBefore(c, best)) { second = best; best = c; } else if (!second || ranksBefore(c, second)) second = c;
        }
      }
    }
    return best && (!second || second.score > best.score + 0.08) ? best : null;
  }


  function ranksBefore(p, q) { return p.score < q.score || (p.score === q.score && p.b.id < q.b.id); }

  // Appends a path's points, reversed or not, leaving out the first `skip`
  // of that order: the joined list is made in one go, without copies per part.
  function appendOriented(out, points, reverse, skip) {
    var n = points.length;
    for (var k = skip; k < n; k++) out.push(points[reverse ? n - 1 - k : k]);
  }

  function uniquePoints(points) {
    var seen = {}, out = [];
    points.forEach(function (p) {
      var key = p[0] + ',' + p[1];
      if (!seen[key]) { seen[key] = true; out.push(p); }
    });
    return out;
  }

  function stitchPass(paths, options, counters, known) {
    var found = collectEnds(paths, options.maxGap, known), pairs = [];
    chooseEnds(found, options, known.changed);
    // A kept choice never names an end that is gone: the bucket that lost
    // it lies around the choosing end, which then chose again.
    found.ends.forEach(function (a) {
      var c = a.choice;
      if (!c || c.b.id < a.id) return;
      var back = c.b.choice;
      if (back && back.b === a) pairs.push({ a: a, b: c.b, d: c.d, score: c.score });
    });
    pairs.sort(function (p, q) { return p.score - q.score || p.a.id - q.a.id; });
    var used = new Uint8Array(paths.length), made = [];
    pairs.forEach(function (pair) {
      var a = pair.a, b = pair.b;
      if (used[a.index] || used[b.index]) return;
      if (a.index === b.index) {
        var path = paths[a.index], pts = path.points.slice();
        if (pair.d > 0.01) pts.push(pts[0]);
        made.push({ points: pts, closed: true, layer: path.layer, anchors: path.anchors });
        used[a.index] = 1;
        counters.closed++; counters.bridged++;
        return;
      }
      var P = paths[a.index], Q = paths[b.index];
      var joined = [];
      appendOriented(joined, P.points, a.end === 0, 0);
      appendOriented(joined, Q.points, b.end === 1, pair.d < 0.01 ? 1 : 0);
      var anchors = P.anchors.concat(Q.anchors);
      if (pair.d < 0.01 && a.sharing > 2) anchors.push(a.at);
      var closed = dist(joined[0], joined[joined.length - 1]) < 0.01;
      made.push({ points: joined, closed: closed, layer: P.layer, anchors: uniquePoints(anchors) });
      used[a.index] = 1; used[b.index] = 1;
      counters.joined++;
      if (pair.d > 0.01) counters.bridged++;
      if (closed) counters.closed++;
    });
    if (!made.length) return null;
    // The paths made come first, their ends still unknown; the untouched keep
    // theirs. The buckets that lost ends are the ones that changed: the ends
    // of the paths made lie where ends of the used ones were.
    var next = { paths: made.slice(), known: { ends: new Array(made.length), grid: known.grid, changed: new Set(), buckets: known.buckets } };
    for (var i = 0; i < paths.length; i++) {
      var ends = known.ends[i];
      if (used[i]) {
        for (var e = 0; ends && e < 2; e++) {
          next.known.changed.add(bucketKey(known.grid, ends[e].bx, ends[e].by));
          ends[e].gone = true;
        }
        continue;
      }
      next.paths.push(paths[i]);
      next.known.ends.push(ends);
    }
    return next;
  }

  function stitchPaths(paths, options) {
    var opts = {
      gray: options && options.gray, width: options && options.width, height: options && options.height,
      maxGap: options && options.maxGap !== undefined ? options.maxGap : 8
    };
    var list = paths.map(function (p) {
      var copy = {};
      for (var key in p) copy[key] = p[key];
      copy.points = p.points.map(function (pt) { return [pt[0], pt[1]]; });
      copy.anchors = p.anchors || [];
      return copy;
    });
    return stitchOwnPaths(list, opts);
  }

  // Stitching of paths that belong to the caller alone (tracing's own walk):
  // nothing else sees them, so they need no copy first.
  function stitchOwnPaths(list, opts) {
    var counters = { joined: 0, bridged: 0, closed: 0 }, known = { ends: new Array(list.length), grid: null, changed: null, buckets: null };
    for (var pass = 0; pass < 48; pass++) {
      var next = stitchPass(list, opts, counters, known);
      if (!next) break;
      list = next.paths;
      known = next.known;
    }
    return { paths: list, joined: counters.joined, bridged: counters.bridged, closed: counters.closed };
  }

  // ---- stroke denoising -----------------------------------------------------
  var CORNER_COS = Math.cos(0.3 * Math.PI);

  function turnCos(a, b, c) {
    var ux = b[0] - a[0], uy = b[1] - a[1], vx = c[0] - b[0], vy = c[1] - b[1];
    var lu = veltoHypot(ux, uy), lv = veltoHypot(vx, vy);
    if (!lu || !lv) return null;
    return (ux * vx + uy * vy) / (lu * lv);
  }

  // The samples go into typed arrays sized for the worst case: every
  // segment's steps plus one, and every inner point once more. Strokes are
  // smoothed one at a time, so one set of arrays serves them all, grown on demand.
  var scratch = { xs: new Float64Array(0), ys: new Float64Array(0), locked: new Uint8Array(0), count: 0 };
  function scratchRun(room) {
    // A stroke with a coordinate that is not a number has NaN room: arrays of
    // that length hold nothing, and its samples read as undefined, as ever.
    if (room !== room) return { xs: new Float64Array(0), ys: new Float64Array(0), locked: null, count: 0 };
    if (scratch.xs.length < room) {
      var size = Math.max(room, 2 * scratch.xs.length, 1024);
      scratch.xs = new Float64Array(size); scratch.ys = new Float64Array(size); scratch.locked = new Uint8Array(size);
    }
    scratch.count = 0;
    return scratch;
  }

  function resample(points, index, length) {
    var STEP = 0.75, room = Math.ceil(length / STEP) + 2 * points.length + 2;
    var run = scratchRun(room);
    run.xs[0] = points[0][0]; run.ys[0] = points[0][1]; run.count = 1;
    var carry = STEP;
    for (var i = 1; i < points.length; i++) {
      var a = points[i - 1], b = points[i], L = dist(a, b), pos = carry;
      while (pos <= L) {
        var t = pos / L;
        run.xs[run.count] = a[0] + (b[0] - a[0]) * t; run.ys[run.count] = a[1] + (b[1] - a[1]) * t; run.count++;
        pos += STEP;
      }
      carry = pos - L;
      if (i === points.length - 1) break;
      var c = points[i + 1], corner = false, anchored = isAnchorAt(index, b[0], b[1]);
      if (!anchored && L >= 3 && dist(b, c) >= 3) {
        var cos = turnCos(a, b, c);
        corner = cos !== null && cos < CORNER_COS;
      }
      if (anchored || corner) {
        addSample(run, b);
        carry = STEP;
      }
    }
    addSample(run, points[points.length - 1]);
    return run;
  }
  function addSample(run, p) {
    var last = run.count - 1;
    if (veltoHypot(run.xs[last] - p[0], run.ys[last] - p[1]) > 0.000001) { run.xs[run.count] = p[0]; run.ys[run.count] = p[1]; run.count++; }
  }

  // Index of sample i of n: wrapped around a closed path, clamped to an open one's ends.
  function sampleIndex(i, n, closed) {
    if (closed) return ((i % n) + n) % n;
    return i < 0 ? 0 : i >= n ? n - 1 : i;
  }

  function lockAround(locked, i, n, closed) {
    for (var k = i - 3; k <= i + 3; k++) {
      if (closed) locked[((k % n) + n) % n] = 1;
      else if (k >= 0 && k < n) locked[k] = 1;
    }
  }

  // A Gaussian of standard deviation 2.5 samples over offsets -6 ... 6.
  var SMOOTHING = (function () {
    var weights = new Float64Array(13), sum = 0;
    for (var k = -6; k <= 6; k++) { weights[k + 6] = Math.exp(-k * k / 12.5); sum += weights[k + 6]; }
    return { weights: weights, sum: sum };
  })();

  function denoiseStroke(points, closed, anchors) {
    if (!points || points.length < 2) return points;
    var length = polylineLength(points);
    if (length < 12) return points;
    var index = anchorIndex(anchors);
    var run = resample(points, index, length);
    if (run.count < 12) return points;
    // A closed path's last sample repeats its first: the working samples leave it out.
    var n = closed ? run.count - 1 : run.count;
    var locked = lockSamples(run, n, closed, index);
    return smoothSamples(run, n, closed, locked);
  }

  // Anchors, an open path's first and last three samples, and corners keep
  // their neighbourhood in place.
  function lockSamples(run, n, closed, index) {
    var xs = run.xs, ys = run.ys, locked = run.locked || new Uint8Array(n);
    locked.fill(0, 0, n);
    if (index) for (var i = 0; i < n; i++) if (isAnchorAt(index, xs[i], ys[i])) lockAround(locked, i, n, closed);
    if (!closed) for (i = 0; i < Math.min(3, n); i++) { locked[i] = 1; locked[n - 1 - i] = 1; }
    for (i = 0; i < n; i++) {
      if (!closed && (i < 3 || i >= n - 3)) continue;
      var before = sampleIndex(i - 4, n, closed), after = sampleIndex(i + 4, n, closed);
      var ux = xs[i] - xs[before], uy = ys[i] - ys[before], vx = xs[after] - xs[i], vy = ys[after] - ys[i];
      var lu = veltoHypot(ux, uy), lv = veltoHypot(vx, vy);
      if (lu && lv && (ux * vx + uy * vy) / (lu * lv) < CORNER_COS) lockAround(locked, i, n, closed);
    }
    return locked;
  }

  // Anchors by exact coordinates: x to the anchors' ys, made once per stroke
  // since every sample asks. Map keys take 0 and -0 as one, as === does; NaN
  // equals nothing, so it is left out. Null when there are no anchors.
  function anchorIndex(anchors) {
    if (!anchors || !anchors.length) return null;
    var byX = new Map();
    for (var i = 0; i < anchors.length; i++) {
      var x = anchors[i][0], ys = byX.get(x);
      if (x !== x) continue;
      if (ys) ys.push(anchors[i][1]); else byX.set(x, [anchors[i][1]]);
    }
    return byX;
  }

  function isAnchorAt(index, x, y) {
    var ys = index && index.get(x);
    if (!ys) return false;
    for (var i = 0; i < ys.length; i++) if (ys[i] === y) return true;
    return false;
  }

  // Every unlocked sample becomes the weighted mean of the unsmoothed samples around it.
  function smoothSamples(run, n, closed, locked) {
    var xs = run.xs, ys = run.ys, weights = SMOOTHING.weights, sum = SMOOTHING.sum, out = [];
    // Pushed, not made at size: a list made empty at its length stays holey
    // in V8, and the fitting that reads these points is compiled for packed ones.
    for (var i = 0; i < n; i++) {
      if (locked[i]) { out.push([xs[i], ys[i]]); continue; }
      var sx = 0, sy = 0;
      for (var k = -6; k <= 6; k++) {
        var j = i + k;
        if (j < 0 || j >= n) j = sampleIndex(j, n, closed);
        sx += xs[j] * weights[k + 6]; sy += ys[j] * weights[k + 6];
      }
      out.push([sx / sum, sy / sum]);
    }
    if (closed) out.push(out[0]);
    return out;
  }

  // ---- straightening --------------------------------------------------------
  function isStraightPiece(c) {
    return pointLineDistance(c[1], c[0], c[3]) <= 0.1 && pointLineDistance(c[2], c[0], c[3]) <= 0.1;
  }
  function straightPiece(a, b) {
    return [[a[0], a[1]], [a[0] + (b[0] - a[0]) / 3, a[1] + (b[1] - a[1]) / 3],
      [b[0] - (b[0] - a[0]) / 3, b[1] - (b[1] - a[1]) / 3], [b[0], b[1]]];
  }
  function snappedValue(u, v, startAnchored, endAnchored) {
    if (startAnchored && endAnchored) return u === v ? u : null;
    if (startAnchored) return u;
    if (endAnchored) return v;
    return (u + v) / 2;
  }
  // Axis to snap (1 = y, horizontal; 0 = x, vertical) and its value, or null.
  function snapTarget(a, b, isAnchor, opts, minDelta) {
    var length = dist(a, b);
    if (length < opts.minLength) return null;
    for (var axis = 1; axis >= 0; axis--) {
      var delta = Math.abs(b[axis] - a[axis]);
      if (delta > minDelta && delta <= opts.maxEndpointDelta && delta / length <= opts.maxSin) {
        var value = snappedValue(a[axis], b[axis], isAnchor(a), isAnchor(b));
        return value === null ? null : { axis: axis, value: value };
      }
    }
    return null;
  }

  function straightenLine(path, isAnchor, opts) {
    var cad = path.cad, target = snapTarget(cad.start, cad.end, isAnchor, opts, -1);
    if (!target) return path;
    var start = cad.start.slice(), end = cad.end.slice();
    start[target.axis] = target.value; end[target.axis] = target.value;
    if (samePoint(start, cad.start) && samePoint(end, cad.end)) return path;
    var copy = {};
    for (var key in path) copy[key] = path[key];
    var newCad = {};
    for (key in cad) newCad[key] = cad[key];
    newCad.start = start; newCad.end = end;
    copy.cad = newCad;
    return copy;
  }

  function neighbourIndex(curves, i, step, closed) {
    var j = i + step;
    if (j < 0) return closed ? curves.length - 1 : -1;
    if (j >= curves.length) return closed ? 0 : -1;
    return j;
  }

  // Moves an end point of piece i; the touching neighbour follows (corner rule).
  function movePieceEnd(curves, i, which, point, closed) {
    var piece = curves[i], old = which === 0 ? piece[0] : piece[3];
    var j = neighbourIndex(curves, i, which === 0 ? -1 : 1, closed);
    if (j >= 0 && j !== i) {
      var other = curves[j], shared = which === 0 ? other[3] : other[0];
      if (dist(shared, old) <= 0.000001) {
        var straight = isStraightPiece(other);
        if (which === 0) curves[j] = straight ? straightPiece(other[0], point) : [other[0], other[1], other[2], point.slice()];
        else curves[j] = straight ? straightPiece(point, other[3]) : [point.slice(), other[1], other[2], other[3]];
      }
    }
    if (which === 0) piece[0] = point.slice(); else piece[3] = point.slice();
  }

  function snapPieces(curves, closed, isAnchor, opts) {
    var changed = false;
    for (var i = 0; i < curves.length; i++) {
      var c = curves[i];
      if (!isStraightPiece(c)) continue;
      var target = snapTarget(c[0], c[3], isAnchor, opts, 0.000000001);
      if (!target) continue;
      var start = c[0].slice(), end = c[3].slice();
      start[target.axis] = target.value; end[target.axis] = target.value;
      curves[i] = [c[0].slice(), c[1], c[2], c[3].slice()];
      movePieceEnd(curves, i, 0, start, closed);
      movePieceEnd(curves, i, 1, end, closed);
      curves[i] = straightPiece(curves[i][0], curves[i][3]);
      changed = true;
    }
    return changed;
  }

  function mergeCollinear(curves, closed, isAnchor) {
    var changed = false, merged = true;
    while (merged && curves.length > 1) {
      merged = false;
      for (var i = 0; i < curves.length; i++) {
        var j = neighbourIndex(curves, i, 1, closed);
        if (j < 0 || j === i) continue;
        var a = curves[i], b = curves[j];
        if (!isStraightPiece(a) || !isStraightPiece(b)) continue;
        if (dist(a[3], b[0]) > 0.000001 || isAnchor(a[3])) continue;
        var ax = a[3][0] - a[0][0], ay = a[3][1] - a[0][1], bx = b[3][0] - b[0][0], by = b[3][1] - b[0][1];
        var la = veltoHypot(ax, ay), lb = veltoHypot(bx, by);
        if (la < 0.000001 || lb < 0.000001) continue;
        if ((ax * bx + ay * by) / (la * lb) < 0.998) continue;
        if (pointLineDistance(a[3], a[0], b[3]) > 1.2) continue;
        curves[i] = straightPiece(a[0], b[3]);
        curves.splice(j, 1);
        merged = changed = true;
        break;
      }
    }
    return changed;
  }

  function lineIntersection(p, q) {
    var r = [p[3][0] - p[0][0], p[3][1] - p[0][1]], s = [q[3][0] - q[0][0], q[3][1] - q[0][1]];
    var cr = r[0] * s[1] - r[1] * s[0];
    if (Math.abs(cr) < 0.000001) return null;
    var t = ((q[0][0] - p[0][0]) * s[1] - (q[0][1] - p[0][1]) * s[0]) / cr;
    return [p[0][0] + t * r[0], p[0][1] + t * r[1]];
  }

  function collapseBevels(curves, closed, isAnchor) {
    var changed = false, i = 0;
    while (curves.length > 2 && i < curves.length) {
      var before = neighbourIndex(curves, i, -1, closed), after = neighbourIndex(curves, i, 1, closed);
      var bevel = curves[i];
      if (before < 0 || after < 0 || before === after || dist(bevel[0], bevel[3]) >= 2.5 ||
          isAnchor(bevel[0]) || isAnchor(bevel[3])) { i++; continue; }
      var p = curves[before], q = curves[after];
      if (!isStraightPiece(p) || !isStraightPiece(q) || dist(p[0], p[3]) < 12 || dist(q[0], q[3]) < 12) { i++; continue; }
      var x = lineIntersection(p, q);
      if (!x || dist(x, bevel[0]) > 2.5) { i++; continue; }
      curves[before] = straightPiece(p[0], x);
      curves[after] = straightPiece(x, q[3]);
      curves.splice(i, 1);
      changed = true;
    }
    return changed;
  }

  function straightenCurves(path, isAnchor, opts) {
    var curves = path.curves.map(function (c) { return c.map(function (p) { return [p[0], p[1]]; }); });
    var closed = !!path.closed;
    var changed = mergeCollinear(curves, closed, isAnchor);
    changed = snapPieces(curves, closed, isAnchor, opts) || changed;
    changed = mergeCollinear(curves, closed, isAnchor) || changed;
    changed = collapseBevels(curves, closed, isAnchor) || changed;
    if (!changed) return path;
    var copy = {};
    for (var key in path) copy[key] = path[key];
    copy.curves = curves;
    return copy;
  }

  function straightenOrtho(paths, options) {
    var opts = {
      minLength: options && options.minLength !== undefined ? options.minLength : 12,
      maxSin: options && options.maxSin !== undefined ? options.maxSin : 0.0314,
      maxEndpointDelta: options && options.maxEndpointDelta !== undefined ? options.maxEndpointDelta : 1
    };
    return paths.map(function (path) {
      var isAnchor = anchorSet(path.anchors);
      if (path.cad && path.cad.type === 'LINE') return straightenLine(path, isAnchor, opts);
      if (!path.cad && path.curves && path.curves.length) return straightenCurves(path, isAnchor, opts);
      return path;
    });
  }

  // ---- ink, faint marks and views -------------------------------------------
  function checkInput(w, h, gray) {
    var n = w * h;
    if (!Number.isInteger(w) || !Number.isInteger(h) || w < 16 || h < 16 || n > MAX_PIXELS ||
        !gray || gray.length !== n) fail('IMAGE_SIZE');
  }

  function inkMask(gray, n, threshold) {
    var ink = new Uint8Array(n), count = 0;
    for (var i = 0; i < n; i++) if (gray[i] < threshold) { ink[i] = 1; count++; }
    return { ink: ink, count: count };
  }

  // Faint pixels: grey in [threshold, 210) with no ink in the 5x5 square around them.
  function hasDiscardedFaintMark(gray, ink, w, h, threshold) {
    var n = w * h, faint = new Uint8Array(n), count = 0;
    for (var y = 0; y < h; y++) {
      for (var x = 0; x < w; x++) {
        var g = gray[y * w + x];
        if (g < threshold || g >= 210 || nearInk(ink, w, h, x, y)) continue;
        faint[y * w + x] = 1; count++;
      }
    }
    if (count < 16) return false;
    var need = Math.max(16, Math.ceil(0.02 * Math.min(w, h)));
    var queue = new Int32Array(count);
    for (var seed = 0; seed < n; seed++) {
      if (faint[seed] !== 1) continue;
      var size = floodGroup(faint, w, h, seed, queue);
      if (size.count >= 16 && Math.max(size.maxX - size.minX, size.maxY - size.minY) >= need) return true;
    }
    return false;
  }

  function nearInk(ink, w, h, x, y) {
    var y0 = Math.max(0, y - 2), y1 = Math.min(h - 1, y + 2), x0 = Math.max(0, x - 2), x1 = Math.min(w - 1, x + 2);
    for (var yy = y0; yy <= y1; yy++) for (var xx = x0; xx <= x1; xx++) if (ink[yy * w + xx]) return true;
    return false;
  }

  // 8-connected flood over cells equal to 1, marking them 2; answers size and extent.
  function floodGroup(cells, w, h, seed, queue) {
    var head = 0, tail = 0, sx = seed % w, box = { count: 0, minX: sx, maxX: sx, minY: (seed - sx) / w, maxY: (seed - sx) / w };
    queue[tail++] = seed; cells[seed] = 2;
    while (head < tail) {
      var c = queue[head++], x = c % w, y = (c - x) / w;
      box.count++;
      if (x < box.minX) box.minX = x; if (x > box.maxX) box.maxX = x;
      if (y < box.minY) box.minY = y; if (y > box.maxY) box.maxY = y;
      for (var dy = -1; dy <= 1; dy++) {
        var ny = y + dy;
        if (ny < 0 || ny >= h) continue;
        for (var dx = -1; dx <= 1; dx++) {
          var nx = x + dx;
          if (nx < 0 || nx >= w) continue;
          var j = ny * w + nx;
          if (cells[j] === 1) { cells[j] = 2; queue[tail++] = j; }
        }
      }
    }
    return box;
  }

  // Marks of the ink mask once its shapes are labelled.
  var SHAPE = 2, SPECK = 3, RETAINED = 4;

  // Labels the 8-connected ink shapes in row-major seed order and answers
  // them. The ink mask is marked in place: SHAPE for the pixels of shapes of
  // 4 pixels or more (the cleaned mask), SPECK for the pixels of specks.
  function labelShapes(ink, w, h) {
    var n = w * h, queue = new Int32Array(n), shapes = [];
    for (var seed = 0; seed < n; seed++) {
      if (ink[seed] !== 1) continue;
      var tail = floodShape(ink, w, h, seed, queue), sx = seed % w;
      var shape = { id: shapes.length + 1, pixels: tail, minX: sx, maxX: sx, minY: (seed - sx) / w, maxY: (seed - sx) / w };
      for (var k = 0; k < tail; k++) {
        var x = queue[k] % w, y = (queue[k] - x) / w;
        if (x < shape.minX) shape.minX = x; if (x > shape.maxX) shape.maxX = x;
        if (y < shape.minY) shape.minY = y; if (y > shape.maxY) shape.maxY = y;
      }
      if (tail < 4) for (k = 0; k < tail; k++) ink[queue[k]] = SPECK;
      shapes.push(shape);
    }
    return shapes;
  }

  // Breadth-first flood of one shape from its seed; its pixels end up in
  // queue[0 ... answer - 1].
  function floodShape(ink, w, h, seed, queue) {
    var head = 0, tail = 0;
    ink[seed] = SHAPE; queue[tail++] = seed;
    while (head < tail) {
      var c = queue[head++], x = c % w, y = (c - x) / w;
      for (var dy = -1; dy <= 1; dy++) {
        var ny = y + dy;
        if (ny < 0 || ny >= h) continue;
        for (var dx = -1; dx <= 1; dx++) {
          var nx = x + dx, j = ny * w + nx;
          if (nx < 0 || nx >= w || ink[j] !== 1) continue;
          ink[j] = SHAPE; queue[tail++] = j;
        }
      }
    }
    return tail;
  }

  function inside(inner, outer) {
    return inner.minX >= outer.minX && inner.maxX <= outer.maxX && inner.minY >= outer.minY && inner.maxY <= outer.maxY;
  }

  function findViews(shapes, inkCount, w, h) {
    var minPixels = Math.max(60, 0.025 * inkCount);
    var candidates = shapes.filter(function (s) {
      return s.pixels >= minPixels && s.maxX - s.minX >= 0.075 * w && s.maxY - s.minY >= 0.045 * h;
    });
    if (!candidates.length) fail('NO_OUTLINES');
    candidates.sort(function (a, b) { return b.pixels - a.pixels || a.id - b.id; });
    var views = [];
    candidates.forEach(function (c) {
      for (var i = 0; i < views.length; i++) if (inside(c, views[i])) return;
      views.push(c);
    });
    if (views.length > MAX_VIEWS) fail('TOO_MANY_VIEWS');
    return orderViews(views, h);
  }

  // Stable insertion sort: well defined even where the comparison is not transitive.
  function orderViews(views, h) {
    var band = 0.12 * h, out = views.slice();
    function before(a, b) {
      if (Math.abs(a.minY - b.minY) < band) return a.minX < b.minX;
      return a.minY < b.minY;
    }
    for (var i = 1; i < out.length; i++) {
      var item = out[i], j = i - 1;
      while (j >= 0 && before(item, out[j])) { out[j + 1] = out[j]; j--; }
      out[j + 1] = item;
    }
    return out.map(function (s) { return { minX: s.minX, minY: s.minY, maxX: s.maxX, maxY: s.maxY, pixels: s.pixels }; });
  }

  // The cleaned mask (the SHAPE marks) inside the view boxes, made in the
  // marked mask itself: the C allocator keeps a freed image-sized buffer for
  // itself, so every one fewer is one image less of the process's peak.
  function retainedMask(marked, boxes, w, n) {
    var count = 0;
    boxes.forEach(function (b) {
      for (var y = b.minY; y <= b.maxY; y++) {
        for (var i = y * w + b.minX, end = y * w + b.maxX; i <= end; i++) {
          if (marked[i] !== SHAPE) continue;
          marked[i] = RETAINED; count++;
        }
      }
    });
    for (var j = 0; j < n; j++) marked[j] = marked[j] === RETAINED ? 1 : 0;
    return { mask: marked, count: count };
  }

  // ---- fitting --------------------------------------------------------------
  function fitPath(path) {
    var tolerance = polylineLength(path.points) >= 40 ? 0.7 : 0.35;
    var smoothed = denoiseStroke(path.points, path.closed, path.anchors);
    var input = {};
    for (var key in path) input[key] = path[key];
    input.points = smoothed;
    return reconstruction.reconstruct(input, tolerance);
  }

  function countShapes(paths) {
    var counts = { primitives: 0, curved: 0, polylines: 0 };
    paths.forEach(function (p) {
      if (p.cad) counts.primitives++;
      else if (p.curves && p.curves.length) counts.curved++;
      else counts.polylines++;
    });
    return counts;
  }

  // ---- tracing --------------------------------------------------------------
  function trace(input, onProgress) {
    var progress = typeof onProgress === 'function' ? onProgress : function () {};
    var w = input.width, h = input.height, gray = input.gray, name = input.name || '';
    var threshold = input.threshold === undefined ? THRESHOLD : input.threshold;
    var quality = input.quality || 'high';
    checkInput(w, h, gray);
    var n = w * h, inked = inkMask(gray, n, threshold);
    if (inked.count < 20 || inked.count / n > 0.28) fail('LINE_ART_REQUIRED');
    var faint = hasDiscardedFaintMark(gray, inked.ink, w, h, threshold);

    progress('Finding drawing views');
    var boxes = findViews(labelShapes(inked.ink, w, h), inked.count, w, h);
    var retained = retainedMask(inked.ink, boxes, w, n);
    inked.ink = null;

    progress('Tracing line centres');
    var grid = skeleton.prepare({ gray: gray, width: w, height: h, boxes: boxes, retained: retained.mask, quality: quality, threshold: threshold },
      { inPlace: true });
    var raw = walkCenterlines(grid, boxes);
    var gridCells = grid.width * grid.height;
    grid.mask = null;
    if (!raw.length) fail('NO_PATHS');

    progress('Joining continuous lines');
    raw.forEach(function (p) { p.anchors = []; });
    var stitched = stitchOwnPaths(raw, { gray: gray, width: w, height: h, maxGap: 8 });

    progress('Reconstructing CAD geometry');
    var paths = straightenOrtho(stitched.paths.map(fitPath));

    progress('Preparing editable DXF');
    var dimensions = archetypes.inferMeterDimensions({ width: w, height: h, boxes: boxes, paths: paths }, name);
    var warnings = [];
    if (faint) warnings.push(FAINT_WARNING);
    if (dimensions.viewSkewWarning) warnings.push(SKEW_WARNING);
    var counts = countShapes(paths);
    return {
      width: w, height: h, boxes: boxes, paths: paths, units: 'm', dimensions: dimensions,
      threshold: threshold, quality: 'high', warnings: warnings,
      stats: {
        engine: 'geometric-reconstruction-v1',
        skeletonScale: grid.scale,
        skeletonCells: gridCells,
        skeletonFallback: grid.fallback,
        primitives: counts.primitives,
        joinedPaths: stitched.joined,
        bridgedGaps: stitched.bridged,
        closedGaps: stitched.closed,
        curvedPaths: counts.curved,
        views: boxes.length,
        polylines: counts.polylines,
        curvePaths: counts.curved,
        sourceInk: inked.count,
        retainedInk: retained.count
      }
    };
  }

  // ---- export vertices and the DXF text ---------------------------------------
  var exportVertices = createVeltoExportVertices();
  var writer = null;

  function compatibilityVertices(path, tolerance) {
    return exportVertices.compatibilityVertices(path, tolerance);
  }

  function vertexCount(path, tolerance) {
    return exportVertices.vertexCount(path, tolerance);
  }

  // Built at first use: an engine made only for tracing needs no template.
  function dxf(drawing, options) {
    if (!writer) writer = createVeltoDxfWriter(template, geometry, dimensionLines, archetypes, exportVertices);
    return writer.dxf(drawing, options || {});
  }

  return {
    trace: trace,
    dxf: dxf,
    compatibilityVertices: compatibilityVertices,
    vertexCount: vertexCount,
    simplify: simplify,
    stitchPaths: stitchPaths,
    straightenOrtho: straightenOrtho,
    denoiseStroke: denoiseStroke,
    walkCenterlines: walkCenterlines,
    hasDiscardedFaintMark: hasDiscardedFaintMark
  };
}

if (typeof module !== 'undefined' && module.exports) {
  var veltoHypot = require('./geometry.js').veltoHypot;
  var createVeltoExportVertices = require('./export-vertices.js').createVeltoExportVertices;
  var createVeltoDxfWriter = require('./dxf-writer.js').createVeltoDxfWriter;
  module.exports = { createVeltoTrace: createVeltoTrace };
} else if (typeof self !== 'undefined') {
  self.VeltoTrace = createVeltoTrace(self.VeltoDXFDocument, self.VeltoReconstruct, self.VeltoArchetypes,
    self.VeltoSkeleton, self.VeltoGeometry, self.VeltoDimensionLines);
}
