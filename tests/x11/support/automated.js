// The real program under WebDriver automation (a test-only hook that the
// program turns on only for VELTO_TEST_AUTOMATION=1): the tests call its
// commands and hear its events from inside its own page.
'use strict';
const d = require('./display');
const { freePort, attachDriver } = require('./webdriver');

const INVOKE = `
  var name = arguments[0], args = arguments[1], done = arguments[arguments.length - 1];
  function text(error) { return error instanceof Error ? String(error) : error; }
  window.__VELTO_SHELL__.core.invoke(name, args).then(
    function (value) { done(JSON.stringify({ ok: true, value: value === undefined ? null : value })); },
    function (error) { done(JSON.stringify({ ok: false, error: text(error) })); });`;

const START = `
  var id = arguments[0], name = arguments[1], args = arguments[2];
  var calls = window.__veltoTestCalls = window.__veltoTestCalls || {};
  function text(error) { return error instanceof Error ? String(error) : error; }
  calls[id] = null;
  window.__VELTO_SHELL__.core.invoke(name, args).then(
    function (value) { calls[id] = JSON.stringify({ ok: true, value: value === undefined ? null : value }); },
    function (error) { calls[id] = JSON.stringify({ ok: false, error: text(error) }); });`;

const RECORD = `
  var name = arguments[0], done = arguments[arguments.length - 1];
  window.__veltoTestEvents = window.__veltoTestEvents || [];
  window.__veltoTestArrivals = window.__veltoTestArrivals || [];
  window.__VELTO_SHELL__.event.listen(name, function (record) {
    window.__veltoTestEvents.push(JSON.stringify({ event: record.event, payload: record.payload === undefined ? null : record.payload }));
    window.__veltoTestArrivals.push([record.event, Date.now()]);
  }).then(function () { done(true); }, function (error) { done(String(error)); });`;

class Page {
  constructor(driver) {
    this.driver = driver;
    this.session = driver.session;
    this.started = 0;
  }

  // WebKit ignores the user's mouse presses on a page while a driver
  // session controls it: `body` runs with the session ended, then a new
  // one takes over the same page (its state stays).
  async withoutDriver(body) {
    await this.session.end();
    try {
      return await body();
    } finally {
      this.session = await this.driver.open();
    }
  }

  execute(script, args = []) {
    return this.session.execute(script, args);
  }

  // Waits until the page has drawn a few frames and then `ms` more, so
  // what it sends by itself after loading (its hit regions) has gone out.
  async settle(ms = 300) {
    await this.session.executeAsync(`var done = arguments[arguments.length - 1];
      requestAnimationFrame(function () { requestAnimationFrame(function () { setTimeout(done, ${ms}); }); });`);
  }

  // For a check that nothing happens: lets `ms` pass on the page's own
  // clock (its timers run while the window is hidden, unlike its frames).
  async pageTime(ms) {
    await this.session.executeAsync(`var done = arguments[arguments.length - 1]; setTimeout(done, ${Number(ms)});`);
  }

  // {ok: true, value} or {ok: false, error}; key order as the page got it.
  async invoke(name, args = {}) {
    return JSON.parse(await this.session.executeAsync(INVOKE, [name, args]));
  }

  // The answer's value; throws with the failure otherwise.
  async call(name, args = {}) {
    const answer = await this.invoke(name, args);
    if (!answer.ok) throw new Error(`${name} failed: ${JSON.stringify(answer.error)}`);
    return answer.value;
  }

  // Starts a call without waiting; `settled(id)` reads it later.
  async start(name, args = {}) {
    const id = `call-${++this.started}`;
    await this.execute(START, [id, name, args]);
    return id;
  }

  // Sends a call from the page a moment later and does not wait for it
  // (quit_app ends the process before any answer).
  async invokeLater(name, args = {}) {
    await this.execute('var name = arguments[0], args = arguments[1]; setTimeout(function () { ' +
      'window.__VELTO_SHELL__.core.invoke(name, args).catch(function () {}); }, 50);', [name, args]);
  }

  async settled(id, timeoutMs = 30000) {
    const text = await d.until(`the answer of ${id}`,
      () => this.execute('return (window.__veltoTestCalls || {})[arguments[0]];', [id]), timeoutMs);
    return JSON.parse(text);
  }

  // Keeps every later `event` in the page for events().
  async record(event) {
    const answer = await this.session.executeAsync(RECORD, [event]);
    if (answer !== true) throw new Error(`listening to ${event} failed: ${answer}`);
  }

  async events(event) {
    const texts = await this.execute('return window.__veltoTestEvents || [];');
    return texts.map((text) => JSON.parse(text)).filter((record) => !event || record.event === event);
  }

  // When each recorded `event` reached the page, by the page's reading of
  // the system clock (milliseconds since the epoch).
  async arrivals(event) {
    const all = await this.execute('return window.__veltoTestArrivals || [];');
    return all.filter(([name]) => name === event).map(([, at]) => at);
  }

  async clearEvents() {
    await this.execute('if (window.__veltoTestEvents) window.__veltoTestEvents.length = 0;' +
      'if (window.__veltoTestArrivals) window.__veltoTestArrivals.length = 0;');
  }

  // The recorded events once `count` have come, and after 400 ms more of
  // the page's clock for any that should not; then the record starts afresh.
  async takeEvents(count = 0) {
    await d.until(`${count} events`, async () => (await this.events()).length >= count);
    await this.pageTime(400);
    const events = await this.events();
    await this.clearEvents();
    return events;
  }

  waitForEvent(event, timeoutMs = 30000) {
    return d.until(`the event ${event}`, async () => (await this.events(event))[0], timeoutMs);
  }
}

async function waitForPage(session, timeoutMs = 30000) {
  await d.until('the page', () => session.execute(
    'return document.readyState === "complete" && !!window.__VELTO_SHELL__ && !!window.VeltoNative;'), timeoutMs);
}

// Starts `file` with the automation hook in `env` and attaches a driver.
// Resolves {program, page, stop}; stop() ends the driver and the program.
async function startAutomated(file, env, args = []) {
  const inspector = await freePort();
  const program = d.startProgram(file, {
    ...env, VELTO_TEST_AUTOMATION: '1', WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}`,
  }, args);
  let driver;
  try {
    driver = await attachDriver(inspector, env);
    await waitForPage(driver.session);
  } catch (error) {
    if (driver) await driver.stop();
    await program.stop().catch((stopped) => { error.message += `\n${stopped.message}`; });
    error.message += `\nprogram output:\n${program.lines.join('\n')}`;
    throw error;
  }
  return {
    program,
    page: new Page(driver),
    stop: async () => {
      await driver.stop();
      await program.stop();
    },
  };
}

module.exports = { startAutomated, Page };
