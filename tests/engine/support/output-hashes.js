// SHA-256 of the DXF the whole pipeline writes for every scorer scene and
// every benchmark sheet, with the SHA-256 of the grey image it was given, so
// a change in the engine's output can be told apart from a change in a scene.
// Usage: node tests/engine/support/output-hashes.js --record
//   rewrites tests/engine/output-hashes.json; only for a deliberate change
//   of what the engine draws, never to make a speed-up pass.
'use strict';
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { buildEngine, convert } = require('../harness/engine.js');
const { renderScene } = require('../harness/render.js');
const { DXF_OPTIONS } = require('../harness/score.js');
const { allScenes } = require('../scenes/catalog.js');
const { sheet, SIZES } = require('../../../bench/engine/sheets.js');

const RECORD = path.join(__dirname, '..', 'output-hashes.json');

function sha256(data) {
  return crypto.createHash('sha256').update(data).digest('hex');
}

// Every case as the scorer and the benchmark convert it: id, scene, name.
function cases() {
  const scenes = allScenes().map((scene) => ({ id: scene.id, scene, name: scene.name || '' }));
  const sheets = [];
  for (const [width, height] of SIZES) {
    for (const dense of [false, true]) sheets.push({ id: `bench-${width}x${height}-${dense ? 'dense' : 'sparse'}`, scene: sheet(width, height, dense), name: '' });
  }
  return scenes.concat(sheets);
}

// A failed conversion is recorded by its code: a change there is a change too.
function outputHash(components, entry) {
  const image = renderScene(entry.scene);
  const record = { gray: sha256(image.gray) };
  try {
    const { dxf } = convert(components, { width: image.width, height: image.height, gray: image.gray, name: entry.name, ...DXF_OPTIONS });
    record.dxf = sha256(dxf);
  } catch (error) {
    record.error = error.code || String(error.message);
  }
  return record;
}

function recordAll() {
  const components = buildEngine();
  const out = {};
  for (const entry of cases()) out[entry.id] = outputHash(components, entry);
  fs.writeFileSync(RECORD, JSON.stringify(out, null, 1) + '\n');
  return out;
}

if (require.main === module) {
  if (!process.argv.includes('--record')) {
    console.error('usage: node tests/engine/support/output-hashes.js --record');
    process.exit(2);
  }
  const out = recordAll();
  console.log(`recorded ${Object.keys(out).length} outputs -> ${RECORD}`);
}

module.exports = { cases, outputHash, RECORD };
