// SPDX-License-Identifier: GPL-2.0-or-later
// The page with a gamepad (a stand-in for the browser's Gamepad API, set up
// before the page's scripts): the d-pad moves the piece and repeats while
// held, A drops it, Start pauses and the press that goes on is not the
// game's; and the cubes in the distinct colours with ?colours=distinct,
// inside the cells only.
const { describe, test } = require('node:test');
const assert = require('node:assert');
const { FIELD, PHONE, setHidden, waitForScreen, servedGame } = require('./support');

const web = servedGame();

// Seed 2: the first piece enters in column 2, coloured 4, 6, 5 from the top.
const PIECE_SEED = 2;
const columns = (cubes) => cubes.map((c) => c.col);
const threeCubes = (_, cubes) => cubes.length === 3 && cubes;

// One pad of the standard layout, plugged in and pressed from the test.
function fakePad() {
  const pad = {
    index: 0, id: 'test pad', mapping: 'standard', connected: false, timestamp: 0,
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })),
    axes: [0, 0, 0, 0],
  };
  window.testPad = {
    plug(on) {
      pad.connected = on;
      const event = new Event(on ? 'gamepadconnected' : 'gamepaddisconnected');
      event.gamepad = pad;
      window.dispatchEvent(event);
    },
    button(n, down) { pad.buttons[n] = { pressed: down, value: down ? 1 : 0 }; },
  };
  navigator.getGamepads = () => [pad.connected ? pad : null];
}

// Which of the page's gamepad events it listens for, in window.padEvents.
function watchPadListeners() {
  window.padEvents = new Set();
  const add = window.addEventListener;
  const remove = window.removeEventListener;
  window.addEventListener = function (type, ...rest) {
    if (type.startsWith('gamepad')) window.padEvents.add(type);
    return add.call(this, type, ...rest);
  };
  window.removeEventListener = function (type, ...rest) {
    if (type.startsWith('gamepad')) window.padEvents.delete(type);
    return remove.call(this, type, ...rest);
  };
}
const listening = (page) => page.evaluate(() => window.padEvents.size === 2);

// A press held for a few frames, as a finger holds it.
async function tap(page, button) {
  await page.evaluate((b) => window.testPad.button(b, true), button);
  await page.waitForTimeout(80);
  await page.evaluate((b) => window.testPad.button(b, false), button);
}

const A = 0, START = 9, RIGHT = 15;

describe('a gamepad on the page', () => {
  test('moves, repeats, drops and pauses as in the window', async () => {
    const { context, page, errors } = await web.open(`?seed=${PIECE_SEED}`, fakePad);
    try {
      const { result: piece } = await waitForScreen(page, 'the first piece', threeCubes);
      assert.deepStrictEqual(columns(piece), [2, 2, 2]);
      await page.evaluate(() => window.testPad.plug(true));
      await tap(page, RIGHT);
      await waitForScreen(page, 'the piece to move right', (_, cubes) =>
        cubes.length === 3 && columns(cubes).every((c) => c === 3));
      // Held, it repeats across to the wall.
      await page.evaluate((b) => window.testPad.button(b, true), RIGHT);
      await waitForScreen(page, 'the held d-pad to take the piece to the wall', (_, cubes) =>
        cubes.length === 3 && columns(cubes).every((c) => c === 6), 3000);
      await page.evaluate((b) => window.testPad.button(b, false), RIGHT);

      await tap(page, START);
      await page.waitForFunction(() => /Paused/.test(document.getElementById('status').textContent));
      await tap(page, A); // only goes on
      await page.waitForFunction(() => !/Paused/.test(document.getElementById('status').textContent));
      await page.waitForTimeout(300);
      const { cubes } = await waitForScreen(page, 'the piece', threeCubes);
      assert.ok(cubes.every((c) => c.row < 10), 'the A that ended the pause dropped the piece');

      await tap(page, A);
      await waitForScreen(page, 'the piece to land in column 6', (_, all) =>
        all.filter((c) => c.col === 6 && c.row >= 11).length === 3);
      await page.evaluate(() => window.testPad.plug(false));
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

// Listening for pads has the browser read them many times a second: a phone
// listens only while it might be asked to, until a pad has joined there.
describe('a gamepad on a phone', () => {
  test('is listened for while paused, and always once one has joined', async () => {
    const { context, page, errors } = await web.open(`?seed=${PIECE_SEED}`,
      `(${watchPadListeners})(); (${fakePad})();`, null, PHONE);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      assert.strictEqual(await listening(page), false, 'a phone listens for pads in play');
      await setHidden(page, true);
      assert.strictEqual(await listening(page), false, 'a hidden page listens for pads');
      await setHidden(page, false);
      assert.strictEqual(await listening(page), true, 'a paused phone does not listen for pads');
      await page.evaluate(() => window.testPad.plug(true));
      await tap(page, A); // joins and only goes on
      await page.waitForFunction(() => !/Paused/.test(document.getElementById('status').textContent));
      await page.evaluate(() => window.testPad.plug(false));
      await page.waitForTimeout(100);
      assert.strictEqual(await listening(page), true, 'a pad that joined is forgotten');
      await page.reload();
      await waitForScreen(page, 'the first piece again', threeCubes);
      assert.strictEqual(await listening(page), true, 'a pad that joined is forgotten by the next visit');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('a desktop always listens', async () => {
    const { context, page } = await web.open(`?seed=${PIECE_SEED}`, `(${watchPadListeners})(); (${fakePad})();`);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      assert.strictEqual(await listening(page), true);
    } finally {
      await context.close();
    }
  });
});

describe('the distinct colours', () => {
  // The canvas's colours as hex, pixel by pixel.
  const shown = (page) => page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const out = [];
    for (let i = 0; i < data.length; i += 4) out.push((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    return out;
  });

  test('show the cubes in them and leave the rest alone', async () => {
    const plain = await web.open(`?seed=${PIECE_SEED}`);
    const distinct = await web.open(`?seed=${PIECE_SEED}&colours=distinct`);
    try {
      await waitForScreen(plain.page, 'the first piece', threeCubes);
      // The distinct page's cubes read as no colour of the game's.
      await waitForScreen(distinct.page, 'the first piece', (screen) => {
        const at = (row) => screen.at(FIELD.left + 2 * FIELD.cell + 13, FIELD.top + row * FIELD.cell + 13);
        return [0, 1, 2].some((row) => at(row) === -1);
      });
      const a = await shown(plain.page);
      const b = await shown(distinct.page);
      const inCells = (x, y) => x > FIELD.left && x < FIELD.left + 7 * FIELD.cell &&
        y > FIELD.top && y < 480 - 1 - FIELD.top;
      let outside = 0;
      const inside = new Set();
      for (let y = 0; y < 480; y++) {
        for (let x = 0; x < 640; x++) {
          if (inCells(x, y)) inside.add(b[y * 640 + x]);
          else outside += a[y * 640 + x] !== b[y * 640 + x];
        }
      }
      assert.strictEqual(outside, 0, 'pixels outside the cells differ');
      // The first piece's red, orange and magenta (4, 6, 5) as their
      // distinct dark red, orange and lilac; none of the game's own.
      for (const c of [0x7b1d05, 0xc86100, 0xc488d9]) assert.ok(inside.has(c), c.toString(16) + ' not shown');
      for (const c of [0xaa0000, 0xaa5500, 0xaa00aa]) assert.ok(!inside.has(c), c.toString(16) + ' still shown');
    } finally {
      await plain.context.close();
      await distinct.context.close();
    }
  });
});
