// SPDX-License-Identifier: GPL-2.0-or-later
// The table of best games that serves this page, when one does: the page
// then lives at /play/ of the table's own site, and its games go to the
// table's API beside it, ../api/games. Whether there is one is asked once,
// when first needed; a page served anywhere else hears no JSON list there
// and shows nothing of the table. Every answer is read as recording_fetch.js
// reads a recording: from the page's own site only, within a time limit, and
// never more than a few kilobytes of it, so that a table that trickles or
// floods cannot hold the page.
//
// A table's address in the settings takes the place of the page's own
// site: its api/games is asked across origins, without the browser's
// cookies and never through a redirect, and answers only when that table
// names this page's origin (cubefall-table --allow-origin). The page then
// offers to send every game there, and says so when the table cannot be
// reached.
var CubefallTable = (function () {
  const WAIT_MS = 30000; // the table replays a sent game before it answers
  const MAX_BYTES = 16384; // three games, or an answer to a send: a few hundred bytes

  // The table's answer to one question: {status, json}, json null when the
  // answer is not JSON; fails when the table cannot be reached in time.
  function ask(query, init) {
    // The browser tests alone shorten the wait, as for a recording's fetch.
    const ms = window.cubefallReplayWaitMs;
    const wait = typeof ms === 'number' && ms > 0 ? ms : WAIT_MS;
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), wait);
    const address = CubefallSettings.get('table');
    const options = address
      ? { mode: 'cors', credentials: 'omit', cache: 'no-store', redirect: 'error', signal: controller.signal }
      : { mode: 'same-origin', credentials: 'same-origin', cache: 'no-store', redirect: 'error', signal: controller.signal };
    return fetch((address ? address + 'api/games' : '../api/games') + query, Object.assign(options, init))
      .then((response) => CubefallRecordingFetch.readAtMost(response.body, MAX_BYTES + 1).then((bytes) => {
        let json = null;
        try {
          if (bytes.length <= MAX_BYTES) json = JSON.parse(new TextDecoder().decode(bytes));
        } catch (e) { // not the table's
        }
        return { status: response.status, json: json && typeof json === 'object' ? json : null };
      }))
      .catch((error) => {
        throw controller.signal.aborted ? new Error('no answer in ' + Math.ceil(wait / 1000) + ' s') : error;
      })
      .finally(() => clearTimeout(timer));
  }

  // The games of a list the table gave, or null when it is none.
  const games = (answer) => (answer.status === 200 && answer.json && Array.isArray(answer.json.games)
    ? answer.json.games : null);
  let serving = null;
  CubefallSettings.onChange((name) => { if (name === 'table') serving = null; });

  return {
    // Whether a table serves the page, or one is set: a promise of true or
    // false. A set table is offered even when it cannot be reached now: a
    // send says why.
    served() {
      if (CubefallSettings.get('table')) return Promise.resolve(true);
      if (!serving) serving = ask('?limit=1').then((answer) => games(answer) !== null, () => false);
      return serving;
    },
    // The day's best three (day: YYYY-MM-DD, UTC), or null.
    best: (day) => ask('?day=' + day + '&limit=3').then(games, () => null),
    // Sends the recording `text` under `name`: the table's answer as a
    // line of text, and whether the game is in the table.
    send(name, text) {
      // The quoted charset is plain text to the table, but not a type the
      // browser sends across origins unasked: it asks the table first, so a
      // table that does not name this page's origin never receives the game.
      const type = { 'Content-Type': 'text/plain; charset="utf-8"' };
      return ask('?name=' + encodeURIComponent(name), { method: 'POST', body: text, headers: type }).then((answer) => {
        const json = answer.json || {};
        if ((answer.status === 200 || answer.status === 201) && json.rank_all_time > 0) {
          const day = json.rank_day ? ' number ' + json.rank_day + ' today,' : '';
          return { sent: true, line: (answer.status === 200 ? 'Already in the table:' : 'In the table:') + day +
            ' number ' + json.rank_all_time + ' of all time.' };
        }
        return { sent: false, line: 'The table refused it: ' +
          (typeof json.error === 'string' ? CubefallPrintable(json.error) : 'it answered ' + answer.status) + '.' };
      }, (error) => ({ sent: false, line: 'The table could not be reached (' + CubefallPrintable(error.message) + ').' }));
    },
  };
})();
