// SPDX-License-Identifier: GPL-2.0-or-later
// The page's gamepads: the state machine on a clock of the test's own gives
// the window's key words for the same controls (src/hosts/sdl/gamepad.h).
const { describe, test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');

// The pads give the words of the page's key map, which the page's build
// writes beside the site.
const SITE = path.resolve(process.env.CUBEFALL_SITE || path.join(__dirname, '../../build-web/site'));
global.cubefallKeyWord = require(path.join(SITE, '..', 'key_map.js')).cubefallKeyWord;
const { CubefallGamepad } = require('../../src/hosts/web/gamepad.js');

const LEFT = 0x4b00, RIGHT = 0x4d00, UP = 0x4800, DOWN = 0x5000, SPACE = 0x3920, SOUND_OFF = 0x1f73, ESC = 0x011b;

// A pad on a clock the test moves: the key words and pauses it gives.
function pad() {
  const c = CubefallGamepad.controls();
  let now = 1000;
  const given = { keys: [], pauses: 0 };
  const take = (actions) => {
    for (const a of actions) {
      if (a.kind === 'key') given.keys.push(a.word);
      if (a.kind === 'pause') given.pauses++;
    }
  };
  return {
    given,
    controls: c,
    press: (control, source = '0:a') => take(c.set(control, source, true, now)),
    release: (control, source = '0:a') => take(c.set(control, source, false, now)),
    unplug: (index) => take(c.removed(index)),
    // Moves on `ms`, ticking every 16 ms as the page's frames do.
    wait(ms) {
      const end = now + ms;
      while (now + 16 <= end) {
        now += 16;
        take(c.tick(now));
      }
      now = end;
      take(c.tick(now));
    },
    keys() {
      const k = given.keys;
      given.keys = [];
      return k;
    },
  };
}

describe('the gamepad', () => {
  test('every control gives its key word', () => {
    // [control, on press, on release, pauses]
    const rows = [
      ['left', [LEFT], [], 0], ['right', [RIGHT], [], 0], ['up', [UP], [], 0], ['down', [DOWN], [], 0],
      ['drop', [SPACE], [], 0], ['back', [], [SOUND_OFF], 0], ['start', [], [], 1],
    ];
    for (const [control, onPress, onRelease, pauses] of rows) {
      const p = pad();
      p.press(control);
      assert.deepStrictEqual(p.keys(), onPress, control);
      p.wait(100);
      p.release(control);
      assert.deepStrictEqual(p.keys(), onRelease, control);
      assert.strictEqual(p.given.pauses, pauses, control);
    }
  });

  test('a held direction repeats at the keyboard rate, and stops when let go', () => {
    const p = pad();
    p.press('left');
    p.wait(490);
    assert.deepStrictEqual(p.keys(), [LEFT]);
    p.wait(1010); // the first repeat at 500 ms, then ten a second
    assert.deepStrictEqual(p.keys(), Array(11).fill(LEFT));
    p.release('left');
    p.wait(1000);
    assert.deepStrictEqual(p.keys(), []);
  });

  test('back and start held a second quit; let go sooner, or alone, they do their own', () => {
    const quit = pad();
    quit.press('back', '0:8');
    quit.press('start', '0:9');
    quit.wait(990);
    assert.deepStrictEqual(quit.keys(), []);
    quit.wait(20);
    assert.deepStrictEqual(quit.keys(), [ESC]);
    quit.release('back', '0:8');
    quit.release('start', '0:9');
    assert.deepStrictEqual(quit.keys(), []);
    assert.strictEqual(quit.given.pauses, 0);

    const early = pad();
    early.press('start', '0:9');
    early.press('back', '0:8');
    early.wait(500);
    early.release('back', '0:8');
    early.wait(1000);
    early.release('start', '0:9');
    assert.deepStrictEqual(early.keys(), []);
    assert.strictEqual(early.given.pauses, 0);
  });

  test('pads act as one, and one pulled out lets go quietly', () => {
    const p = pad();
    p.press('left', '0:14');
    p.press('left', '1:stick');
    p.release('left', '0:14');
    p.wait(500);
    assert.deepStrictEqual(p.keys(), [LEFT, LEFT]); // the second pad holds it still
    p.press('start', '1:9');
    p.unplug(1);
    p.wait(1000);
    assert.deepStrictEqual(p.keys(), []);
    assert.strictEqual(p.given.pauses, 0);
    assert.strictEqual(p.controls.busy(), false);
  });

  test('what ended a pause gives nothing more until let go', () => {
    const p = pad();
    p.press('right');
    p.keys();
    p.controls.spoilHeld();
    p.wait(1000);
    assert.deepStrictEqual(p.keys(), []);
    p.release('right');
    p.press('right');
    assert.deepStrictEqual(p.keys(), [RIGHT]);
  });
});
