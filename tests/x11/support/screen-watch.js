// What the screen shows in a rectangle, sampled by x11-probe as fast as it
// can while something opens, closes or moves: the display tests of the
// window's shape without a compositor read it.
'use strict';
const d = require('./display');

// The desktop's colour in these tests, behind the program.
const DESKTOP = [0x66, 0x99, 0x33];

// Samples of the screen in a rectangle, one record a sample: {t, shown,
// black, painted, dark, sample}: the pixels the window's shape shows there,
// those of them pure black, the pixels painted (neither near black nor
// near the desktop's colour), and the shown pixels near black; t on the
// probe's clock, in microseconds. `later` registers the probe's stop.
function watchScreen(later, home, id, { left, top, width, height }) {
  const watcher = d.startProgram(d.PROBE, home.env, ['watch', id, String(left), String(top), String(width), String(height),
    DESKTOP.map((c) => c.toString(16).padStart(2, '0')).join('')]);
  later(() => watcher.stop());
  const lines = () => watcher.lines.filter((line) => !line.startsWith('READY')).map((line) => {
    const [t, shown, black, , painted, dark, sample] = line.split(' ').map(Number);
    return { t, shown, black, painted, dark, sample };
  });
  // The probe prints a line when a count changes, for that sample and those
  // up to the next line's, and at least every 100 ms.
  const samples = () => {
    const all = lines();
    return all.flatMap((line, i) => Array(i + 1 < all.length ? all[i + 1].sample - line.sample : 1).fill(line));
  };
  const same = (a, b) => ['shown', 'black', 'painted', 'dark'].every((key) => a[key] === b[key]);
  // The last sample once the counts have stood for `ms` of the probe's clock; null before.
  const steady = (ms) => {
    const all = lines();
    const last = all[all.length - 1];
    let since = all.length - 1;
    while (since > 0 && same(all[since - 1], last)) since -= 1;
    return last && last.t - all[since].t >= ms * 1000 ? last : null;
  };
  return {
    ready: () => watcher.waitForLine(/^READY/), samples, last: () => samples().slice(-1)[0], steady,
    stop: () => watcher.stop(),
  };
}

// Shown black or near black beyond what the window shows at rest (give or
// take a twenty-fifth of what it paints then: a menu item lit under the
// pointer or the focus, some 600-750 px of a 29,000 px menu, may be lit at
// rest and unlit as the menu closes): a part of the window shown before it
// was painted, or after it no longer was.
const darkSamples = (samples, rest) => samples.filter((s) => s.black * 200 > s.shown ||
  s.dark > rest.dark + Math.max(300, rest.painted / 25));

module.exports = { DESKTOP, watchScreen, darkSamples };
