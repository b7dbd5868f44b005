// Deterministic ground-truth renderer: draws known lines, polylines, circles,
// arcs, ellipses and cubics as anti-aliased strokes of a chosen width, with
// optional seeded degradations, and answers the grey image and its truth.
'use strict';

// Seeded generator (mulberry32); the same seed always gives the same scene.
function random(seed) {
  let a = seed >>> 0;
  return function next() {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function gaussian(rand) {
  const u = Math.max(rand(), 1e-12), v = rand();
  return Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * v);
}

// Dense centre-line samples of a shape (spacing at most `step` px).
function sampleShape(shape, step = 0.25) {
  const out = [];
  const polar = (c, rx, ry, rot, t) => {
    const u = rx * Math.cos(t), v = ry * Math.sin(t);
    return [c[0] + u * Math.cos(rot) - v * Math.sin(rot), c[1] + u * Math.sin(rot) + v * Math.cos(rot)];
  };
  const curve = (from, to, radius, fn) => {
    const count = Math.max(8, Math.ceil(Math.abs(to - from) * radius / step));
    for (let i = 0; i <= count; i++) out.push(fn(from + (to - from) * i / count));
  };
  switch (shape.type) {
    case 'line':
    case 'polyline': {
      const pts = shape.type === 'line' ? [shape.a, shape.b] : shape.points.concat(shape.closed ? [shape.points[0]] : []);
      for (let i = 1; i < pts.length; i++) {
        const a = pts[i - 1], b = pts[i], n = Math.max(1, Math.ceil(Math.hypot(b[0] - a[0], b[1] - a[1]) / step));
        for (let k = i === 1 ? 0 : 1; k <= n; k++) out.push([a[0] + (b[0] - a[0]) * k / n, a[1] + (b[1] - a[1]) * k / n]);
      }
      break;
    }
    case 'circle':
      curve(0, 2 * Math.PI, shape.radius, (t) => polar(shape.center, shape.radius, shape.radius, 0, t));
      break;
    case 'arc':
      curve(shape.start, shape.end, shape.radius, (t) => polar(shape.center, shape.radius, shape.radius, 0, t));
      break;
    case 'ellipse':
      curve(0, 2 * Math.PI, shape.major, (t) => polar(shape.center, shape.major, shape.minor, shape.angle || 0, t));
      break;
    case 'cubic': {
      const [p0, c1, c2, p3] = shape.points;
      let length = 0;
      for (let i = 1; i < 4; i++) length += Math.hypot(shape.points[i][0] - shape.points[i - 1][0], shape.points[i][1] - shape.points[i - 1][1]);
      const n = Math.max(8, Math.ceil(length / step));
      for (let i = 0; i <= n; i++) {
        const t = i / n, u = 1 - t;
        out.push([u * u * u * p0[0] + 3 * u * u * t * c1[0] + 3 * u * t * t * c2[0] + t * t * t * p3[0],
          u * u * u * p0[1] + 3 * u * u * t * c1[1] + 3 * u * t * t * c2[1] + t * t * t * p3[1]]);
      }
      break;
    }
    default:
      throw new Error(`unknown shape type ${shape.type}`);
  }
  return out;
}

function isClosedShape(shape) {
  return shape.type === 'circle' || shape.type === 'ellipse' || (shape.type === 'polyline' && !!shape.closed);
}

// Darkness 0..1 of each pixel: the max over segments of stroke coverage times strength.
// Coverage of a pixel at distance d from the centre line of a stroke of width w is
// the box-filtered edge clamp(w/2 - d + 0.5, 0, 1).
function paintStroke(dark, width, height, samples, strokeWidth, strengthAt) {
  const half = strokeWidth / 2, reach = half + 1;
  for (let i = 1; i < samples.length; i++) {
    const a = samples[i - 1], b = samples[i], strength = strengthAt(i);
    if (strength <= 0) continue;
    const x0 = Math.max(0, Math.floor(Math.min(a[0], b[0]) - reach)), x1 = Math.min(width - 1, Math.ceil(Math.max(a[0], b[0]) + reach));
    const y0 = Math.max(0, Math.floor(Math.min(a[1], b[1]) - reach)), y1 = Math.min(height - 1, Math.ceil(Math.max(a[1], b[1]) + reach));
    const dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
    for (let y = y0; y <= y1; y++) {
      for (let x = x0; x <= x1; x++) {
        let t = l2 ? ((x - a[0]) * dx + (y - a[1]) * dy) / l2 : 0;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const d = Math.hypot(x - a[0] - t * dx, y - a[1] - t * dy);
        const cover = Math.min(1, Math.max(0, half - d + 0.5)) * strength;
        const k = y * width + x;
        if (cover > dark[k]) dark[k] = cover;
      }
    }
  }
}

// Gap intervals as fractions along a shape's samples: strength there is `level`.
function strengthFunction(samples, gaps) {
  if (!gaps || !gaps.length) return () => 1;
  const cum = [0];
  for (let i = 1; i < samples.length; i++) cum.push(cum[i - 1] + Math.hypot(samples[i][0] - samples[i - 1][0], samples[i][1] - samples[i - 1][1]));
  const total = cum[cum.length - 1];
  return (i) => {
    const mid = (cum[i - 1] + cum[i]) / 2;
    for (const gap of gaps) {
      const from = gap.at * total - gap.length / 2, to = gap.at * total + gap.length / 2;
      if (mid >= from && mid <= to) return gap.level;
    }
    return 1;
  };
}

// Runs of samples that are drawn at all: a white gap leaves nothing to trace.
function visiblePieces(samples, strength) {
  const pieces = [];
  let current = [samples[0]];
  for (let i = 1; i < samples.length; i++) {
    if (strength(i) > 0) { current.push(samples[i]); continue; }
    if (current.length > 1) pieces.push(current);
    current = [samples[i]];
  }
  if (current.length > 1) pieces.push(current);
  return pieces;
}

function blur(dark, width, height, sigma) {
  const radius = Math.ceil(3 * sigma), kernel = [];
  let sum = 0;
  for (let k = -radius; k <= radius; k++) { kernel.push(Math.exp(-k * k / (2 * sigma * sigma))); sum += kernel[kernel.length - 1]; }
  const tmp = new Float32Array(dark.length);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      let acc = 0;
      for (let k = -radius; k <= radius; k++) acc += dark[y * width + Math.min(width - 1, Math.max(0, x + k))] * kernel[k + radius];
      tmp[y * width + x] = acc / sum;
    }
  }
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      let acc = 0;
      for (let k = -radius; k <= radius; k++) acc += tmp[Math.min(height - 1, Math.max(0, y + k)) * width + x] * kernel[k + radius];
      dark[y * width + x] = acc / sum;
    }
  }
}

function clearAround(dark, width, x, y, r) {
  for (let dy = -r; dy <= r; dy++) for (let dx = -r; dx <= r; dx++) if (dark[(y + dy) * width + x + dx] > 0) return false;
  return true;
}

// Renders a scene description into { gray, width, height, truth }.
function renderScene(scene) {
  const { width, height } = scene;
  const deg = scene.degrade || {};
  const rand = random(scene.seed || 1);
  const dark = new Float32Array(width * height);
  const truth = [];
  for (const shape of scene.shapes) {
    const samples = sampleShape(shape);
    const strokeWidth = shape.width || scene.strokeWidth || 2;
    const strength = strengthFunction(samples, shape.gaps);
    paintStroke(dark, width, height, samples, strokeWidth, strength);
    const pieces = visiblePieces(samples, strength);
    const whole = pieces.length === 1 && pieces[0].length === samples.length;
    for (const piece of pieces) truth.push({ shape, samples: piece, closed: whole && isClosedShape(shape), strokeWidth, whole });
  }
  // Faint marks never become geometry: they are kept apart from the truth.
  for (const mark of deg.faint || []) {
    const samples = sampleShape(mark);
    paintStroke(dark, width, height, samples, mark.width || 2, () => mark.level);
  }
  if (deg.blur) blur(dark, width, height, deg.blur);
  // Specks of 1 to 3 pixels, each placed clear of every stroke.
  for (let s = 0; s < (deg.specks || 0); s++) {
    for (let attempt = 0; attempt < 50; attempt++) {
      const x = 4 + Math.floor(rand() * (width - 10)), y = 4 + Math.floor(rand() * (height - 10)), size = 1 + Math.floor(rand() * 3);
      if (!clearAround(dark, width, x, y, 4)) continue;
      const cells = [[0, 0], [1, 0], [0, 1]].slice(0, size);
      for (const [dx, dy] of cells) dark[(y + dy) * width + x + dx] = 1;
      break;
    }
  }
  const gray = new Uint8Array(width * height);
  for (let i = 0; i < gray.length; i++) {
    let g = 255 * (1 - dark[i]);
    if (deg.noise) g += deg.noise * gaussian(rand);
    gray[i] = Math.max(0, Math.min(255, Math.round(g)));
  }
  return { width, height, gray, truth, name: scene.name || '' };
}

module.exports = { renderScene, sampleShape, random, isClosedShape };
