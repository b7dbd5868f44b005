// Scorer: converts rendered scenes through the whole pipeline (trace,
// refinement, clean-up, DXF) and measures the geometry read back from the
// DXF against the truth: distances both ways (plain and with junction/end
// neighbourhoods masked), fragmentation and spurious paths; primitive type
// recovery and parameter errors from the final drawing's paths; and the size
// estimate against the intended catalogue entry.
'use strict';
const { renderScene } = require('./render.js');
const { convert } = require('./engine.js');
const { dxfGeometry } = require('./dxf-geometry.js');

// The DXF options of a conversion as the page sends them by default.
const DXF_OPTIONS = { units: 'mm', includeDimensions: true };

const TYPE_OF = { line: 'LINE', circle: 'CIRCLE', ellipse: 'ELLIPSE', arc: 'ARC' };

// ---- nearest-segment index ----------------------------------------------------
class SegmentIndex {
  constructor(polylines, cell = 8) {
    this.cell = cell;
    this.grid = new Map();
    this.segments = [];
    polylines.forEach((pts, owner) => {
      for (let i = 1; i < pts.length; i++) this.add(pts[i - 1], pts[i], owner);
      if (pts.length === 1) this.add(pts[0], pts[0], owner);
    });
  }
  add(a, b, owner) {
    const id = this.segments.length, c = this.cell;
    this.segments.push([a, b, owner]);
    for (let gx = Math.floor(Math.min(a[0], b[0]) / c); gx <= Math.floor(Math.max(a[0], b[0]) / c); gx++) {
      for (let gy = Math.floor(Math.min(a[1], b[1]) / c); gy <= Math.floor(Math.max(a[1], b[1]) / c); gy++) {
        const key = gx + ',' + gy;
        if (!this.grid.has(key)) this.grid.set(key, []);
        this.grid.get(key).push(id);
      }
    }
  }
  static distance(p, a, b) {
    const dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
    let t = l2 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
  }
  // Nearest distance (and owner) from p; exact within one cell, brute force beyond
  // unless a limit within one cell says that farther answers do not matter.
  nearest(p, limit) {
    const c = this.cell, gx = Math.floor(p[0] / c), gy = Math.floor(p[1] / c);
    let best = Infinity, owner = -1;
    for (let dx = -1; dx <= 1; dx++) {
      for (let dy = -1; dy <= 1; dy++) {
        for (const id of this.grid.get((gx + dx) + ',' + (gy + dy)) || []) {
          const s = this.segments[id];
          const d = SegmentIndex.distance(p, s[0], s[1]);
          if (d < best) { best = d; owner = s[2]; }
        }
      }
    }
    if (best <= c || (limit !== undefined && limit <= c)) return { d: best, owner };
    for (const s of this.segments) {
      const d = SegmentIndex.distance(p, s[0], s[1]);
      if (d < best) { best = d; owner = s[2]; }
    }
    return { d: best, owner };
  }
}

// ---- figures -------------------------------------------------------------------
function summary(values) {
  if (!values.length) return { mean: 0, p95: 0, max: 0, count: 0 };
  const sorted = Float64Array.from(values).sort();
  let sum = 0;
  for (const v of sorted) sum += v;
  return { mean: sum / sorted.length, p95: sorted[Math.min(sorted.length - 1, Math.floor(0.95 * sorted.length))], max: sorted[sorted.length - 1], count: sorted.length };
}

// Neighbourhoods where thinning legitimately bends a centre line: open ends
// (thinning eats into stroke ends), places where strokes meet, and, kept
// apart, the corners of polylines.
function endRadius(w) { return 2 * w + 4; }
function junctionRadius(w) { return 1.5 * w + 2; }

function maskAreas(truth) {
  const ends = [], junctions = [], corners = [];
  truth.forEach((t) => {
    if (!t.closed) {
      ends.push({ p: t.samples[0], r: endRadius(t.strokeWidth) });
      ends.push({ p: t.samples[t.samples.length - 1], r: endRadius(t.strokeWidth) });
    }
    if (t.shape.type === 'polyline' && t.whole) {
      const pts = t.shape.points;
      pts.forEach((p, i) => {
        if (t.shape.closed || (i > 0 && i < pts.length - 1)) corners.push({ p, r: endRadius(t.strokeWidth) });
      });
    }
  });
  for (let i = 0; i < truth.length; i++) {
    const index = new SegmentIndex([truth[i].samples]);
    for (let j = 0; j < truth.length; j++) {
      if (i === j || truth[i].shape === truth[j].shape) continue;
      const reach = (truth[i].strokeWidth + truth[j].strokeWidth) / 2 + 1;
      const r = junctionRadius(Math.max(truth[i].strokeWidth, truth[j].strokeWidth));
      let last = null;
      for (const p of truth[j].samples) {
        if (index.nearest(p, reach).d > reach) continue;
        if (!last || Math.hypot(p[0] - last[0], p[1] - last[1]) > 1) { junctions.push({ p, r }); last = p; }
      }
    }
  }
  return { ends, junctions, corners };
}

// Discs found through a bucket grid.
class DiscIndex {
  constructor(discs, cell = 16) {
    this.cell = cell;
    this.grid = new Map();
    for (const d of discs) {
      for (let gx = Math.floor((d.p[0] - d.r) / cell); gx <= Math.floor((d.p[0] + d.r) / cell); gx++) {
        for (let gy = Math.floor((d.p[1] - d.r) / cell); gy <= Math.floor((d.p[1] + d.r) / cell); gy++) {
          const key = gx + ',' + gy;
          if (!this.grid.has(key)) this.grid.set(key, []);
          this.grid.get(key).push(d);
        }
      }
    }
  }
  covers(p) {
    const list = this.grid.get(Math.floor(p[0] / this.cell) + ',' + Math.floor(p[1] / this.cell));
    if (!list) return false;
    for (const d of list) if (Math.hypot(p[0] - d.p[0], p[1] - d.p[1]) <= d.r) return true;
    return false;
  }
}

function angleDiff(a, b, period) {
  let d = (a - b) % period;
  if (d < 0) d += period;
  return Math.min(d, period - d);
}

function parameterErrors(shape, cad) {
  const e = {};
  if (cad.center && shape.center) e.center = Math.hypot(cad.center[0] - shape.center[0], cad.center[1] - shape.center[1]);
  if (shape.type === 'circle' || shape.type === 'arc') e.radius = Math.abs(cad.radius - shape.radius);
  if (shape.type === 'ellipse') {
    e.major = Math.abs(cad.major - shape.major);
    e.minor = Math.abs(cad.minor - shape.minor);
    e.angle = angleDiff(cad.angle, shape.angle || 0, Math.PI);
  }
  if (shape.type === 'arc') {
    const same = Math.max(angleDiff(cad.start, shape.start, 2 * Math.PI), angleDiff(cad.end, shape.end, 2 * Math.PI));
    const reversed = Math.max(angleDiff(cad.start, shape.end, 2 * Math.PI), angleDiff(cad.end, shape.start, 2 * Math.PI));
    e.angle = Math.min(same, reversed);
  }
  if (shape.type === 'line') {
    const same = Math.max(Math.hypot(cad.start[0] - shape.a[0], cad.start[1] - shape.a[1]), Math.hypot(cad.end[0] - shape.b[0], cad.end[1] - shape.b[1]));
    const reversed = Math.max(Math.hypot(cad.start[0] - shape.b[0], cad.start[1] - shape.b[1]), Math.hypot(cad.end[0] - shape.a[0], cad.end[1] - shape.a[1]));
    e.ends = Math.min(same, reversed);
  }
  return e;
}

// The drawing's paths in the order of the DXF's geometry entities: a path
// whose export vertices collapse to one point writes none.
function writtenPaths(components, drawing) {
  return drawing.paths.filter((p) => components.engine.compatibilityVertices(p).length >= 2);
}

// Converts one scene description and measures it; `onDxf` sees each DXF text.
function scoreScene(components, scene, onDxf) {
  const image = renderScene(scene);
  let drawing, dxf;
  try {
    ({ drawing, dxf } = convert(components, { width: image.width, height: image.height, gray: image.gray, name: scene.name || '', ...DXF_OPTIONS }));
  } catch (error) {
    return { id: scene.id, family: scene.family, error: error.code || String(error.message) };
  }
  if (onDxf) onDxf(dxf, scene);
  const written = writtenPaths(components, drawing);
  const readBack = dxfGeometry(components, drawing, dxf);
  if (readBack.length !== written.length) throw new Error(`${scene.id}: ${readBack.length} DXF polylines for ${written.length} paths`);
  const truth = image.truth;
  const outSamples = readBack.map((p) => p.samples);
  const truthIndex = new SegmentIndex(truth.map((t) => t.samples));
  const outIndex = new SegmentIndex(outSamples);
  const areas = maskAreas(truth);
  const masked = new DiscIndex(areas.ends.concat(areas.junctions));
  const maskedCorners = new DiscIndex(areas.ends.concat(areas.junctions, areas.corners));
  const o2t = [], o2tMasked = [], t2o = [], t2oMasked = [], o2tCorners = [], t2oCorners = [];
  const pathFar = outSamples.map(() => 0), pathOwners = outSamples.map(() => new Map());
  outSamples.forEach((samples, k) => {
    for (const p of samples) {
      const hit = truthIndex.nearest(p);
      o2t.push(hit.d);
      if (!masked.covers(p)) o2tMasked.push(hit.d);
      if (!maskedCorners.covers(p)) o2tCorners.push(hit.d);
      if (hit.d > 1.5) pathFar[k]++;
      else pathOwners[k].set(hit.owner, (pathOwners[k].get(hit.owner) || 0) + 1);
    }
  });
  truth.forEach((t) => {
    for (const p of t.samples) {
      const d = outSamples.length ? outIndex.nearest(p).d : Infinity;
      t2o.push(d);
      if (!masked.covers(p)) t2oMasked.push(d);
      if (!maskedCorners.covers(p)) t2oCorners.push(d);
    }
  });
  // How far the traced ends fall short of (or overshoot) the true stroke ends.
  const endGaps = areas.ends.map((e) => (outSamples.length ? outIndex.nearest(e.p).d : Infinity));
  // A path lies on a truth shape when most of its samples are near that shape.
  const spurious = [], matches = truth.map(() => []);
  outSamples.forEach((samples, k) => {
    if (pathFar[k] > 0.5 * samples.length) { spurious.push(k); return; }
    for (const [owner, count] of pathOwners[k]) if (count >= 0.3 * samples.length) matches[owner].push(k);
  });
  const shapes = truth.map((t, i) => {
    const expected = TYPE_OF[t.shape.type];
    const matched = matches[i].map((k) => written[k]);
    const record = { type: t.shape.type, fragments: matched.length, typed: !!t.shape.typed };
    if (expected && t.shape.typed) {
      const cad = matched.length === 1 ? matched[0].cad : null;
      record.expected = expected;
      record.got = matched.length === 1 ? (cad ? cad.type : matched[0].curves ? 'CURVES' : 'POLYLINE') : `${matched.length} paths`;
      record.recovered = !!cad && cad.type === expected;
      if (record.recovered) record.errors = parameterErrors(t.shape, cad);
    }
    return record;
  });
  const result = {
    id: scene.id,
    family: scene.family,
    clean: !!scene.clean,
    strokeWidth: scene.strokeWidth,
    o2t: summary(o2t), o2tMasked: summary(o2tMasked), t2o: summary(t2o), t2oMasked: summary(t2oMasked),
    o2tCorners: summary(o2tCorners), t2oCorners: summary(t2oCorners), endGap: summary(endGaps),
    paths: written.length,
    spurious: spurious.length,
    shapes,
    stats: drawing.stats,
    warnings: drawing.warnings
  };
  if (scene.expect && scene.expect.archetypeId) {
    const entry = components.archetypes.ARCHETYPES.find((a) => a.id === scene.expect.archetypeId);
    result.size = {
      intended: scene.expect.archetypeId,
      got: drawing.dimensions.archetypeId,
      match: drawing.dimensions.archetypeId === scene.expect.archetypeId,
      intendedHeightM: entry ? entry.heightM : null,
      viewHeightM: drawing.dimensions.viewHeightM,
      viewWidthM: drawing.dimensions.viewWidthM,
      view: drawing.dimensions.view,
      metersPerPixel: drawing.dimensions.metersPerPixel
    };
  }
  const lines = drawing.paths.filter((p) => p.cad && p.cad.type === 'LINE');
  result.lines = { total: lines.length, axisAligned: lines.filter((p) => p.cad.start[0] === p.cad.end[0] || p.cad.start[1] === p.cad.end[1]).length };
  if (scene.expect) result.expect = scene.expect;
  return result;
}

function round(v, places = 3) {
  if (!Number.isFinite(v)) return v;
  const f = 10 ** places;
  return Math.round(v * f) / f;
}

// Per-family figures from scene results.
function familyReport(results) {
  const families = new Map();
  for (const r of results) {
    if (!families.has(r.family)) families.set(r.family, []);
    families.get(r.family).push(r);
  }
  const report = {};
  for (const [family, list] of families) {
    const ok = list.filter((r) => !r.error);
    const worst = (key, field) => round(Math.max(0, ...ok.map((r) => r[key][field])));
    const meanOf = (key) => round(ok.reduce((s, r) => s + r[key].mean * r[key].count, 0) / Math.max(1, ok.reduce((s, r) => s + r[key].count, 0)));
    const typed = ok.flatMap((r) => r.shapes.filter((s) => s.expected));
    const byType = {};
    for (const s of typed) {
      const entry = byType[s.expected] || (byType[s.expected] = { total: 0, recovered: 0, misses: [] });
      entry.total++;
      if (s.recovered) entry.recovered++;
      else entry.misses.push(s.got);
    }
    const errors = {};
    for (const s of typed.filter((t) => t.errors)) {
      for (const [k, v] of Object.entries(s.errors)) {
        const e = errors[`${s.expected}.${k}`] || (errors[`${s.expected}.${k}`] = []);
        e.push(v);
      }
    }
    const paramErrors = {};
    for (const [k, v] of Object.entries(errors)) paramErrors[k] = { mean: round(summary(v).mean), max: round(summary(v).max) };
    const shapes = ok.flatMap((r) => r.shapes);
    const sized = ok.filter((r) => r.size);
    report[family] = {
      scenes: list.length,
      failed: list.filter((r) => r.error).map((r) => `${r.id}: ${r.error}`),
      outputToTruth: { mean: meanOf('o2t'), p95: worst('o2t', 'p95'), max: worst('o2t', 'max') },
      truthToOutput: { mean: meanOf('t2o'), p95: worst('t2o', 'p95'), max: worst('t2o', 'max') },
      outputToTruthMasked: { mean: meanOf('o2tMasked'), p95: worst('o2tMasked', 'p95'), max: worst('o2tMasked', 'max') },
      truthToOutputMasked: { mean: meanOf('t2oMasked'), p95: worst('t2oMasked', 'p95'), max: worst('t2oMasked', 'max') },
      outputToTruthMaskedCorners: { mean: meanOf('o2tCorners'), max: worst('o2tCorners', 'max') },
      truthToOutputMaskedCorners: { mean: meanOf('t2oCorners'), max: worst('t2oCorners', 'max') },
      endGap: { mean: meanOf('endGap'), max: worst('endGap', 'max') },
      typeRecovery: Object.fromEntries(Object.entries(byType).map(([k, v]) => [k, { recovered: v.recovered, total: v.total, rate: round(v.recovered / v.total), misses: v.misses }])),
      parameterErrors: paramErrors,
      fragmentation: round(shapes.reduce((s, x) => s + x.fragments, 0) / Math.max(1, shapes.length)),
      missingShapes: shapes.filter((x) => x.fragments === 0).length,
      spuriousPaths: ok.reduce((s, r) => s + r.spurious, 0),
      size: sized.length ? { matched: sized.filter((r) => r.size.match).length, total: sized.length, misses: sized.filter((r) => !r.size.match).map((r) => `${r.id}: ${r.size.got}`) } : undefined
    };
  }
  return report;
}

module.exports = { scoreScene, familyReport, SegmentIndex, summary, DXF_OPTIONS };
