// A small WebDriver client: WebKitWebDriver attached (--target) to a
// program started with VELTO_TEST_AUTOMATION=1, and the few endpoints the
// display tests use (new session, execute, execute async).
'use strict';
const { spawn } = require('node:child_process');
const net = require('node:net');
const { within, until } = require('./display');

// A port that was free a moment ago on the loopback interface.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

async function request(base, method, path, body, timeoutMs = 30000) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const answer = await response.json();
  if (!response.ok || (answer.value && answer.value.error)) {
    const error = new Error(`WebDriver ${method} ${path}: ${JSON.stringify(answer.value)}`);
    error.webdriver = answer.value;
    throw error;
  }
  return answer.value;
}

class Session {
  constructor(base, id) {
    this.base = `${base}/session/${id}`;
  }

  // Ends the session; the program and its page stay as they are.
  end() {
    return request(this.base, 'DELETE', '');
  }

  execute(script, args = [], timeoutMs = 30000) {
    return request(this.base, 'POST', '/execute/sync', { script, args }, timeoutMs);
  }

  // `script` ends by calling its last argument with the answer.
  executeAsync(script, args = [], timeoutMs = 30000) {
    return request(this.base, 'POST', '/execute/async', { script, args }, timeoutMs);
  }

  // Types `text` into the first element matching `selector`, key by key as
  // a user would, so the page hears each keystroke's input event.
  async type(selector, text) {
    const element = await request(this.base, 'POST', '/element', { using: 'css selector', value: selector });
    await request(this.base, 'POST', `/element/${Object.values(element)[0]}/value`, { text });
  }

  // Loads the page anew and answers once it has loaded. A reload started
  // by a script of execute() may come before the script's answer has left
  // the page, and that answer then never comes.
  refresh(timeoutMs = 30000) {
    return request(this.base, 'POST', '/refresh', {}, timeoutMs);
  }

  setScriptTimeout(ms) {
    return request(this.base, 'POST', '/timeouts', { script: ms });
  }
}

// Starts WebKitWebDriver against the inspector server at `targetPort` and
// opens a session on the program's page. Resolves {session, open, stop};
// open() starts another session once the previous one has ended.
async function attachDriver(targetPort, env, timeoutMs = 30000) {
  await until('the program\'s inspector server', () => listening(targetPort), timeoutMs);
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`, `--target=127.0.0.1:${targetPort}`], {
    env, stdio: ['ignore', 'ignore', 'ignore'],
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    child.kill('SIGTERM');
    await within(exited, 3000, 'WebKitWebDriver did not end').catch(() => child.kill('SIGKILL'));
  };
  try {
    const base = `http://127.0.0.1:${port}`;
    await until('WebKitWebDriver', () => listening(port), timeoutMs);
    const open = async () => {
      const created = await request(base, 'POST', '/session', { capabilities: {} }, timeoutMs);
      return new Session(base, created.sessionId);
    };
    return { session: await open(), open, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

module.exports = { freePort, attachDriver, Session };
