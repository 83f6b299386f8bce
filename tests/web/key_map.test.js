// The page's keys as BIOS key words: scan code from the key's place, the
// character from the layout and the shift state.
const test = require('node:test');
const assert = require('node:assert');
const { cubefallKeyWord } = require('../../src/hosts/web/key_map.js');

const none = {};
const shift = { shift: true };
const caps = { caps: true };
const ctrl = { ctrl: true };
const alt = { alt: true };

// [event.code, event.key, modifiers, word]
const cases = {
  "the game's keys": [
    ['ArrowLeft', 'ArrowLeft', none, 0x4b00],
    ['ArrowRight', 'ArrowRight', none, 0x4d00],
    ['ArrowUp', 'ArrowUp', none, 0x4800],
    ['ArrowDown', 'ArrowDown', none, 0x5000],
    ['Space', ' ', none, 0x3920],
    ['KeyS', 's', none, 0x1f73],
    ['KeyQ', 'q', none, 0x1071],
    ['Escape', 'Escape', none, 0x011b],
    ['KeyX', 'x', none, 0x2d78],
  ],
  'letters under Shift, Caps Lock, Ctrl and Alt': [
    ['KeyA', 'A', shift, 0x1e41],
    ['KeyA', 'A', caps, 0x1e41],
    ['KeyA', 'a', { shift: true, caps: true }, 0x1e61],
    ['KeyA', 'a', ctrl, 0x1e01],
    ['KeyA', 'a', alt, 0x1e00],
    ['KeyQ', 'a', none, 0x1061], // a French layout: the place's scan code, the layout's letter
    ['KeyQ', 'é', none, 0x1000], // a character the BIOS's code page does not share
  ],
  'digits, punctuation and the control characters': [
    ['Digit1', '1', none, 0x0231],
    ['Digit1', '!', shift, 0x0221],
    ['Minus', '-', none, 0x0c2d],
    ['Slash', '/', none, 0x352f],
    ['Digit1', '1', ctrl, 0x0200],
    ['Enter', 'Enter', none, 0x1c0d],
    ['Enter', 'Enter', ctrl, 0x1c0a],
    ['NumpadEnter', 'Enter', none, 0x1c0d],
    ['Backspace', 'Backspace', none, 0x0e08],
    ['Backspace', 'Backspace', ctrl, 0x0e7f],
    ['Tab', 'Tab', none, 0x0f09],
    ['Tab', 'Tab', shift, 0x0f00],
  ],
  'the keypad, with Num Lock on (digits) and off (arrows)': [
    ['Numpad8', '8', none, 0x4838],
    ['Numpad4', '4', none, 0x4b34],
    ['Numpad6', '6', none, 0x4d36],
    ['Numpad2', '2', none, 0x5032],
    ['Numpad8', 'ArrowUp', none, 0x4800],
    ['Numpad4', 'ArrowLeft', none, 0x4b00],
    ['Numpad6', 'ArrowRight', none, 0x4d00],
    ['Numpad2', 'ArrowDown', none, 0x5000],
    ['NumpadAdd', '+', none, 0x4e2b],
  ],
  'function keys, which change scan code under Shift, Ctrl and Alt': [
    ['F1', 'F1', none, 0x3b00],
    ['F1', 'F1', shift, 0x5400],
    ['F1', 'F1', ctrl, 0x5e00],
    ['F10', 'F10', alt, 0x7100],
    ['F11', 'F11', none, 0x8500],
  ],
  'keys the BIOS buffers nothing for': [
    ['ShiftLeft', 'Shift', shift, 0],
    ['ControlRight', 'Control', ctrl, 0],
    ['AltLeft', 'Alt', alt, 0],
    ['CapsLock', 'CapsLock', caps, 0],
    ['NumLock', 'NumLock', none, 0],
    ['MetaLeft', 'Meta', none, 0],
    ['AudioVolumeUp', 'AudioVolumeUp', none, 0],
    ['', 'Unidentified', none, 0],
  ],
};

for (const [group, rows] of Object.entries(cases)) {
  test(group, () => {
    for (const [code, key, modifiers, word] of rows) {
      const got = cubefallKeyWord(code, key, modifiers);
      assert.strictEqual(
        got.toString(16).padStart(4, '0'), word.toString(16).padStart(4, '0'),
        `${code} "${key}" ${JSON.stringify(modifiers)}`);
    }
  });
}
