// Reads MAXScript text into tokens: line and block comments, ordinary
// strings with their escapes, verbatim @"..." strings (no escapes, they end
// at the next quote), names, names with a colon (keyword arguments and
// parameters), #names, numbers and punctuation, with bracket balance.
// readMaxScript(text) -> { tokens, problems }; names keep their spelling,
// `key` is their lower-case form (MAXScript ignores case).
'use strict';

const ESCAPES = new Set(['"', '\\', 'n', 'r', 't', '%', '*', '?', 'x']);
const OPENERS = { '(': ')', '[': ']', '{': '}' };
const CLOSERS = new Set([')', ']', '}']);

function readString(text, start, line, problems) {
  const verbatim = text[start] === '@';
  let i = start + (verbatim ? 2 : 1);
  let value = '';
  for (; i < text.length; i++) {
    const c = text[i];
    if (c === '"') return { value, end: i + 1 };
    if (c === '\\' && !verbatim) {
      const next = text[i + 1];
      if (!ESCAPES.has(next)) problems.push(`line ${line}: bad string escape \\${next}`);
      value += next === 'n' ? '\n' : next === 't' ? '\t' : next === 'r' ? '\r' : next;
      i++;
      continue;
    }
    value += c;
  }
  problems.push(`line ${line}: unterminated ${verbatim ? 'verbatim ' : ''}string`);
  return { value, end: text.length };
}

function readMaxScript(text) {
  const tokens = [];
  const problems = [];
  const stack = [];
  let line = 1;
  const push = (type, value, extra = {}) => tokens.push({ type, value, line, depth: stack.length, ...extra });
  for (let i = 0; i < text.length;) {
    const c = text[i];
    if (c === '\n') { line++; i++; continue; }
    if (/\s/.test(c)) { i++; continue; }
    if (c === '-' && text[i + 1] === '-') {
      while (i < text.length && text[i] !== '\n') i++;
      continue;
    }
    if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      const stop = end < 0 ? text.length : end + 2;
      if (end < 0) problems.push(`line ${line}: unterminated block comment`);
      line += (text.slice(i, stop).match(/\n/g) || []).length;
      i = stop;
      continue;
    }
    if (c === '"' || (c === '@' && text[i + 1] === '"')) {
      const startLine = line;
      const { value, end } = readString(text, i, line, problems);
      line += (text.slice(i, end).match(/\n/g) || []).length;
      tokens.push({ type: 'string', value, line: startLine, depth: stack.length, verbatim: c === '@' });
      i = end;
      continue;
    }
    if (c === '#' && text[i + 1] === '(') {
      push('open', '(', { array: true });
      stack.push({ close: ')', line });
      i += 2;
      continue;
    }
    if (c === '#') {
      const m = /^#[A-Za-z_0-9]+/.exec(text.slice(i, i + 200));
      if (m) { push('hashname', m[0]); i += m[0].length; continue; }
    }
    if (OPENERS[c]) {
      push('open', c);
      stack.push({ close: OPENERS[c], line });
      i++;
      continue;
    }
    if (CLOSERS.has(c)) {
      const top = stack.pop();
      if (!top) problems.push(`line ${line}: ${c} without its opening bracket`);
      else if (top.close !== c) problems.push(`line ${line}: ${c} closes the bracket opened on line ${top.line}, which needs ${top.close}`);
      push('close', c);
      i++;
      continue;
    }
    const rest = text.slice(i, i + 400);
    const number = /^\d+(\.\d*)?(e[+-]?\d+)?L?|^\.\d+/i.exec(rest);
    if (number) { push('number', number[0]); i += number[0].length; continue; }
    const name = /^[A-Za-z_][A-Za-z_0-9]*/.exec(rest);
    if (name) {
      const keyword = text[i + name[0].length] === ':';
      push(keyword ? 'keyword' : 'name', name[0], { key: name[0].toLowerCase() });
      i += name[0].length + (keyword ? 1 : 0);
      continue;
    }
    push('punct', c);
    i++;
  }
  for (const open of stack) problems.push(`line ${open.line}: bracket never closed (needs ${open.close})`);
  return { tokens, problems };
}

module.exports = { readMaxScript };
