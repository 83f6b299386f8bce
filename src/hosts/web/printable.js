// SPDX-License-Identifier: GPL-2.0-or-later
// Text from outside (a dropped file's name, a recording's address) quoted in
// a line under the picture, shown as cubefall::Printable shows it in the
// window's messages (src/screen/platform/printable.h): every control
// character (U+0000-U+001F, U+007F, and U+0080-U+009F a byte of its UTF-8 at
// a time) as \xHH, the marks that turn the direction of text as \u200e and
// so on, and everything else, other languages' letters included, as it is.
// A lone surrogate, which no UTF-8 holds, is shown as the bytes a stray
// one would be. The page only ever sets the line's text, never its markup.
var CubefallPrintable = (function () {
  const hex = (n) => n.toString(16).padStart(2, '0');
  const bytes = (list) => list.map((b) => '\\x' + hex(b)).join('');
  const turnsDirection = (code) => code === 0x200e || code === 0x200f ||
    (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);

  return function (text) {
    let out = '';
    for (const ch of String(text)) {
      const code = ch.codePointAt(0);
      if (code < 0x20 || code === 0x7f) {
        out += bytes([code]);
      } else if (code >= 0x80 && code <= 0x9f) {
        out += bytes([0xc0 | (code >> 6), 0x80 | (code & 0x3f)]);
      } else if (code >= 0xd800 && code <= 0xdfff) {
        out += bytes([0xe0 | (code >> 12), 0x80 | ((code >> 6) & 0x3f), 0x80 | (code & 0x3f)]);
      } else if (turnsDirection(code)) {
        out += '\\u' + code.toString(16).padStart(4, '0');
      } else {
        out += ch;
      }
    }
    return out;
  };
})();

if (typeof module !== 'undefined' && module.exports) module.exports = { CubefallPrintable: CubefallPrintable };
