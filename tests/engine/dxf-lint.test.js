'use strict';
// The lint and the ezdxf check must catch what they are there for; each
// case breaks one thing in a good file.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { lintDxf } = require('./support/dxf-lint');
const { ezdxfAudit, auditProblems } = require('./support/ezdxf-audit');

const good = fs.readFileSync(path.join(__dirname, 'golden', 'small-mm.dxf'), 'latin1');
const once = (from, to) => (text) => {
  assert.ok(text.includes(from), `case setup: ${JSON.stringify(from)}`);
  return text.replace(from, to);
};

test('the lint passes a good file and names each kind of fault', () => {
  assert.deepEqual(lintDxf(good, { units: 'mm' }), []);
  const cases = [
    ['LF without CR', once('\r\nEOF', '\nEOF'), /LF without CR/],
    ['bare CR', once('AcDbEntity\r\n', 'AcDbEntity\r\r\n'), /bare CR/],
    ['non-ASCII', once('480 mm', '480 \u00b5m'), /non-ASCII/],
    ['no EOF', (t) => t.slice(0, -'0\r\nEOF\r\n'.length), /EOF/],
    ['placeholder', once('\r\n$INSBASE', '\r\n@EXTMIN_X@'), /placeholder/],
    ['unit', (t) => t, /\$INSUNITS 4 does not match unit m/, { units: 'm' }],
    ['duplicate handle', once('5\r\n10001\r\n', '5\r\n10000\r\n'), /used twice/],
    ['handle order', once('5\r\n10001\r\n', '5\r\n10009\r\n'), /entity 2 has handle/],
    ['owner', once('330\r\n17\r\n100\r\nAcDbEntity\r\n8\r\nVIEW_1', '330\r\n1B\r\n100\r\nAcDbEntity\r\n8\r\nVIEW_1'), /entity owned by 1B/],
    ['undefined layer', once('8\r\nVIEW_1\r\n', '8\r\nVIEW_2\r\n'), /undefined layer VIEW_2/],
    ['layer count', once('2\r\nLAYER\r\n5\r\n1\r\n330\r\n0\r\n100\r\nAcDbSymbolTable\r\n70\r\n4', '2\r\nLAYER\r\n5\r\n1\r\n330\r\n0\r\n100\r\nAcDbSymbolTable\r\n70\r\n5'), /LAYER table count/],
    ['vertex count', once('90\r\n4\r\n70\r\n1', '90\r\n5\r\n70\r\n1'), /count 5 for 4 vertices/],
    ['nan', once('10\r\n0.0\r\n20\r\n300.0', '10\r\nnan\r\n20\r\n300.0'), /nan/],
    ['inf', once('20\r\n300.0\r\n', '20\r\ninf\r\n'), /inf/],
    ['real form', once('10\r\n0.0\r\n20\r\n300.0', '10\r\n0.00\r\n20\r\n300.0'), /9-decimal form/],
    ['Z coordinate', once('20\r\n300.0\r\n', '20\r\n300.0\r\n30\r\n0.0\r\n'), /has code 30/]
  ];
  for (const [name, corrupt, expected, options = { units: 'mm' }] of cases) {
    const problems = lintDxf(corrupt(good), options);
    assert.ok(problems.some((p) => expected.test(p)), `${name}: ${problems.join('; ') || 'no problem found'}`);
  }
});

test('the ezdxf check reports fixes and unreadable files', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-ezdxf-'));
  try {
    const files = { good, duplicate: once('5\r\n10001\r\n', '5\r\n10000\r\n')(good), cut: good.slice(0, 3000) };
    const paths = Object.entries(files).map(([name, text]) => {
      const file = path.join(dir, `${name}.dxf`);
      fs.writeFileSync(file, text, 'latin1');
      return file;
    });
    const [ok, duplicate, cut] = ezdxfAudit(paths);
    assert.deepEqual(auditProblems(ok), []);
    assert.equal(ok.insunits, 4);
    assert.ok(auditProblems(duplicate).some((p) => /audit (fix|error)/.test(p)), JSON.stringify(duplicate));
    assert.equal(cut.read, false);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
