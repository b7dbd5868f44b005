// Files dragged from another program with real X input: a small GTK window
// of the test's own (drag-source.py) offers them as text/uri-list, as a
// file manager does, and xdotool presses, moves and releases the pointer.
'use strict';
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const d = require('./display');

const PYTHON = '/usr/bin/python3';
const SOURCE = path.join(__dirname, 'drag-source.py');
// The source's window: top left, clear of the orb.
const SOURCE_AT = [60, 60];
const SOURCE_SIZE = 120;

// Why drags cannot be made here, or null.
function dragSourceMissing() {
  const gtk = spawnSync(PYTHON, ['-c', 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk']);
  return gtk.status === 0 ? null : 'python3-gi with GTK 3 is not installed';
}

function xdotool(env, ...args) {
  d.xtool(env, 'xdotool', args.map(String));
}

// Window "main" (`id`) takes the pointer only where the cursor-watch thread
// has made it interactive and its shape shows the point (a panel that has
// just opened, once painted); then one more step of the pointer makes a
// running drag look for its target again.
async function moveOnto(env, id, [x, y]) {
  xdotool(env, 'mousemove', x, y);
  await d.until(`the window to take the pointer at ${x},${y}`, () => d.takesPointerAt(env, id, x, y), 30000, 20);
  xdotool(env, 'mousemove', x + 1, y + 1);
}

// Starts a drag of `files` (paths) from the source's window: press, then
// move past GTK's drag threshold until the source says the drag began.
// Resolves the source; `later` registers its stop.
async function startDrag(later, env, files) {
  const source = d.startProgram(PYTHON, env, [SOURCE, ...SOURCE_AT, SOURCE_SIZE, ...files]);
  later(() => source.stop());
  await source.waitForLine(/^READY$/);
  const [x, y] = SOURCE_AT.map((v) => v + SOURCE_SIZE / 2);
  xdotool(env, 'mousemove', x, y);
  xdotool(env, 'mousedown', 1);
  for (let step = 1; !source.lines.includes('BEGIN'); step += 1) {
    if (step > 200) throw new Error(`the drag did not begin:\n${source.lines.join('\n')}`);
    xdotool(env, 'mousemove', x + (step % 40), y + (step % 40));
    await d.sleep(20);
  }
  return source;
}

// Drops where the pointer is and waits until the source has ended its drag.
async function release(env, source) {
  xdotool(env, 'mouseup', 1);
  await source.waitForLine(/^END$/);
  await source.stop();
}

// The whole gesture: `files` dragged onto the point `at` of window `id`,
// and dropped once `taken` (an async test) says the target has taken the
// drag, so the drop does not come before the target's answer.
async function dropFiles(later, env, id, files, at, taken) {
  const source = await startDrag(later, env, files);
  await moveOnto(env, id, at);
  await d.until('the target to take the drag', taken);
  await release(env, source);
}

module.exports = { dragSourceMissing, xdotool, moveOnto, startDrag, release, dropFiles };
