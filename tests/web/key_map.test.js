// SPDX-License-Identifier: GPL-2.0-or-later
// The page's keys as BIOS key words: scan code from the key's place, the
// character from the layout and the shift state. The cases are the window's
// too (tests/key_cases.txt); the key map is the one the page's build wrote
// from the key table, beside the site.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const SITE = path.resolve(process.env.CUBEFALL_SITE || path.join(__dirname, '../../build-web/site'));
const KEY_MAP = path.join(SITE, '..', 'key_map.js');
const CASES = path.join(__dirname, '..', 'key_cases.txt');

const MODIFIERS = {
  shift: 'shift', rshift: 'shift', ctrl: 'ctrl', rctrl: 'ctrl', alt: 'alt', ralt: 'alt', caps: 'caps', num: 'num',
};

// The cases by group, each as the page meets it: the event's code and key.
function readCases() {
  const groups = new Map();
  let group = '';
  fs.readFileSync(CASES, 'utf8').split('\n').forEach((text, i) => {
    if (text.startsWith('## ')) group = text.slice(3);
    if (text === '' || text.startsWith('#')) return;
    const where = `key_cases.txt:${i + 1}: ${text}`;
    const fields = text.trim().split(/\s+/);
    assert.strictEqual(fields.length, 4, `${where}: not key, layout, modifiers and word`);
    const [key, layout, modifiers, word] = fields;
    const held = { shift: false, ctrl: false, alt: false, caps: false, num: false };
    if (modifiers !== '-') {
      for (const name of modifiers.split('+')) {
        assert.ok(name in MODIFIERS, `${where}: no modifier ${name}`);
        held[MODIFIERS[name]] = true;
      }
    }
    const code = key.split('=')[0];
    const printed = layout === '-' ? [] : [...layout];
    let shown = code; // a key that prints nothing is told by its name
    if (printed.length === 1) {
      if (held.num !== held.shift) shown = printed[0]; // the keypad with Num Lock on
    } else if (printed.length === 2) {
      const letter = printed[0].toUpperCase() !== printed[0].toLowerCase();
      shown = printed[held.shift !== (letter && held.caps) ? 1 : 0];
    }
    if (!groups.has(group)) groups.set(group, []);
    groups.get(group).push({ where, code, key: shown, held, word: parseInt(word, 16) });
  });
  return groups;
}

assert.ok(fs.existsSync(KEY_MAP), `no key map at ${KEY_MAP}: run make web first`);
const { cubefallKeyWord } = require(KEY_MAP);

for (const [group, cases] of readCases()) {
  test(group, () => {
    for (const c of cases) {
      const { shift, ctrl, alt, caps } = c.held;
      const got = cubefallKeyWord(c.code, c.key, { shift, ctrl, alt, caps });
      assert.strictEqual(got.toString(16).padStart(4, '0'), c.word.toString(16).padStart(4, '0'),
        `${c.where} (the page told ${JSON.stringify(c.code)}, ${JSON.stringify(c.key)})`);
    }
  });
}
