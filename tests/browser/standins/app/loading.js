// Stand-in: the generation flow's entry points are recorded only.
var __standinCalls = window.__standinCalls || (window.__standinCalls = []);

function startLoading(name) {
  __standinCalls.push(['startLoading', name, selectedMode]);
}

function cancelGeneration() {
  __standinCalls.push(['cancelGeneration']);
}

function askOutput(name) {
  __standinCalls.push(['askOutput', name]);
}

function createIceLoader() {
  __standinCalls.push(['createIceLoader']);
  return {
    start: function () { __standinCalls.push(['iceLoader.start']); },
    stop: function () { __standinCalls.push(['iceLoader.stop']); },
  };
}
