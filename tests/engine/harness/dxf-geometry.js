// Reads the geometry back out of a DXF the engine wrote: every LWPOLYLINE of
// the ENTITIES section with its layer, closed flag and bulges, mapped back
// into the drawing's source pixels (y down) and sampled densely, bulge arcs
// as arcs. The writer scales, stretches and shifts each view by an affine map
// per axis, so each view layer is mapped back by matching its exact box in
// the file to the box of the drawing's export vertices on that layer.
'use strict';

function readPolylines(text) {
  const lines = text.split(/\r?\n/);
  const out = [];
  let section = null, naming = false, entity = null, pendingX = null;
  const finish = () => { if (entity && entity.type === 'LWPOLYLINE') out.push(entity); entity = null; };
  for (let i = 0; i + 1 < lines.length; i += 2) {
    const code = Number(lines[i].trim()), value = lines[i + 1].trim();
    if (code === 0 && value === 'SECTION') { finish(); naming = true; continue; }
    if (naming && code === 2) { section = value; naming = false; continue; }
    if (code === 0 && value === 'ENDSEC') { finish(); section = null; continue; }
    if (section !== 'ENTITIES') continue;
    if (code === 0) { finish(); entity = { type: value, layer: '', closed: false, vertices: [] }; continue; }
    if (!entity || entity.type !== 'LWPOLYLINE') continue;
    if (code === 8) entity.layer = value;
    else if (code === 70) entity.closed = (Number(value) & 1) === 1;
    else if (code === 10) pendingX = Number(value);
    else if (code === 20) { entity.vertices.push([pendingX, Number(value), 0]); pendingX = null; }
    else if (code === 42) entity.vertices[entity.vertices.length - 1][2] = Number(value);
  }
  finish();
  return out;
}

// Points along a bulge polyline in its own (y-up) frame, at most `step` apart.
function sampleBulges(geometry, vertices, closed, step) {
  const out = [];
  const count = closed ? vertices.length : vertices.length - 1;
  out.push(vertices[0].slice(0, 2));
  for (let i = 0; i < count; i++) {
    const a = vertices[i], b = vertices[(i + 1) % vertices.length];
    const arc = geometry.bulgeArc(a, b, a[2]);
    const length = arc ? arc.radius * Math.abs(arc.sweep) : Math.hypot(b[0] - a[0], b[1] - a[1]);
    const n = Math.max(1, Math.ceil(length / step));
    for (let k = 1; k <= n; k++) {
      const f = k / n;
      out.push(arc
        ? [arc.center[0] + arc.radius * Math.cos(arc.start + arc.sweep * f), arc.center[1] + arc.radius * Math.sin(arc.start + arc.sweep * f)]
        : [a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f]);
    }
  }
  return out;
}

function fileBoxes(geometry, polylines) {
  const boxes = {};
  for (const p of polylines) {
    const box = geometry.vertexBounds(p.vertices.map((v) => [v[0], v[1], -v[2]]), p.closed);
    if (!box) continue;
    if (!boxes[p.layer]) boxes[p.layer] = geometry.empty();
    geometry.merge(boxes[p.layer], box);
  }
  return boxes;
}

// Per-axis maps from file units back to source pixels, one per view layer.
function layerMaps(components, drawing, polylines) {
  const { geometry, engine } = components;
  const pixelBoxes = geometry.byLayer(drawing, (p) => engine.compatibilityVertices(p));
  const boxes = fileBoxes(geometry, polylines);
  const maps = {};
  for (const layer of Object.keys(boxes)) {
    const px = pixelBoxes[layer], file = boxes[layer];
    if (!px) continue;
    let kx = (px.maxX - px.minX) / (file.maxX - file.minX);
    let ky = (px.maxY - px.minY) / (file.maxY - file.minY);
    if (!Number.isFinite(kx)) kx = ky;
    if (!Number.isFinite(ky)) ky = kx;
    maps[layer] = (p) => [px.minX + (p[0] - file.minX) * kx, px.minY + (file.maxY - p[1]) * ky];
  }
  return maps;
}

// The drawing's geometry as read back from its DXF: one sample list per
// geometry polyline (annotation layers left out), in file order, in pixels.
function dxfGeometry(components, drawing, text, step = 0.25) {
  const polylines = readPolylines(text).filter((p) => p.layer.startsWith('VIEW_'));
  const maps = layerMaps(components, drawing, polylines);
  return polylines.map((p) => {
    const map = maps[p.layer];
    const fileStep = step / Math.max(1e-12, Math.abs(map([1, 0])[0] - map([0, 0])[0]) || 1);
    return { layer: p.layer, closed: p.closed, samples: sampleBulges(components.geometry, p.vertices, p.closed, fileStep).map(map) };
  });
}

module.exports = { readPolylines, dxfGeometry };
