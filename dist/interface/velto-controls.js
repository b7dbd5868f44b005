// Glass control kit: segmented choice control, output chooser, tab list with
// its sliding glider, status lines, panel placement and the preview card.
// Touches nothing at load; each mount keeps its state in its own closure.
(function (root) {
  'use strict';

  const SVG_NS = 'http://www.w3.org/2000/svg';
  const OUTPUT_MODES = ['3d', '2d', 'both'];
  const OUTPUT_LABELS = { '3d': '3D model', '2d': '2D drawing', both: 'Both' };
  const GLASS_ICON_BUTTON = 'velto-button velto-glass velto-button--draft velto-button--compact ' +
    'velto-button--content-size velto-icon-button';
  const STATUS_FADE_MS = 1700;
  const STATUS_CLEAR_MS = 2000;

  // The glass runtime loads last; calls into it are skipped until it exists.
  function runtime(member) {
    const ui = root.VeltoUI;
    return ui && typeof ui[member] === 'function' ? ui[member].bind(ui) : null;
  }

  function callRuntime(member, element) {
    const fn = runtime(member);
    if (fn) fn(element);
  }

  function viewOf(element) {
    return (element && element.ownerDocument && element.ownerDocument.defaultView) || root;
  }

  function make(doc, tag, className, text) {
    const el = doc.createElement(tag);
    if (className) el.className = className;
    if (text != null) el.textContent = text;
    return el;
  }

  function svgIcon(doc, size, viewBox, paths, strokeWidth) {
    const svg = doc.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('width', String(size));
    svg.setAttribute('height', String(size));
    svg.setAttribute('viewBox', viewBox);
    svg.setAttribute('fill', 'none');
    svg.setAttribute('stroke', 'currentColor');
    svg.setAttribute('stroke-width', String(strokeWidth));
    svg.setAttribute('stroke-linecap', 'round');
    svg.setAttribute('stroke-linejoin', 'round');
    svg.setAttribute('aria-hidden', 'true');
    svg.setAttribute('focusable', 'false');
    for (const d of paths) {
      const path = doc.createElementNS(SVG_NS, 'path');
      path.setAttribute('d', d);
      svg.appendChild(path);
    }
    return svg;
  }

  function crossIcon(doc) {
    return svgIcon(doc, 16, '0 0 16 16', ['M4 4l8 8', 'M12 4l-8 8'], 1.6);
  }

  function glassIconButton(doc, label, extraClass) {
    const button = make(doc, 'button', GLASS_ICON_BUTTON + (extraClass ? ' ' + extraClass : ''));
    button.type = 'button';
    button.setAttribute('data-optics-surface', '');
    button.setAttribute('aria-label', label);
    button.title = label;
    button.appendChild(crossIcon(doc));
    return button;
  }

  // ---- Segmented choice control -------------------------------------------

  function mountChoiceControl(host, options) {
    const o = options || {};
    const doc = host.ownerDocument;
    const list = Array.isArray(o.options) ? o.options : [];
    const disabled = new Set(o.disabled || []);
    const groupName = `${host.id || ''}-${o.name || ''}`;
    const onChange = typeof o.onChange === 'function' ? o.onChange : null;

    host.classList.add('velto-segmented--kit', 'velto-quality-control');
    host.style.setProperty('--segment-count', String(list.length));
    const glider = make(doc, 'span', 'velto-kit-glider velto-kit-lens');
    glider.setAttribute('aria-hidden', 'true');

    const inputs = [];
    list.forEach((option) => {
      const input = doc.createElement('input');
      input.type = 'radio';
      input.name = groupName;
      input.id = `${groupName}-${option.key}`;
      input.value = option.key;
      input.checked = option.key === o.value;
      const label = make(doc, 'label', null, option.label);
      label.htmlFor = input.id;
      if (disabled.has(option.key)) {
        input.disabled = true;
        input.setAttribute('aria-description', 'Not available yet');
        label.title = `${option.label} is not available yet`;
      }
      input.addEventListener('change', () => {
        if (!input.checked) return;
        placeGlider(option.key);
        if (onChange) onChange(option.key);
      });
      host.appendChild(input);
      host.appendChild(label);
      inputs.push(input);
    });
    host.appendChild(glider);

    function placeGlider(key) {
      const index = Math.max(0, list.findIndex((option) => option.key === key));
      glider.style.transform = `translateX(${index * 100}%)`;
    }
    placeGlider(o.value);

    return {
      setValue(key) {
        const input = inputs.find((item) => item.value === key);
        if (!input) return;
        input.checked = true;
        placeGlider(key);
      },
      focus() {
        const target = inputs.find((item) => item.checked) || inputs[0];
        if (target) target.focus();
      },
    };
  }

  // ---- Output chooser -----------------------------------------------------

  function mountOutputChooser(host, options) {
    const o = options || {};
    const doc = host.ownerDocument;
    const content = make(doc, 'div', 'velto-window-content velto-choice-content');
    const head = make(doc, 'div', 'velto-choice-head');
    const heading = make(doc, 'div', 'velto-choice-heading');
    heading.appendChild(make(doc, 'span', 'velto-choice-title', 'Choose output'));
    const fileLine = make(doc, 'span', 'velto-choice-file');
    heading.appendChild(fileLine);
    const cancel = glassIconButton(doc, 'Cancel', 'velto-choice-cancel');
    head.appendChild(heading);
    head.appendChild(cancel);
    content.appendChild(head);

    const buttons = OUTPUT_MODES.map((mode) => {
      const label = mode === '3d' && o.experimental3D ? '3D model (experimental)' : OUTPUT_LABELS[mode];
      const button = make(doc, 'button', 'velto-toolbar-action velto-choice-option', label);
      button.type = 'button';
      button.dataset.mode = mode;
      button.addEventListener('click', () => {
        if (typeof o.onChoose === 'function') o.onChoose(mode);
      });
      content.appendChild(button);
      return button;
    });
    cancel.addEventListener('click', () => {
      if (typeof o.onCancel === 'function') o.onCancel();
    });
    host.replaceChildren(content);
    callRuntime('decorate', cancel);

    function setFile(name) {
      const text = name == null ? '' : String(name);
      fileLine.textContent = text;
      fileLine.title = text;
    }
    setFile(o.fileName || '');

    return {
      setFile,
      focus() { buttons[0].focus(); },
    };
  }

  // ---- Tab list -----------------------------------------------------------

  function tabKey(tab) {
    return tab.dataset.tab || tab.dataset.settingsTab || tab.id || '';
  }

  function mountTabs(list, options) {
    const o = options || {};
    const doc = list.ownerDocument;
    const win = viewOf(list);
    const tabs = Array.from(list.querySelectorAll('[role="tab"]'));
    const owners = new Map();
    const panels = [];
    for (const tab of tabs) {
      const panel = tab.getAttribute('aria-controls') ? doc.getElementById(tab.getAttribute('aria-controls')) : null;
      if (panel) {
        panels.push(panel);
        owners.set(panel, tab);
      }
    }
    list.classList.add('has-tab-glider');
    list.style.setProperty('--tab-count', String(Math.max(1, tabs.length)));
    let glider = Array.from(list.children).find((child) => child.classList.contains('velto-tab-glider'));
    if (!glider) {
      glider = make(doc, 'span', 'velto-tab-glider');
      glider.setAttribute('aria-hidden', 'true');
      glider.appendChild(make(doc, 'span', 'velto-tab-glider-pill'));
      list.insertBefore(glider, list.firstChild);
    }

    const marked = tabs.find((tab) => tab.classList.contains('is-active') || tab.getAttribute('aria-selected') === 'true');
    let active = marked ? tabKey(marked) : (o.defaultTab || (tabs[0] ? tabKey(tabs[0]) : ''));
    const spring = createSpring(glider, win);
    const panelAnimations = new Map();

    function tabFor(key) {
      return tabs.find((tab) => tabKey(tab) === key);
    }

    function select(id, selectOptions) {
      const so = selectOptions || {};
      if (!tabs.length) return '';
      const wanted = id === undefined ? active : id;
      const key = tabFor(wanted) ? wanted : tabKey(tabs[0]);
      const previous = active;
      active = key;
      const activeTab = tabFor(key);
      for (const tab of tabs) {
        const on = tab === activeTab;
        tab.classList.toggle('is-active', on);
        tab.setAttribute('aria-selected', on ? 'true' : 'false');
        tab.tabIndex = on ? 0 : -1;
      }
      if (so.focusTab) activeTab.focus();
      let leaving = null;
      let entering = null;
      for (const panel of panels) {
        const on = owners.get(panel) === activeTab;
        if (!on && owners.get(panel) === tabFor(previous)) leaving = panel;
        if (on) entering = panel;
        panel.classList.toggle('is-active', on);
        panel.inert = !on;
      }
      if (so.silent) {
        for (const panel of panels) cancelPanel(panel);
      } else if (previous !== key) {
        crossFade(leaving, entering);
      }
      spring.place(activeTab, Boolean(so.silent) && !spring.state.initialized);
      if (!so.silent && typeof o.onSelect === 'function') o.onSelect(key, { focusTab: Boolean(so.focusTab) });
      return key;
    }

    // A cancelled fade-out no longer settles itself: undo its leaving marks here.
    function cancelPanel(panel) {
      const running = panelAnimations.get(panel);
      if (!running) return;
      panelAnimations.delete(panel);
      running.cancel();
      panel.classList.remove('is-leaving');
      panel.style.marginTop = '';
    }

    function crossFade(leaving, entering) {
      if (!entering || typeof entering.animate !== 'function') return;
      for (const panel of panels) {
        if (panel !== leaving && panel !== entering) cancelPanel(panel);
      }
      if (leaving) fadeOut(leaving);
      cancelPanel(entering);
      const enter = entering.animate([
        { opacity: 0, transform: 'scale(1.012)', filter: 'blur(3px)' },
        { opacity: 1, transform: 'scale(1)', filter: 'blur(0px)' },
      ], { duration: 200, delay: 0, easing: 'cubic-bezier(0.25, 0.9, 0.3, 1)', fill: 'backwards' });
      panelAnimations.set(entering, enter);
      const forget = () => { if (panelAnimations.get(entering) === enter) panelAnimations.delete(entering); };
      enter.addEventListener('finish', forget);
      enter.addEventListener('cancel', forget);
    }

    // The leaving panel fades from what is on screen now, even mid-animation.
    function fadeOut(panel) {
      const style = win.getComputedStyle(panel);
      const from = {
        opacity: style.opacity === '' ? '1' : style.opacity,
        transform: !style.transform || style.transform === 'none' ? 'scale(1)' : style.transform,
        filter: !style.filter || style.filter === 'none' ? 'blur(0px)' : style.filter,
      };
      cancelPanel(panel);
      panel.classList.add('is-leaving');
      const scroller = panel.closest('.settings-pages, .velto-pages') || panel.parentElement;
      if (scroller && scroller.scrollTop > 0) panel.style.marginTop = `${-scroller.scrollTop}px`;
      const leave = panel.animate([from, { opacity: 0, transform: 'scale(0.985)', filter: 'blur(3px)' }],
        { duration: 100, easing: 'cubic-bezier(0.32, 0, 0.67, 1)' });
      panelAnimations.set(panel, leave);
      const settle = () => {
        if (panelAnimations.get(panel) !== leave) return;
        panelAnimations.delete(panel);
        panel.classList.remove('is-leaving');
        panel.style.marginTop = '';
      };
      leave.addEventListener('finish', settle);
      leave.addEventListener('cancel', settle);
    }

    list.addEventListener('click', (event) => {
      const tab = event.target.closest('[role="tab"]');
      if (tab && tabs.includes(tab)) select(tabKey(tab), { focusTab: true });
    });
    list.addEventListener('keydown', (event) => {
      const tab = event.target.closest('[role="tab"]');
      const index = tabs.indexOf(tab);
      if (index < 0) return;
      const moves = {
        ArrowRight: (index + 1) % tabs.length,
        ArrowLeft: (index - 1 + tabs.length) % tabs.length,
        Home: 0,
        End: tabs.length - 1,
      };
      if (!(event.key in moves)) return;
      event.preventDefault();
      select(tabKey(tabs[moves[event.key]]), { focusTab: true });
    });
    list.addEventListener('pointerdown', (event) => {
      const tab = event.target.closest('[role="tab"]');
      if (event.button !== 0 || !tab || !tabs.includes(tab)) return;
      list.classList.add('is-pressed');
      if (doc.activeElement !== tab) tab.focus({ preventScroll: true });
      const pointerId = event.pointerId;
      const release = (up) => {
        if (up.pointerId !== pointerId) return;
        win.removeEventListener('pointerup', release);
        win.removeEventListener('pointercancel', release);
        list.classList.remove('is-pressed');
        spring.place(tabFor(active), false);
      };
      win.addEventListener('pointerup', release);
      win.addEventListener('pointercancel', release);
    });
    if (typeof win.ResizeObserver === 'function') {
      new win.ResizeObserver(() => spring.place(tabFor(active), !spring.state.raf)).observe(list);
    }
    if (typeof win.requestAnimationFrame === 'function') {
      win.requestAnimationFrame(() => spring.place(tabFor(active), true));
    }

    return {
      select,
      getActive: () => active,
      tabs,
      panels,
    };
  }

  // Damped spring that slides the glider onto the active tab.
  function createSpring(glider, win) {
    const state = {
      initialized: false, x: 0, y: 0, w: 0, h: 0, vx: 0, vy: 0,
      tx: 0, ty: 0, tw: 0, th: 0, lastTime: 0, raf: 0,
    };
    const now = () => (win.performance && typeof win.performance.now === 'function' ? win.performance.now() : Date.now());

    function paint() {
      glider.style.width = `${state.w}px`;
      glider.style.height = `${state.h}px`;
      glider.style.transform = `translate3d(${state.x}px, ${state.y}px, 0)`;
    }

    function stop() {
      if (state.raf && typeof win.cancelAnimationFrame === 'function') win.cancelAnimationFrame(state.raf);
      state.raf = 0;
    }

    function snap() {
      state.x = state.tx; state.y = state.ty; state.w = state.tw; state.h = state.th;
      state.vx = 0; state.vy = 0;
      stop();
      paint();
    }

    function frame(time) {
      state.raf = 0;
      const dt = state.lastTime ? Math.min(0.032, Math.max(0.001, (time - state.lastTime) / 1000)) : 1 / 60;
      state.lastTime = time;
      const ax = (state.tx - state.x) * 500 - state.vx * 36;
      const ay = (state.ty - state.y) * 500 - state.vy * 36;
      state.vx += ax * dt; state.vy += ay * dt;
      state.x += state.vx * dt; state.y += state.vy * dt;
      const ease = 1 - Math.exp(-26 * dt);
      state.w += (state.tw - state.w) * ease;
      state.h += (state.th - state.h) * ease;
      const settled = Math.abs(state.tx - state.x) < 0.25 && Math.abs(state.ty - state.y) < 0.25 &&
        Math.abs(state.vx) < 0.8 && Math.abs(state.vy) < 0.8 &&
        Math.abs(state.tw - state.w) < 0.25 && Math.abs(state.th - state.h) < 0.25;
      if (settled) { snap(); return; }
      paint();
      state.raf = win.requestAnimationFrame(frame);
    }

    function place(tab, immediate) {
      if (!tab || !tab.offsetWidth) return;
      state.tx = tab.offsetLeft; state.ty = tab.offsetTop;
      state.tw = tab.offsetWidth; state.th = tab.offsetHeight;
      if (!state.initialized || immediate || typeof win.requestAnimationFrame !== 'function') {
        state.initialized = true;
        snap();
        return;
      }
      if (!state.raf) {
        state.lastTime = now();
        state.raf = win.requestAnimationFrame(frame);
      }
    }

    return { place, state };
  }

  // ---- Status line --------------------------------------------------------

  const statusTimers = new WeakMap();

  function clearStatusTimers(el) {
    const timers = statusTimers.get(el);
    if (!timers) return;
    clearTimeout(timers.fade);
    clearTimeout(timers.clear);
    statusTimers.delete(el);
  }

  function setStatus(el, state, text) {
    if (!el) return;
    clearStatusTimers(el);
    el.classList.remove('is-fading');
    el.textContent = text == null ? '' : String(text);
    if (state) el.setAttribute('data-state', state);
    else el.removeAttribute('data-state');
    if (state !== 'saved') return;
    const timers = {
      fade: setTimeout(() => el.classList.add('is-fading'), STATUS_FADE_MS),
      clear: setTimeout(() => {
        statusTimers.delete(el);
        if (el.getAttribute('data-state') !== 'saved') return;
        el.textContent = '';
        el.removeAttribute('data-state');
        el.classList.remove('is-fading');
      }, STATUS_CLEAR_MS),
    };
    statusTimers.set(el, timers);
  }

  // ---- Panel placement ----------------------------------------------------

  function panelPosition(anchor, panel, viewport) {
    const margin = 12;
    const gap = 8;
    const inset = Number.isFinite(viewport.bottomInset) ? viewport.bottomInset : 56;
    const usableBottom = Math.max(margin, viewport.height - inset);
    const below = usableBottom - anchor.bottom - gap;
    const above = anchor.top - gap - margin;
    const up = panel.height > below && above > below;
    const room = Math.max(0, up ? above : below);
    const height = Math.min(panel.height, room);
    const width = Math.min(panel.width, Math.max(0, viewport.width - 2 * margin));
    let left = anchor.left + (anchor.width - width) / 2;
    left = Math.min(left, viewport.width - width - margin);
    left = Math.max(left, margin);
    const top = up ? anchor.top - gap - height : anchor.bottom + gap;
    return { left, top, maxHeight: room, up };
  }

  // ---- Preview card -------------------------------------------------------

  function previewTile(doc, kind, label, paths) {
    const tile = make(doc, 'div', `preview preview-${kind}`);
    tile.appendChild(svgIcon(doc, 36, '0 0 36 36', paths, 1.5));
    tile.appendChild(make(doc, 'span', null, label));
    return tile;
  }

  function mountPreviewCard(host, onClose) {
    const doc = host.ownerDocument;
    host.classList.add('velto-preview-card');
    const head = make(doc, 'div', 'result-head');
    const title = make(doc, 'strong', 'result-title');
    const close = glassIconButton(doc, 'Close');
    head.appendChild(title);
    head.appendChild(close);
    const previews = make(doc, 'div', 'result-previews');
    previews.appendChild(previewTile(doc, '3d', '3D model',
      ['M18 5l11 6v14l-11 6-11-6V11z', 'M7 11l11 6 11-6', 'M18 17v14']));
    previews.appendChild(previewTile(doc, '2d', '2D drawing',
      ['M9 5h13l5 5v21H9z', 'M22 5v5h5', 'M13 16h10', 'M13 21h10', 'M13 26h6']));
    host.replaceChildren(head, make(doc, 'p', 'result-note', 'Simulated output preview'), previews);
    close.addEventListener('click', () => {
      if (typeof onClose === 'function') onClose();
    });
    callRuntime('registerSurface', host);
    callRuntime('decorate', close);
    return {
      show(name, mode) {
        const text = name == null ? '' : String(name);
        title.textContent = text;
        title.title = text;
        host.dataset.output = mode;
      },
      focusClose() { close.focus(); },
    };
  }

  const VeltoControls = {
    mountChoiceControl,
    mountOutputChooser,
    mountTabs,
    setStatus,
    panelPosition,
    mountPreviewCard,
  };
  root.VeltoControls = VeltoControls;
  if (typeof module !== 'undefined' && module.exports) module.exports = VeltoControls;
})(typeof globalThis !== 'undefined' ? globalThis : this);
