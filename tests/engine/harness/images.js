// Small pixel-exact images for the engine's unit tests.
'use strict';

function blank(width, height, value = 255) {
  return { width, height, gray: new Uint8Array(width * height).fill(value) };
}

function fillRect(img, x0, y0, x1, y1, value = 0) {
  for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) img.gray[y * img.width + x] = value;
  return img;
}

// A rectangle outline `t` pixels thick with its outer corners at (x0, y0) and (x1, y1).
function rectOutline(img, x0, y0, x1, y1, t = 2, value = 0) {
  fillRect(img, x0, y0, x1, y0 + t - 1, value);
  fillRect(img, x0, y1 - t + 1, x1, y1, value);
  fillRect(img, x0, y0, x0 + t - 1, y1, value);
  fillRect(img, x1 - t + 1, y0, x1, y1, value);
  return img;
}

function countInk(img, threshold = 110) {
  let n = 0;
  for (const g of img.gray) if (g < threshold) n++;
  return n;
}

// A grid mask from rows of '#' and '.'.
function maskFromRows(rows) {
  const height = rows.length, width = rows[0].length, mask = new Uint8Array(width * height);
  rows.forEach((row, y) => { for (let x = 0; x < width; x++) mask[y * width + x] = row[x] === '#' ? 1 : 0; });
  return { mask, width, height };
}

function rowsFromMask(mask, width, height) {
  const rows = [];
  for (let y = 0; y < height; y++) {
    let row = '';
    for (let x = 0; x < width; x++) row += mask[y * width + x] ? '#' : '.';
    rows.push(row);
  }
  return rows;
}

module.exports = { blank, fillRect, rectOutline, countInk, maskFromRows, rowsFromMask };
