// Recorder standing in for app/state.js in the flow tests: the stage switch,
// the hint bubble and the drop look, reduced to what the flow relies on, and
// every stage and hint written to window.__flow.
window.__flow = { stages: [], messages: [], positions: 0 };

function setStage(next) {
  navigationEpoch += 1;
  stage = next;
  if (next === 'loading') resetImageDragFeedback();
  assistant.dataset.stage = next;
  [['toolbar', toolbar, 'open'], ['choosing', choicePanel, 'choosing']].forEach(function (docked) {
    var open = docked[0] === next;
    assistant.classList.toggle(docked[2], open);
    docked[1].inert = !open;
    docked[1].setAttribute('aria-hidden', open ? 'false' : 'true');
  });
  [['recent', recentPanel], ['loading', loadingPanel], ['utility', document.getElementById('utilityPanel')]]
    .forEach(function (pair) {
      var open = pair[0] === next;
      pair[1].hidden = !open;
      pair[1].inert = !open;
      if (!open && pair[0] === 'utility') VeltoOutputPreview.clear();
    });
  orb.setAttribute('aria-label', next === 'loading' ? 'Velto is preparing a drawing'
    : next === 'idle' ? 'Choose image; right-click for menu or drop an image here' : 'Close Velto panel');
  window.__flow.stages.push(next);
}

function message(value) {
  hint.textContent = value;
  hint.classList.add('show');
  window.__flow.messages.push(value);
  clearTimeout(hintTimer);
  hintTimer = setTimeout(function () { hint.classList.remove('show'); }, 3500);
}

function positionMessage() {}

function setDropFeedback(active) {
  var on = active && stage !== 'loading';
  orb.classList.toggle('dragging', on);
  orb.setAttribute('aria-label', on ? 'Drop image on Velto'
    : stage === 'loading' ? 'Velto is preparing a drawing' : 'Choose image; right-click for menu or drop an image here');
}

function showSaveState() {}

function setOpen(open) {
  setStage(open ? 'toolbar' : 'idle');
  if (!open) orb.focus();
}

function closeChoice(focusOrb) {
  pendingName = '';
  setStage('idle');
  if (focusOrb !== false) orb.focus();
}
