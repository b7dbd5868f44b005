#!/usr/bin/env node
// How soon a panel is drawn on the screen after the click that opens it,
// under Xvfb with and without a compositor (xcompmgr): from a real right
// click on the orb (xdotool) to its menu drawn, for the first menu after
// the program starts and for later ones, and from a click on the menu's
// Settings to the settings window drawn, the first time. Each run starts
// the program afresh (no WebDriver) over a coloured desktop.
//
// x11-probe samples the screen in the panel's box as fast as it can, on
// the clock of node's process.hrtime, so the click and the samples share
// one clock. The panel counts as drawn from the first sample in which at
// least 90% of the pixels it holds at rest are painted (neither near black
// nor near the desktop's colour as the screen shows it). Without a compositor the figures also
// give how long the box showed black: samples in which more than 1% of
// the part of the box the window's shape shows is pure black.
// Prints figures and writes them to bench/output/first-panel.txt; never
// fails on a figure. Aim: every panel drawn within its opening animation
// (280 ms), never black.
// Usage: node bench/first-panel.js [runs] [program]   (build first: scripts/build)
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const d = require('../tests/x11/support/display');

const RUNS = Number(process.argv[2] || 3);
const VELTO = path.resolve(process.argv[3] || path.join(d.BUILD, 'velto'));
const OUTPUT = path.join(__dirname, 'output');
const LATER_OPENS = 3;  // after the first, per start
const DESKTOP = '669933';
const ORB = [960, 540];  // the orb starts in the middle of the screen

const now = () => Number(process.hrtime.bigint() / 1000n);  // µs, CLOCK_MONOTONIC

// The desktop's colour as the screen shows it, as RRGGBB (xcompmgr draws
// its own grey rather than the root window's colour).
function desktopColour(env) {
  return d.xtool(env, 'import', ['-window', 'root', '-crop', '1x1+10+10', '-depth', '8', '-format', '%[hex:u]', 'info:'])
    .trim().slice(0, 6).toLowerCase();
}

// A sampler of the screen in `box`; samples as {t, shown, black, painted}.
async function watch(later, env, id, box) {
  const watcher = d.startProgram(d.PROBE, env, ['watch', id, String(box.left), String(box.top), String(box.width),
    String(box.height), desktopColour(env)]);
  later.push(() => watcher.stop());
  await watcher.waitForLine(/^READY/);
  return () => watcher.lines.filter((line) => !line.startsWith('READY')).map((line) => {
    const [t, shown, black, , painted] = line.split(' ').map(Number);
    return { t, shown, black, painted };
  });
}

// Waits until the sampler's counts have not changed for `quietMs` (what the
// click started has come to rest); answers the samples. The sampler also
// prints unchanged counts now and then.
async function rest(samples, quietMs = 800) {
  let counts = null;
  let since = Date.now();
  for (;;) {
    const all = samples();
    const last = all.length ? all[all.length - 1] : null;
    const seen = last && JSON.stringify([last.shown, last.black, last.painted]);
    if (seen !== counts) {
      counts = seen;
      since = Date.now();
    } else if (Date.now() - since >= quietMs) {
      return all;
    }
    await d.sleep(50);
  }
}

// From the samples after a click at `clicked`: when the panel was drawn
// and how long the box showed black, in ms after the click.
function figures(all, clicked) {
  const samples = all.filter((s) => s.t >= clicked);
  const atRest = all[all.length - 1].painted;
  const drawn = samples.find((s) => s.painted >= 0.9 * atRest);
  let blackMs = 0;
  for (let i = 0; i < samples.length; i++) {
    const next = samples[i + 1] ? samples[i + 1].t : samples[i].t;
    if (samples[i].black * 100 > samples[i].shown) blackMs += (next - samples[i].t) / 1000;
  }
  return { drawnMs: drawn ? (drawn.t - clicked) / 1000 : null, blackMs };
}

// The extents of the shape's rectangles outside the orb's rows: the panel's
// box on the screen (the window covers it from its origin); empty when none.
function panelBox(env, id, orbRows) {
  const rects = d.xtool(env, d.PROBE, ['shape', id]).trim().split('\n').slice(1).map((row) => row.split(' ').map(Number))
    .filter(([, y, , h]) => y + h <= orbRows[0] || y >= orbRows[1]);
  if (!rects.length) return { left: 0, top: 0, width: 0, height: 0 };
  const left = Math.min(...rects.map((r) => r[0])), top = Math.min(...rects.map((r) => r[1]));
  const right = Math.max(...rects.map((r) => r[0] + r[2])), bottom = Math.max(...rects.map((r) => r[1] + r[3]));
  return { left, top, width: right - left, height: bottom - top };
}

function click(env, [x, y], button) {
  d.xtool(env, 'xdotool', ['mousemove', String(x), String(y)]);
  const at = now();
  d.xtool(env, 'xdotool', ['click', String(button)]);
  return at;
}

// The program started afresh on `display` with its orb drawn and the
// pointer over it; `body(env, id, later, orb)` runs, then all stops.
async function withProgram(display, composited, body) {
  const home = d.makeHome(display.display);
  const later = [];
  try {
    if (composited) later.push(await d.startCompositor(home.env));
    const program = d.startProgram(VELTO, home.env);
    later.push(() => program.stop());
    const id = await d.waitForWindow(home.env, 'Velto');
    const orbBox = { left: ORB[0] - 25, top: ORB[1] - 25, width: 50, height: 50 };
    const orb = await watch(later, home.env, id, orbBox);
    await d.until('the orb drawn', () => orb().some((s) => s.painted > 0.5 * orbBox.width * orbBox.height), 60000, 50);
    d.xtool(home.env, 'xdotool', ['mousemove', ...ORB.map(String)]);
    await d.until('the window taking the mouse over the orb', () => d.inputShape(home.env, id).length === 1, 30000, 20);
    await rest(orb);
    return await body(home.env, id, later, orb);
  } finally {
    for (const step of later.reverse()) await step();
    home.remove();
  }
}

const ORB_ROWS = [ORB[1] - 30, ORB[1] + 30];

// Where the menu and the settings window show, from the window's shape
// without a compositor, in a start of its own.
function learnBoxes(display) {
  return withProgram(display, false, async (env, id, later, orb) => {
    click(env, ORB, 3);
    await d.until('the menu in the shape', () => panelBox(env, id, ORB_ROWS).width > 0, 30000, 50);
    await rest(orb, 1000);
    const menu = panelBox(env, id, ORB_ROWS);
    click(env, settingsItem(menu), 1);
    await d.until('the settings window in the shape', () => panelBox(env, id, ORB_ROWS).height > menu.height, 30000, 50);
    await rest(orb, 1500);
    return { menu, settings: panelBox(env, id, ORB_ROWS) };
  });
}

// The menu's third item of four.
function settingsItem(menu) {
  return [Math.round(menu.left + menu.width / 2), Math.round(menu.top + menu.height * 0.625)];
}

// One start of the program: the first menu, later ones, then Settings.
function oneRun(display, composited, boxes) {
  return withProgram(display, composited, async (env, id, later) => {
    const result = { load: os.loadavg()[0], later: [] };
    const menu = await watch(later, env, id, boxes.menu);
    for (let i = 0; i <= LATER_OPENS; i++) {
      if (i > 0) {
        click(env, ORB, 3);
        await rest(menu);
      }
      const from = menu().length;
      const clicked = click(env, ORB, 3);
      await d.until('the menu drawn', () => menu().slice(from).some((s) => s.painted > 0), 30000, 20);
      const figure = figures(await rest(menu), clicked);
      if (i === 0) result.first = figure;
      else result.later.push(figure);
    }
    const settings = await watch(later, env, id, boxes.settings);
    const clicked = click(env, settingsItem(boxes.menu), 1);
    await d.until('the settings window drawn', () => settings().some((s) => s.t > clicked && s.painted > 0), 30000, 20);
    result.settings = figures(await rest(settings, 1500), clicked);
    return result;
  });
}

const ms = (value) => (value === null || value === undefined ? '—' : `${Math.round(value)} ms`);
const median = (values) => {
  const sorted = values.filter((v) => v !== null && v !== undefined).sort((a, b) => a - b);
  if (!sorted.length) return null;
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const span = (values) => `${ms(median(values))} (${ms(Math.min(...values))}–${ms(Math.max(...values))})`;

async function main() {
  const display = await d.startDisplay();
  const lines = [`first-panel bench, ${new Date().toISOString()}, ${VELTO}, ${RUNS} runs each, ${os.cpus().length} cores`];
  const say = (line) => {
    console.log(line);
    lines.push(line);
  };
  try {
    d.xtool({ ...process.env, DISPLAY: display.display }, 'xsetroot', ['-solid', `#${DESKTOP}`]);
    const boxes = await learnBoxes(display);
    for (const composited of [false, true]) {
      const runs = [];
      for (let i = 0; i < RUNS; i++) runs.push(await oneRun(display, composited, boxes));
      const label = composited ? 'with a compositor' : 'without a compositor';
      const all = (pick) => runs.map(pick);
      const black = (values) => (composited ? '' : `; black ${span(values)}`);
      say(`${label} (load average ${all((r) => r.load).map((l) => l.toFixed(1)).join(', ')}):`);
      say(`  first menu drawn:   ${span(all((r) => r.first.drawnMs))}${black(all((r) => r.first.blackMs))}`);
      const laterFigures = runs.flatMap((r) => r.later);
      say(`  later menus drawn:  ${span(laterFigures.map((f) => f.drawnMs))}${black(laterFigures.map((f) => f.blackMs))}`);
      say(`  settings 1st open:  ${span(all((r) => r.settings.drawnMs))}${black(all((r) => r.settings.blackMs))}`);
    }
    say(`boxes: ${JSON.stringify({ menu: boxes.menu, settings: boxes.settings })}`);
  } finally {
    await display.stop();
    fs.mkdirSync(OUTPUT, { recursive: true });
    fs.writeFileSync(path.join(OUTPUT, 'first-panel.txt'), `${lines.join('\n')}\n`);
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
