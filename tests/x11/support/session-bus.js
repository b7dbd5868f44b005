// A private session bus for a display test, and a stand-in for the desktop
// portal's settings on it. The bus has no service folders, so nothing on
// the machine is started by activation; each helper stops what it started.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const d = require('./display');

const PORTAL = path.join(__dirname, 'portal-standin.py');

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
  const bus = d.startProgram('dbus-daemon', { PATH: process.env.PATH },
    ['--config-file', config, '--nofork', '--print-address']);
  try {
    const address = await bus.waitForLine(/^unix:/);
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
  const portal = d.startProgram('/usr/bin/python3', env, args, { input: true });
  try {
    await portal.waitForLine(/^READY /);
  } catch (error) {
    await portal.stop();
    throw new Error(`${error.message}\n${portal.lines.join('\n')}`);
  }
  return {
    stop: portal.stop,
    set: async (next) => {
      const from = portal.lines.length;
      portal.child.stdin.write(`set ${next}\n`);
      await portal.waitForLine(new RegExp(`^SET ${next}$`), 30000, from);
    },
  };
}

module.exports = { startSessionBus, startPortal };
