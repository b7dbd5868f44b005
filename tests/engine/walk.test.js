'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { buildEngine } = require('./harness/engine.js');
const { maskFromRows } = require('./harness/images.js');

const { engine } = buildEngine();

function walk(rows, scale = 1) {
  const { mask, width, height } = maskFromRows(rows);
  const box = { minX: 0, minY: 0, maxX: width / scale - 1, maxY: height / scale - 1 };
  return engine.walkCenterlines({ mask, width, height, scale }, [box]);
}

test('a rectangle outline is one closed path', () => {
  const paths = walk([
    '..........',
    '.########.',
    '.#......#.',
    '.#......#.',
    '.########.',
    '..........'
  ]);
  assert.equal(paths.length, 1);
  assert.equal(paths[0].closed, true);
  assert.equal(paths[0].layer, 'VIEW_1');
  assert.deepEqual(paths[0].points, [[1, 1], [8, 1], [8, 4], [1, 4], [1, 1]]);
});

test('a T junction: three arms ending at the junction point', () => {
  const paths = walk([
    '...........',
    '.#########.',
    '.....#.....',
    '.....#.....',
    '.....#.....',
    '.....#.....',
    '...........'
  ]);
  assert.equal(paths.length, 3);
  for (const p of paths) {
    assert.equal(p.closed, false);
    const ends = [p.points[0], p.points[p.points.length - 1]];
    assert.ok(ends.some((e) => e[0] === 5 && e[1] === 1), JSON.stringify(p.points));
  }
});

test('dead ends at a junction: up to 2 x scale cells are erased', () => {
  const branch = (spur) => {
    const rows = ['.............', '.###########.'];
    for (let i = 0; i < spur; i++) rows.push('......#......');
    rows.push('.............');
    return rows;
  };
  const cases = [[2, 1], [3, 3]]; // spur length -> paths at scale 1
  for (const [spur, count] of cases) assert.equal(walk(branch(spur)).length, count, `spur ${spur}`);
  // At scale 2 a spur of 4 cells goes, one of 5 stays.
  const fine = (spur) => {
    const rows = ['..........................', '.########################.'];
    for (let i = 0; i < spur; i++) rows.push('.............#............');
    while (rows.length % 2) rows.push('..........................');
    rows.push('..........................', '..........................');
    return rows;
  };
  assert.equal(walk(fine(4), 2).length, 1);
  assert.equal(walk(fine(5), 2).length, 3);
});

test('junction cells within 2 x scale stand for one point; a fourth in a row stays apart', () => {
  // A row of four junction cells (x 5 to 8), each with one long arm up or down.
  const rows = [];
  for (let y = 0; y < 9; y++) {
    const row = Array(16).fill('.');
    if (y === 4) for (let x = 1; x <= 14; x++) row[x] = '#';
    if (y >= 1 && y <= 3) { row[5] = '#'; row[7] = '#'; }
    if (y >= 5 && y <= 7) { row[6] = '#'; row[8] = '#'; }
    rows.push(row.join(''));
  }
  const paths = walk(rows);
  const ends = paths.flatMap((p) => [p.points[0], p.points[p.points.length - 1]]).map((p) => p.join(','));
  assert.ok(ends.includes('6,4'), ends.join(' ')); // the mean of the first three
  assert.ok(ends.includes('8,4'), ends.join(' ')); // the fourth on its own
  assert.ok(!ends.includes('5,4') && !ends.includes('7,4'), ends.join(' '));
});

test('an isolated cell gives no path; two linked cells give a path of two points', () => {
  assert.equal(walk(['.....', '..#..', '.....']).length, 0);
  const two = walk(['.....', '.##..', '.....']);
  assert.equal(two.length, 1);
  assert.deepEqual(two[0].points, [[1, 1], [2, 1]]);
});

test('simplify keeps the ends of collinear points and a right-angle corner', () => {
  assert.deepEqual(engine.simplify([[0, 0], [1, 0], [2, 0]], 0.5), [[0, 0], [2, 0]]);
  assert.deepEqual(engine.simplify([[0, 0], [5, 0], [5, 5]], 0.5), [[0, 0], [5, 0], [5, 5]]);
  assert.deepEqual(engine.simplify([[0, 0], [1, 1]], 0.5), [[0, 0], [1, 1]]);
});

test('scale 2 points come back in source pixels', () => {
  const rows = ['........', '.######.', '........', '........'];
  const paths = walk(rows, 2);
  assert.deepEqual(paths[0].points, [[0.25, 0.25], [2.75, 0.25]]);
});
