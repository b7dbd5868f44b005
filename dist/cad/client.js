// The conversion client, VeltoCAD: checks and decodes an image file, scales
// it, turns it into one byte of grey per pixel and traces it in a worker of
// its own, composed from the engine factories' source text, with progress,
// a time limit and cancel. Answers {drawing, dxf, sourcePreview}.

// Builds the engine's components in the order every conversion uses. The
// factories are found in the scope this runs in (page, worker or Node).
function buildVeltoPipeline(template) {
  'use strict';
  var archetypes = createVeltoArchetypes();
  var reconstruction = createVeltoReconstruct();
  var skeleton = createVeltoSkeleton();
  var geometry = createVeltoGeometry();
  var dimensionLines = createVeltoDimensionLines(geometry);
  var engine = createVeltoTrace(template, reconstruction, archetypes, skeleton, geometry, dimensionLines);
  var hybrid = createVeltoHybrid(engine, reconstruction);
  var dense = createVeltoDenseStrokes(hybrid, reconstruction);
  var cleanup = createVeltoCleanup(engine);
  return {
    archetypes: archetypes, reconstruction: reconstruction, skeleton: skeleton, geometry: geometry,
    dimensionLines: dimensionLines, engine: engine, hybrid: hybrid, dense: dense, cleanup: cleanup
  };
}

// One request through trace, refinement, clean-up and the DXF writer.
function runVeltoPipeline(components, request, progress) {
  'use strict';
  var drawing = components.engine.trace(request, progress);
  drawing = components.dense.refine(drawing, request, progress);
  drawing = components.cleanup.clean(drawing, progress);
  var dxf = components.engine.dxf(drawing, { units: request.units, includeDimensions: request.includeDimensions });
  return { drawing: drawing, dxf: dxf };
}

// A large drawing holds a million [x, y] arrays; copying them one by one
// between the worker and the page took seconds of the page's own thread, which
// every conversion of a batch shares. So the final message carries the
// coordinates of each path's point lists in one transferred buffer, and each
// such list is replaced by its length (a list of anything else stays as it is).
function createVeltoDrawingTransfer() {
  'use strict';
  // Each packed field, with the points per entry (curve pieces hold four).
  var LISTS = [['points', 1], ['anchors', 1], ['curves', 4]];

  function isPoint(p) {
    return Array.isArray(p) && p.length === 2 && typeof p[0] === 'number' && typeof p[1] === 'number';
  }

  // Number of points in the list, or -1 when it is not a list of entries of
  // `per` points each.
  function pointCount(list, per) {
    if (!Array.isArray(list)) return -1;
    for (var i = 0; i < list.length; i++) {
      var entry = list[i];
      if (per === 1) {
        if (!isPoint(entry)) return -1;
        continue;
      }
      if (!Array.isArray(entry) || entry.length !== per) return -1;
      for (var j = 0; j < per; j++) if (!isPoint(entry[j])) return -1;
    }
    return list.length * per;
  }

  // Changes the drawing in place and answers the coordinates taken out of it.
  function pack(drawing) {
    var paths = drawing.paths, counts = [], total = 0, p, f;
    for (p = 0; p < paths.length; p++) {
      for (f = 0; f < LISTS.length; f++) {
        var count = pointCount(paths[p][LISTS[f][0]], LISTS[f][1]);
        counts.push(count);
        if (count > 0) total += count;
      }
    }
    var coordinates = new Float64Array(2 * total), at = 0, next = 0;
    for (p = 0; p < paths.length; p++) {
      for (f = 0; f < LISTS.length; f++) {
        if (counts[next++] < 0) continue;
        var name = LISTS[f][0], per = LISTS[f][1], list = paths[p][name];
        for (var i = 0; i < list.length; i++) {
          for (var j = 0; j < per; j++) {
            var point = per === 1 ? list[i] : list[i][j];
            coordinates[at++] = point[0];
            coordinates[at++] = point[1];
          }
        }
        paths[p][name] = list.length;
      }
    }
    return coordinates;
  }

  // The page's half: puts the point lists back, in the same fields and order.
  function unpack(drawing, coordinates) {
    var at = 0;
    function take() {
      if (at + 2 > coordinates.length) throw new Error('The drawing has more points than its coordinates.');
      var point = [coordinates[at], coordinates[at + 1]];
      at += 2;
      return point;
    }
    drawing.paths.forEach(function (path) {
      LISTS.forEach(function (field) {
        var count = path[field[0]];
        if (typeof count !== 'number') return;
        var list = new Array(count);
        for (var i = 0; i < count; i++) list[i] = field[1] === 1 ? take() : [take(), take(), take(), take()];
        path[field[0]] = list;
      });
    });
    if (at !== coordinates.length) throw new Error('The drawing has fewer points than its coordinates.');
    return drawing;
  }

  return { pack: pack, unpack: unpack };
}

// The worker's own code: one request, progress messages, one final message.
function startVeltoConversionWorker(scope, template) {
  'use strict';
  var components = buildVeltoPipeline(template);
  scope.onmessage = function (event) {
    scope.onmessage = null;
    var reply, handOver = [];
    try {
      reply = runVeltoPipeline(components, event.data, function (text) { scope.postMessage({ progress: String(text) }); });
      reply.coordinates = createVeltoDrawingTransfer().pack(reply.drawing);
      handOver = [reply.coordinates.buffer];
    } catch (error) {
      var coded = error && typeof error.code === 'string' && error.code;
      reply = { error: { code: coded || 'TRACE_FAILED', message: error && error.message ? String(error.message) : String(error) } };
    }
    scope.postMessage(reply, handOver);
  };
}

function createVeltoCAD(scope, options) {
  'use strict';

  var MAX_FILE_BYTES = 20000000;
  var MAX_PIXELS = 40000000;
  var MAX_SIDE = 4096;
  var MAX_AREA = 8388608;
  // The signature, then the first chunk's length and type "IHDR", then its width and height.
  var PNG_HEAD = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52];
  var PNG_HEADER_BYTES = 24;
  var JPEG_START = [0xff, 0xd8];
  var RIFF = [0x52, 0x49, 0x46, 0x46];
  var WEBP = [0x57, 0x45, 0x42, 0x50];
  // Header reads come in windows of this size: most headers fit the first.
  var HEADER_WINDOW_BYTES = 65536;
  var TIMEOUT_MS = options && options.timeoutMs ? options.timeoutMs : 60000;
  var FACTORIES = ['veltoHypot', 'createVeltoArchetypes', 'createVeltoReconstruct', 'createVeltoSkeleton', 'createVeltoGeometry',
    'createVeltoDimensionLines', 'createVeltoExportVertices', 'createVeltoDxfWriter', 'createVeltoTrace',
    'createVeltoHybrid', 'createVeltoDenseStrokes', 'createVeltoCleanup'];
  var MESSAGES = {
    fileTooLarge: 'Choose an image smaller than 20 MB.',
    decode: 'This image could not be read. Save it as JPG, PNG or WebP and try again.',
    tooManyPixels: 'This image is too large. Resize it below 40 megapixels and try again.',
    timeout: 'Tracing took too long. Crop the drawing or use a smaller image and try again.',
    worker: 'Tracing stopped unexpectedly. Try a smaller image.'
  };

  var running = new Set();
  var cancelCount = 0;
  var transfer = createVeltoDrawingTransfer();

  function engineError(code, message) {
    var error = new Error(message);
    error.code = code;
    return error;
  }

  function cancelled() {
    var error = new Error('Conversion cancelled.');
    error.name = 'AbortError';
    return error;
  }

  // Longer side at most 4096 px, area at most 2^23 px; smaller images keep their size.
  function scaledSize(W, H) {
    var s = Math.min(1, MAX_SIDE / Math.max(W, H), Math.sqrt(MAX_AREA / (W * H)));
    return { width: Math.max(1, Math.floor(W * s)), height: Math.max(1, Math.floor(H * s)) };
  }

  function workerScript() {
    var parts = ['var VeltoDXFDocument = ' + JSON.stringify(scope.VeltoDXFDocument) + ';'];
    FACTORIES.concat(['buildVeltoPipeline', 'runVeltoPipeline', 'createVeltoDrawingTransfer', 'startVeltoConversionWorker']).forEach(function (name) {
      if (typeof scope[name] !== 'function') throw new Error('The drawing engine is incomplete: ' + name + ' is missing.');
      parts.push(scope[name].toString());
    });
    parts.push('startVeltoConversionWorker(self, VeltoDXFDocument);');
    return parts.join('\n');
  }

  function drawOnWhite(bitmap, size) {
    var canvas = scope.document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    var context = canvas.getContext('2d', { willReadFrequently: true });
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, size.width, size.height);
    context.drawImage(bitmap, 0, 0, size.width, size.height);
    return { canvas: canvas, context: context };
  }

  function greyOf(context, width, height) {
    var rgba = context.getImageData(0, 0, width, height).data, gray = new Uint8Array(width * height);
    for (var i = 0, j = 0; i < gray.length; i++, j += 4) {
      gray[i] = Math.floor(0.2126 * rgba[j] + 0.7152 * rgba[j + 1] + 0.0722 * rgba[j + 2] + 0.5);
    }
    return gray;
  }

  function sourcePreview(canvas) {
    try {
      var url = canvas.toDataURL('image/png');
      return /^data:image\/png[;,]/.test(url) ? { url: url, width: canvas.width, height: canvas.height } : null;
    } catch (error) {
      return null;
    }
  }

  function end(entry) {
    running.delete(entry);
    scope.clearTimeout(entry.timer);
    entry.worker.terminate();
    scope.URL.revokeObjectURL(entry.url);
  }

  // Starts the worker and settles through `entry`; runs in one go after the
  // cancel check, so no cancel can come between the check and the registration.
  function start(request, canvas, progress, resolve, reject) {
    var entry = { url: null, worker: null, timer: 0, fail: reject };
    try {
      entry.url = scope.URL.createObjectURL(new scope.Blob([workerScript()], { type: 'text/javascript' }));
      entry.worker = new scope.Worker(entry.url);
    } catch (error) {
      if (entry.url) scope.URL.revokeObjectURL(entry.url);
      reject(engineError('TRACE_WORKER', MESSAGES.worker));
      return;
    }
    running.add(entry);
    entry.timer = scope.setTimeout(function () {
      end(entry);
      reject(engineError('TRACE_TIMEOUT', MESSAGES.timeout));
    }, TIMEOUT_MS);
    var breakdown = function () {
      if (!running.has(entry)) return;
      end(entry);
      reject(engineError('TRACE_WORKER', MESSAGES.worker));
    };
    entry.worker.onerror = breakdown;
    entry.worker.onmessageerror = breakdown;
    entry.worker.onmessage = function (event) {
      var data = event.data || {};
      if (!running.has(entry)) return;
      if (typeof data.progress === 'string' && !('drawing' in data) && !('error' in data)) {
        if (data.progress) {
          try { progress(data.progress); } catch (ignored) { /* a failing listener does not stop tracing */ }
        }
        return;
      }
      end(entry);
      if (data.error) {
        reject(engineError(typeof data.error.code === 'string' && data.error.code ? data.error.code : 'TRACE_FAILED', String(data.error.message)));
        return;
      }
      var result = { drawing: data.drawing, dxf: data.dxf };
      try {
        if (data.coordinates) transfer.unpack(result.drawing, data.coordinates);
      } catch (error) {
        reject(engineError('TRACE_WORKER', MESSAGES.worker));
        return;
      }
      var preview = sourcePreview(canvas);
      if (preview) result.sourcePreview = preview;
      resolve(result);
    };
    entry.worker.postMessage(request, [request.gray.buffer]);
  }

  // Width and height as an image file's header declares them, or null when
  // no header can be read (the decoder then answers with its own error). A
  // small file can declare billions of pixels: the decoder would reserve
  // memory for all of them before the pixel limit could refuse it. The
  // format is told by the file's first bytes, as the decoder tells it.
  function declaredSize(file) {
    if (!file || typeof file.slice !== 'function') return Promise.resolve(null);
    return Promise.resolve()
      .then(function () { return headerWindow(file, 0); })
      .then(function (head) {
        if (startsWith(head, PNG_HEAD)) return declaredPngSize(head);
        if (startsWith(head, RIFF) && startsWith(head.subarray(8), WEBP)) return declaredWebpSize(head);
        if (startsWith(head, JPEG_START)) return declaredJpegSize(file, head);
        return null;
      })
      .catch(function () { return null; });
  }

  // The bytes of the file from `at`, HEADER_WINDOW_BYTES of them or up to its end.
  function headerWindow(file, at) {
    return file.slice(at, at + HEADER_WINDOW_BYTES).arrayBuffer().then(function (buffer) { return new Uint8Array(buffer); });
  }

  function startsWith(bytes, prefix) {
    if (bytes.length < prefix.length) return false;
    for (var i = 0; i < prefix.length; i++) if (bytes[i] !== prefix[i]) return false;
    return true;
  }

  // IHDR's big-endian width and height follow the signature and the chunk head.
  function declaredPngSize(head) {
    if (head.length < PNG_HEADER_BYTES) return null;
    var view = new DataView(head.buffer, head.byteOffset, PNG_HEADER_BYTES);
    return { width: view.getUint32(16), height: view.getUint32(20) };
  }

  // The first chunk after "RIFF", the size and "WEBP": a lossy key frame
  // (frame tag with bit 0 clear, start code, 14-bit sizes), a lossless
  // stream (signature 0x2f, 14-bit sizes less one) or the extended header
  // (24-bit canvas sizes less one).
  function declaredWebpSize(head) {
    if (head.length < 30) return null;
    var view = new DataView(head.buffer, head.byteOffset, 30);
    var chunk = String.fromCharCode(head[12], head[13], head[14], head[15]);
    if (chunk === 'VP8 ') {
      if ((head[20] & 1) !== 0 || head[23] !== 0x9d || head[24] !== 0x01 || head[25] !== 0x2a) return null;
      return { width: view.getUint16(26, true) & 0x3fff, height: view.getUint16(28, true) & 0x3fff };
    }
    if (chunk === 'VP8L') {
      if (head[20] !== 0x2f) return null;
      var bits = view.getUint32(21, true);
      return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
    }
    if (chunk === 'VP8X') {
      return { width: (head[24] | head[25] << 8 | head[26] << 16) + 1, height: (head[27] | head[28] << 8 | head[29] << 16) + 1 };
    }
    return null;
  }

  // Start-of-frame markers: C0 to CF but for DHT (C4), JPG (C8) and DAC (CC).
  function isJpegFrame(marker) {
    return marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
  }

  // Walks the segments after the start of image, each skipped by its length,
  // to the first start of frame: its precision, then big-endian height and
  // width. The scan or the end of the image before any frame gives null.
  // Within a window the walk runs on its own; only a segment that reaches
  // past the window reads the next one.
  function declaredJpegSize(file, head) {
    function walk(from, bytes, i) {
      for (;;) {
        if (i > 0 && i + 9 > bytes.length && from + bytes.length < file.size) {
          var next = from + i;
          return headerWindow(file, next).then(function (more) { return walk(next, more, 0); });
        }
        if (i + 2 > bytes.length || bytes[i] !== 0xff) return null;
        var marker = bytes[i + 1];
        if (marker === 0xff) { // a fill byte before the marker
          i += 1;
          continue;
        }
        if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // markers without a segment
          i += 2;
          continue;
        }
        if (marker === 0xd9 || marker === 0xda || i + 4 > bytes.length) return null;
        var length = bytes[i + 2] << 8 | bytes[i + 3];
        if (isJpegFrame(marker)) {
          if (length < 7 || i + 9 > bytes.length) return null;
          return { width: bytes[i + 7] << 8 | bytes[i + 8], height: bytes[i + 5] << 8 | bytes[i + 6] };
        }
        if (length < 2) return null;
        i += 2 + length;
      }
    }
    return walk(0, head, JPEG_START.length);
  }

  function decoded(file, ticket) {
    return declaredSize(file).then(function (declared) {
      if (cancelCount !== ticket) throw cancelled();
      if (declared && declared.width * declared.height > MAX_PIXELS) throw engineError('IMAGE_TOO_LARGE', MESSAGES.tooManyPixels);
      return scope.createImageBitmap(file).catch(function () {
        throw engineError('IMAGE_DECODE', MESSAGES.decode);
      });
    });
  }

  function convert(file, quality, onProgress, units, includeDimensions) {
    var progress = typeof onProgress === 'function' ? onProgress : function () {};
    var ticket = cancelCount;
    return new Promise(function (resolve, reject) {
      if (file && file.size > MAX_FILE_BYTES) {
        reject(engineError('IMAGE_TOO_LARGE', MESSAGES.fileTooLarge));
        return;
      }
      decoded(file, ticket)
        .then(function (bitmap) {
          if (cancelCount !== ticket) {
            bitmap.close();
            reject(cancelled());
            return;
          }
          if (bitmap.width * bitmap.height > MAX_PIXELS) {
            bitmap.close();
            reject(engineError('IMAGE_TOO_LARGE', MESSAGES.tooManyPixels));
            return;
          }
          try {
            var size = scaledSize(bitmap.width, bitmap.height), drawn;
            try { drawn = drawOnWhite(bitmap, size); } finally { bitmap.close(); }
            var request = {
              width: size.width, height: size.height, gray: greyOf(drawn.context, size.width, size.height),
              quality: 'high', units: units === undefined ? 'm' : units, includeDimensions: includeDimensions === true,
              name: file && typeof file.name === 'string' ? file.name : ''
            };
            start(request, drawn.canvas, progress, resolve, reject);
          } catch (error) {
            reject(engineError('TRACE_FAILED', error && error.message ? String(error.message) : String(error)));
          }
        }, reject);
    });
  }

  function cancel() {
    cancelCount++;
    Array.from(running).forEach(function (entry) {
      end(entry);
      entry.fail(cancelled());
    });
  }

  return { convert: convert, cancel: cancel, scaledSize: scaledSize, workerScript: workerScript };
}

if (typeof module !== 'undefined' && module.exports) {
  var createVeltoArchetypes = require('./archetypes.js').createVeltoArchetypes;
  var createVeltoReconstruct = require('./reconstruct.js').createVeltoReconstruct;
  var createVeltoSkeleton = require('./skeleton.js').createVeltoSkeleton;
  var createVeltoGeometry = require('./geometry.js').createVeltoGeometry;
  var createVeltoDimensionLines = require('./dimension-lines.js').createVeltoDimensionLines;
  var createVeltoTrace = require('./trace.js').createVeltoTrace;
  var createVeltoHybrid = require('./hybrid.js').createVeltoHybrid;
  var createVeltoDenseStrokes = require('./dense-strokes.js').createVeltoDenseStrokes;
  var createVeltoCleanup = require('./cleanup.js').createVeltoCleanup;
  module.exports = {
    buildVeltoPipeline: buildVeltoPipeline,
    runVeltoPipeline: runVeltoPipeline,
    startVeltoConversionWorker: startVeltoConversionWorker,
    createVeltoDrawingTransfer: createVeltoDrawingTransfer,
    createVeltoCAD: createVeltoCAD,
    VeltoDXFDocument: require('./dxf-document.js').VeltoDXFDocument
  };
} else if (typeof self !== 'undefined') {
  self.VeltoCAD = createVeltoCAD(self);
}
