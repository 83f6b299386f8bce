// SPDX-License-Identifier: GPL-2.0-or-later
// The touch controls: buttons beside the picture that give the game the same
// key words as the keys they stand for (key_map.js), so the game cannot tell
// a finger from a keyboard. They show where the main pointer is a finger, and
// on any device once it has been touched; a desktop never sees them.
//
// Gestures on the picture give the same words as a shortcut.
//
// CubefallTouch.attach(page) wires the buttons (index.html, data-action) to
// the page: page.press(word) gives a word and answers whether the game got
// it (the first touch after a pause only ends the pause; 0 gives no word),
// page.shown() is told when the controls appear, page.pause() holds the game
// (the pause button).
var CubefallTouch = (function () {
  // A held button repeats as a held key does: after the keyboard's typematic
  // delay, then at its rate.
  const FIRST_REPEAT_MS = 500;
  const REPEAT_MS = 100;
  // Quit takes a second touch within this long, against a thumb that slips.
  const QUIT_ARM_MS = 2000;

  // Each button's key: [code, key] as a keydown event tells it.
  const KEYS = {
    left: ['ArrowLeft', 'ArrowLeft'],
    right: ['ArrowRight', 'ArrowRight'],
    turn: ['ArrowUp', 'ArrowUp'],
    colour: ['ArrowDown', 'ArrowDown'],
    drop: ['Space', ' '],
    sound: ['KeyS', 's'],
    pause: ['', ''], // the page's own, not a key of the game's
    quit: ['Escape', 'Escape'],
  };
  const REPEATING = { left: true, right: true };

  let shown = false;
  let onShown = null;
  let soundShown = () => {};

  function show() {
    if (shown) return;
    shown = true;
    document.documentElement.classList.add('touch');
    if (onShown) onShown();
  }

  // A button that gives its word on each press, and again and again while
  // held if it repeats.
  function plainButton(button, word, repeats, page) {
    let timer = 0;
    let next = 0;
    function stop() {
      clearTimeout(timer);
      timer = 0;
      button.classList.remove('held');
    }
    // The repeats keep to their own chain of moments, so a late timer does
    // not slow the rate down.
    function repeat() {
      if (!page.press(word)) return stop();
      next += REPEAT_MS;
      timer = setTimeout(repeat, Math.max(0, next - performance.now()));
    }
    return {
      down() {
        stop();
        if (!page.press(word) || !repeats) return;
        button.classList.add('held');
        next = performance.now() + FIRST_REPEAT_MS;
        timer = setTimeout(repeat, FIRST_REPEAT_MS);
      },
      up: stop,
    };
  }

  // Quit: the first touch turns the button into "again to quit" for a
  // moment, and only a touch in that moment gives the game its Esc.
  function quitButton(button, word, page) {
    const label = button.textContent;
    const name = button.getAttribute('aria-label');
    let timer = 0;
    function disarm() {
      clearTimeout(timer);
      timer = 0;
      button.classList.remove('armed');
      button.textContent = label;
      button.setAttribute('aria-label', name);
    }
    return {
      down() {
        if (timer) {
          disarm();
          page.press(word);
        } else if (page.press(0)) {
          button.classList.add('armed');
          button.textContent = 'again to quit';
          button.setAttribute('aria-label', 'again to quit');
          timer = setTimeout(disarm, QUIT_ARM_MS);
        }
      },
      up() {},
      disarm,
    };
  }

  // Sound: the game's S, which silences it for the rest of the game; the
  // button then says so, and stays so.
  function soundButton(button, word, page) {
    return {
      down() {
        // A watcher's keys are not the game's: the recording's sound stays.
        if (page.press(word) && !(page.watching && page.watching())) showSoundOff(button);
      },
      up() {},
    };
  }

  function showSoundOff(button) {
    button.classList.add('off');
    button.textContent = 'sound off';
    button.setAttribute('aria-pressed', 'false');
  }

  // Pause: the game held until the next touch or key. The press is the
  // button's alone, or the page's listener for a touch that goes on would end
  // the pause it starts.
  function pauseButton(button, page) {
    return {
      down(event) {
        if (event) event.stopPropagation();
        if (page.press(0)) page.pause();
      },
      up() {},
    };
  }

  // Gestures on the picture, a shortcut beside the buttons: a tap turns, a
  // finger sliding sideways moves the piece a column each time it passes a
  // cell's width (so the piece follows it), a swipe towards the pile drops:
  // down, or up in the upside-down view, where the pile hangs from the top
  // (board.js). A mouse on the picture does nothing.
  const CELL_OF_WIDTH = 26 / 640; // a cell's width, of the picture's
  const TAP_MS = 500; // a finger resting longer is not a tap
  const TAP_CELLS = 0.5; // how far a tapping finger may wobble
  const DROP_CELLS = 2; // how far down a swipe must go, mostly straight down

  function pictureGestures(canvas, words, page) {
    let finger = null;
    const cell = () => canvas.getBoundingClientRect().width * CELL_OF_WIDTH;
    canvas.addEventListener('pointerdown', (event) => {
      finger = null;
      if (event.pointerType !== 'touch' || !event.isPrimary) return;
      // The touch that ends a pause only ends it.
      if (!page.press(0)) return;
      finger = { id: event.pointerId, x0: event.clientX, y0: event.clientY, x: event.clientX,
        at: event.timeStamp, still: true };
    });
    canvas.addEventListener('pointermove', (event) => {
      if (!finger || event.pointerId !== finger.id) return;
      const size = cell();
      if (Math.hypot(event.clientX - finger.x0, event.clientY - finger.y0) > TAP_CELLS * size) finger.still = false;
      while (Math.abs(event.clientX - finger.x) >= size) {
        const right = event.clientX > finger.x;
        finger.x += right ? size : -size;
        if (!page.press(right ? words.right : words.left)) {
          finger = null;
          return;
        }
      }
    });
    canvas.addEventListener('pointerup', (event) => {
      if (!finger || event.pointerId !== finger.id) return;
      const lifted = finger;
      finger = null;
      const dx = event.clientX - lifted.x0;
      const dy = (event.clientY - lifted.y0) * (CubefallBoard.inverted() ? -1 : 1);
      if (dy >= DROP_CELLS * cell() && dy > 2 * Math.abs(dx)) page.press(words.drop);
      else if (lifted.still && event.timeStamp - lifted.at <= TAP_MS) page.press(words.turn);
    });
    canvas.addEventListener('pointercancel', () => { finger = null; });
    canvas.addEventListener('contextmenu', (event) => { if (finger) event.preventDefault(); });
  }

  function attach(page) {
    onShown = page.shown;
    const coarse = window.matchMedia && window.matchMedia('(pointer: coarse)');
    if (coarse && coarse.matches) show();
    if (coarse && coarse.addEventListener) coarse.addEventListener('change', () => { if (coarse.matches) show(); });
    window.addEventListener('touchstart', show, { passive: true, capture: true });
    window.addEventListener('pointerdown', (event) => { if (event.pointerType === 'touch') show(); }, true);

    const wordOf = (action) => cubefallKeyWord(KEYS[action][0], KEYS[action][1], {});
    const controls = [];
    for (const button of document.querySelectorAll('button[data-action]')) {
      const action = button.dataset.action;
      const key = KEYS[action];
      if (!key) continue;
      const word = wordOf(action);
      const control = action === 'quit' ? quitButton(button, word, page)
        : action === 'sound' ? soundButton(button, word, page)
          : action === 'pause' ? pauseButton(button, page)
            : plainButton(button, word, !!REPEATING[action], page);
      if (action === 'sound') soundShown = () => showSoundOff(button);
      controls.push(control);
      button.addEventListener('pointerdown', (event) => {
        if (event.button > 0) return; // a mouse's other buttons
        event.preventDefault(); // no focus, which would let a key press the button too
        control.down(event);
      });
      button.addEventListener('pointerup', control.up);
      button.addEventListener('pointercancel', control.up);
      button.addEventListener('lostpointercapture', control.up);
      // A press from the keyboard or a screen reader comes as a click alone.
      button.addEventListener('click', (event) => {
        if (event.detail !== 0) return;
        control.down();
        control.up();
      });
      // No long-press menu, text selection or double-tap zoom on the buttons.
      button.addEventListener('touchstart', (event) => event.preventDefault(), { passive: false });
      button.addEventListener('contextmenu', (event) => event.preventDefault());
    }
    const canvas = document.getElementById('screen');
    if (canvas) {
      pictureGestures(canvas, { left: wordOf('left'), right: wordOf('right'), turn: wordOf('turn'),
        drop: wordOf('drop') }, page);
    }
    // A hidden page lets every held button go.
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState !== 'hidden') return;
      for (const control of controls) {
        control.up();
        if (control.disarm) control.disarm();
      }
    });
  }

  return {
    attach: attach,
    // Whether the controls are on the screen (the lines under the picture
    // then speak of touches).
    active: () => shown,
    // The sound went off by the keyboard's S: the button says so too.
    soundOff: () => soundShown(),
  };
})();
