// A folder handler in a test home's XDG folders that logs what it opens,
// so opening a folder starts no real file manager.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

// Returns the log file: one opened path per line.
function installFolderHandler(home) {
  const log = path.join(home.home, 'opened.log');
  const script = path.join(home.home, 'record-open');
  fs.writeFileSync(script, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a"; done >> '${log}'\n`, { mode: 0o755 });
  const apps = path.join(home.env.XDG_DATA_HOME, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(path.join(apps, 'velto-test-open.desktop'), '[Desktop Entry]\nType=Application\n' +
    `Name=Velto test opener\nExec=${script} %f\nMimeType=inode/directory;\nNoDisplay=true\n`);
  fs.mkdirSync(home.env.XDG_CONFIG_HOME, { recursive: true });
  fs.writeFileSync(path.join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\ninode/directory=velto-test-open.desktop\n');
  return log;
}

module.exports = { installFolderHandler };
