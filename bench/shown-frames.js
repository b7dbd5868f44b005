#!/usr/bin/env node
// Without a compositor the window shows only its shape: how much of what
// shows is what a frame painted. Under Xvfb over a coloured desktop, with
// and without openbox, x11-probe samples the screen as fast as it can:
// - the orb dragged with the real pointer (xdotool) at a hand's speed
//   (10 px every 16 ms) and slowly (1 px, then 3 px, every 30 ms), from the
//   press to half a second after the release: the samples that show under
//   85 % of the orb (cut), under 5 % (gone), black pixels; and the CPU
//   time of the program's own process meanwhile;
// - the orb's menu closed with Escape and the settings window closed with
//   its ×: the samples that show more near-black pixels than the panel
//   at rest (a dark box), and the most of them.
// Prints figures and writes them to bench/output/shown-frames.txt (or the
// file named by OUTPUT); never fails on a figure.
// Usage: node bench/shown-frames.js [runs] [program]   (build first: scripts/build)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const d = require('../tests/x11/support/display');
const { startAutomated } = require('../tests/x11/support/automated');

const RUNS = Number(process.argv[2] || 3);
const VELTO = path.resolve(process.argv[3] || path.join(d.BUILD, 'velto'));
const OUTPUT = process.env.OUTPUT || path.join(__dirname, 'output', 'shown-frames.txt');
const DESKTOP = '669933';
const DRAGS = {
  hand: Array(40).fill([10, 5, 16]),
  slow: [...Array(20).fill([1, 1, 30]), ...Array(40).fill([3, 1, 30])],
};

// Every sample as {t, shown, black, painted, dark} (x11-probe watch).
function watch(later, env, id, box) {
  const watcher = d.startProgram(d.PROBE, env, ['watch', id, ...[box.left, box.top, box.width, box.height].map(String),
    DESKTOP]);
  later.push(() => watcher.stop());
  const samples = () => {
    const lines = watcher.lines.filter((line) => !line.startsWith('READY')).map((line) => {
      const [t, shown, black, , painted, dark, sample] = line.split(' ').map(Number);
      return { t, shown, black, painted, dark, sample };
    });
    return lines.flatMap((line, i) => Array(i + 1 < lines.length ? lines[i + 1].sample - line.sample : 1).fill(line));
  };
  return { ready: () => watcher.waitForLine(/^READY/), samples, last: () => samples().slice(-1)[0] };
}

// The program's own CPU time in ms.
function cpuMs(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) * 1000 / 100;
}

const box = (page, selector) => page.execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
  return { left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };`,
[selector]);
const centre = (r) => [r.left + Math.round(r.width / 2), r.top + Math.round(r.height / 2)];
const settled = (page) => d.until('the page at rest', () => page.execute('return document.getAnimations().length === 0;'));

async function withProgram(display, manager, body) {
  const home = d.makeHome(display.display);
  const later = [];
  try {
    if (manager) later.push(await d.startWindowManager(home.env));
    d.xtool(home.env, 'xsetroot', ['-solid', `#${DESKTOP}`]);
    const app = await startAutomated(VELTO, home.env);
    later.push(() => app.stop());
    const id = await d.waitForWindow(home.env, 'Velto');
    await settled(app.page);
    const orb = centre(await box(app.page, '#orb'));
    return await body({ env: home.env, id, app, orb, later });
  } finally {
    for (const step of later.reverse()) await step().catch(() => {});
    home.remove();
  }
}

async function pointAt(env, id, [x, y]) {
  d.xtool(env, 'xdotool', ['mousemove', String(x), String(y)]);
  await d.until('the window taking the mouse', () => d.inputShape(env, id).length === 1, 30000, 20);
}

function drag(display, manager, steps) {
  return withProgram(display, manager, async ({ env, id, app, orb: [x, y], later }) => {
    const [dx, dy] = steps.reduce(([sx, sy], [a, b]) => [sx + a, sy + b], [0, 0]);
    const screen = watch(later, env, id, { left: x - 60, top: y - 60, width: dx + 120, height: dy + 120 });
    await screen.ready();
    const rest = await d.until('the orb sampled', () => screen.last());
    return app.page.withoutDriver(async () => {
      await pointAt(env, id, [x, y]);
      const from = screen.samples().length;
      const cpu = cpuMs(app.program.child.pid);
      const chain = ['mousedown', '1'];
      for (const [a, b, ms] of steps) chain.push('mousemove_relative', '--', String(a), String(b), 'sleep', String(ms / 1000));
      d.xtool(env, 'xdotool', [...chain, 'mouseup', '1']);
      const released = process.hrtime.bigint() / 1000n;
      await d.until('half a second after the release', () => BigInt(screen.last().t) > released + 500000n, 30000, 20);
      const samples = screen.samples().slice(from);
      return {
        samples: samples.length,
        cut: samples.filter((s) => s.painted < rest.painted * 0.85).length,
        gone: samples.filter((s) => s.painted < rest.painted * 0.05).length,
        black: samples.filter((s) => s.black * 200 > s.shown).length,
        cpuMs: cpuMs(app.program.child.pid) - cpu,
      };
    });
  });
}

// A panel closing: the samples darker than it was at rest.
async function closing(screen, rest, close, gone) {
  const from = screen.samples().length;
  await close();
  await d.until('the panel gone', () => gone(screen.last()), 30000, 20);
  const samples = screen.samples().slice(from);
  const extra = samples.map((s) => s.dark - rest.dark);
  return { samples: samples.length, dark: extra.filter((e) => e > Math.max(300, rest.painted / 50)).length,
    mostDark: Math.max(0, ...extra) };
}

function panels(display, manager) {
  return withProgram(display, manager, async ({ env, id, app, orb, later }) => {
    const result = {};
    await app.page.withoutDriver(async () => {
      await pointAt(env, id, orb);
      d.xtool(env, 'xdotool', ['click', '3']);
    });
    await settled(app.page);
    const menuBox = await box(app.page, '#toolbar');
    const menu = watch(later, env, id, menuBox);
    await menu.ready();
    const menuRest = await d.until('the menu sampled', () => menu.last());
    const settingsItem = centre(await box(app.page, '#settings'));
    result.menu = await app.page.withoutDriver(() => closing(menu, menuRest,
      () => d.xtool(env, 'xdotool', ['key', 'Escape']), (s) => s.painted < 100));
    await app.page.withoutDriver(async () => {
      await pointAt(env, id, orb);
      d.xtool(env, 'xdotool', ['click', '3']);
    });
    await settled(app.page);
    await app.page.withoutDriver(async () => d.xtool(env, 'xdotool', ['mousemove', ...settingsItem.map(String),
      'click', '1']));
    await d.until('the settings window', () => app.page.execute('return stage === "settings";'));
    await settled(app.page);
    const settingsBox = await box(app.page, '#settingsPanel');
    const closeButton = centre(await box(app.page, '#settingsClose'));
    const settings = watch(later, env, id, settingsBox);
    await settings.ready();
    const settingsRest = await d.until('the settings window sampled', () => settings.last());
    result.settings = await app.page.withoutDriver(() => closing(settings, settingsRest,
      () => d.xtool(env, 'xdotool', ['mousemove', ...closeButton.map(String), 'click', '1']),
      (s) => s.painted < 1000 && s.shown < 1000));
    return result;
  });
}

(async () => {
  const lines = [];
  const say = (line) => {
    console.log(line);
    lines.push(line);
  };
  say(`${VELTO}, ${RUNS} runs, ${new Date().toISOString()}`);
  const display = await d.startDisplay();
  try {
    for (const manager of [false, true]) {
      say(manager ? 'openbox' : 'no window manager');
      for (const [speed, steps] of Object.entries(DRAGS)) {
        for (let run = 0; run < RUNS; run += 1) {
          const f = await drag(display, manager, steps);
          say(`  drag ${speed}: ${f.samples} samples, cut ${f.cut} (${(100 * f.cut / f.samples).toFixed(0)} %), ` +
            `gone ${f.gone}, black ${f.black}; program CPU ${f.cpuMs} ms`);
        }
      }
      for (let run = 0; run < RUNS; run += 1) {
        const f = await panels(display, manager);
        say(`  menu closed with Escape: ${f.menu.samples} samples, dark ${f.menu.dark} (most ${f.menu.mostDark} px); ` +
          `settings closed with ×: ${f.settings.samples} samples, dark ${f.settings.dark} ` +
          `(most ${f.settings.mostDark} px)`);
      }
    }
  } finally {
    await display.stop();
  }
  fs.mkdirSync(path.dirname(OUTPUT), { recursive: true });
  fs.writeFileSync(OUTPUT, `${lines.join('\n')}\n`);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
