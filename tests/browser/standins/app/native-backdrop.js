// Stand-in: panel placement and hit regions are recorded, not applied.
var __standinCalls = window.__standinCalls || (window.__standinCalls = []);

function positionPanels(refreshBackdrop) {
  __standinCalls.push(['positionPanels', refreshBackdrop === true]);
}

function syncNativeHitRegions(refreshBackdrop) {
  __standinCalls.push(['syncNativeHitRegions', refreshBackdrop === true]);
}

// The whole page, then the orb, as the page's own version starts the list.
function dragHitRegions() {
  var box = orb.getBoundingClientRect();
  return [{ kind: 'roundRect', left: 0, top: 0, width: innerWidth, height: innerHeight, radius: 0 },
    { kind: 'circle', left: box.left, top: box.top, width: box.width, height: box.height, radius: box.width / 2 }];
}

function activeNativePanel() {
  var ids = { toolbar: 'toolbar', choosing: 'choicePanel', settings: 'settingsPanel', ready: 'result',
    utility: 'utilityPanel', recent: 'recentPanel', loading: 'loadingPanel' };
  return ids[stage] ? document.getElementById(ids[stage]) : null;
}

// The layout box (no animation transforms), as the page's own version gives it.
function surfaceBounds(el) {
  var box = el.getBoundingClientRect();
  if (el !== hint && el !== orb && el.offsetWidth) {
    box = { left: el.offsetLeft, top: el.offsetTop, width: el.offsetWidth, height: el.offsetHeight };
  }
  return { left: box.left, top: box.top, width: box.width, height: box.height, right: box.left + box.width, bottom: box.top + box.height };
}

function updateNativeTone(el) {
  if (el && el.classList.contains('velto-frosted')) el.classList.add('dark-glass');
}
