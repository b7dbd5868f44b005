'use strict';
// The page in headless Chromium: themes, overlay mode, accessibility variants,
// narrow layouts and screenshots for reviewers (tests/browser/output/).
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const { serveDist, launchBrowser, openPage, outputFile, installFakeShell } = require('./harness.js');
const { openToolbar, openSettings, mountSettingsControls, settle } = require('./page-states.js');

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

const PALETTE = {
  light: { panel: 'rgba(244, 247, 250, 0.75)', fg: 'rgb(25, 29, 32)', solid: 'rgb(243, 241, 234)', circle: 'rgba(243, 241, 234, 0.78)' },
  dark: { panel: 'rgba(25, 29, 32, 0.86)', fg: 'rgb(243, 241, 234)', solid: 'rgb(25, 29, 32)', circle: 'rgba(25, 29, 32, 0.81)' },
};

function storedAppearance(value) {
  return { fn: (v) => { try { localStorage.setItem('velto-appearance', v); } catch (_) { /* ignore */ } }, arg: value };
}

// Chromium's media emulation, including features playwright has no option for.
async function emulateMedia(page, features) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setEmulatedMedia', { features });
  await settle(page); // colour transitions run out

}

const style = (page, selector, pseudo, props) => page.evaluate(([sel, ps, names]) => {
  const computed = getComputedStyle(document.querySelector(sel), ps || null);
  return Object.fromEntries(names.map((name) => [name, computed.getPropertyValue(name)]));
}, [selector, pseudo, props]);

test('inside the program the page is a transparent overlay without the demonstration desktop', async () => {
  for (const native of [true, false]) {
    const { page, context, errors } = await openPage(chrome.browser, server.url, { native });
    const view = await page.evaluate(() => {
      const html = getComputedStyle(document.documentElement);
      const body = getComputedStyle(document.body);
      const orb = document.getElementById('orb').getBoundingClientRect();
      return {
        native: document.documentElement.classList.contains('velto-native'),
        htmlBackground: [html.backgroundColor, html.backgroundImage],
        bodyBackground: [body.backgroundColor, body.backgroundImage],
        demo: getComputedStyle(document.querySelector('.demo-desktop')).display,
        orb: [orb.left, orb.top, orb.width, orb.height],
        transforms: [getComputedStyle(document.getElementById('assistant')).transform, getComputedStyle(document.getElementById('orb')).transform],
      };
    });
    assert.deepStrictEqual(errors, []);
    assert.strictEqual(view.native, native);
    if (native) {
      assert.deepStrictEqual(view.htmlBackground, ['rgba(0, 0, 0, 0)', 'none']);
      assert.deepStrictEqual(view.bodyBackground, ['rgba(0, 0, 0, 0)', 'none']);
      assert.strictEqual(view.demo, 'none');
    } else {
      assert.match(view.bodyBackground[1], /linear-gradient/);
      assert.notStrictEqual(view.demo, 'none');
    }
    // Centred on whole pixels (1280 x 800 page), and never transformed at rest.
    assert.deepStrictEqual(view.orb, [613, 373, 55, 55]);
    assert.deepStrictEqual(view.transforms, ['none', 'none']);
    await context.close();
  }
});

test('the stored appearance is on the root before the first paint', async () => {
  const cases = [
    ['dark', 'light', 'dark', true],
    ['light', 'dark', 'light', true],
    ['system', 'dark', 'dark', false],
    [null, 'light', 'light', true],
  ];
  for (const [stored, scheme, expected, native] of cases) {
    const context = await chrome.browser.newContext({ colorScheme: scheme });
    if (native) await installFakeShell(context);
    await context.addInitScript((value) => {
      if (value !== null) localStorage.setItem('velto-appearance', value);
      const seen = window.__themeSeen = {};
      const theme = () => document.documentElement && document.documentElement.getAttribute('data-velto-theme');
      requestAnimationFrame(() => { seen.firstFrame = theme(); });
      // The body is inserted after the head scripts and before anything of it is painted.
      new MutationObserver((_, observer) => {
        if (!document.body) return;
        seen.atBody = theme();
        seen.native = document.documentElement.classList.contains('velto-native');
        observer.disconnect();
      }).observe(document, { childList: true, subtree: true });
    }, stored);
    const page = await context.newPage();
    await page.goto(server.url);
    const seen = await page.evaluate(() => window.__themeSeen);
    assert.deepStrictEqual(seen, { atBody: expected, firstFrame: expected, native }, `stored ${stored}, system ${scheme}`);
    const orb = await style(page, '#orb', null, ['background-color']);
    assert.strictEqual(orb['background-color'], PALETTE[expected].circle);
    await context.close();
  }
});

test('orb, toolbar and settings window render in light and dark', async () => {
  for (const theme of ['light', 'dark']) {
    for (const native of [false, true]) {
      const { page, context, errors } = await openPage(chrome.browser, server.url, { native, init: storedAppearance(theme) });
      const suffix = `${theme}${native ? '-native' : ''}`;
      await openToolbar(page);
      const toolbar = await style(page, '#toolbar', null, ['background-color', 'color', 'opacity', 'visibility', 'backdrop-filter', 'width', 'border-top-left-radius']);
      assert.strictEqual(toolbar['background-color'], PALETTE[theme].panel, suffix);
      assert.strictEqual(toolbar.color, PALETTE[theme].fg, suffix);
      assert.deepStrictEqual([toolbar.opacity, toolbar.visibility, toolbar.width, toolbar['border-top-left-radius']], ['1', 'visible', '180px', '17px']);
      assert.strictEqual(toolbar['backdrop-filter'], native ? 'none' : `blur(24px) saturate(${theme === 'light' ? 1.45 : 1.4}) brightness(${theme === 'light' ? 1.02 : 1.04})`);
      const rows = await page.$$eval('#toolbar .tool', (els) => els.map((el) => [getComputedStyle(el).opacity, el.getBoundingClientRect().height > 30]));
      assert.deepStrictEqual(rows, Array(4).fill(['1', true]));
      await page.screenshot({ path: outputFile(`orb-toolbar-${suffix}.png`), clip: { x: 440, y: 300, width: 400, height: 300 }, omitBackground: native });

      await openSettings(page);
      const settings = await style(page, '#settingsPanel', null, ['background-color', 'color', 'width', 'opacity', 'z-index']);
      assert.deepStrictEqual(settings, { 'background-color': PALETTE[theme].panel, color: PALETTE[theme].fg, width: '576px', opacity: '1', 'z-index': '8' });
      // The tab glider sits on the active tab.
      const glider = await page.evaluate(() => {
        const tab = document.getElementById('tab-drawing');
        const pill = document.querySelector('.velto-tab-glider').getBoundingClientRect();
        const box = tab.getBoundingClientRect();
        return [Math.round(pill.left - box.left), Math.round(pill.width - box.width)];
      });
      assert.deepStrictEqual(glider, [0, 0]);
      const box = await page.locator('#settingsPanel').boundingBox();
      await page.screenshot({ path: outputFile(`settings-${suffix}.png`), clip: { x: box.x - 20, y: box.y - 20, width: box.width + 40, height: box.height + 40 }, omitBackground: native });
      assert.deepStrictEqual(errors, []);
      await context.close();
    }
  }
});

test('more contrast draws text-coloured borders and drops sheens and shadows', async () => {
  for (const theme of ['light', 'dark']) {
    const { page, context } = await openPage(chrome.browser, server.url, { init: storedAppearance(theme) });
    await mountSettingsControls(page);
    await emulateMedia(page, [{ name: 'prefers-contrast', value: 'more' }]);
    const fg = PALETTE[theme].fg;
    const border = (s) => style(page, s, null, ['border-top-width', 'border-top-style', 'border-top-color']);
    for (const selector of ['#toolbar', '#settingsPanel', '#hint', '#orb', '#recentPanel']) {
      assert.deepStrictEqual(Object.values(await border(selector)), ['2px', 'solid', fg], `${theme} ${selector}`);
    }
    assert.deepStrictEqual(Object.values(await border('#settingsClose')), ['2px', 'solid', fg]);
    // Chromium snaps the 1.5 px borders to whole pixels.
    for (const selector of ['.settings-card', '.settings-tabs', '#drawingPilotCode', '#saveFolderLabel']) {
      const [width, ...rest] = Object.values(await border(selector));
      assert.ok(['1px', '1.5px'].includes(width), `${selector} ${width}`);
      assert.deepStrictEqual(rest, ['solid', fg], selector);
    }
    assert.deepStrictEqual(Object.values(await border('#outputControl')), ['2px', 'solid', fg]);
    assert.strictEqual((await style(page, '.settings-card', null, ['background-color']))['background-color'], PALETTE[theme].solid);
    assert.strictEqual((await style(page, '#choose', null, ['font-weight']))['font-weight'], '700');
    for (const selector of ['#toolbar', '#settingsPanel', '#orb']) {
      assert.strictEqual((await style(page, selector, null, ['box-shadow']))['box-shadow'], 'none', selector);
      assert.strictEqual((await style(page, selector, '::before', ['display'])).display, 'none', `${selector} sheen`);
    }
    assert.strictEqual((await style(page, '#toolbar', '::after', ['display'])).display, 'none', 'rim');
    // The orb keeps its open shadow.
    await page.evaluate(() => document.getElementById('orb').setAttribute('aria-expanded', 'true'));
    assert.notStrictEqual((await style(page, '#orb', null, ['box-shadow']))['box-shadow'], 'none');
    await context.close();
  }
});

test('reduced transparency makes surfaces solid and inverts selected controls', async () => {
  for (const theme of ['light', 'dark']) {
    const { page, context } = await openPage(chrome.browser, server.url, { init: storedAppearance(theme) });
    await mountSettingsControls(page);
    const { fg, solid, panel } = PALETTE[theme];
    const paint = () => page.evaluate(() => {
      const bg = (sel, pseudo) => getComputedStyle(document.querySelector(sel), pseudo || null).backgroundColor;
      const filter = (sel) => getComputedStyle(document.querySelector(sel)).backdropFilter;
      return {
        toolbar: bg('#toolbar'), settings: bg('#settingsPanel'), orb: bg('#orb'), hint: bg('#hint'),
        toolbarFilter: filter('#toolbar'), button: bg('#settingsClose'),
        glider: bg('#outputControl .velto-kit-glider'), checkedLabel: getComputedStyle(document.querySelector('#outputControl input:checked + label')).color,
        onTrack: bg('#autoUpdateToggle .velto-kit-track'), onKnob: bg('#autoUpdateToggle .velto-kit-knob'),
        offKnob: bg('#desktop-startup .velto-kit-knob'), offTrack: bg('#desktop-startup .velto-kit-track'),
      };
    });
    const normal = await paint();
    assert.strictEqual(normal.toolbar, panel);
    assert.match(normal.toolbarFilter, /blur\(24px\)/);
    await emulateMedia(page, [{ name: 'prefers-reduced-transparency', value: 'reduce' }]);
    const reduced = await paint();
    assert.deepStrictEqual(reduced, {
      toolbar: solid, settings: solid, orb: solid, hint: solid, toolbarFilter: 'none', button: solid,
      glider: fg, checkedLabel: solid, onTrack: fg, onKnob: solid, offKnob: fg, offTrack: solid,
    }, theme);
    await context.close();
  }
});

test('below 540 px the settings window collapses to one column', async () => {
  const layout = async (width) => {
    const { page, context } = await openPage(chrome.browser, server.url, { viewport: { width, height: 800 } });
    await openSettings(page, 'app');
    const result = await page.evaluate(() => {
      const columns = (sel) => getComputedStyle(document.querySelector(sel)).gridTemplateColumns.split(' ').length;
      const content = getComputedStyle(document.querySelector('.settings-content'));
      const actions = getComputedStyle(document.querySelector('.settings-position-row .desktop-actions'));
      return {
        width: document.getElementById('settingsPanel').getBoundingClientRect().width,
        row: columns('#settingsGeneral .settings-row'),
        toggleRow: columns('#settingsGeneral .settings-toggle-row'),
        tabs: columns('.settings-tabs'),
        padding: [content.paddingTop, content.paddingLeft],
        actions: [actions.flexWrap, actions.justifyContent],
      };
    });
    await page.screenshot({ path: outputFile(`settings-${width}px.png`) });
    await context.close();
    return result;
  };
  assert.deepStrictEqual(await layout(500), {
    width: 476, row: 1, toggleRow: 1, tabs: 2, padding: ['16px', '16px'], actions: ['wrap', 'flex-start'],
  });
  assert.deepStrictEqual(await layout(800), {
    width: 576, row: 2, toggleRow: 2, tabs: 4, padding: ['15px', '18px'], actions: ['nowrap', 'flex-end'],
  });
});

test('the settings window keeps its height limits; the scroll cue is never shown', async () => {
  const cases = [
    [true, 1000, '640px'],
    [true, 600, '576px'],
    [false, 1000, '640px'],
    [false, 600, '532px'],
  ];
  for (const [native, height, expected] of cases) {
    const { page, context } = await openPage(chrome.browser, server.url, { native, viewport: { width: 1000, height } });
    const limits = await style(page, '#settingsPanel', null, ['max-height']);
    assert.strictEqual(limits['max-height'], expected, `native ${native}, ${height} px`);
    assert.strictEqual((await style(page, '#settingsScrollCue', null, ['display'])).display, 'none');
    await context.close();
  }
});

test('the release record carries the build version', async () => {
  const { page, context } = await openPage(chrome.browser, server.url);
  const release = await page.evaluate(() => ({ version: VeltoRelease.version, frozen: Object.isFrozen(VeltoRelease) }));
  assert.deepStrictEqual(release, { version: require('../../tools/release-info.js').readProjectVersion(), frozen: true });
  await context.close();
});

test('a status line in the saved state fades over 240 ms', async () => {
  const { page, context } = await openPage(chrome.browser, server.url);
  const fade = await page.evaluate(async () => {
    const line = document.getElementById('preferencesStatus');
    VeltoControls.setStatus(line, 'saved', 'Saved');
    const saved = getComputedStyle(line);
    const before = [saved.fontWeight, saved.transitionDuration];
    line.classList.add('is-fading');
    return [...before, getComputedStyle(line).opacity];
  });
  assert.deepStrictEqual(fade.slice(0, 2), ['600', '0.24s']);
  await settle(page);
  assert.strictEqual((await style(page, '#preferencesStatus', null, ['opacity'])).opacity, '0');
  await context.close();
});

test('the demonstration result card keeps its own fixed place and width, on screen', async () => {
  const { page, context } = await openPage(chrome.browser, server.url);
  await page.evaluate(() => { previewCard.show('bracket.png', 'both'); setStage('ready'); });
  await page.waitForFunction(() => result.classList.contains('show') && result.getAnimations().length === 0);
  const card = await page.evaluate(() => {
    const box = result.getBoundingClientRect();
    return { position: getComputedStyle(result).position, width: box.width, left: box.left, top: box.top, right: box.right, bottom: box.bottom };
  });
  assert.strictEqual(card.position, 'fixed');
  assert.strictEqual(card.width, 250);
  assert.ok(card.left >= 12 && card.top >= 12 && card.right <= 1280 - 12 && card.bottom <= 800 - 12, JSON.stringify(card));
  await page.screenshot({ path: outputFile('demo-result-card.png') });
  await context.close();
});
