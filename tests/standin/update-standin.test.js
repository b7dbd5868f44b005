'use strict';
// The update stand-in as the JavaScript tests start it, and the minisign
// keys and signatures they sign its installers with.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const https = require('node:https');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { startUpdateStandin } = require('./update-standin.js');
const { keptKeyPair, makeKeyPair, publicKeyBase64, signatureBase64 } = require('./minisign.js');

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-update-standin-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function get(port, urlPath, ca) {
  return new Promise((resolve, reject) => {
    https.get({ host: 'localhost', port, path: urlPath, ca, headers: { authorization: 'Bearer x' } }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString() }));
    }).on('error', reject);
  });
}

test('the trusted server listens on the port asked for, serves its routes through the bundle and logs each request', async (t) => {
  const dir = tempDir(t);
  const port = await freePort();
  const standin = await startUpdateStandin(dir, { port });
  let closed = false;
  t.after(() => (closed ? null : standin.close()));
  assert.equal(standin.trusted, port);
  assert.notEqual(standin.wrongHost, port);
  fs.writeFileSync(path.join(dir, 'manifest.json'), '{"version":"9.9.9"}');
  fs.writeFileSync(path.join(dir, 'routes.json'), JSON.stringify({ '/updates/latest.json': { status: 200, file: 'manifest.json' } }));
  const ca = fs.readFileSync(standin.bundle);
  assert.deepEqual(await get(port, '/updates/latest.json', ca), { status: 200, body: '{"version":"9.9.9"}' });
  assert.equal((await get(port, '/elsewhere', ca)).status, 404);
  const log = fs.readFileSync(path.join(dir, 'requests.jsonl'), 'utf8').trim().split('\n').map((line) => JSON.parse(line));
  assert.deepEqual(log.map((entry) => [entry.path, entry.headers.authorization]), [['/updates/latest.json', 'Bearer x'], ['/elsewhere', 'Bearer x']]);
  await standin.close();
  closed = true;
  const again = await startUpdateStandin(dir, { port });
  await again.close();
});

// What a minisign verifier checks: the key id, the signature over the
// BLAKE2b-512 digest of the file and the global signature over the
// signature and the trusted comment.
test('a signature verifies with the key it was made with, and only over the signed bytes', () => {
  const pair = makeKeyPair();
  const keyFile = Buffer.from(publicKeyBase64(pair), 'base64').toString().split('\n');
  assert.equal(publicKeyBase64(pair).length, 152);
  const keyLine = Buffer.from(keyFile[1], 'base64');
  assert.deepEqual([keyLine.subarray(0, 2).toString(), keyLine.subarray(2, 10), keyLine.length], ['Ed', pair.id, 42]);
  const publicKey = crypto.createPublicKey({ key: { kty: 'OKP', crv: 'Ed25519', x: keyLine.subarray(10).toString('base64url') }, format: 'jwk' });

  const body = Buffer.from('#!/bin/sh\nexit 0\n');
  const lines = Buffer.from(signatureBase64(pair, body, 'timestamp:1\tversion:0.1.51'), 'base64').toString().split('\n');
  assert.equal(lines.length, 5);
  assert.equal(lines[4], '');
  assert.match(lines[0], /^untrusted comment: /);
  assert.equal(lines[2], 'trusted comment: timestamp:1\tversion:0.1.51');
  const line = Buffer.from(lines[1], 'base64');
  assert.deepEqual([line.subarray(0, 2).toString(), line.subarray(2, 10)], ['ED', pair.id]);
  const signature = line.subarray(10);
  const digest = (bytes) => crypto.createHash('blake2b512').update(bytes).digest();
  assert.ok(crypto.verify(null, digest(body), publicKey, signature));
  const tampered = Buffer.from(body);
  tampered[tampered.length - 2] ^= 1;
  assert.ok(!crypto.verify(null, digest(tampered), publicKey, signature));
  const bound = Buffer.concat([signature, Buffer.from('timestamp:1\tversion:0.1.51')]);
  assert.ok(crypto.verify(null, bound, publicKey, Buffer.from(lines[3], 'base64')));
  assert.ok(!crypto.verify(null, Buffer.concat([signature, Buffer.from('version:0.1.52')]), publicKey, Buffer.from(lines[3], 'base64')));
});

const MINISIGN = spawnSync('minisign', ['-v']).status === 0 ? null : "Debian's minisign is not installed (scripts/setup)";

test('minisign itself accepts the key and the signature, and refuses an altered file', { skip: MINISIGN || false }, (t) => {
  const dir = tempDir(t);
  const pair = makeKeyPair();
  const body = Buffer.from('#!/bin/sh\nexit 0\n');
  const decoded = (text) => Buffer.from(text, 'base64');
  fs.writeFileSync(path.join(dir, 'key.pub'), decoded(publicKeyBase64(pair)));
  fs.writeFileSync(path.join(dir, 'velto-installer'), body);
  fs.writeFileSync(path.join(dir, 'velto-installer.minisig'), decoded(signatureBase64(pair, body, 'version:0.1.51')));
  const verify = () => spawnSync('minisign', ['-V', '-p', path.join(dir, 'key.pub'), '-m', path.join(dir, 'velto-installer')], { encoding: 'utf8' });
  const accepted = verify();
  assert.equal(accepted.status, 0, accepted.stderr);
  assert.match(accepted.stdout, /Trusted comment: version:0\.1\.51/);
  fs.writeFileSync(path.join(dir, 'velto-installer'), Buffer.concat([body, Buffer.from(' ')]));
  assert.notEqual(verify().status, 0);
});

test('a kept key pair is made once, readable only by its owner, and the same on every later read', (t) => {
  const file = path.join(tempDir(t), 'nested', 'update-key.json');
  const first = publicKeyBase64(keptKeyPair(file));
  assert.equal(fs.statSync(file).mode & 0o777, 0o600);
  assert.equal(publicKeyBase64(keptKeyPair(file)), first);
  assert.deepEqual(fs.readdirSync(path.dirname(file)), ['update-key.json']);
});
