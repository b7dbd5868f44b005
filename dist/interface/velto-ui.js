// Glass runtime: frosts window-like surfaces, decorates glass controls, turns
// the size of glass buttons into refraction filters, wires the glass switches
// and paints optional scene layers behind surfaces. Last script of the page;
// it starts at once when it loads.
(function () {
  'use strict';

  const SVG_NS = 'http://www.w3.org/2000/svg';
  const XLINK_NS = 'http://www.w3.org/1999/xlink';
  const SURFACES = '.velto-window, .velto-preview-card, .velto-glass--round, [data-optics-surface]';
  const WINDOW_LIKE = '.velto-window, .velto-preview-card, .velto-glass--round';
  const WINDOW_LENS = { thickness: 26, bezel: 14, profile: 'convex' };
  const OPTICS_LENS = { thickness: 10, bezel: 12, profile: 'convex', pressDepth: 0.35 };
  const UNOWNED_KEPT = 32;
  const RESIZE_DELAY_MS = 90;
  const CHANNEL_SCALES = [0.32, 0.373, 0.427];

  let serial = 0;
  let strength = 1;
  let defs = null;
  const windowPool = { entries: new Map(), owners: new Map() };
  const controlPool = { entries: new Map(), owners: new Map() };
  const windowFilters = new Set();
  const backdrops = new Map();
  const registered = new WeakSet();
  const resizeTimers = new WeakMap();
  const observedControls = new WeakSet();
  const surfaceObserver = typeof ResizeObserver === 'function' ? new ResizeObserver(onSurfacesResized) : null;
  const controlObserver = typeof ResizeObserver === 'function'
    ? new ResizeObserver((entries) => entries.forEach((entry) => updateControlLens(entry.target)))
    : null;

  // ---- Helpers -------------------------------------------------------------

  function svg(tag, attributes) {
    const el = document.createElementNS(SVG_NS, tag);
    for (const name of Object.keys(attributes)) el.setAttribute(name, String(attributes[name]));
    return el;
  }

  function setImageSource(image, url) {
    image.setAttribute('href', url);
    image.setAttributeNS(XLINK_NS, 'xlink:href', url);
  }

  function numberProperty(style, name, fallback) {
    const value = parseFloat(style.getPropertyValue(name));
    return Number.isFinite(value) ? value : fallback;
  }

  // The computed top-left radius; 0, a non-number or a percentage of a circle
  // fall back or are clamped by the caller.
  function cornerRadius(style, fallback) {
    const text = style.borderTopLeftRadius || '';
    if (/%/.test(text)) return Infinity;
    const value = parseFloat(text);
    return Number.isFinite(value) && value > 0 ? value : fallback;
  }

  function isCircular(el) {
    return el.classList.contains('velto-glass--round') || el.classList.contains('velto-circle');
  }

  function isOpticsSurface(el) {
    return el.hasAttribute('data-optics-surface');
  }

  function isPressed(el) {
    return el.getAttribute('data-preview-state') === 'pressed' || el.getAttribute('data-optics-pressed') === 'true';
  }

  function filterReference(id) {
    return `url("#${id}")`;
  }

  function paintToDataUrl(width, height, pixels) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.putImageData(new ImageData(pixels, width, height), 0, 0);
    return canvas.toDataURL('image/png');
  }

  // Keeps owned geometries and the 32 newest unowned ones; older ones go with their filter.
  function prune(pool) {
    for (const el of Array.from(pool.owners.keys())) {
      if (!el.isConnected) pool.owners.delete(el);
    }
    const owned = new Set(pool.owners.values());
    const unowned = Array.from(pool.entries.keys()).filter((key) => !owned.has(key));
    for (const key of unowned.slice(0, Math.max(0, unowned.length - UNOWNED_KEPT))) {
      const entry = pool.entries.get(key);
      pool.entries.delete(key);
      windowFilters.delete(entry);
      entry.filter.remove();
    }
  }

  // ---- Window lens ---------------------------------------------------------

  function windowLens(width, height, radius, options) {
    const o = Object.assign({}, WINDOW_LENS, options);
    const key = [width, height, radius, o.thickness, o.bezel, o.profile].join(':');
    const cached = windowPool.entries.get(key);
    if (cached) return cached;
    const map = VeltoWindowOptics.build(width * 2, height * 2, radius * 2,
      { thickness: o.thickness * 2, bezel: o.bezel * 2, profile: o.profile });
    const url = paintToDataUrl(map.width, map.height, map.pixels);
    if (!url) return null;
    const scale = map.scale / 2;
    const id = `velto-window-lens-${serial++}`;
    const filter = svg('filter', {
      id, filterUnits: 'userSpaceOnUse', primitiveUnits: 'userSpaceOnUse',
      x: 0, y: 0, width, height, 'color-interpolation-filters': 'sRGB',
    });
    const image = svg('feImage', { x: 0, y: 0, width, height, preserveAspectRatio: 'none', result: 'rawMap' });
    setImageSource(image, url);
    // Slope 255/254 and intercept -1/254 turn the byte 128 into exactly 0.5: no offset.
    const transfer = svg('feComponentTransfer', { in: 'rawMap', result: 'map' });
    transfer.appendChild(svg('feFuncR', { type: 'linear', slope: 255 / 254, intercept: -1 / 254 }));
    transfer.appendChild(svg('feFuncG', { type: 'linear', slope: 255 / 254, intercept: -1 / 254 }));
    const displacement = svg('feDisplacementMap', {
      in: 'SourceGraphic', in2: 'map', scale: scale * strength, xChannelSelector: 'R', yChannelSelector: 'G',
    });
    filter.append(image, transfer, displacement);
    defs.appendChild(filter);
    const entry = { id, key, displacement, scale, filter };
    windowPool.entries.set(key, entry);
    windowFilters.add(entry);
    return entry;
  }

  function lensOptions(surface, style) {
    if (!isOpticsSurface(surface)) return WINDOW_LENS;
    let thickness = numberProperty(style, '--button-bulge-height', OPTICS_LENS.thickness);
    if (isPressed(surface)) thickness *= numberProperty(style, '--button-press-depth', OPTICS_LENS.pressDepth);
    return {
      thickness,
      bezel: numberProperty(style, '--button-bulge-bezel', OPTICS_LENS.bezel),
      profile: style.getPropertyValue('--optics-profile').trim() || OPTICS_LENS.profile,
    };
  }

  function updateWindow(surface) {
    if (surface.classList.contains('velto-frosted')) return;
    const width = surface.clientWidth;
    const height = surface.clientHeight;
    const least = isOpticsSurface(surface) ? 8 : 32;
    if (width < least || height < least) return;
    const style = getComputedStyle(surface);
    const radius = Math.max(1, Math.min(width / 2, height / 2, cornerRadius(style, 17)));
    const entry = windowLens(width, height, radius, lensOptions(surface, style));
    if (!entry) return;
    windowPool.owners.set(surface, entry.key);
    prune(windowPool);
    const reference = filterReference(entry.id);
    surface.style.setProperty('--window-lens', reference);
    if (isCircular(surface) || isOpticsSurface(surface)) surface.style.setProperty('--velto-lens', reference);
    if (backdrops.has(surface)) alignBackdrop(surface);
  }

  // A first size is applied at once; later resizes wait until it settles.
  function onSurfacesResized(entries) {
    for (const { target } of entries) {
      if (!target.style.getPropertyValue('--window-lens')) {
        updateWindow(target);
        continue;
      }
      clearTimeout(resizeTimers.get(target));
      resizeTimers.set(target, setTimeout(() => {
        resizeTimers.delete(target);
        updateWindow(target);
      }, RESIZE_DELAY_MS));
    }
  }

  // ---- Surfaces --------------------------------------------------------------

  function trackPress(surface) {
    if (surface.tagName !== 'BUTTON' && surface.tagName !== 'A') return;
    surface.setAttribute('data-optics-pressed', 'false');
    const enabled = () => !surface.disabled && surface.getAttribute('aria-disabled') !== 'true';
    const activationKey = (event) => event.key === ' ' || event.key === 'Enter';
    const setPressed = (pressed) => {
      const value = pressed ? 'true' : 'false';
      if (surface.getAttribute('data-optics-pressed') === value) return;
      surface.setAttribute('data-optics-pressed', value);
      updateWindow(surface);
    };
    surface.addEventListener('pointerdown', (event) => {
      if (event.button === 0 && enabled()) setPressed(true);
    });
    for (const type of ['pointerup', 'pointercancel', 'pointerleave', 'lostpointercapture', 'blur']) {
      surface.addEventListener(type, () => setPressed(false));
    }
    surface.addEventListener('keydown', (event) => {
      if (activationKey(event) && enabled()) setPressed(true);
    });
    surface.addEventListener('keyup', (event) => {
      if (activationKey(event)) setPressed(false);
    });
  }

  function registerSurface(surface) {
    if (!surface || surface.nodeType !== 1 || registered.has(surface)) return;
    registered.add(surface);
    if (surface.matches(WINDOW_LIKE)) surface.classList.add('velto-frosted', 'dark-glass');
    for (const child of Array.from(surface.children)) {
      if (child.classList.contains('velto-window-edge')) child.remove();
    }
    attachBackdrop(surface);
    trackPress(surface);
    if (surfaceObserver) surfaceObserver.observe(surface);
    updateWindow(surface);
  }

  // ---- Scene layers behind surfaces -----------------------------------------

  function attachBackdrop(surface) {
    const selector = surface.getAttribute('data-window-backdrop');
    if (!selector) return;
    if (Array.from(surface.children).some((child) => child.classList.contains('velto-window-backdrop'))) return;
    let scene = null;
    try {
      scene = document.querySelector(selector);
    } catch (_) {
      return;
    }
    if (!scene) return;
    const layer = document.createElement('div');
    layer.className = 'velto-window-backdrop';
    layer.setAttribute('aria-hidden', 'true');
    const markup = new XMLSerializer().serializeToString(scene);
    layer.style.backgroundImage = `url("data:image/svg+xml,${encodeURIComponent(markup)}")`;
    surface.prepend(layer);
    backdrops.set(surface, { layer, scene });
    alignBackdrop(surface);
    if (surface.hasAttribute('data-optics-draggable')) makeMovable(surface, scene);
  }

  function alignBackdrop(surface) {
    const view = backdrops.get(surface);
    if (!view) return;
    const box = surface.getBoundingClientRect();
    const scene = view.scene.getBoundingClientRect();
    const style = getComputedStyle(surface);
    const left = scene.left - box.left - (parseFloat(style.borderLeftWidth) || 0);
    const top = scene.top - box.top - (parseFloat(style.borderTopWidth) || 0);
    view.layer.style.backgroundPosition = `${left}px ${top}px`;
    view.layer.style.backgroundSize = `${scene.width}px ${scene.height}px`;
  }

  function alignAllBackdrops() {
    for (const surface of backdrops.keys()) alignBackdrop(surface);
  }

  // A surface that can be moved over its scene: lifted into the stage on first use.
  function makeMovable(surface, scene) {
    const stage = scene.parentElement;
    if (!stage) return;
    let lifted = false;
    let drag = null;
    let frame = 0;

    function stageInset() {
      const style = getComputedStyle(stage);
      return { left: parseFloat(style.borderLeftWidth) || 0, top: parseFloat(style.borderTopWidth) || 0 };
    }

    function place(left, top) {
      const maxLeft = Math.max(0, stage.clientWidth - surface.offsetWidth);
      const maxTop = Math.max(0, stage.clientHeight - surface.offsetHeight);
      surface.style.left = `${Math.min(maxLeft, Math.max(0, left))}px`;
      surface.style.top = `${Math.min(maxTop, Math.max(0, top))}px`;
      if (!frame) {
        frame = requestAnimationFrame(() => {
          frame = 0;
          alignBackdrop(surface);
        });
      }
    }

    function lift() {
      if (lifted) return;
      lifted = true;
      const box = surface.getBoundingClientRect();
      const area = stage.getBoundingClientRect();
      const inset = stageInset();
      const placeholder = document.createElement('span');
      placeholder.setAttribute('aria-hidden', 'true');
      placeholder.style.cssText = `display:block;flex:none;width:${box.width}px;height:${box.height}px`;
      surface.replaceWith(placeholder);
      stage.appendChild(surface);
      surface.style.position = 'absolute';
      surface.style.zIndex = '3';
      place(box.left - area.left - inset.left, box.top - area.top - inset.top);
    }

    function endDrag(event) {
      if (!drag || event.pointerId !== drag.pointerId) return;
      drag = null;
      surface.classList.remove('optics-dragging');
    }

    surface.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      lift();
      surface.focus({ preventScroll: true });
      if (surface.setPointerCapture) surface.setPointerCapture(event.pointerId);
      surface.classList.add('optics-dragging');
      drag = { pointerId: event.pointerId, x: event.clientX, y: event.clientY, left: surface.offsetLeft, top: surface.offsetTop };
    });
    surface.addEventListener('pointermove', (event) => {
      if (!drag || event.pointerId !== drag.pointerId) return;
      place(drag.left + event.clientX - drag.x, drag.top + event.clientY - drag.y);
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) surface.addEventListener(type, endDrag);
    surface.addEventListener('keydown', (event) => {
      const step = event.shiftKey ? 24 : 8;
      const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
      const move = moves[event.key];
      if (!move) return;
      event.preventDefault();
      lift();
      place(surface.offsetLeft + move[0], surface.offsetTop + move[1]);
    });
    window.addEventListener('resize', () => {
      if (lifted) place(surface.offsetLeft, surface.offsetTop);
    });
  }

  // ---- Controls ----------------------------------------------------------------

  function hasDirectChild(el, className) {
    return Array.from(el.children).some((child) => child.classList.contains(className));
  }

  function wrapContent(control) {
    const doc = control.ownerDocument;
    const content = doc.createElement('span');
    content.className = 'velto-button-content';
    const moved = Array.from(control.childNodes).filter((node) =>
      !(node.nodeType === 1 && node.classList.contains('velto-window-backdrop')));
    let target = content;
    if (control.classList.contains('velto-button--draft')) {
      target = doc.createElement('span');
      target.className = 'velto-button-label';
      content.appendChild(target);
    }
    for (const node of moved) target.appendChild(node);
    control.appendChild(content);
  }

  function decorate(control) {
    if (!control || control.nodeType !== 1) return;
    const buttonLike = control.tagName === 'BUTTON' || control.tagName === 'A';
    if (buttonLike && !control.classList.contains('orb') && control.getAttribute('role') !== 'switch' &&
        !hasDirectChild(control, 'velto-button-content')) {
      wrapContent(control);
    }
    if (control.matches(SURFACES)) {
      if (registered.has(control)) updateWindow(control);
      else registerSurface(control);
    }
    if (controlObserver && !observedControls.has(control)) {
      observedControls.add(control);
      controlObserver.observe(control);
    }
    updateControlLens(control);
  }

  // Chromatic bend map of a plain glass control, capped at 256 x 128 pixels.
  function controlLensPixels(width, height, radius) {
    const cw = Math.min(256, Math.max(32, width));
    const ch = Math.min(128, Math.max(32, height));
    const pixels = new Uint8ClampedArray(cw * ch * 4);
    const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
    for (let y = 0; y < ch; y++) {
      const py = (y + 0.5) / ch * height;
      for (let x = 0; x < cw; x++) {
        const px = (x + 0.5) / cw * width;
        let nx = px - clamp(px, radius, width - radius);
        let ny = py - clamp(py, radius, height - radius);
        const length = Math.sqrt(nx * nx + ny * ny);
        const r = length / radius;
        let bend = 0;
        if (length > 0 && r < 1) {
          let t = clamp((r - 0.78) / 0.22, 0, 1);
          t = t * t * (3 - 2 * t);
          bend = clamp(-0.3 * r + 1.1 * t, -1, 1);
          nx /= length;
          ny /= length;
        } else {
          nx = 0;
          ny = 0;
        }
        const at = (y * cw + x) * 4;
        pixels[at] = Math.round(128 + nx * bend * 127);
        pixels[at + 1] = Math.round(128 + ny * bend * 127);
        pixels[at + 2] = 128;
        pixels[at + 3] = 255;
      }
    }
    return { width: cw, height: ch, pixels };
  }

  function controlLens(width, height, radius) {
    const key = [width, height, radius].join(':');
    const cached = controlPool.entries.get(key);
    if (cached) return cached;
    const map = controlLensPixels(width, height, radius);
    const url = paintToDataUrl(map.width, map.height, map.pixels);
    if (!url) return null;
    const id = `velto-shared-lens-${serial++}`;
    const filter = svg('filter', {
      id, filterUnits: 'userSpaceOnUse', x: 0, y: 0, width, height, 'color-interpolation-filters': 'sRGB',
    });
    const image = svg('feImage', { x: 0, y: 0, width, height, preserveAspectRatio: 'none', result: 'map' });
    setImageSource(image, url);
    filter.appendChild(image);
    CHANNEL_SCALES.forEach((factor, i) => {
      filter.appendChild(svg('feDisplacementMap', {
        in: 'SourceGraphic', in2: 'map', scale: Math.min(width, height) * factor,
        xChannelSelector: 'R', yChannelSelector: 'G', result: `bend${i}`,
      }));
      const keep = [0, 0, 0];
      keep[i] = 1;
      const rows = keep.map((on, row) => [row === 0 ? on : 0, row === 1 ? on : 0, row === 2 ? on : 0, 0, 0].join(' '));
      filter.appendChild(svg('feColorMatrix', {
        in: `bend${i}`, type: 'matrix', values: `${rows.join('  ')}  0 0 0 1 0`, result: `channel${i}`,
      }));
    });
    filter.appendChild(svg('feBlend', { mode: 'screen', in: 'channel0', in2: 'channel1', result: 'rg' }));
    filter.appendChild(svg('feBlend', { mode: 'screen', in: 'rg', in2: 'channel2' }));
    defs.appendChild(filter);
    const entry = { id, key, filter };
    controlPool.entries.set(key, entry);
    return entry;
  }

  function updateControlLens(control) {
    if (isCircular(control) || isOpticsSurface(control)) return;
    const width = control.offsetWidth;
    const height = control.offsetHeight;
    if (!width || !height) return;
    const radius = Math.max(1, Math.min(width / 2, height / 2, cornerRadius(getComputedStyle(control), 10)));
    const entry = controlLens(width, height, radius);
    if (!entry) return;
    controlPool.owners.set(control, entry.key);
    prune(controlPool);
    control.style.setProperty('--velto-lens', filterReference(entry.id));
  }

  // ---- Glass switch ------------------------------------------------------------------

  function wireSwitch(control) {
    if (!control || control.getAttribute('data-velto-switch-bound') === 'true') return;
    control.setAttribute('data-velto-switch-bound', 'true');
    control.addEventListener('click', () => {
      if (control.disabled || control.getAttribute('aria-disabled') === 'true') return;
      const checked = control.getAttribute('aria-checked') !== 'true';
      control.setAttribute('aria-checked', checked ? 'true' : 'false');
      control.dispatchEvent(new CustomEvent('velto-switch-change', { bubbles: true, detail: { checked } }));
    });
  }

  // ---- Refraction strength ------------------------------------------------------------

  function setWindowRefraction(value) {
    const n = Number(value);
    strength = Number.isNaN(n) ? 0 : Math.min(2, Math.max(0, n));
    for (const entry of windowFilters) entry.displacement.setAttribute('scale', String(entry.scale * strength));
  }

  // ---- Start-up -------------------------------------------------------------------------

  const store = svg('svg', { width: 0, height: 0, 'aria-hidden': 'true', focusable: 'false' });
  store.setAttribute('class', 'velto-filter-store');
  store.style.cssText = 'position:absolute;width:0;height:0;overflow:hidden;pointer-events:none';
  defs = svg('defs', {});
  store.appendChild(defs);
  document.body.appendChild(store);

  document.querySelectorAll(SURFACES).forEach(registerSurface);
  window.addEventListener('resize', alignAllBackdrops);
  const VeltoUI = { setWindowRefraction };
  window.VeltoUI = VeltoUI;
  document.querySelectorAll('[data-velto-switch]').forEach(wireSwitch);
  VeltoUI.decorate = decorate;
  VeltoUI.registerSurface = registerSurface;
  VeltoUI.wireSwitch = wireSwitch;
  document.querySelectorAll('.velto-glass').forEach(decorate);
})();
