'use strict';
// The golden drawings open in a second, independent DXF reader: LibreCAD's
// command-line converter (dxf2pdf), run headless. LibreCAD answers a file it
// cannot read with a dialog, so a file that does not print within the time
// limit fails.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const LIBRECAD = '/usr/bin/librecad';
const GOLDEN = path.join(__dirname, 'golden');

test('golden drawings print in LibreCAD dxf2pdf', { skip: !fs.existsSync(LIBRECAD) && 'LibreCAD is not installed' }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-librecad-'));
  try {
    const env = { ...process.env, QT_QPA_PLATFORM: 'offscreen', HOME: dir, XDG_CONFIG_HOME: dir, XDG_RUNTIME_DIR: dir };
    const goldens = fs.readdirSync(GOLDEN).filter((name) => name.endsWith('.dxf'));
    assert.ok(goldens.length >= 5);
    for (const name of goldens) {
      // -c keeps the sheet at 1:1: fitting a drawing in metres onto the
      // template's 420 by 297 limits renders a 420 m page for seconds.
      const run = spawnSync(LIBRECAD, ['dxf2pdf', '-c', '-t', dir, path.join(GOLDEN, name)], { env, encoding: 'utf8', timeout: 60000 });
      const output = `${run.stdout}${run.stderr}`;
      assert.equal(run.status, 0, `${name}: ${run.error || output}`);
      assert.match(output, /DONE/, name);
      assert.ok(fs.statSync(path.join(dir, name.replace(/\.dxf$/, '.pdf'))).size > 0, name);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
