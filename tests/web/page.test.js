// SPDX-License-Identifier: GPL-2.0-or-later
// The game's page in headless chromium: what the canvas shows, what the keys
// do to the falling piece, the speaker, the end of a game and the record kept
// across a reload. The pieces repeat from the seed in the address (?seed=N);
// the sequences used here were found with build/cubefall-sim.
const { describe, test } = require('node:test');
const assert = require('node:assert');
const {
  FIELD, WHITE, LINE_SEED, readScreen, waitForScreen, scoreSeven, dropEachPieceToTheEnd, servedGame,
} = require('./support');

const web = servedGame();

// Seed 2: the first piece enters in column 2, coloured 4, 6, 5 from the top.
const PIECE_SEED = 2;
// Seed 32: dropping every piece where it enters fills a column in 11 s, score 0.
const SHORT_GAME_SEED = 32;

const columns = (cubes) => cubes.map((c) => c.col);
const rows = (cubes) => cubes.map((c) => c.row);
const byColumn = (cubes) => [...cubes].sort((a, b) => a.col - b.col);
const threeCubes = (_, cubes) => cubes.length === 3 && cubes;

// The groove around the playfield, pixel by pixel outwards from the cells:
// two rings of yellow (14) and cyan (3), swapped between the sides, then black.
const FRAME_PROBES = [
  { side: 'left', along: (i) => [227 - i, 300], colours: [3, 3, 14, 14, 0] },
  { side: 'right', along: (i) => [411 + i, 300], colours: [14, 14, 3, 3, 0] },
  { side: 'top', along: (i) => [350, 56 - i], colours: [14, 14, 3, 3, 0] },
  { side: 'bottom', along: (i) => [350, 422 + i], colours: [3, 3, 14, 14, 0] },
];

function assertFramedField(screen, cubes) {
  for (const { side, along, colours } of FRAME_PROBES) {
    const seen = colours.map((_, i) => screen.at(...along(i)));
    assert.deepStrictEqual(seen, colours, `the frame's ${side} side`);
  }
  // Inside, every pixel is white but in the cells the cubes stand in.
  const held = new Set(cubes.map((c) => `${c.col},${c.row}`));
  for (let y = FIELD.top; y <= 421; y++) {
    for (let x = FIELD.left; x <= 410; x++) {
      const cell = `${Math.floor((x - FIELD.left) / FIELD.cell)},${Math.floor((y - FIELD.top) / FIELD.cell)}`;
      if (!held.has(cell) && screen.at(x, y) !== WHITE) {
        assert.fail(`pixel ${x},${y} of the empty playfield is colour ${screen.at(x, y)}`);
      }
    }
  }
}

const frameShown = (screen) => screen.at(227, 300) === 3 && screen.at(411, 300) === 14;

// Keys sent as one burst, so that all of them arrive before the game's next
// look at the keyboard.
function burst(page, codes) {
  return page.evaluate((list) => {
    for (const code of list) {
      window.dispatchEvent(new KeyboardEvent('keydown', { code, key: code, bubbles: true }));
    }
  }, codes);
}

describe('the page', () => {
  test('shows the framed playfield, a falling piece, and the keys act on it', async () => {
    const { context, page, errors } = await web.open(`?seed=${PIECE_SEED}`);
    try {
      const { screen, result: piece } = await waitForScreen(page, 'the first piece', threeCubes);
      assert.strictEqual(screen.width, 640);
      assert.strictEqual(screen.height, 480);
      assert.ok(!screen.pixels.includes(-1), 'every pixel is one of the sixteen colours');
      assertFramedField(screen, piece);
      assert.deepStrictEqual(columns(piece), [2, 2, 2]);
      assert.deepStrictEqual(piece.map((c) => c.colour), [4, 6, 5]);

      // The canvas is scaled crisp, keeping 4:3.
      const look = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        return { rendering: getComputedStyle(canvas).imageRendering, w: canvas.clientWidth, h: canvas.clientHeight };
      });
      assert.strictEqual(look.rendering, 'pixelated');
      assert.ok(Math.abs(look.w / look.h - 4 / 3) < 0.01, `shown ${look.w}x${look.h}`);

      const top = piece[0].row;
      await waitForScreen(page, 'the piece to fall a row', (_, cubes) => cubes.length === 3 && cubes[0].row > top);

      await page.keyboard.press('ArrowLeft');
      await waitForScreen(page, 'the piece to move left', (_, cubes) =>
        cubes.length === 3 && columns(cubes).every((c) => c === 1));

      // Up turns the upright piece about its middle cube into a rising
      // diagonal: the bottom cube goes left, the top one right.
      await page.keyboard.press('ArrowUp');
      const { result: turned } = await waitForScreen(page, 'the piece to turn', (_, cubes) =>
        cubes.length === 3 && new Set(columns(cubes)).size === 3 && byColumn(cubes));
      assert.deepStrictEqual(columns(turned), [0, 1, 2]);
      assert.deepStrictEqual(rows(turned).map((r) => r - turned[1].row), [1, 0, -1]);
      assert.deepStrictEqual(turned.map((c) => c.colour), [5, 6, 4]);

      // Down hands each cube the colour of the next one up the piece.
      await page.keyboard.press('ArrowDown');
      await waitForScreen(page, 'the colours to cycle', (_, cubes) =>
        cubes.length === 3 && byColumn(cubes).map((c) => c.colour).join() === '6,4,5');

      // Sixteen keys at once: the keyboard buffer holds fifteen, and the
      // sixteenth is lost. Thirteen recolourings and two steps right happen;
      // a third step would mean the lost key came through after all.
      await burst(page, [...Array(13).fill('ArrowDown'), 'ArrowRight', 'ArrowRight', 'ArrowRight']);
      await waitForScreen(page, 'the burst of keys to be acted on', (_, cubes) =>
        cubes.length === 3 && byColumn(cubes)[0].col === 2 && byColumn(cubes).map((c) => c.colour).join() === '4,5,6');
      await page.waitForTimeout(300);
      const later = byColumn((await waitForScreen(page, 'the piece', threeCubes)).result);
      assert.deepStrictEqual(columns(later), [2, 3, 4]);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('beeps for a line, plays the fanfare for a record, and keeps the record across a reload', async () => {
    // Every pitch the page gives its oscillator.
    const listen = () => {
      window.pitches = [];
      const set = AudioParam.prototype.setValueAtTime;
      AudioParam.prototype.setValueAtTime = function (value, when) {
        window.pitches.push(value);
        return set.call(this, value, when);
      };
    };
    const { context, page, errors } = await web.open(`?seed=${LINE_SEED}`, listen);
    try {
      const playLine = () => scoreSeven(page);
      const finished = () => page.waitForSelector('#new-game:not([hidden])');

      await playLine();
      // The record check: a cleared screen with the victory lines.
      await waitForScreen(page, 'the victory screen', (screen) =>
        !frameShown(screen) && screen.pixels.some((p) => p === 14));
      await finished();
      assert.match(await page.textContent('#status'), /Best score so far: 7\b/);
      assert.deepStrictEqual(await page.evaluate(() => window.pitches), [2000, 2000, 1000, 5000, 2000]);

      // The same game again after the page reloads: 7 is no longer a record,
      // so the quit leaves the playfield on the screen.
      await page.click('#new-game');
      await playLine();
      await finished();
      assert.ok(frameShown(await readScreen(page)), 'no victory screen the second time');
      assert.match(await page.textContent('#status'), /Best score so far: 7\b/);
      assert.deepStrictEqual(await page.evaluate(() => window.pitches), [2000]);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('keeps the final picture after the game until a key is pressed', async () => {
    const { context, page, errors } = await web.open(`?seed=${SHORT_GAME_SEED}`);
    try {
      await dropEachPieceToTheEnd(page, () => page.keyboard.press('Space'));
      const over = await readScreen(page);
      assert.ok(frameShown(over));
      await page.waitForTimeout(1500);
      assert.deepStrictEqual(Array.from((await readScreen(page)).pixels), Array.from(over.pixels));
      assert.ok(await page.isHidden('#new-game'), 'the game still waits');

      await page.keyboard.press('Enter');
      await page.waitForSelector('#new-game:not([hidden])');
      assert.match(await page.textContent('#status'), /Best score so far: 0\b/);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
