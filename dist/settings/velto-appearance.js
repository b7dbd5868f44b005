// Appearance: System, Light or Dark glass. Runs in the head, before the body
// exists, so the first paint already uses the saved theme. Publishes nothing.
(function () {
  'use strict';

  const KEY = 'velto-appearance';
  const CHOICES = ['system', 'light', 'dark'];
  const OPTIONS = [
    { key: 'system', label: 'System' },
    { key: 'light', label: 'Light' },
    { key: 'dark', label: 'Dark' },
  ];
  const root = document.documentElement;
  const darkQuery = typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-color-scheme: dark)') : null;
  const controls = [];
  let preference = 'system';

  function insideDesktopShell() {
    const shell = window.__VELTO_SHELL__;
    const hasAccessor = Boolean(shell && shell.window && typeof shell.window.getCurrentWindow === 'function');
    return hasAccessor || Boolean(window.__VELTO_SHELL_INTERNALS__);
  }

  function readChoice(value) {
    return CHOICES.indexOf(value) >= 0 ? value : 'system';
  }

  function storedPreference() {
    try {
      return readChoice(window.localStorage.getItem(KEY));
    } catch (_) {
      return 'system';
    }
  }

  function apply() {
    const theme = preference === 'system' ? (darkQuery && darkQuery.matches ? 'dark' : 'light') : preference;
    root.setAttribute('data-velto-theme', theme);
    root.setAttribute('data-velto-appearance', preference);
    controls.forEach((control) => control.setValue(preference));
  }

  function choose(value) {
    if (CHOICES.indexOf(value) < 0) return;
    preference = value;
    let stored = true;
    try {
      window.localStorage.setItem(KEY, value);
    } catch (_) {
      stored = false;
    }
    apply();
    const status = document.getElementById('appearanceStatus');
    const kit = window.VeltoControls;
    if (!status || !kit || typeof kit.setStatus !== 'function') return;
    if (stored) kit.setStatus(status, 'saved', 'Saved');
    else kit.setStatus(status, 'error', "Changed for this session. Couldn't save the preference.");
  }

  function mountControls() {
    const kit = window.VeltoControls;
    if (!kit || typeof kit.mountChoiceControl !== 'function') return;
    ['appearanceControl', 'galleryAppearance'].forEach((id) => {
      const host = document.getElementById(id);
      if (!host) return;
      controls.push(kit.mountChoiceControl(host, {
        name: 'appearance',
        options: OPTIONS,
        value: preference,
        onChange: choose,
      }));
    });
  }

  if (insideDesktopShell()) root.classList.add('velto-native');
  preference = storedPreference();
  apply();

  if (darkQuery) {
    const onSystemChange = () => { if (preference === 'system') apply(); };
    if (typeof darkQuery.addEventListener === 'function') darkQuery.addEventListener('change', onSystemChange);
    else if (typeof darkQuery.addListener === 'function') darkQuery.addListener(onSystemChange);
  }
  // Another window of this origin changed (or cleared) the stored choice.
  window.addEventListener('storage', (event) => {
    if (event.key !== KEY && event.key !== null) return;
    preference = readChoice(event.newValue);
    apply();
  });
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', mountControls);
  else mountControls();
})();
