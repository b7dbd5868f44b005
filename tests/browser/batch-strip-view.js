// The batch dialog's strip: results to show, and what of the open strip is
// cut off, read inside the page (headless Chromium or the program's WebKit view).
'use strict';
const { buildDxfEngine } = require('../engine/support/dxf-engine');
const { smallDrawing } = require('../engine/support/sample-drawings');
const { createVeltoDxfPreview } = require('../../dist/cad/preview-dxf.js');

// Saved drawings and one failure, with names that underscores, descenders
// and length put to the test.
function batchResults() {
  const { geometry, writer } = buildDxfEngine();
  const preview = createVeltoDxfPreview(geometry).parse(writer.dxf(smallDrawing(), { units: 'mm', includeDimensions: true }));
  return [
    { item: { name: 'a_lineart.dxf' }, preview },
    { item: { name: 'b_under_score_with_a_long_name.png' }, error: 'Could not trace this image.' },
    { item: { name: 'gjpqy_.dxf' }, preview },
    { item: { name: 'a_very_long_name_of_a_drawing.dxf' }, preview },
    { item: { name: 'last_one.dxf' }, preview },
  ];
}

// Each part of the strip that its own box or the strip clips: a card's
// border, a card's button wider than its card, the underscore of a name
// (drawn below the baseline, further than a tight line reaches), and the
// remove button that sits out over a card's corner.
function batchStripCuts() {
  const strip = document.querySelector('.batch-strip');
  const frame = strip.getBoundingClientRect();
  const clip = {
    top: frame.top + strip.clientTop, bottom: frame.top + strip.clientTop + strip.clientHeight,
    left: frame.left + strip.clientLeft, right: frame.left + strip.clientLeft + strip.clientWidth,
  };
  const across = (box) => box.top >= clip.top - 0.5 && box.bottom <= clip.bottom + 0.5;
  const inside = (box) => across(box) && box.left >= clip.left - 0.5 && box.right <= clip.right + 0.5;
  const measure = document.createElement('canvas').getContext('2d');
  const cuts = [];
  const scrolled = strip.scrollLeft;
  const focused = document.activeElement;
  const cards = strip.querySelectorAll('.batch-card');
  cards.forEach((card, index) => {
    const name = card.querySelector('.batch-card-name');
    const where = `card ${index} (${name.textContent})`;
    card.scrollIntoView({ inline: 'nearest', block: 'nearest' });
    const box = card.getBoundingClientRect();
    if (!inside(box)) cuts.push(`${where}: border`);
    const button = card.querySelector('.batch-card-select').getBoundingClientRect();
    if (button.left < box.left - 0.5 || button.right > box.right + 0.5) cuts.push(`${where}: button wider than the card`);
    // The line's baseline lies half its leading below its top, then the
    // font's ascent; the underscore reaches its own depth below that.
    const style = getComputedStyle(name);
    measure.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const m = measure.measureText('_');
    const baseline = (name.clientHeight - m.fontBoundingBoxAscent - m.fontBoundingBoxDescent) / 2 + m.fontBoundingBoxAscent;
    if (baseline + m.actualBoundingBoxDescent > name.clientHeight + 0.01) cuts.push(`${where}: underscore`);
    // A card shows its remove button while it holds the focus. Sideways
    // the strip scrolls; only at its end must the button fit.
    const last = index === cards.length - 1;
    if (last) strip.scrollLeft = strip.scrollWidth;
    card.querySelector('.batch-card-select').focus();
    const remove = card.querySelector('.batch-card-remove').getBoundingClientRect();
    if (!(last ? inside(remove) : across(remove))) cuts.push(`${where}: remove button`);
  });
  strip.scrollLeft = scrolled;
  if (focused && typeof focused.focus === 'function') focused.focus();
  return cuts;
}

module.exports = { batchResults, batchStripCuts };
