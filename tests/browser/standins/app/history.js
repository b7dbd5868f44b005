// Stand-in: Recent drawings are recorded only.
var __standinCalls = window.__standinCalls || (window.__standinCalls = []);

function openRecent() {
  __standinCalls.push(['openRecent']);
  return Promise.resolve();
}
