'use strict';
// Placement, run by the evaluator against a stand-in for AutoCAD's drawing
// (system variables, INSERT, the last entity, block names): the insert
// scale for each pairing of units, the size check for legacy drawings, the
// safe copy's names, and every way out restoring the system variables and
// the caller's *error* handler.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Lisp, js, fail } = require('./support/autolisp-eval');
const { bytes } = require('./support/autocad-bundle');
const fx = require('./support/plugin-fixtures');

// A drawing that INSERT adds one entity to, or where INSERT fails with `insertError`.
function autocad({ insunits = 0n, blocks = [], insertError = null, temp = null } = {}) {
  const state = { sysvars: { INSUNITS: insunits, ATTREQ: 1n, CMDECHO: 1n }, entities: ['E1'], inserts: [], checks: [], explodes: [] };
  const overrides = {
    getvar: (name) => state.sysvars[name],
    setvar: (name, value) => { state.sysvars[name] = value; return value; },
    entlast: () => state.entities[state.entities.length - 1],
    tblsearch: (table, name) => (table === 'BLOCK' && blocks.includes(name) ? [name] : null),
    command: (...args) => {
      state.during = { ...state.sysvars };
      if (insertError) fail(insertError);
      state.inserts.push(args);
      state.entities.push(`E${state.entities.length + 1}`);
      return null;
    }
  };
  const lisp = new Lisp({ overrides, env: temp ? { TEMP: temp } : {} }).load(bytes('lisp'));
  lisp.set('velto:verify-placed-size', (last, width) => { state.checks.push([last, width]); return null; });
  lisp.set('velto:explode-entity', (ent) => { state.explodes.push(ent); return null; });
  const previousHandler = (msg) => { state.previousHandlerCalls = (state.previousHandlerCalls || 0) + 1; return msg; };
  lisp.set('*error*', previousHandler);
  return { lisp, state, previousHandler };
}

function drawings(t) {
  const dir = fx.tempDir(t);
  const write = (name, text) => { const file = path.join(dir, name); fs.writeFileSync(file, text); return file; };
  return {
    dir,
    metres: write('sofa.dxf', fx.engineDxf('small', 'm')),
    centimetres: write('table.dxf', fx.engineDxf('small', 'cm')),
    legacy: write('old.dxf', fx.legacyDxf()),
    smallUnitless: write('tiny.dxf', fx.legacyDxf().replace(/\r\n 10\r\n600\r\n/g, '\r\n 10\r\n6\r\n').replace(/\r\n 20\r\n800\r\n/g, '\r\n 20\r\n8\r\n')
      .replace(/\r\n 10\r\n300\r\n/g, '\r\n 10\r\n3\r\n').replace(/\r\n 20\r\n(400|600|-50|-80)\r\n/g, '\r\n 20\r\n4\r\n')
      .replace(/\r\n 11\r\n(650|900)\r\n/g, '\r\n 11\r\n6\r\n').replace(/\r\n 40\r\n100\r\n/g, '\r\n 40\r\n1\r\n'))
  };
}

test('the insert scale for each pairing of drawing units, and the size check only for unitless drawings', (t) => {
  const files = drawings(t);
  const cases = [
    ['metres into millimetres: AutoCAD converts', files.metres, 4n, '1', 1.0, false],
    ['metres into a unitless drawing', files.metres, 0n, '1', 1.0, false],
    ['metres into millimetres, adaptation off', files.metres, 4n, '0', 1.0, false],
    ['metres into a unitless drawing, adaptation off', files.metres, 0n, '0', 1.0, false],
    ['centimetres into a unitless drawing: lands in metres', files.centimetres, 0n, '1', 0.01, false],
    ['legacy 800 px high into millimetres', files.legacy, 4n, '1', 0.8 / 800 * 1000, true],
    ['unitless of at most 25 units is metres', files.smallUnitless, 4n, '1', 1000.0, true],
    ['unitless into a unitless drawing', files.smallUnitless, 0n, '1', 1.0, true]
  ];
  for (const [name, file, insunits, adapt, scale, checked] of cases) {
    const { lisp, state } = autocad({ insunits });
    lisp.set('*velto-unit-adapt*', adapt);
    lisp.call('velto:place-dxf-interactive', file, '1');
    assert.equal(state.inserts.length, 1, name);
    const [cmd, copy, s, insertScale, r, rotation, pause] = state.inserts[0];
    assert.deepEqual([cmd, copy, s, r, js(rotation), pause], ['_.-INSERT', file, '_S', '_R', 0, '\\'], name);
    assert.ok(Math.abs(insertScale - scale) < 1e-12, `${name}: scale ${insertScale}`);
    assert.equal(state.checks.length, checked && adapt === '1' ? 1 : 0, `${name}: size check`);
    assert.deepEqual(state.explodes, ['E2'], name);
    assert.deepEqual([state.during.ATTREQ, state.during.CMDECHO], [0n, 0n], `${name}: quiet while inserting`);
    assert.deepEqual([state.sysvars.ATTREQ, state.sysvars.CMDECHO], [1n, 1n], `${name}: restored`);
  }
});

test('the legacy size check expects the drawing width at the expected scale', (t) => {
  const files = drawings(t);
  const { lisp, state } = autocad({ insunits: 4n });
  lisp.call('velto:place-dxf-interactive', files.legacy, '0');
  // The legacy drawing spans x 0..600 px; 0.001 m/px; 1000 mm/m.
  assert.deepEqual(state.checks, [['E1', 600 * (0.8 / 800) * 1000]]);
  assert.deepEqual(state.explodes, [], 'explode mode 0 leaves the block');
});

test('placement messages', (t) => {
  const files = drawings(t);
  const { lisp } = autocad({ insunits: 4n });
  lisp.call('velto:place-dxf-interactive', files.metres, '1');
  assert.deepEqual(lisp.output.filter((o) => o.includes('[Velto]')), [
    "\n[Velto] Interactive placement for 'sofa.dxf' [0.48m x 0.30m]. Click in viewport to place or press Esc to cancel...",
    '\n[Velto] Placement finished.'
  ]);
  const missing = autocad();
  missing.lisp.call('velto:place-dxf-interactive', path.join(files.dir, 'gone.dxf'), '1');
  assert.deepEqual(missing.lisp.output.filter((o) => o.includes('[Velto]')), [`\n[Velto] File not found: ${path.join(files.dir, 'gone.dxf')}`]);
  assert.equal(missing.state.during, undefined);
});

test('every way out restores the system variables and the caller\'s *error* handler', (t) => {
  const files = drawings(t);
  const cases = [
    ['Esc during INSERT', 'Function cancelled', null],
    ['quit', 'quit / exit abort', null],
    ['another failure', 'bad argument type: numberp: nil', '\n[Velto] Placement stopped: bad argument type: numberp: nil']
  ];
  for (const [name, error, message] of cases) {
    const { lisp, state, previousHandler } = autocad({ insunits: 4n, insertError: error });
    assert.throws(() => lisp.call('velto:place-dxf-interactive', files.metres, '1'), { message: error }, name);
    assert.deepEqual([state.during.ATTREQ, state.during.CMDECHO], [0n, 0n], name);
    assert.deepEqual([state.sysvars.ATTREQ, state.sysvars.CMDECHO], [1n, 1n], `${name}: restored`);
    assert.equal(lisp.get('*error*'), previousHandler, `${name}: the caller's handler is back`);
    assert.equal(state.previousHandlerCalls, undefined, `${name}: handled by placement's own handler`);
    assert.deepEqual(lisp.output.filter((o) => /stopped|finished/.test(o)), message ? [message] : [], name);
  }
  const done = autocad({ insunits: 4n });
  done.lisp.call('velto:place-dxf-interactive', files.metres, '1');
  assert.equal(done.lisp.get('*error*'), done.previousHandler, 'after a normal placement too');
});

test('the safe copy takes a block name the drawing does not have yet', (t) => {
  const files = drawings(t);
  const temp = fx.tempDir(t);
  const place = path.join(temp, 'VeltoPlace');
  const copy = (blocks, env = { temp }) => autocad({ blocks, ...env }).lisp.call('velto:safe-copy', files.metres).replace(/\\/g, '/');
  assert.equal(copy([]), `${place}/sofa.dxf`);
  assert.equal(copy(['sofa']), `${place}/sofa_2.dxf`);
  fs.writeFileSync(path.join(place, 'sofa_3.dxf'), 'stale');
  assert.equal(copy(['sofa', 'sofa_2']), `${place}/sofa_3.dxf`);
  assert.equal(fs.readFileSync(path.join(place, 'sofa_3.dxf'), 'utf8'), fs.readFileSync(files.metres, 'utf8'), 'an old copy is replaced');
  assert.equal(copy([], { temp: 'C' }), files.metres, 'no usable TEMP: the saved file itself');
  assert.equal(copy([], {}), files.metres, 'no TEMP');

  const { lisp, state } = autocad({ temp, blocks: ['sofa'] });
  lisp.call('velto:place-dxf-interactive', files.metres, '1');
  assert.equal(state.inserts[0][1].replace(/\\/g, '/'), `${place}/sofa_2.dxf`, 'INSERT gets the copy');
});
