// VeltoNative: the page's one way to the native side. It wraps the desktop
// shell's global script interface for commands, events, the current window
// and quitting, coalesces hit-region lists, and answers harmlessly when the
// page runs outside the desktop program.
(function (root) {
  'use strict';

  var shell = root.__VELTO_SHELL__;
  var core = shell && shell.core;
  var events = shell && shell.event;
  var invokeShell = core && typeof core.invoke === 'function' ? core.invoke.bind(core) : null;
  var listenShell = events && typeof events.listen === 'function' ? events.listen.bind(events) : null;

  function detectNative() {
    try {
      var windows = shell && shell.window;
      return !!(windows && typeof windows.getCurrentWindow === 'function' && windows.getCurrentWindow());
    } catch (error) {
      return false;
    }
  }

  var isNative = detectNative();

  function desktopRequired() {
    return Promise.reject({
      code: 'DESKTOP_REQUIRED',
      message: 'Open the installed Velto app to use this feature.'
    });
  }

  function invoke(command, args) {
    if (!isNative) return desktopRequired();
    if (!invokeShell) return Promise.reject('The desktop shell offers no command call.');
    return invokeShell(command, args === undefined ? {} : args);
  }

  function listen(event, handler) {
    if (!listenShell) return Promise.resolve(function () {});
    return listenShell(event, function (record) {
      handler(record ? record.payload : null);
    });
  }

  // Hit regions: at most one set_hit_regions in flight; lists handed over
  // meanwhile collapse to the newest; a list equal (as JSON text) to the
  // last accepted one is not sent again.
  var regionPending = null;
  var regionFlight = null;
  var lastRegions = '';

  function flushRegions() {
    var ok = true;
    function next() {
      if (regionPending === null) return Promise.resolve(ok);
      var regions = regionPending;
      regionPending = null;
      var text = JSON.stringify(regions);
      if (text === lastRegions) return next();
      return invokeShell('set_hit_regions', { regions: regions }).then(function () {
        lastRegions = text;
      }, function (error) {
        ok = false;
        console.error('Velto could not update its desktop interaction region.', error);
      }).then(next);
    }
    return next();
  }

  function setHitRegions(regions) {
    if (!isNative || !invokeShell) return Promise.resolve(false);
    regionPending = regions;
    if (!regionFlight) {
      regionFlight = flushRegions().then(function (ok) {
        regionFlight = null;
        if (regionPending !== null) setHitRegions(regionPending);
        return ok;
      });
    }
    return regionFlight;
  }

  function invalidateRegions() {
    lastRegions = '';
  }

  // The third argument, the target surface ("circle", "panel"), only
  // names the caller; the call is the same.
  function captureRegion(rect, tint) {
    if (!isNative || !invokeShell) return Promise.resolve(null);
    return invokeShell('capture_region', {
      left: rect.left,
      top: rect.top,
      width: rect.width,
      height: rect.height,
      tint: tint === undefined ? false : tint
    }).catch(function (error) {
      console.warn('Velto could not refresh its refracted desktop snapshot.', error);
      return null;
    });
  }

  function quit() {
    if (!isNative) return Promise.resolve(false);
    var call;
    try {
      call = invokeShell ? invokeShell('quit_app', {}) : shell.app.exit(0);
    } catch (error) {
      call = Promise.reject(error);
    }
    return Promise.resolve(call).then(function () {
      return true;
    }, function (error) {
      console.error('Velto could not quit cleanly.', error);
      return false;
    });
  }

  if (isNative && root.document) {
    var doc = root.document;
    if (doc.documentElement) doc.documentElement.classList.add('velto-native');
    var desktop = doc.querySelector('main.desktop');
    if (desktop) desktop.setAttribute('aria-label', 'Velto desktop overlay');
  }

  root.VeltoNative = Object.freeze({
    isNative: isNative,
    invoke: invoke,
    listen: listen,
    setHitRegions: setHitRegions,
    invalidateRegions: invalidateRegions,
    captureRegion: captureRegion,
    quit: quit
  });
})(typeof window !== 'undefined' ? window : globalThis);
