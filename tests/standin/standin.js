'use strict';
// A loopback stand-in of the cloud service for tests. It answers the line-art
// and model requests, with the CORS preflight a page of another origin sends,
// and picks what to do from the bearer token: a token is the hex text of a
// scenario name, padded with zeros to the 64 characters of an access code
// (tokenFor). Every request is logged with its timing, so tests can check the
// order, the concurrency and that nothing was sent.
//
// Scenarios (the same for both paths unless told):
//   ok           line art: the uploaded image echoed back; model: a small textured GLB
//   late:MS      as ok, answered after MS milliseconds
//   slow-model:MS  as ok, the model answered after MS milliseconds
//   refuse       403 with {"message": REFUSAL}
//   refuse-bare  401 with a JSON object without a message
//   fail         500 with a body that is not JSON
//   wrong-type   line art: 200 with the mimeType "image/gif"; model: 200 typed "model/gltf-binary; charset=binary"
//   not-json     200 with a body that is not JSON (line art) / typed "text/html" (model)
//   no-data      200 with {"mimeType": "image/png"} (line art) / an empty GLB body (model)
//   bad-base64   200 with data that is not Base64 (line art)
//   size:N       model of exactly N bytes (a GLB header then zeros)
//   gated        as ok, held until the test calls release(), then answered at once until reset()
//   never        never answers
//   close        closes the connection without an answer
// Any other token is refused with 401 {"message": UNKNOWN_CODE}.
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const { texturedCubeGlb } = require('../fixtures/glb-builder.js');

const LINEWORK_PATH = '/api/drawing/linework';
const MODEL_PATH = '/api/model/rodin';
const REFUSAL = 'Your access code has expired. Renew it in your Velto account.';
const UNKNOWN_CODE = 'This access code is not known.';
// The port of the test build's cloud origin (scripts/test, build-standin/).
const E2E_PORT = 47613;

function tokenFor(scenario) {
  const hex = Buffer.from(scenario, 'ascii').toString('hex');
  if (hex.length > 64) throw new Error(`scenario name too long: ${scenario}`);
  return hex.padEnd(64, '0');
}

function scenarioOf(token) {
  if (!/^[0-9a-f]{64}$/.test(token)) return null;
  const hex = token.replace(/(00)+$/, '');
  if (hex.length % 2) return null;
  const name = Buffer.from(hex, 'hex').toString('latin1');
  return /^[a-z0-9:-]+$/.test(name) ? name : null;
}

// A self-signed certificate, made now with openssl: by default for
// localhost and 127.0.0.1, else for the one host name given.
function makeCertificate(dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-standin-')), host = 'localhost') {
  const stem = host === 'localhost' ? 'standin' : host;
  const key = path.join(dir, `${stem}-key.pem`);
  const cert = path.join(dir, `${stem}-cert.pem`);
  const names = host === 'localhost' ? 'DNS:localhost,IP:127.0.0.1' : `DNS:${host}`;
  const run = spawnSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2',
    '-keyout', key, '-out', cert, '-subj', `/CN=${host}`,
    '-addext', `subjectAltName=${names}`,
  ], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`openssl could not make the test certificate: ${run.stderr}`);
  return { dir, keyFile: key, certFile: cert, key: fs.readFileSync(key), cert: fs.readFileSync(cert) };
}

function modelOfSize(size) {
  const bytes = Buffer.alloc(size);
  if (size >= 12) {
    bytes.writeUInt32LE(0x46546c67, 0);
    bytes.writeUInt32LE(2, 4);
    bytes.writeUInt32LE(size, 8);
  }
  return bytes;
}

class Standin {
  constructor({ tls = true, port = 0, host = '127.0.0.1', certificate = null } = {}) {
    this.tls = tls;
    this.port = port;
    this.host = host;
    this.certificate = tls ? certificate || makeCertificate() : null;
    this.log = [];
    this.inFlight = 0;
    this.maxInFlight = 0;
    this.sockets = new Set();
    this.waiters = [];
    this.held = new Set();
    this.gated = [];
    this.glb = texturedCubeGlb();
  }

  listener() {
    const handler = (req, res) => this.handle(req, res);
    const server = this.tls
      ? https.createServer({ key: this.certificate.key, cert: this.certificate.cert }, handler)
      : http.createServer(handler);
    server.on('connection', (socket) => {
      this.sockets.add(socket);
      socket.on('close', () => this.sockets.delete(socket));
    });
    return server;
  }

  // Loopback only. The host "localhost" listens on 127.0.0.1 and, when the
  // machine has it, on ::1, since a client may resolve the name to either.
  async start() {
    const listen = (server, host, port) => new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(port, host, () => resolve(server));
    });
    const first = await listen(this.listener(), this.host === 'localhost' ? '127.0.0.1' : this.host, this.port);
    this.servers = [first];
    this.port = first.address().port;
    if (this.host === 'localhost') {
      try {
        this.servers.push(await listen(this.listener(), '::1', this.port));
      } catch (error) {
        // no IPv6 loopback here
      }
    }
    this.origin = this.tls ? `https://localhost:${this.port}` : `http://127.0.0.1:${this.port}`;
    return this;
  }

  async close() {
    for (const res of this.held) res.destroy();
    for (const socket of this.sockets) socket.destroy();
    await Promise.all((this.servers || []).map((server) => new Promise((resolve) => server.close(resolve))));
  }

  // The POST requests of the log (preflights left out).
  requests() {
    return this.log.filter((entry) => entry.method === 'POST');
  }

  // Answers the requests of the scenario "gated" held so far, and later
  // ones at once, until the next reset.
  release() {
    this.released = true;
    for (const answer of this.gated.splice(0)) answer();
  }

  reset() {
    this.log = [];
    this.maxInFlight = 0;
    this.released = false;
  }

  // Resolves once `test(log)` holds, checked after every logged change.
  waitFor(test, timeoutMs = 15000) {
    if (test(this.log)) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const waiter = { test, resolve };
      waiter.timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== waiter);
        reject(new Error(`the stand-in did not see the expected requests: ${JSON.stringify(this.log.map(summary))}`));
      }, timeoutMs);
      this.waiters.push(waiter);
    });
  }

  changed() {
    for (const waiter of this.waiters.slice()) {
      if (!waiter.test(this.log)) continue;
      clearTimeout(waiter.timer);
      this.waiters = this.waiters.filter((w) => w !== waiter);
      waiter.resolve();
    }
  }

  cors(req, res) {
    const origin = req.headers.origin;
    if (origin) {
      res.setHeader('Access-Control-Allow-Origin', origin);
      res.setHeader('Vary', 'Origin');
    }
  }

  handle(req, res) {
    const entry = {
      method: req.method,
      path: new URL(req.url, 'http://standin').pathname,
      origin: req.headers.origin || null,
      authorization: req.headers.authorization || null,
      contentType: req.headers['content-type'] || null,
      scenario: null,
      bytes: 0,
      startedAt: Date.now(),
      endedAt: null,
      outcome: 'open',
    };
    this.log.push(entry);
    this.cors(req, res);
    if (req.method === 'OPTIONS') {
      res.writeHead(204, {
        'Access-Control-Allow-Methods': 'POST',
        'Access-Control-Allow-Headers': 'authorization, content-type',
        'Access-Control-Max-Age': '0',
      }).end();
      entry.outcome = 'preflight';
      entry.endedAt = Date.now();
      this.changed();
      return;
    }
    this.inFlight += 1;
    this.maxInFlight = Math.max(this.maxInFlight, this.inFlight);
    entry.inFlightAtStart = this.inFlight;
    let finished = false;
    const finish = (outcome) => {
      if (finished) return;
      finished = true;
      this.inFlight -= 1;
      entry.endedAt = Date.now();
      entry.outcome = outcome;
      this.changed();
    };
    res.on('finish', () => finish('answered'));
    res.on('close', () => finish('closed'));
    const chunks = [];
    req.on('data', (chunk) => { chunks.push(chunk); entry.bytes += chunk.length; });
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      entry.digest = digestOf(body);
      const token = /^Bearer (.*)$/.exec(entry.authorization || '');
      entry.scenario = token ? scenarioOf(token[1]) : null;
      this.changed();
      this.answer(entry, body, req, res);
    });
  }

  answer(entry, body, req, res) {
    const json = (status, value) => {
      const text = JSON.stringify(value);
      res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) }).end(text);
    };
    const bytes = (status, type, data) => {
      const headers = { 'Content-Length': data.length };
      if (type) headers['Content-Type'] = type;
      res.writeHead(status, headers).end(data);
    };
    const model = entry.path === MODEL_PATH;
    if (entry.path !== LINEWORK_PATH && !model) return json(404, { message: 'Not found.' });
    const [name, parameter] = String(entry.scenario || '').split(':');
    switch (name) {
      case 'ok':
        return model ? bytes(200, 'model/gltf-binary', this.glb)
          : json(200, { data: body.toString('base64'), mimeType: entry.contentType });
      case 'slow-model':
        if (!model) return this.answer({ ...entry, scenario: 'ok' }, body, req, res);
        // falls through
      case 'late':
        return setTimeout(() => {
          if (!res.destroyed) this.answer({ ...entry, scenario: 'ok' }, body, req, res);
        }, Number(parameter) || 0);
      case 'refuse':
        return json(403, { message: REFUSAL });
      case 'refuse-bare':
        return json(401, { error: 'denied' });
      case 'fail':
        return bytes(500, 'text/plain', Buffer.from('upstream failure'));
      case 'wrong-type':
        return model ? bytes(200, 'model/gltf-binary; charset=binary', this.glb)
          : json(200, { data: body.toString('base64'), mimeType: 'image/gif' });
      case 'not-json':
        return bytes(200, model ? 'text/html' : 'application/json', Buffer.from('<html>busy</html>'));
      case 'no-data':
        return model ? bytes(200, 'model/gltf-binary', Buffer.alloc(0)) : json(200, { mimeType: 'image/png' });
      case 'bad-base64':
        return json(200, { data: '***', mimeType: 'image/png' });
      case 'size':
        return bytes(200, 'model/gltf-binary', modelOfSize(Number(parameter)));
      case 'gated':
        if (this.released) return this.answer({ ...entry, scenario: 'ok' }, body, req, res);
        this.gated.push(() => {
          if (!res.destroyed) this.answer({ ...entry, scenario: 'ok' }, body, req, res);
        });
        // falls through: held open until then
      case 'never':
        this.held.add(res);
        res.on('close', () => this.held.delete(res));
        return undefined;
      case 'close':
        return req.socket.destroy();
      default:
        return json(401, { message: UNKNOWN_CODE });
    }
  }
}

// Names a request body in the log, so tests can tell which image it carried.
function digestOf(bytes) {
  return crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 16);
}

function summary(entry) {
  return `${entry.method} ${entry.path} ${entry.scenario || ''} ${entry.outcome}`;
}

async function startStandin(options) {
  return new Standin(options).start();
}

module.exports = {
  startStandin, tokenFor, scenarioOf, digestOf, makeCertificate, LINEWORK_PATH, MODEL_PATH, REFUSAL, UNKNOWN_CODE, E2E_PORT,
};

// By hand: node tests/standin/standin.js [--port N] [--http]
if (require.main === module) {
  const args = process.argv.slice(2);
  const port = args.includes('--port') ? Number(args[args.indexOf('--port') + 1]) : E2E_PORT;
  startStandin({ tls: !args.includes('--http'), port, host: 'localhost' }).then((standin) => {
    console.log(`stand-in at ${standin.origin}${standin.certificate ? `, certificate ${standin.certificate.certFile}` : ''}`);
    console.log(`token of "ok": ${tokenFor('ok')}`);
  });
}
