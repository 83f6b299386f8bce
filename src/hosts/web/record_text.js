// SPDX-License-Identifier: GPL-2.0-or-later
// The stored record file read as the game reads it (ReadRecord in
// src/game/record_file.cpp): white space, then an unsigned decimal number, of
// which the low 16 bits count. Nothing that is a number, a minus sign, or a
// number beyond the stream's 64 bits reads as 0; whatever follows the digits
// is left unread. The page reads the stored bytes here and hands the game
// only the number they mean: the game's stream would gather every digit of a
// long number in its own memory first, and a few megabytes of digits would
// exhaust it.
//
// CubefallRecordText.value(bytes) is that number; isText(bytes) tells whether
// the bytes could be text at all, for the page to say it ignores a record
// that is not.
var CubefallRecordText = (function () {
  const ZERO = 0x30;
  const NINE = 0x39;
  // The largest number the stream reads, 2^64 - 1.
  const LARGEST = '18446744073709551615';

  // The stream's white space: space, tab, line feed, vertical tab, form feed,
  // carriage return.
  const isSpace = (b) => b === 0x20 || (b >= 0x09 && b <= 0x0d);
  const isDigit = (b) => b >= ZERO && b <= NINE;

  function value(bytes) {
    let i = 0;
    while (i < bytes.length && isSpace(bytes[i])) i++;
    if (bytes[i] === 0x2d) return 0; // '-': a record is never negative
    if (bytes[i] === 0x2b) i++; // '+'
    const start = i;
    while (i < bytes.length && isDigit(bytes[i])) i++;
    if (i === start) return 0;

    let first = start; // the first digit that counts
    while (first < i - 1 && bytes[first] === ZERO) first++;
    const length = i - first;
    if (length > LARGEST.length) return 0;
    if (length === LARGEST.length) {
      let digits = '';
      for (let j = first; j < i; j++) digits += String.fromCharCode(bytes[j]);
      if (digits > LARGEST) return 0;
    }
    let low = 0;
    for (let j = first; j < i; j++) low = (low * 10 + bytes[j] - ZERO) % 65536;
    return low;
  }

  // Text has no control characters but white space, and is UTF-8.
  function isText(bytes) {
    for (let i = 0; i < bytes.length; i++) {
      const b = bytes[i];
      if ((b < 0x20 && !isSpace(b)) || b === 0x7f) return false;
    }
    try {
      new TextDecoder('utf-8', { fatal: true }).decode(bytes);
      return true;
    } catch (e) {
      return false;
    }
  }

  return { value: value, isText: isText };
})();

if (typeof module !== 'undefined' && module.exports) module.exports = { CubefallRecordText: CubefallRecordText };
