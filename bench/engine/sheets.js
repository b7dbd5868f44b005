// The benchmark's sheets, sparse and dense, in every size it measures; the
// engine tests pin the DXF written for each of them.
'use strict';
const { random } = require('../../tests/engine/harness/render.js');

const SIZES = [[1024, 768], [2048, 2048], [2121, 2121], [4096, 2048]];

// Sparse: a frame and a few large shapes. Dense: a frame filled with small cells,
// each holding a circle, an arc and a diagonal, tied together by grid lines.
function sheet(width, height, dense) {
  const rand = random(width * 7 + height + (dense ? 1 : 0));
  const shapes = [{ type: 'polyline', closed: true, points: [[10, 10], [width - 11, 10], [width - 11, height - 11], [10, height - 11]] }];
  if (!dense) {
    for (let i = 0; i < 12; i++) {
      const cx = 60 + rand() * (width - 120), cy = 60 + rand() * (height - 120), r = 20 + rand() * Math.min(width, height) / 8;
      shapes.push(i % 2 ? { type: 'circle', center: [cx, cy], radius: r } : { type: 'line', a: [cx - r, cy - r / 2], b: [cx + r, cy + r / 3] });
    }
  } else {
    // Grid lines tie every cell to the frame: one large, crowded view.
    const cell = 64;
    for (let y = 20; y + cell < height - 20; y += cell) shapes.push({ type: 'line', a: [10, y], b: [width - 11, y], width: 2 });
    for (let x = 20; x + cell < width - 20; x += cell) shapes.push({ type: 'line', a: [x, 10], b: [x, height - 11], width: 2 });
    for (let y = 20; y + cell < height - 20; y += cell) {
      for (let x = 20; x + cell < width - 20; x += cell) {
        const cx = x + cell / 2, cy = y + cell / 2;
        shapes.push({ type: 'circle', center: [cx, cy], radius: 14 + 6 * rand() });
        shapes.push({ type: 'line', a: [x + 6, y + cell - 6], b: [x + cell - 6, y + 6] });
        shapes.push({ type: 'arc', center: [cx, cy], radius: 26, start: rand() * 6, end: rand() * 6 + 2 });
      }
    }
  }
  return { width, height, strokeWidth: 3, shapes, seed: 7 };
}

module.exports = { sheet, SIZES };
