// VeltoDesktopUI: the page's one result and error dialog (#utilityPanel),
// the desktop part of the App tab (switches, window buttons, status line),
// the update controls of the About tab (VeltoAboutRefresh), the handlers of
// the four native events and the last-resort traps for uncaught errors. Every outside text goes in as text, never as markup.
(function () {
  'use strict';

  const native = window.VeltoNative;
  const DEFAULT_MESSAGE = 'This operation could not finish. Try again.';
  const ACTION_CLASSES = 'velto-button velto-glass velto-button--draft velto-button--compact velto-button--content-size';
  const RESULT_CLASSES = ['drawing-result', 'drawing-batch'];
  const RESULT_HEADER_PARTS = '.output-filename, .output-back, .batch-counter';

  const panel = document.getElementById('utilityPanel');
  const title = document.getElementById('utilityTitle');
  const body = document.getElementById('utilityBody');
  const actions = document.getElementById('utilityActions');
  const close = document.getElementById('utilityClose');

  let statusInfo = null;

  // Any thrown or rejected value as an error record made now.
  function normalized(failure) {
    const value = failure === null || failure === undefined ? {} : failure;
    return {
      code: typeof value.code === 'string' ? value.code : 'OPERATION_FAILED',
      message: typeof value.message === 'string' ? value.message : DEFAULT_MESSAGE,
      time: Date.now(),
    };
  }

  // The tray sends its record as compact JSON text; an object is taken as is.
  function issueRecord(payload) {
    if (typeof payload !== 'string') return payload;
    try {
      const parsed = JSON.parse(payload);
      return parsed && typeof parsed === 'object' ? parsed : payload;
    } catch (error) {
      return payload;
    }
  }

  function text(tag, value) {
    const el = document.createElement(tag);
    el.textContent = value === null || value === undefined ? '' : String(value);
    return el;
  }

  // ---- Dialog --------------------------------------------------------------------

  function open(heading) {
    if (window.VeltoOutputPreview) VeltoOutputPreview.clear();
    panel.classList.remove(...RESULT_CLASSES);
    panel.setAttribute('aria-labelledby', 'utilityTitle');
    panel.querySelectorAll(RESULT_HEADER_PARTS).forEach((el) => el.remove());
    title.textContent = heading === null || heading === undefined ? '' : String(heading);
    body.replaceChildren();
    actions.replaceChildren();
    setStage('utility');
    requestAnimationFrame(() => {
      positionPanels(true);
      close.focus();
    });
  }

  function action(label, fn) {
    const button = text('button', label);
    button.type = 'button';
    button.className = ACTION_CLASSES;
    button.setAttribute('data-optics-surface', '');
    const ownerEpoch = navigationEpoch;
    button.addEventListener('click', async () => {
      if (button.disabled) return;
      button.disabled = true;
      try {
        await fn();
      } catch (failure) {
        // A dialog that has been left does not come back for a late failure.
        if (navigationEpoch === ownerEpoch) error(failure);
      } finally {
        button.disabled = false;
      }
    });
    actions.appendChild(button);
    if (window.VeltoUI && typeof VeltoUI.decorate === 'function') VeltoUI.decorate(button);
    return button;
  }

  async function chooseFolder() {
    const path = await native.invoke('choose_output_folder');
    if (typeof path === 'string' && window.VeltoSaveLocation) VeltoSaveLocation.display(path);
  }

  function error(failure, retry, retryLabel) {
    const record = normalized(failure);
    open('Could not finish');
    body.appendChild(text('p', record.message));
    body.appendChild(text('small', record.code));
    if (typeof retry === 'function') action(retryLabel || 'Try again', retry);
    if (record.code.includes('FOLDER') || record.code.includes('OUTPUT_WRITE')) action('Choose folder', chooseFolder);
  }

  // Failures nobody asked for: only a hint while a generation runs.
  function unexpected(failure) {
    if (stage === 'loading') {
      normalized(failure);
      message('Minor issue recorded · still working');
      return;
    }
    error(failure);
  }

  close.addEventListener('click', () => {
    if (window.VeltoModelPreview) VeltoModelPreview.clear();
    setStage('idle');
    orb.focus();
  });

  // ---- Update controls ----------------------------------------------------------------

  const AUTO_UPDATE_KEY = 'velto-auto-update';
  const LAST_CHECK_KEY = 'velto-last-update-check';
  const UPDATE_INTERVAL_MS = 21600000;
  const UPDATE_TIMER_MS = 3600000;

  const updateStatus = document.getElementById('aboutUpdateStatus');
  const installButton = document.getElementById('installUpdateInline');
  const autoUpdateSwitch = document.getElementById('autoUpdateToggle');
  const codeField = document.getElementById('drawingPilotCode');

  let updateCheckBusy = false;

  // Storage may be unavailable; a failed read falls back, a failed write is skipped.
  function readStored(key) {
    try {
      return localStorage.getItem(key);
    } catch (failure) {
      return null;
    }
  }

  function writeStored(key, value) {
    try {
      localStorage.setItem(key, value);
    } catch (failure) {
      // The next read falls back to its default.
    }
  }

  function setUpdateStatus(value) {
    if (updateStatus) updateStatus.textContent = value;
  }

  function showInstallButton(shown) {
    if (installButton) installButton.hidden = !shown;
  }

  function updatesConfigured() {
    return native.isNative && Boolean(statusInfo && statusInfo.updatesConfigured === true);
  }

  function isAutoUpdateEnabled() {
    return readStored(AUTO_UPDATE_KEY) !== 'false';
  }

  // A time ahead of the clock (the clock was set back) counts as never
  // checked; otherwise the checks would stay silent until the clock caught up.
  function lastCheckTime(now) {
    const stored = Number(readStored(LAST_CHECK_KEY));
    return Number.isFinite(stored) && stored > 0 && stored <= now ? stored : 0;
  }

  function syncAutoUpdateSwitch() {
    if (!autoUpdateSwitch) return;
    autoUpdateSwitch.setAttribute('aria-checked', String(isAutoUpdateEnabled()));
    autoUpdateSwitch.disabled = !updatesConfigured();
  }

  function showCheckAnswer(answer, reportErrors) {
    const status = answer && answer.status;
    if (status === 'available') {
      setUpdateStatus(`Version ${answer.version} is available.`);
      showInstallButton(true);
      message(`Update v${answer.version} available in About`);
    } else if (status === 'upToDate') {
      setUpdateStatus('You have the latest version.');
      showInstallButton(false);
    } else if (reportErrors) {
      setUpdateStatus('Updates are not configured.');
    }
  }

  // The access code to check with, or '' when no check is due now.
  function dueCheckCode(force) {
    if (!updatesConfigured() || !isAutoUpdateEnabled() || updateCheckBusy) return '';
    const code = readAccessCode();
    if (!isAccessCodeForm(code)) return '';
    const now = Date.now();
    const last = lastCheckTime(now);
    return !force && last > 0 && now - last < UPDATE_INTERVAL_MS ? '' : code;
  }

  // The one path to check_updates; it never rejects and never opens the dialog.
  async function runAutoUpdateCheck({ force = false, reportErrors = false } = {}) {
    const code = dueCheckCode(force);
    if (!code) return;
    updateCheckBusy = true;
    if (reportErrors) setUpdateStatus('Checking…');
    try {
      const answer = await native.invoke('check_updates', { code });
      writeStored(LAST_CHECK_KEY, String(Date.now()));
      showCheckAnswer(answer, reportErrors);
    } catch (failure) {
      if (reportErrors) setUpdateStatus(normalized(failure).message);
    } finally {
      updateCheckBusy = false;
    }
  }

  async function loadAboutInfo() {
    try {
      const release = window.VeltoRelease && VeltoRelease.version;
      const version = release || (statusInfo && statusInfo.version) || 'unknown';
      const title = document.getElementById('aboutVersion');
      if (title) title.textContent = `Velto ${version}`;
      await refresh();
      syncAutoUpdateSwitch();
      const shown = updateStatus ? updateStatus.textContent : '';
      if (!shown || shown.startsWith('Updates are')) {
        setUpdateStatus(updatesConfigured() ? '' : 'Updates are not configured for this test build.');
      }
      if (updatesConfigured()) runAutoUpdateCheck();
    } catch (failure) {
      // The tab keeps what it showed; the next showing tries again.
    }
  }

  function onAutoUpdateSwitch(event) {
    const on = Boolean(event.detail && event.detail.checked);
    writeStored(AUTO_UPDATE_KEY, on ? 'true' : 'false');
    syncAutoUpdateSwitch();
    showSaveState(document.getElementById('aboutStatus'), 'saved', 'Saved');
    setUpdateStatus('');
    if (on) runAutoUpdateCheck({ force: true, reportErrors: true });
  }

  async function onInstallUpdate() {
    installButton.disabled = true;
    setUpdateStatus('Downloading and verifying update…');
    try {
      await native.invoke('install_update');
      setUpdateStatus('Update installed. Restart Velto to continue.');
    } catch (failure) {
      setUpdateStatus(normalized(failure).message);
    } finally {
      installButton.disabled = false;
    }
  }

  function wireUpdateControls() {
    if (autoUpdateSwitch) autoUpdateSwitch.addEventListener('velto-switch-change', onAutoUpdateSwitch);
    if (installButton) installButton.addEventListener('click', onInstallUpdate);
    if (codeField) {
      codeField.addEventListener('input', () => {
        if (isAccessCodeForm(readAccessCode())) runAutoUpdateCheck();
      });
    }
    setInterval(() => runAutoUpdateCheck(), UPDATE_TIMER_MS);
  }

  // ---- Desktop status and options ----------------------------------------------------

  function setChecked(id, value) {
    const el = document.getElementById(id);
    if (el) el.setAttribute('aria-checked', String(value));
  }

  // Texts that name the desktop system: [element id, attribute (none: its
  // text), Windows words, other words]. The document holds the other words
  // (so the program on Linux never shows the Windows words, not even before
  // the first status); a native side built for Windows says so.
  const PLATFORM_WORDS = [
    ['startupLabel', null, 'Launch with Windows', 'Launch at login'],
    ['revealSaveFolder', 'title', 'Open the current save folder in Explorer', 'Open the current save folder in the file manager'],
  ];

  function wordForPlatform(platform) {
    if (typeof platform !== 'string') return;
    for (const [id, attribute, windowsWords, otherWords] of PLATFORM_WORDS) {
      const el = document.getElementById(id);
      if (!el) continue;
      const words = platform === 'windows' ? windowsWords : otherWords;
      if (attribute) el.setAttribute(attribute, words);
      else el.textContent = words;
    }
  }

  async function refresh() {
    const line = document.getElementById('desktopStatus');
    if (!native.isNative) {
      if (line) line.textContent = 'Available in the installed desktop app.';
      document.querySelectorAll('[id^="desktop-"]').forEach((el) => { el.disabled = true; });
      return;
    }
    try {
      const status = await native.invoke('desktop_status');
      statusInfo = status;
      const next = document.getElementById('nextDisplay');
      if (next) next.hidden = !(status.displayCount > 1);
      wordForPlatform(status.platform);
      setChecked('desktop-startup', status.startup);
      setChecked('desktop-shortcut', status.shortcutEnabled);
      let lineText = '';
      const issues = Array.isArray(status.issues) ? status.issues : [];
      if (status.shortcutEnabled === true && status.shortcutRegistered === false) lineText = 'Shortcut unavailable. Use the tray menu.';
      else if (issues.length) lineText = `Last reported issue: ${normalized(issues[issues.length - 1]).message}`;
      if (line) line.textContent = lineText;
      syncAutoUpdateSwitch();
      runAutoUpdateCheck().catch(() => {});
    } catch (failure) {
      if (line) line.textContent = normalized(failure).message;
    }
  }

  function appearanceStatus() {
    return document.getElementById('appearanceStatus');
  }

  function wireDesktopSwitch(key) {
    const control = document.getElementById(`desktop-${key}`);
    if (!control) return;
    control.addEventListener('velto-switch-change', async (event) => {
      control.disabled = true;
      showSaveState(appearanceStatus(), 'saving', 'Saving…');
      let failed = null;
      try {
        await native.invoke('set_desktop_option', { key, enabled: Boolean(event.detail && event.detail.checked) });
      } catch (failure) {
        failed = normalized(failure).message;
      }
      // The refresh redraws both switches from the native state, so a refused change flips back.
      await refresh();
      control.disabled = false;
      if (failed) showSaveState(appearanceStatus(), 'error', failed);
      else showSaveState(appearanceStatus(), 'saved', 'Saved');
    });
  }

  function wireWindowButton(id, run) {
    const button = document.getElementById(id);
    if (!button) return;
    button.addEventListener('click', async () => {
      try {
        await run();
        showSaveState(appearanceStatus(), 'saved', 'Saved');
      } catch (failure) {
        showSaveState(appearanceStatus(), 'error', normalized(failure).message);
      }
    });
  }

  // ---- Native events ------------------------------------------------------------------

  async function onOpenAbout() {
    if (stage === 'loading') {
      message('Available once your drawing finishes');
      return;
    }
    if (stage !== 'settings') openSettings('about');
    else selectSettingsTab('about', { focusTab: true });
    await loadAboutInfo();
  }

  function onOpenSettings() {
    if (stage === 'loading') {
      message('Finish or cancel before opening Settings');
      return;
    }
    openSettings();
  }

  function onLayoutChanged(payload) {
    if (stage === 'settings') refresh();
    native.invalidateRegions();
    if (payload && payload.reset === true) {
      VeltoResetPositions();
      return;
    }
    if (orbMoved) {
      const box = assistant.getBoundingClientRect();
      assistant.style.left = `${Math.max(8, Math.min(box.left, window.innerWidth - 63))}px`;
      assistant.style.top = `${Math.max(8, Math.min(box.top, window.innerHeight - 63))}px`;
      assistant.style.right = 'auto';
    }
    keepSettingsInView(true);
    positionPanels(true);
  }

  function subscribe() {
    if (!native.isNative) return;
    native.listen('velto-native-issue', (payload) => unexpected(issueRecord(payload)));
    native.listen('velto-open-about', onOpenAbout);
    native.listen('velto-open-settings', onOpenSettings);
    native.listen('velto-layout-changed', onLayoutChanged);
  }

  // ---- Traps ----------------------------------------------------------------------------

  window.addEventListener('unhandledrejection', (event) => {
    event.preventDefault();
    unexpected({
      code: 'UNEXPECTED_ASYNC',
      message: 'An operation stopped unexpectedly. Your saved drawings are unchanged. Try again.',
    });
  });
  window.addEventListener('error', (event) => {
    if (!event.message) return;
    unexpected({
      code: 'UNEXPECTED_UI',
      message: 'Velto encountered an interface problem. Restart the app if controls stop responding. Your saved drawings are unchanged.',
    });
  });

  wireDesktopSwitch('startup');
  wireDesktopSwitch('shortcut');
  wireWindowButton('resetPosition', () => (native.isNative ? native.invoke('reset_position') : VeltoResetPositions()));
  wireWindowButton('nextDisplay', () => native.invoke('next_display'));
  wireUpdateControls();
  subscribe();

  window.VeltoAboutRefresh = loadAboutInfo;
  window.VeltoDesktopUI = Object.freeze({
    open,
    error,
    action,
    text,
    body: () => body,
  });
  refresh();
})();
