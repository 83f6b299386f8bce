// SPDX-License-Identifier: GPL-2.0-or-later
// The phone's screen stays on while a game runs, where the browser can keep it
// on (the screen wake lock): cubefallKeepAwake(true) as the game starts or goes
// on after a pause, false as it pauses or ends. A hidden page loses the lock of
// itself; the page asks again when the game goes on.
var cubefallKeepAwake = (function () {
  let lock = null; // the lock held; 'asked' while the browser answers
  return function (on) {
    if (!on) {
      if (lock && lock.release) lock.release().catch(() => {});
      lock = null;
      return;
    }
    if (lock || !navigator.wakeLock || document.visibilityState !== 'visible') return;
    lock = 'asked';
    navigator.wakeLock.request('screen').then((given) => {
      if (lock !== 'asked') return given.release(); // the game paused meanwhile
      lock = given;
      given.addEventListener('release', () => { if (lock === given) lock = null; });
    }).catch(() => { lock = null; });
  };
})();
