// Page side of the web-view conversion runs: converts the served image
// /convert-input.png through VeltoCAD.convert `runs` times at once (query
// `runs`, default 1), each timed from the start, and posts one report to the
// `report` message handler; with `dxf=1` the DXF texts come along.
(async () => {
  const report = (data) => window.webkit.messageHandlers.report.postMessage(JSON.stringify(data));
  try {
    const query = new URLSearchParams(location.search);
    const runs = Number(query.get('runs')) || 1;
    const blob = await (await fetch('/convert-input.png')).blob();
    const file = new File([blob], 'sheet.png', { type: 'image/png' });
    const started = performance.now();
    const results = await Promise.all(Array.from({ length: runs }, () => {
      const progress = [];
      return VeltoCAD.convert(file, 'high', (text) => progress.push(text), 'mm', true).then(
        (r) => ({
          ms: performance.now() - started, progress, width: r.drawing.width, height: r.drawing.height, paths: r.drawing.paths.length,
          points: r.drawing.paths.every((path) => Array.isArray(path.points) && path.points.length >= 2 &&
            path.points.every((p) => p.length === 2 && p.every(Number.isFinite))),
          preview: r.sourcePreview ? r.sourcePreview.url.slice(0, 22) : null, dxf: query.get('dxf') === '1' ? r.dxf : undefined
        }),
        (e) => ({ ms: performance.now() - started, progress, error: e.code || e.name, message: e.message }));
    }));
    report({ userAgent: navigator.userAgent, results });
  } catch (error) {
    report({ error: String((error && error.message) || error) });
  }
})();
