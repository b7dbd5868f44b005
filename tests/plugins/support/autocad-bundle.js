// The AutoCAD bundle's files as committed, and what the program must define.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '../../..');
const BUNDLE = path.join(ROOT, 'desktop', 'plugins', 'autocad');
const FILES = {
  manifest: path.join(BUNDLE, 'PackageContents.xml'),
  lisp: path.join(BUNDLE, 'Contents', 'SarnAutoCAD.lsp'),
  dcl: path.join(BUNDLE, 'Contents', 'SarnPalette.dcl'),
  catalogue: path.join(BUNDLE, 'Contents', 'Archetypes60.json')
};

// Raw bytes as text: latin1 keeps one character per byte, so encoding
// checks see every byte.
const bytes = (name) => fs.readFileSync(FILES[name], 'latin1');
const utf8 = (name) => fs.readFileSync(FILES[name], 'utf8');

const FUNCTIONS = [
  'velto:trim', 'velto:appdata-dir', 'velto:userprofile-dir', 'velto:bundle-contents-dir',
  'velto:ensure-support-and-trusted-paths', 'velto:install-menubar', 'velto:extract-json-folder',
  'velto:resolve-outputs-folder', 'velto:measure-dxf-bounds', 'velto:dxf-insunits', 'velto:dxf-unit-in-meters',
  'velto:dxf-size-meters', 'velto:dwg-meter-conversion-factor', 'velto:file-time-key', 'velto:list-dxf-files',
  'velto:new-entities-bbox', 'velto:verify-placed-size', 'velto:place-dxf-interactive', 'velto:explode-entity',
  'velto:safe-copy', 'velto:read-dxf-info', 'velto:item-info', 'velto:draw-thumb', 'velto:open-palette'
];

const COMMANDS = ['VELTO', 'SARN', 'VELTOPALETTE', 'SARNPALETTE', 'VELTOLAST', 'SARNLAST', 'VELTOPLACE', 'SARNPLACE',
  'VELTOFOLDER', 'SARNFOLDER'];

module.exports = { ROOT, FILES, bytes, utf8, FUNCTIONS, COMMANDS };
