// A small AutoLISP evaluator for the pure functions of our AutoCAD program:
// loads the file's definitions and settings (not its load-time actions,
// which need AutoCAD) and calls functions by name.
//
// Values: nil is null, T is the symbol T, integers are BigInt (32-bit, they
// wrap on overflow as AutoCAD's do), reals are numbers, strings are strings,
// lists are non-empty arrays, a dotted pair is a Pair. Variables are
// dynamically scoped, as in AutoLISP.
//
// File names are Windows paths: `resolve(path)` maps one to a host path (by
// default backslashes become slashes). `env` answers getenv; `overrides`
// replaces or adds built-ins by name.
'use strict';
const fs = require('node:fs');
const { readLisp } = require('./autolisp-reader');

class Sym { constructor(name) { this.name = name; } }
class Pair { constructor(car, cdr) { this.car = car; this.cdr = cdr; } }
class Fn { constructor(name, params, locals, body) { Object.assign(this, { name, params, locals, body }); } }
class LispError extends Error {}
class CaughtError { constructor(message) { this.message = message; } }

const T = new Sym('t');
const symbols = new Map([['t', T]]);
const intern = (name) => { if (!symbols.has(name)) symbols.set(name, new Sym(name)); return symbols.get(name); };
const truth = (x) => (x ? T : null);
const fail = (message) => { throw new LispError(message); };
const isInt = (x) => typeof x === 'bigint';
const isNum = (x) => isInt(x) || typeof x === 'number';
const int32 = (x) => BigInt.asIntN(32, x);
const list = (items) => (items.length ? items : null);
const items = (x) => (x === null ? [] : Array.isArray(x) ? x : fail(`bad argument type: listp ${String(x)}`));
const num = (x) => (isNum(x) ? x : fail(`bad argument type: numberp ${x === null ? 'nil' : String(x)}`));
const str = (x) => (typeof x === 'string' ? x : fail(`bad argument type: stringp ${x === null ? 'nil' : String(x)}`));
const idx = (x) => Number(num(x));

// Integer arithmetic when every argument is an integer, else real.
function arith(args, intOp, realOp, unit) {
  args.forEach(num);
  if (args.every(isInt)) return args.length ? args.slice(1).reduce((a, b) => int32(intOp(a, b)), args[0]) : BigInt(unit);
  const reals = args.map(Number);
  return reals.length ? reals.slice(1).reduce((a, b) => realOp(a, b), reals[0]) : unit;
}

function equal(a, b) {
  if (isNum(a) && isNum(b)) return a == b; // eslint-disable-line eqeqeq
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((x, k) => equal(x, b[k]));
  if (a instanceof Pair && b instanceof Pair) return equal(a.car, b.car) && equal(a.cdr, b.cdr);
  return a === b;
}

function car(x) { return x === null ? null : x instanceof Pair ? x.car : items(x)[0]; }
function cdr(x) { return x === null ? null : x instanceof Pair ? x.cdr : list(items(x).slice(1)); }

// Windows file patterns ignore case; wcmatch does not.
function wildcard(pattern, flags = 'i') {
  const body = pattern.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.');
  return new RegExp(`^(?:${body})$`, flags);
}

function compare(test) {
  return (...args) => {
    args.forEach((a) => (typeof a === 'string' ? a : num(a)));
    for (let k = 1; k < args.length; k++) if (!test(args[k - 1], args[k])) return null;
    return T;
  };
}

function builtins(lisp) {
  const host = (path) => lisp.resolve(str(path));
  const stat = (path) => { try { return fs.statSync(host(path)); } catch (_) { return null; } };
  return {
    '+': (...a) => arith(a, (x, y) => x + y, (x, y) => x + y, 0),
    '-': (...a) => (a.length === 1 ? arith([isInt(a[0]) ? 0n : 0, a[0]], (x, y) => x - y, (x, y) => x - y, 0) : arith(a, (x, y) => x - y, (x, y) => x - y, 0)),
    '*': (...a) => arith(a, (x, y) => x * y, (x, y) => x * y, 1),
    '/': (...a) => arith(a, (x, y) => (y === 0n ? fail('divide by zero') : x / y), (x, y) => (y === 0 ? fail('divide by zero') : x / y), 1),
    '1+': (x) => arith([x, 1n], (a, b) => a + b, (a, b) => a + b, 0),
    '1-': (x) => arith([x, 1n], (a, b) => a - b, (a, b) => a - b, 0),
    abs: (x) => (isInt(num(x)) ? (x < 0n ? -x : x) : Math.abs(x)),
    min: (...a) => arith(a, (x, y) => (x < y ? x : y), Math.min, 0),
    max: (...a) => arith(a, (x, y) => (x > y ? x : y), Math.max, 0),
    rem: (...a) => arith(a, (x, y) => (y === 0n ? fail('divide by zero') : x % y), (x, y) => x % y, 0),
    fix: (x) => (isInt(num(x)) ? x : int32(BigInt(Math.trunc(x)))),
    float: (x) => Number(num(x)),
    cos: (x) => Math.cos(Number(num(x))),
    sin: (x) => Math.sin(Number(num(x))),
    '=': compare((a, b) => a == b), // eslint-disable-line eqeqeq
    '/=': (a, b) => truth(!(a == b)), // eslint-disable-line eqeqeq
    '<': compare((a, b) => a < b),
    '>': compare((a, b) => a > b),
    '<=': compare((a, b) => a <= b),
    '>=': compare((a, b) => a >= b),
    not: (x) => truth(x === null),
    null: (x) => truth(x === null),
    atoi: (s) => { const m = /^\s*[+-]?\d+/.exec(str(s)); return m ? int32(BigInt(m[0].trim())) : 0n; },
    atof: (s) => { const v = parseFloat(str(s)); return Number.isFinite(v) ? v : 0; },
    itoa: (x) => (isInt(x) ? String(x) : fail('bad argument type: fixnump')),
    rtos: (x, mode, prec) => (Number(mode) === 2 ? Number(num(x)).toFixed(Number(prec)) : fail('rtos: only decimal mode here')),
    car,
    cdr,
    cadr: (x) => car(cdr(x)),
    caddr: (x) => car(cdr(cdr(x))),
    cadddr: (x) => car(cdr(cdr(cdr(x)))),
    cons: (a, b) => (b === null || Array.isArray(b) ? [a, ...items(b)] : new Pair(a, b)),
    list: (...a) => list(a),
    append: (...a) => list(a.flatMap(items)),
    reverse: (x) => list(items(x).slice().reverse()),
    length: (x) => BigInt(items(x).length),
    nth: (i, x) => { const v = items(x)[idx(i)]; return v === undefined ? null : v; },
    member: (v, x) => { const k = items(x).findIndex((e) => equal(e, v)); return k < 0 ? null : list(x.slice(k)); },
    assoc: (key, x) => items(x).find((e) => e !== null && equal(car(e), key)) || null,
    mapcar: (f, ...lists) => {
      const n = Math.min(...lists.map((l) => items(l).length));
      return list(Array.from({ length: n }, (_, k) => lisp.apply(f, lists.map((l) => l[k]))));
    },
    apply: (f, args) => lisp.apply(f, items(args)),
    eq: (a, b) => truth(a === b),
    equal: (a, b) => truth(equal(a, b)),
    strcat: (...a) => a.map(str).join(''),
    chr: (code) => String.fromCharCode(idx(code)),
    strcase: (s, lower) => (lower ? str(s).toLowerCase() : str(s).toUpperCase()),
    strlen: (...a) => BigInt(a.map(str).join('').length),
    substr: (s, start, len) => str(s).substr(idx(start) - 1, len === undefined || len === null ? undefined : idx(len)),
    'vl-string-search': (p, s, start) => { const k = str(s).indexOf(str(p), start ? idx(start) : 0); return k < 0 ? null : BigInt(k); },
    'vl-string-subst': (to, from, s, start) => {
      const k = str(s).indexOf(str(from), start ? idx(start) : 0);
      return k < 0 ? s : s.slice(0, k) + str(to) + s.slice(k + from.length);
    },
    'vl-string-translate': (from, to, s) => [...str(s)].map((c) => { const k = str(from).indexOf(c); return k < 0 || k >= str(to).length ? c : to[k]; }).join(''),
    'vl-string-trim': (set, s) => { let a = str(s); while (a && set.includes(a[0])) a = a.slice(1); while (a && set.includes(a[a.length - 1])) a = a.slice(0, -1); return a; },
    'vl-sort': (x, f) => list(items(x).slice().sort((a, b) => (lisp.apply(f, [a, b]) ? -1 : lisp.apply(f, [b, a]) ? 1 : 0))),
    'vl-catch-all-apply': (f, args) => {
      lisp.catching++;
      try {
        return lisp.apply(f, items(args));
      } catch (err) {
        if (err instanceof LispError) return new CaughtError(err.message);
        throw err;
      } finally {
        lisp.catching--;
      }
    },
    'vl-catch-all-error-p': (x) => truth(x instanceof CaughtError),
    getenv: (name) => (Object.prototype.hasOwnProperty.call(lisp.env, str(name)) ? lisp.env[name] : null),
    findfile: (path) => (stat(path) ? path : null),
    'vl-file-directory-p': (path) => truth(stat(path) && stat(path).isDirectory()),
    'vl-file-size': (path) => { const s = stat(path); return s ? BigInt(s.isDirectory() ? 0 : s.size) : null; },
    'vl-filename-base': (path) => str(path).replace(/^.*[\\/]/, '').replace(/\.[^.]*$/, ''),
    'vl-directory-files': (dir, pattern, kind) => {
      let entries;
      try { entries = fs.readdirSync(host(dir), { withFileTypes: true }); } catch (_) { return null; }
      const match = wildcard(pattern === undefined || pattern === null ? '*' : str(pattern));
      const wanted = (e) => (Number(kind) === 1 ? e.isFile() : Number(kind) === -1 ? e.isDirectory() : true);
      return list(entries.filter((e) => wanted(e) && match.test(e.name)).map((e) => e.name));
    },
    // Windows' form: year, month, day of week, day, hour, minute, second.
    'vl-file-systime': (path) => {
      const s = stat(path);
      if (!s) return null;
      const d = s.mtime;
      return [d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDay(), d.getUTCDate(), d.getUTCHours(), d.getUTCMinutes(), d.getUTCSeconds()].map(BigInt);
    },
    'vl-mkdir': (path) => { try { fs.mkdirSync(host(path)); return T; } catch (_) { return null; } },
    'vl-file-copy': (from, to) => {
      try { fs.copyFileSync(host(from), host(to), fs.constants.COPYFILE_EXCL); return BigInt(fs.statSync(host(to)).size); } catch (_) { return null; }
    },
    'vl-file-delete': (path) => { try { fs.unlinkSync(host(path)); return T; } catch (_) { return null; } },
    wcmatch: (s, pattern) => truth(str(pattern).split(',').some((p) => wildcard(p, '').test(str(s)))),
    open: (path, mode) => {
      if (str(mode).toLowerCase() !== 'r') fail('open: only reading here');
      let text;
      try { text = fs.readFileSync(host(path), 'latin1'); } catch (_) { return null; }
      const lines = text.split(/\r?\n/);
      if (lines[lines.length - 1] === '') lines.pop();
      return { lines, next: 0 };
    },
    'read-line': (file) => (file && file.next < file.lines.length ? file.lines[file.next++] : null),
    close: () => null,
    princ: (x) => { if (x !== undefined) lisp.output.push(x); return x === undefined ? '' : x; }
  };
}

class Lisp {
  constructor({ resolve = (p) => p.replace(/\\/g, '/'), env = {}, overrides = {} } = {}) {
    this.resolve = resolve;
    this.env = env;
    this.output = [];
    this.frames = [];
    this.catching = 0;
    this.globals = new Map([['pi', Math.PI], ['pause', '\\']]);
    this.builtins = { ...builtins(this), ...overrides };
  }

  // Definitions and settings of a program text; other top-level forms are
  // the program's load-time actions and are left out.
  load(text) {
    const { forms, problems } = readLisp(text);
    if (problems.length) throw new Error(problems.join('\n'));
    for (const form of forms) {
      const head = form.type === 'list' && form.items[0];
      if (head && head.type === 'sym' && (head.name === 'defun' || head.name === 'setq')) this.eval(form);
    }
    return this;
  }

  call(name, ...args) { return this.apply(this.lookup(name.toLowerCase()), args); }

  // Evaluates code such as a DCL action string, with extra variables bound.
  run(text, bindings = {}) {
    const { forms, problems } = readLisp(text);
    if (problems.length) fail(problems.join('; '));
    this.frames.push(new Map(Object.entries(bindings)));
    try { return this.progn(forms); } finally { this.frames.pop(); }
  }
  get(name) { return this.lookup(name.toLowerCase()); }
  set(name, value) { this.globals.set(name.toLowerCase(), value); }

  lookup(name) {
    for (let k = this.frames.length - 1; k >= 0; k--) if (this.frames[k].has(name)) return this.frames[k].get(name);
    if (this.globals.has(name)) return this.globals.get(name);
    return Object.prototype.hasOwnProperty.call(this.builtins, name) ? this.builtins[name] : null;
  }

  assign(name, value) {
    for (let k = this.frames.length - 1; k >= 0; k--) if (this.frames[k].has(name)) { this.frames[k].set(name, value); return value; }
    this.globals.set(name, value);
    return value;
  }

  apply(f, args) {
    if (f instanceof Sym) f = this.lookup(f.name);
    if (typeof f === 'function') return f(...args);
    if (!(f instanceof Fn)) fail(`no function definition: ${f === null ? 'nil' : String(f)}`);
    if (args.length !== f.params.length) fail(`${f.name}: too ${args.length < f.params.length ? 'few' : 'many'} arguments`);
    const frame = new Map(f.params.map((p, k) => [p, args[k]]));
    for (const local of f.locals) frame.set(local, null);
    this.frames.push(frame);
    try {
      return this.progn(f.body);
    } catch (err) {
      this.reportError(err);
      throw err;
    } finally {
      this.frames.pop();
    }
  }

  // As AutoCAD does: an error that no vl-catch-all-apply will catch calls
  // *error* where it happened, while the locals of every caller are alive.
  reportError(err) {
    if (!(err instanceof LispError) || err.reported || this.catching > 0) return;
    err.reported = true;
    const handler = this.lookup('*error*');
    if (handler) this.apply(handler, [err.message]);
  }

  progn(nodes) { let value = null; for (const n of nodes) value = this.eval(n); return value; }

  datum(node) {
    switch (node.type) {
      case 'sym': return node.name === 'nil' ? null : intern(node.name);
      case 'list': {
        const values = node.items.map((n) => this.datum(n));
        return node.tail ? values.slice(0, -1).reduceRight((rest, v) => new Pair(v, rest), new Pair(values[values.length - 1], this.datum(node.tail))) : list(values);
      }
      default: return node.value;
    }
  }

  fn(name, lambdaList, body) {
    const names = lambdaList.type === 'list' ? lambdaList.items.map((n) => n.name) : [];
    const slash = names.indexOf('/');
    return new Fn(name, slash < 0 ? names : names.slice(0, slash), slash < 0 ? [] : names.slice(slash + 1), body);
  }

  eval(node) {
    if (node.type === 'sym') return node.name === 'nil' ? null : node.name === 't' ? T : this.lookup(node.name);
    if (node.type !== 'list') return node.value;
    if (!node.items.length) return null;
    const [head, ...args] = node.items;
    const special = head.type === 'sym' && this.special(head.name, args);
    if (special) return special.value;
    const f = head.type === 'sym' ? this.lookup(head.name) : this.eval(head);
    if (f === null) fail(`no function definition: ${head.name}`);
    return this.apply(f, args.map((a) => this.eval(a)));
  }

  // { value } for a special form, undefined for an ordinary call.
  special(name, args) {
    const ev = (n) => this.eval(n);
    switch (name) {
      case 'quote': return { value: this.datum(args[0]) };
      case 'function': return { value: args[0].type === 'sym' ? this.lookup(args[0].name) : ev(args[0]) };
      case 'lambda': return { value: this.fn('lambda', args[0], args.slice(1)) };
      case 'defun': return { value: this.assign(args[0].name, this.fn(args[0].name, args[1], args.slice(2))) };
      case 'setq': {
        let value = null;
        for (let k = 0; k < args.length; k += 2) value = this.assign(args[k].name, ev(args[k + 1]));
        return { value };
      }
      case 'if': return { value: ev(args[0]) !== null ? ev(args[1]) : args[2] ? ev(args[2]) : null };
      case 'cond':
        for (const clause of args) {
          const test = ev(clause.items[0]);
          if (test !== null) return { value: clause.items.length > 1 ? this.progn(clause.items.slice(1)) : test };
        }
        return { value: null };
      case 'and': return { value: truth(args.every((a) => ev(a) !== null)) };
      case 'or': return { value: truth(args.some((a) => ev(a) !== null)) };
      case 'progn': return { value: this.progn(args) };
      case 'while': {
        let value = null;
        while (ev(args[0]) !== null) value = this.progn(args.slice(1));
        return { value };
      }
      case 'repeat': {
        let value = null;
        for (let n = idx(ev(args[0])); n > 0; n--) value = this.progn(args.slice(1));
        return { value };
      }
      case 'foreach': {
        const values = items(ev(args[1]));
        this.frames.push(new Map([[args[0].name, null]]));
        try {
          let value = null;
          for (const v of values) { this.assign(args[0].name, v); value = this.progn(args.slice(2)); }
          return { value };
        } finally { this.frames.pop(); }
      }
      default: return undefined;
    }
  }
}

// Lisp values to plain JS for assertions: integers and reals become numbers.
function js(value) {
  if (isInt(value)) return Number(value);
  if (Array.isArray(value)) return value.map(js);
  if (value instanceof Pair) return [js(value.car), '.', js(value.cdr)];
  if (value === T) return true;
  return value;
}

module.exports = { Lisp, LispError, T, js, isInt, fail };
