'use strict';
// The cloud stand-in itself, over plain HTTP from Node: scenarios by token,
// the CORS preflight, the request log. Its HTTPS form is used by the browser
// and end-to-end suites.
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const https = require('node:https');
const { startStandin, tokenFor, scenarioOf, LINEWORK_PATH, MODEL_PATH, REFUSAL, UNKNOWN_CODE } = require('./standin.js');

let standin;
before(async () => { standin = await startStandin({ tls: false }); });
after(async () => { if (standin) await standin.close(); });

const post = (path, scenario, body = Buffer.from('picture'), type = 'image/png') => fetch(standin.origin + path, {
  method: 'POST',
  headers: { Authorization: `Bearer ${tokenFor(scenario)}`, 'Content-Type': type, Origin: 'velto://localhost' },
  body,
});

test('a token is an access code of the right form that names its scenario', () => {
  for (const name of ['ok', 'late:1500', 'size:134217729', 'wrong-type']) {
    assert.match(tokenFor(name), /^[0-9a-f]{64}$/);
    assert.strictEqual(scenarioOf(tokenFor(name)), name);
  }
  assert.strictEqual(scenarioOf('f'.repeat(64)), null);
  assert.strictEqual(scenarioOf('short'), null);
});

test('the preflight admits the page origin, the method and the two headers', async () => {
  standin.reset();
  const res = await fetch(standin.origin + LINEWORK_PATH, {
    method: 'OPTIONS',
    headers: { Origin: 'velto://localhost', 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization,content-type' },
  });
  assert.strictEqual(res.status, 204);
  assert.strictEqual(res.headers.get('access-control-allow-origin'), 'velto://localhost');
  assert.match(res.headers.get('access-control-allow-headers'), /authorization/);
  assert.strictEqual(standin.log[0].outcome, 'preflight');
  assert.deepStrictEqual(standin.requests(), []);
});

test('answers by scenario, and logs each request', async () => {
  standin.reset();
  const echo = await (await post(LINEWORK_PATH, 'ok', Buffer.from('line art'), 'image/webp')).json();
  assert.deepStrictEqual(echo, { data: Buffer.from('line art').toString('base64'), mimeType: 'image/webp' });
  const model = await post(MODEL_PATH, 'ok');
  assert.strictEqual(model.headers.get('content-type'), 'model/gltf-binary');
  assert.strictEqual(Buffer.from(await model.arrayBuffer()).readUInt32LE(0), 0x46546c67);
  const refused = await post(MODEL_PATH, 'refuse');
  assert.deepStrictEqual([refused.status, await refused.json()], [403, { message: REFUSAL }]);
  const unknown = await fetch(standin.origin + LINEWORK_PATH, { method: 'POST', headers: { Authorization: 'Bearer nope' }, body: 'x' });
  assert.deepStrictEqual([unknown.status, (await unknown.json()).message], [401, UNKNOWN_CODE]);
  const sized = await post(MODEL_PATH, 'size:1000');
  assert.strictEqual((await sized.arrayBuffer()).byteLength, 1000);
  await assert.rejects(post(LINEWORK_PATH, 'close'));
  const log = standin.requests();
  assert.deepStrictEqual(log.map((e) => [e.path, e.scenario, e.outcome]), [
    [LINEWORK_PATH, 'ok', 'answered'], [MODEL_PATH, 'ok', 'answered'], [MODEL_PATH, 'refuse', 'answered'],
    [LINEWORK_PATH, null, 'answered'], [MODEL_PATH, 'size:1000', 'answered'], [LINEWORK_PATH, 'close', 'closed'],
  ]);
  assert.strictEqual(log[0].bytes, 8);
  assert.strictEqual(log[0].contentType, 'image/webp');
});

test('a request that is never answered stays open until the client gives up; late ones answer late', async () => {
  standin.reset();
  const controller = new AbortController();
  const pending = post(LINEWORK_PATH, 'never', undefined, undefined).catch((error) => error);
  await standin.waitFor((log) => log.some((e) => e.scenario === 'never'));
  const late = fetch(standin.origin + LINEWORK_PATH, {
    method: 'POST', headers: { Authorization: `Bearer ${tokenFor('late:150')}`, 'Content-Type': 'image/png' }, body: 'x', signal: controller.signal,
  });
  const started = Date.now();
  assert.strictEqual((await late).status, 200);
  assert.ok(Date.now() - started >= 140);
  assert.strictEqual(standin.maxInFlight, 2);
  await standin.close(); // ends the held request
  assert.ok(await pending instanceof Error);
  standin = await startStandin({ tls: false });
});

test('a gated request waits until released, then is answered as ok', async () => {
  standin.reset();
  const gated = post(MODEL_PATH, 'gated');
  await standin.waitFor((log) => log.some((e) => e.scenario === 'gated'));
  assert.strictEqual(standin.requests()[0].outcome, 'open');
  standin.release();
  const model = await gated;
  assert.strictEqual(model.headers.get('content-type'), 'model/gltf-binary');
  assert.strictEqual(Buffer.from(await model.arrayBuffer()).readUInt32LE(0), 0x46546c67);
  assert.strictEqual(standin.requests()[0].outcome, 'answered');
});

test('over HTTPS it serves its own certificate for localhost', async () => {
  const secure = await startStandin({ tls: true });
  try {
    const status = await new Promise((resolve, reject) => {
      const req = https.request(`${secure.origin}${LINEWORK_PATH}`, {
        method: 'POST', ca: secure.certificate.cert,
        headers: { Authorization: `Bearer ${tokenFor('refuse')}`, 'Content-Type': 'image/png' },
      }, (res) => { res.resume(); resolve(res.statusCode); });
      req.on('error', reject);
      req.end('x');
    });
    assert.strictEqual(status, 403);
  } finally {
    await secure.close();
  }
});
