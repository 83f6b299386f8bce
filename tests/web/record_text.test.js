// SPDX-License-Identifier: GPL-2.0-or-later
// The stored record read as the game reads it: the cases of the game's own
// reader (tests/record_test.cpp), then the long ones the page reads in the
// game's place.
const test = require('node:test');
const assert = require('node:assert');
const { CubefallRecordText } = require('../../src/hosts/web/record_text.js');

const MB8 = 8 << 20;
const bytes = (text) => Buffer.from(text, 'latin1');
const run = (char, count) => Buffer.alloc(count, char);
const concat = (...parts) => Buffer.concat(parts.map((p) => (typeof p === 'string' ? bytes(p) : p)));

// [what, bytes, record]
const cases = {
  'as the game reads its file': [
    ['empty', bytes(''), 0],
    ['whitespace only', bytes(' \n\t \n'), 0],
    ['plain', bytes('42'), 42],
    ['leading spaces', bytes('  42'), 42],
    ['line end', bytes('42\n'), 42],
    ['letters', bytes('abc'), 0],
    ['negative', bytes('-5'), 0],
    ['negative after spaces', bytes('  -5'), 0],
    ['largest', bytes('65535'), 65535],
    ['one too large: low 16 bits', bytes('65536'), 0],
    ['low 16 bits', bytes('65537'), 1],
    ['thirty digits', bytes('123456789012345678901234567890'), 0],
    ['trailing junk', bytes('12abc'), 12],
    ['binary junk', bytes('\x00\xff\x7f\x01'), 0],
  ],
  'the edges of the stream': [
    ['a plus sign', bytes('+9'), 9],
    ['two signs', bytes('+-9'), 0],
    ['space after the sign', bytes('+ 9'), 0],
    ['every kind of white space', bytes('\t\n\v\f\r 5'), 5],
    ['junk after the number', bytes('12\x00\xff'), 12],
    ['the largest number the stream reads', bytes('18446744073709551615'), 65535],
    ['one more than that', bytes('18446744073709551616'), 0],
    ['that many digits, smaller', bytes('09446744073709551617'), 1],
    ['leading zeros do not count', bytes('000000000000000000000000000042'), 42],
  ],
  'records of 8 MB': [
    ['a number of 8 MB: too long', run('1', MB8), 0],
    ['8 MB of zeros, then 42', concat(run('0', MB8), '42'), 42],
    ['8 MB of white space, then 7', concat(run(' ', MB8), '7'), 7],
    ['7, then 8 MB of junk', concat('7 ', run(0xff, MB8)), 7],
  ],
};

for (const [group, list] of Object.entries(cases)) {
  test(group, () => {
    for (const [what, data, record] of list) {
      assert.strictEqual(CubefallRecordText.value(new Uint8Array(data)), record, what);
    }
  });
}

test('text is what has no control characters but white space and is UTF-8', () => {
  const table = [
    ['a number', bytes('42\n'), true],
    ['words', bytes('best: forty-two'), true],
    ['accented UTF-8', Buffer.from('récord', 'utf8'), true],
    ['empty', bytes(''), true],
    ['a NUL', bytes('42\x00'), false],
    ['binary junk', bytes('\x00\xff\x7f\x01'), false],
    ['not UTF-8', bytes('r\xe9cord'), false],
    ['DEL', bytes('\x7f'), false],
  ];
  for (const [what, data, text] of table) {
    assert.strictEqual(CubefallRecordText.isText(new Uint8Array(data)), text, what);
  }
});
