// SPDX-License-Identifier: GPL-2.0-or-later
// Gamepads on the page, through the browser's Gamepad API, with the window's
// mapping (src/hosts/sdl/gamepad.h): by where the buttons sit on a pad of the
// standard layout, whatever their labels.
//
//   d-pad left/right, left stick   Left, Right (held: the keyboard's repeat)
//   d-pad up, west (X)             Up: turn
//   d-pad down                     Down: cycle the colours
//   south (A)                      Space: drop; a new game after one
//   back                           S: sound off, when let go alone
//   start                          pause, when let go alone
//   back and start for a second    Esc: quit
//
// Every pad acts as one. The page reads the pads only while one is
// connected, once a frame.
//
// CubefallGamepad.controls() is the state machine alone, on a clock it is
// given (for the tests); CubefallGamepad.attach(hooks) reads the pads:
// hooks.pressed() is told of every press first and answers whether that
// press only ended a pause (then nothing held gives anything more until let
// go), hooks.key(word) takes a key word, hooks.pause() pauses, and
// hooks.connected() hears of each pad that joins. It returns listen(on):
// whether the page wants to hear of pads that join. A page that listens has
// the browser read every pad many times a second in its own process,
// whatever the page does, so the page says when it does not need to; while
// a pad is connected the page listens regardless, to hear it go.
var CubefallGamepad = (function () {
  // The keyboard's words for the same moves (key_map.js).
  const word = (code, key) => cubefallKeyWord(code, key, {});
  const LEFT = word('ArrowLeft', 'ArrowLeft'), RIGHT = word('ArrowRight', 'ArrowRight'),
    UP = word('ArrowUp', 'ArrowUp'), DOWN = word('ArrowDown', 'ArrowDown'), SPACE = word('Space', ' '),
    SOUND_OFF = word('KeyS', 's'), ESC = word('Escape', 'Escape');
  const FIRST_REPEAT_MS = 500, REPEAT_MS = 100, QUIT_CHORD_MS = 1000;
  // The stick counts past 40% of full scale and is let go below 30%.
  const STICK_ON = 0.4, STICK_OFF = 0.3;
  // The standard layout's buttons, and the control each holds.
  const BUTTONS = { 12: 'up', 13: 'down', 14: 'left', 15: 'right', 0: 'drop', 2: 'up', 8: 'back', 9: 'start' };

  function controls() {
    const held = {}; // control -> { by: Map(source -> true), spoiled }
    for (const c of ['left', 'right', 'up', 'down', 'drop', 'back', 'start']) held[c] = { by: new Set(), spoiled: false };
    let repeating = null;
    let repeatDue = 0;
    let chordDue = null;
    const isDown = (c) => held[c].by.size > 0;

    function pressed(c, now, out) {
      held[c].spoiled = false;
      out.push({ kind: 'press' });
      if (c === 'left' || c === 'right') {
        out.push({ kind: 'key', word: c === 'left' ? LEFT : RIGHT });
        repeating = c;
        repeatDue = now + FIRST_REPEAT_MS;
      } else if (c === 'up') {
        out.push({ kind: 'key', word: UP });
      } else if (c === 'down') {
        out.push({ kind: 'key', word: DOWN });
      } else if (c === 'drop') {
        out.push({ kind: 'key', word: SPACE });
      } else if (isDown('back') && isDown('start')) {
        held.back.spoiled = held.start.spoiled = true;
        chordDue = now + QUIT_CHORD_MS;
      }
    }

    function released(c, silent, out) {
      if (repeating === c) repeating = null;
      if (c === 'back' || c === 'start') {
        chordDue = null;
        if (!silent && !held[c].spoiled) out.push(c === 'back' ? { kind: 'key', word: SOUND_OFF } : { kind: 'pause' });
      }
      held[c].spoiled = false;
    }

    // `source` names what holds the control: a pad and one of its inputs.
    function set(c, source, down, now) {
      const out = [];
      const was = isDown(c);
      if (down) held[c].by.add(source);
      else held[c].by.delete(source);
      if (!was && isDown(c)) pressed(c, now, out);
      if (was && !isDown(c)) released(c, false, out);
      return out;
    }

    return {
      set,
      // A pad gone: what it held is let go, giving nothing.
      removed(pad) {
        const out = [];
        for (const c of Object.keys(held)) {
          const was = isDown(c);
          for (const s of [...held[c].by]) if (s.startsWith(pad + ':')) held[c].by.delete(s);
          if (was && !isDown(c)) released(c, true, out);
        }
        return out;
      },
      tick(now) {
        const out = [];
        if (repeating && now >= repeatDue) {
          if (!held[repeating].spoiled) out.push({ kind: 'key', word: repeating === 'left' ? LEFT : RIGHT });
          repeatDue = Math.max(repeatDue + REPEAT_MS, now + REPEAT_MS / 2);
        }
        if (chordDue !== null && now >= chordDue) {
          chordDue = null;
          out.push({ kind: 'key', word: ESC });
        }
        return out;
      },
      spoilHeld() {
        for (const c of Object.keys(held)) if (isDown(c)) held[c].spoiled = true;
        chordDue = null;
      },
      busy: () => repeating !== null || chordDue !== null,
    };
  }

  function attach(hooks) {
    if (!navigator.getGamepads) return { listen() {} };
    const pads = controls();
    const seen = new Map(); // pad index -> { buttons: Set of held button numbers, stick: -1, 0, 1 }
    let polling = false;
    let wanted = false;
    let listening = false;

    function act(actions) {
      for (const a of actions) {
        if (a.kind === 'press') {
          if (hooks.pressed()) {
            pads.spoilHeld();
            return;
          }
        } else if (a.kind === 'key') {
          hooks.key(a.word);
        } else if (a.kind === 'pause') {
          hooks.pause();
        }
      }
    }

    function read(pad, now) {
      const was = seen.get(pad.index) || { buttons: new Set(), stick: 0 };
      const now_held = new Set();
      for (const b of Object.keys(BUTTONS)) if (pad.buttons[b] && pad.buttons[b].pressed) now_held.add(Number(b));
      for (const b of was.buttons) if (!now_held.has(b)) act(pads.set(BUTTONS[b], pad.index + ':' + b, false, now));
      for (const b of now_held) if (!was.buttons.has(b)) act(pads.set(BUTTONS[b], pad.index + ':' + b, true, now));
      const x = pad.axes.length ? pad.axes[0] : 0;
      let stick = was.stick;
      if (stick === 0 || (stick < 0) !== (x < 0)) stick = x <= -STICK_ON ? -1 : x >= STICK_ON ? 1 : 0;
      else if (Math.abs(x) < STICK_OFF) stick = 0;
      if (stick !== was.stick) {
        if (was.stick) act(pads.set(was.stick < 0 ? 'left' : 'right', pad.index + ':stick', false, now));
        if (stick) act(pads.set(stick < 0 ? 'left' : 'right', pad.index + ':stick', true, now));
      }
      seen.set(pad.index, { buttons: now_held, stick });
    }

    function poll() {
      const now = performance.now();
      const connected = [...navigator.getGamepads()].filter((p) => p && p.connected);
      for (const index of [...seen.keys()]) {
        if (!connected.some((p) => p.index === index)) {
          seen.delete(index);
          act(pads.removed(index));
        }
      }
      for (const pad of connected) read(pad, now);
      act(pads.tick(now));
      polling = connected.length > 0;
      if (polling) requestAnimationFrame(poll);
      else listenAsWanted();
    }

    function joined() {
      if (hooks.connected) hooks.connected();
      if (!polling) {
        polling = true;
        requestAnimationFrame(poll);
      }
    }
    // A pad pulled out is noticed at the next reading.
    function left() {
      if (!polling) poll();
    }

    function listenAsWanted() {
      const on = wanted || polling;
      if (on === listening) return;
      listening = on;
      const change = on ? window.addEventListener : window.removeEventListener;
      change.call(window, 'gamepadconnected', joined);
      change.call(window, 'gamepaddisconnected', left);
    }

    return {
      listen(on) {
        wanted = on;
        listenAsWanted();
      },
    };
  }

  return { controls, attach };
})();

if (typeof module !== 'undefined' && module.exports) module.exports = { CubefallGamepad: CubefallGamepad };
