'use strict';
// The 3D preview's view element and its messages, in jsdom (which has no WebGL).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM, VirtualConsole } = require('jsdom');
const { texturedCubeGlb, GltfBuilder, cube } = require('../fixtures/glb-builder.js');

const SCRIPT = fs.readFileSync(path.join(__dirname, '../../dist/interface/model-preview.js'), 'utf8');
const SAVED = '3D model saved. Open the output folder to view it.';
const NO_WEBGL = '3D preview unavailable on this graphics driver.';

function page() {
  // jsdom reports canvas.getContext as not implemented; that is the point here.
  const dom = new JSDOM('<!doctype html><div id="host"></div>', {
    runScripts: 'outside-only',
    pretendToBeVisual: true,
    virtualConsole: new VirtualConsole(),
  });
  // jsdom lacks the encoding API that every browser has.
  dom.window.TextDecoder = TextDecoder;
  dom.window.eval(SCRIPT);
  const { window } = dom;
  return { window, host: window.document.getElementById('host'), preview: window.VeltoModelPreview };
}

function cycleGlb() {
  const b = new GltfBuilder();
  const mesh = b.mesh([b.primitive(cube())]);
  b.node({ mesh, children: [1] });
  b.node({ mesh, children: [0] });
  return b.build();
}

test('the view: classes, size, accessible name and hint', () => {
  const { window, host, preview } = page();
  assert.deepEqual(Object.keys(preview).sort(), ['clear', 'mount']);
  const done = preview.mount(host, texturedCubeGlb());
  const view = host.firstElementChild;
  assert.equal(view.className, 'output-view output-view-3d');
  assert.equal(view.getAttribute('role'), 'region');
  assert.equal(view.getAttribute('aria-label'), 'Interactive 3D model preview. Drag to rotate, scroll to zoom.');
  assert.equal(view.style.height, '220px');
  assert.equal(view.style.cursor, 'grab');
  assert.ok(view.querySelector('canvas'));
  const hint = view.querySelector('.output-3d-hint');
  assert.equal(hint.textContent, 'Drag to rotate \u00b7 Scroll to zoom');
  assert.equal(hint.style.pointerEvents, 'none');
  assert.notEqual(hint.style.opacity, '0');

  const wheel = new window.WheelEvent('wheel', { deltaY: 120, cancelable: true, bubbles: true });
  view.dispatchEvent(wheel);
  assert.ok(wheel.defaultPrevented, 'the page does not scroll');
  assert.equal(hint.style.opacity, '0');
  const menu = new window.MouseEvent('contextmenu', { cancelable: true, bubbles: true });
  view.dispatchEvent(menu);
  assert.ok(menu.defaultPrevented);
  preview.clear();
  return done;
});

test('what the host shows instead of the view', async () => {
  const cases = [
    { name: 'a model without WebGL', source: () => texturedCubeGlb(), text: NO_WEBGL },
    { name: 'a model as a blob without WebGL', source: () => new Blob([texturedCubeGlb()]), text: NO_WEBGL },
    { name: 'a node cycle', source: () => cycleGlb(), text: SAVED },
    { name: 'not a GLB', source: () => new Uint8Array(64), text: SAVED },
    { name: 'a source without bytes', source: () => 'chair.glb', text: SAVED },
  ];
  for (const { name, source, text } of cases) {
    const { window, host, preview } = page();
    await preview.mount(host, source(window));
    assert.equal(host.children.length, 1, name);
    const p = host.firstElementChild;
    assert.equal(p.tagName, 'P', name);
    assert.equal(p.className, 'output-no-preview', name);
    assert.equal(p.textContent, text, name);
    preview.clear();
    assert.equal(host.children.length, 0, `${name}: clear removes the message`);
  }
});

test('a viewer cleared while its bytes are read shows nothing; a new mount replaces the old', async () => {
  const { host, preview } = page();
  let release;
  const slow = { arrayBuffer: () => new Promise((resolve) => { release = resolve; }) };
  const first = preview.mount(host, slow);
  assert.equal(host.children.length, 1);
  preview.clear();
  assert.equal(host.children.length, 0);
  release(new Uint8Array(64).buffer);
  await first;
  assert.equal(host.children.length, 0, 'no late message');

  const second = preview.mount(host, slow);
  const third = preview.mount(host, cycleGlb());
  release(texturedCubeGlb().buffer);
  await Promise.all([second, third]);
  assert.equal(host.children.length, 1);
  assert.equal(host.firstElementChild.textContent, SAVED);
  preview.clear();
});
