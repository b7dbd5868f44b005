// The test build in build-standin/ (scripts/test makes it): the program with
// its cloud origin on this machine, where the end-to-end tests run their
// stand-ins, and a throwaway update key kept beside it.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const d = require('./display');
const { startStandin, makeCertificate } = require('../../standin/standin.js');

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

// Why the test build cannot run the display tests that talk to the cloud
// stand-in, or null.
function standinBuildMissing() {
  if (!fs.existsSync(VELTO)) return `${VELTO} is missing: scripts/test builds it`;
  if (!standinPort()) return `${VELTO} is not built for a cloud origin on https://localhost`;
  return null;
}

// For a whole test file: an X server and the cloud stand-in on the test
// build's origin, started before its first test (unless `skip` says why
// not) and stopped after its last; their handles are here from then on.
function cloudSuite(test, skip) {
  const suite = { display: null, standin: null };
  test.before(async () => {
    if (skip) return;
    suite.display = await d.startDisplay();
    suite.standin = await startStandin({ tls: true, port: standinPort(), host: 'localhost', certificate: makeCertificate() });
  });
  test.after(async () => {
    if (suite.standin) await suite.standin.close();
    if (suite.display) await suite.display.stop();
  });
  return suite;
}

module.exports = { STANDIN_BUILD, VELTO, UPDATE_KEY, standinPort, buildSetting, standinBuildMissing, cloudSuite };
