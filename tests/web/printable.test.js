// SPDX-License-Identifier: GPL-2.0-or-later
// A file's name or an address quoted under the picture shows what
// cubefall::Printable shows in the window's messages (tests/printable_test.cpp
// has the same cases, as bytes): controls escaped, letters kept.
const test = require('node:test');
const assert = require('node:assert');
const { CubefallPrintable } = require('../../src/hosts/web/printable.js');

test('shows controls escaped as the window does, and keeps letters', () => {
  const cases = [
    ['screen vga', 'screen vga'],
    ['\x1b[2J\x1b[31mred\x1b]0;title\x07', '\\x1b[2J\\x1b[31mred\\x1b]0;title\\x07'],
    ['a\0b', 'a\\x00b'],
    ['tab\there\r\n\x7f', 'tab\\x09here\\x0d\\x0a\\x7f'],
    ['caf\u00e9 \u65e5 \u{1f3b2}', 'caf\u00e9 \u65e5 \u{1f3b2}'], // é, 日, a die
    ['\ufeffscreen', '\ufeffscreen'], // a byte-order mark is a character, shown as one
    ['\u009b2J', '\\xc2\\x9b2J'], // the one-character CSI, a byte of its UTF-8 at a time
    ['\u0080 \u009f', '\\xc2\\x80 \\xc2\\x9f'],
    ['\u202eevil \u200e\u2066\u2069', '\\u202eevil \\u200e\\u2066\\u2069'], // marks that turn the text
    ['lone \ud800 \udfff', 'lone \\xed\\xa0\\x80 \\xed\\xbf\\xbf'], // as the bytes a stray one would be
    ['<b>bold</b> & "quoted"', '<b>bold</b> & "quoted"'], // the line is text: markup stays as it is
  ];
  for (const [text, shown] of cases) assert.strictEqual(CubefallPrintable(text), shown, JSON.stringify(text));
});
