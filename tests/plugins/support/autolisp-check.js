// Static check of our AutoLISP program, since AutoCAD cannot run here:
// ASCII with CR LF line ends, balanced forms and strings with valid escapes
// (the reader), every called function defined in the file or an AutoCAD
// built-in, user functions called with their number of arguments (also when
// passed by name to mapcar, apply and vl-catch-all-apply) and so the
// built-ins that are easy to get wrong, no local that hides a function, setq in pairs,
// no variable read that nothing binds, no setq inside a function of a
// variable it did not declare, and the named functions and commands each
// defined exactly once. DCL action strings are checked as code too.
// checkLisp(text, {functions, commands}) -> list of problems.
'use strict';
const { readLisp } = require('./autolisp-reader');
const B = require('./autolisp-builtins');

const isSym = (node, name) => node && node.type === 'sym' && (name === undefined || node.name === name);
const isList = (node) => node && node.type === 'list';

function checkLineEnds(text, problems) {
  for (let i = 0, line = 1; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c > 0x7e || (c < 0x20 && c !== 9 && c !== 10 && c !== 13)) problems.push(`line ${line}: character ${c} is not printable ASCII`);
    if (c === 13 && text[i + 1] !== '\n') problems.push(`line ${line}: bare CR`);
    if (c === 10) {
      if (text[i - 1] !== '\r') problems.push(`line ${line}: LF without CR`);
      line++;
    }
  }
  if (!text.endsWith('\r\n')) problems.push('the text does not end with CR LF');
}

// (params / locals) -> { params, locals }
function lambdaList(node) {
  const names = isList(node) ? node.items.filter((n) => isSym(n)).map((n) => n.name) : [];
  const slash = names.indexOf('/');
  return slash < 0 ? { params: names, locals: [] } : { params: names.slice(0, slash), locals: names.slice(slash + 1) };
}

function collectDefinitions(forms) {
  const defs = new Map();
  const visit = (node) => {
    if (!isList(node)) return;
    if (isSym(node.items[0], 'quote')) return;
    if (isSym(node.items[0], 'defun') && isSym(node.items[1])) {
      const name = node.items[1].name;
      if (!defs.has(name)) defs.set(name, []);
      defs.get(name).push({ arity: lambdaList(node.items[2]).params.length, line: node.line });
    }
    node.items.forEach(visit);
  };
  forms.forEach(visit);
  return defs;
}

function topLevelGlobals(forms) {
  const globals = new Set(B.VARIABLES);
  for (const form of forms) {
    if (isList(form) && isSym(form.items[0], 'setq')) {
      form.items.slice(1).forEach((n, k) => { if (k % 2 === 0 && isSym(n)) globals.add(n.name); });
    }
  }
  return globals;
}

// How many arguments a literal argument list passes: (list a b) -> 2, nil -> 0.
function literalArgCount(node) {
  if (isSym(node, 'nil')) return 0;
  if (isList(node) && isSym(node.items[0], 'list')) return node.items.length - 1;
  return null;
}

function checkLisp(text, { functions = [], commands = [] } = {}) {
  const problems = [];
  checkLineEnds(text, problems);
  const { forms, problems: readProblems } = readLisp(text);
  problems.push(...readProblems);
  const defs = collectDefinitions(forms);
  const globals = topLevelGlobals(forms);
  const at = (node, message) => problems.push(`line ${node.line}: ${message}`);

  for (const [name, list] of defs) {
    if (list.length > 1) at({ line: list[1].line }, `${name} defined ${list.length} times`);
  }
  for (const name of [...functions, ...commands.map((c) => `c:${c}`)]) {
    const count = (defs.get(name.toLowerCase()) || []).length;
    if (count !== 1) problems.push(`${name} must be defined once, found ${count}`);
  }

  function functionRef(node, name, arity) {
    if (defs.has(name)) {
      const expected = defs.get(name)[0].arity;
      if (arity !== null && arity !== expected) at(node, `${name} takes ${expected} argument(s), given ${arity}`);
    } else if (!B.FUNCTIONS.has(name)) {
      at(node, `call of undefined function ${name}`);
    } else if (B.ARITY[name] && arity !== null && (arity < B.ARITY[name][0] || arity > B.ARITY[name][1])) {
      at(node, `${name} takes ${B.ARITY[name].join(' to ')} argument(s), given ${arity}`);
    }
  }

  const bound = (scope, name) => scope.has(name) || globals.has(name);

  function walkBody(nodes, scope, owner) {
    for (const node of nodes) walk(node, scope, owner);
  }

  // Functions and variables share one value: a local named like a function
  // hides that function from everything the body calls.
  function walkLambda(node, scope, owner, skip) {
    const { params, locals } = lambdaList(node.items[skip]);
    for (const name of [...params, ...locals]) {
      if (B.FUNCTIONS.has(name) || (defs.has(name) && name !== '*error*')) at(node, `${owner} binds ${name}, which names a function`);
    }
    walkBody(node.items.slice(skip + 1), new Set([...scope, ...params, ...locals]), owner);
  }

  function walkSetq(node, scope, owner) {
    const args = node.items.slice(1);
    if (args.length % 2) at(node, `setq with ${args.length} arguments`);
    for (let k = 0; k < args.length; k += 2) {
      const target = args[k];
      if (!isSym(target)) at(node, 'setq of something that is not a symbol');
      else if (owner && !bound(scope, target.name)) at(node, `${owner} sets ${target.name} without declaring it`);
      if (k + 1 < args.length) walk(args[k + 1], scope, owner);
    }
  }

  // Problems inside an action string are reported at the string's line.
  function walkActionString(node) {
    const inner = readLisp(node.value);
    inner.problems.forEach((p) => at(node, `action string: ${p}`));
    const relocate = (n) => { n.line = node.line; if (isList(n)) n.items.forEach(relocate); };
    inner.forms.forEach(relocate);
    walkBody(inner.forms, new Set(B.ACTION_VARIABLES), 'an action string');
  }

  function walkCall(node, head, scope, owner) {
    const args = node.items.slice(1);
    functionRef(node, head.name, args.length);
    const byName = args[0] && isList(args[0]) && isSym(args[0].items[0], 'quote') && isSym(args[0].items[1]) ? args[0].items[1] : null;
    if (byName && (head.name === 'vl-catch-all-apply' || head.name === 'apply')) functionRef(node, byName.name, literalArgCount(args[1]));
    if (byName && head.name === 'mapcar') functionRef(node, byName.name, args.length - 1);
    if (head.name === 'action_tile' && args[1] && args[1].type === 'str') walkActionString(args[1]);
    walkBody(args, scope, owner);
  }

  function walk(node, scope, owner) {
    if (isSym(node)) {
      if (!bound(scope, node.name)) at(node, `variable ${node.name} read but never bound`);
      return;
    }
    if (!isList(node) || !node.items.length) return;
    const head = node.items[0];
    if (!isSym(head)) { walkBody(node.items, scope, owner); return; }
    switch (head.name) {
      case 'quote': return;
      case 'function':
        if (isSym(node.items[1])) functionRef(node, node.items[1].name, null);
        else walk(node.items[1], scope, owner);
        return;
      case 'lambda': walkLambda(node, scope, owner || 'a lambda', 1); return;
      case 'defun':
        if (owner && !bound(scope, node.items[1].name)) at(node, `${owner} defines ${node.items[1].name} without declaring it`);
        walkLambda(node, scope, node.items[1].name, 2);
        return;
      case 'setq': walkSetq(node, scope, owner); return;
      case 'foreach':
      case 'vlax-for':
        walk(node.items[2], scope, owner);
        walkBody(node.items.slice(3), new Set([...scope, node.items[1].name]), owner);
        return;
      case 'cond':
        for (const clause of node.items.slice(1)) {
          if (isList(clause)) walkBody(clause.items, scope, owner);
          else at(node, 'cond clause is not a list');
        }
        return;
      default: walkCall(node, head, scope, owner);
    }
  }

  walkBody(forms, new Set(), null);
  return problems;
}

// Dialog names and tile keys the program uses: literal keys, and the
// prefixes of keys made as (strcat "th" (itoa slot)).
function dialogUsage(text) {
  const usage = { dialogs: new Set(), keys: new Set(), prefixes: new Set() };
  const visit = (node) => {
    if (!isList(node)) return;
    const [head, first] = node.items;
    if (isSym(head, 'new_dialog') && first && first.type === 'str') usage.dialogs.add(first.value);
    if (head && isSym(head) && B.TILE_KEY_FUNCTIONS.has(head.name) && first) {
      if (first.type === 'str') usage.keys.add(first.value);
      else if (isList(first) && isSym(first.items[0], 'strcat') && first.items[1] && first.items[1].type === 'str') usage.prefixes.add(first.items[1].value);
    }
    node.items.forEach(visit);
  };
  readLisp(text).forms.forEach(visit);
  return usage;
}

module.exports = { checkLisp, dialogUsage };
