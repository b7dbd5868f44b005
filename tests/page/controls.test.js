'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { JSDOM } = require('jsdom');
const VeltoControls = require('../../dist/interface/velto-controls.js');

function page(body = '') {
  return new JSDOM(`<!doctype html><body>${body}</body>`).window.document;
}

test('panelPosition places a panel beside its anchor', async (t) => {
  const anchor = (top, left = 500) => ({ left, top, width: 55, bottom: top + 55 });
  const view = { width: 1000, height: 800, bottomInset: 12 };
  const cases = [
    ['fits below: opens downward, centred on the orb',
      anchor(100), { width: 180, height: 200 }, view,
      { left: 437.5, top: 163, maxHeight: 800 - 12 - 155 - 8, up: false }],
    ['near the bottom with more room above: opens upward',
      anchor(600), { width: 180, height: 200 }, view,
      { left: 437.5, top: 600 - 8 - 200, maxHeight: 600 - 8 - 12, up: true }],
    ['does not fit either way, more room below: downward with the height cut',
      anchor(300), { width: 180, height: 900 }, view,
      { left: 437.5, top: 363, maxHeight: 800 - 12 - 355 - 8, up: false }],
    ['equal room above and below: ties open downward',
      { left: 500, top: 390, width: 20, bottom: 410 }, { width: 100, height: 500 }, { width: 1000, height: 800, bottomInset: 0 },
      { left: 460, top: 418, maxHeight: 382, up: false }],
    ['too tall for below, but less room above: stays downward',
      anchor(200), { width: 180, height: 700 }, view,
      { left: 437.5, top: 263, maxHeight: 800 - 12 - 255 - 8, up: false }],
    ['non-finite inset counts as 56',
      anchor(100), { width: 180, height: 100 }, { width: 1000, height: 800, bottomInset: NaN },
      { left: 437.5, top: 163, maxHeight: 800 - 56 - 155 - 8, up: false }],
    ['near the right edge: capped 12 px inside',
      anchor(100, 960), { width: 180, height: 100 }, view,
      { left: 1000 - 180 - 12, top: 163, maxHeight: 625, up: false }],
    ['near the left edge: at least 12 px',
      anchor(100, 0), { width: 180, height: 100 }, view,
      { left: 12, top: 163, maxHeight: 625, up: false }],
    ['panel wider than the page: width cut, left margin wins',
      anchor(10, 100), { width: 400, height: 100 }, { width: 300, height: 800, bottomInset: 12 },
      { left: 12, top: 73, maxHeight: 800 - 12 - 65 - 8, up: false }],
    ['tiny page: the larger (less negative) room wins, height never negative',
      anchor(0, 0), { width: 180, height: 100 }, { width: 20, height: 10, bottomInset: 12 },
      { left: 12, top: -8, maxHeight: 0, up: true }],
  ];
  for (const [name, a, p, v, expected] of cases) {
    await t.test(name, () => assert.deepStrictEqual(VeltoControls.panelPosition(a, p, v), expected));
  }
});

test('the panel height follows the chosen room', () => {
  const result = VeltoControls.panelPosition({ left: 0, top: 600, width: 55, bottom: 655 }, { width: 180, height: 900 }, { width: 800, height: 800, bottomInset: 12 });
  assert.strictEqual(result.up, true);
  assert.strictEqual(result.top, 600 - 8 - 580, 'the panel height is cut to the room above');
});

test('a choice control names its radios after the root and the control', () => {
  const doc = page('<div id="outputControl"></div><div id="unitsControl"></div>');
  const changes = [];
  const control = VeltoControls.mountChoiceControl(doc.getElementById('outputControl'), {
    name: 'output',
    options: [{ key: 'ask', label: 'Ask' }, { key: '2d', label: '2D' }, { key: '3d', label: '3D' }, { key: 'both', label: 'Both' }],
    value: '2d',
    disabled: ['3d'],
    onChange: (key) => changes.push(key),
  });
  const root = doc.getElementById('outputControl');
  const inputs = Array.from(root.querySelectorAll('input'));
  assert.deepStrictEqual(inputs.map((i) => [i.name, i.id, i.value]), [
    ['outputControl-output', 'outputControl-output-ask', 'ask'],
    ['outputControl-output', 'outputControl-output-2d', '2d'],
    ['outputControl-output', 'outputControl-output-3d', '3d'],
    ['outputControl-output', 'outputControl-output-both', 'both'],
  ]);
  assert.deepStrictEqual(Array.from(root.children).map((el) => el.tagName),
    ['INPUT', 'LABEL', 'INPUT', 'LABEL', 'INPUT', 'LABEL', 'INPUT', 'LABEL', 'SPAN'], 'glider last');
  assert.ok(root.classList.contains('velto-segmented--kit') && root.classList.contains('velto-quality-control'));
  assert.strictEqual(root.style.getPropertyValue('--segment-count'), '4');
  const glider = root.lastElementChild;
  assert.strictEqual(glider.className, 'velto-kit-glider velto-kit-lens');
  assert.strictEqual(glider.getAttribute('aria-hidden'), 'true');
  assert.strictEqual(glider.style.transform, 'translateX(100%)');
  assert.ok(inputs[1].checked);

  const disabledLabel = root.querySelector('label[for="outputControl-output-3d"]');
  assert.strictEqual(disabledLabel.title, '3D is not available yet');
  assert.ok(inputs[2].disabled);
  assert.strictEqual(inputs[2].getAttribute('aria-description'), 'Not available yet');

  // A user change moves the glider and reports once.
  inputs[3].click();
  assert.deepStrictEqual(changes, ['both']);
  assert.strictEqual(glider.style.transform, 'translateX(300%)');
  // setValue moves it silently; an unknown key does nothing.
  control.setValue('ask');
  assert.ok(inputs[0].checked);
  assert.strictEqual(glider.style.transform, 'translateX(0%)');
  control.setValue('nope');
  assert.ok(inputs[0].checked);
  assert.deepStrictEqual(changes, ['both']);
  control.focus();
  assert.strictEqual(doc.activeElement, inputs[0]);
});

test('a choice control without a root id still forms one group', () => {
  const doc = page('<div class="switcher"></div>');
  const root = doc.querySelector('.switcher');
  const changes = [];
  VeltoControls.mountChoiceControl(root, {
    name: 'bothPreviewMode',
    options: [{ key: '2d', label: '2D' }, { key: '3d', label: '3D' }],
    value: 'missing',
    onChange: (key) => changes.push(key),
  });
  const inputs = Array.from(root.querySelectorAll('input'));
  assert.deepStrictEqual(inputs.map((i) => i.name), ['-bothPreviewMode', '-bothPreviewMode']);
  assert.deepStrictEqual(inputs.map((i) => i.id), ['-bothPreviewMode-2d', '-bothPreviewMode-3d']);
  assert.ok(!inputs[0].checked && !inputs[1].checked);
  assert.strictEqual(root.querySelector('.velto-kit-glider').style.transform, 'translateX(0%)', 'unknown value: first slot');
  inputs[1].click();
  inputs[0].click();
  assert.deepStrictEqual(changes, ['3d', '2d']);
  assert.ok(inputs[0].checked && !inputs[1].checked);
});

test('status lines: saved fades at 1.7 s and clears at 2 s; error stays', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const doc = page('<span id="s"></span><span id="e"></span>');
  const line = doc.getElementById('s');
  VeltoControls.setStatus(null, 'saved', 'ignored');

  VeltoControls.setStatus(line, 'saved', 'Saved');
  assert.strictEqual(line.textContent, 'Saved');
  assert.strictEqual(line.dataset.state, 'saved');
  t.mock.timers.tick(1699);
  assert.ok(!line.classList.contains('is-fading'));
  t.mock.timers.tick(1);
  assert.ok(line.classList.contains('is-fading'));
  t.mock.timers.tick(300);
  assert.strictEqual(line.textContent, '');
  assert.ok(!line.hasAttribute('data-state'));
  assert.ok(!line.classList.contains('is-fading'));

  // An error within the 2 s keeps its text: the pending fade and clear are cancelled.
  VeltoControls.setStatus(line, 'saved', 'Saved');
  t.mock.timers.tick(1800);
  VeltoControls.setStatus(line, 'error', 'Not saved');
  assert.ok(!line.classList.contains('is-fading'), 'the new state is not faded');
  t.mock.timers.tick(10000);
  assert.strictEqual(line.textContent, 'Not saved');
  assert.strictEqual(line.dataset.state, 'error');

  // A second saved restarts the full 2 s.
  VeltoControls.setStatus(line, 'saved', 'Saved');
  t.mock.timers.tick(1500);
  VeltoControls.setStatus(line, 'saved', 'Saved again');
  t.mock.timers.tick(1900);
  assert.strictEqual(line.textContent, 'Saved again');
  t.mock.timers.tick(100);
  assert.strictEqual(line.textContent, '');

  // No state removes the attribute; saving stays.
  VeltoControls.setStatus(line, 'saving', 'Saving');
  t.mock.timers.tick(5000);
  assert.strictEqual(line.dataset.state, 'saving');
  VeltoControls.setStatus(line, '', 'plain');
  assert.ok(!line.hasAttribute('data-state'));
});

test('the output chooser builds its head and three options', () => {
  const doc = page('<div id="choicePanel"><p>old</p></div>');
  const host = doc.getElementById('choicePanel');
  const chosen = [];
  let cancelled = 0;
  const chooser = VeltoControls.mountOutputChooser(host, {
    fileName: 'chair.png', onChoose: (m) => chosen.push(m), onCancel: () => { cancelled += 1; },
  });
  assert.strictEqual(host.children.length, 1);
  const content = host.firstElementChild;
  assert.strictEqual(content.className, 'velto-window-content velto-choice-content');
  assert.strictEqual(host.querySelector('.velto-choice-title').textContent, 'Choose output');
  const file = host.querySelector('.velto-choice-file');
  assert.strictEqual(file.textContent, 'chair.png');
  assert.strictEqual(file.title, 'chair.png');
  const cancel = host.querySelector('.velto-choice-cancel');
  assert.strictEqual(cancel.getAttribute('aria-label'), 'Cancel');
  assert.strictEqual(cancel.title, 'Cancel');
  assert.ok(cancel.hasAttribute('data-optics-surface'));
  assert.strictEqual(cancel.type, 'button');
  for (const c of ['velto-button', 'velto-glass', 'velto-button--draft', 'velto-button--compact', 'velto-button--content-size', 'velto-icon-button']) {
    assert.ok(cancel.classList.contains(c), c);
  }
  const options = Array.from(host.querySelectorAll('.velto-choice-option'));
  assert.deepStrictEqual(options.map((b) => [b.dataset.mode, b.textContent, b.type]),
    [['3d', '3D model', 'button'], ['2d', '2D drawing', 'button'], ['both', 'Both', 'button']]);
  options[1].click();
  cancel.click();
  assert.deepStrictEqual(chosen, ['2d']);
  assert.strictEqual(cancelled, 1);
  chooser.setFile('<b>x</b>.jpg');
  assert.strictEqual(file.textContent, '<b>x</b>.jpg', 'names are text, never markup');
  chooser.focus();
  assert.strictEqual(doc.activeElement, options[0]);

  VeltoControls.mountOutputChooser(host, { experimental3D: true });
  assert.strictEqual(host.querySelector('.velto-choice-option').textContent, '3D model (experimental)');
  assert.strictEqual(host.querySelectorAll('.velto-choice-option').length, 3, 'mounting again rebuilds');
});

test('tabs select by key, wrap with the arrow keys and report selections', () => {
  const doc = page(`
    <div class="tabs" role="tablist">
      <button role="tab" id="t-a" data-settings-tab="a" aria-controls="p-a" class="is-active" aria-selected="true">A</button>
      <button role="tab" id="t-b" data-settings-tab="b" aria-controls="p-b" tabindex="-1">B</button>
      <button role="tab" id="t-c" data-tab="c" aria-controls="missing" tabindex="-1">C</button>
    </div>
    <section id="p-a" class="is-active"></section><section id="p-b"></section>`);
  const list = doc.querySelector('.tabs');
  const selected = [];
  const tabs = VeltoControls.mountTabs(list, { defaultTab: 'b', onSelect: (key, info) => selected.push([key, info.focusTab]) });
  assert.strictEqual(tabs.getActive(), 'a', 'the marked tab wins over the default');
  assert.strictEqual(tabs.tabs.length, 3);
  assert.deepStrictEqual(tabs.panels.map((p) => p.id), ['p-a', 'p-b'], 'missing panels dropped');
  assert.ok(list.classList.contains('has-tab-glider'));
  assert.strictEqual(list.style.getPropertyValue('--tab-count'), '3');
  assert.ok(list.firstElementChild.classList.contains('velto-tab-glider'));
  assert.ok(list.firstElementChild.firstElementChild.classList.contains('velto-tab-glider-pill'));
  assert.deepStrictEqual(selected, [], 'mounting selects nothing');

  const state = () => tabs.tabs.map((t) => `${t.id}:${t.classList.contains('is-active')}:${t.getAttribute('aria-selected')}:${t.tabIndex}`);
  assert.strictEqual(tabs.select('b'), 'b');
  assert.deepStrictEqual(state(), ['t-a:false:false:-1', 't-b:true:true:0', 't-c:false:false:-1']);
  assert.ok(doc.getElementById('p-b').classList.contains('is-active'));
  assert.strictEqual(doc.getElementById('p-a').inert, true);
  assert.strictEqual(doc.getElementById('p-b').inert, false);
  assert.strictEqual(tabs.select('unknown'), 'a', 'unknown id selects the first tab');
  assert.strictEqual(tabs.select('c', { silent: true }), 'c');
  assert.deepStrictEqual(selected, [['b', false], ['a', false]], 'silent selection reports nothing');

  const key = (tab, name) => tab.dispatchEvent(new doc.defaultView.KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
  const [a, b, c] = tabs.tabs;
  assert.strictEqual(key(a, 'ArrowLeft'), false, 'default prevented');
  assert.strictEqual(tabs.getActive(), 'c', 'ArrowLeft on the first wraps to the last');
  assert.strictEqual(doc.activeElement, c);
  key(c, 'ArrowRight');
  assert.strictEqual(tabs.getActive(), 'a');
  key(a, 'End');
  assert.strictEqual(tabs.getActive(), 'c');
  key(c, 'Home');
  assert.strictEqual(tabs.getActive(), 'a');
  assert.strictEqual(key(a, 'ArrowDown'), true, 'other keys untouched');
  assert.strictEqual(tabs.getActive(), 'a');
  b.click();
  assert.strictEqual(tabs.getActive(), 'b');
  assert.deepStrictEqual(selected.slice(-1), [['b', true]]);
  // Selecting the active tab again still reports it.
  tabs.select('b');
  assert.deepStrictEqual(selected.slice(-1), [['b', false]]);
});

test('a tab list without tabs answers empty text', () => {
  const doc = page('<div class="tabs"></div>');
  const tabs = VeltoControls.mountTabs(doc.querySelector('.tabs'));
  assert.strictEqual(tabs.select('x'), '');
  assert.strictEqual(tabs.getActive(), '');
});

test('the preview card shows the name as text and the output mode', () => {
  const doc = page('<div id="result"></div>');
  const host = doc.getElementById('result');
  let closed = 0;
  const card = VeltoControls.mountPreviewCard(host, () => { closed += 1; });
  assert.ok(host.classList.contains('velto-preview-card'));
  assert.strictEqual(host.querySelector('.result-note').textContent, 'Simulated output preview');
  assert.deepStrictEqual(Array.from(host.querySelectorAll('.preview')).map((p) => [p.className, p.textContent]),
    [['preview preview-3d', '3D model'], ['preview preview-2d', '2D drawing']]);
  card.show('<i>chair</i>.png', 'both');
  assert.strictEqual(host.querySelector('.result-title').textContent, '<i>chair</i>.png');
  assert.strictEqual(host.dataset.output, 'both');
  const close = host.querySelector('.result-head button');
  assert.strictEqual(close.getAttribute('aria-label'), 'Close');
  close.click();
  assert.strictEqual(closed, 1);
  card.focusClose();
  assert.strictEqual(doc.activeElement, close);
});
