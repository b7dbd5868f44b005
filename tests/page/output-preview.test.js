'use strict';
// The drawing preview widget in jsdom: SVG from a picture record, texts as
// text nodes, one mounted preview at a time, frame heights, file names.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM, VirtualConsole } = require('jsdom');

const DIST = path.join(__dirname, '../../dist');
const read = (file) => fs.readFileSync(path.join(DIST, file), 'utf8');
const NO_PREVIEW = 'No preview available. Open the saved DXF to view it.';

function page({ parser = true } = {}) {
  const dom = new JSDOM('<!doctype html><div id="host"></div>', { runScripts: 'outside-only', virtualConsole: new VirtualConsole() });
  const { window } = dom;
  window.self = window;
  if (parser) for (const file of ['cad/geometry.js', 'cad/preview-dxf.js']) window.eval(read(file));
  window.eval(read('interface/output-preview.js'));
  return { window, host: window.document.getElementById('host'), widget: window.VeltoOutputPreview };
}

const square = { schema: 2, viewBox: '-40 -40 1080 1080', path: 'M0 0L1000 0L1000 1000Z', dimensionPath: '', labels: [] };
const label = (fields) => ({ x: 10, y: 20, height: 12, angle: -90, text: '50 mm', anchor: 'middle', dimension: true, ...fields });

test('svgPreview: viewBox, geometry and annotation paths, labels as text', () => {
  const { widget } = page();
  const labels = [
    label({ text: '<img src=x onerror=alert(1)>' }),
    label({ anchor: 'left', angle: 0 }),
    label({ height: 0 }), label({ x: Infinity }), null, 'text', label({ text: 'x'.repeat(300) })
  ];
  const { svg, box } = widget.svgPreview({ ...square, viewBox: ' -40, -40  1080 580 ', dimensionPath: 'M0 0L5 5', labels });
  assert.deepEqual([...box], [-40, -40, 1080, 580]);
  assert.equal(svg.namespaceURI, 'http://www.w3.org/2000/svg');
  assert.equal(svg.getAttribute('viewBox'), '-40 -40 1080 580');
  assert.equal(svg.getAttribute('preserveAspectRatio'), 'xMidYMid meet');
  const paths = svg.querySelectorAll('path');
  assert.deepEqual(Array.from(paths, (p) => [p.getAttribute('class'), p.getAttribute('d')]),
    [['output-trace', square.path], ['output-trace output-dimension-lines', 'M0 0L5 5']]);
  const texts = svg.querySelectorAll('text');
  assert.equal(texts.length, 3);
  assert.equal(texts[0].textContent, '<img src=x onerror=alert(1)>');
  assert.equal(svg.querySelector('img'), null);
  assert.deepEqual(['x', 'y', 'font-size', 'text-anchor', 'transform', 'class'].map((a) => texts[0].getAttribute(a)),
    ['10', '20', '12', 'middle', 'rotate(-90 10 20)', 'output-dimension-label']);
  assert.equal(texts[1].getAttribute('text-anchor'), 'start');
  assert.equal(texts[2].textContent.length, 256);
  for (const bad of [null, {}, { ...square, viewBox: '0 0 0 10' }, { ...square, viewBox: '0 0 10' }, { ...square, path: 5 }, { ...square, viewBox: '0 0 a 10' }]) {
    assert.equal(widget.svgPreview(bad), null);
  }
  const many = widget.svgPreview({ ...square, labels: Array.from({ length: 600 }, () => label()) });
  assert.equal(many.svg.querySelectorAll('text').length, 512);
});

test('mount: one image frame at a time, its name and height; clear removes it', () => {
  const { host, widget } = page();
  widget.mount(host, { ...square, labels: [label({ text: '1200 mm' }), label({ text: '800 mm' })] });
  const frame = host.querySelector('.output-view');
  assert.equal(frame.getAttribute('role'), 'img');
  assert.equal(frame.getAttribute('aria-label'), 'Editable drawing geometry preview. Dimensions: 1200 mm; 800 mm');
  assert.equal(frame.style.height, '220px');
  assert.equal(frame.querySelector('svg').getAttribute('aria-hidden'), 'true');
  widget.mount(host, { ...square, viewBox: '-40 -40 1080 330' });
  assert.equal(host.querySelectorAll('.output-view').length, 1);
  assert.equal(host.querySelector('.output-view').style.height, '120px');
  assert.equal(host.querySelector('.output-view').getAttribute('aria-label'), 'Editable drawing geometry preview');
  widget.mount(host, square, { fixedHeight: 196 });
  assert.equal(host.querySelector('.output-view').style.height, '196px');
  widget.clear();
  assert.equal(host.children.length, 0);
});

test('mount without a picture shows the note; the next preview replaces it', () => {
  const { host, widget } = page();
  widget.mount(host, null);
  const note = host.querySelector('p.output-no-preview');
  assert.equal(note.textContent, NO_PREVIEW);
  widget.mount(host, square);
  assert.deepEqual(Array.from(host.children, (c) => c.className), ['output-view']);
});

test('fromDxfText: the parser\'s picture, or none when the parser is missing or fails', () => {
  const { widget, host } = page();
  const text = ['0', 'SECTION', '2', 'ENTITIES', '0', 'LINE', '8', 'VIEW_1', '10', '0', '20', '0', '11', '4', '21', '0', '0', 'ENDSEC', '0', 'EOF'].join('\r\n');
  assert.equal(widget.fromDxfText(text).path, 'M0 0L1000 0');
  const onlyText = text.replace('LINE', 'TEXT').replace('11\r\n4', '40\r\n4');
  assert.equal(widget.fromDxfText(onlyText), null);
  widget.mount(host, widget.fromDxfText(onlyText));
  assert.equal(host.textContent, NO_PREVIEW);
  assert.equal(widget.fromDxfText(text.replace('21\r\n0', '21\r\n0\r\n0\r\nTEXT\r\n10\r\n0\r\n20\r\n0\r\n40\r\n1\r\n50\r\n1e999')), null);
  assert.equal(page({ parser: false }).widget.fromDxfText(text), null);
});

test('filename: the last ten characters stay whole in the tail', () => {
  const { widget } = page();
  const name = widget.filename('chair-12.dxf');
  assert.equal(name.className, 'output-filename');
  assert.equal(name.title, 'chair-12.dxf');
  assert.deepEqual(Array.from(name.children, (c) => [c.className, c.textContent]), [['', 'ch'], ['output-filename-tail', 'air-12.dxf']]);
  const short = widget.filename('a<b>.dxf');
  assert.deepEqual(Array.from(short.children, (c) => c.textContent), ['', 'a<b>.dxf']);
  assert.equal(short.querySelector('b'), null);
});
