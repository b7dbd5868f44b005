// Collects every DXF a suite writes: each is linted at once and kept in a
// temporary folder, and auditAll() runs ezdxf on all of them in one go.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { lintDxf } = require('./dxf-lint');
const { ezdxfAudit, auditProblems } = require('./ezdxf-audit');

function createDxfChecks(prefix = 'velto-dxf-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const files = [];
  return {
    // Answers the lint problems of text (an empty list passes) and keeps it.
    check(text, { units, name = 'drawing' } = {}) {
      const file = path.join(dir, `${String(files.length).padStart(3, '0')}-${name}.dxf`);
      fs.writeFileSync(file, text, 'latin1');
      files.push(file);
      return lintDxf(text, { units });
    },
    // Answers every audit problem of the kept files and removes them.
    auditAll() {
      const problems = files.length ? ezdxfAudit(files).flatMap(auditProblems) : [];
      fs.rmSync(dir, { recursive: true, force: true });
      return { count: files.length, problems };
    }
  };
}

module.exports = { createDxfChecks };
