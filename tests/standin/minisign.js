'use strict';
// Minisign keys and signatures for the update tests, made with node's
// Ed25519. The key pair is made at test time and kept only in a build
// folder; the program under test is built with its public half.
//
//   node tests/standin/minisign.js FILE
//
// makes the key pair in FILE once (kept as it is on later runs) and prints
// the public key as the build setting takes it: the Base64 of a minisign
// public-key file.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

function makeKeyPair() {
  const { privateKey, publicKey } = crypto.generateKeyPairSync('ed25519');
  return { id: crypto.randomBytes(8), privateKey, publicKey };
}

// The pair kept in `file`, made there first when the file does not exist.
function keptKeyPair(file) {
  if (!fs.existsSync(file)) {
    const pair = makeKeyPair();
    fs.mkdirSync(path.dirname(file), { recursive: true });
    const text = JSON.stringify({ id: pair.id.toString('hex'), privateKey: pair.privateKey.export({ type: 'pkcs8', format: 'pem' }) });
    // Made anew when the write fails; never a half-written key.
    const temporary = `${file}.${process.pid}`;
    fs.writeFileSync(temporary, text, { mode: 0o600 });
    fs.renameSync(temporary, file);
  }
  const kept = JSON.parse(fs.readFileSync(file, 'utf8'));
  const privateKey = crypto.createPrivateKey(kept.privateKey);
  return { id: Buffer.from(kept.id, 'hex'), privateKey, publicKey: crypto.createPublicKey(privateKey) };
}

const base64 = (text) => Buffer.from(text).toString('base64');

function publicKeyBase64(pair) {
  const raw = Buffer.from(pair.publicKey.export({ format: 'jwk' }).x, 'base64url');
  const line = Buffer.concat([Buffer.from('Ed'), pair.id, raw]).toString('base64');
  return base64(`untrusted comment: minisign public key made for a test\n${line}\n`);
}

// A signature file over the BLAKE2b-512 digest of `body` (minisign's
// default), its trusted comment bound by the global signature.
function signatureBase64(pair, body, trustedComment) {
  const digest = crypto.createHash('blake2b512').update(body).digest();
  const signature = crypto.sign(null, digest, pair.privateKey);
  const line = Buffer.concat([Buffer.from('ED'), pair.id, signature]).toString('base64');
  const global = crypto.sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), pair.privateKey);
  return base64(`untrusted comment: signature made for a test\n${line}\ntrusted comment: ${trustedComment}\n${global.toString('base64')}\n`);
}

module.exports = { makeKeyPair, keptKeyPair, publicKeyBase64, signatureBase64 };

if (require.main === module) {
  const file = process.argv[2];
  if (!file) {
    process.stderr.write('usage: node tests/standin/minisign.js KEY-FILE\n');
    process.exit(2);
  }
  process.stdout.write(`${publicKeyBase64(keptKeyPair(path.resolve(file)))}\n`);
}
