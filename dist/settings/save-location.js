// The "Save folder" row of the Files & Plugins tab: shows the output folder,
// changes it through the native folder picker and opens it. Publishes
// VeltoSaveLocation so the failure dialog can show a newly chosen folder.
(function () {
  'use strict';

  const native = window.VeltoNative;
  const label = document.getElementById('saveFolderLabel');
  const status = document.getElementById('saveFolderStatus');
  const choose = document.getElementById('chooseSaveFolder');
  const reveal = document.getElementById('revealSaveFolder');
  const nativeMode = Boolean((native && native.isNative) || window.__VELTO_SHELL_INTERNALS__);

  function display(path) {
    label.textContent = path;
    label.title = path;
  }

  function say(text, state) {
    showSaveState(status, state || '', text);
  }

  function messageOf(failure, fallback) {
    return failure && typeof failure.message === 'string' ? failure.message : fallback;
  }

  async function initialRead() {
    try {
      const info = await native.invoke('desktop_status');
      if (typeof info.folder === 'string' && info.folder) display(info.folder);
      else say('Choose a writable output folder.');
      const issues = Array.isArray(info.issues) ? info.issues : [];
      const folderIssue = issues.find((record) => record && typeof record.code === 'string' && record.code.startsWith('FOLDER'));
      if (folderIssue) say(folderIssue.message);
    } catch (failure) {
      say(messageOf(failure, 'Saved folder could not be read.'));
    }
  }

  async function changeFolder() {
    let focusMoved = false;
    const watchFocus = (event) => {
      if (event.target !== choose) focusMoved = true;
    };
    document.addEventListener('focusin', watchFocus, true);
    choose.disabled = true;
    say('');
    try {
      const path = await native.invoke('choose_output_folder');
      if (typeof path === 'string') {
        display(path);
        say('Save location updated.', 'saved');
      }
    } catch (failure) {
      // The native side stored nothing; its own words are not shown here.
      say('Folder selection failed. Your previous folder is still selected.');
    }
    document.removeEventListener('focusin', watchFocus, true);
    choose.disabled = false;
    if (!focusMoved && !choose.closest('[hidden], [inert]')) choose.focus();
  }

  async function showFolder() {
    say('');
    try {
      await native.invoke('reveal_output_folder');
    } catch (failure) {
      say(messageOf(failure, 'The output folder could not be opened.'));
    }
  }

  if (/Windows/.test(navigator.userAgent)) label.textContent = label.textContent.replace(/\//g, '\\');
  window.VeltoSaveLocation = Object.freeze({ display });
  if (!nativeMode) return;
  choose.addEventListener('click', changeFolder);
  reveal.addEventListener('click', showFolder);
  choose.disabled = true;
  initialRead().finally(() => {
    choose.disabled = false;
  });
})();
