'use strict';
// The About tab's update controls in headless Chromium against the fake
// shell, on a controlled page clock: when a check is sent, what its answers
// and failures show, the switch, and the install button. The real
// app/loading.js is served, since the controls read the access code with it.
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const { ALL_STANDINS } = require('./harness.js');
const { DESKTOP_STATUS, wiringSuite, wiredPage, frames } = require('./wiring-support.js');

const env = wiringSuite({ before, after, standins: ALL_STANDINS.filter((file) => file !== 'app/loading.js') });

const START = Date.UTC(2026, 5, 1, 9, 0, 0);
const MINUTE = 60000;
const HOUR = 60 * MINUTE;
const CODE = '0123456789abcdef'.repeat(4);
const DEFAULT_MESSAGE = 'This operation could not finish. Try again.';
const CONFIGURED = { ...DESKTOP_STATUS, updatesConfigured: true };

async function updatePage({ status = CONFIGURED, check = { status: 'upToDate' }, storage = {}, native = true } = {}) {
  const w = await wiredPage(env, { native, clock: START, storage, answers: { desktop_status: status, check_updates: check } });
  if (native) await w.page.waitForFunction(() => window.__VELTO_FAKE_SHELL__.calls.some((c) => c.name === 'desktop_status'));
  await frames(w.page, 1);
  // Types into the access-code field; answers how many checks were sent by then.
  w.type = (value) => w.page.evaluate((v) => {
    const field = document.getElementById('drawingPilotCode');
    field.value = v;
    field.dispatchEvent(new Event('input', { bubbles: true }));
    return window.__VELTO_FAKE_SHELL__.calls.filter((c) => c.name === 'check_updates').length;
  }, value);
  w.checks = async () => (await w.shellCalls('check_updates')).map((c) => c.args);
  w.about = () => w.page.evaluate(() => ({
    status: document.getElementById('aboutUpdateStatus').textContent,
    button: !document.getElementById('installUpdateInline').hidden,
    buttonEnabled: !document.getElementById('installUpdateInline').disabled,
    switchOn: document.getElementById('autoUpdateToggle').getAttribute('aria-checked'),
    switchEnabled: !document.getElementById('autoUpdateToggle').disabled,
    stored: localStorage.getItem('velto-last-update-check'),
    now: Date.now(),
    stage,
  }));
  // Every check answer stays pending until `release(value or { error })`.
  w.hold = () => w.page.evaluate(() => {
    window.__VELTO_FAKE_SHELL__.answers.check_updates = () => new Promise((resolve, reject) => {
      window.__release = (v) => (v && v.error ? reject(v.error) : resolve(v));
    });
  });
  w.release = (value) => w.page.evaluate((v) => window.__release(v), value);
  w.showAbout = async () => {
    await w.page.evaluate(() => (stage === 'settings' ? selectSettingsTab('about') : openSettings('about')));
    await w.page.waitForFunction(() => getComputedStyle(document.getElementById('settingsAboutTab')).visibility === 'visible' &&
      !document.getElementById('settingsAboutTab').inert);
  };
  w.waitChecks = (count) => w.page.waitForFunction((n) => window.__VELTO_FAKE_SHELL__.calls.filter((c) => c.name === 'check_updates').length >= n, count);
  return w;
}

test('an empty field or a code of another form sends nothing; a valid code checks once, then not within 6 hours', async () => {
  const w = await updatePage();
  // Page start ran the status refresh with the field empty.
  assert.deepStrictEqual(await w.checks(), []);
  for (const code of [CODE.toUpperCase(), CODE.slice(0, 63) + 'A', CODE.slice(0, 63), '', ' '.repeat(64)]) {
    assert.strictEqual(await w.type(code), 0, JSON.stringify(code));
  }
  await w.page.clock.fastForward(HOUR);
  assert.deepStrictEqual(await w.checks(), []);

  // Surrounding spaces are trimmed before the code is sent.
  assert.strictEqual(await w.type(`  ${CODE} `), 1);
  await w.page.waitForFunction(() => localStorage.getItem('velto-last-update-check') !== null);
  const first = await w.about();
  assert.deepStrictEqual(await w.checks(), [{ code: CODE }]);
  assert.strictEqual(first.status, 'You have the latest version.');
  assert.ok(Number(first.stored) >= START + HOUR && Number(first.stored) <= first.now, first.stored);

  // Within 6 hours nothing triggers another: typing, the hourly timer, About, a layout change.
  assert.strictEqual(await w.type(CODE), 1);
  await w.page.clock.fastForward(6 * HOUR - MINUTE - (first.now - Number(first.stored)));
  await w.showAbout();
  await w.emit('velto-layout-changed', {});
  await w.page.waitForFunction(() => window.__VELTO_FAKE_SHELL__.calls.filter((c) => c.name === 'desktop_status').length >= 3);
  assert.strictEqual(await w.type(CODE), 1);

  // Once 6 hours lie behind the last answer, the next trigger checks again.
  await w.page.clock.fastForward(MINUTE);
  assert.strictEqual(await w.type(CODE), 2);
  await w.close();
});

test('the hourly timer checks once the last answer is 6 hours old', async () => {
  const w = await updatePage({ storage: { 'velto-last-update-check': String(START - 5 * HOUR - 30 * MINUTE) } });
  assert.strictEqual(await w.type(CODE), 0);
  await w.page.clock.fastForward(30 * MINUTE);
  assert.deepStrictEqual(await w.checks(), []);
  await w.page.clock.fastForward(30 * MINUTE);
  await w.waitChecks(1);
  assert.deepStrictEqual(await w.checks(), [{ code: CODE }]);
  await w.close();
});

test('a stored check time in the future or not a number counts as never checked', async () => {
  for (const stored of [String(START + 30 * 24 * HOUR), 'soon', '-5']) {
    const w = await updatePage({ storage: { 'velto-last-update-check': stored } });
    assert.strictEqual(await w.type(CODE), 1, stored);
    await w.page.waitForFunction((s) => localStorage.getItem('velto-last-update-check') !== s, stored);
    const { stored: now, now: clock } = await w.about();
    assert.ok(Number(now) <= clock, `${stored} replaced by the current time`);
    await w.close();
  }
});

test('the switch: off stops every trigger, on forces a check a minute after the last and reports its failures', async () => {
  const w = await updatePage({ storage: { 'velto-auto-update': 'false', 'velto-last-update-check': String(START - MINUTE) } });
  await w.showAbout();
  assert.deepStrictEqual(await w.about().then((a) => [a.switchOn, a.switchEnabled]), ['false', true]);
  assert.strictEqual(await w.type(CODE), 0);
  await w.page.clock.fastForward(7 * HOUR);
  await w.emit('velto-layout-changed', {});
  await w.page.evaluate(() => VeltoAboutRefresh());
  assert.strictEqual(await w.type(CODE), 0);

  // On: "Checking…" while the forced check runs, though the last answer is recent.
  await w.page.evaluate(() => localStorage.setItem('velto-last-update-check', String(Date.now() - 60000)));
  await w.hold();
  await w.page.click('#autoUpdateToggle');
  await w.waitChecks(1);
  assert.deepStrictEqual(await w.page.evaluate(() => [localStorage.getItem('velto-auto-update'),
    document.getElementById('aboutStatus').textContent, document.getElementById('aboutUpdateStatus').textContent]), ['true', 'Saved', 'Checking…']);
  const before = (await w.about()).stored;
  await w.release({ error: { code: 'UPDATE_CHECK', message: 'Updates could not be checked. Check your connection and try again later.', time: 1 } });
  await w.page.waitForFunction(() => document.getElementById('aboutUpdateStatus').textContent !== 'Checking…');
  let seen = await w.about();
  assert.deepStrictEqual([seen.status, seen.stored, seen.stage],
    ['Updates could not be checked. Check your connection and try again later.', before, 'settings']);

  // Off clears the line and sends nothing; on again reports what a failure or a "notConfigured" answer says.
  const cases = [
    [{ error: 'plain text' }, DEFAULT_MESSAGE],
    [{ error: { code: 'UPDATE_ACCESS' } }, DEFAULT_MESSAGE],
    [{ status: 'notConfigured' }, 'Updates are not configured.'],
  ];
  for (const [index, [answer, shown]] of cases.entries()) {
    await w.page.click('#autoUpdateToggle');
    assert.deepStrictEqual(await w.about().then((a) => [a.switchOn, a.status]), ['false', '']);
    await w.answer('check_updates', answer);
    await w.page.click('#autoUpdateToggle');
    await w.waitChecks(index + 2);
    await w.page.waitForFunction((s) => document.getElementById('aboutUpdateStatus').textContent === s, shown);
  }
  seen = await w.about();
  assert.strictEqual(seen.stage, 'settings');
  assert.ok(Number(seen.stored) > Number(before), 'an answer stores the time');
  await w.close();
});

test('automatic checks report neither failures nor "notConfigured"', async () => {
  const w = await updatePage({ check: { error: { code: 'UPDATE_CHECK', message: 'Updates could not be checked.', time: 1 } } });
  await w.page.evaluate(() => { document.getElementById('aboutUpdateStatus').textContent = 'earlier'; });
  assert.strictEqual(await w.type(CODE), 1);
  await frames(w.page, 2);
  let seen = await w.about();
  assert.deepStrictEqual([seen.status, seen.stored, seen.stage], ['earlier', null, 'idle']);
  // Not stored, so the next trigger tries again.
  await w.answer('check_updates', { status: 'notConfigured' });
  assert.strictEqual(await w.type(CODE), 2);
  await w.page.waitForFunction(() => localStorage.getItem('velto-last-update-check') !== null);
  seen = await w.about();
  assert.deepStrictEqual([seen.status, seen.stage], ['earlier', 'idle']);
  await w.close();
});

test('"available" shows the version, the button and the hint; a later "upToDate" hides the button', async () => {
  const w = await updatePage({ check: { status: 'available', version: '0.1.51' } });
  assert.strictEqual(await w.type(CODE), 1);
  await w.page.waitForFunction(() => !document.getElementById('installUpdateInline').hidden);
  assert.deepStrictEqual(await w.page.evaluate(() => [document.getElementById('aboutUpdateStatus').textContent, hint.textContent]),
    ['Version 0.1.51 is available.', 'Update v0.1.51 available in About']);
  await w.answer('check_updates', { status: 'upToDate' });
  await w.page.clock.fastForward(7 * HOUR);
  await w.waitChecks(2);
  await w.page.waitForFunction(() => document.getElementById('installUpdateInline').hidden);
  assert.strictEqual((await w.about()).status, 'You have the latest version.');
  await w.close();
});

test('a trigger while a check is in flight is dropped; switching off does not cancel it', async () => {
  const w = await updatePage({ check: { status: 'available', version: '0.2.0' } });
  await w.showAbout();
  await w.hold();
  assert.strictEqual(await w.type(CODE), 1);
  assert.strictEqual(await w.type(CODE), 1);
  await w.page.clock.fastForward(HOUR);
  await w.page.evaluate(() => VeltoAboutRefresh());
  await w.page.click('#autoUpdateToggle');
  await w.page.click('#autoUpdateToggle');
  await w.page.click('#autoUpdateToggle');
  assert.deepStrictEqual(await w.about().then((a) => [a.switchOn, a.status]), ['false', '']);
  assert.strictEqual((await w.checks()).length, 1);
  await w.release({ status: 'available', version: '0.2.0' });
  await w.page.waitForFunction(() => document.getElementById('aboutUpdateStatus').textContent === 'Version 0.2.0 is available.');
  assert.strictEqual((await w.about()).button, true);
  await w.close();
});

test('without configured updates the switch is disabled and About says so; old "Updates are" texts are cleared', async () => {
  const off = await updatePage({ status: DESKTOP_STATUS });
  await off.showAbout();
  await off.page.waitForFunction(() => document.getElementById('aboutUpdateStatus').textContent !== '');
  let seen = await off.about();
  assert.deepStrictEqual([seen.status, seen.switchEnabled, seen.switchOn], ['Updates are not configured for this test build.', false, 'true']);
  assert.strictEqual(await off.page.evaluate(() => document.getElementById('aboutVersion').textContent), `Velto ${await off.page.evaluate(() => VeltoRelease.version)}`);
  assert.strictEqual(await off.type(CODE), 0);
  await off.close();

  const demo = await updatePage({ native: false });
  await demo.showAbout();
  await demo.page.waitForFunction(() => document.getElementById('aboutUpdateStatus').textContent !== '');
  seen = await demo.about();
  assert.deepStrictEqual([seen.status, seen.switchEnabled], ['Updates are not configured for this test build.', false]);
  await demo.close();

  // Configured: an UPDATE_CONFIG text goes the next time About is shown, an UPDATE_CHECK text stays.
  const w = await updatePage();
  await w.showAbout();
  await w.page.waitForFunction(() => window.__VELTO_FAKE_SHELL__.calls.filter((c) => c.name === 'desktop_status').length >= 2);
  assert.deepStrictEqual(await w.about().then((a) => [a.status, a.switchEnabled]), ['', true]);
  for (const [shown, kept] of [['Updates are not configured correctly. Your installed app is unchanged.', ''],
    ['Updates could not be checked. Check your connection and try again later.', 'Updates could not be checked. Check your connection and try again later.']]) {
    await w.page.evaluate((s) => { document.getElementById('aboutUpdateStatus').textContent = s; }, shown);
    const calls = (await w.shellCalls('desktop_status')).length;
    await w.page.evaluate(() => VeltoAboutRefresh());
    assert.ok((await w.shellCalls('desktop_status')).length > calls);
    assert.strictEqual((await w.about()).status, kept);
  }
  await w.close();
});

test('the install button: its texts, disabled while it runs, enabled again after every outcome', async () => {
  const w = await updatePage({ check: { status: 'available', version: '0.1.51' } });
  await w.showAbout();
  assert.strictEqual(await w.type(CODE), 1);
  await w.page.waitForFunction(() => !document.getElementById('installUpdateInline').hidden);
  await w.page.evaluate(() => {
    window.__VELTO_FAKE_SHELL__.answers.install_update = () => new Promise((resolve, reject) => {
      window.__releaseInstall = (v) => (v && v.error ? reject(v.error) : resolve(v));
    });
  });
  const outcomes = [
    [{ error: { code: 'UPDATE_INSTALL', message: 'The update could not be verified or installed. Your existing app is retained. Check again later.', time: 1 } },
      'The update could not be verified or installed. Your existing app is retained. Check again later.'],
    [{ error: { code: 'UPDATE_REQUIRED', message: 'Check for an update first.', time: 2 } }, 'Check for an update first.'],
    [{ error: { code: 'UPDATE_INSTALL' } }, DEFAULT_MESSAGE],
    [null, 'Update installed. Restart Velto to continue.'],
  ];
  for (const [outcome, shown] of outcomes) {
    await w.page.click('#installUpdateInline');
    let seen = await w.about();
    assert.deepStrictEqual([seen.status, seen.buttonEnabled], ['Downloading and verifying update…', false]);
    await w.page.evaluate((v) => window.__releaseInstall(v), outcome);
    await w.page.waitForFunction(() => !document.getElementById('installUpdateInline').disabled);
    seen = await w.about();
    assert.deepStrictEqual([seen.status, seen.button, seen.stage], [shown, true, 'settings']);
  }
  assert.strictEqual((await w.shellCalls('install_update')).length, outcomes.length);
  await w.close();
});

test('unavailable storage never stops a check: the switch reads as on and no time is kept', async () => {
  const w = await updatePage();
  await w.page.evaluate(() => {
    const refuse = () => { throw new DOMException('Storage is disabled.', 'SecurityError'); };
    Storage.prototype.getItem = refuse;
    Storage.prototype.setItem = refuse;
  });
  assert.strictEqual(await w.type(CODE), 1);
  await w.page.waitForFunction(() => document.getElementById('aboutUpdateStatus').textContent === 'You have the latest version.');
  assert.strictEqual(await w.type(CODE), 2);
  await w.showAbout();
  await w.page.click('#autoUpdateToggle');
  assert.strictEqual(await w.page.evaluate(() => document.getElementById('autoUpdateToggle').getAttribute('aria-checked')), 'true');
  await w.close();
});
