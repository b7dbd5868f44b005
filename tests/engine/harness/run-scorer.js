#!/usr/bin/env node
// Scores the committed scene set and writes the per-family report.
// Usage: node tests/engine/harness/run-scorer.js [out.json] [family...]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { buildEngine } = require('./engine.js');
const { scoreScene, familyReport } = require('./score.js');
const { allScenes } = require('../scenes/catalog.js');

function runScorer(families) {
  const { engine, archetypes } = buildEngine();
  const scenes = allScenes().filter((s) => !families || !families.length || families.includes(s.family));
  const results = scenes.map((s) => scoreScene(engine, s, archetypes));
  return { results, report: familyReport(results) };
}

if (require.main === module) {
  const out = process.argv[2] || path.join(__dirname, '..', '..', '..', 'test-output', 'scorer-report.json');
  const started = Date.now();
  const { results, report } = runScorer(process.argv.slice(3));
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.writeFileSync(out, JSON.stringify({ report, results }, null, 2));
  console.log(JSON.stringify(report, null, 1));
  console.log(`scored ${results.length} scenes in ${Date.now() - started} ms -> ${out}`);
}

module.exports = { runScorer };
