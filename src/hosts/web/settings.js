// SPDX-License-Identifier: GPL-2.0-or-later
// The player's choices on this page, kept in the browser between visits:
// the cubes' colours, how much of the screen the picture shows, whether
// the phone buzzes when the score rises, and the address of a table of best
// games to send games to. A choice the browser cannot keep (storage off)
// lasts for the visit; a kept value that is not one of the choices counts as
// the default.
const CubefallSettings = (() => {
  const KEY = 'cubefall-settings';
  const CHOICES = {
    colours: ['original', 'distinct'], // the game's colours, or six told apart with any colour blindness
    view: ['play', 'whole'], // the part of the screen the game draws on, or the whole 640x480 screen
    vibrate: [true, false], // a short buzz when the score rises, where the device can
  };
  // Settings typed as text, each with its reading: the kept form, or null.
  const TEXTS = { table: tableAddress };
  const listeners = [];
  let kept = {};
  try {
    const text = localStorage.getItem(KEY);
    const parsed = text === null ? {} : JSON.parse(text);
    if (parsed && typeof parsed === 'object') kept = parsed;
  } catch (e) { // no storage, or not ours: the defaults
    kept = {};
  }

  // A table's address as typed, read as its origin and a path ending in /
  // ('' for none), or null when it is not one. A game is sent in the clear
  // only to this device itself: elsewhere the table must be https.
  function tableAddress(text) {
    const typed = String(text).trim();
    if (typed === '') return '';
    let url;
    try {
      url = new URL(typed);
    } catch (e) { // not an address
      return null;
    }
    const here = ['localhost', '127.0.0.1', '[::1]'].includes(url.hostname);
    if (url.protocol !== 'https:' && !(url.protocol === 'http:' && here)) return null;
    if (url.username || url.password || url.search || url.hash) return null;
    return url.origin + url.pathname.replace(/\/?$/, '/');
  }

  function get(name) {
    if (TEXTS[name]) return (typeof kept[name] === 'string' && TEXTS[name](kept[name])) || '';
    const choices = CHOICES[name];
    if (!choices) throw new Error('no setting ' + name);
    return choices.includes(kept[name]) ? kept[name] : choices[0];
  }

  function set(name, value) {
    if (TEXTS[name]) {
      const read = TEXTS[name](value);
      if (read === null) throw new Error('not a value for ' + name + ': ' + value);
      value = read;
    } else {
      const choices = CHOICES[name];
      if (!choices || !choices.includes(value)) throw new Error('no choice ' + value + ' for ' + name);
    }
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
    // The kept form of a table's address as typed ('' for none), or null.
    tableAddress: tableAddress,
    // `listener(name, value)` after every set().
    onChange: (listener) => listeners.push(listener),
  };
})();
