'use strict';
// The cloud requests of the page against the HTTPS stand-in, in headless
// Chromium under the page policy: every answer of the service mapped to what
// the flow reports, the size checks, the image type sent, the preflight, and
// the line-art cache.
const { before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const { startRig, openFlowPage, setCode, tokenFor } = require('./flow/rig.js');
const { REFUSAL, UNKNOWN_CODE, LINEWORK_PATH, MODEL_PATH } = require('../standin/standin.js');

let rig;
let session;
before(async () => {
  rig = await startRig();
  session = await openFlowPage(rig);
});
after(async () => { if (rig) await rig.close(); });

// Runs one cloud function in the page on a made-up image; answers what it
// resolved or how it failed.
function callInPage(fn, { name = 'part.png', type = 'image/png', size = 64, scenario = 'ok', code, twice = false } = {}) {
  return session.page.evaluate(async ({ fn, name, type, size, token, twice }) => {
    document.getElementById('drawingPilotCode').value = token;
    const image = new File([new Uint8Array(size).fill(7)], name, { type });
    const outcome = async () => {
      try {
        const value = fn === 'linework' ? await prepareLinework(image)
          : await fetchRodinGlb(image, readAccessCode(), new AbortController().signal);
        return { ok: true, size: value.size, type: value.type, name: value.name, same: value === image };
      } catch (error) {
        return { ok: false, code: error.code, message: error.message, name: error.name };
      }
    };
    const first = await outcome();
    return twice ? [first, await outcome()] : first;
  }, { fn, name, type, size, token: code === undefined ? tokenFor(scenario) : code, twice });
}

test('line art: every answer of the service becomes the drawing image or the coded failure the user sees', async () => {
  const noImage = 'The cloud service returned no drawing image.';
  const cases = [
    ['ok', { ok: true, size: 64, type: 'image/png', name: 'part.png', same: false }],
    ['refuse', { code: 'CLOUD_LINEWORK', message: REFUSAL }],
    ['refuse-bare', { code: 'CLOUD_LINEWORK', message: noImage }],
    ['fail', { code: 'CLOUD_LINEWORK', message: noImage }],
    ['wrong-type', { code: 'CLOUD_LINEWORK', message: noImage }],
    ['not-json', { code: 'CLOUD_LINEWORK', message: noImage }],
    ['no-data', { code: 'CLOUD_LINEWORK', message: noImage }],
    ['close', { code: 'CLOUD_LINEWORK', message: 'Could not reach the cloud drawing service. Check your connection and try again.' }],
    ['unknown-to-the-service', { code: 'CLOUD_LINEWORK', message: UNKNOWN_CODE }],
  ];
  for (const [scenario, expected] of cases) {
    const got = await callInPage('linework', { scenario });
    for (const [key, value] of Object.entries(expected)) assert.deepStrictEqual(got[key], value, `${scenario}: ${key}`);
  }
  // Data that is not Base64 fails with the decoder's own error, without a text code.
  const broken = await callInPage('linework', { scenario: 'bad-base64' });
  assert.deepStrictEqual([broken.ok, typeof broken.code, broken.name], [false, 'number', 'InvalidCharacterError']);
});

test('line art: the access code form and the 20,000,000-byte limit are checked before anything is sent', async () => {
  rig.standin.reset();
  const badForms = [tokenFor('ok').slice(1), tokenFor('ok').toUpperCase(), '', ` ${'g'.repeat(64)}`];
  for (const code of badForms) {
    const got = await callInPage('linework', { code });
    assert.deepStrictEqual([got.code, got.message], ['PILOT_ACCESS', 'Open Settings and enter your access code in Drawing.']);
  }
  const over = await callInPage('linework', { size: 20000001 });
  assert.deepStrictEqual([over.code, over.message], ['IMAGE_TOO_LARGE', 'Choose an image no larger than 20 MB.']);
  assert.deepStrictEqual(rig.standin.log, [], 'nothing reached the service');
  // Exactly 20,000,000 bytes go out (whitespace around the code is trimmed).
  const atLimit = await callInPage('linework', { size: 20000000, code: `  ${tokenFor('refuse')}\t` });
  assert.deepStrictEqual([atLimit.code, atLimit.message], ['CLOUD_LINEWORK', REFUSAL]);
  assert.deepStrictEqual(rig.standin.requests().map((e) => e.bytes), [20000000]);
});

test('line art: the request carries the bearer code and the image type, after a CORS preflight from the page', async () => {
  const cases = [
    ['photo.PNG', 'image/png', 'image/png'],
    ['photo', 'image/jpeg', 'image/jpeg'],
    ['scan.bmp', 'image/bmp', 'image/bmp'],
    ['shot.Jpeg', '', 'image/jpeg'],
    ['shot.webp', 'image/png', 'image/webp'],
  ];
  for (const [name, type, sent] of cases) {
    rig.standin.reset();
    await callInPage('linework', { name, type });
    const [preflight, request] = rig.standin.log;
    assert.deepStrictEqual([preflight.method, preflight.path, preflight.origin], ['OPTIONS', LINEWORK_PATH, new URL(rig.server.url).origin]);
    assert.deepStrictEqual([request.method, request.contentType, request.authorization], ['POST', sent, `Bearer ${tokenFor('ok')}`], name);
  }
});

test('line art: the same file object is sent once; a new pick of the file is sent again', async () => {
  rig.standin.reset();
  const [first, second] = await callInPage('linework', { twice: true });
  assert.ok(first.ok && second.ok);
  assert.strictEqual(rig.standin.requests().length, 1);
  await callInPage('linework');
  assert.strictEqual(rig.standin.requests().length, 2);
});

test('model: every answer of the service becomes the GLB or the message the user sees', async () => {
  const cases = [
    ['ok', { ok: true, type: 'model/gltf-binary' }],
    ['refuse', { ok: false, code: undefined, message: REFUSAL }],
    ['refuse-bare', { ok: false, message: 'The 3D service could not finish.' }],
    ['fail', { ok: false, message: 'The 3D service could not finish.' }],
    ['wrong-type', { ok: false, message: 'The 3D service did not return a GLB.' }],
    ['not-json', { ok: false, message: 'The 3D service did not return a GLB.' }],
    ['no-data', { ok: false, message: 'The GLB is empty or larger than 128 MiB.' }],
    ['close', { ok: false, code: undefined, name: 'TypeError' }],
  ];
  for (const [scenario, expected] of cases) {
    const got = await callInPage('model', { scenario });
    for (const [key, value] of Object.entries(expected)) assert.deepStrictEqual(got[key], value, `${scenario}: ${key}`);
  }
  rig.standin.reset();
  await callInPage('model', { scenario: 'ok', name: 'chair.webp', type: '' });
  assert.deepStrictEqual(rig.standin.requests().map((e) => [e.path, e.contentType]), [[MODEL_PATH, 'image/webp']]);
});

test('model: 134,217,728 bytes are accepted, one byte more is refused', async () => {
  const largest = await callInPage('model', { scenario: 'size:134217728' });
  assert.deepStrictEqual([largest.ok, largest.size], [true, 134217728]);
  const over = await callInPage('model', { scenario: 'size:134217729' });
  assert.deepStrictEqual([over.ok, over.message], [false, 'The GLB is empty or larger than 128 MiB.']);
});

test('the offline and hold test codes send nothing; the offline model is the test cube', async () => {
  rig.standin.reset();
  const cube = await session.page.evaluate(async () => {
    const signal = new AbortController().signal;
    const started = performance.now();
    const blob = await fetchRodinGlb(new File(['x'], 'a.png'), OFFLINE_TEST_CODE, signal);
    const bytes = new Uint8Array(await blob.arrayBuffer());
    const view = new DataView(bytes.buffer);
    const jsonLength = view.getUint32(12, true);
    const json = JSON.parse(new TextDecoder().decode(bytes.subarray(20, 20 + jsonLength)));
    return {
      waited: performance.now() - started, type: blob.type, size: bytes.length, magic: view.getUint32(0, true),
      total: view.getUint32(8, true), bin: view.getUint32(20 + jsonLength, true), keys: Object.keys(json),
      color: json.materials[0].pbrMetallicRoughness.baseColorFactor, views: json.bufferViews,
    };
  });
  assert.ok(cube.waited >= 1150, `waited ${cube.waited} ms`);
  assert.deepStrictEqual([cube.type, cube.magic, cube.total, cube.bin], ['model/gltf-binary', 0x46546c67, cube.size, 168]);
  assert.deepStrictEqual(cube.keys, ['asset', 'scene', 'scenes', 'nodes', 'meshes', 'materials', 'buffers', 'bufferViews', 'accessors']);
  assert.deepStrictEqual(cube.color, [0.76, 0.84, 0.9, 1]);
  // The hold code waits until cancelled and fails with an abort.
  const held = await session.page.evaluate(async () => {
    document.getElementById('drawingPilotCode').value = HOLD_TEST_CODE;
    const reports = [];
    const waiting = prepareLinework(new File(['x'], 'b.png'), (text) => reports.push(text)).catch((e) => e.name);
    await new Promise((r) => setTimeout(r, 300));
    const inFlight = lineworkRequests.size;
    Array.from(lineworkRequests).forEach((c) => c.abort());
    return { reports, inFlight, outcome: await waiting, after: lineworkRequests.size };
  });
  assert.deepStrictEqual(held, { reports: ['Working'], inFlight: 1, outcome: 'AbortError', after: 0 });
  assert.deepStrictEqual(rig.standin.log, []);
  await setCode(session.page, tokenFor('ok'));
});

test('the abortable delay, the Base64 encoder, and no request without an HTTPS origin', async () => {
  const got = await session.page.evaluate(async () => {
    const controller = new AbortController();
    const zero = await abortableDelay(0, AbortSignal.abort()).then(() => 'resolved');
    const pending = abortableDelay(10000, controller.signal).catch((e) => [e.name, e.message]);
    controller.abort();
    const encoded = await encodeBlobBase64(new Blob([new Uint8Array([0, 1, 2, 250, 251, 252])]));
    const decoded = Array.from(decodeBase64Bytes(' AAEC+vv8 '));
    return { zero, aborted: await pending, encoded, decoded, https: cloudAddress('/x').startsWith('https://') };
  });
  assert.deepStrictEqual(got, {
    zero: 'resolved', aborted: ['AbortError', 'Preview cancelled.'], encoded: 'AAEC+vv8', decoded: [0, 1, 2, 250, 251, 252], https: true,
  });
  // A page whose configured origin is not HTTPS sends nothing.
  rig.standin.reset();
  const refused = await session.page.evaluate(async () => {
    const saved = VeltoCloudService;
    VeltoCloudService = { origin: saved.origin.replace('https:', 'http:') };
    try {
      return await prepareLinework(new File(['x'], 'c.png')).catch((e) => [e.code, e.message]);
    } finally {
      VeltoCloudService = saved;
    }
  });
  assert.deepStrictEqual(refused, ['CLOUD_LINEWORK', 'Could not reach the cloud drawing service. Check your connection and try again.']);
  assert.deepStrictEqual(rig.standin.log, []);
});
