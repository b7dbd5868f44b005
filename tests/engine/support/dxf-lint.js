// Strict lint of the DXF files the engine writes. Stricter than the native
// save's check: it knows our one template and our three entity forms.
// lintDxf(text, {units}) answers a list of problems; an empty list passes.
'use strict';

const UNIT_CODES = { m: 6, cm: 5, mm: 4, in: 1 };
const SECTION_ORDER = ['HEADER', 'CLASSES', 'TABLES', 'BLOCKS', 'ENTITIES', 'OBJECTS'];
const MODEL_SPACE = '17';
const FIRST_ENTITY = 0x10000;
const FIRST_LAYER = 0x1000;
const ENTITY_CODES = {
  LWPOLYLINE: new Set([5, 330, 100, 8, 90, 70, 10, 20, 42]),
  LINE: new Set([5, 330, 100, 8, 10, 20, 11, 21]),
  TEXT: new Set([5, 330, 100, 8, 10, 20, 40, 1, 50, 72, 11, 21])
};
const REAL_TEXT = /^-?\d+\.(0|\d{0,8}[1-9])$/;
const HANDLE = /^[1-9A-F][0-9A-F]*$/;

function isRealCode(code) {
  return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
    (code >= 1010 && code <= 1059);
}

function isIntegerCode(code) {
  return (code >= 60 && code <= 99) || (code >= 160 && code <= 179) || (code >= 270 && code <= 299) ||
    (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 1060 && code <= 1071);
}

function checkCharacters(text, problems) {
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 13) {
      if (text.charCodeAt(i + 1) !== 10) return problems.push(`bare CR at offset ${i}`);
      i++;
    } else if (c === 10) {
      return problems.push(`LF without CR at offset ${i}`);
    } else if (c < 0x20 || c > 0x7e) {
      return problems.push(`non-ASCII or control character ${c} at offset ${i}`);
    }
  }
  if (!text.endsWith('\r\n')) problems.push('text does not end with CR LF');
  return undefined;
}

function readPairs(text, problems) {
  const lines = text.split('\r\n');
  if (lines[lines.length - 1] === '') lines.pop();
  if (lines.length % 2 !== 0) problems.push(`odd number of lines (${lines.length})`);
  const pairs = [];
  for (let i = 0; i + 1 < lines.length; i += 2) {
    const codeText = lines[i];
    const value = lines[i + 1];
    const line = i + 1;
    if (!/^(0|[1-9]\d*)$/.test(codeText) || Number(codeText) > 1071) {
      problems.push(`line ${line}: bad group code ${JSON.stringify(codeText)}`);
      continue;
    }
    if (value !== value.trim()) problems.push(`line ${line + 1}: value with blanks ${JSON.stringify(value)}`);
    pairs.push({ code: Number(codeText), value, line });
  }
  return pairs;
}

function checkNumbers(pairs, problems) {
  for (const { code, value, line } of pairs) {
    if (/^[-+]?(nan|inf|infinity)$/i.test(value)) problems.push(`line ${line}: ${value}`);
    if ((isRealCode(code) || isIntegerCode(code)) && !Number.isFinite(Number(value))) {
      problems.push(`line ${line + 1}: code ${code} value ${JSON.stringify(value)} is not a finite number`);
    }
    if (isIntegerCode(code) && !/^-?(0|[1-9]\d*)$/.test(value)) {
      problems.push(`line ${line + 1}: code ${code} value ${JSON.stringify(value)} is not an integer`);
    }
  }
}

// Records grouped by section: each record is its code 0 pair and what follows.
function readSections(pairs, problems) {
  const sections = [];
  let current = null;
  let record = null;
  let ended = false;
  for (let i = 0; i < pairs.length; i++) {
    const pair = pairs[i];
    if (ended) { problems.push(`line ${pair.line}: content after EOF`); break; }
    if (pair.code === 0 && pair.value === 'SECTION') {
      if (current) problems.push(`line ${pair.line}: SECTION inside ${current.name}`);
      const name = pairs[i + 1] && pairs[i + 1].code === 2 ? pairs[i + 1].value : '';
      current = { name, records: [] };
      sections.push(current);
      record = null;
      i++;
    } else if (pair.code === 0 && pair.value === 'ENDSEC') {
      if (!current) problems.push(`line ${pair.line}: ENDSEC outside a section`);
      current = null;
    } else if (pair.code === 0 && pair.value === 'EOF') {
      if (current) problems.push(`EOF inside section ${current.name}`);
      ended = true;
    } else if (!current) {
      problems.push(`line ${pair.line}: pair outside any section`);
    } else if (pair.code === 0) {
      record = { type: pair.value, pairs: [], line: pair.line };
      current.records.push(record);
    } else if (record) {
      record.pairs.push(pair);
    } else {
      current.head = current.head || [];
      current.head.push(pair);
    }
  }
  if (!ended) problems.push('no EOF record at the end');
  const names = sections.map((s) => s.name);
  if (names.join() !== SECTION_ORDER.join()) problems.push(`sections ${names.join(',')} instead of ${SECTION_ORDER.join(',')}`);
  return sections;
}

const first = (record, code) => {
  const pair = record.pairs.find((p) => p.code === code);
  return pair ? pair.value : undefined;
};

function headerVariable(section, name) {
  const head = section ? section.head || [] : [];
  const at = head.findIndex((p) => p.code === 9 && p.value === name);
  return at >= 0 ? head[at + 1] : undefined;
}

function recordHandle(record) {
  return first(record, record.type === 'DIMSTYLE' ? 105 : 5);
}

function checkHandles(sections, header, problems) {
  const seen = new Map();
  const seed = header ? parseInt(header.value, 16) : NaN;
  for (const section of sections) {
    for (const record of section.records) {
      if (record.type === 'ENDTAB' || record.type === 'CLASS') continue;
      const handle = recordHandle(record);
      if (handle === undefined) { problems.push(`line ${record.line}: ${record.type} without a handle`); continue; }
      if (!HANDLE.test(handle)) problems.push(`line ${record.line}: bad handle ${JSON.stringify(handle)}`);
      if (seen.has(handle)) problems.push(`line ${record.line}: handle ${handle} used twice`);
      if (!(parseInt(handle, 16) < seed)) problems.push(`handle ${handle} not below $HANDSEED`);
      seen.set(handle, record);
    }
  }
  return seen;
}

function checkSequence(handles, start, what, problems) {
  handles.forEach((handle, i) => {
    const expected = (start + i).toString(16).toUpperCase();
    if (handle !== expected) problems.push(`${what} ${i + 1} has handle ${handle}, expected ${expected}`);
  });
}

function checkOwners(sections, handles, problems) {
  for (const section of sections) {
    for (const record of section.records) {
      if (record.type === 'ENDTAB' || record.type === 'CLASS') continue;
      const owner = first(record, 330);
      if (owner === undefined) { problems.push(`line ${record.line}: ${record.type} without owner`); continue; }
      if (owner !== '0' && !handles.has(owner)) problems.push(`line ${record.line}: owner ${owner} does not exist`);
      if (section.name === 'ENTITIES' && owner !== MODEL_SPACE) problems.push(`line ${record.line}: entity owned by ${owner}`);
    }
  }
}

function layerTable(tables, problems) {
  const records = tables ? tables.records : [];
  const start = records.findIndex((r) => r.type === 'TABLE' && first(r, 2) === 'LAYER');
  if (start < 0) { problems.push('no LAYER table'); return { names: [], generated: [] }; }
  const table = records[start];
  const layers = [];
  for (let i = start + 1; i < records.length && records[i].type === 'LAYER'; i++) layers.push(records[i]);
  if (Number(first(table, 70)) !== layers.length) problems.push(`LAYER table count ${first(table, 70)} for ${layers.length} records`);
  for (const layer of layers) {
    if (first(layer, 330) !== first(table, 5)) problems.push(`layer ${first(layer, 2)} not owned by the LAYER table`);
  }
  const names = layers.map((l) => first(l, 2));
  const generated = layers.slice(2);
  const expected = generated.map((l, i) => (first(l, 2) === 'DIMENSIONS' && i === generated.length - 1 ? 'DIMENSIONS' : `VIEW_${i + 1}`));
  if (names[0] !== '0' || names[1] !== 'Defpoints') problems.push(`fixed layers ${names.slice(0, 2).join(',')}`);
  if (generated.map((l) => first(l, 2)).join() !== expected.join()) problems.push(`layers ${names.join(',')} are not VIEW_1..n [+ DIMENSIONS]`);
  checkSequence(generated.map((l) => first(l, 5)), FIRST_LAYER, 'generated layer', problems);
  return { names, generated };
}

function checkEntity(record, layers, problems) {
  const at = `line ${record.line}: ${record.type}`;
  const allowed = ENTITY_CODES[record.type];
  if (!allowed) return problems.push(`${at} is not one of our entity forms`);
  for (const pair of record.pairs) {
    if (!allowed.has(pair.code)) problems.push(`${at} has code ${pair.code}`);
    if (isRealCode(pair.code) && !REAL_TEXT.test(pair.value)) problems.push(`line ${pair.line + 1}: real ${JSON.stringify(pair.value)} not in 9-decimal form`);
  }
  const layer = first(record, 8);
  if (!layers.includes(layer)) problems.push(`${at} on undefined layer ${layer}`);
  if (record.type === 'LWPOLYLINE') checkPolyline(record, at, problems);
  return undefined;
}

function checkPolyline(record, at, problems) {
  const pairs = record.pairs;
  let vertices = 0;
  for (let i = 0; i < pairs.length; i++) {
    const code = pairs[i].code;
    if (code === 10) {
      vertices++;
      if (!pairs[i + 1] || pairs[i + 1].code !== 20) problems.push(`${at}: vertex ${vertices} has no 20 right after 10`);
    } else if (code === 42 && (!pairs[i - 1] || pairs[i - 1].code !== 20)) {
      problems.push(`${at}: bulge not right after a vertex`);
    } else if (code === 42 && Number(pairs[i].value) === 0) {
      problems.push(`${at}: zero bulge written`);
    }
  }
  if (Number(first(record, 90)) !== vertices) problems.push(`${at}: count ${first(record, 90)} for ${vertices} vertices`);
  if (vertices < 2) problems.push(`${at}: fewer than 2 vertices`);
  if (!['0', '1'].includes(first(record, 70))) problems.push(`${at}: flag ${first(record, 70)}`);
}

function lintDxf(text, options = {}) {
  const problems = [];
  if (typeof text !== 'string') return ['not a text'];
  if (Buffer.byteLength(text, 'utf8') > 20000000) problems.push('more than 20,000,000 bytes');
  checkCharacters(text, problems);
  if (/@[A-Z_]+@/.test(text)) problems.push(`placeholder left: ${text.match(/@[A-Z_]+@/)[0]}`);
  if (!text.endsWith('\r\n0\r\nEOF\r\n')) problems.push('does not end with the EOF record');
  const pairs = readPairs(text, problems);
  checkNumbers(pairs, problems);
  const sections = readSections(pairs, problems);
  const byName = (name) => sections.find((s) => s.name === name);
  const header = byName('HEADER');
  const units = Object.prototype.hasOwnProperty.call(UNIT_CODES, options.units) ? options.units : 'm';
  const insunits = headerVariable(header, '$INSUNITS');
  if (!insunits || insunits.code !== 70 || Number(insunits.value) !== UNIT_CODES[units]) {
    problems.push(`$INSUNITS ${insunits && insunits.value} does not match unit ${units}`);
  }
  const handles = checkHandles(sections, headerVariable(header, '$HANDSEED'), problems);
  checkOwners(sections, handles, problems);
  const { names } = layerTable(byName('TABLES'), problems);
  const entities = byName('ENTITIES') ? byName('ENTITIES').records : [];
  for (const record of entities) checkEntity(record, names, problems);
  checkSequence(entities.map((r) => first(r, 5)), FIRST_ENTITY, 'entity', problems);
  // One broken line end shifts every pair after it; the first problems tell.
  return problems.length > 40 ? problems.slice(0, 40).concat(`... ${problems.length - 40} more`) : problems;
}

// The records of one section, for tests that read our files back:
// [{type, pairs: [{code, value}]}]; `head` holds the pairs before the first
// record (the HEADER section's variables).
function readSection(text, name) {
  const problems = [];
  const section = readSections(readPairs(text, problems), problems).find((s) => s.name === name);
  return section ? { head: section.head || [], records: section.records } : { head: [], records: [] };
}

// The value pairs of a header variable, e.g. headerVariable(text, '$EXTMIN').
function headerValue(text, name) {
  const head = readSection(text, 'HEADER').head;
  const at = head.findIndex((p) => p.code === 9 && p.value === name);
  const values = [];
  for (let i = at + 1; at >= 0 && i < head.length && head[i].code !== 9; i++) values.push(head[i]);
  return values;
}

module.exports = { lintDxf, readSection, headerValue };
