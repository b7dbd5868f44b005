// The real program's start with its config folder in odd states: a folder
// that takes no new file, and temporary files that killed state-file
// writes left behind. The tests read the program's answers through the
// test-only WebDriver hook (support/automated.js).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./support/display');
const { startAutomated } = require('./support/automated');

const VELTO = path.join(d.BUILD, 'velto');
const screen = d.displayForFile(test, [VELTO]);

function configFolder(home) {
  return path.join(home.env.XDG_CONFIG_HOME, 'com.sarn.desktop');
}

async function launch(later, home) {
  const app = await startAutomated(VELTO, home.env);
  later(() => app.stop());
  return app;
}

// A second start hands over to the running instance and ends with 0.
async function secondStart(home) {
  const second = d.startProgram(VELTO, home.env);
  try {
    return await second.waitForExit();
  } finally {
    await second.stop();
  }
}

test('a config folder that takes no new file: the program starts once and reports SETTINGS_WRITE',
  { timeout: 90000 }, async (t) => {
    if (process.getuid() !== 0) return t.skip('chattr +i needs root');
    const later = d.cleanup(t);
    const home = d.newHome(screen.name, later);
    const config = configFolder(home);
    fs.mkdirSync(config, { recursive: true });
    execFileSync('chattr', ['+i', config]);
    later(() => execFileSync('chattr', ['-i', config]));

    const app = await launch(later, home);
    const status = await app.page.call('desktop_status');
    // Beside the tray's notice (this display has no tray host), the settings write is the one failure.
    const stateIssues = status.issues.filter((issue) => /^(SETTINGS|HISTORY|CONFIG)_/.test(issue.code));
    assert.deepEqual(stateIssues.map((issue) => [issue.code, issue.message]),
      [['SETTINGS_WRITE', 'Velto cannot save its settings. Check available space and folder permissions.']]);
    assert.deepEqual(fs.readdirSync(config), []);
    // The guard holds in the runtime folder: a second start still ends and shows the first.
    assert.ok(fs.existsSync(path.join(home.runtime, 'com.sarn.desktop.lock')));
    assert.deepEqual(await secondStart(home), { code: 0, signal: null });
    assert.equal(d.visibleWindows(home.env, 'Velto').length, 1);
  });

test('at start the sole instance removes the stale temporary files of its state files, and nothing else',
  { timeout: 90000 }, async (t) => {
    const later = d.cleanup(t);
    const home = d.newHome(screen.name, later);
    const config = configFolder(home);
    fs.mkdirSync(config, { recursive: true });
    const stale = ['desktop-settings.1700000000123.tmp', 'outputs.1700000000456.tmp'];
    // A temporary changed within the hour may be another instance's write in progress.
    const kept = ['outputs.01.tmp', 'outputs.tmp', 'outputs.12.tmp.bak', 'desktop-settings.12.TMP',
      'notes.1700000000123.tmp', 'outputs-invalid-1700000000123.json', 'desktop-settings.1700000000999.tmp'];
    const dayAgo = new Date(Date.now() - 24 * 3600 * 1000);
    for (const name of [...stale, ...kept]) {
      fs.writeFileSync(path.join(config, name), '{');
      if (name !== 'desktop-settings.1700000000999.tmp') fs.utimesSync(path.join(config, name), dayAgo, dayAgo);
    }

    const app = await launch(later, home);
    await app.page.call('desktop_status');  // answered after the setup step
    const names = fs.readdirSync(config);
    for (const name of stale) assert.ok(!names.includes(name), `${name} stays`);
    for (const name of kept) assert.ok(names.includes(name), `${name} is gone`);

    // A second start ends before it could touch a file the first may be writing.
    const writing = path.join(config, 'outputs.1700000000789.tmp');
    fs.writeFileSync(writing, '[');
    assert.deepEqual(await secondStart(home), { code: 0, signal: null });
    assert.ok(fs.existsSync(writing));
  });
