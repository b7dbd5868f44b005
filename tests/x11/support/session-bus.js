// A private session bus for a display test, and a stand-in for the desktop
// portal's settings on it. The bus has no service folders, so nothing on
// the machine is started by activation; each helper stops what it started.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./display');

const PORTAL = path.join(__dirname, 'portal-standin.py');

function stopChild(child, exited) {
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  return exited;
}

// A child whose output arrives as lines; resolves once a line matches `ready`.
function startLined(file, args, env, ready, what) {
  const child = spawn(file, args, { env, stdio: ['pipe', 'pipe', 'pipe'] });
  const lines = [];
  let partial = '';
  const take = (chunk) => {
    partial += chunk;
    const parts = partial.split('\n');
    partial = parts.pop();
    lines.push(...parts);
  };
  child.stdout.on('data', take);
  child.stderr.on('data', take);
  const exited = new Promise((resolve) => {
    child.once('exit', resolve);
    child.once('error', resolve);
  });
  const waitForLine = (pattern, from = 0) =>
    d.until(`${what}: a line matching ${pattern}`, () => lines.slice(from).find((line) => pattern.test(line)));
  return { child, lines, waitForLine, ready: waitForLine(ready), stop: () => stopChild(child, exited) };
}

// Starts dbus-daemon on a socket in `folder`; resolves {address, stop}.
async function startSessionBus(folder) {
  const config = path.join(folder, 'session-bus.conf');
  fs.writeFileSync(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  const bus = startLined('dbus-daemon', ['--config-file', config, '--nofork', '--print-address'], process.env,
    /^unix:/, 'dbus-daemon');
  try {
    const address = await bus.ready;
    return { address, stop: bus.stop };
  } catch (error) {
    await bus.stop();
    throw error;
  }
}

// The stand-in portal answering color-scheme `value`; `set(n)` changes it
// and resolves once the change signal has gone out.
async function startPortal(env, value, { readOnly = false } = {}) {
  const args = [PORTAL, String(value), ...(readOnly ? ['--read-only'] : [])];
  const portal = startLined('/usr/bin/python3', args, env, /^READY /, 'the stand-in portal');
  try {
    await portal.ready;
  } catch (error) {
    await portal.stop();
    throw new Error(`${error.message}\n${portal.lines.join('\n')}`);
  }
  return {
    stop: portal.stop,
    set: async (next) => {
      const from = portal.lines.length;
      portal.child.stdin.write(`set ${next}\n`);
      await portal.waitForLine(new RegExp(`^SET ${next}$`), from);
    },
  };
}

module.exports = { startSessionBus, startPortal };
