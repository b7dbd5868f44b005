// Stand-in for interface/desktop-ui.js in the flow tests: the result and
// error dialog as the flow uses it; every failure shown is recorded in
// window.__flow.errors as {code, message, retry}.
(function () {
  'use strict';
  var panel = document.getElementById('utilityPanel');
  var title = document.getElementById('utilityTitle');
  var body = document.getElementById('utilityBody');
  var actions = document.getElementById('utilityActions');
  window.__flow.errors = [];

  function normalized(failure) {
    return {
      code: failure && typeof failure.code === 'string' ? failure.code : 'OPERATION_FAILED',
      message: failure && typeof failure.message === 'string' ? failure.message : 'This operation could not finish. Try again.',
      time: Date.now()
    };
  }

  function open(text) {
    VeltoOutputPreview.clear();
    panel.classList.remove('drawing-result', 'drawing-batch');
    panel.setAttribute('aria-labelledby', 'utilityTitle');
    panel.querySelectorAll('.output-filename, .output-back, .batch-counter').forEach(function (el) { el.remove(); });
    title.textContent = text;
    body.textContent = '';
    actions.textContent = '';
    setStage('utility');
    requestAnimationFrame(function () {
      positionPanels(true);
      document.getElementById('utilityClose').focus();
    });
  }

  function action(label, fn) {
    var button = document.createElement('button');
    button.type = 'button';
    button.className = 'velto-button velto-glass velto-button--draft velto-button--compact velto-button--content-size';
    button.setAttribute('data-optics-surface', '');
    button.textContent = label;
    var owner = navigationEpoch;
    button.addEventListener('click', function () {
      button.disabled = true;
      Promise.resolve().then(fn).catch(function (failure) {
        if (navigationEpoch === owner) error(failure);
      }).then(function () { button.disabled = false; });
    });
    actions.appendChild(button);
    if (window.VeltoUI && typeof VeltoUI.decorate === 'function') VeltoUI.decorate(button);
    return button;
  }

  function error(failure, retry, retryLabel) {
    var record = normalized(failure);
    window.__flow.errors.push({ code: record.code, message: record.message, retry: retry ? retryLabel || 'Try again' : null });
    open('Could not finish');
    var text = document.createElement('p');
    text.textContent = record.message;
    var code = document.createElement('small');
    code.textContent = record.code;
    body.appendChild(text);
    body.appendChild(code);
    if (retry) action(retryLabel || 'Try again', retry);
    if (/FOLDER|OUTPUT_WRITE/.test(record.code)) action('Choose folder', function () { return VeltoNative.invoke('choose_output_folder'); });
  }

  document.getElementById('utilityClose').addEventListener('click', function () {
    VeltoModelPreview.clear();
    setStage('idle');
    orb.focus();
  });

  window.VeltoDesktopUI = {
    open: open,
    action: action,
    error: error,
    text: function (tag, value) { var el = document.createElement(tag); el.textContent = value; return el; },
    body: function () { return body; }
  };
})();
