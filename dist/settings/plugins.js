// The AutoCAD and 3ds Max rows of the Files & Plugins tab: each row reads its
// plugin's status once at start and after every action, and installs,
// updates, repairs or removes only on a click. Opened outside the desktop
// program, the rows simulate the plugins with a flag per id in page storage.
(function () {
  'use strict';

  const native = window.VeltoNative;
  const nativeMode = Boolean(native && native.isNative);
  const PROTOTYPE_KEY = 'sarn-prototype-plugins';
  const PROTOTYPE_DELAY_MS = 350;
  const CHECKING = 'Checking\u2026';
  const CHECK_FAILED = 'Could not check plugin status. Retry the check.';
  const INCOMPLETE_STATUS = 'Plugin status was incomplete. Retry the check.';
  const ACTION_FAILED = 'Plugin operation did not finish. Close AutoCAD, check folder permissions, and retry.';

  function messageOf(failure, fallback) {
    return failure && typeof failure.message === 'string' && failure.message ? failure.message : fallback;
  }

  // The main button's text and the status text of a row's state.
  function display(row) {
    if (!row.known) return { button: 'Retry check', status: 'Could not check plugin status.' };
    const entry = row.entry;
    if (entry.updateAvailable === true) {
      return entry.installed === true
        ? { button: 'Update', status: 'Update available' }
        : { button: 'Repair', status: 'Installation incomplete' };
    }
    return entry.installed === true ? { button: 'Remove', status: 'Installed' } : { button: 'Install', status: 'Not installed' };
  }

  function setButtonText(button, text) {
    const label = button.querySelector('.velto-button-label');
    (label || button).textContent = text;
  }

  function render(row, message) {
    const shown = display(row);
    setButtonText(row.main, shown.button);
    row.main.disabled = row.busy;
    row.remove.disabled = row.busy;
    row.remove.hidden = !(row.known && row.entry.updateAvailable === true);
    row.main.setAttribute('aria-label', shown.button + ' Velto plugin for ' + row.name);
    row.remove.setAttribute('aria-label', 'Remove Velto plugin for ' + row.name);
    row.element.classList.toggle('is-installed', row.entry.installed === true);
    row.status.textContent = typeof message === 'string' ? message : shown.status;
  }

  // The row's entry of a status answer: its member named by the row's id, or
  // the whole answer when it has none.
  function entryOf(row, answer) {
    const own = answer && typeof answer === 'object' && Object.prototype.hasOwnProperty.call(answer, row.id);
    const entry = own ? answer[row.id] : answer;
    if (!entry || typeof entry !== 'object' || typeof entry.installed !== 'boolean') {
      throw { message: INCOMPLETE_STATUS };
    }
    return entry;
  }

  function accept(row, answer) {
    row.entry = entryOf(row, answer);
    row.known = true;
  }

  function readPrototypeFlags() {
    const flags = readStoredJson(PROTOTYPE_KEY);
    return flags && typeof flags === 'object' ? flags : {};
  }

  function writePrototypeFlag(id, installed) {
    const flags = readPrototypeFlags();
    flags[id] = installed;
    try {
      localStorage.setItem(PROTOTYPE_KEY, JSON.stringify(flags));
    } catch (error) {
      // Storage that cannot be written only forgets the simulated state.
    }
  }

  function prototypeEntry(installed) {
    return { installed: installed, present: installed, updateAvailable: false };
  }

  function prototypeAction(row, removal) {
    return new Promise((resolve) => {
      setTimeout(() => {
        writePrototypeFlag(row.id, !removal);
        resolve(prototypeEntry(!removal));
      }, PROTOTYPE_DELAY_MS);
    });
  }

  async function check(row) {
    accept(row, await native.invoke('plugin_status'));
  }

  async function start(row) {
    render(row, CHECKING);
    row.busy = true;
    row.main.disabled = true;
    try {
      await check(row);
      row.busy = false;
      render(row);
    } catch (failure) {
      row.busy = false;
      render(row, messageOf(failure, CHECK_FAILED));
    }
  }

  function busyMessage(row, removal) {
    if (!row.known) return CHECKING;
    if (removal) return 'Removing\u2026';
    return row.entry.present === true ? 'Updating\u2026' : 'Installing\u2026';
  }

  async function runAction(row, removal) {
    if (!row.known) return check(row);
    if (!nativeMode) {
      row.entry = await prototypeAction(row, removal);
      return undefined;
    }
    return accept(row, await native.invoke(removal ? 'remove_plugin' : 'install_plugin', { id: row.id }));
  }

  // A failed action is followed by a fresh status check, never by a repair.
  async function recheckAfterFailure(row, wasKnown) {
    if (!wasKnown) {
      row.known = false;
      return;
    }
    try {
      await check(row);
    } catch (failure) {
      row.known = false;
    }
  }

  function giveFocusBack(row, focused) {
    if (focused !== row.main && focused !== row.remove) return;
    if (row.element.closest('[hidden], [inert]')) return;
    const now = document.activeElement;
    if (now !== document.body && now !== focused && now !== null) return;
    (focused.hidden ? row.main : focused).focus();
  }

  async function onClick(row, forceRemoval) {
    if (row.busy) return;
    const focused = document.activeElement;
    const wasKnown = row.known;
    const removal = forceRemoval || (row.known && row.entry.installed === true && row.entry.updateAvailable !== true);
    row.busy = true;
    render(row, busyMessage(row, removal));
    try {
      await runAction(row, removal);
      row.busy = false;
      render(row);
    } catch (failure) {
      const fallback = wasKnown ? ACTION_FAILED : CHECK_FAILED;
      await recheckAfterFailure(row, wasKnown);
      row.busy = false;
      render(row, messageOf(failure, fallback));
    }
    giveFocusBack(row, focused);
  }

  function removeButtonFor(main) {
    const remove = main.cloneNode(true);
    remove.id = main.id + 'Remove';
    setButtonText(remove, 'Remove');
    remove.hidden = true;
    main.after(remove);
    return remove;
  }

  function setUpRow(element, flags) {
    const main = element.querySelector('button');
    const status = element.querySelector('.plugin-status');
    const nameElement = element.querySelector('.plugin-name');
    if (!main || !status) return;
    const id = element.dataset.plugin;
    const installed = !nativeMode && flags[id] === true;
    const row = {
      element, id, main, status,
      name: nameElement ? nameElement.textContent.trim() : id,
      remove: removeButtonFor(main),
      entry: prototypeEntry(installed),
      known: !nativeMode,
      busy: false,
    };
    main.addEventListener('click', () => onClick(row, false));
    row.remove.addEventListener('click', () => onClick(row, true));
    if (nativeMode) start(row);
    else render(row);
  }

  const flags = nativeMode ? {} : readPrototypeFlags();
  document.querySelectorAll('.plugin-row').forEach((element) => setUpRow(element, flags));
})();
