// Collects every DXF a suite writes: each is linted at once and kept in a
// temporary folder, and auditAll() runs ezdxf and the native save's check on
// all of them in one go (the native one is skipped, with a note, when the
// native build is missing).
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { lintDxf } = require('./dxf-lint');
const { ezdxfAudit, auditProblems } = require('./ezdxf-audit');
const { checkDxfFilesNative, nativeCheckAvailable, NATIVE_MISSING } = require('./native-dxf-check');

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
    // Answers every audit problem of the kept files and removes them;
    // `nativeSkipped` says why the native check did not run.
    auditAll() {
      try {
        const problems = files.length ? ezdxfAudit(files).flatMap(auditProblems) : [];
        if (!nativeCheckAvailable()) return { count: files.length, problems, nativeSkipped: NATIVE_MISSING };
        const verdicts = files.length ? checkDxfFilesNative(files) : [];
        verdicts.forEach((v, i) => { if (v !== 'ok') problems.push(`${files[i]}: native check: ${v}`); });
        return { count: files.length, problems, nativeSkipped: null };
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    }
  };
}

module.exports = { createDxfChecks };
