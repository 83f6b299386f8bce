// SPDX-License-Identifier: GPL-2.0-or-later
// The table of best games that serves this page, when one does: the page
// then lives at /play/ of the table's own site, and its games go to the
// table's API beside it, ../api/games. Whether there is one is asked once,
// when first needed; a page served anywhere else hears no JSON list there
// and shows nothing of the table. Every answer is read as recording_fetch.js
// reads a recording: from the page's own site only, within a time limit, and
// never more than a few kilobytes of it, so that a table that trickles or
// floods cannot hold the page.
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
    const options = { mode: 'same-origin', credentials: 'same-origin', cache: 'no-store', redirect: 'error', signal: controller.signal };
    return fetch('../api/games' + query, Object.assign(options, init))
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

  return {
    // Whether a table serves the page: a promise of true or false.
    served() {
      if (!serving) serving = ask('?limit=1').then((answer) => games(answer) !== null, () => false);
      return serving;
    },
    // The day's best three (day: YYYY-MM-DD, UTC), or null.
    best: (day) => ask('?day=' + day + '&limit=3').then(games, () => null),
    // Sends the recording `text` under `name`: the table's answer as a
    // line of text, and whether the game is in the table.
    send(name, text) {
      return ask('?name=' + encodeURIComponent(name), { method: 'POST', body: text }).then((answer) => {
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
