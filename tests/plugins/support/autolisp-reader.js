// Reads AutoLISP text into forms, the way AutoCAD's reader does for the
// parts our program uses: lists, dotted pairs, 'quote, strings with their
// escapes, integers (32-bit; larger literals become reals), reals, symbols
// (case-insensitive, kept in lower case), ; and ;| |; comments.
// readLisp(text) -> { forms, problems }; every node carries its line.
'use strict';

const INT_FORM = /^[+-]?\d+$/;
const REAL_FORM = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;
const ESCAPES = { '\\': '\\', '"': '"', e: '\x1b', n: '\n', r: '\r', t: '\t' };
const DELIMITERS = new Set(['(', ')', '"', "'", ';', ' ', '\t', '\r', '\n']);

const sym = (name, line) => ({ type: 'sym', name: name.toLowerCase(), line });
const list = (items, line, tail = null) => ({ type: 'list', items, tail, line });

function atom(text, line) {
  if (INT_FORM.test(text)) {
    const value = BigInt(text);
    return value === BigInt.asIntN(32, value) ? { type: 'int', value, line } : { type: 'real', value: Number(text), line };
  }
  if (REAL_FORM.test(text)) return { type: 'real', value: Number(text), line };
  return sym(text, line);
}

function readLisp(text) {
  const problems = [];
  let i = 0;
  let line = 1;
  const fail = (message, at = line) => problems.push(`line ${at}: ${message}`);

  function skipBlank() {
    while (i < text.length) {
      const c = text[i];
      if (c === '\n') { line++; i++; }
      else if (c === ' ' || c === '\t' || c === '\r') i++;
      else if (text.startsWith(';|', i)) {
        const end = text.indexOf('|;', i + 2);
        const stop = end < 0 ? text.length : end + 2;
        if (end < 0) fail('unclosed ;| comment');
        for (; i < stop; i++) if (text[i] === '\n') line++;
      } else if (c === ';') { while (i < text.length && text[i] !== '\n') i++; }
      else return;
    }
  }

  function readString() {
    const start = line;
    let value = '';
    i++;
    while (i < text.length && text[i] !== '"') {
      let c = text[i++];
      if (c === '\n') line++;
      if (c === '\\') {
        const next = text[i] || '';
        const octal = /^[0-7]{1,3}/.exec(text.slice(i, i + 3));
        if (octal) { c = String.fromCharCode(parseInt(octal[0], 8)); i += octal[0].length; }
        else if (Object.prototype.hasOwnProperty.call(ESCAPES, next.toLowerCase())) { c = ESCAPES[next.toLowerCase()]; i++; }
        else { fail(`bad string escape \\${next}`); i++; continue; }
      }
      value += c;
    }
    if (i >= text.length) { fail('unterminated string', start); return null; }
    i++;
    return { type: 'str', value, line: start };
  }

  // One form, or undefined at the end of the text or before a ')'.
  function readForm() {
    skipBlank();
    if (i >= text.length || text[i] === ')') return undefined;
    const c = text[i];
    const at = line;
    if (c === '"') return readString();
    if (c === "'") {
      i++;
      const quoted = readForm();
      if (quoted === undefined) { fail("' with nothing to quote", at); return null; }
      return list([sym('quote', at), quoted], at);
    }
    if (c === '(') {
      i++;
      const items = [];
      let tail = null;
      for (;;) {
        skipBlank();
        if (i >= text.length) { fail('unbalanced form: ( never closed', at); return list(items, at, tail); }
        if (text[i] === ')') { i++; return list(items, at, tail); }
        if (text[i] === '.' && DELIMITERS.has(text[i + 1] || ' ')) {
          i++;
          tail = readForm();
          skipBlank();
          if (!items.length || tail === undefined || text[i] !== ')') fail('malformed dotted pair', at);
          continue;
        }
        const item = readForm();
        if (item) items.push(item);
      }
    }
    let end = i;
    while (end < text.length && !DELIMITERS.has(text[end])) end++;
    const token = text.slice(i, end);
    i = end;
    return atom(token, at);
  }

  const forms = [];
  for (;;) {
    const form = readForm();
    if (form === undefined) {
      if (i >= text.length) break;
      fail('unbalanced form: ) without (');
      i++;
      continue;
    }
    if (form) forms.push(form);
  }
  return { forms, problems };
}

module.exports = { readLisp };
