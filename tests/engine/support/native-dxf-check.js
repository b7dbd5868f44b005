// Holds DXF texts to the native save's check (the velto_dxf_check program
// of the native build), so a drawing the engine makes is one the desktop
// program will accept. checkDxfNative(texts) answers one verdict per text:
// 'ok', 'refused' or 'unreadable'. Throws when the program is not built.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.join(__dirname, '..', '..', '..');

function checkerPath() {
  const build = process.env.VELTO_BUILD_DIR || path.join(ROOT, 'build');
  return path.join(build, 'tests', 'native', 'velto_dxf_check');
}

function nativeCheckAvailable() {
  return fs.existsSync(checkerPath());
}

// One verdict per DXF file already on disk.
function checkDxfFilesNative(files) {
  if (!nativeCheckAvailable()) throw new Error(`${checkerPath()} is missing: run scripts/build first`);
  const run = spawnSync(checkerPath(), files, { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  if (run.error) throw run.error;
  const verdicts = run.stdout.trim().split('\n').map((line) => line.slice(0, line.indexOf(' ')));
  if (verdicts.length !== files.length) throw new Error(`velto_dxf_check answered: ${run.stdout}${run.stderr}`);
  return verdicts;
}

function checkDxfNative(texts) {
  const list = Array.isArray(texts) ? texts : [texts];
  if (!nativeCheckAvailable()) throw new Error(`${checkerPath()} is missing: run scripts/build first`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-dxf-check-'));
  try {
    const files = list.map((text, i) => {
      const file = path.join(dir, `${i}.dxf`);
      fs.writeFileSync(file, text, 'utf8');
      return file;
    });
    const verdicts = checkDxfFilesNative(files);
    return Array.isArray(texts) ? verdicts : verdicts[0];
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

module.exports = { checkDxfNative, checkDxfFilesNative, nativeCheckAvailable, NATIVE_MISSING: 'native DXF check not built (scripts/build): skipped' };
