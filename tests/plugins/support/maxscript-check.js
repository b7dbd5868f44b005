// Static check of our MAXScript program, since 3ds Max cannot run here:
// UTF-8 without byte-order mark and LF line ends, balanced brackets and
// well-formed strings (the reader), every velto… name defined in the file,
// keyword arguments at call sites that the called function declares, every
// `on <control> <event>` naming a control of its rollout or utility, the
// functions, commands, dialog and utility the plugin promises, the menu id
// equal to the manifest's product code, file times read as numbers and
// images read from bytes.
// checkMaxScript(buffer, needs) -> list of problems.
'use strict';
const { readMaxScript } = require('./maxscript-reader');

const CONTROL_TYPES = new Set(['button', 'edittext', 'label', 'dotnetcontrol', 'groupbox', 'dropdownlist', 'checkbox',
  'spinner', 'listbox', 'checkbutton', 'combobox', 'radiobuttons', 'progressbar', 'bitmap', 'imgtag', 'slider', 'timer',
  'colorpicker', 'pickbutton', 'mapbutton', 'materialbutton', 'hyperlink', 'multilistbox', 'angle', 'subrollout', 'activexcontrol']);
// After these a function name starts a call; after anything else it is an argument.
const CALL_LEADERS = new Set(['do', 'then', 'else', 'collect', 'and', 'or', 'not', 'return', 'in', 'of', 'where', 'while']);
// Ways of reading a file that the plugin must not use: the system's date
// text depends on its locale, and these image loaders keep the file open.
const FORBIDDEN = [
  ['getfilemoddate', 'file times must be compared as numbers, not as getFileModDate text'],
  ['getfilecreatedate', 'file times must be compared as numbers, not as getFileCreateDate text'],
  ['fromfile', 'images must be read from their bytes, not with FromFile'],
  ['openbitmap', 'images must be read from their bytes, not with openBitmap'],
];

function checkEncoding(buffer, problems) {
  if (buffer[0] === 0xef && buffer[1] === 0xbb && buffer[2] === 0xbf) problems.push('the text starts with a byte-order mark');
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(buffer);
  } catch (err) {
    problems.push('the text is not valid UTF-8');
  }
  const text = buffer.toString('utf8');
  const cr = text.indexOf('\r');
  if (cr >= 0) problems.push(`line ${text.slice(0, cr).split('\n').length}: CR in the text (LF only)`);
  if (!text.endsWith('\n')) problems.push('the text does not end with LF');
  return text;
}

const sameLineBefore = (tokens, i) => (i > 0 && tokens[i - 1].line === tokens[i].line ? tokens[i - 1] : null);
const isMember = (tokens, i) => {
  const before = sameLineBefore(tokens, i);
  return Boolean(before && before.type === 'punct' && before.value === '.');
};

// fn name positional... keyword:default... = body
function readFunction(tokens, i) {
  const head = tokens[i + 1];
  const params = [];
  const keywords = [];
  for (let k = i + 2; k < tokens.length; k++) {
    const t = tokens[k];
    if (t.depth === head.depth && t.type === 'punct' && t.value === '=') break;
    if (t.depth !== head.depth) continue;
    if (t.type === 'keyword') keywords.push(t.key);
    else if (t.type === 'name' && !keywords.length) params.push(t.key);
  }
  return { name: head.value, key: head.key, line: head.line, params, keywords };
}

function collectDefinitions(tokens) {
  const functions = new Map();
  const names = new Map();
  const add = (map, key, value) => map.set(key, [...(map.get(key) || []), value]);
  tokens.forEach((t, i) => {
    const next = tokens[i + 1];
    if (t.type !== 'name' || !next || next.type !== 'name') return;
    if (t.key === 'fn' || t.key === 'function') {
      const def = readFunction(tokens, i);
      add(functions, def.key, def);
      add(names, def.key, { kind: 'function', line: def.line });
    } else if (['global', 'rollout', 'utility', 'macroscript'].includes(t.key) && !isMember(tokens, i)) {
      add(names, next.key, { kind: t.key, line: next.line, index: i + 1 });
    }
  });
  return { functions, names };
}

function checkVeltoNames(tokens, names, problems) {
  const reported = new Set();
  tokens.forEach((t, i) => {
    if (t.type !== 'name' || !t.key.startsWith('velto') || isMember(tokens, i)) return;
    if (names.has(t.key) || reported.has(t.key)) return;
    reported.add(t.key);
    problems.push(`line ${t.line}: ${t.value} is used but never defined`);
  });
}

function isCallHead(tokens, i) {
  const before = sameLineBefore(tokens, i);
  if (!before) return true;
  if (before.type === 'open' || before.type === 'keyword' || before.type === 'punct') return before.value !== '.';
  return before.type === 'name' && CALL_LEADERS.has(before.key);
}

// Keyword arguments of a call: keywords at the call's depth on its line,
// up to what ends the expression there.
function callKeywords(tokens, i) {
  const found = [];
  const { depth, line } = tokens[i];
  for (let k = i + 1; k < tokens.length && tokens[k].line === line; k++) {
    const t = tokens[k];
    if (t.depth < depth) break;
    if (t.depth > depth) continue;
    if (t.type === 'punct' && (t.value === ',' || t.value === '=')) break;
    if (t.type === 'name' && CALL_LEADERS.has(t.key)) break;
    if (t.type === 'keyword') found.push(t);
  }
  return found;
}

function checkKeywordArguments(tokens, functions, problems) {
  tokens.forEach((t, i) => {
    if (t.type !== 'name' || !functions.has(t.key) || isMember(tokens, i)) return;
    const before = sameLineBefore(tokens, i);
    if (before && before.type === 'name' && (before.key === 'fn' || before.key === 'function')) return;
    if (!isCallHead(tokens, i)) return;
    const accepted = new Set(functions.get(t.key).flatMap((def) => def.keywords));
    for (const keyword of callKeywords(tokens, i)) {
      if (!accepted.has(keyword.key)) problems.push(`line ${keyword.line}: ${t.value} has no keyword argument ${keyword.value}`);
    }
  });
}

// The tokens directly inside the block that follows a rollout or utility head.
function blockBody(tokens, headIndex) {
  let k = headIndex;
  while (k < tokens.length && !(tokens[k].type === 'open' && tokens[k].value === '(' && tokens[k].depth === tokens[headIndex].depth)) k++;
  const depth = tokens[headIndex].depth + 1;
  const body = [];
  for (k += 1; k < tokens.length && tokens[k].depth >= depth; k++) if (tokens[k].depth === depth) body.push(tokens[k]);
  return body;
}

function checkHandlers(tokens, names, problems) {
  for (const [key, defs] of names) {
    for (const def of defs.filter((d) => d.kind === 'rollout' || d.kind === 'utility')) {
      const body = blockBody(tokens, def.index);
      const controls = new Set([key]);
      body.forEach((t, k) => {
        const first = k === 0 || body[k - 1].line !== t.line;
        if (first && t.type === 'name' && CONTROL_TYPES.has(t.key) && body[k + 1] && body[k + 1].type === 'name') controls.add(body[k + 1].key);
      });
      body.forEach((t, k) => {
        const first = k === 0 || body[k - 1].line !== t.line;
        if (!first || t.type !== 'name' || t.key !== 'on' || !body[k + 1]) return;
        const control = body[k + 1];
        if (!controls.has(control.key)) problems.push(`line ${t.line}: on ${control.value} names no control of ${tokens[def.index].value}`);
      });
    }
  }
}

// The string that follows keyword `name` after the token at `index`, on its line.
function keywordString(tokens, index, name) {
  for (let k = index + 1; k < tokens.length && tokens[k].line === tokens[index].line; k++) {
    if (tokens[k].type === 'keyword' && tokens[k].key === name.toLowerCase()) return tokens[k + 1] && tokens[k + 1].value;
  }
  return undefined;
}

function checkRequired(tokens, { functions, names }, needs, problems) {
  for (const [name, keywords] of Object.entries(needs.functions)) {
    const defs = functions.get(name.toLowerCase()) || [];
    if (defs.length !== 1) { problems.push(`${name} must be defined once, found ${defs.length}`); continue; }
    for (const keyword of keywords) {
      if (!defs[0].keywords.includes(keyword.toLowerCase())) problems.push(`${name} lacks the keyword parameter ${keyword}`);
    }
  }
  for (const name of needs.globals) {
    if (!(names.get(name.toLowerCase()) || []).some((d) => d.kind === 'global')) problems.push(`global ${name} is not declared`);
  }
  const titled = (kind, name) => (names.get(name.toLowerCase()) || []).filter((d) => d.kind === kind);
  for (const [kind, list] of [['rollout', needs.rollouts], ['utility', needs.utilities]]) {
    for (const [name, title] of Object.entries(list)) {
      const defs = titled(kind, name);
      if (defs.length !== 1) problems.push(`${kind} ${name} must be defined once, found ${defs.length}`);
      else if (tokens[defs[0].index + 1].value !== title) problems.push(`${kind} ${name} must be titled "${title}"`);
    }
  }
  for (const [name, fields] of Object.entries(needs.macroScripts)) {
    const defs = titled('macroscript', name);
    if (defs.length !== 1) { problems.push(`macroScript ${name} must be defined once, found ${defs.length}`); continue; }
    for (const [field, value] of Object.entries(fields)) {
      if (keywordString(tokens, defs[0].index, field) !== value) problems.push(`macroScript ${name} needs ${field}:"${value}"`);
    }
  }
}

function checkMenuId(tokens, productCode, problems) {
  const expected = productCode.replace(/^\{|\}$/g, '');
  const ids = [];
  tokens.forEach((t, i) => {
    if (t.type === 'name' && t.key === 'createsubmenu' && tokens[i + 1] && tokens[i + 1].type === 'string') ids.push(tokens[i + 1].value);
  });
  if (ids.length !== 1 || ids[0] !== expected) problems.push(`the menu id must be the product code ${expected}, found ${ids.join(', ') || 'none'}`);
}

function checkForbidden(tokens, problems) {
  for (const [key, message] of FORBIDDEN) {
    const use = tokens.find((t) => t.type === 'name' && t.key === key);
    if (use) problems.push(`line ${use.line}: ${message}`);
  }
}

function checkMaxScript(buffer, needs) {
  const problems = [];
  const text = checkEncoding(buffer, problems);
  const { tokens, problems: readProblems } = readMaxScript(text);
  problems.push(...readProblems);
  const definitions = collectDefinitions(tokens);
  checkVeltoNames(tokens, definitions.names, problems);
  checkKeywordArguments(tokens, definitions.functions, problems);
  checkHandlers(tokens, definitions.names, problems);
  checkRequired(tokens, definitions, needs, problems);
  checkMenuId(tokens, needs.productCode, problems);
  checkForbidden(tokens, problems);
  return problems;
}

module.exports = { checkMaxScript };
