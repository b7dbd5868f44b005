'use strict';
// The stage machine in headless Chromium: which panels each stage opens and
// closes, the navigation epoch, the floating panels' animations and the
// hint bubble.
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const { wiringSuite, wiredPage, frames, settle } = require('./wiring-support.js');

const env = wiringSuite({ before, after });

// Everything a stage decides, read at once after the switch.
const readStage = () => {
  const a = document.getElementById('assistant');
  const docked = (id) => [document.getElementById(id).getAttribute('aria-hidden'), document.getElementById(id).inert];
  const floating = (id) => {
    const el = document.getElementById(id);
    return el.hidden ? 'hidden' : el.classList.contains('is-leaving') ? 'leaving' : 'open';
  };
  return {
    classes: ['open', 'choosing', 'settings-open'].filter((c) => a.classList.contains(c)),
    dataStage: a.dataset.stage,
    toolbar: docked('toolbar'),
    chooser: docked('choicePanel'),
    settings: [...docked('settingsPanel'), document.getElementById('settingsPanel').classList.contains('open')],
    recent: floating('recentPanel'),
    loading: floating('loadingPanel'),
    utility: floating('utilityPanel'),
    result: document.getElementById('result').classList.contains('show'),
    expanded: document.getElementById('orb').getAttribute('aria-expanded'),
    label: document.getElementById('orb').getAttribute('aria-label'),
  };
};

const CLOSED = ['true', true];
const OPEN = ['false', false];
const IDLE_LABEL = 'Choose image; right-click for menu or drop an image here';

test('each stage opens its own panel and closes every other one', async () => {
  const w = await wiredPage(env);
  const expected = {
    toolbar: { classes: ['open'], toolbar: OPEN, expanded: 'true', label: 'Close Velto panel' },
    choosing: { classes: ['choosing'], chooser: OPEN, expanded: 'true', label: 'Close Velto panel' },
    settings: { classes: ['settings-open'], settings: [...OPEN, true], expanded: 'true', label: 'Close Velto panel' },
    recent: { recent: 'open', expanded: 'true', label: 'Close Velto panel' },
    loading: { loading: 'open', label: 'Velto is preparing a drawing' },
    utility: { utility: 'open', label: 'Close Velto panel' },
    ready: { result: true, label: 'Close Velto panel' },
    idle: { label: IDLE_LABEL },
  };
  const base = {
    classes: [], toolbar: CLOSED, chooser: CLOSED, settings: [...CLOSED, false], recent: 'hidden', loading: 'hidden',
    utility: 'hidden', result: false, expanded: 'false',
  };
  let epoch = 0;
  for (const [next, differences] of Object.entries(expected)) {
    // Start each switch from a page at rest in `idle`.
    await w.page.evaluate(() => setStage('idle'));
    await settle(w.page);
    await w.clearCalls();
    const seen = await w.page.evaluate(([s, read]) => {
      setStage(s);
      return { view: (0, eval)(`(${read})`)(), epoch: navigationEpoch, stage };
    }, [next, readStage.toString()]);
    epoch += 2;
    assert.deepStrictEqual(seen.view, { ...base, dataStage: next, ...differences }, next);
    assert.deepStrictEqual([seen.stage, seen.epoch], [next, epoch]);
    await frames(w.page, 2);
    // A floating panel is placed as it opens, and every stage's panel on the next frame
    // (a panel that changed size is placed again by the resize observer).
    const placements = await w.calls('positionPanels');
    if (['recent', 'loading', 'utility'].includes(next)) assert.deepStrictEqual(placements[0], ['positionPanels', false], next);
    assert.ok(placements.some(([, refresh]) => refresh), `${next}: placed with a backdrop refresh`);
  }
  // The floating panels fade out, then hide; the leaving one takes no pointer.
  await w.page.evaluate(() => setStage('recent'));
  await settle(w.page);
  const leaving = await w.page.evaluate(() => {
    setStage('idle');
    const panel = document.getElementById('recentPanel');
    return [panel.classList.contains('is-leaving'), panel.inert, getComputedStyle(panel).pointerEvents];
  });
  assert.deepStrictEqual(leaving, [true, true, 'none']);
  await settle(w.page);
  assert.deepStrictEqual(await w.page.evaluate(() => [recentPanel.hidden, recentPanel.classList.contains('is-leaving')]), [true, false]);
  await w.close();
});

test('the same stage twice bumps the epoch but replays nothing and keeps the focus', async () => {
  const w = await wiredPage(env);
  await w.page.evaluate(() => setStage('recent'));
  await settle(w.page);
  const again = await w.page.evaluate(() => {
    document.getElementById('recentClose').focus();
    const before = navigationEpoch;
    setStage('recent');
    return {
      bump: navigationEpoch - before,
      animations: recentPanel.getAnimations().length,
      focus: document.activeElement.id,
      open: !recentPanel.hidden,
    };
  });
  assert.deepStrictEqual(again, { bump: 1, animations: 0, focus: 'recentClose', open: true });
  await w.close();
});

test('a panel reopened while it closes plays its opening again; closing twice keeps one fade', async () => {
  const w = await wiredPage(env);
  await w.page.evaluate(() => setStage('recent'));
  await settle(w.page);
  // One task throughout: a busy machine could end the fade between calls.
  const reopened = await w.page.evaluate(() => {
    setStage('idle');
    const fade = recentPanel.getAnimations()[0];
    setStage('idle');
    const same = recentPanel.getAnimations().length === 1 && recentPanel.getAnimations()[0] === fade;
    // 100 ms into the 260 ms fade, whatever the machine's speed.
    fade.currentTime = 100;
    setStage('recent');
    const running = recentPanel.getAnimations();
    return {
      same,
      leaving: recentPanel.classList.contains('is-leaving'),
      hidden: recentPanel.hidden,
      count: running.length,
      from: running[0].effect.getKeyframes()[0].opacity,
      duration: running[0].effect.getTiming().duration,
    };
  });
  assert.deepStrictEqual(reopened, { same: true, leaving: false, hidden: false, count: 1, from: '0', duration: 260 });
  // The cancelled fade's late end does not hide the panel: the opening
  // ends after the fade would have.
  await settle(w.page);
  assert.deepStrictEqual(await w.page.evaluate(() => [recentPanel.hidden, recentPanel.classList.contains('is-leaving')]), [false, false]);
  // Closing a hidden panel only makes it inert.
  const hiddenClose = await w.page.evaluate(() => {
    loadingPanel.inert = false;
    setFloatingPanelOpen(loadingPanel, false);
    return [loadingPanel.hidden, loadingPanel.inert, loadingPanel.getAnimations().length];
  });
  assert.deepStrictEqual(hiddenClose, [true, true, 0]);
  await w.close();
});

test('the dialog waits 90 ms for a leaving loading panel; its preview is cleared once it has hidden', async () => {
  const w = await wiredPage(env);
  // Read in the same task as the switch: a busy machine may finish the
  // opening before a later call could see it.
  const openDelay = () => w.page.evaluate(() => {
    setStage('utility');
    return utilityPanel.getAnimations()[0].effect.getTiming().delay;
  });
  await w.page.evaluate(() => setStage('loading'));
  await settle(w.page);
  assert.strictEqual(await openDelay(), 90, 'straight from loading');

  await w.page.evaluate(() => setStage('idle'));
  await settle(w.page);
  assert.strictEqual(await openDelay(), 0, 'from idle');

  // Within the loading panel's fade, after another switch, the dialog still waits.
  await w.page.evaluate(() => setStage('loading'));
  await settle(w.page);
  const during = await w.page.evaluate(() => {
    setStage('idle');
    // 100 ms into the loading panel's 260 ms fade, whatever the machine's speed.
    loadingPanel.getAnimations().find((a) => a.effect.getTiming().duration === 260).currentTime = 100;
    const leaving = loadingPanel.classList.contains('is-leaving');
    setStage('utility');
    return [leaving, utilityPanel.getAnimations()[0].effect.getTiming().delay];
  });
  assert.deepStrictEqual(during, [true, 90], 'the loading panel was still fading; the dialog waits');

  await settle(w.page);
  const atSwitch = await w.page.evaluate(() => {
    window.clears = [];
    window.VeltoOutputPreview = { clear: () => window.clears.push(utilityPanel.hidden) };
    setStage('idle');
    return window.clears.length;
  });
  // Once the fade has hidden the panel, and two frames later for a late call.
  await w.page.waitForFunction(() => utilityPanel.hidden, null, { timeout: 30000 });
  await frames(w.page, 2);
  const cleared = { atSwitch, later: await w.page.evaluate(() => window.clears) };
  assert.deepStrictEqual(cleared, { atSwitch: 0, later: [true] });
  await w.close();
});

// Without a compositor the window shows only what the page paints at least
// half opaque, so a fading panel would show its text without its glass:
// with the shell's mark on the root, every panel opens with its movement
// alone, wholly opaque at each step, and closes at once. Without the mark
// the same openings fade in.
test('without a compositor every panel opens with its movement alone, never translucent, and closes at once', async () => {
  const w = await wiredPage(env);
  const PANELS = {
    toolbar: 'toolbar', choosing: 'choicePanel', settings: 'settingsPanel', recent: 'recentPanel',
    loading: 'loadingPanel', utility: 'utilityPanel', ready: 'result',
  };
  // The panel's look at steps of its opening (set on each running
  // animation, whatever the machine's speed), then whether it has gone the
  // moment the stage moves on.
  const openAndClose = ([next, id]) => {
    const panel = document.getElementById(id);
    setStage(next);
    const running = panel.getAnimations();
    const looks = [0, 0.3, 0.6, 0.9].map((at) => {
      for (const animation of running) {
        const timing = animation.effect.getComputedTiming();
        animation.currentTime = (timing.delay || 0) + at * timing.duration;
      }
      const style = getComputedStyle(panel);
      return [style.opacity, style.visibility, style.display !== 'none'];
    });
    const moving = running.some((animation) => animation.effect.getKeyframes ?
      animation.effect.getKeyframes().some((frame) => frame.transform) : true);
    for (const animation of running) animation.finish();
    setStage('idle');
    const style = getComputedStyle(panel);
    return { looks, moving, gone: panel.hidden || style.visibility === 'hidden' || style.display === 'none' };
  };
  for (const marked of [true, false]) {
    await w.page.evaluate((on) => document.documentElement.classList.toggle('velto-no-compositor', on), marked);
    for (const [next, id] of Object.entries(PANELS)) {
      await w.page.evaluate(() => setStage('idle'));
      await settle(w.page);
      const seen = await w.page.evaluate(openAndClose, [next, id]);
      if (marked) {
        assert.deepStrictEqual(seen, { looks: Array(4).fill(['1', 'visible', true]), moving: true, gone: true }, next);
      } else {
        assert.strictEqual(seen.looks[0][0], '0', `${next} fades in`);
        assert.strictEqual(seen.gone, false, `${next} fades out`);
      }
    }
  }
  // The hint bubble likewise.
  await w.page.evaluate(() => document.documentElement.classList.add('velto-no-compositor'));
  await settle(w.page);
  const hint = await w.page.evaluate(() => {
    const bubble = document.getElementById('hint');
    message('Saved');
    const style = getComputedStyle(bubble);
    const shown = [style.opacity, style.visibility];
    bubble.classList.remove('show');
    return { shown, gone: getComputedStyle(bubble).visibility };
  });
  assert.deepStrictEqual(hint, { shown: ['1', 'visible'], gone: 'hidden' });
  await w.close();
});

test('drop feedback labels the orb and never turns on while loading', async () => {
  const w = await wiredPage(env);
  const label = (active) => w.page.evaluate((on) => {
    setDropFeedback(on);
    return [orb.classList.contains('dragging'), orb.getAttribute('aria-label')];
  }, active);
  await w.page.evaluate(() => setStage('choosing'));
  assert.deepStrictEqual(await label(true), [true, 'Drop image on Velto']);
  assert.deepStrictEqual(await label(false), [false, 'Close output choice']);
  await w.page.evaluate(() => setStage('settings'));
  assert.deepStrictEqual(await label(false), [false, 'Close settings']);
  await w.page.evaluate(() => { setStage('idle'); setDropFeedback(true); setStage('loading'); });
  assert.deepStrictEqual(await w.page.evaluate(() => [orb.classList.contains('dragging'), imageDragDepth]), [false, 0]);
  assert.deepStrictEqual(await label(true), [false, 'Velto is preparing a drawing']);
  await w.close();
});

test('the hint bubble sits above the orb, moves off an open panel and keeps 8 px from the edges', async () => {
  const w = await wiredPage(env);
  const place = () => w.page.evaluate(() => {
    const box = hint.getBoundingClientRect();
    const o = orb.getBoundingClientRect();
    return { left: Math.round(box.left), top: Math.round(box.top), bottom: Math.round(box.bottom), orbTop: o.top, orbBottom: o.bottom };
  });
  await w.page.evaluate(() => message('Finish or cancel first'));
  await settle(w.page);
  let at = await place();
  assert.strictEqual(at.bottom, at.orbTop - 10, 'above the orb');
  assert.strictEqual(await w.page.evaluate(() => hint.textContent), 'Finish or cancel first');

  // Orb at the top: below it; an open panel there pushes it below the panel.
  await w.page.evaluate(() => {
    assistant.style.top = '4px';
    setStage('recent');
    recentPanel.style.left = `${orb.getBoundingClientRect().left - 60}px`;
    recentPanel.style.top = `${orb.getBoundingClientRect().bottom + 8}px`;
    message('Second');
  });
  await settle(w.page);
  at = await place();
  const panelBottom = await w.page.evaluate(() => recentPanel.offsetTop + recentPanel.offsetHeight);
  assert.strictEqual(at.top, Math.round(panelBottom + 10), 'below the panel');

  // A page too small for the bubble: 8 px from the top and left edges.
  await w.page.setViewportSize({ width: 40, height: 20 });
  await w.page.evaluate(() => { setStage('idle'); message('A long notice that cannot fit'); });
  at = await place();
  assert.deepStrictEqual([at.left, at.top], [8, 8]);
  await w.close();
});

test('two notices in a row with the orb at the right edge: the second keeps its own width and 8 px to the edge', async () => {
  const w = await wiredPage(env);
  const NOTICE = 'Minor issue recorded · still working';
  // Layout sizes and place, which the bubble's fade-in transform does not change.
  const bubble = () => w.page.evaluate(() => ({
    width: hint.offsetWidth, height: hint.offsetHeight, left: parseFloat(hint.style.left), pageWidth: window.innerWidth,
  }));
  await w.page.evaluate((text) => message(text), NOTICE);
  const alone = await bubble();
  await w.page.evaluate(() => {
    assistant.style.left = `${window.innerWidth - 63}px`;
    message('Cancelled');
  });
  const first = await bubble();
  assert.strictEqual(first.left + first.width, first.pageWidth - 8, 'the first notice keeps 8 px to the edge');
  await w.page.evaluate((text) => message(text), NOTICE);
  const second = await bubble();
  assert.deepStrictEqual([second.width, second.height], [alone.width, alone.height], 'not squeezed by the first one\'s place');
  assert.strictEqual(second.left + second.width, second.pageWidth - 8);
  await w.close();
});
