// SPDX-License-Identifier: GPL-2.0-or-later
// A short buzz as the score rises in the player's own game, where the device
// can (navigator.vibrate) and the player has not turned it off (the vibrate
// setting). A recording being watched stays still.
(function () {
  const BUZZ_MS = 30;
  CubefallBoard.onChange((inverted, score, rose) => {
    if (!rose || !navigator.vibrate || !CubefallSettings.get('vibrate')) return;
    if (typeof CubefallPage !== 'undefined' && CubefallPage.watching()) return;
    try {
      navigator.vibrate(BUZZ_MS);
    } catch (e) { // a browser that refuses it outright: no buzz
    }
  });
})();
