'use strict';
// A loopback stand-in of the update service for the native update tests.
//
//   node tests/standin/update-standin.js DIR
//
// It makes three certificates in DIR and listens on 127.0.0.1 five times:
//   trusted    a certificate for localhost and 127.0.0.1, in the bundle
//   other      the same certificate on another port (another origin)
//   wrongHost  a certificate for another host name, also in the bundle
//   untrusted  a certificate for localhost that no bundle holds
//   plain      plain HTTP
// then prints one JSON line {trusted, other, wrongHost, untrusted, plain,
// bundle} (ports and the bundle file for SSL_CERT_FILE) and serves until its
// standard input ends. Nothing is added to the system's trust store. The JavaScript tests
// start the same servers in their own process with startUpdateStandin,
// which can put the trusted one on a given port (a build's update endpoint
// names its port).
//
// Each request reads DIR/routes.json afresh (every listener serves the same
// routes): an object from path to
//   {"status": 200, "file": "name in DIR", "length": "declared" | "none",
//    "stall": "before" | "body", "trickle": bytes a second,
//    "location": "URL"}
// ("none": chunked without a length; "stall": never answers, or sends the
// headers and half the body and then nothing; "trickle": sends the headers,
// then the body that many bytes a second; "location": the Location header of
// a redirect). An unknown path is a 404. Every request is appended to
// DIR/requests.jsonl as {listener, method, path, headers}.
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const path = require('node:path');
const { makeCertificate } = require('./standin.js');

const WRONG_HOST = 'wrong-host.invalid';

function route(dir, urlPath) {
  let routes = {};
  try {
    routes = JSON.parse(fs.readFileSync(path.join(dir, 'routes.json'), 'utf8'));
  } catch (error) {
    // no routes yet: every path is unknown
  }
  return Object.prototype.hasOwnProperty.call(routes, urlPath) ? routes[urlPath] : { status: 404 };
}

// `rate` bytes at once and then every second, until the body is sent or the
// client goes.
function trickle(res, body, rate) {
  let sent = 0;
  const next = () => {
    res.write(body.subarray(sent, sent + rate));
    sent += rate;
    if (sent >= body.length) {
      clearInterval(timer);
      res.end();
    }
  };
  const timer = setInterval(next, 1000);
  res.on('close', () => clearInterval(timer));
  next();
}

function answer(dir, listener, req, res) {
  fs.appendFileSync(path.join(dir, 'requests.jsonl'),
    `${JSON.stringify({ listener, method: req.method, path: req.url, headers: req.headers })}\n`);
  const chosen = route(dir, req.url);
  if (chosen.stall === 'before') return;
  const body = chosen.file ? fs.readFileSync(path.join(dir, chosen.file)) : Buffer.alloc(0);
  const headers = { 'content-type': 'application/octet-stream' };
  if (chosen.length !== 'none') headers['content-length'] = String(body.length);
  if (chosen.location) headers.location = chosen.location;
  res.writeHead(chosen.status || 200, headers);
  if (chosen.stall === 'body') {
    res.write(body.subarray(0, Math.floor(body.length / 2)));
    return;
  }
  if (chosen.trickle && body.length > 0) {
    trickle(res, body, chosen.trickle);
    return;
  }
  res.end(body);
}

// An HTTPS listener with `certificate`, or plain HTTP without one.
function listen(dir, listener, certificate, port = 0) {
  const serve = (req, res) => answer(dir, listener, req, res);
  const server = certificate
    ? https.createServer({ key: certificate.key, cert: certificate.cert }, serve)
    : http.createServer(serve);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

// Resolves {trusted, other, wrongHost, untrusted, plain, bundle, close}: the five ports,
// the bundle file and a function that stops the servers.
async function startUpdateStandin(dir, { port = 0 } = {}) {
  const untrustedDir = path.join(dir, 'untrusted');
  fs.mkdirSync(untrustedDir, { recursive: true });
  const trusted = makeCertificate(dir);
  const wrongHost = makeCertificate(dir, WRONG_HOST);
  const untrusted = makeCertificate(untrustedDir);
  const bundle = path.join(dir, 'bundle.pem');
  fs.writeFileSync(bundle, Buffer.concat([trusted.cert, wrongHost.cert]));
  const servers = [];
  const close = () => Promise.all(servers.map((server) => new Promise((done) => {
    server.closeAllConnections();
    server.close(() => done());
  })));
  const start = async (listener, certificate, chosen) => {
    const server = await listen(dir, listener, certificate, chosen);
    servers.push(server);
    return server.address().port;
  };
  try {
    const ports = {
      trusted: await start('trusted', trusted, port),
      other: await start('other', trusted),
      wrongHost: await start('wrongHost', wrongHost),
      untrusted: await start('untrusted', untrusted),
      plain: await start('plain', null),
    };
    return { ...ports, bundle, close };
  } catch (error) {
    await close();
    throw error;
  }
}

async function main() {
  const dir = path.resolve(process.argv[2]);
  const { close, ...ports } = await startUpdateStandin(dir);
  process.stdout.write(`${JSON.stringify(ports)}\n`);
  process.stdin.on('end', () => process.exit(0));
  process.stdin.on('error', () => process.exit(0));
  process.stdin.resume();
}

module.exports = { startUpdateStandin };

if (require.main === module) {
  main().catch((error) => {
    process.stderr.write(`update stand-in: ${error.stack}\n`);
    process.exit(1);
  });
}
