'use strict';
// The "Save folder" row in headless Chromium: the folder and its oldest
// folder issue at start, changing it through the native picker (focus
// returned), showing it, and their failures.
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const { DESKTOP_STATUS, wiringSuite, wiredPage, frames, settle } = require('./wiring-support.js');

const env = wiringSuite({ before, after });

const row = (page) => page.evaluate(() => {
  const label = document.getElementById('saveFolderLabel');
  const status = document.getElementById('saveFolderStatus');
  return { folder: label.textContent, title: label.title, status: status.textContent, state: status.dataset.state || '' };
});

test('at start the row shows the folder and the oldest folder issue, or asks for a folder', async () => {
  const cases = [
    [{ folder: null, issues: [] }, { folder: 'Documents/Velto/Outputs', title: '', status: 'Choose a writable output folder.', state: '' }],
    [{
      folder: '/media/usb/Velto',
      issues: [
        { code: 'SETTINGS_WRITE', message: 'not a folder issue', time: 1 },
        { code: 'FOLDER_NOT_WRITABLE', message: 'Velto cannot write to the saved output folder.', time: 2 },
        { code: 'FOLDER_UNAVAILABLE', message: 'newer folder issue', time: 3 },
      ],
    }, { folder: '/media/usb/Velto', title: '/media/usb/Velto', status: 'Velto cannot write to the saved output folder.', state: '' }],
    [{ error: { code: 'SETTINGS_BUSY', message: 'Restart Velto and try again.', time: 1 } },
      { folder: 'Documents/Velto/Outputs', title: '', status: 'Restart Velto and try again.', state: '' }],
    [{ error: 'plain text' }, { folder: 'Documents/Velto/Outputs', title: '', status: 'Saved folder could not be read.', state: '' }],
  ];
  for (const [status, expected] of cases) {
    const answer = 'error' in status ? status : { ...DESKTOP_STATUS, ...status };
    const w = await wiredPage(env, { answers: { desktop_status: answer } });
    await w.page.waitForFunction(() => !document.getElementById('chooseSaveFolder').disabled);
    assert.deepStrictEqual(await row(w.page), expected, JSON.stringify(status));
    await w.close();
  }
});

test('"Change folder" shows the chosen folder and gives the focus back; cancel and failure keep the folder', async () => {
  const w = await wiredPage(env);
  await w.page.evaluate(() => openSettings('files'));
  await settle(w.page);
  // The picker stays open until the test answers it.
  const pick = async (answer) => {
    await w.page.evaluate(() => {
      window.__VELTO_FAKE_SHELL__.answers.choose_output_folder = new Promise((resolve, reject) => { window.__pick = { resolve, reject }; });
    });
    await w.page.click('#chooseSaveFolder');
    const waiting = await w.page.evaluate(() => [document.getElementById('chooseSaveFolder').disabled, document.getElementById('saveFolderStatus').textContent]);
    assert.deepStrictEqual(waiting, [true, '']);
    await w.page.evaluate((a) => (a.fail ? window.__pick.reject(a.fail) : window.__pick.resolve(a.path)), answer);
    await w.page.waitForFunction(() => !document.getElementById('chooseSaveFolder').disabled);
    return { ...(await row(w.page)), focus: await w.page.evaluate(() => document.activeElement.id) };
  };

  assert.deepStrictEqual(await pick({ path: '/home/user/CAD out' }), {
    folder: '/home/user/CAD out', title: '/home/user/CAD out', status: 'Save location updated.', state: 'saved', focus: 'chooseSaveFolder',
  });
  assert.deepStrictEqual(await pick({ path: null }), {
    folder: '/home/user/CAD out', title: '/home/user/CAD out', status: '', state: '', focus: 'chooseSaveFolder',
  });
  assert.deepStrictEqual(await pick({ fail: { code: 'FOLDER_NOT_WRITABLE', message: 'Velto cannot write there.', time: 1 } }), {
    folder: '/home/user/CAD out', title: '/home/user/CAD out', status: 'Folder selection failed. Your previous folder is still selected.', state: '', focus: 'chooseSaveFolder',
  });
  assert.strictEqual((await w.shellCalls('choose_output_folder')).length, 3);

  // The user went elsewhere meanwhile: the focus stays there.
  await w.page.evaluate(() => {
    window.__VELTO_FAKE_SHELL__.answers.choose_output_folder = new Promise((resolve) => { window.__pick = resolve; });
  });
  await w.page.click('#chooseSaveFolder');
  await w.page.focus('#revealSaveFolder');
  await w.page.evaluate(() => window.__pick('/tmp/x'));
  await w.page.waitForFunction(() => !document.getElementById('chooseSaveFolder').disabled);
  assert.strictEqual(await w.page.evaluate(() => document.activeElement.id), 'revealSaveFolder');

  // The window was closed meanwhile (the row is inert): no focus given back.
  await w.page.evaluate(() => {
    window.__VELTO_FAKE_SHELL__.answers.choose_output_folder = new Promise((resolve) => { window.__pick = resolve; });
  });
  await w.page.click('#chooseSaveFolder');
  await w.page.evaluate(() => { setStage('idle'); document.activeElement.blur(); window.__pick(null); });
  await w.page.waitForFunction(() => !document.getElementById('chooseSaveFolder').disabled);
  assert.notStrictEqual(await w.page.evaluate(() => document.activeElement.id), 'chooseSaveFolder');
  await w.close();
});

test('"Show folder" opens the folder and shows why it could not', async () => {
  const w = await wiredPage(env);
  await w.page.evaluate(() => openSettings('files'));
  await settle(w.page);
  await w.page.click('#revealSaveFolder');
  // The answer's promise chain has run out two frames later.
  await frames(w.page, 2);
  assert.deepStrictEqual((await w.shellCalls('reveal_output_folder')).map((c) => c.args), [{}]);
  assert.strictEqual((await row(w.page)).status, '');
  for (const [failure, text] of [
    [{ code: 'FOLDER_UNAVAILABLE', message: 'Your output folder is unavailable. Reconnect it or choose another folder.', time: 1 },
      'Your output folder is unavailable. Reconnect it or choose another folder.'],
    ['no record', 'The output folder could not be opened.'],
  ]) {
    await w.answer('reveal_output_folder', { error: failure });
    await w.page.click('#revealSaveFolder');
    await w.page.waitForFunction((t) => document.getElementById('saveFolderStatus').textContent === t, text);
  }
  await w.close();
});
