// The committed scene set: every scene is made from a seed, so the images are
// rebuilt identically on every run instead of being stored.
'use strict';
const { random } = require('../harness/render.js');

const W = 360, H = 280, MARGIN = 8;

// Every scene sits inside a sheet frame, so small shapes belong to one view.
function frame(width = W, height = H) {
  return { type: 'polyline', closed: true, width: 2, points: [[MARGIN, MARGIN], [width - 1 - MARGIN, MARGIN], [width - 1 - MARGIN, height - 1 - MARGIN], [MARGIN, height - 1 - MARGIN]] };
}

function between(rand, lo, hi) { return lo + (hi - lo) * rand(); }

// Cells of a cols x rows layout inside the frame: [centreX, centreY, half-size].
function cells(cols, rows, width = W, height = H) {
  const inner = 18, cw = (width - 2 * inner) / cols, ch = (height - 2 * inner) / rows, out = [];
  for (let r = 0; r < rows; r++) for (let c = 0; c < cols; c++) out.push([inner + (c + 0.5) * cw, inner + (r + 0.5) * ch, Math.min(cw, ch) / 2 - 6]);
  return out;
}

function scene(family, index, build, extra = {}) {
  const seed = 1000 * (family.length + 7) + index * 7919 + family.charCodeAt(0);
  const rand = random(seed);
  const strokeWidth = 2 + (index % 4);
  const shapes = build(rand, strokeWidth);
  return Object.assign({ id: `${family}-${index}`, family, seed, width: W, height: H, strokeWidth, shapes: [frame()].concat(shapes), clean: true }, extra);
}

function typed(shape) { return Object.assign(shape, { typed: true }); }

const FAMILIES = {
  lines: (i) => scene('lines', i, (rand) => cells(2, 2).map(([cx, cy, r]) => {
    let a;
    do { a = between(rand, 0, Math.PI); } while (Math.abs(Math.sin(2 * a)) < 0.2 && Math.abs(Math.sin(2 * a)) > 0);
    if (i % 3 === 0 && rand() < 0.5) a = rand() < 0.5 ? 0 : Math.PI / 2;
    const len = between(rand, 0.6, 1) * r;
    return typed({ type: 'line', a: [cx - len * Math.cos(a), cy - len * Math.sin(a)], b: [cx + len * Math.cos(a), cy + len * Math.sin(a)] });
  })),
  circles: (i) => scene('circles', i, (rand) => cells(3, 2).map(([cx, cy, r]) => typed({
    type: 'circle', center: [cx + between(rand, -2, 2), cy + between(rand, -2, 2)], radius: between(rand, 9, r)
  }))),
  ellipses: (i) => scene('ellipses', i, (rand) => cells(2, 2).map(([cx, cy, r]) => {
    const major = between(rand, 22, r);
    return typed({ type: 'ellipse', center: [cx + between(rand, -2, 2), cy + between(rand, -2, 2)], major, minor: major * between(rand, 0.35, 0.75), angle: between(rand, 0, Math.PI) });
  })),
  arcs: (i) => scene('arcs', i, (rand) => cells(2, 2).map(([cx, cy, r]) => {
    const radius = between(rand, 18, r), sweep = between(rand, 50, 300) * Math.PI / 180, start = between(rand, -Math.PI, Math.PI);
    return typed({ type: 'arc', center: [cx, cy], radius, start, end: start + (rand() < 0.5 ? sweep : -sweep) });
  })),
  cubics: (i) => scene('cubics', i, (rand) => cells(2, 1).map(([cx, cy, r]) => {
    const s = r * 0.9, j = () => between(rand, -0.2, 0.2) * s;
    return { type: 'cubic', points: [[cx - s, cy + j()], [cx - s / 3 + j(), cy - s + j()], [cx + s / 3 + j(), cy + s + j()], [cx + s, cy + j()]] };
  })),
  polylines: (i) => scene('polylines', i, (rand) => cells(2, 2).map(([cx, cy, r], k) => {
    const s = r * 0.85;
    if (k === 3) return { type: 'polyline', closed: true, points: [[cx - s, cy - s * 0.6], [cx + s, cy - s * 0.6], [cx + s, cy + s * 0.6], [cx - s, cy + s * 0.6]] };
    if ((i + k) % 3 === 0) return { type: 'polyline', closed: true, points: [[cx - s, cy + s * 0.7], [cx + s, cy + s * 0.7], [cx + between(rand, -s / 2, s / 2), cy - s * 0.8]] };
    if ((i + k) % 3 === 1) return { type: 'polyline', closed: false, points: [[cx - s, cy - s], [cx - s, cy + s], [cx + s, cy + s]] };
    return { type: 'polyline', closed: false, points: [[cx - s, cy + s / 2], [cx - s / 3, cy - s / 2], [cx + s / 3, cy + s / 2], [cx + s, cy - s / 2]] };
  })),
  junctions: (i) => scene('junctions', i, (rand) => cells(2, 1).flatMap(([cx, cy, r], k) => {
    const s = r * 0.85;
    if ((i + k) % 2 === 0) return [{ type: 'line', a: [cx - s, cy - s / 2], b: [cx + s, cy - s / 2] }, { type: 'line', a: [cx, cy - s / 2], b: [cx, cy + s] }];
    return [{ type: 'line', a: [cx - s, cy - s * 0.6], b: [cx + s, cy + s * 0.6] }, { type: 'line', a: [cx - s, cy + s * 0.6], b: [cx + s, cy - s * 0.6] }];
  })),
  // Degraded scenes: not held to the clean marks, but checked for their own effect.
  blur: (i) => scene('blur', i, (rand) => cells(2, 2).map(([cx, cy, r]) => typed({ type: 'circle', center: [cx, cy], radius: between(rand, 12, r) })),
    { clean: false, degrade: { blur: 0.8 } }),
  noise: (i) => scene('noise', i, (rand) => cells(2, 2).map(([cx, cy, r]) => typed({ type: 'circle', center: [cx, cy], radius: between(rand, 12, r) })),
    { clean: false, degrade: { noise: 10 } }),
  specks: (i) => scene('specks', i, (rand) => cells(2, 1).map(([cx, cy, r]) => typed({ type: 'circle', center: [cx, cy], radius: between(rand, 20, r) })),
    { clean: false, degrade: { specks: 40 } }),
  'gap-bridgeable': (i) => scene('gap-bridgeable', i, (rand) => [
    { type: 'line', a: [40, 100 + 20 * i], b: [320, 100 + 20 * i], gaps: [{ at: between(rand, 0.3, 0.7), length: [4, 5, 6, 6][i], level: 0.35 }] }
  ], { clean: false, expect: { joined: i < 3 } }), // at 5 px even a 1 px break leaves skeleton ends 9 px apart
  'gap-unbridgeable': (i) => scene('gap-unbridgeable', i, (rand) => [
    { type: 'line', a: [40, 100 + 20 * i], b: [320, 100 + 20 * i], gaps: [{ at: between(rand, 0.3, 0.7), length: 4 + 2 * i, level: 0 }] }
  ], { clean: false, expect: { joined: false } }),
  faint: (i) => scene('faint', i, (rand) => [typed({ type: 'circle', center: [120, 140], radius: 60 })],
    { clean: false, degrade: { faint: [{ type: 'line', a: [230, 60 + 30 * i], b: [330, 60 + 30 * i], level: i % 2 ? 0.16 : 0.41 }] }, expect: { faintWarning: i % 2 === 0 } }),
  // Bundles of thin parallel curves: crowded cells where refinement re-centres pieces.
  crowded: (i) => scene('crowded', i, (rand) => {
    // Ends 3.5 to 4.25 px apart start and stop inside one 16 px cell column,
    // placed so that two of those cells crowd.
    const spacing = 3.5 + 0.25 * i, width = 1.75, y = [94, 100, 92, 108][i], out = [];
    for (let k = 0; k < 8; k++) {
      const d = k * spacing;
      out.push({ type: 'cubic', width, points: [[34, y + d], [130, y - 70 + d], [200, y + 90 + d], [301, y + 20 + d]] });
    }
    return out;
  }, { clean: false, expect: { crowded: true } }),
  snapping: (i) => scene('snapping', i, (rand) => [
    { type: 'line', a: [40, 120], b: [320, 120 + 0.3 + 0.1 * i] },
    { type: 'line', a: [180 + 0.2 * i, 150], b: [180, 260] }
  ], { clean: false, expect: { ortho: true } })
};

// Front-view silhouettes of catalogue objects, with and without a telling file name.
function sheet(id, index, name, archetypeId, shapes, width = 420, height = 320) {
  return { id: `sheet-${id}-${index}`, family: 'sheets', seed: 4242 + index, width, height, strokeWidth: 3, shapes, name, expect: { archetypeId } };
}

function chair(x, y, s) {
  return [
    { type: 'polyline', closed: false, points: [[x, y], [x, y + 1.6 * s]] },
    { type: 'polyline', closed: false, points: [[x, y + 0.95 * s], [x + s, y + 0.95 * s], [x + s, y + 1.6 * s]] },
    { type: 'line', a: [x + 0.12 * s, y + 1.05 * s], b: [x + 0.12 * s, y + 1.6 * s] },
    { type: 'line', a: [x + 0.88 * s, y + 1.05 * s], b: [x + 0.88 * s, y + 1.6 * s] }
  ];
}

function table(x, y, w, h) {
  return [
    { type: 'polyline', closed: true, points: [[x, y], [x + w, y], [x + w, y + 0.1 * h], [x, y + 0.1 * h]] },
    { type: 'line', a: [x + 0.06 * w, y + 0.1 * h], b: [x + 0.06 * w, y + h] },
    { type: 'line', a: [x + 0.94 * w, y + 0.1 * h], b: [x + 0.94 * w, y + h] }
  ];
}

function sofa(x, y, w, h) {
  return [
    { type: 'polyline', closed: true, points: [[x, y + 0.25 * h], [x + w, y + 0.25 * h], [x + w, y + 0.9 * h], [x, y + 0.9 * h]] },
    { type: 'polyline', closed: false, points: [[x + 0.1 * w, y + 0.25 * h], [x + 0.1 * w, y], [x + 0.9 * w, y], [x + 0.9 * w, y + 0.25 * h]] },
    { type: 'line', a: [x, y + 0.55 * h], b: [x + w, y + 0.55 * h] },
    { type: 'line', a: [x + 0.05 * w, y + 0.9 * h], b: [x + 0.05 * w, y + h] },
    { type: 'line', a: [x + 0.95 * w, y + 0.9 * h], b: [x + 0.95 * w, y + h] }
  ];
}

function door(x, y, w, h) {
  return [
    { type: 'polyline', closed: true, points: [[x, y], [x + w, y], [x + w, y + h], [x, y + h]] },
    { type: 'circle', center: [x + 0.85 * w, y + 0.5 * h], radius: 0.05 * w }
  ];
}

const SHEETS = [
  sheet('chair', 0, 'DiningChair_blue.png', 'dining-chair', chair(150, 40, 120)),
  sheet('sofa', 1, 'Sofa_3_seater.png', 'sofa-3-seater', sofa(40, 90, 340, 150)),
  sheet('table', 2, 'dining table.png', 'dining-table-6', table(40, 80, 340, 140)),
  sheet('door', 3, 'front-door.png', 'door-single', door(150, 20, 120, 280)),
  sheet('car', 4, 'my bmw sketch.png', 'car-sedan', [
    { type: 'polyline', closed: true, points: [[20, 200], [60, 150], [140, 120], [280, 120], [360, 160], [400, 200], [400, 240], [20, 240]] },
    { type: 'circle', center: [100, 250], radius: 28 }, { type: 'circle', center: [330, 250], radius: 28 }
  ], 420, 300),
  sheet('unnamed-table', 5, '', 'dining-table-6', table(40, 80, 340, 140))
];

function allScenes(options = {}) {
  const perFamily = options.perFamily || 8;
  const out = [];
  for (const [family, make] of Object.entries(FAMILIES)) {
    const count = ['gap-bridgeable', 'gap-unbridgeable', 'faint', 'crowded', 'snapping'].includes(family) ? 4 : perFamily;
    for (let i = 0; i < count; i++) out.push(make(i));
  }
  return out.concat(SHEETS);
}

module.exports = { allScenes, FAMILIES, SHEETS };
