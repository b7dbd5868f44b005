// Drawings of every shape with their dimension lines, the dialogs that show
// one, and what of a shown preview spills out of its area, read inside the
// page (headless Chromium or the program's WebKit view).
'use strict';
const { buildDxfEngine } = require('../engine/support/dxf-engine');
const { drawing, viewBox, estimate } = require('../engine/support/sample-drawings');
const { createVeltoDxfPreview } = require('../../dist/cad/preview-dxf.js');

// One closed outline of w × h pixels at 1 mm a pixel, so its dimension
// labels read "w mm" and "h mm".
function outline(w, h) {
  const paths = [{ layer: 'VIEW_1', closed: true, points: [[10, 10], [10 + w, 10], [10 + w, 10 + h], [10, 10 + h], [10, 10]] }];
  return drawing(w + 20, h + 20, [viewBox(10, 10, 10 + w, 10 + h)], paths, estimate(0.001, { widthM: w / 1000, heightM: h / 1000 }));
}

// [shape, width, height]: a lamp's tall image, its wide twin, a square, and
// the narrowest and flattest a drawing gets before the frame's limits.
const SHAPES = [['tall', 420, 900], ['wide', 900, 420], ['square', 600, 600], ['pole', 80, 1000], ['strip', 1000, 80]];

function drawingShapes() {
  const { geometry, writer } = buildDxfEngine();
  const parser = createVeltoDxfPreview(geometry);
  return SHAPES.map(([shape, w, h]) => ({
    shape,
    preview: parser.parse(writer.dxf(outline(w, h), { units: 'mm', includeDimensions: true })),
  }));
}

// The two dialogs that show a drawing's preview, each with its preview area;
// `show` runs in the page with { preview, name }.
const PREVIEW_DIALOGS = [
  {
    dialog: 'batch',
    area: '.batch-preview-host',
    show: ({ preview, name }) => showBatchDrawings([{ item: { name }, url: null, preview }]),
  },
  {
    dialog: 'result',
    area: '.output-stage',
    show: ({ preview, name }) => showDrawing({ name, preview }, null, null, {}),
  },
];

// Each part of the mounted preview that is not wholly inside the area named
// by `selector`: the frame, and any line or label (as the font draws it)
// that the area or the frame's border would cut off.
function previewSpills(selector) {
  const area = document.querySelector(selector);
  const frame = area && area.querySelector('.output-view');
  if (!frame) return ['no preview in ' + selector];
  const edges = (b) => [b.left, b.top, b.right, b.bottom].map((v) => Math.round(v)).join(',');
  const inside = (b, clip) => b.left >= clip.left - 0.5 && b.right <= clip.right + 0.5 &&
    b.top >= clip.top - 0.5 && b.bottom <= clip.bottom + 0.5;
  const spills = [];
  const areaBox = area.getBoundingClientRect();
  const frameBox = frame.getBoundingClientRect();
  if (!inside(frameBox, areaBox)) spills.push(`frame ${edges(frameBox)} outside the area ${edges(areaBox)}`);
  // What is seen of the drawing: the frame's inside (its borders scale with
  // it while the panel opens), within the area.
  const scale = frameBox.height / frame.offsetHeight;
  const clip = {
    left: Math.max(areaBox.left, frameBox.left + frame.clientLeft * scale),
    top: Math.max(areaBox.top, frameBox.top + frame.clientTop * scale),
    right: Math.min(areaBox.right, frameBox.left + (frame.clientLeft + frame.clientWidth) * scale),
    bottom: Math.min(areaBox.bottom, frameBox.top + (frame.clientTop + frame.clientHeight) * scale),
  };
  frame.querySelectorAll('svg path, svg text').forEach((part) => {
    const box = part.getBoundingClientRect();
    const name = part.tagName === 'text' ? `label "${part.textContent}"` : part.getAttribute('class');
    if (!inside(box, clip)) spills.push(`${name} ${edges(box)} outside ${edges(clip)}`);
  });
  return spills;
}

module.exports = { drawingShapes, PREVIEW_DIALOGS, previewSpills };
