// Dimension lines of a view: a width dimension below it and a height
// dimension to its right, planned as plain lines, closed arrowheads and
// centred labels in output units (y up); and the sheet layout that moves
// views apart so that those annotations keep clear of neighbouring views.
//
// The factory is self-contained: the conversion client copies its text into
// each worker's script.
function createVeltoDimensionLines(geometry) {
  'use strict';

  const DECIMALS = { mm: 0, m: 2 };

  // Label text of a span; every drawing has a size estimate, so a label is
  // always a measured size and `measured` does not change it.
  function format(value, unit, measured) {
    const label = unit === undefined ? 'm' : unit;
    const decimals = Object.prototype.hasOwnProperty.call(DECIMALS, label) ? DECIMALS[label] : 1;
    // Lifts values a hair below a decimal tie, so equal spans label alike.
    const stable = value + Math.max(1, Math.abs(value)) * 1e-12;
    let rounded = Number(stable.toFixed(decimals));
    if (rounded === 0 && value !== 0) rounded = Number(value.toPrecision(3));
    return String(rounded) + ' ' + label;
  }

  function height(box) {
    return 0.035 * Math.max(box.maxX - box.minX, box.maxY - box.minY);
  }

  function emptyPlan() {
    return { lines: [], arrows: [], labels: [], bounds: null, textHeight: 0 };
  }

  function arrow(tip, direction, length, halfWidth) {
    const base = [tip[0] - direction[0] * length, tip[1] - direction[1] * length];
    const q = [-direction[1] * halfWidth, direction[0] * halfWidth];
    return [tip, [base[0] + q[0], base[1] + q[1]], [base[0] - q[0], base[1] - q[1]]];
  }

  // Exact turns for the two label angles in use, so a vertical label's box
  // is not skewed by cos(90 degrees) rounding.
  function turn(degrees) {
    if (degrees === 0) return [1, 0];
    if (degrees === 90) return [0, 1];
    const radians = (degrees * Math.PI) / 180;
    return [Math.cos(radians), Math.sin(radians)];
  }

  function addLabelBox(bounds, label, t) {
    const half = (label.text.length * 0.75 * t) / 2;
    const [cos, sin] = turn(label.angle);
    for (const u of [-half, half]) {
      for (const v of [-0.25 * t, 1.25 * t]) {
        geometry.add(bounds, [label.x + u * cos - v * sin, label.y + u * sin + v * cos]);
      }
    }
  }

  function planBounds(plan, t) {
    const bounds = geometry.empty();
    for (const line of plan.lines) {
      geometry.add(bounds, line.a);
      geometry.add(bounds, line.b);
    }
    for (const points of plan.arrows) for (const p of points) geometry.add(bounds, p);
    for (const label of plan.labels) addLabelBox(bounds, label, t);
    return bounds;
  }

  function plan(box, unit, measured, style) {
    const label = unit === undefined ? 'm' : unit;
    const w = box.maxX - box.minX;
    const h = box.maxY - box.minY;
    if (!(w > 0) && !(h > 0)) return emptyPlan();
    const styled = style && style.textHeight;
    const t = Number.isFinite(styled) && styled > 0 ? styled : height(box);
    const spans = [w, h].filter((span) => span > 0);
    const arrowLength = Math.min(0.9 * t, 0.28 * Math.min(...spans));
    const halfWidth = 0.28 * arrowLength;
    const gap = 0.8 * t;
    const offset = 2.4 * t;
    const overshoot = 0.7 * t;
    const x0 = box.minX;
    const x1 = box.maxX;
    const y0 = box.minY;
    const y1 = box.maxY;
    const dy = y0 - offset;
    const dx = x1 + offset;
    const result = emptyPlan();
    if (w > 0) {
      result.lines.push({ a: [x0, y0 - gap], b: [x0, dy - overshoot] }, { a: [x1, y0 - gap], b: [x1, dy - overshoot] });
      result.lines.push({ a: [x0, dy], b: [x1, dy] });
      result.arrows.push(arrow([x0, dy], [-1, 0], arrowLength, halfWidth), arrow([x1, dy], [1, 0], arrowLength, halfWidth));
      result.labels.push({ x: (x0 + x1) / 2, y: dy + 0.45 * t, angle: 0, text: format(w, label, measured), height: t });
    }
    if (h > 0) {
      result.lines.push({ a: [x1 + gap, y0], b: [dx + overshoot, y0] }, { a: [x1 + gap, y1], b: [dx + overshoot, y1] });
      result.lines.push({ a: [dx, y0], b: [dx, y1] });
      result.arrows.push(arrow([dx, y0], [0, -1], arrowLength, halfWidth), arrow([dx, y1], [0, 1], arrowLength, halfWidth));
      result.labels.push({ x: dx + 1.5 * t, y: (y0 + y1) / 2, angle: 90, text: format(h, label, measured), height: t });
    }
    result.bounds = planBounds(result, t);
    result.textHeight = t;
    return result;
  }

  // A view's box (source pixels, y down) grown by its provisional annotation,
  // with the clearance its labels ask for.
  function annotationBounds(box, scale, unit, measured, style) {
    const model = { minX: box.minX * scale, maxX: box.maxX * scale, minY: -box.maxY * scale, maxY: -box.minY * scale };
    const provisional = plan(model, unit, measured, style);
    if (!provisional.bounds) return { minX: box.minX, minY: box.minY, maxX: box.maxX, maxY: box.maxY, gap: 0 };
    const b = provisional.bounds;
    return {
      minX: Math.min(box.minX, b.minX / scale),
      maxX: Math.max(box.maxX, b.maxX / scale),
      minY: Math.min(box.minY, -b.maxY / scale),
      maxY: Math.max(box.maxY, -b.minY / scale),
      gap: (0.8 * provisional.textHeight) / scale
    };
  }

  function stableSort(items, key) {
    return items
      .map((item, order) => ({ item, order, key: key(item) }))
      .sort((p, q) => p.key - q.key || p.order - q.order)
      .map((entry) => entry.item);
  }

  function rowsOf(indices, boxes) {
    const rows = [];
    let span = null;
    for (const i of stableSort(indices, (k) => boxes[k].minY + boxes[k].maxY)) {
      const box = boxes[i];
      if (span) {
        const overlap = Math.min(span.maxY, box.maxY) - Math.max(span.minY, box.minY);
        const smaller = Math.min(Math.max(box.maxY - box.minY, 1e-6), Math.max(span.maxY - span.minY, 1e-6));
        if (overlap >= 0.25 * smaller) {
          rows[rows.length - 1].push(i);
          span.minY = Math.min(span.minY, box.minY);
          span.maxY = Math.max(span.maxY, box.maxY);
          continue;
        }
      }
      rows.push([i]);
      span = { minY: box.minY, maxY: box.maxY };
    }
    return rows;
  }

  // Moves views (working boxes in source pixels, y down, changed in place)
  // right within a row and rows down until every annotated extent keeps its
  // gap; answers the total move [x, y] of each view.
  function separateViews(boxes, scale, unit, measured, style) {
    const moves = boxes.map(() => [0, 0]);
    const extent = (i) => annotationBounds(boxes[i], scale, unit, measured, style);
    const move = (i, mx, my) => {
      boxes[i].minX += mx;
      boxes[i].maxX += mx;
      boxes[i].minY += my;
      boxes[i].maxY += my;
      moves[i][0] += mx;
      moves[i][1] += my;
    };
    const rows = rowsOf(boxes.map((_, i) => i), boxes).map((row) => stableSort(row, (i) => boxes[i].minX));
    for (const row of rows) {
      for (let k = 1; k < row.length; k++) {
        const prev = extent(row[k - 1]);
        const curr = extent(row[k]);
        const delta = prev.maxX + Math.max(prev.gap, curr.gap) - curr.minX;
        if (delta > 0) move(row[k], delta, 0);
      }
    }
    for (let r = 1; r < rows.length; r++) {
      const clear = Math.max(...rows[r - 1].map((i) => { const e = extent(i); return e.maxY + e.gap; }));
      const top = Math.min(...rows[r].map((i) => extent(i).minY));
      if (top < clear) for (const i of rows[r]) move(i, 0, clear - top);
    }
    return moves;
  }

  return { format, height, plan, annotationBounds, separateViews };
}

if (typeof module !== 'undefined' && module.exports) module.exports = { createVeltoDimensionLines: createVeltoDimensionLines };
else if (typeof self !== 'undefined') self.VeltoDimensionLines = createVeltoDimensionLines(self.VeltoGeometry);
