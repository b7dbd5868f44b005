// Tone of the orb and the open panel, and the frame-batched lens update that
// also resends the window's hit regions. Defines functions only; the page
// start-up declares `lensFrame` and the element globals they use.

function updateLens() {
  positionMessage();
  updateNativeTone(orb);
  const panel = activeNativePanel();
  if (panel) updateNativeTone(panel);
}

function queueLensUpdate() {
  syncNativeHitRegions();
  if (lensFrame) return;
  lensFrame = requestAnimationFrame(() => {
    lensFrame = 0;
    updateLens();
  });
}
