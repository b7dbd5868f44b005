#!/usr/bin/env node
// What the program costs at rest with the orb alone, under Xvfb with and
// without a compositor (xcompmgr): the CPU time of the program and its
// WebKit processes over 20 s from /proc/PID/stat (in % of one core), and
// the sum of their resident memory at the end. Each run starts the program
// afresh (no WebDriver) and leaves it 5 s to settle, the pointer far from
// the orb. Prints figures and writes them to bench/output/idle.txt; never
// fails on a figure. Aim: under 1% of one core.
// Usage: node bench/idle.js [runs] [program]   (build first: scripts/build)
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const d = require('../tests/x11/support/display');

const RUNS = Number(process.argv[2] || 3);
const VELTO = path.resolve(process.argv[3] || path.join(d.BUILD, 'velto'));
const OUTPUT = path.join(__dirname, 'output');
const SECONDS = 20;
const TICKS = 100;  // clock ticks per second of /proc stat times (getconf CLK_TCK)

// The process `root` and all its descendants.
function processTree(root) {
  const tree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const entry of fs.readdirSync('/proc')) {
      if (!/^\d+$/.test(entry) || tree.has(Number(entry))) continue;
      try {
        const parent = Number(/^\d+ \(.*\) \S (\d+)/.exec(fs.readFileSync(`/proc/${entry}/stat`, 'utf8'))[1]);
        if (tree.has(parent)) {
          tree.add(Number(entry));
          grew = true;
        }
      } catch (error) {
        // gone meanwhile
      }
    }
  }
  return [...tree];
}

function read(pid, file) {
  try {
    return fs.readFileSync(`/proc/${pid}/${file}`, 'utf8');
  } catch (error) {
    return '';
  }
}

function cpuTicks(pids) {
  return pids.reduce((sum, pid) => {
    const stat = read(pid, 'stat');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return sum + (Number(fields[11]) || 0) + (Number(fields[12]) || 0);  // utime + stime
  }, 0);
}

function residentMiB(pids) {
  return pids.reduce((sum, pid) => sum + Number((/VmRSS:\s+(\d+)/.exec(read(pid, 'status')) || [0, 0])[1]), 0) / 1024;
}

async function oneRun(display, composited) {
  const home = d.makeHome(display.display);
  const later = [];
  try {
    if (composited) later.push(await d.startCompositor(home.env));
    const program = d.startProgram(VELTO, home.env);
    later.push(() => program.stop());
    await d.waitForWindow(home.env, 'Velto');
    d.xtool(home.env, 'xdotool', ['mousemove', '40', '40']);
    await d.sleep(5000);
    const pids = processTree(program.child.pid);
    const before = cpuTicks(pids);
    const began = process.hrtime.bigint();
    await d.sleep(SECONDS * 1000);
    const wall = Number(process.hrtime.bigint() - began) / 1e9;
    return { cpu: ((cpuTicks(pids) - before) / TICKS / wall) * 100, memory: residentMiB(pids), load: os.loadavg()[0] };
  } finally {
    for (const step of later.reverse()) await step();
    home.remove();
  }
}

async function main() {
  const display = await d.startDisplay();
  const lines = [`idle bench, ${new Date().toISOString()}, ${VELTO}, ${RUNS} runs each, ${SECONDS} s each`];
  try {
    for (const composited of [false, true]) {
      const runs = [];
      for (let i = 0; i < RUNS; i++) runs.push(await oneRun(display, composited));
      const list = (pick, digits) => runs.map((run) => pick(run).toFixed(digits)).join(', ');
      const line = `${composited ? 'with' : 'without'} a compositor: CPU ${list((r) => r.cpu, 2)} % of a core; ` +
        `resident ${list((r) => r.memory, 0)} MiB (load average ${list((r) => r.load, 1)})`;
      console.log(line);
      lines.push(line);
    }
  } finally {
    await display.stop();
    fs.mkdirSync(OUTPUT, { recursive: true });
    fs.writeFileSync(path.join(OUTPUT, 'idle.txt'), `${lines.join('\n')}\n`);
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
