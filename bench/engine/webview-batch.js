// Page side of the web-view batch: four conversions of one image at once
// through VeltoCAD.convert, each timed from the start of the batch.
(async () => {
  const report = (data) => window.webkit.messageHandlers.report.postMessage(JSON.stringify(data));
  try {
    const runs = Number(new URLSearchParams(location.search).get('runs')) || 4;
    const blob = await (await fetch('/bench-sheet.png')).blob();
    const file = new File([blob], 'sheet.png', { type: 'image/png' });
    const started = performance.now();
    const results = await Promise.all(Array.from({ length: runs }, () => VeltoCAD.convert(file, 'high', () => {}, 'mm', true).then(
      (r) => ({ ms: performance.now() - started, paths: r.drawing.paths.length, dxfBytes: r.dxf.length }),
      (e) => ({ ms: performance.now() - started, error: e.code || e.name, message: e.message }))));
    report({ userAgent: navigator.userAgent, results });
  } catch (error) {
    report({ error: String(error && error.message || error) });
  }
})();
