'use strict';
// The glass runtime and the kit's animated parts in headless Chromium.
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const { serveDist, launchBrowser, openPage } = require('./harness.js');
const { mountSettingsControls } = require('./page-states.js');

let server;
let chrome;
before(async () => {
  server = await serveDist();
  chrome = await launchBrowser();
});
after(async () => {
  if (chrome) await chrome.close();
  if (server) await server.close();
});

async function withPage(fn, options) {
  const { page, context, errors } = await openPage(chrome.browser, server.url, options);
  try {
    await fn(page);
    assert.deepStrictEqual(errors, []);
  } finally {
    await context.close();
  }
}

// A glass button outside any window, the kind that gets a refraction filter.
const ADD_BUTTONS = `(widths) => widths.map((width, i) => {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'velto-button velto-glass velto-button--draft velto-button--compact velto-button--content-size';
  b.setAttribute('data-optics-surface', '');
  b.textContent = 'Lens';
  b.style.cssText = 'position:fixed;left:10px;top:' + (10 + 50 * i) + 'px;width:' + width + 'px';
  document.body.appendChild(b);
  VeltoUI.decorate(b);
  return b;
})`;

test('at start every surface is frosted, controls are decorated and switches wired', async () => {
  await withPage(async (page) => {
    const view = await page.evaluate(() => {
      const surfaces = Array.from(document.querySelectorAll('.velto-window, .velto-glass--round'));
      const store = document.querySelector('svg.velto-filter-store');
      const close = document.getElementById('settingsClose');
      return {
        unfrosted: surfaces.filter((s) => !s.classList.contains('velto-frosted') || !s.classList.contains('dark-glass')).map((s) => s.id),
        surfaceCount: surfaces.length,
        frostedLenses: surfaces.filter((s) => s.style.getPropertyValue('--window-lens')).length,
        store: store && [store.getAttribute('width'), store.getAttribute('height'), store.getAttribute('aria-hidden'), !!store.querySelector(':scope > defs')],
        closeContent: Array.from(close.children).map((c) => c.className),
        closeLabel: close.querySelector('.velto-button-content > .velto-button-label > svg') !== null,
        orbWrapped: document.querySelector('#orb .velto-button-content') !== null,
        switches: Array.from(document.querySelectorAll('[data-velto-switch]')).map((s) => s.getAttribute('data-velto-switch-bound')),
        pressed: document.getElementById('resetPosition').getAttribute('data-optics-pressed'),
        api: Object.keys(VeltoUI).sort(),
      };
    });
    assert.deepStrictEqual(view.unfrosted, []);
    assert.strictEqual(view.surfaceCount, 7, 'toolbar, chooser, three floating panels, settings window, orb');
    assert.strictEqual(view.frostedLenses, 0, 'frosted surfaces get no refraction filter');
    assert.deepStrictEqual(view.store, ['0', '0', 'true', true]);
    assert.deepStrictEqual(view.closeContent, ['velto-button-content']);
    assert.ok(view.closeLabel, 'draft button content wrapped in its label');
    assert.strictEqual(view.orbWrapped, false);
    assert.deepStrictEqual(view.switches, ['true', 'true', 'true']);
    assert.strictEqual(view.pressed, 'false');
    assert.deepStrictEqual(view.api, ['decorate', 'registerSurface', 'setWindowRefraction', 'wireSwitch']);
  });
});

test('a glass switch toggles, reports its state once per click and ignores a second wiring', async () => {
  await withPage(async (page) => {
    const log = await page.evaluate(() => {
      const events = [];
      // A copy of a page switch without the page's own handlers and wiring.
      const control = document.getElementById('desktop-startup').cloneNode(true);
      control.id = 'test-switch';
      control.disabled = false;
      control.removeAttribute('data-velto-switch-bound');
      control.setAttribute('aria-checked', 'false');
      document.body.appendChild(control);
      document.body.addEventListener('velto-switch-change', (e) => events.push([e.target.id, e.detail.checked, e.bubbles]));
      VeltoUI.wireSwitch(control);
      control.click();
      const afterFirst = control.getAttribute('aria-checked');
      control.click();
      control.disabled = true;
      control.click();
      control.dispatchEvent(new MouseEvent('click'));
      VeltoUI.wireSwitch(null);
      return { events, afterFirst, last: control.getAttribute('aria-checked') };
    });
    assert.deepStrictEqual(log, {
      events: [['test-switch', true, true], ['test-switch', false, true]],
      afterFirst: 'true',
      last: 'false',
    });
  });
});

test('glass buttons of one size share a filter; pressing swaps to a thinner one and back', async () => {
  await withPage(async (page) => {
    const result = await page.evaluate(`(${ADD_BUTTONS})([120, 120]).length`);
    assert.strictEqual(result, 2);
    const lenses = () => page.evaluate(() => {
      const buttons = Array.from(document.querySelectorAll('body > button[data-optics-surface]'));
      return {
        refs: buttons.map((b) => b.style.getPropertyValue('--window-lens')),
        lens: buttons.map((b) => b.style.getPropertyValue('--velto-lens')),
        filters: document.querySelectorAll('.velto-filter-store filter[id^="velto-window-lens-"]').length,
      };
    });
    const resting = await lenses();
    assert.match(resting.refs[0], /^url\("#velto-window-lens-\d+"\)$/);
    assert.strictEqual(resting.refs[0], resting.refs[1], 'same size, same filter');
    assert.deepStrictEqual(resting.lens, resting.refs, 'optics surfaces also carry it as their lens');

    const button = page.locator('body > button[data-optics-surface]').first();
    const box = await button.boundingBox();
    await page.mouse.move(box.x + 20, box.y + 10);
    await page.mouse.down();
    const pressed = await lenses();
    assert.notStrictEqual(pressed.refs[0], resting.refs[0]);
    assert.strictEqual(pressed.refs[1], resting.refs[1]);
    assert.strictEqual(pressed.filters, resting.filters + 1);
    const scales = await page.evaluate(([a, b]) => [a, b].map((ref) =>
      Number(document.querySelector(ref.slice(5, -2)).querySelector('feDisplacementMap').getAttribute('scale'))), [resting.refs[0], pressed.refs[0]]);
    assert.ok(scales[1] < scales[0], `pressed lens is thinner: ${scales}`);
    await page.mouse.up();
    const released = await lenses();
    assert.deepStrictEqual(released.refs, resting.refs);
    await page.mouse.down();
    await page.mouse.up();
    assert.strictEqual((await lenses()).filters, pressed.filters, 'no rebuild on later presses');
  });
});

test('window filters map the neutral byte to 0.5 and follow the refraction strength', async () => {
  await withPage(async (page) => {
    await page.evaluate(`(${ADD_BUTTONS})([100])`);
    const read = () => page.evaluate(() => {
      const filter = document.querySelector('.velto-filter-store filter[id^="velto-window-lens-"]');
      const funcs = Array.from(filter.querySelectorAll('feFuncR, feFuncG')).map((f) => [Number(f.getAttribute('slope')), Number(f.getAttribute('intercept'))]);
      return {
        neutral: funcs.map(([slope, intercept]) => slope * 128 / 255 + intercept),
        scale: Number(filter.querySelector('feDisplacementMap').getAttribute('scale')),
        image: filter.querySelector('feImage').getAttribute('href').slice(0, 22),
        units: [filter.getAttribute('filterUnits'), filter.getAttribute('color-interpolation-filters')],
      };
    });
    const start = await read();
    for (const value of start.neutral) assert.ok(Math.abs(value - 0.5) < 1e-12, String(value));
    assert.strictEqual(start.image, 'data:image/png;base64,');
    assert.deepStrictEqual(start.units, ['userSpaceOnUse', 'sRGB']);
    assert.ok(start.scale > 0);
    for (const [value, factor] of [['abc', 0], [3, 2], [0.5, 0.5], [1, 1]]) {
      await page.evaluate((v) => VeltoUI.setWindowRefraction(v), value);
      assert.ok(Math.abs((await read()).scale - start.scale * factor) < 1e-9, `strength ${value}`);
    }
  });
});

test('unused geometries beyond 32 are dropped oldest first; owned ones stay', async () => {
  await withPage(async (page) => {
    const result = await page.evaluate(`(async () => {
      const add = ${ADD_BUTTONS};
      const kept = add([300])[0];
      const keptRef = kept.style.getPropertyValue('--window-lens');
      const refs = [];
      for (let i = 0; i < 33; i++) {
        const [b] = add([100 + i]);
        refs.push(b.style.getPropertyValue('--window-lens'));
        b.remove();
      }
      add([90]);
      const present = (ref) => document.querySelector(ref.slice(5, -2)) !== null;
      return { first: present(refs[0]), second: present(refs[1]), last: present(refs[32]), kept: present(keptRef) };
    })()`);
    assert.deepStrictEqual(result, { first: false, second: true, last: true, kept: true });
  });
});

test('decoration keeps a backdrop layer first; plain glass controls get a chromatic lens', async () => {
  await withPage(async (page) => {
    const result = await page.evaluate(() => {
      const b = document.createElement('button');
      b.className = 'velto-button velto-glass velto-button--draft';
      b.innerHTML = '<div class="velto-window-backdrop"></div><svg width="10" height="10"></svg>Text';
      document.body.appendChild(b);
      VeltoUI.decorate(b);
      VeltoUI.decorate(b);
      const plain = document.createElement('button');
      plain.className = 'velto-glass';
      plain.textContent = 'Plain';
      plain.style.cssText = 'position:fixed;left:0;top:0;width:120px;height:36px;border-radius:0';
      document.body.appendChild(plain);
      VeltoUI.decorate(plain);
      const ref = plain.style.getPropertyValue('--velto-lens');
      const filter = ref && document.querySelector(ref.slice(5, -2));
      return {
        children: Array.from(b.children).map((c) => c.className),
        label: Array.from(b.querySelector('.velto-button-label').childNodes).map((n) => n.nodeName),
        ref,
        primitives: filter && Array.from(filter.children).map((c) => c.tagName),
        scales: filter && Array.from(filter.querySelectorAll('feDisplacementMap')).map((d) => Number(d.getAttribute('scale'))),
        blends: filter && Array.from(filter.querySelectorAll('feBlend')).map((d) => [d.getAttribute('mode'), d.getAttribute('in'), d.getAttribute('in2')]),
      };
    });
    assert.deepStrictEqual(result.children, ['velto-window-backdrop', 'velto-button-content']);
    assert.deepStrictEqual(result.label, ['svg', '#text']);
    assert.match(result.ref, /^url\("#velto-shared-lens-\d+"\)$/);
    assert.deepStrictEqual(result.primitives, ['feImage', 'feDisplacementMap', 'feColorMatrix', 'feDisplacementMap', 'feColorMatrix', 'feDisplacementMap', 'feColorMatrix', 'feBlend', 'feBlend']);
    assert.deepStrictEqual(result.scales.map((s) => Math.round(s * 1000) / 1000), [11.52, 13.428, 15.372], 'min side 36 x 0.32, 0.373, 0.427');
    assert.deepStrictEqual(result.blends, [['screen', 'channel0', 'channel1'], ['screen', 'rg', 'channel2']]);
  });
});

test('a surface naming a scene gets a layer painted from it', async () => {
  await withPage(async (page) => {
    const layer = await page.evaluate(() => {
      const scene = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
      scene.id = 'scene';
      scene.setAttribute('width', '200');
      scene.setAttribute('height', '100');
      scene.style.cssText = 'position:fixed;left:50px;top:60px';
      document.body.appendChild(scene);
      const surface = document.createElement('div');
      surface.className = 'velto-preview-card';
      surface.setAttribute('data-window-backdrop', '#scene');
      surface.style.cssText = 'position:fixed;left:80px;top:70px;width:100px;height:50px';
      document.body.appendChild(surface);
      VeltoUI.registerSurface(surface);
      VeltoUI.registerSurface(surface);
      const first = surface.firstElementChild;
      return {
        count: surface.querySelectorAll('.velto-window-backdrop').length,
        className: first.className,
        image: first.style.backgroundImage.slice(0, 30),
        position: first.style.backgroundPosition,
        size: first.style.backgroundSize,
        frosted: surface.classList.contains('velto-frosted'),
      };
    });
    assert.deepStrictEqual(layer, {
      count: 1,
      className: 'velto-window-backdrop',
      image: 'url("data:image/svg+xml,%3Csvg',
      position: '-31px -11px',
      size: '200px 100px',
      frosted: true,
    });
  });
});

test('the tab glider springs onto the selected tab and sections cross-fade', async () => {
  await withPage(async (page) => {
    await mountSettingsControls(page);
    await page.evaluate(() => {
      const panel = document.getElementById('settingsPanel');
      panel.classList.add('open');
      panel.inert = false;
    });
    await page.waitForFunction(() => {
      const tab = document.getElementById('tab-drawing');
      const glider = document.querySelector('.velto-tab-glider');
      return tab && glider && glider.style.transform === `translate3d(${tab.offsetLeft}px, ${tab.offsetTop}px, 0px)`;
    });
    const during = await page.evaluate(() => {
      settingsTabs.select('app');
      const drawing = document.getElementById('settingsGeneration');
      return { leaving: drawing.classList.contains('is-leaving'), inert: drawing.inert };
    });
    assert.deepStrictEqual(during, { leaving: true, inert: true });
    // The spring's step is capped per frame, so a busy machine takes more
    // frames: wait until it has come to rest on the tab.
    await page.waitForFunction(() => {
      const tab = document.getElementById('tab-app');
      const glider = document.querySelector('.velto-tab-glider');
      return glider.style.transform === `translate3d(${tab.offsetLeft}px, ${tab.offsetTop}px, 0px)` &&
        glider.style.width === `${tab.offsetWidth}px` && !document.querySelector('.settings-tab-section.is-leaving');
    }, null, { timeout: 30000 });
    const settled = await page.evaluate(() => {
      const tab = document.getElementById('tab-app');
      const glider = document.querySelector('.velto-tab-glider');
      return {
        transform: glider.style.transform,
        expected: `translate3d(${tab.offsetLeft}px, ${tab.offsetTop}px, 0px)`,
        size: [glider.style.width, glider.style.height],
        tabSize: [`${tab.offsetWidth}px`, `${tab.offsetHeight}px`],
        leaving: document.querySelectorAll('.settings-tab-section.is-leaving').length,
        visible: Array.from(document.querySelectorAll('.settings-tab-section')).filter((s) => getComputedStyle(s).display !== 'none').map((s) => s.id),
      };
    });
    assert.strictEqual(settled.transform, settled.expected);
    assert.deepStrictEqual(settled.size, settled.tabSize);
    assert.strictEqual(settled.leaving, 0);
    assert.deepStrictEqual(settled.visible, ['settingsGeneral']);
  });
});

test('the choice control glider follows the selection and the keyboard', async () => {
  await withPage(async (page) => {
    await mountSettingsControls(page);
    await page.evaluate(() => {
      const panel = document.getElementById('settingsPanel');
      panel.classList.add('open');
      panel.inert = false;
    });
    await page.click('label[for="outputControl-output-both"]');
    const glider = () => page.$eval('#outputControl .velto-kit-glider', (g) => g.style.transform);
    assert.strictEqual(await glider(), 'translateX(300%)');
    await page.focus('#outputControl-output-both');
    await page.keyboard.press('ArrowLeft');
    assert.strictEqual(await glider(), 'translateX(200%)');
    assert.ok(await page.$eval('#outputControl-output-3d', (i) => i.checked));
  });
});
