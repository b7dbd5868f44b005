// The test build in build-standin/ (scripts/test makes it): the program with
// its cloud origin on this machine, where the end-to-end tests run their
// stand-ins, and a throwaway update key kept beside it.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const d = require('./display');

const STANDIN_BUILD = process.env.VELTO_STANDIN_BUILD_DIR || path.join(d.ROOT, 'build-standin');
const VELTO = path.join(STANDIN_BUILD, 'velto');
const UPDATE_KEY = path.join(STANDIN_BUILD, 'update-key.json');

// The port of the build's cloud origin, when that origin is on this machine.
function standinPort() {
  const release = path.join(STANDIN_BUILD, 'dist-gen', 'app', 'release-info.js');
  const text = fs.existsSync(release) ? fs.readFileSync(release, 'utf8') : '';
  const match = /"origin":"https:\/\/localhost:(\d+)"/.exec(text);
  return match ? Number(match[1]) : null;
}

// A build setting of the test build as its CMake cache holds it, or null.
function buildSetting(name) {
  const cache = path.join(STANDIN_BUILD, 'CMakeCache.txt');
  const text = fs.existsSync(cache) ? fs.readFileSync(cache, 'utf8') : '';
  const line = text.split('\n').find((entry) => entry.startsWith(`${name}:`));
  return line ? line.slice(line.indexOf('=') + 1) : null;
}

module.exports = { STANDIN_BUILD, VELTO, UPDATE_KEY, standinPort, buildSetting };
