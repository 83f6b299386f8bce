// A key pressed on the page, told as the PC keyboard BIOS tells it to the
// game: the key's scan code (PC set 1, from where the key sits: the event's
// `code`) in the high byte, and its character (from the layout, the event's
// `key`, and the shift state) in the low one. The same words as the window
// host makes from SDL's keys.
//
// cubefallKeyWord(code, key, {shift, ctrl, alt, caps}) is the word, or 0 when
// the BIOS would buffer nothing (Shift, Ctrl, Alt, the lock keys, keys a PC
// keyboard lacks).
var cubefallKeyWord = (function () {
  const scanCodes = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
    Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0a, Digit0: 0x0b, Minus: 0x0c,
    Equal: 0x0d, Backspace: 0x0e, Tab: 0x0f,
    KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13, KeyT: 0x14, KeyY: 0x15, KeyU: 0x16,
    KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1a, BracketRight: 0x1b,
    Enter: 0x1c, NumpadEnter: 0x1c,
    KeyA: 0x1e, KeyS: 0x1f, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24,
    KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29,
    Backslash: 0x2b, IntlHash: 0x2b,
    KeyZ: 0x2c, KeyX: 0x2d, KeyC: 0x2e, KeyV: 0x2f, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32,
    Comma: 0x33, Period: 0x34, Slash: 0x35, NumpadDivide: 0x35, NumpadMultiply: 0x37,
    Space: 0x39,
    F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42,
    F9: 0x43, F10: 0x44, F11: 0x85, F12: 0x86,
    Home: 0x47, Numpad7: 0x47, ArrowUp: 0x48, Numpad8: 0x48, PageUp: 0x49, Numpad9: 0x49,
    NumpadSubtract: 0x4a, ArrowLeft: 0x4b, Numpad4: 0x4b, Numpad5: 0x4c,
    ArrowRight: 0x4d, Numpad6: 0x4d, NumpadAdd: 0x4e, End: 0x4f, Numpad1: 0x4f,
    ArrowDown: 0x50, Numpad2: 0x50, PageDown: 0x51, Numpad3: 0x51,
    Insert: 0x52, Numpad0: 0x52, Delete: 0x53, NumpadDecimal: 0x53, IntlBackslash: 0x56,
  };

  // Keys whose character does not come from the layout.
  const fixedCharacters = {
    Enter: 0x0d, NumpadEnter: 0x0d, Escape: 0x1b, Backspace: 0x08, Tab: 0x09, Space: 0x20,
    NumpadDivide: 0x2f, NumpadMultiply: 0x2a, NumpadSubtract: 0x2d, NumpadAdd: 0x2b,
  };

  // F1 to F10 move to other scan codes under Shift, Ctrl and Alt.
  function functionKeyScan(scan, m) {
    const n = scan - 0x3b;
    if (m.alt) return 0x68 + n;
    if (m.ctrl) return 0x5e + n;
    if (m.shift) return 0x54 + n;
    return scan;
  }

  function character(code, key, m) {
    if (m.alt) return 0; // Alt keys carry their scan code alone
    if (code in fixedCharacters) {
      if (code === 'Enter' || code === 'NumpadEnter') return m.ctrl ? 0x0a : 0x0d;
      if (code === 'Backspace') return m.ctrl ? 0x7f : 0x08;
      if (code === 'Tab') return m.shift || m.ctrl ? 0 : 0x09;
      return fixedCharacters[code];
    }
    if (typeof key !== 'string' || key.length !== 1) return 0; // arrows, F-keys, dead keys
    const c = key.charCodeAt(0);
    // The keypad's digits and point: the browser already tells them apart by
    // Num Lock (and Shift), naming the arrow, Home and so on when it is off.
    if (code.startsWith('Numpad')) return m.ctrl ? 0 : c;
    const lower = key.toLowerCase();
    if (lower >= 'a' && lower <= 'z') {
      if (m.ctrl) return lower.charCodeAt(0) - 0x60;
      return (m.shift !== m.caps ? lower.toUpperCase() : lower).charCodeAt(0);
    }
    if (m.ctrl || c < 0x21 || c > 0x7e) return 0;
    return c; // digits and punctuation as the layout prints them, shifted or not
  }

  return function (code, key, modifiers) {
    const m = {
      shift: !!modifiers.shift, ctrl: !!modifiers.ctrl, alt: !!modifiers.alt, caps: !!modifiers.caps,
    };
    let scan = scanCodes[code] || 0;
    if (scan === 0) return 0;
    if (scan >= 0x3b && scan <= 0x44) scan = functionKeyScan(scan, m);
    return (scan << 8) | character(code, key, m);
  };
})();

if (typeof module !== 'undefined' && module.exports) module.exports = { cubefallKeyWord: cubefallKeyWord };
