#!/usr/bin/env node
// Scores the committed scene set and prints the per-family report.
// Usage: node tests/engine/harness/run-scorer.js [--golden] [--out file] [family...]
//   --golden rewrites tests/engine/scenes/golden-report.json from this run.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { buildEngine } = require('./engine.js');
const { scoreScene, familyReport } = require('./score.js');
const { allScenes } = require('../scenes/catalog.js');

const GOLDEN = path.join(__dirname, '..', 'scenes', 'golden-report.json');

// Marks for clean scenes with strokes of 2 to 5 px.
const MARKS = { meanDistance: 0.25, maskedHausdorff: 1, typeRecovery: 0.95, spuriousPaths: 0 };

// Why a clean family cannot reach a mark under the engine's own rules, with
// the figures that reason accounts for: the masked Hausdorff distance it
// allows and the one left once corner neighbourhoods are masked as well.
// A family over a mark without an entry here is a regression, never an
// exception to record.
const EXCEPTIONS = {
  polylines: {
    maskedHausdorff: 3.61,
    maskedCornersHausdorff: 1.16,
    reason: 'Thinning cuts polyline corners: a thick stroke\'s skeleton rounds a right angle and retreats from an acute apex by about (w/2)/sin(angle/2); denoising keeps the corner but not the cut, and bevel collapse only removes bevels under 2.5 px. Corner neighbourhoods are masked in the separate maskedCorners figures.'
  }
};
// How far a measured figure may pass a stated one (rounding, platform maths).
const SLACK = 0.05;

// Measured behaviour the rules imply outside the marks.
const NOTES = {
  junctions: 'Crossings at moderate angles thin into two junctions more than 2 x scale cells apart, which the walk does not merge; their arms end at separate points holding three ends each, so stitching cannot join them across (fragmentation above 1). T junctions join their straight arms through an anchor.',
  specks: 'At scale 2 the mask is interpolated from the grey image inside the view boxes, so specks of 2 to 3 pixels inside a view survive as tiny paths (spuriousPaths); at scale 1 they are dropped with the cleaned mask.',
  lines: 'Thinning eats into stroke ends, most on diagonals (endGap); end neighbourhoods of 2w + 4 px are masked.',
  arcs: 'As for lines: arc ends retreat under thinning (endGap).',
  'gap-bridgeable': 'The 8 px largest gap is measured between skeleton ends, which thinning pulls back by about w/2 + 1.5 px each: a faint break is bridged in strokes of 2 to 4 px when the white-free break is 2 to 3 px, never in 5 px strokes (a 1 px break already leaves 9 px between the ends).'
};

// `onDxf` (optional) sees every DXF text the pipeline writes.
function runScorer(families, onDxf) {
  const components = buildEngine();
  const scenes = allScenes().filter((s) => !families || !families.length || families.includes(s.family));
  const results = scenes.map((s) => scoreScene(components, s, onDxf));
  return { scenes, results, report: familyReport(results) };
}

function maskedHausdorff(family) {
  return Math.max(family.outputToTruthMasked.max, family.truthToOutputMasked.max);
}

function maskedCornersHausdorff(family) {
  return Math.max(family.outputToTruthMaskedCorners.max, family.truthToOutputMaskedCorners.max);
}

// What keeps the clean families' figures from standing: a family over the
// mark without a stated reason, or beyond the figures its reason accounts for.
function exceptionProblems(report, cleanFamilies) {
  const problems = [];
  for (const f of cleanFamilies) {
    const measured = maskedHausdorff(report[f]);
    const stated = EXCEPTIONS[f];
    if (!stated) {
      if (measured > MARKS.maskedHausdorff) problems.push(`${f}: masked Hausdorff ${measured} px over the mark of ${MARKS.maskedHausdorff} px, and no reason is stated`);
      continue;
    }
    if (measured > stated.maskedHausdorff + SLACK) problems.push(`${f}: masked Hausdorff ${measured} px over the ${stated.maskedHausdorff} px its reason accounts for`);
    const corners = maskedCornersHausdorff(report[f]);
    if (corners > stated.maskedCornersHausdorff + SLACK) problems.push(`${f}: ${corners} px with corners masked, over the ${stated.maskedCornersHausdorff} px its reason accounts for`);
  }
  return problems;
}

function golden(report, scenes) {
  const clean = [...new Set(scenes.filter((s) => s.clean).map((s) => s.family))];
  const problems = exceptionProblems(report, clean);
  if (problems.length) throw new Error(`golden report not written:\n${problems.join('\n')}`);
  const exceptions = {};
  for (const f of clean) {
    const measured = maskedHausdorff(report[f]);
    if (measured > MARKS.maskedHausdorff) exceptions[f] = { maskedHausdorff: measured, reason: EXCEPTIONS[f].reason };
  }
  return { marks: MARKS, cleanFamilies: clean, exceptions, notes: NOTES, families: report };
}

if (require.main === module) {
  const args = process.argv.slice(2);
  const writeGolden = args.includes('--golden');
  const outAt = args.indexOf('--out');
  const out = outAt >= 0 ? args[outAt + 1] : path.join(__dirname, '..', '..', '..', 'test-output', 'scorer-report.json');
  const families = args.filter((a, i) => !a.startsWith('--') && (outAt < 0 || i !== outAt + 1));
  const started = Date.now();
  const { scenes, results, report } = runScorer(families);
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.writeFileSync(out, JSON.stringify({ report, results }, null, 2));
  if (writeGolden) fs.writeFileSync(GOLDEN, JSON.stringify(golden(report, scenes), null, 2) + '\n');
  console.log(JSON.stringify(report, null, 1));
  console.log(`scored ${results.length} scenes in ${Date.now() - started} ms -> ${out}${writeGolden ? ` and ${GOLDEN}` : ''}`);
}

module.exports = { runScorer, maskedHausdorff, maskedCornersHausdorff, exceptionProblems, MARKS, EXCEPTIONS, SLACK, GOLDEN };
