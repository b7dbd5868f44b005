'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const source = fs.readFileSync(path.join(__dirname, '../../dist/app/glass-motion.js'), 'utf8');

// The page globals that the start-up and the neighbouring scripts supply.
function pageScope() {
  const calls = [];
  const frames = [];
  const scope = {
    calls,
    frames,
    orb: { id: 'orb' },
    panel: null,
    positionMessage: () => calls.push('positionMessage'),
    updateNativeTone: (el) => calls.push(`tone:${el.id}`),
    activeNativePanel: () => scope.panel,
    syncNativeHitRegions: () => calls.push('sync'),
    requestAnimationFrame: (fn) => { frames.push(fn); return frames.length; },
  };
  vm.createContext(scope);
  vm.runInContext('var lensFrame = 0;\n' + source, scope);
  return scope;
}

test('lens updates are coalesced to one per frame, hit regions are asked for every time', () => {
  const page = pageScope();
  page.queueLensUpdate();
  page.queueLensUpdate();
  page.queueLensUpdate();
  assert.strictEqual(page.frames.length, 1);
  assert.deepStrictEqual(page.calls, ['sync', 'sync', 'sync']);
  assert.notStrictEqual(vm.runInContext('lensFrame', page), 0);
  page.panel = { id: 'toolbar' };
  page.frames[0]();
  assert.strictEqual(vm.runInContext('lensFrame', page), 0);
  assert.deepStrictEqual(page.calls.slice(3), ['positionMessage', 'tone:orb', 'tone:toolbar']);
  page.queueLensUpdate();
  assert.strictEqual(page.frames.length, 2, 'a new frame after the last one ran');
});

test('without an open panel only the orb gets its tone', () => {
  const page = pageScope();
  page.updateLens();
  assert.deepStrictEqual(page.calls, ['positionMessage', 'tone:orb']);
});
