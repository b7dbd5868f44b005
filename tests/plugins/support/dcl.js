// Reads and checks DCL dialog files, since AutoCAD cannot load them here.
// parseDcl(text) -> { dialogs, problems }: each dialog and tile is
// { type, name, attrs: Map, children, line }.
// checkDcl(text) -> problems: UTF-8 without BOM, CR LF; known tile types
// and attributes with values of the right kind; keys unique in a dialog;
// exactly one cancel button per dialog.
'use strict';

const COMMON = ['key', 'label', 'width', 'height', 'alignment', 'fixed_width', 'fixed_height', 'is_enabled', 'is_tab_stop',
  'mnemonic', 'action'];
const CLUSTER = ['label', 'key', 'width', 'height', 'alignment', 'fixed_width', 'fixed_height', 'children_alignment',
  'children_fixed_width', 'children_fixed_height'];
const TILES = {
  dialog: ['label', 'key', 'value', 'width', 'height', 'initial_focus', 'children_alignment', 'children_fixed_width',
    'children_fixed_height'],
  row: CLUSTER, column: CLUSTER, boxed_row: CLUSTER, boxed_column: CLUSTER,
  text: [...COMMON, 'value', 'is_bold'],
  button: [...COMMON, 'is_default', 'is_cancel'],
  toggle: [...COMMON, 'value'],
  image_button: [...COMMON, 'aspect_ratio', 'color', 'allow_accept'],
  list_box: [...COMMON, 'value', 'list', 'tabs', 'multiple_select', 'fixed_width_font', 'allow_accept'],
  spacer: ['width', 'height', 'fixed_width', 'fixed_height', 'alignment']
};
const BOOLEAN = new Set(['fixed_width', 'fixed_height', 'is_enabled', 'is_tab_stop', 'is_default', 'is_cancel', 'is_bold',
  'allow_accept', 'multiple_select', 'fixed_width_font', 'children_fixed_width', 'children_fixed_height']);
const NUMBER = new Set(['width', 'height', 'aspect_ratio', 'color']);
const ALIGNMENT = new Set(['left', 'right', 'centered', 'top', 'bottom']);

const unescape = (body) => body.replace(/\\(.)/g, (_, c) => ({ n: '\n', t: '\t' })[c] || c);

function tokenize(text, fail) {
  const tokens = [];
  const pattern = /\/\/[^\n]*|\/\*[\s\S]*?\*\/|"(?:[^"\\\n]|\\.)*"|[A-Za-z_][A-Za-z0-9_]*|-?\d+(?:\.\d+)?|[{}:;=]|\s+|./g;
  let line = 1;
  for (const match of text.matchAll(pattern)) {
    const token = match[0];
    if (token.startsWith('"')) tokens.push({ kind: 'str', value: unescape(token.slice(1, -1)), line });
    else if (/^[A-Za-z_]/.test(token)) tokens.push({ kind: 'name', value: token, line });
    else if (/^-?\d/.test(token)) tokens.push({ kind: 'num', value: Number(token), line });
    else if ('{}:;='.includes(token)) tokens.push({ kind: token, line });
    else if (!/^(\s+|\/\/|\/\*)/.test(token)) fail(line, token === '"' ? 'unterminated string' : `unexpected ${JSON.stringify(token)}`);
    line += (token.match(/\n/g) || []).length;
  }
  return tokens;
}

function parseDcl(text) {
  const problems = [];
  const fail = (line, message) => problems.push(`line ${line}: ${message}`);
  const tokens = tokenize(text, fail);
  let k = 0;
  const peek = (kind) => tokens[k] && tokens[k].kind === kind;
  const expect = (kind) => {
    if (peek(kind)) return tokens[k++];
    fail(tokens[k] ? tokens[k].line : 'end', `expected ${kind}`);
    return null;
  };

  // After "name :" or ":": the tile type and its { body }.
  function tile(name, line) {
    const type = expect('name');
    const node = { type: type ? type.value : '?', name, attrs: new Map(), children: [], line };
    if (!expect('{')) return node;
    while (tokens[k] && !peek('}')) {
      const start = tokens[k];
      if (peek(':')) { k++; node.children.push(tile(null, start.line)); continue; }
      const id = expect('name');
      if (!id) { k++; continue; }
      if (peek('=')) {
        k++;
        const value = tokens[k++];
        if (!value || !['str', 'num', 'name'].includes(value.kind)) fail(start.line, `no value for ${id.value}`);
        else if (node.attrs.has(id.value)) fail(start.line, `${id.value} set twice`);
        else node.attrs.set(id.value, value);
        expect(';');
      } else if (peek(';')) {
        k++;
        node.children.push({ type: id.value, name: null, attrs: new Map(), children: [], line: start.line });
      } else if (peek(':')) {
        k++;
        node.children.push(tile(id.value, start.line));
      } else fail(start.line, `unexpected ${id.value}`);
    }
    if (!expect('}')) fail(line, `${node.type} never closed`);
    return node;
  }

  const dialogs = [];
  while (k < tokens.length) {
    const name = expect('name');
    if (!name || !expect(':')) { k++; continue; }
    dialogs.push(tile(name.value, name.line));
  }
  return { dialogs, problems };
}

function checkAttribute(tile, attr, token, fail) {
  if (!TILES[tile.type].includes(attr)) fail(`${tile.type} has no attribute ${attr}`);
  else if (BOOLEAN.has(attr) && !(token.kind === 'name' && /^(true|false)$/.test(token.value))) fail(`${attr} must be true or false`);
  else if (NUMBER.has(attr) && token.kind !== 'num') fail(`${attr} must be a number`);
  else if (attr === 'alignment' && !(token.kind === 'name' && ALIGNMENT.has(token.value))) fail(`bad alignment ${token.value}`);
  else if (!BOOLEAN.has(attr) && !NUMBER.has(attr) && attr !== 'alignment' && token.kind !== 'str') fail(`${attr} must be a string`);
}

function checkEncoding(bytes, problems) {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) problems.push('starts with a byte-order mark');
  if (!bytes.equals(Buffer.from(bytes.toString('utf8'), 'utf8'))) problems.push('not valid UTF-8');
  const text = bytes.toString('latin1');
  if (/(^|[^\r])\n/.test(text)) problems.push('LF without CR');
  if (/\r(?!\n)/.test(text)) problems.push('bare CR');
  if (!text.endsWith('\r\n')) problems.push('does not end with CR LF');
}

function checkDcl(bytes) {
  const problems = [];
  checkEncoding(bytes, problems);
  const parsed = parseDcl(bytes.toString('utf8'));
  problems.push(...parsed.problems);
  for (const dialog of parsed.dialogs) {
    const keys = new Set();
    let cancels = 0;
    const visit = (tile) => {
      const fail = (message) => problems.push(`line ${tile.line}: ${dialog.name}: ${message}`);
      if (!TILES[tile.type]) { fail(`unknown tile type ${tile.type}`); return; }
      for (const [attr, token] of tile.attrs) checkAttribute(tile, attr, token, fail);
      const key = tile.attrs.get('key');
      if (key && keys.has(key.value)) fail(`key ${key.value} used twice`);
      if (key) keys.add(key.value);
      const cancel = tile.attrs.get('is_cancel');
      if (cancel && cancel.value === 'true') cancels++;
      tile.children.forEach(visit);
    };
    if (dialog.type !== 'dialog') problems.push(`line ${dialog.line}: ${dialog.name} is not a dialog`);
    visit(dialog);
    if (cancels !== 1) problems.push(`${dialog.name} has ${cancels} cancel buttons`);
  }
  return problems;
}

// Every tile of a dialog, depth first: [{ type, key, attrs }].
function tilesOf(dialog) {
  const out = [];
  const visit = (tile) => {
    const attrs = Object.fromEntries([...tile.attrs].map(([name, token]) => [name, token.value]));
    out.push({ type: tile.type, key: attrs.key, attrs });
    tile.children.forEach(visit);
  };
  visit(dialog);
  return out;
}

module.exports = { parseDcl, checkDcl, tilesOf };
