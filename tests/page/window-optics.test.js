'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { build } = require('../../dist/interface/window-optics.js');

const NEUTRAL = [128, 128, 128, 255];
const pixel = (map, x, y) => Array.from(map.pixels.slice((y * map.width + x) * 4, (y * map.width + x) * 4 + 4));

test('pixels outside the outline and deeper than the bezel are neutral', () => {
  const map = build(100, 60, 20);
  assert.strictEqual(map.pixels.length, 100 * 60 * 4);
  assert.deepStrictEqual(pixel(map, 0, 0), NEUTRAL, 'corner outside the curve');
  assert.deepStrictEqual(pixel(map, 50, 30), NEUTRAL, 'centre');
  assert.deepStrictEqual(pixel(map, 20, 30), NEUTRAL, 'just deeper than the bezel (d = 20.5)');
  // Inside the bezel on the left edge the sample point moves inward (right): red above 128.
  const left = pixel(map, 3, 30);
  assert.ok(left[0] > 128 && left[1] === 128, `left edge ${left}`);
  const top = pixel(map, 50, 3);
  assert.ok(top[1] > 128 && top[0] === 128, `top edge ${top}`);
  // Mirror pixels carry opposite offsets.
  for (const [x, y] of [[3, 30], [5, 11], [12, 4]]) {
    const a = pixel(map, x, y);
    const b = pixel(map, 99 - x, 59 - y);
    assert.ok(Math.abs(a[0] + b[0] - 256) <= 1 && Math.abs(a[1] + b[1] - 256) <= 1, `${x},${y}: ${a} vs ${b}`);
  }
});

test('the map records its samples, maximum and scale', () => {
  const map = build(80, 80, 17);
  assert.strictEqual(map.samples.length, 127);
  assert.strictEqual(map.samples[0], 0, 'no bend at the outline itself');
  const largest = Math.max(...map.samples.map(Math.abs));
  assert.strictEqual(map.maximum, largest);
  assert.strictEqual(map.scale, 2 * map.maximum);
  // The strongest offset reaches the end of the byte range.
  const reds = [];
  for (let x = 0; x < 40; x++) reds.push(pixel(map, x, 40)[0]);
  assert.ok(Math.max(...reds) >= 254, `strongest red ${Math.max(...reds)}`);
});

test('sizes, radius and bezel are clamped', () => {
  const cases = [
    ['size rounded, at least 1', build(10.4, 0, 3), { width: 10, height: 1 }],
    ['non-number size counts as 1', build('x', NaN, 3), { width: 1, height: 1 }],
  ];
  for (const [name, map, size] of cases) {
    assert.strictEqual(map.width, size.width, name);
    assert.strictEqual(map.height, size.height, name);
    assert.strictEqual(map.pixels.length, size.width * size.height * 4, name);
  }
  const same = (a, b, name) => assert.deepStrictEqual(Array.from(a.pixels), Array.from(b.pixels), name);
  same(build(40, 20, 1000), build(40, 20, 10), 'radius limited to half the smaller side');
  same(build(40, 20, 0), build(40, 20, 1), 'radius at least 1');
  same(build(30, 30, 5, { bezel: 100 }), build(30, 30, 5, { bezel: 10 }), 'bezel limited to a third of the smaller side');
  const wide = build(30, 30, 5, { bezel: 100 });
  assert.deepStrictEqual(pixel(wide, 11, 15), NEUTRAL, 'deeper than the clamped bezel');
  assert.notDeepStrictEqual(pixel(wide, 5, 15), NEUTRAL, 'inside the clamped bezel');
});

test('a flat or missing bezel gives a neutral map without failing', () => {
  for (const options of [{ thickness: 0 }, { bezel: 0 }, { bezel: -5 }, { ior: 0.5 }]) {
    const map = build(20, 20, 4, options);
    for (const value of map.pixels) assert.ok(Number.isInteger(value) && value >= 0 && value <= 255);
    assert.ok(map.maximum >= 0.001 && Number.isFinite(map.scale), JSON.stringify(options));
  }
  const flat = build(20, 20, 4, { thickness: 0 });
  assert.strictEqual(flat.maximum, 0.001);
  for (let i = 0; i < flat.pixels.length; i += 4) assert.deepStrictEqual(Array.from(flat.pixels.slice(i, i + 4)), NEUTRAL);
});

test('the lip profile bends differently from the convex one', () => {
  const convex = build(60, 60, 12);
  const lip = build(60, 60, 12, { profile: 'lip' });
  assert.notDeepStrictEqual(convex.samples, lip.samples);
  assert.deepStrictEqual(build(60, 60, 12, { profile: 'other' }).samples, convex.samples, 'unknown profile is convex');
});
