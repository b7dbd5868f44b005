// Inputs for running the AutoCAD program's functions: DXF files written by
// the engine in every unit, an older unitless drawing in pixels, settings
// files as the desktop program writes them, and an independent reading of
// DXF facts by the program's rules to compare with.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { buildDxfEngine } = require('../../engine/support/dxf-engine');
const samples = require('../../engine/support/sample-drawings');

const UNITS = { m: { code: 6, metres: 1 }, cm: { code: 5, metres: 0.01 }, mm: { code: 4, metres: 0.001 }, in: { code: 1, metres: 0.0254 } };

// name -> { drawing, view1: [width px, height px] }
const DRAWINGS = {
  small: { make: samples.smallDrawing, view1: [160, 100] },
  multi: { make: samples.multiViewDrawing, view1: [100, 60] }
};

function engineDxf(name, units) {
  return buildDxfEngine().writer.dxf(DRAWINGS[name].make(), { units, includeDimensions: true });
}

// An older drawing: no $INSUNITS, pixels, padded group codes, and the circle
// and arc entities the engine no longer writes.
const LEGACY_PAIRS = [
  [0, 'SECTION'], [2, 'HEADER'], [9, '$ACADVER'], [1, 'AC1009'], [0, 'ENDSEC'],
  [0, 'SECTION'], [2, 'ENTITIES'],
  [0, 'LWPOLYLINE'], [8, 'VIEW_1'], [90, 4], [70, 1], [10, 0], [20, 0], [10, 600], [20, 0], [10, 600], [20, 800], [10, 0], [20, 800],
  [0, 'CIRCLE'], [8, 'VIEW_1'], [10, 300], [20, 400], [40, 100],
  [0, 'ARC'], [8, 'VIEW_1'], [10, 300], [20, 600], [40, 50], [50, 90], [51, 0],
  [0, 'LINE'], [8, 'DIMENSIONS'], [10, 0], [20, -50], [11, 650], [21, -50],
  [0, 'TEXT'], [8, 'DIMENSIONS'], [10, 300], [20, -80], [40, 10], [1, '600'], [11, 900], [21, -80],
  [0, 'ENDSEC'], [0, 'EOF']
];
const legacyDxf = () => LEGACY_PAIRS.map(([code, value]) => `${String(code).padStart(3)}\r\n${value}\r\n`).join('');

// As the desktop program writes desktop-settings.json.
const settingsText = (folder) => JSON.stringify({ folder, shortcut: true, preferredMonitor: null }, null, 2);

// The program's DXF rules, read independently: $INSUNITS, the ranges of
// 10/20 in ENTITIES (all and VIEW_1), and the palette's shapes and extents.
function dxfFacts(text) {
  const lines = text.split(/\r?\n/);
  const facts = { insunits: null, all: range2(), view1: range2(), shapes: 0, extents: range2() };
  let inEntities = false;
  let layer = null;
  let type = null;
  let vertices = 0;
  const endEntity = () => { if ((type === 'LWPOLYLINE' && vertices > 1) || ['LINE', 'CIRCLE', 'ARC'].includes(type)) facts.shapes++; };
  let previous = null;
  for (let k = 0; k + 1 < lines.length; k += 2) {
    const code = Number(lines[k].trim());
    const value = lines[k + 1].trim();
    const after = previous;
    previous = { code, value };
    if (!inEntities) {
      if (after && after.code === 9 && after.value === '$INSUNITS') facts.insunits = Number(value);
      inEntities = code === 2 && value === 'ENTITIES';
      continue;
    }
    if (code === 0) {
      endEntity();
      if (value === 'ENDSEC') break;
      type = value; layer = null; vertices = 0;
      continue;
    }
    if (code === 8) layer = value;
    const axis = { 10: 'x', 20: 'y', 11: 'x', 21: 'y' }[code];
    if (!axis) continue;
    if (code === 10 || code === 20) {
      facts.all[axis].add(Number(value));
      if (layer === 'VIEW_1') facts.view1[axis].add(Number(value));
      if (code === 10) vertices++;
    }
    if (code === 10 || code === 20 || type === 'LINE') facts.extents[axis].add(Number(value));
  }
  return facts;
}

function range2() {
  const range = () => ({ min: Infinity, max: -Infinity, add(v) { this.min = Math.min(this.min, v); this.max = Math.max(this.max, v); }, get span() { return this.max - this.min; } });
  return { x: range(), y: range() };
}

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-plugin-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Windows paths onto a temporary tree: C:\x -> root/C/x, \\host\share -> root/unc/host/share.
function windowsPaths(root) {
  return (p) => {
    const unc = /^\\\\([^\\]+)\\(.*)$/.exec(p);
    if (unc) return path.join(root, 'unc', unc[1], unc[2].replace(/\\/g, '/'));
    const drive = /^([A-Za-z]):(.*)$/.exec(p.replace(/\//g, '\\'));
    if (drive) return path.join(root, drive[1].toUpperCase(), drive[2].replace(/\\/g, '/'));
    return p.replace(/\\/g, '/');
  };
}

module.exports = { UNITS, DRAWINGS, engineDxf, legacyDxf, settingsText, dxfFacts, tempDir, windowsPaths };
