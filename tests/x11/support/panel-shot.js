// Screenshots of a page panel of the real program, taken only once the
// panel is shown and painted. They go to tests/x11/output/.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const d = require('./display');

const OUTPUT = path.join(__dirname, '..', 'output');

// True when the panel is open and its opening animation has run out, and the
// loading panel has left: what a screenshot of it must show.
const SHOWN = `
  var panel = document.getElementById(arguments[0]);
  var loading = document.getElementById('loadingPanel');
  var still = function (el) { return el.getAnimations().every(function (a) { return a.playState === 'finished'; }); };
  return !!panel && !panel.hidden && !panel.classList.contains('is-leaving') && still(panel) &&
    getComputedStyle(panel).opacity === '1' && (!loading || loading.hidden);`;

// A PNG of a rectangle of the screen, once the page shows the panel and the
// program has painted it: the rectangle is not plain and two captures 300 ms
// apart are the same. A busy machine may take over half a minute for the
// software-drawn glass of a newly opened panel.
async function shoot(env, page, panelId, box, name) {
  await d.until(`${panelId} shown`, async () => page.execute(SHOWN, [panelId]), 30000, 100);
  const [left, top, width, height] = box;
  const capture = () => execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${left}+${top}`, '+repage', 'png:-'],
    { env, stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 64 * 1024 * 1024 });
  const plain = (png) => Number(execFileSync('/usr/bin/convert', ['png:-', '-format', '%[fx:standard_deviation]', 'info:'],
    { input: png, encoding: 'utf8' })) < 0.02;
  let last = null;
  const shot = await d.until(`a painted ${name}`, async () => {
    const png = capture();
    const steady = last && png.equals(last) && !plain(png);
    last = png;
    return steady ? png : null;
  }, 120000, 300);
  fs.mkdirSync(OUTPUT, { recursive: true });
  fs.writeFileSync(path.join(OUTPUT, name), shot);
}

module.exports = { OUTPUT, SHOWN, shoot };
