// Refraction map of a glass rectangle with curved corners: a convex bezel,
// Snell's law at its surface, and how far each pixel samples inward.
// Pure: touches no element. Red and green carry the offset around 128.
(function (root) {
  'use strict';

  const SAMPLE_COUNT = 127;
  const LAST = SAMPLE_COUNT - 1;
  const DEFAULTS = { thickness: 26, bezel: 14, ior: 1.5, profile: 'convex' };

  function finiteOr(value, fallback) {
    const n = Number(value);
    return Number.isFinite(n) ? n : fallback;
  }

  function clamp(value, low, high) {
    return Math.min(high, Math.max(low, value));
  }

  function convex(x) {
    const t = clamp(x, 0, 1);
    return Math.pow(Math.max(0, 1 - Math.pow(1 - t, 4)), 0.25);
  }

  // Blends the convex curve towards its mirror, leaving a raised lip at the edge.
  function lip(x) {
    const t = clamp(x, 0, 1);
    const c = convex(t);
    const b = t * t * t * (t * (6 * t - 15) + 10);
    return c * (1 - b) + (1 - c) * b;
  }

  function readOptions(options) {
    const o = options || {};
    return {
      thickness: Math.max(0, finiteOr(o.thickness, DEFAULTS.thickness)),
      bezel: finiteOr(o.bezel, DEFAULTS.bezel),
      // Below 1 the transmitted angle has no solution.
      ior: Math.max(1, finiteOr(o.ior, DEFAULTS.ior)),
      profile: o.profile === 'lip' ? lip : convex,
    };
  }

  // Displacement along the bezel, from the outline (index 0) inward.
  function bezelSamples(thickness, bezel, ior, profile) {
    const samples = new Array(SAMPLE_COUNT);
    for (let i = 0; i < SAMPLE_COUNT; i++) {
      const x = i / LAST;
      const lo = Math.max(0, x - 0.001);
      const hi = Math.min(1, x + 0.001);
      const slope = thickness * (profile(hi) - profile(lo)) / ((hi - lo) * bezel);
      const incidence = Math.atan(slope);
      const transmitted = Math.asin(Math.sin(incidence) / ior);
      samples[i] = thickness * profile(x) * Math.tan(incidence - transmitted);
    }
    return samples;
  }

  function sampleAt(samples, position) {
    const lo = Math.floor(position);
    const hi = Math.min(lo + 1, LAST);
    const frac = position - lo;
    return samples[lo] + (samples[hi] - samples[lo]) * frac;
  }

  function byte(value) {
    return clamp(Math.round(value), 0, 255);
  }

  function build(width, height, radius, options) {
    const w = Math.max(1, Math.round(finiteOr(width, 1)));
    const h = Math.max(1, Math.round(finiteOr(height, 1)));
    const r = clamp(finiteOr(radius, 1), 1, Math.min(w / 2, h / 2));
    const o = readOptions(options);
    const bezel = Math.min(o.bezel, Math.min(w, h) / 3);
    const samples = bezel > 0 ? bezelSamples(o.thickness, bezel, o.ior, o.profile) : new Array(SAMPLE_COUNT).fill(0);
    let maximum = 0.001;
    for (const s of samples) maximum = Math.max(maximum, Math.abs(s));

    const pixels = new Uint8ClampedArray(w * h * 4);
    const halfW = w / 2 - r;
    const halfH = h / 2 - r;
    for (let y = 0; y < h; y++) {
      const cy = y + 0.5 - h / 2;
      const qy = Math.abs(cy) - halfH;
      const ay = Math.max(qy, 0);
      for (let x = 0; x < w; x++) {
        const cx = x + 0.5 - w / 2;
        const qx = Math.abs(cx) - halfW;
        const ax = Math.max(qx, 0);
        const outside = Math.sqrt(ax * ax + ay * ay);
        const d = r - outside - Math.min(Math.max(qx, qy), 0);
        let nx = 0;
        let ny = 0;
        let displacement = 0;
        if (d >= 0 && d < bezel) {
          if (outside > 0) {
            nx = ax / outside * Math.sign(cx);
            ny = ay / outside * Math.sign(cy);
          } else if (qx > qy) {
            nx = Math.sign(cx);
          } else {
            ny = Math.sign(cy);
          }
          displacement = sampleAt(samples, d / bezel * LAST);
        }
        const at = (y * w + x) * 4;
        pixels[at] = byte(128 - (nx * displacement / maximum) * 127);
        pixels[at + 1] = byte(128 - (ny * displacement / maximum) * 127);
        pixels[at + 2] = 128;
        pixels[at + 3] = 255;
      }
    }
    return { width: w, height: h, pixels, maximum, scale: 2 * maximum, samples };
  }

  const api = { build };
  root.VeltoWindowOptics = api;
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
