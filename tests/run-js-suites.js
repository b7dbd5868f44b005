#!/usr/bin/env node
// Runs every JavaScript suite (*.test.js / *.test.mjs under tests/) with
// node's own test runner. Browser and X11 suites start what they need.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = __dirname;
const suites = process.argv.slice(2).length ? process.argv.slice(2) : ['engine', 'page', 'standin', 'plugins', 'browser', 'x11'];

function collect(dir, out) {
  if (!fs.existsSync(dir)) return out;
  for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) collect(full, out);
    else if (/\.test\.m?js$/.test(entry.name)) out.push(full);
  }
  return out;
}

let failed = false;
for (const suite of suites) {
  const files = collect(path.join(root, suite), []);
  if (!files.length) continue;
  console.log(`== ${suite}: ${files.length} file(s)`);
  // Display and browser suites share one X server or browser at a time.
  const serial = suite === 'browser' || suite === 'x11';
  const args = ['--test', ...(serial ? ['--test-concurrency=1'] : []), ...files];
  const run = spawnSync(process.execPath, args, { stdio: 'inherit' });
  if (run.status !== 0) failed = true;
}
process.exit(failed ? 1 : 0);
