'use strict';
// Panel placement beside the orb and the hit regions the page sends to the
// desktop program, in headless Chromium with the fake shell recording calls.
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const { serveDist, launchBrowser, openPage } = require('./harness.js');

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

// 1280 x 800: the orb rests at 613, 373 (55 x 55).
const ORB = { kind: 'circle', left: 613, top: 373, width: 55, height: 55, radius: 27.5 };

// The shared state the page start-up declares, set here in sloppy mode so
// that it lands in the start-up's own bindings when that script is present.
const DECLARE_STATE = `
  if (typeof nativeShell === 'undefined') nativeShell = VeltoNative.isNative;
  if (typeof nativeRegionFrame === 'undefined') nativeRegionFrame = 0;
  if (typeof nativeBackdropFrame === 'undefined') nativeBackdropFrame = 0;
  if (typeof nativeRegionRefreshPending === 'undefined') nativeRegionRefreshPending = false;
  if (typeof positionMessage === 'undefined') positionMessage = function () {};
  if (typeof stage === 'undefined') stage = 'idle';
`;

async function withPage(fn, options = { native: true }) {
  const { page, context, errors } = await openPage(chrome.browser, server.url, options);
  try {
    await page.evaluate(DECLARE_STATE);
    await fn(page);
    assert.deepStrictEqual(errors, []);
    if (options.native) {
      const captures = await page.evaluate(() => window.__VELTO_FAKE_SHELL__.calls.filter((c) => c.name === 'capture_region').length);
      assert.strictEqual(captures, 0, 'frosted surfaces never capture the screen');
      assert.strictEqual(await page.evaluate(() => document.querySelectorAll('.native-refraction-backdrop').length), 0);
    }
  } finally {
    await context.close();
  }
}

const setStage = (page, name) => page.evaluate(`stage = ${JSON.stringify(name)}`);

// Shows a surface with the classes and attributes the stage machine uses,
// and waits until its opening transitions have run (the page resends the
// regions when they end; a panel still fading in is not yet visible).
function show(page, what) {
  return page.evaluate(async (key) => {
    const byId = (id) => document.getElementById(id);
    const assistant = byId('assistant');
    if (key === 'toolbar') assistant.classList.add('open');
    else if (key === 'choosing') assistant.classList.add('choosing');
    else if (key === 'settings') byId('settingsPanel').classList.add('open');
    else if (key === 'ready') byId('result').classList.add('show');
    else if (key === 'hint') {
      byId('hint').textContent = 'Drop an image';
      byId('hint').classList.add('show');
    } else byId(key).hidden = false;
    await new Promise((resolve) => requestAnimationFrame(resolve));
    await Promise.all(document.getAnimations().filter((a) => a instanceof CSSTransition).map((a) => a.finished.catch(() => {})));
  }, what);
}

// Forgets the last sent list, runs `action` in the page, lets the next frames
// and the send run, and answers the lists sent meanwhile.
async function regionsAfter(page, action, arg) {
  await page.evaluate(() => {
    window.__VELTO_FAKE_SHELL__.calls.length = 0;
    VeltoNative.invalidateRegions();
  });
  await page.evaluate(action, arg);
  return page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    await new Promise((resolve) => setTimeout(resolve, 0));
    return window.__VELTO_FAKE_SHELL__.calls.filter((c) => c.name === 'set_hit_regions').map((c) => c.args.regions);
  });
}

const sync = () => syncNativeHitRegions();

test('the orb is a circle, each visible panel a round rectangle, hidden panels send nothing', async () => {
  const layout = (id) => {
    const el = document.getElementById(id);
    return { left: el.offsetLeft, top: el.offsetTop, width: el.offsetWidth, height: el.offsetHeight };
  };
  const cases = [
    // stage, surfaces shown, ids expected after the orb
    ['idle', [], []],
    ['recent', [], []], // Recent is still hidden
    ['toolbar', ['toolbar'], ['toolbar']],
    ['loading', ['loadingPanel'], ['loadingPanel']],
    ['ready', [], []], // the result card is not shown
    ['settings', ['settings'], ['settingsPanel']],
    ['idle', ['settings', 'hint'], ['settingsPanel', 'hint']],
    ['utility', ['utilityPanel', 'settings'], ['utilityPanel', 'settingsPanel']],
  ];
  for (const [stageName, shown, expected] of cases) {
    await withPage(async (page) => {
      await setStage(page, stageName);
      for (const what of shown) await show(page, what);
      await page.evaluate(() => positionPanels());
      const [sent, ...more] = await regionsAfter(page, sync);
      assert.deepStrictEqual(more, [], 'one list per frame');
      const label = `${stageName} with ${shown.join(', ') || 'nothing'} shown`;
      assert.deepStrictEqual(sent[0], ORB, label);
      assert.deepStrictEqual(sent.slice(1).map((r) => r.kind), expected.map(() => 'roundRect'), label);
      for (const [i, id] of expected.entries()) {
        const region = sent[i + 1];
        if (id === 'hint') {
          const box = await page.evaluate(() => document.getElementById('hint').getBoundingClientRect().toJSON());
          assert.deepStrictEqual([region.left, region.top, region.width, region.height], [box.left, box.top, box.width, box.height]);
          assert.strictEqual(region.radius, 999, 'the bubble\'s own corner radius');
        } else {
          const box = await page.evaluate(layout, id);
          assert.deepStrictEqual([region.left, region.top, region.width, region.height], [box.left, box.top, box.width, box.height], `${label}: ${id}`);
          assert.ok(region.radius > 0, `${label}: ${id} radius`);
        }
      }
    });
  }
});

test('the placed toolbar\'s region matches its place below the orb', async () => {
  await withPage(async (page) => {
    await setStage(page, 'toolbar');
    await show(page, 'toolbar');
    const [sent] = await regionsAfter(page, () => positionPanels(true));
    // Centred under the orb (550.5 rounded), 8 px below it.
    assert.deepStrictEqual(sent.slice(0, 1), [ORB]);
    assert.strictEqual(sent[1].left, 551);
    assert.strictEqual(sent[1].top, 373 + 55 + 8);
    assert.strictEqual(sent[1].width, 180);
  });
});

test('while the orb moves a region over the whole window leads the surfaces, then the usual list comes back', async () => {
  await withPage(async (page) => {
    await setStage(page, 'toolbar');
    await show(page, 'toolbar');
    const still = await regionsAfter(page, sync);
    const moving = await regionsAfter(page, () => {
      document.getElementById('orb').classList.add('moving');
      syncNativeHitRegions(true);
    });
    // The hit test stops at the first region: the window takes every event;
    // the surfaces after it stay what a desktop without a compositor shows.
    assert.deepStrictEqual(moving, [[{ kind: 'roundRect', left: 0, top: 0, width: 1280, height: 800, radius: 0 }, ...still[0]]]);
    // The refresh request is dropped with the drag's list, no refresh is queued.
    assert.deepStrictEqual(await page.evaluate(() => [nativeRegionRefreshPending, nativeBackdropFrame]), [false, 0]);
    const after = await regionsAfter(page, () => {
      document.getElementById('orb').classList.remove('moving');
      syncNativeHitRegions(true);
    });
    assert.strictEqual(after.length, 1);
    assert.deepStrictEqual(after[0].map((r) => r.kind), ['circle', 'roundRect']);
  });
});

test('requests within one frame make one build, and a refresh asked by any of them follows it', async () => {
  await withPage(async (page) => {
    const view = await page.evaluate(async () => {
      window.__VELTO_FAKE_SHELL__.calls.length = 0;
      VeltoNative.invalidateRegions();
      syncNativeHitRegions();
      const frame = nativeRegionFrame;
      syncNativeHitRegions(true);
      syncNativeHitRegions();
      const same = nativeRegionFrame === frame && frame !== 0;
      // Runs in the same frame, right after the build.
      const afterBuild = await new Promise((resolve) => requestAnimationFrame(() => {
        const queued = nativeBackdropFrame;
        queueNativeBackdropRefresh();
        resolve({ pending: nativeRegionRefreshPending, frame: nativeRegionFrame, queued: queued !== 0, again: nativeBackdropFrame === queued });
      }));
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      await new Promise((resolve) => setTimeout(resolve, 0));
      return {
        same,
        afterBuild,
        backdropFrame: nativeBackdropFrame,
        sends: window.__VELTO_FAKE_SHELL__.calls.filter((c) => c.name === 'set_hit_regions').length,
      };
    });
    assert.deepStrictEqual(view, {
      same: true,
      afterBuild: { pending: false, frame: 0, queued: true, again: true },
      backdropFrame: 0,
      sends: 1,
    });
  });
});

test('a panel opens upwards near the bottom edge, downwards near the top, and stays inside the page', async () => {
  // Orb container place, then the toolbar's inline style and data-side.
  const cases = [
    // Room above 705, below 800-12-780-8 = 0: anchored 8 px above the orb by its bottom edge.
    [{ left: 600, top: 725 }, { left: '538px', top: 'auto', bottom: '83px', maxHeight: '705px', side: 'above' }],
    // Room below 800-12-75-8 = 705.
    [{ left: 600, top: 20 }, { left: '538px', top: '83px', bottom: 'auto', maxHeight: '705px', side: 'below' }],
    // Near the right edge: capped at 1280-180-12; near the left edge: at least 12.
    [{ left: 1225, top: 100 }, { left: '1088px', top: '163px', bottom: 'auto', maxHeight: '625px', side: 'below' }],
    [{ left: 0, top: 100 }, { left: '12px', top: '163px', bottom: 'auto', maxHeight: '625px', side: 'below' }],
  ];
  await withPage(async (page) => {
    await setStage(page, 'toolbar');
    await show(page, 'toolbar');
    for (const [orbPlace, expected] of cases) {
      const [sent] = await regionsAfter(page, ({ left, top }) => {
        const assistant = document.getElementById('assistant');
        assistant.style.left = `${left}px`;
        assistant.style.top = `${top}px`;
        positionPanels(true);
      }, orbPlace);
      const placed = await page.evaluate(() => {
        const t = document.getElementById('toolbar');
        return { left: t.style.left, top: t.style.top, bottom: t.style.bottom, maxHeight: t.style.maxHeight, side: t.dataset.side, layoutBottom: t.offsetTop + t.offsetHeight };
      });
      const { layoutBottom, ...style } = placed;
      assert.deepStrictEqual(style, expected, JSON.stringify(orbPlace));
      const region = sent[1];
      if (expected.side === 'above') {
        assert.strictEqual(layoutBottom, orbPlace.top - 8, 'bottom edge 8 px above the orb');
        assert.strictEqual(region.top + region.height, orbPlace.top - 8, 'the region follows the placed panel');
      } else {
        assert.strictEqual(region.top, orbPlace.top + 55 + 8);
      }
    }
  });
});

test('the settings window and the idle stage are not moved; the regions are still rebuilt', async () => {
  await withPage(async (page) => {
    await show(page, 'settings');
    const panels = ['toolbar', 'choicePanel', 'settingsPanel', 'result', 'utilityPanel', 'recentPanel', 'loadingPanel'];
    const styles = () => page.evaluate((ids) => ids.map((id) => document.getElementById(id).getAttribute('style')), panels);
    const before = await styles();
    for (const name of ['settings', 'idle']) {
      await setStage(page, name);
      const sent = await regionsAfter(page, () => positionPanels(true));
      assert.strictEqual(sent.length, 1, name);
      assert.deepStrictEqual(sent[0].map((r) => r.kind), ['circle', 'roundRect'], name);
      assert.deepStrictEqual(await styles(), before, name);
    }
  });
});

test('outside the program nothing is sent and panels keep the demonstration desktop\'s taskbar free', async () => {
  await withPage(async (page) => {
    await setStage(page, 'toolbar');
    await show(page, 'toolbar');
    const view = await page.evaluate(async () => {
      const assistant = document.getElementById('assistant');
      assistant.style.left = '600px';
      assistant.style.top = '400px';
      positionPanels(true);
      queueNativeBackdropRefresh();
      const t = document.getElementById('toolbar');
      return { frames: [nativeRegionFrame, nativeBackdropFrame], pending: nativeRegionRefreshPending, maxHeight: t.style.maxHeight };
    });
    // Room below: 800 - 56 - 455 - 8.
    assert.deepStrictEqual(view, { frames: [0, 0], pending: false, maxHeight: '281px' });
  }, { native: false });
});

test('backdrop hooks keep every surface on frosted dark glass and drop stale layers', async () => {
  await withPage(async (page) => {
    const view = await page.evaluate(async () => {
      const orb = document.getElementById('orb');
      const plain = document.createElement('div');
      const frosted = document.createElement('div');
      frosted.className = 'velto-frosted';
      updateNativeTone(frosted);
      updateNativeTone(plain);
      updateNativeTone(null);
      refreshMovingBackdrop(orb);
      // A stale tint timer and backdrop layer on the orb are dropped by the refresh.
      window.panelTintTimers = new WeakMap();
      let fired = false;
      panelTintTimers.set(orb, setTimeout(() => { fired = true; }, 30));
      const layer = document.createElement('div');
      layer.className = 'native-refraction-backdrop';
      orb.appendChild(layer);
      queueNativeBackdropRefresh();
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      await new Promise((resolve) => setTimeout(resolve, 60));
      return { frosted: frosted.className, plain: plain.className, fired, timer: panelTintTimers.has(orb) };
    });
    assert.deepStrictEqual(view, { frosted: 'velto-frosted dark-glass', plain: '', fired: false, timer: false });
  });
});
