// Helpers of the bundle manifest tests: xmllint's verdict and the elements
// of a manifest in order with their attributes in order.
'use strict';
const { spawnSync } = require('node:child_process');

function xmllint(file) {
  const run = spawnSync('xmllint', ['--noout', file], { encoding: 'utf8' });
  if (run.error) throw run.error;
  return run.status === 0 ? [] : [run.stderr.trim()];
}

// Read with a pattern: xmllint has already said the text is well-formed XML.
function elements(text) {
  return [...text.matchAll(/<([A-Za-z]+)((?:\s+[A-Za-z]+="[^"]*")*)\s*\/?>/g)].map((m) => ({
    name: m[1],
    attrs: [...m[2].matchAll(/([A-Za-z]+)="([^"]*)"/g)].map((a) => [a[1], a[2]])
  }));
}

const GUID = /^\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$/;

module.exports = { xmllint, elements, GUID };
