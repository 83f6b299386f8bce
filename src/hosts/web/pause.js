// SPDX-License-Identifier: GPL-2.0-or-later
// The veil over a held game: the picture dimmed, and what ends the pause
// written over it. The page holds the game (page.js) and shows the veil with
// CubefallPause.shown(true), whether the player paused or the page was hidden;
// a touch on the veil reaches the page's own listener, which goes on.
var CubefallPause = (function () {
  let veil = null;
  function make() {
    const stage = document.getElementById('stage');
    if (!stage) return null;
    const made = document.createElement('div');
    made.className = 'overlay veil';
    made.hidden = true;
    const text = document.createElement('p');
    text.textContent = 'Paused: touch or press a key to go on';
    made.appendChild(text);
    stage.appendChild(made);
    return made;
  }
  return {
    shown(on) {
      if (!veil) veil = make();
      if (veil) veil.hidden = !on;
    },
  };
})();
