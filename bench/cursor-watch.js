#!/usr/bin/env node
// CPU used by the cursor-watch thread under Xvfb, read from the program's
// /proc/PID/task/*/stat (and schedstat, in nanoseconds) over 10 s each:
// the cursor resting far from every region (80 ms polls), resting on the
// orb (16 ms polls) and moving across the screen. Aim: under 1% of one
// core at rest. Prints figures only.
// Usage: node bench/cursor-watch.js [seconds]   (build first: scripts/build)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const d = require('../tests/x11/support/display');
const { startAutomated } = require('../tests/x11/support/automated');

const VELTO = path.join(d.BUILD, 'velto');
const SECONDS = Number(process.argv[2] || 10);
const TICKS = 100;  // clock ticks per second of /proc stat times (getconf CLK_TCK)

function taskTimes(pid, tid) {
  const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const ticks = Number(fields[11]) + Number(fields[12]);  // utime + stime
  const ns = Number(fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
  const status = fs.readFileSync(`/proc/${pid}/task/${tid}/status`, 'utf8');
  const switches = Number(/voluntary_ctxt_switches:\s+(\d+)/.exec(status)[1]);
  return { ticks, ns, switches, name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) };
}

// The program's own unnamed threads are the two watchers; the cursor
// watcher is the one that wakes many times a second.
async function findCursorThread(pid) {
  const tids = fs.readdirSync(`/proc/${pid}/task`).map(Number).filter((tid) => tid !== pid &&
    taskTimes(pid, tid).name === 'velto');
  const before = new Map(tids.map((tid) => [tid, taskTimes(pid, tid).switches]));
  await d.sleep(1000);
  const rates = tids.map((tid) => [tid, taskTimes(pid, tid).switches - before.get(tid)]);
  rates.sort((a, b) => b[1] - a[1]);
  return rates[0][0];
}

async function measure(pid, tid, seconds) {
  const start = taskTimes(pid, tid);
  const began = process.hrtime.bigint();
  await d.sleep(seconds * 1000);
  const end = taskTimes(pid, tid);
  const wall = Number(process.hrtime.bigint() - began) / 1e9;
  return {
    statPercent: ((end.ticks - start.ticks) / TICKS / wall) * 100,
    schedPercent: ((end.ns - start.ns) / 1e9 / wall) * 100,
    wakeups: (end.switches - start.switches) / wall,
  };
}

// One xdotool run that moves the cursor to and fro across the screen,
// about 100 steps a second, over the orb's row.
function moveCursor(env, seconds) {
  const args = [];
  const steps = seconds * 100;
  for (let i = 0; i < steps; i++) {
    const phase = (i % 200) / 200;
    const x = Math.round(40 + 1840 * (phase < 0.5 ? phase * 2 : 2 - phase * 2));
    args.push('mousemove', String(x), String(540 + (i % 7) * 10), 'sleep', '0.01');
  }
  return spawn('xdotool', args, { env, stdio: 'ignore' });
}

async function main() {
  const display = await d.startDisplay();
  const home = d.makeHome(display.display);
  let app;
  let mover;
  try {
    app = await startAutomated(VELTO, home.env);
    await d.waitForWindow(home.env, 'Velto');
    const pid = app.program.child.pid;
    await app.page.call('set_hit_regions',
      { regions: [{ kind: 'circle', left: 860, top: 440, width: 200, height: 200 }] });
    const tid = await findCursorThread(pid);
    const move = (x, y) => d.xtool(home.env, 'xdotool', ['mousemove', String(x), String(y)]);

    move(100, 100);
    await d.sleep(500);
    const far = await measure(pid, tid, SECONDS);
    move(960, 540);
    await d.sleep(500);
    const over = await measure(pid, tid, SECONDS);
    mover = moveCursor(home.env, SECONDS + 1);
    await d.sleep(300);
    const moving = await measure(pid, tid, SECONDS);

    const line = (label, m) => console.log(`  ${label.padEnd(34)} ${m.schedPercent.toFixed(3)}% of a core ` +
      `(stat ticks: ${m.statPercent.toFixed(2)}%), ${m.wakeups.toFixed(1)} wake-ups/s`);
    console.log(`cursor-watch thread ${tid} of process ${pid}, ${SECONDS} s each (aim: under 1% at rest):`);
    line('resting far from every region', far);
    line('resting on the orb', over);
    line('moving across the screen', moving);
  } finally {
    if (mover && mover.exitCode === null) mover.kill();
    if (app) await app.stop();
    home.remove();
    await display.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
