// Stand-in: accepted files are recorded; the orb drag's end and the image
// drag test do what the page's own functions do.
var __standinCalls = window.__standinCalls || (window.__standinCalls = []);

function acceptFiles(fileList) {
  __standinCalls.push(['acceptFiles', Array.from(fileList || []).map(function (f) { return f.name; })]);
}

function takeShellDrop(entries) {
  __standinCalls.push(['takeShellDrop', Array.from(entries || []).map(function (f) { return f.name; })]);
}

function refuseShellDrop(entries) {
  __standinCalls.push(['refuseShellDrop', Array.from(entries || []).map(function (f) { return f.name; })]);
}

function isImageDrag(event) {
  var transfer = event.dataTransfer;
  if (!transfer) return false;
  var items = Array.from(transfer.items || []).filter(function (item) { return item.kind === 'file'; });
  if (items.length) {
    return items.some(function (item) { return !item.type || ['image/jpeg', 'image/png', 'image/webp'].indexOf(item.type) >= 0; });
  }
  return Array.from(transfer.types || []).indexOf('Files') >= 0;
}

function resetImageDragFeedback() {
  imageDragDepth = 0;
  setDropFeedback(false);
}

function rememberOrbPosition() {
  var box = assistant.getBoundingClientRect();
  try {
    localStorage.setItem('sarn-orb-position', JSON.stringify({ left: Math.round(box.left), top: Math.round(box.top) }));
  } catch (error) {
    // ignored, as the page does
  }
}

function endDrag(event) {
  if (!drag || event.pointerId !== drag.pointerId) return;
  if (drag.moved) {
    ignoreClick = true;
    setTimeout(function () { ignoreClick = false; }, 0);
    rememberOrbPosition();
  }
  orb.classList.remove('moving');
  syncNativeHitRegions(true);
  drag = null;
}
