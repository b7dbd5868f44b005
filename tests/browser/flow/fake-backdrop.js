// Stand-in for app/native-backdrop.js in the flow tests: panel placement and
// hit regions are counted, not done.
function positionPanels() { window.__flow.positions += 1; }
function syncNativeHitRegions() {}
function updateNativeTone() {}
function activeNativePanel() { return null; }
function refreshMovingBackdrop() {}
