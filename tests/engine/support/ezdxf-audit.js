// Runs Debian's ezdxf on DXF files: readfile + audit(). A file passes when
// it reads, and the audit reports no error and no fix (reader warnings
// count as failures too).
'use strict';
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const PYTHON = '/usr/bin/python3';
const SCRIPT = path.join(__dirname, 'ezdxf_audit.py');

// Answers one report per file: {path, read, errors, fixes, warnings, ...}.
function ezdxfAudit(files) {
  const list = Array.isArray(files) ? files : [files];
  const run = spawnSync(PYTHON, [SCRIPT, ...list], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  if (run.error) throw run.error;
  if (run.status !== 0) throw new Error(`ezdxf audit failed (${run.status}): ${run.stderr}`);
  const reports = run.stdout.trim().split('\n').filter(Boolean).map((line) => JSON.parse(line));
  return Array.isArray(files) ? reports : reports[0];
}

// The problems of one report; an empty list passes.
function auditProblems(report) {
  if (!report.read) return [`${report.path}: not readable: ${report.error}`];
  return [
    ...report.errors.map((e) => `${report.path}: audit error: ${e}`),
    ...report.fixes.map((f) => `${report.path}: audit fix: ${f}`),
    ...report.warnings.map((w) => `${report.path}: reader warning: ${w}`)
  ];
}

module.exports = { ezdxfAudit, auditProblems };
