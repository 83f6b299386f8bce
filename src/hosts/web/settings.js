// SPDX-License-Identifier: GPL-2.0-or-later
// The player's choices on this page, kept in the browser between visits:
// the cubes' colours, how much of the screen the picture shows, and whether
// the phone buzzes when the score rises. A choice the browser cannot keep
// (storage off) lasts for the visit; a kept value that is not one of the
// choices counts as the default.
const CubefallSettings = (() => {
  const KEY = 'cubefall-settings';
  const CHOICES = {
    colours: ['original', 'distinct'], // the game's colours, or six told apart with any colour blindness
    view: ['play', 'whole'], // the part of the screen the game draws on, or the whole 640x480 screen
    vibrate: [true, false], // a short buzz when the score rises, where the device can
  };
  const listeners = [];
  let kept = {};
  try {
    const text = localStorage.getItem(KEY);
    const parsed = text === null ? {} : JSON.parse(text);
    if (parsed && typeof parsed === 'object') kept = parsed;
  } catch (e) { // no storage, or not ours: the defaults
    kept = {};
  }

  function get(name) {
    const choices = CHOICES[name];
    if (!choices) throw new Error('no setting ' + name);
    return choices.includes(kept[name]) ? kept[name] : choices[0];
  }

  function set(name, value) {
    const choices = CHOICES[name];
    if (!choices || !choices.includes(value)) throw new Error('no choice ' + value + ' for ' + name);
    kept[name] = value;
    try {
      localStorage.setItem(KEY, JSON.stringify(kept));
    } catch (e) { // kept for this visit only
    }
    for (const listener of listeners) listener(name, value);
  }

  return {
    get: get,
    set: set,
    choices: (name) => CHOICES[name].slice(),
    // `listener(name, value)` after every set().
    onChange: (listener) => listeners.push(listener),
  };
})();
