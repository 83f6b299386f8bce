// SPDX-License-Identifier: GPL-2.0-or-later
// The score, level and record as the page's own text (#hud), large enough
// to read on a phone, where the game's label in the picture is a few pixels
// high. Under it, out of sight, a polite live region tells a screen reader
// what the picture shows: the points a line earned, a pause, the game's end.
//
// The page feeds it: record(n) before a game (null while a recording is
// watched, whose record is not the player's), paused(on), and say(text) for
// the end of a game; the score and level come as the host tells the board's
// changes (board.js).
// onScore(listener) hears every change of the score: listener(score, was).
const CubefallHud = (() => {
  const hud = document.getElementById('hud');
  const live = document.createElement('p');
  live.id = 'announce';
  live.className = 'unseen';
  live.setAttribute('role', 'status');
  live.setAttribute('aria-live', 'polite');
  document.body.appendChild(live);

  const listeners = [];
  let record = null;
  let score = null; // null until the game first shows its label
  let level = 0;

  // One figure of the panel: its name and its number.
  function figure(name) {
    const item = document.createElement('div');
    item.className = 'figure';
    const label = document.createElement('span');
    label.className = 'name';
    label.textContent = name;
    const value = document.createElement('span');
    value.className = 'value';
    item.append(label, ' ', value);
    if (hud) hud.appendChild(item);
    return { item: item, value: value };
  }
  const figures = hud ? { score: figure('Score'), level: figure('Level'), record: figure('Record') } : null;

  function show() {
    if (!figures) return;
    figures.score.value.textContent = String(score === null ? 0 : score);
    figures.level.value.textContent = String(level);
    // Beaten during the game, the record is the score from then on.
    figures.record.item.hidden = record === null;
    if (record !== null) figures.record.value.textContent = String(Math.max(record, score || 0));
  }

  function say(text) {
    live.textContent = text;
  }

  return {
    record(n) {
      record = n;
      show();
    },

    score(now, nowLevel) {
      const was = score;
      const rose = was !== null && now > was;
      const levelRose = was !== null && nowLevel > level;
      score = now;
      level = nowLevel;
      show();
      if (rose) say('Score ' + now + (levelRose ? ', level ' + nowLevel : '') + '.');
      else if (levelRose) say('Level ' + nowLevel + '.');
      if (now !== was) for (const listener of listeners) listener(now, was === null ? 0 : was);
    },

    paused(on) {
      say(on ? 'Paused.' : 'Going on.');
    },

    say,

    // The score the label last showed (0 before the game).
    current: () => (score === null ? 0 : score),

    onScore: (listener) => listeners.push(listener),
  };
})();
CubefallBoard.onChange((inverted, score, rose, level) => CubefallHud.score(score, level));
