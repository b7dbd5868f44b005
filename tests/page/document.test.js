'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { JSDOM } = require('jsdom');
const { writeReleaseInfo, readProjectVersion } = require('../../tools/release-info.js');

const DIST = path.join(__dirname, '..', '..', 'dist');
const html = fs.readFileSync(path.join(DIST, 'index.html'), 'utf8');
const doc = new JSDOM(html).window.document;
const $ = (selector) => doc.querySelector(selector);
const byId = (id) => doc.getElementById(id);
const text = (el) => el.textContent.replace(/\s+/g, ' ').trim();

const STYLES = ['interface/app.css', 'interface/velto-ui.css', 'interface/velto-theme.css'];
const HEAD_SCRIPTS = ['settings/velto-appearance.js'];
const BODY_SCRIPTS = [
  'app/release-info.js', 'app/native-shell.js', 'interface/velto-controls.js', 'app/state.js',
  'app/native-backdrop.js', 'app/history.js', 'app/loading.js', 'settings/settings.js', 'app/drag-drop.js',
  'app/glass-motion.js',
  'cad/dxf-document.js', 'cad/reconstruct.js', 'cad/archetypes.js', 'cad/skeleton.js', 'cad/geometry.js',
  'cad/dimension-lines.js', 'cad/preview-dxf.js', 'cad/export-vertices.js', 'cad/dxf-writer.js', 'cad/trace.js',
  'cad/hybrid.js', 'cad/dense-strokes.js',
  'cad/cleanup.js', 'cad/client.js',
  'app/bootstrap.js', 'interface/output-preview.js', 'interface/model-preview.js', 'interface/desktop-ui.js',
  'settings/save-location.js', 'settings/plugins.js', 'interface/window-optics.js', 'interface/velto-ui.js',
];
// Files of the page that this part of the project builds.
const BUILT_HERE = [
  ...STYLES, 'settings/velto-appearance.js', 'interface/velto-controls.js', 'app/glass-motion.js',
  'interface/window-optics.js', 'interface/velto-ui.js',
];
// Written from the build version by tools/release-info.js (not committed).
const GENERATED = ['app/release-info.js'];
// Page scripts that other parts of the project add; the check tightens as they arrive.
const EXPECTED_LATER = BODY_SCRIPTS.filter((file) => !BUILT_HERE.includes(file) && !GENERATED.includes(file));

const GLASS = ['velto-button', 'velto-glass', 'velto-button--draft', 'velto-button--compact', 'velto-button--content-size'];

test('document head: language, character set, viewport, title', () => {
  assert.strictEqual(doc.documentElement.lang, 'en');
  assert.strictEqual($('meta[charset]').getAttribute('charset').toLowerCase(), 'utf-8');
  assert.strictEqual($('meta[name="viewport"]').content, 'width=device-width, initial-scale=1');
  assert.strictEqual(doc.title, 'Velto');
});

test('style sheets and scripts load in their fixed order, all classic', () => {
  const headItems = Array.from(doc.head.querySelectorAll('link[rel="stylesheet"], script'))
    .map((el) => el.getAttribute('href') || el.getAttribute('src'));
  assert.deepStrictEqual(headItems, [...STYLES, ...HEAD_SCRIPTS]);
  const bodyScripts = Array.from(doc.body.querySelectorAll('script')).map((el) => el.getAttribute('src'));
  assert.deepStrictEqual(bodyScripts, BODY_SCRIPTS);
  assert.strictEqual(HEAD_SCRIPTS.length + BODY_SCRIPTS.length, 33, 'thirty-three page scripts');
  for (const script of doc.querySelectorAll('script')) {
    assert.ok(script.getAttribute('src'), 'no inline script');
    for (const attribute of ['type', 'defer', 'async']) assert.ok(!script.hasAttribute(attribute), `${script.src} ${attribute}`);
  }
  // The body scripts come after every element: the last body element is the last script.
  assert.strictEqual(doc.body.lastElementChild.getAttribute('src'), 'interface/velto-ui.js');
});

test('every style and script path is in dist/ or is expected from another part', (t) => {
  const listed = [...STYLES, ...HEAD_SCRIPTS, ...BODY_SCRIPTS];
  for (const file of listed) {
    const groups = [BUILT_HERE, GENERATED, EXPECTED_LATER].filter((group) => group.includes(file));
    assert.strictEqual(groups.length, 1, `${file} belongs to exactly one group`);
  }
  for (const file of BUILT_HERE) assert.ok(fs.existsSync(path.join(DIST, file)), `${file} exists`);
  const missing = EXPECTED_LATER.filter((file) => !fs.existsSync(path.join(DIST, file)));
  if (missing.length) t.diagnostic(`not in dist/ yet (other parts): ${missing.join(', ')}`);
  // The generated release record: the tool writes it with the build version.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-release-'));
  try {
    const file = path.join(dir, 'release-info.js');
    writeReleaseInfo(file);
    assert.match(fs.readFileSync(file, 'utf8'), new RegExp(`"version":"${readProjectVersion().replace(/\./g, '\\.')}"`));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('ids are unique and every id reference points at an element', () => {
  const ids = Array.from(doc.querySelectorAll('[id]')).map((el) => el.id);
  assert.deepStrictEqual(ids.filter((id, i) => ids.indexOf(id) !== i), []);
  for (const attribute of ['aria-labelledby', 'aria-describedby', 'aria-controls', 'for']) {
    for (const el of doc.querySelectorAll(`[${attribute}]`)) {
      for (const id of el.getAttribute(attribute).split(/\s+/)) assert.ok(byId(id), `${attribute}="${id}"`);
    }
  }
});

test('the orb and its three graphics', () => {
  const assistant = byId('assistant');
  assert.strictEqual(assistant.tagName, 'SECTION');
  assert.ok(assistant.classList.contains('assistant'));
  assert.strictEqual(assistant.getAttribute('aria-label'), 'Velto');
  assert.strictEqual(assistant.parentElement.tagName, 'MAIN');
  assert.ok(assistant.parentElement.classList.contains('desktop'));
  const orb = byId('orb');
  assert.strictEqual(orb, assistant.firstElementChild);
  assert.strictEqual(orb.tagName, 'BUTTON');
  assert.strictEqual(orb.getAttribute('type'), 'button');
  assert.deepStrictEqual(Array.from(orb.classList), ['orb', 'velto-circle', 'velto-button', 'velto-glass', 'velto-glass--round']);
  assert.strictEqual(orb.getAttribute('aria-label'), 'Choose image; right-click for menu or drop an image here');
  assert.strictEqual(orb.getAttribute('aria-expanded'), 'false');
  assert.strictEqual(orb.getAttribute('aria-controls'), 'toolbar choicePanel settingsPanel recentPanel');
  const graphics = Array.from(orb.children);
  assert.deepStrictEqual(graphics.map((svg) => [svg.getAttribute('class'), svg.getAttribute('viewBox'), svg.getAttribute('aria-hidden')]), [
    ['monogram', '0 0 80 80', 'true'],
    ['complete-mark', '0 0 24 24', 'true'],
    ['loading-ring', '0 0 400 400', 'true'],
  ]);
  const mark = graphics[0].querySelectorAll('path');
  assert.strictEqual(mark.length, 1);
  assert.match(mark[0].getAttribute('d').trim(), /z$/i, 'one closed path');
  assert.strictEqual(graphics[1].querySelector('path').getAttribute('d'), 'M5 12.5 9.5 17 19 7');
});

test('the loading graphic holds its definitions and layers', () => {
  const ring = $('svg.loading-ring');
  const clip = byId('veltoLoader-orbClip').querySelector('circle');
  assert.deepStrictEqual(['cx', 'cy', 'r'].map((a) => clip.getAttribute(a)), ['200', '200', '198']);
  const ice = byId('veltoLoader-ice');
  assert.deepStrictEqual(['gradientUnits', 'x1', 'y1', 'x2', 'y2'].map((a) => ice.getAttribute(a)), ['userSpaceOnUse', '125', '158', '275', '396']);
  const stops = Array.from(ice.querySelectorAll('stop'));
  assert.deepStrictEqual(stops.map((s) => s.getAttribute('offset')), ['0', '0.56', '1']);
  stops.forEach((stop, i) => {
    const style = stop.getAttribute('style');
    assert.match(style, new RegExp(`--velto-loader-stop-${i}, #191d20`));
    assert.match(style, new RegExp(`--velto-loader-alpha-${i}, ${['0.22', '0.08', '0.16'][i]}`));
  });
  const filter = (id) => byId(id);
  assert.deepStrictEqual(['x', 'y', 'width', 'height'].map((a) => filter('veltoLoader-refract').getAttribute(a)), ['60', '60', '280', '280']);
  assert.strictEqual(filter('veltoLoader-refract').querySelector('feGaussianBlur').getAttribute('stdDeviation'), '9.5');
  assert.deepStrictEqual(['x', 'y', 'width', 'height'].map((a) => filter('veltoLoader-innerSheen').getAttribute(a)), ['-24', '80', '448', '240']);
  assert.strictEqual(filter('veltoLoader-innerSheen').querySelector('feGaussianBlur').getAttribute('stdDeviation'), '10');
  assert.strictEqual(byId('veltoLoader-dryPath').parentElement.id, 'veltoLoader-dryClip');
  assert.strictEqual(byId('veltoLoader-wetPath').parentElement.id, 'veltoLoader-wetClip');
  assert.ok(byId('veltoLoader-backClip').querySelector('[data-meniscus-back-fill]'));
  assert.ok(byId('veltoLoader-frontClip').querySelector('[data-meniscus-front-fill]'));
  for (const id of ['veltoLoader-dryClip', 'veltoLoader-wetClip', 'veltoLoader-backClip', 'veltoLoader-frontClip']) {
    assert.strictEqual(byId(id).getAttribute('clipPathUnits'), 'userSpaceOnUse', id);
  }
  const body = ring.querySelector(':scope > g');
  assert.strictEqual(body.getAttribute('clip-path'), 'url(#veltoLoader-orbClip)');
  assert.strictEqual(body.querySelector('.meniscus-mark-dry path').getAttribute('transform'), 'translate(98.18 98.18) scale(2.5455)');
  assert.strictEqual(body.querySelector('.meniscus-mark-wet path').getAttribute('transform'), 'translate(97 100) scale(2.575)');
  assert.strictEqual(body.querySelector('.meniscus-mark-wet').getAttribute('filter'), 'url(#veltoLoader-refract)');
  const crest = (marker) => Array.from(body.querySelectorAll(`[${marker}]`)).map((p) => [p.getAttribute('stroke-width'), p.getAttribute('opacity'), p.hasAttribute('filter')]);
  assert.deepStrictEqual(crest('data-meniscus-back-crest'), [['26', '0.52', true], ['7.5', '0.72', false]]);
  assert.deepStrictEqual(crest('data-meniscus-front-crest'), [['30', '0.78', true], ['8.5', '0.95', false]]);
  assert.strictEqual(byId('veltoLoader-innerArc').closest('g').getAttribute('opacity'), '0.68');
  assert.strictEqual(byId('veltoLoader-arc').getAttribute('fill'), 'url(#veltoLoader-ice)');
  for (const p of ring.querySelectorAll('[data-meniscus-back-fill], [data-meniscus-front-fill], [data-meniscus-back-crest], [data-meniscus-front-crest], #veltoLoader-dryPath, #veltoLoader-wetPath')) {
    assert.strictEqual(p.getAttribute('d') || '', '', 'wave and clip paths start empty');
  }
});

test('toolbar, chooser, hint, result card, file input', () => {
  const toolbar = byId('toolbar');
  assert.deepStrictEqual(Array.from(toolbar.classList), ['toolbar', 'velto-window']);
  assert.deepStrictEqual(['role', 'aria-label', 'aria-hidden'].map((a) => toolbar.getAttribute(a)), ['group', 'Velto tools', 'true']);
  assert.ok(toolbar.hasAttribute('inert'));
  assert.deepStrictEqual(Array.from(toolbar.querySelectorAll('button')).map((b) => [b.id, text(b), b.getAttribute('type'), b.className, b.querySelector('svg').getAttribute('viewBox')]), [
    ['choose', 'Choose image', 'button', 'tool velto-toolbar-action', '0 0 24 24'],
    ['recent', 'Recent drawings', 'button', 'tool velto-toolbar-action', '0 0 24 24'],
    ['settings', 'Settings', 'button', 'tool velto-toolbar-action', '0 0 24 24'],
    ['quit', 'Quit Velto', 'button', 'tool velto-toolbar-action', '0 0 24 24'],
  ]);
  const choice = byId('choicePanel');
  assert.deepStrictEqual(Array.from(choice.classList), ['toolbar', 'choice-panel', 'velto-window']);
  assert.deepStrictEqual(['role', 'aria-label', 'aria-hidden'].map((a) => choice.getAttribute(a)), ['group', 'Choose output for image', 'true']);
  assert.ok(choice.hasAttribute('inert'));
  assert.strictEqual(choice.children.length, 0);
  const hint = byId('hint');
  assert.deepStrictEqual([hint.className, hint.getAttribute('role'), hint.getAttribute('aria-live'), hint.textContent], ['hint', 'status', 'polite', '']);
  assert.deepStrictEqual([byId('result').className, byId('result').getAttribute('aria-label')], ['result', 'Simulated output preview']);
  const file = byId('file');
  assert.deepStrictEqual([file.type, file.accept, file.multiple, file.hidden], ['file', 'image/jpeg,image/png,image/webp', true, true]);
  const order = Array.from(byId('assistant').children).map((el) => el.id);
  assert.deepStrictEqual(order, ['orb', 'toolbar', 'choicePanel', 'hint', 'result', 'recentPanel', 'loadingPanel', 'utilityPanel', 'file']);
});

test('floating panels: Recent, loading and the result dialog', () => {
  for (const id of ['recentPanel', 'loadingPanel', 'utilityPanel']) {
    const panel = byId(id);
    assert.strictEqual(panel.tagName, 'SECTION', id);
    assert.deepStrictEqual(Array.from(panel.classList), ['velto-window', 'floating-panel'], id);
    assert.ok(panel.hidden && panel.hasAttribute('inert'), `${id} hidden and inert`);
  }
  assert.strictEqual(byId('recentPanel').getAttribute('aria-label'), 'Recent drawings');
  assert.strictEqual(text(byId('recentPanel').querySelector('.result-head strong')), 'Recent drawings');
  const recentClose = byId('recentClose');
  assert.deepStrictEqual([recentClose.getAttribute('aria-label'), recentClose.title], ['Close recent drawings', 'Close']);
  assert.strictEqual(byId('recentList').children.length, 0);

  const loading = byId('loadingPanel');
  assert.strictEqual(loading.getAttribute('aria-label'), 'Preparing drawing');
  assert.ok(loading.firstElementChild.classList.contains('loading-shimmer'));
  assert.strictEqual(loading.firstElementChild.getAttribute('aria-hidden'), 'true');
  assert.deepStrictEqual([byId('loadingName').tagName, byId('loadingName').getAttribute('role'), byId('loadingName').getAttribute('aria-live')], ['P', 'status', 'polite']);
  const cancel = byId('cancelGeneration');
  assert.deepStrictEqual([cancel.getAttribute('type'), cancel.className, cancel.getAttribute('aria-label'), cancel.title], ['button', 'loading-cancel', 'Cancel generation', 'Cancel']);
  const cross = cancel.querySelector('svg');
  assert.deepStrictEqual([cross.getAttribute('width'), cross.getAttribute('stroke-width')], ['11', '2.4']);

  const dialog = byId('utilityPanel');
  assert.deepStrictEqual([dialog.getAttribute('role'), dialog.getAttribute('aria-labelledby')], ['dialog', 'utilityTitle']);
  assert.deepStrictEqual([byId('utilityTitle').tagName, byId('utilityTitle').textContent], ['STRONG', '']);
  assert.deepStrictEqual([byId('utilityClose').getAttribute('aria-label'), byId('utilityClose').title], ['Close', 'Close']);
  assert.strictEqual(byId('utilityBody').children.length, 0);
  assert.ok(byId('utilityActions').classList.contains('desktop-actions'));
  for (const id of ['recentPanel', 'utilityPanel']) {
    assert.ok(byId(id).querySelector(':scope > .velto-window-content > .result-head'), id);
  }
});

test('glass buttons, close icons and switches have their common form', () => {
  const glass = Array.from(doc.querySelectorAll('button.velto-glass:not(.orb)'));
  assert.ok(glass.length >= 10);
  for (const button of glass) {
    for (const c of GLASS) assert.ok(button.classList.contains(c), `${button.id} ${c}`);
    assert.ok(button.hasAttribute('data-optics-surface'), button.id);
    assert.strictEqual(button.getAttribute('type'), 'button', button.id);
  }
  for (const id of ['recentClose', 'utilityClose', 'settingsClose', 'nextDisplay']) {
    assert.ok(byId(id).classList.contains('velto-icon-button'), id);
    assert.strictEqual(byId(id).querySelector('svg').getAttribute('width'), '16', id);
  }
  for (const id of ['chooseSaveFolder', 'revealSaveFolder']) {
    assert.ok(byId(id).classList.contains('velto-icon-label-button'), id);
    assert.strictEqual(byId(id).querySelector('svg').getAttribute('width'), '14', id);
  }
  const switches = Array.from(doc.querySelectorAll('[data-velto-switch]'));
  assert.deepStrictEqual(switches.map((s) => [s.id, s.getAttribute('aria-checked')]),
    [['desktop-startup', 'false'], ['desktop-shortcut', 'false'], ['autoUpdateToggle', 'true']]);
  for (const control of switches) {
    assert.deepStrictEqual([control.tagName, control.getAttribute('type'), control.className, control.getAttribute('role')], ['BUTTON', 'button', 'velto-switch', 'switch']);
    assert.deepStrictEqual(Array.from(control.children).map((c) => [c.tagName, c.className, c.getAttribute('aria-hidden'), c.childNodes.length]),
      [['SPAN', 'velto-kit-track', 'true', 0], ['SPAN', 'velto-kit-knob', 'true', 0]]);
    const row = control.closest('.settings-row');
    assert.ok(row.classList.contains('desktop-option') && row.classList.contains('settings-toggle-row'), control.id);
    assert.strictEqual(byId(control.getAttribute('aria-labelledby')).closest('.settings-row'), row);
    assert.strictEqual(byId(control.getAttribute('aria-describedby')).closest('.settings-row'), row);
  }
});

test('settings window: frame, header, tab strip and sections', () => {
  const panel = byId('settingsPanel');
  assert.strictEqual(panel.parentElement, byId('assistant').parentElement, 'a sibling of the orb container');
  assert.deepStrictEqual(Array.from(panel.classList), ['settings-window', 'velto-window']);
  assert.deepStrictEqual(['role', 'aria-labelledby', 'aria-modal', 'aria-hidden'].map((a) => panel.getAttribute(a)), ['dialog', 'settingsTitle', 'false', 'true']);
  assert.ok(panel.hasAttribute('inert'));
  assert.deepStrictEqual(Array.from(panel.firstElementChild.classList), ['settings-content', 'velto-window-content']);
  const head = byId('settingsHandle');
  assert.deepStrictEqual(Array.from(head.classList), ['settings-head', 'velto-window-header']);
  assert.deepStrictEqual([head.getAttribute('tabindex'), head.getAttribute('aria-label')], ['0', 'Move Velto settings window with arrow keys']);
  assert.deepStrictEqual([byId('settingsTitle').className, text(byId('settingsTitle'))], ['settings-title', 'Velto settings']);
  assert.deepStrictEqual([byId('settingsClose').getAttribute('aria-label'), byId('settingsClose').title], ['Close settings', 'Close']);
  const strip = $('.settings-tabs');
  assert.deepStrictEqual([strip.getAttribute('role'), strip.getAttribute('aria-label')], ['tablist', 'Settings sections']);
  const tabs = Array.from(strip.querySelectorAll('button'));
  assert.deepStrictEqual(tabs.map((b) => [b.id, b.dataset.settingsTab, text(b), b.getAttribute('aria-controls'), b.getAttribute('role'), b.className, b.getAttribute('aria-selected'), b.getAttribute('tabindex')]), [
    ['tab-drawing', 'drawing', 'Drawing', 'settingsGeneration', 'tab', 'settings-tab-btn is-active', 'true', null],
    ['tab-files', 'files', 'Files & Plugins', 'settingsFiles', 'tab', 'settings-tab-btn', 'false', '-1'],
    ['tab-app', 'app', 'App', 'settingsGeneral', 'tab', 'settings-tab-btn', 'false', '-1'],
    ['tab-about', 'about', 'About', 'settingsAboutTab', 'tab', 'settings-tab-btn', 'false', '-1'],
  ]);
  const pages = $('.settings-pages');
  assert.deepStrictEqual([pages.getAttribute('tabindex'), pages.getAttribute('aria-label')], ['0', 'Settings content']);
  const sections = Array.from(pages.querySelectorAll(':scope > .settings-tab-stage > section'));
  assert.deepStrictEqual(sections.map((s) => [s.id, s.className, s.getAttribute('role'), s.getAttribute('aria-labelledby'), s.dataset.settingsPanel, s.hasAttribute('inert')]), [
    ['settingsGeneration', 'settings-section settings-tab-section is-active', 'tabpanel', 'tab-drawing', 'drawing', false],
    ['settingsFiles', 'settings-section settings-tab-section', 'tabpanel', 'tab-files', 'files', true],
    ['settingsGeneral', 'settings-section settings-tab-section', 'tabpanel', 'tab-app', 'app', true],
    ['settingsAboutTab', 'settings-section settings-tab-section', 'tabpanel', 'tab-about', 'about', true],
  ]);
  const cue = byId('settingsScrollCue');
  assert.deepStrictEqual([cue.tagName, cue.className, cue.getAttribute('aria-hidden'), text(cue)], ['P', 'settings-scroll-cue', 'true', 'Scroll for more settings']);
  // Each tab starts with its heading and status line.
  const headings = [['settingsGeneration', 'drawingHeading', 'Output & CAD defaults', 'preferencesStatus'],
    ['settingsFiles', 'filesHeading', 'Save folder', 'saveFolderStatus'],
    ['settingsGeneral', 'appHeading', 'Appearance & window', 'appearanceStatus'],
    ['settingsAboutTab', 'aboutHeading', 'About & support', 'aboutStatus']];
  for (const [section, heading, title, status] of headings) {
    const first = byId(section).firstElementChild;
    assert.ok(first.classList.contains('settings-page-heading'), section);
    assert.deepStrictEqual([byId(heading).parentElement, byId(heading).tagName, byId(heading).className, text(byId(heading))], [first, 'H2', 'settings-section-title', title]);
    const line = byId(status);
    assert.deepStrictEqual([line.parentElement, line.tagName, line.className, line.getAttribute('role'), line.getAttribute('aria-live')], [first, 'SPAN', 'preferences-status', 'status', 'polite']);
  }
});

test('settings rows: labels, hints and controls', () => {
  const rows = [
    ['outputSettingLabel', 'Default output', 'outputHint', '', 'outputControl'],
    ['unitsSettingLabel', 'Drawing units', 'unitsHint', 'Unit of the saved DXF. Sizes are real-world; pick the unit AutoCAD uses.', 'unitsControl'],
    ['dimensionsSettingLabel', 'Dimension lines', 'dimensionsHint', 'Uses automatic size estimates. Adds width and height annotations for each view.', 'dimensionsControl'],
    ['appearanceSettingLabel', 'Appearance', 'appearanceHint', 'Match your system, or choose light or dark glass.', 'appearanceControl'],
  ];
  for (const [label, labelText, hint, hintText, control] of rows) {
    assert.strictEqual(text(byId(label)), labelText);
    assert.ok(byId(label).classList.contains('settings-label'));
    assert.strictEqual(text(byId(hint)), hintText);
    assert.ok(byId(hint).classList.contains('settings-hint'));
    const group = byId(control);
    assert.deepStrictEqual([group.tagName, group.getAttribute('role'), group.getAttribute('aria-labelledby'), group.getAttribute('aria-describedby'), group.children.length],
      ['DIV', 'radiogroup', label, hint, 0], control);
    assert.ok(group.closest('.settings-row').closest('.settings-card'), control);
  }
  assert.strictEqual(byId('outputHint').getAttribute('aria-live'), 'polite');
  const code = byId('drawingPilotCode');
  const label = $('label[for="drawingPilotCode"]');
  assert.deepStrictEqual([label.className, text(label)], ['settings-label', 'Access code']);
  assert.strictEqual(text(byId('drawingPilotHint')), "Enter your access code provided by Velto. If you don't have one, contact support.");
  assert.deepStrictEqual(
    [code.className, code.type, code.getAttribute('size'), code.maxLength, code.placeholder, code.getAttribute('autocomplete'), code.getAttribute('spellcheck'), code.getAttribute('aria-describedby')],
    ['velto-input', 'password', '12', 64, 'Enter access code', 'off', 'false', 'drawingPilotHint']);
  assert.strictEqual(byId('settingsGeneration').querySelectorAll('.settings-card .settings-row').length, 4);

  const switchRows = [['startupLabel', 'Launch at login', 'startupHint', 'Start Velto automatically when you sign in.'],
    ['shortcutLabel', 'Global shortcut', 'shortcutHint', 'Press Ctrl+Alt+R anywhere to show or hide Velto.'],
    ['autoUpdateLabel', 'Auto-check for updates', 'autoUpdateHint', 'Automatically keep Velto up to date.']];
  for (const [id, labelText, hintId, hintText] of switchRows) {
    assert.strictEqual(text(byId(id)), labelText);
    assert.strictEqual(text(byId(hintId)), hintText);
  }
  const position = $('.settings-position-row');
  assert.deepStrictEqual([text(position.querySelector('.settings-label')), text(position.querySelector('.settings-hint'))], ['Window position', 'Bring Velto back onto your active screen.']);
  assert.strictEqual(byId('resetPosition').closest('.desktop-actions').parentElement, position);
  assert.strictEqual(text(byId('resetPosition')), 'Reset position');
  const next = byId('nextDisplay');
  assert.deepStrictEqual([next.getAttribute('aria-label'), next.title, next.hidden], ['Next display', 'Next display', true]);
  const status = byId('desktopStatus');
  assert.deepStrictEqual([status.tagName, status.className, status.getAttribute('role'), status.textContent], ['P', 'settings-hint', 'status', '']);
});

test('files and plugins tab', () => {
  const row = $('.settings-folder-row');
  assert.ok(row.classList.contains('settings-row'));
  const info = row.querySelector('.save-location-info');
  assert.strictEqual(text(byId('saveSettingLabel')), 'Output folder');
  const box = byId('saveFolderLabel');
  assert.deepStrictEqual([box.tagName, box.className, box.getAttribute('tabindex'), box.getAttribute('aria-labelledby'), text(box)],
    ['OUTPUT', 'save-folder-label save-folder-box', '0', 'saveSettingLabel', 'Documents/Velto/Outputs']);
  assert.strictEqual(box.parentElement, info);
  assert.strictEqual(text(info.querySelector('.settings-hint')), 'Where Velto saves exported DXF drawings and GLB models.');
  const actions = row.querySelector('.save-location-actions');
  assert.deepStrictEqual(Array.from(actions.querySelectorAll('button')).map((b) => [b.id, text(b), b.getAttribute('aria-label'), b.title]), [
    ['chooseSaveFolder', 'Change folder', 'Change save folder', 'Choose a different folder for saved DXF drawings'],
    ['revealSaveFolder', 'Show folder', 'Show save folder', 'Open the current save folder in the file manager'],
  ]);
  const sub = $('.settings-subheading');
  assert.ok(sub.classList.contains('settings-page-heading'));
  assert.strictEqual(text(sub), 'CAD & 3D plugins');
  assert.strictEqual(sub.querySelector('.preferences-status'), null, 'no status line');
  const plugins = Array.from(doc.querySelectorAll('.plugin-row'));
  assert.deepStrictEqual(plugins.map((r) => [
    r.id, r.dataset.plugin, text(r.querySelector('.plugin-name')), r.querySelector('.plugin-status').id, text(r.querySelector('.plugin-status')),
    text(r.querySelector('.plugin-info > .settings-hint')), r.querySelector('button').id, text(r.querySelector('button')),
  ]), [
    ['autocadPluginRow', 'autocad', 'AutoCAD', 'autocadPluginStatus', 'Not installed', 'Imports saved DXF outputs at real-world scale as individually editable lines.', 'installAutocadPlugin', 'Install'],
    ['maxPluginRow', '3dsmax', '3ds Max', 'maxPluginStatus', 'Not installed', 'Imports saved 3D outputs with materials and textures into 3ds Max.', 'install3dsmaxPlugin', 'Install'],
  ]);
  for (const r of plugins) {
    assert.ok(r.classList.contains('settings-row'));
    assert.ok(r.querySelector('.plugin-info > .plugin-title-row > .plugin-name'));
    const pill = r.querySelector('.plugin-status');
    assert.deepStrictEqual([pill.getAttribute('role'), pill.getAttribute('aria-live')], ['status', 'polite']);
    assert.strictEqual(r.querySelector('button').parentElement.className, 'desktop-actions');
  }
});

test('about tab', () => {
  const card = byId('settingsAbout');
  assert.ok(card.classList.contains('settings-card'));
  const version = byId('aboutVersion');
  assert.deepStrictEqual([version.tagName, version.className, text(version)], ['P', 'settings-label about-version-title', 'Velto']);
  assert.strictEqual(text(version.parentElement.querySelector('.settings-hint')), 'Turn reference images into clean 2D CAD drawings for AutoCAD.');
  assert.ok(version.parentElement.classList.contains('desktop-option'));
  const update = byId('aboutUpdateStatus');
  assert.deepStrictEqual([update.tagName, update.className, update.getAttribute('role'), update.textContent], ['P', 'settings-hint', 'status', '']);
  const install = byId('installUpdateInline');
  assert.deepStrictEqual([text(install), install.hidden], ['Install update', true]);
  assert.strictEqual(update.parentElement, byId('autoUpdateLabel').parentElement, 'in the text part of the switch row');
});

test('before any script runs, every panel is closed and the orb comes first', () => {
  for (const id of ['toolbar', 'choicePanel', 'settingsPanel']) {
    assert.strictEqual(byId(id).getAttribute('aria-hidden'), 'true', id);
    assert.ok(byId(id).hasAttribute('inert'), id);
  }
  for (const id of ['recentPanel', 'loadingPanel', 'utilityPanel']) assert.ok(byId(id).hidden && byId(id).hasAttribute('inert'), id);
  const focusable = byId('assistant').querySelectorAll('button, input, [tabindex]');
  assert.strictEqual(focusable[0], byId('orb'));
});

test('the page loads nothing from elsewhere and holds no inline handlers', () => {
  for (const el of doc.querySelectorAll('[src], [href]')) {
    const ref = el.getAttribute('src') || el.getAttribute('href');
    assert.ok(!/^[a-z]+:\/\//i.test(ref) && !ref.startsWith('//'), ref);
  }
  for (const el of doc.querySelectorAll('*')) {
    for (const attribute of el.getAttributeNames()) assert.ok(!/^on/i.test(attribute), `${el.tagName} ${attribute}`);
  }
});
