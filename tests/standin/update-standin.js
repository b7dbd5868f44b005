'use strict';
// A loopback stand-in of the update service for the native update tests.
//
//   node tests/standin/update-standin.js DIR
//
// It makes three certificates in DIR and listens on 127.0.0.1 three times:
//   trusted    a certificate for localhost and 127.0.0.1, in the bundle
//   wrongHost  a certificate for another host name, also in the bundle
//   untrusted  a certificate for localhost that no bundle holds
// then prints one JSON line {trusted, wrongHost, untrusted, bundle} (ports
// and the bundle file for SSL_CERT_FILE) and serves until its standard input
// ends. Nothing is added to the system's trust store. The JavaScript tests
// start the same servers in their own process with startUpdateStandin,
// which can put the trusted one on a given port (a build's update endpoint
// names its port).
//
// Each request reads DIR/routes.json afresh: an object from path to
//   {"status": 200, "file": "name in DIR", "length": "declared" | "none",
//    "stall": "before" | "body"}
// ("none": chunked without a length; "stall": never answers, or sends the
// headers and half the body and then nothing). An unknown path is a 404.
// Every request is appended to DIR/requests.jsonl as {method, path, headers}.
const fs = require('node:fs');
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

function answer(dir, req, res) {
  fs.appendFileSync(path.join(dir, 'requests.jsonl'),
    `${JSON.stringify({ method: req.method, path: req.url, headers: req.headers })}\n`);
  const chosen = route(dir, req.url);
  if (chosen.stall === 'before') return;
  const body = chosen.file ? fs.readFileSync(path.join(dir, chosen.file)) : Buffer.alloc(0);
  const headers = { 'content-type': 'application/octet-stream' };
  if (chosen.length !== 'none') headers['content-length'] = String(body.length);
  res.writeHead(chosen.status || 200, headers);
  if (chosen.stall === 'body') {
    res.write(body.subarray(0, Math.floor(body.length / 2)));
    return;
  }
  res.end(body);
}

function listen(dir, certificate, port = 0) {
  const server = https.createServer({ key: certificate.key, cert: certificate.cert }, (req, res) => answer(dir, req, res));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

// Resolves {trusted, wrongHost, untrusted, bundle, close}: the three ports,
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
  const start = async (certificate, chosen) => {
    const server = await listen(dir, certificate, chosen);
    servers.push(server);
    return server.address().port;
  };
  try {
    const ports = { trusted: await start(trusted, port), wrongHost: await start(wrongHost), untrusted: await start(untrusted) };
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
