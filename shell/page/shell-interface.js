// The shell's global script interface, put into every page of window
// "main" at document start, before the page's own scripts. Calls travel as
// JSON text through the one message handler "velto"; the native side
// answers {ok, value} or {ok: false, error} and this script settles the
// promise itself, so error records arrive as plain objects. Each message
// starts with the key the shell wrote into this script for the run: only
// the top frame gets the script, and the shell answers nothing without it.
(function () {
  'use strict';
  if (window.__VELTO_SHELL__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.velto;
  if (!channel) return;

  var frameKey = '@VELTO_FRAME_KEY@';
  // Taken now, before any page script could replace them.
  var post = channel.postMessage.bind(channel);
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var defineProperty = Object.defineProperty;
  var freeze = Object.freeze;
  var listeners = new Map();

  function send(message) {
    var text;
    try {
      text = stringify(message);
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post(frameKey + text).then(function (reply) {
      var answer = parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }

  function operation(name, args) {
    return send({ kind: 'op', op: name, args: args || {} });
  }

  function invoke(name, args) {
    return send({ kind: 'command', name: String(name), args: args === undefined ? {} : args });
  }

  function listen(event, handler) {
    return operation('event|listen', { event: event }).then(function (id) {
      listeners.set(id, { event: event, handler: handler });
      return function unlisten() {
        if (!listeners.delete(id)) return;
        operation('event|unlisten', { event: event, id: id }).catch(function () {});
      };
    });
  }

  // Called by the native side with {event, payload}.
  function dispatch(record) {
    listeners.forEach(function (entry, id) {
      if (entry.event !== record.event) return;
      try {
        entry.handler({ event: record.event, id: id, payload: record.payload });
      } catch (error) {
        // One failing handler must not keep the event from the others.
        setTimeout(function () { throw error; });
      }
    });
  }

  var currentWindow = freeze({ label: 'main' });
  var internals = freeze({
    metadata: freeze({ currentWindow: currentWindow }),
    dispatch: dispatch
  });

  var shell = freeze({
    core: freeze({ invoke: invoke }),
    event: freeze({
      listen: listen,
      emit: function (event, payload) {
        return operation('event|emit', { event: event, payload: payload });
      },
      emitTo: function (target, event, payload) {
        return operation('event|emit_to', { target: target, event: event, payload: payload });
      }
    }),
    window: freeze({
      getCurrentWindow: function () {
        return { label: internals.metadata.currentWindow.label };
      }
    }),
    app: freeze({
      exit: function (code) {
        return operation('app|exit', { code: code });
      }
    })
  });

  defineProperty(window, '__VELTO_SHELL_INTERNALS__', { value: internals });
  defineProperty(window, '__VELTO_SHELL__', { value: shell, enumerable: true });
})();
