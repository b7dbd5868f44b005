// An update found and installed end to end in the real program under Xvfb.
// The test build in build-standin/ (scripts/test makes it) has its update
// endpoint on this machine, https://localhost:47613/updates/latest.json,
// and the public half of a throwaway key kept beside it; here the update
// stand-in serves a manifest one patch release above the build and an
// installer signed with that key: a shell script that records how it was
// started. The program trusts the stand-in's certificate through
// SSL_CERT_FILE and is driven with WebKit's WebDriver automation.
// Screenshots go to tests/x11/output/.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const d = require('./support/display');
const { VELTO, UPDATE_KEY, STANDIN_BUILD, standinPort, buildSetting } = require('./support/standin-build');
const { SHOWN, shoot } = require('./support/panel-shot');
const { startUpdateStandin } = require('../standin/update-standin.js');
const { keptKeyPair, publicKeyBase64, signatureBase64 } = require('../standin/minisign.js');

const MANIFEST_PATH = '/updates/latest.json';
const INSTALLER_PATH = '/downloads/velto-installer';
const INSTALL_FAILED = 'The update could not be verified or installed. Your existing app is retained. Check again later.';
const ARCH = { x64: 'x86_64', arm64: 'aarch64', ia32: 'i686' }[process.arch] || process.arch;

// What this run needs that scripts/test brings.
function missing() {
  if (!fs.existsSync(VELTO)) return `${VELTO} is missing: scripts/test builds it`;
  if (!standinPort()) return `${VELTO} is not built for a cloud origin on https://localhost`;
  if (!fs.existsSync(UPDATE_KEY)) return `${UPDATE_KEY} is missing: scripts/test makes it before it builds ${STANDIN_BUILD}`;
  if (buildSetting('VELTO_UPDATE_PUBKEY') !== publicKeyBase64(keptKeyPair(UPDATE_KEY))) {
    return `${VELTO} is not built with the update key of ${UPDATE_KEY}: scripts/test builds it so`;
  }
  return null;
}
const SKIP = missing();

// One patch release above the build's own version.
function nextVersion() {
  const [major, minor, patch] = buildSetting('VELTO_VERSION').split(/[.+-]/).map(Number);
  return `${major}.${minor}.${patch + 1}`;
}

const UPDATE_ROW = `
  var status = document.getElementById('aboutUpdateStatus');
  var button = document.getElementById('installUpdateInline');
  var tab = document.getElementById('settingsAboutTab');
  return { status: status.textContent, shown: !button.hidden, enabled: !button.disabled,
    about: tab.classList.contains('is-active') && !tab.inert };`;
const ABOUT_BOX = `var b = document.getElementById('settingsAbout').getBoundingClientRect();
  return [b.left, b.top, b.width, b.height].map(Math.round);`;

let display;
let standin;
let dir;
test.before(async () => {
  if (SKIP) return;
  display = await d.startDisplay();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-update-e2e-'));
  standin = await startUpdateStandin(dir, { port: standinPort() });
});
test.after(async () => {
  if (standin) await standin.close();
  if (display) await display.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// Serves `version` with an installer stub that writes its command line to
// `marker` (the path it was started as, then each argument, one a line).
// With `tamper` the served installer differs from the signed one by a byte.
function publish(version, marker, { tamper = false } = {}) {
  const stub = Buffer.from('#!/bin/sh\n# The update installer of the test: it records how it was started.\n' +
    `printf '%s\\n' "$0" "$@" > '${marker}.part' && mv '${marker}.part' '${marker}'\n`);
  const comment = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:velto-installer\tversion:${version}`;
  const signature = signatureBase64(keptKeyPair(UPDATE_KEY), stub, comment);
  const served = Buffer.from(stub);
  if (tamper) served[served.length - 2] ^= 0x20;
  const url = `https://localhost:${standinPort()}${INSTALLER_PATH}`;
  const manifest = { version, pub_date: new Date().toISOString(), platforms: { [`linux-${ARCH}`]: { url, signature } } };
  fs.writeFileSync(path.join(dir, 'manifest.json'), JSON.stringify(manifest));
  fs.writeFileSync(path.join(dir, 'installer'), served);
  fs.writeFileSync(path.join(dir, 'routes.json'), JSON.stringify({
    [MANIFEST_PATH]: { status: 200, file: 'manifest.json' },
    [INSTALLER_PATH]: { status: 200, file: 'installer' },
  }));
  fs.rmSync(path.join(dir, 'requests.jsonl'), { force: true });
}

// [path, Authorization] of each request the stand-in saw.
function requests() {
  const file = path.join(dir, 'requests.jsonl');
  const lines = fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trim().split('\n').filter(Boolean) : [];
  return lines.map((line) => JSON.parse(line)).map((entry) => [entry.path, entry.headers.authorization]);
}

// The program in a fresh home, a valid access code typed in Drawing and the
// About tab opened once the check it started has found `version`; a
// screenshot of it named `shotName` when one is given.
async function foundInAbout(t, version, shotName = null) {
  const { startAutomated } = require('./support/automated');
  const later = d.cleanup(t);
  const home = d.newHome(display.display, later);
  const env = { ...home.env, SSL_CERT_FILE: standin.bundle };
  later(await d.startCompositor(home.env));
  const run = await startAutomated(VELTO, env);
  later(() => run.stop());
  const { page } = run;
  const code = crypto.randomBytes(32).toString('hex');

  await page.execute("openSettings('drawing');");
  await d.until('the settings shown', async () => page.execute(SHOWN, ['settingsPanel']), 30000, 100);
  await page.session.type('#drawingPilotCode', code);
  await d.until('the check to find the update', async () => (await page.execute(UPDATE_ROW)).status !== '', 60000, 100);
  await page.execute("document.getElementById('tab-about').click();");
  await d.until('the About tab', async () => (await page.execute(UPDATE_ROW)).about, 30000, 100);
  assert.deepEqual(await page.execute(UPDATE_ROW), { status: `Version ${version} is available.`, shown: true, enabled: true, about: true });
  assert.deepEqual(requests(), [[MANIFEST_PATH, `Bearer ${code}`]], 'one check, with the code typed');
  if (shotName) await shoot(env, page, 'settingsPanel', await page.execute(ABOUT_BOX), shotName);
  return { run, page, env, code, home };
}

const pressInstall = (page) => page.execute("document.getElementById('installUpdateInline').click();");

test('a found update installs from About: the signed installer starts with --passive --update and the program ends with 0',
  { skip: SKIP || false, timeout: 300000 }, async (t) => {
    const version = nextVersion();
    const marker = path.join(dir, 'installer-started');
    fs.rmSync(marker, { force: true });
    publish(version, marker);
    const { run, page, code, home } = await foundInAbout(t, version, 'update-available.png');

    await pressInstall(page);
    assert.deepEqual(await run.program.waitForExit(60000), { code: 0, signal: null });
    // The installer runs on by itself after the program has gone.
    await d.until('the installer to record its start', () => fs.existsSync(marker), 30000, 50);
    const [started, ...args] = fs.readFileSync(marker, 'utf8').trim().split('\n');
    assert.deepEqual(args, ['--passive', '--update']);
    assert.equal(path.basename(started), 'velto-installer');
    assert.match(path.relative(home.runtime, started), /^velto-update-[^/]+\/velto-installer$/, 'a private folder of the temporary folder');
    assert.deepEqual(requests(), [[MANIFEST_PATH, `Bearer ${code}`], [INSTALLER_PATH, `Bearer ${code}`]]);
  });

test('an installer altered after signing is not started: About shows the failure and the program keeps running',
  { skip: SKIP || false, timeout: 300000 }, async (t) => {
    const version = nextVersion();
    const marker = path.join(dir, 'tampered-installer-started');
    fs.rmSync(marker, { force: true });
    publish(version, marker, { tamper: true });
    const { run, page, env, code } = await foundInAbout(t, version);

    await pressInstall(page);
    await d.until('the install to fail', async () => {
      const row = await page.execute(UPDATE_ROW);
      return row.status === INSTALL_FAILED && row.enabled;
    }, 60000, 100);
    assert.deepEqual(await page.execute(UPDATE_ROW), { status: INSTALL_FAILED, shown: true, enabled: true, about: true });
    assert.deepEqual(requests(), [[MANIFEST_PATH, `Bearer ${code}`], [INSTALLER_PATH, `Bearer ${code}`]]);
    const issues = (await page.call('desktop_status')).issues;
    assert.equal(issues[issues.length - 1].code, 'UPDATE_INSTALL');
    await shoot(env, page, 'settingsPanel', await page.execute(ABOUT_BOX), 'update-install-failed.png');

    // The failed install used up the found update: a second press needs a new check.
    await pressInstall(page);
    await d.until('the second press answered', async () => (await page.execute(UPDATE_ROW)).status === 'Check for an update first.', 30000, 100);
    assert.equal(run.program.child.exitCode, null, 'the program still runs');
    assert.equal(fs.existsSync(marker), false, 'the altered installer never ran');
  });
