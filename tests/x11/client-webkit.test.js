'use strict';
// VeltoCAD.convert in WebKitGTK 4.1 (the desktop program's web view) under
// Xvfb and the page's content security policy: the worker starts from its
// object URL and the drawing comes back as a checked DXF. Without blob: in
// worker-src the worker cannot start, and the conversion says so.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startDisplay } = require('./support/display.js');
const { webviewMissing, serveConversion, runConversion } = require('./support/webview-convert.js');
const { POLICY } = require('../browser/harness.js');
const { renderScene } = require('../engine/harness/render.js');
const { grayPng } = require('../fixtures/png.js');
const { createDxfChecks } = require('../engine/support/dxf-check');

const scene = {
  width: 480, height: 360, strokeWidth: 3, seed: 21, shapes: [
    { type: 'polyline', closed: true, points: [[15, 15], [464, 15], [464, 344], [15, 344]] },
    { type: 'circle', center: [150, 180], radius: 70 },
    { type: 'arc', center: [330, 180], radius: 80, start: -2.8, end: -0.4 },
    { type: 'cubic', points: [[260, 320], [300, 200], [380, 330], [440, 230]] }
  ]
};

test('WebKitGTK converts an image in a worker under the page policy; without blob: workers it cannot', { skip: webviewMissing() || false, timeout: 120000 }, async (t) => {
  const png = grayPng(renderScene(scene));
  const display = await startDisplay('800x600x24');
  const servers = [];
  try {
    servers.push(await serveConversion(png));
    const report = await runConversion(servers[0], display.display, { dxf: true, seconds: 60 });
    assert.equal(report.error, undefined, report.error);
    const [r] = report.results;
    assert.equal(r.error, undefined, `${r.error}: ${r.message}`);
    assert.deepEqual([r.width, r.height, r.preview], [480, 360, 'data:image/png;base64,']);
    assert.deepEqual(r.progress, ['Finding drawing views', 'Tracing line centres', 'Joining continuous lines', 'Reconstructing CAD geometry',
      'Preparing editable DXF', 'Removing redundant geometry']);
    assert.ok(r.paths >= 4, `${r.paths} paths`);
    assert.equal(r.points, true, 'every path has its [x, y] points');
    const checks = createDxfChecks('velto-webkit-');
    assert.deepEqual(checks.check(r.dxf, { units: 'mm', name: 'webkit' }), []);
    const { problems, nativeSkipped } = checks.auditAll();
    if (nativeSkipped) t.diagnostic(nativeSkipped);
    assert.deepEqual(problems, []);

    servers.push(await serveConversion(png, POLICY.replace("worker-src 'self' blob:", "worker-src 'self'")));
    const refused = await runConversion(servers[1], display.display, { seconds: 60 });
    assert.deepEqual([refused.results[0].error, refused.results[0].message], ['TRACE_WORKER', 'Tracing stopped unexpectedly. Try a smaller image.']);
  } finally {
    for (const server of servers) server.close();
    await display.stop();
  }
});
