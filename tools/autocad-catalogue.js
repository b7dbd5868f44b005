#!/usr/bin/env node
// Writes the AutoCAD bundle's catalogue file (Contents/Archetypes60.json)
// from the drawing engine's reference-size catalogue and the build version,
// so the two never drift apart. Run it after changing either:
//   node tools/autocad-catalogue.js [--out FILE]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { readProjectVersion } = require('./release-info');

const ROOT = path.resolve(__dirname, '..');
const CATALOGUE_PATH = path.join(ROOT, 'desktop', 'plugins', 'autocad', 'Contents', 'Archetypes60.json');

function catalogueText(version = readProjectVersion(), archetypes = engineArchetypes()) {
  const record = { version, units: 'm', insunits: 6, count: archetypes.length, archetypes };
  return JSON.stringify(record, null, 2) + '\n';
}

function engineArchetypes() {
  const { createVeltoArchetypes } = require(path.join(ROOT, 'dist', 'cad', 'archetypes.js'));
  return createVeltoArchetypes().ARCHETYPES;
}

module.exports = { catalogueText, CATALOGUE_PATH };

if (require.main === module) {
  const args = process.argv.slice(2);
  const out = args[0] === '--out' ? args[1] : CATALOGUE_PATH;
  if (!out || args.length > (args[0] === '--out' ? 2 : 0)) {
    process.stderr.write('usage: node tools/autocad-catalogue.js [--out FILE]\n');
    process.exit(2);
  }
  fs.writeFileSync(out, catalogueText());
}
