// SPDX-License-Identifier: GPL-2.0-or-later
// A recording named by ?replay=ADDRESS, fetched with the care a link from a
// stranger needs: only from the page's own site (a redirect to another site
// is refused as that site's address itself would be, or the page would fetch
// for whoever wrote the link), never more than one byte past what the game's
// reader takes (which then refuses it in its own words, "more than 16 MB"),
// and within a time limit, so that an endless or trickling answer ends in a
// line under the picture rather than filling the browser's memory or leaving
// the page loading for ever.
//
// CubefallRecordingFetch.fetch(address, waitMs) gives the bytes as the site
// sent them (a Uint8Array, never decoded: the reader judges them), or fails
// with an Error whose message says why, in the words of the line;
// readAtMost(body, limit) reads a body so for the table's answers too.
var CubefallRecordingFetch = (function () {
  // kScriptMaxBytes in src/recording/scenario.h: a drop larger than this is
  // refused by its size, and a fetch stops one byte past it.
  const MAX_BYTES = 16 * 1024 * 1024;
  // A recording is a few kilobytes; the largest one there may be takes this
  // long on a slow phone line.
  const WAIT_MS = 30000;

  const tooBig = () => 'more than ' + (MAX_BYTES >> 20) + ' MB';
  const otherSite = (origin) =>
    'it is on another site (' + origin + '); the page watches only recordings from its own';

  // The body's first `limit` bytes, or fewer if it ends before; the rest is
  // never asked for.
  function readAtMost(body, limit) {
    if (!body) return Promise.resolve(new Uint8Array(0));
    const reader = body.getReader();
    const chunks = [];
    let total = 0;
    const join = () => {
      const bytes = new Uint8Array(total);
      let at = 0;
      for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.byteLength;
      }
      return bytes;
    };
    const next = () => reader.read().then((step) => {
      if (step.done) return join();
      const room = limit - total;
      chunks.push(step.value.byteLength > room ? step.value.subarray(0, room) : step.value);
      total += Math.min(step.value.byteLength, room);
      if (total < limit) return next();
      reader.cancel().catch(() => {});
      return join();
    });
    return next();
  }

  // Whether the site answers the address with a redirect (which the fetch
  // that follows redirects only within the site could not take): asked
  // again without following it, so that the line can say so.
  function redirects(url, signal) {
    return fetch(url, { mode: 'same-origin', credentials: 'same-origin', cache: 'no-store', redirect: 'manual', signal: signal })
      .then((response) => response.type === 'opaqueredirect', () => false);
  }

  function fetchRecording(address, waitMs) {
    if (address.trim() === '') return Promise.reject(new Error('the address is empty'));
    let url;
    try {
      url = new URL(address, location.href);
    } catch (e) {
      return Promise.reject(new Error('that is not an address'));
    }
    if (url.origin !== location.origin) return Promise.reject(new Error(otherSite(url.origin)));
    const wait = waitMs > 0 ? waitMs : WAIT_MS;
    const controller = new AbortController();
    let late = false;
    const timer = setTimeout(() => {
      late = true;
      controller.abort();
    }, wait);
    const signal = controller.signal;
    const tookTooLong = () => new Error('it took too long (more than ' + Math.ceil(wait / 1000) + ' s)');
    return fetch(url, { mode: 'same-origin', credentials: 'same-origin', cache: 'no-store', signal: signal })
      .catch((error) => {
        if (late) throw tookTooLong();
        return redirects(url, signal).then((redirected) => {
          if (late) throw tookTooLong();
          throw new Error(redirected ? 'the site sends it on to another site, and the page watches only recordings from its own'
            : 'it could not be fetched (' + error.message + ')');
        });
      })
      .then((response) => {
        // The address the answer came from, after any redirects.
        const from = new URL(response.url || url.href);
        if (from.origin !== location.origin) {
          controller.abort();
          throw new Error(otherSite(from.origin));
        }
        if (!response.ok) {
          controller.abort();
          throw new Error('the site answered ' + response.status);
        }
        return readAtMost(response.body, MAX_BYTES + 1).catch((error) => {
          if (late) throw tookTooLong();
          throw new Error('it could not be read (' + error.message + ')');
        });
      })
      .finally(() => clearTimeout(timer));
  }

  return { fetch: fetchRecording, readAtMost: readAtMost, MAX_BYTES: MAX_BYTES, tooBig: tooBig };
})();
