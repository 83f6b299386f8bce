// SPDX-License-Identifier: GPL-2.0-or-later
// The page while the game loads: the game's name over the picture's box and a
// line of how much of the game's code has come (index.html holds them), not
// a black screen; gone as the game can draw. `loaded` is kept once the code
// is all in, so that the service worker finds it in the browser's cache
// (worker_start.js). Emscripten's minifier here predates destructuring.
var CubefallLoading = (function () {
  const veil = document.getElementById('loading');
  const line = document.getElementById('loading-line');
  const bar = document.getElementById('loading-bar');
  const KB = 1024;
  let arrived = null;
  const loaded = new Promise((done) => { arrived = done; });

  function show(got, total) {
    if (!line) return;
    // A server that compresses the code counts it as sent, not as read.
    if (total > 0 && got <= total) {
      bar.max = total;
      bar.value = got;
      line.textContent = 'Loading the game: ' + Math.round(got / KB) + ' of ' + Math.round(total / KB) + ' KB';
    } else {
      line.textContent = 'Loading the game: ' + Math.round(got / KB) + ' KB';
    }
  }

  function gone() {
    if (veil) veil.remove();
  }

  // The game's code as it streams in, counted on a copy of the stream while
  // the compiler starts on it as it arrives. The line changes once a frame.
  function count(response) {
    const total = Number(response.headers.get('content-length')) || 0;
    const reader = response.body.getReader();
    let got = 0;
    let frame = 0;
    const next = () => reader.read().then((step) => {
      if (step.done) return;
      got += step.value.byteLength;
      if (!frame) {
        frame = requestAnimationFrame(() => {
          frame = 0;
          show(got, total);
        });
      }
      return next();
    });
    next().catch(() => {});
  }

  // A server that does not call the code WebAssembly (its type) gets it
  // compiled once it is all in, as emscripten's own loader does.
  function whole(imports) {
    return fetch('cubefall.wasm', { credentials: 'same-origin' })
      .then((response) => response.arrayBuffer())
      .then((bytes) => WebAssembly.instantiate(bytes, imports));
  }

  Module.instantiateWasm = function (imports, receive) {
    fetch('cubefall.wasm', { credentials: 'same-origin' })
      .then((response) => {
        if (!response.ok) throw new Error('the site answered ' + response.status);
        if (typeof WebAssembly.instantiateStreaming !== 'function') {
          return response.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports));
        }
        if (response.body) count(response.clone());
        return WebAssembly.instantiateStreaming(response, imports).catch(() => whole(imports));
      })
      .then((result) => {
        receive(result.instance, result.module);
        arrived();
        gone();
      }, (error) => {
        const why = "the game's code did not load (" + (error && error.message ? error.message : error) + ')';
        if (line) line.textContent = 'The game could not load: ' + CubefallPrintable(why) + '.';
        if (bar) bar.remove();
        abort(why);
      });
    return {};
  };

  return { loaded: loaded };
})();
