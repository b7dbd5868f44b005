'use strict';
// Converts the committed scene set through the whole pipeline, scores the
// geometry read back from each DXF and holds it to the marks and the golden
// report; every DXF is held to the lint, ezdxf and the native check.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runScorer, maskedHausdorff, maskedCornersHausdorff, exceptionProblems, MARKS, EXCEPTIONS, SLACK } = require('./harness/run-scorer.js');
const { DXF_OPTIONS } = require('./harness/score.js');
const { renderScene } = require('./harness/render.js');
const { readPolylines } = require('./harness/dxf-geometry.js');
const { createVeltoArchetypes } = require('./harness/engine.js');
const { createDxfChecks } = require('./support/dxf-check');
const golden = require('./scenes/golden-report.json');

const checks = createDxfChecks('velto-scorer-');
const lintProblems = [];
const sizedFiles = new Map();
const { scenes, results, report } = runScorer(undefined, (dxf, scene) => {
  for (const problem of checks.check(dxf, { units: DXF_OPTIONS.units, name: scene.id })) lintProblems.push(`${scene.id}: ${problem}`);
  if (scene.expect && scene.expect.archetypeId) sizedFiles.set(scene.id, dxf);
});
const byFamily = (family) => results.filter((r) => r.family === family);

test('clean scenes meet the marks', () => {
  for (const family of golden.cleanFamilies) {
    const f = report[family];
    assert.deepEqual(f.failed, [], family);
    assert.ok(f.outputToTruth.mean <= MARKS.meanDistance, `${family} output-to-truth mean ${f.outputToTruth.mean}`);
    assert.ok(f.truthToOutput.mean <= MARKS.meanDistance, `${family} truth-to-output mean ${f.truthToOutput.mean}`);
    assert.equal(f.spuriousPaths, MARKS.spuriousPaths, `${family} spurious paths`);
    assert.equal(f.missingShapes, 0, `${family} missing shapes`);
  }
  // Over the masked Hausdorff mark only with a stated reason, and only as far as it accounts for.
  assert.deepEqual(exceptionProblems(report, golden.cleanFamilies), []);
});

test('the golden report records exceptions only with their stated reasons', () => {
  for (const [family, recorded] of Object.entries(golden.exceptions)) {
    assert.ok(EXCEPTIONS[family], `${family}: exception "${recorded.reason}" has no stated reason`);
    assert.equal(recorded.reason, EXCEPTIONS[family].reason, family);
    assert.ok(recorded.maskedHausdorff <= EXCEPTIONS[family].maskedHausdorff + SLACK, `${family}: recorded ${recorded.maskedHausdorff} px`);
  }
});

test('polylines miss the mark only at their corners', () => {
  // Corner cuts reach 3.61 px; with corner neighbourhoods masked 1.16 px is left.
  assert.deepEqual([EXCEPTIONS.polylines.maskedHausdorff, EXCEPTIONS.polylines.maskedCornersHausdorff], [3.61, 1.16]);
  const f = report.polylines;
  assert.ok(maskedHausdorff(f) <= 3.61 + SLACK, `masked Hausdorff ${maskedHausdorff(f)}`);
  assert.ok(maskedCornersHausdorff(f) <= 1.16 + SLACK, `with corners masked ${maskedCornersHausdorff(f)}`);
});

test('circles, ellipses and arcs are recovered as primitives', () => {
  for (const [family, type] of [['circles', 'CIRCLE'], ['ellipses', 'ELLIPSE'], ['arcs', 'ARC'], ['lines', 'LINE'], ['blur', 'CIRCLE'], ['noise', 'CIRCLE']]) {
    const t = report[family].typeRecovery[type];
    assert.ok(t.rate >= MARKS.typeRecovery, `${family}: ${t.recovered}/${t.total} (${t.misses.join(', ')})`);
  }
});

test('gaps: faint breaks are bridged, white breaks are not', () => {
  for (const r of byFamily('gap-bridgeable')) {
    assert.equal(r.stats.bridgedGaps >= 1, r.expect.joined, r.id);
    assert.equal(r.shapes.every((s) => s.fragments === 1), r.expect.joined, r.id);
  }
  for (const r of byFamily('gap-unbridgeable')) assert.equal(r.stats.bridgedGaps, 0, r.id);
});

test('faint marks warn and leave no geometry; near-axis lines snap', () => {
  for (const r of byFamily('faint')) {
    assert.equal(r.warnings.length === 1, r.expect.faintWarning, r.id);
    assert.equal(r.spurious, 0, r.id);
  }
  for (const r of byFamily('snapping')) assert.equal(r.lines.axisAligned, r.lines.total, r.id);
});

test('crowded bundles are refined: a region each, pieces re-centred, every curve still whole', () => {
  for (const r of byFamily('crowded')) {
    assert.ok(r.stats.hybridRegions >= 1 && r.stats.denseChangedCurves >= 1, `${r.id}: ${r.stats.hybridRegions} regions, ${r.stats.denseChangedCurves} changed`);
    assert.equal(r.stats.representation, 'dense-centerlines', r.id);
    assert.equal(r.spurious, 0, r.id);
    assert.ok(r.shapes.every((s) => s.fragments === 1), r.id);
  }
});

test('the size estimate finds the intended catalogue entry', () => {
  const size = report.sheets.size;
  assert.equal(size.matched, size.total, size.misses.join(', '));
});

// Box of points given as [x, y, ...].
function boxOf(points) {
  const xs = points.map((p) => p[0]), ys = points.map((p) => p[1]);
  return { minX: Math.min(...xs), minY: Math.min(...ys), maxX: Math.max(...xs), maxY: Math.max(...ys) };
}

function inkBox(image) {
  const ink = [];
  image.gray.forEach((g, i) => { if (g < 110) ink.push([i % image.width, Math.floor(i / image.width)]); });
  return boxOf(ink);
}

// The scorer reads each view back through the engine's own box, where a
// wrong scale or placement cancels out; here they are held to the scene's
// known object instead: its catalogue size over the view's ink height sets
// the metres per pixel, and the file puts the view's lower left corner on
// the origin, y up, with the drawn object at that scale.
test('size-estimate sheets: metres per pixel from the intended entry, the view from the origin at that scale', () => {
  const SPANS = { plan: (e) => [e.widthM, e.depthM], side: (e) => [e.depthM, e.heightM], front: (e) => [e.widthM, e.heightM] };
  const { ARCHETYPES } = createVeltoArchetypes();
  const sized = scenes.filter((s) => s.expect && s.expect.archetypeId);
  assert.ok(sized.length >= 6);
  for (const scene of sized) {
    const r = results.find((x) => x.id === scene.id);
    assert.equal(r.stats.views, 1, scene.id);
    const image = renderScene(scene);
    const ink = inkBox(image), truth = boxOf(image.truth.flatMap((t) => t.samples));
    const entry = ARCHETYPES.find((a) => a.id === scene.expect.archetypeId);
    const [across, up] = (SPANS[r.size.view] || SPANS.front)(entry);
    const spanX = ink.maxX - ink.minX;
    let m = entry.anchor === 'width' ? across / spanX : up / (ink.maxY - ink.minY);
    m = Math.min(Math.max(m, 0.1 / spanX), 15 / spanX);
    assert.ok(Math.abs(r.size.metersPerPixel - m) <= 1e-12 * m, `${scene.id}: ${r.size.metersPerPixel} m/px, expected ${m}`);

    const scale = m * 1000; // the scenes are written in mm
    const file = boxOf(readPolylines(sizedFiles.get(scene.id)).filter((p) => p.layer === 'VIEW_1').flatMap((p) => p.vertices));
    assert.ok(Math.abs(file.minX) <= 1e-6 && Math.abs(file.minY) <= 1e-6, `${scene.id}: lower left at ${file.minX}, ${file.minY}`);
    // Traced centre lines end within a pixel or so of the drawn ones.
    assert.ok(Math.abs(file.maxX / scale - (truth.maxX - truth.minX)) <= 1.5, `${scene.id}: ${file.maxX} mm wide for ${truth.maxX - truth.minX} px`);
    assert.ok(Math.abs(file.maxY / scale - (truth.maxY - truth.minY)) <= 1.5, `${scene.id}: ${file.maxY} mm high for ${truth.maxY - truth.minY} px`);
  }
});

test('no family does worse than its golden figures', () => {
  for (const [family, g] of Object.entries(golden.families)) {
    const f = report[family];
    for (const key of ['outputToTruth', 'truthToOutput', 'outputToTruthMasked', 'truthToOutputMasked']) {
      assert.ok(f[key].mean <= g[key].mean + 0.02, `${family} ${key} mean ${f[key].mean} vs ${g[key].mean}`);
      assert.ok(f[key].max <= g[key].max + 0.1, `${family} ${key} max ${f[key].max} vs ${g[key].max}`);
    }
    assert.ok(f.spuriousPaths <= g.spuriousPaths, `${family} spurious ${f.spuriousPaths} vs ${g.spuriousPaths}`);
    assert.ok(f.fragmentation <= g.fragmentation + 0.01, `${family} fragmentation ${f.fragmentation} vs ${g.fragmentation}`);
  }
});

test('every DXF of the scene set passes the lint, the ezdxf audit and the native check', (t) => {
  assert.deepEqual(lintProblems, []);
  const { count, problems, nativeSkipped } = checks.auditAll();
  if (nativeSkipped) t.diagnostic(nativeSkipped);
  assert.equal(count, results.filter((r) => !r.error).length);
  assert.deepEqual(problems, []);
});
