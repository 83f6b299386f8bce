// SPDX-License-Identifier: GPL-2.0-or-later
// What the game's host tells the page of the board beyond its picture
// (board_watch.cpp): whether the view is upside down, where the pile hangs
// from the top and a drop goes up, the score and the level. Listeners hear
// each change as listener(inverted, score, rose, level), where `rose` says
// the score went up.
var CubefallBoard = (function () {
  let inverted = false;
  let score = 0;
  let level = 0;
  let told = false;
  const listeners = [];
  return {
    changed(nowInverted, nowScore, nowLevel) {
      const rose = told && nowScore > score;
      told = true;
      inverted = nowInverted;
      score = nowScore;
      level = nowLevel;
      for (const listener of listeners) listener(inverted, score, rose, level);
    },
    inverted: () => inverted,
    score: () => score,
    onChange: (listener) => listeners.push(listener),
  };
})();
