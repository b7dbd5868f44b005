#!/usr/bin/env node
// The shell's speed under Xvfb: from process start to the page's first
// frame (its first contentful paint), and the round trip of a command that
// does nothing but answer (1,000 calls from the page). The page's clock
// ticks in whole milliseconds, so calls are timed in batches of 10 and the
// median is taken over the 100 batches.
// Aims: first frame under 1 s, round trip under 1 ms. Prints figures only.
// Usage: node bench/shell.js [runs]   (build first: scripts/build)
'use strict';
const path = require('node:path');
const d = require('../tests/x11/support/display');
const { startAutomated } = require('../tests/x11/support/automated');

const VELTO = path.join(d.BUILD, 'velto');
const RUNS = Number(process.argv[2] || 5);

const BATCH = 10;

// In the page: `count` awaited calls of `name`; the time per call of each batch.
const ROUND_TRIPS = `
  var name = arguments[0], count = arguments[1], batch = arguments[2], done = arguments[arguments.length - 1];
  var invoke = window.__VELTO_SHELL__.core.invoke, times = [];
  (async function () {
    for (var i = 0; i < count; i += batch) {
      var start = performance.now();
      for (var j = 0; j < batch; j++) {
        try { await invoke(name, {}); } catch (error) { /* a refusal is a round trip too */ }
      }
      times.push((performance.now() - start) / batch);
    }
    done(times);
  })();`;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

async function oneRun(display, roundTrips) {
  const home = d.makeHome(display.display);
  const spawned = Date.now();
  const app = await startAutomated(VELTO, home.env);
  try {
    const timing = JSON.parse(await app.page.execute(`return JSON.stringify({
      origin: performance.timeOrigin,
      paint: (performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint') || {}).startTime,
      load: (performance.getEntriesByType('navigation')[0] || {}).loadEventEnd });`));
    const result = {
      firstFrame: timing.origin + timing.paint - spawned,
      loaded: timing.origin + timing.load - spawned,
    };
    if (roundTrips) {
      await app.page.session.setScriptTimeout(120000);
      await app.page.session.executeAsync(ROUND_TRIPS, ['list_outputs', 100, BATCH], 120000);  // warm up
      result.noOp = await app.page.session.executeAsync(ROUND_TRIPS, ['list_outputs', 1000, BATCH], 120000);
      result.refused = await app.page.session.executeAsync(ROUND_TRIPS, ['no_such_command', 1000, BATCH], 120000);
    }
    return result;
  } finally {
    await app.stop();
    home.remove();
  }
}

async function main() {
  const display = await d.startDisplay();
  try {
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await oneRun(display, i === RUNS - 1));
    const frames = runs.map((run) => run.firstFrame);
    const loads = runs.map((run) => run.loaded);
    const last = runs[runs.length - 1];
    const ms = (value) => `${value.toFixed(0)} ms`;
    const us = (value) => `${(value * 1000).toFixed(0)} µs`;
    console.log(`shell start, ${RUNS} runs (process start → first contentful paint of the page):`);
    console.log(`  first frame: median ${ms(median(frames))}, min ${ms(Math.min(...frames))}, max ${ms(Math.max(...frames))}  (aim: under 1 s)`);
    console.log(`  page loaded: median ${ms(median(loads))}`);
    const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
    console.log(`command round trip from the page, 1,000 awaited calls each (per call, over batches of ${BATCH}):`);
    console.log(`  list_outputs (answers at once): median ${us(median(last.noOp))}, p95 ${us(percentile(last.noOp, 0.95))}, mean ${us(mean(last.noOp))}  (aim: under 1 ms)`);
    console.log(`  unknown command (refused): median ${us(median(last.refused))}, p95 ${us(percentile(last.refused, 0.95))}, mean ${us(mean(last.refused))}`);
  } finally {
    await display.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
