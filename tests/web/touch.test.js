// SPDX-License-Identifier: GPL-2.0-or-later
// The page on a phone: the touch controls on the screen beside the picture,
// a game played by touches alone and saved by one, gestures on the picture, a held button repeating like a held key,
// quit on a second touch, and the game held while the page is hidden.
const { describe, test } = require('node:test');
const assert = require('node:assert');
const {
  PHONE, FIELD, control, holdControl, setHidden, countKeys, readScreen, waitForScreen, finalLine, dropEachPieceToTheEnd, servedGame,
} = require('./support');

const web = servedGame();

// Seed 2: the first piece enters in column 2, coloured 4, 6, 5 from the top.
const PIECE_SEED = 2;
// Seed 32: dropping every piece where it enters fills a column in 11 s.
const SHORT_GAME_SEED = 32;
const ACTIONS = ['left', 'right', 'turn', 'colour', 'drop', 'pause', 'sound', 'quit'];
const LEFT = 0x4b00;

const columns = (cubes) => cubes.map((c) => c.col);
const byColumn = (cubes) => [...cubes].sort((a, b) => a.col - b.col);
const threeCubes = (_, cubes) => cubes.length === 3 && cubes;

// Opens the game on a phone, with every AudioContext the page makes counted
// in window.audios.
function openPhone(query, device = PHONE) {
  const countAudio = () => {
    window.audios = 0;
    const Made = window.AudioContext;
    window.AudioContext = function (...args) {
      window.audios++;
      return new Made(...args);
    };
  };
  return web.open(query, countAudio, null, device);
}

const boxOf = (page, name) => control(page, name).boundingBox();

describe('the touch controls', () => {
  // [how the phone is held, its viewport, where the controls stand]
  const holds = [
    ['upright', { width: 390, height: 844 }, (pad, screen) => pad.y >= screen.y + screen.height],
    ['sideways', { width: 844, height: 390 }, (pad, screen) =>
      pad.x + pad.width <= screen.x || pad.x >= screen.x + screen.width],
  ];
  for (const [how, viewport, placed] of holds) {
    test(`fit a phone held ${how} with the picture, each big enough for a thumb`, async () => {
      const { context, page, errors } = await openPhone(`?seed=${PIECE_SEED}`, { ...PHONE, viewport });
      try {
        await waitForScreen(page, 'the first piece', threeCubes);
        // The picture's box: on a phone a window over part of the canvas.
        const screen = await page.locator('#stage').boundingBox();
        const inside = (b) => b.x >= 0 && b.y >= 0 && b.x + b.width <= viewport.width && b.y + b.height <= viewport.height;
        assert.ok(inside(screen), `the picture ${JSON.stringify(screen)} in ${viewport.width}x${viewport.height}`);
        for (const name of ACTIONS) {
          const box = await boxOf(page, name);
          assert.ok(box, `the ${name} button is shown`);
          assert.ok(box.width >= 48 && box.height >= 48, `${name} is ${box.width}x${box.height}`);
          assert.ok(inside(box), `${name} ${JSON.stringify(box)} on the screen`);
          assert.ok(placed(box, screen), `${name} ${JSON.stringify(box)} beside the picture ${JSON.stringify(screen)}`);
        }
        const scroll = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight]);
        assert.deepStrictEqual(scroll, [viewport.width, viewport.height], 'nothing to scroll');
        assert.match(await page.textContent('#status'), /touch/i, 'the help line speaks of touches');
        assert.deepStrictEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('stay hidden on a desktop with a mouse and keys', async () => {
    const { context, page } = await web.open(`?seed=${PIECE_SEED}`);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      await page.mouse.click(500, 400);
      for (const name of ACTIONS) assert.ok(await control(page, name).isHidden(), `no ${name} button`);
      // The picture's gestures are a finger's: a click there turns nothing.
      await page.locator('#screen').click();
      await page.waitForTimeout(300);
      const { result: piece } = await waitForScreen(page, 'the piece', threeCubes);
      assert.strictEqual(new Set(columns(piece)).size, 1, 'a click on the picture turned the piece');
      assert.match(await page.textContent('#status'), /Arrows: move/);
    } finally {
      await context.close();
    }
  });

  test('play a game by taps alone: moves, turns, recolours and a drop, with sound from the first', async () => {
    const { context, page, errors } = await openPhone(`?seed=${PIECE_SEED}`);
    try {
      const { result: piece } = await waitForScreen(page, 'the first piece', threeCubes);
      assert.deepStrictEqual(columns(piece), [2, 2, 2]);
      assert.strictEqual(await page.evaluate(() => window.audios), 0, 'no sound before a touch');

      await control(page, 'left').tap();
      await waitForScreen(page, 'the piece to move left', (_, cubes) =>
        cubes.length === 3 && columns(cubes).every((c) => c === 1));
      assert.strictEqual(await page.evaluate(() => window.audios), 1, 'the speaker starts with the first touch');

      await control(page, 'right').tap();
      await waitForScreen(page, 'the piece to move right', (_, cubes) =>
        cubes.length === 3 && columns(cubes).every((c) => c === 2));
      await control(page, 'turn').tap();
      const { result: turned } = await waitForScreen(page, 'the piece to turn', (_, cubes) =>
        cubes.length === 3 && new Set(columns(cubes)).size === 3 && byColumn(cubes));
      assert.deepStrictEqual(columns(turned), [1, 2, 3]);
      assert.deepStrictEqual(turned.map((c) => c.colour), [5, 6, 4]);
      await control(page, 'colour').tap();
      await waitForScreen(page, 'the colours to cycle', (_, cubes) =>
        cubes.length === 3 && byColumn(cubes).map((c) => c.colour).join() === '6,4,5');

      // The diagonal lands on the floor, and the next piece comes in.
      await control(page, 'drop').tap();
      await waitForScreen(page, 'the piece on the floor and the next one in', (_, cubes) =>
        cubes.length === 6 && cubes.filter((c) => c.row >= FIELD.rows - 3).length === 3);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('gestures on the picture: a tap turns, a slide moves, a swipe down drops; the tap that ends a pause only ends it', async () => {
    const { context, page, errors } = await openPhone(`?seed=${PIECE_SEED}`);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      const box = await page.locator('#screen').boundingBox();
      const cell = box.width * FIELD.cell / 640;
      const middle = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      const cdp = await context.newCDPSession(page);
      const touch = (type, point) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: point ? [point] : [] });
      const slide = async (dx, dy) => {
        await touch('touchStart', middle);
        for (let i = 1; i <= 10; i++) await touch('touchMove', { x: middle.x + dx * i / 10, y: middle.y + dy * i / 10 });
        await touch('touchEnd');
      };
      const tap = async () => {
        await touch('touchStart', middle);
        await touch('touchEnd');
      };

      await setHidden(page, true);
      await setHidden(page, false);
      assert.match(await page.textContent('#status'), /Paused/);
      await tap();
      await page.waitForFunction(() => !/Paused/.test(document.getElementById('status').textContent), null,
        { timeout: 5000 }).catch(() => { throw new Error('timed out waiting for the tap to end the pause'); });
      await page.waitForTimeout(300);
      assert.deepStrictEqual(columns((await waitForScreen(page, 'the piece', threeCubes)).result), [2, 2, 2],
        'the tap that ended the pause turned nothing');

      await tap();
      await waitForScreen(page, 'the piece to turn', (_, cubes) =>
        cubes.length === 3 && columns(byColumn(cubes)).join() === '1,2,3');
      // Two cells and a half to the right: two columns.
      await slide(2.5 * cell, 0);
      await waitForScreen(page, 'the piece two columns right', (_, cubes) =>
        cubes.length === 3 && columns(byColumn(cubes)).join() === '3,4,5');
      await slide(-cell * 1.2, 0);
      await waitForScreen(page, 'the piece one column left', (_, cubes) =>
        cubes.length === 3 && columns(byColumn(cubes)).join() === '2,3,4');
      await slide(cell * 0.3, 4 * cell);
      await waitForScreen(page, 'the piece on the floor and the next one in', (_, cubes) =>
        cubes.length === 6 && cubes.filter((c) => c.row === FIELD.rows - 1).map((c) => c.col).join() === '2,3,4');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('play a game to its end by taps, and a tap after it goes on', async () => {
    const { context, page, errors } = await openPhone(`?seed=${SHORT_GAME_SEED}`);
    try {
      await dropEachPieceToTheEnd(page, () => control(page, 'drop').tap());
      assert.match(await page.textContent('#status'), /Game over\. Touch/);
      await control(page, 'turn').tap();
      assert.match(await finalLine(page), /Best score so far: 0\b/);
      // The game just played is offered to a finger as well.
      const save = page.getByRole('link', { name: 'Save this game' });
      const [download] = await Promise.all([page.waitForEvent('download'), save.tap()]);
      assert.match(download.suggestedFilename(), /^cubefall-\d{8}-\d{6}\.txt$/);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('give the game the very words of the keys they stand for', async () => {
    const { context, page, errors } = await openPhone(`?seed=${PIECE_SEED}`);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      await countKeys(page);
      const next = async (give) => {
        const before = await page.evaluate(() => window.taken.length);
        await give();
        await page.waitForFunction((n) => window.taken.length > n, before, { timeout: 5000 });
        return page.evaluate(() => window.taken[window.taken.length - 1].word);
      };
      // Drop last: the next piece comes in, and the keys go on to it.
      const pairs = [['left', 'ArrowLeft'], ['right', 'ArrowRight'], ['turn', 'ArrowUp'], ['colour', 'ArrowDown'],
        ['sound', 's'], ['drop', 'Space']];
      for (const [name, key] of pairs) {
        const touched = await next(() => control(page, name).tap());
        const pressed = await next(() => page.keyboard.press(key));
        assert.strictEqual(touched.toString(16), pressed.toString(16), `${name} and ${key}`);
      }
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('repeat while held, as a held key does: after half a second, ten a second', async () => {
    const { context, page, errors } = await openPhone(`?seed=${PIECE_SEED}`);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      await countKeys(page);
      const lift = await holdControl(page, 'left');
      await page.waitForFunction(() => window.taken.length >= 12, null, { timeout: 10000 }).catch(() => {
        throw new Error('timed out waiting for twelve key words from a held left button');
      });
      await lift();
      const count = await page.evaluate(() => window.taken.length);
      await page.waitForTimeout(400);
      const taken = await page.evaluate(() => window.taken);
      assert.ok(taken.length <= count + 1, `${taken.length - count} words after the finger lifted`);
      assert.ok(taken.every((t) => t.word === LEFT), 'every word is the Left key\'s');
      const delay = taken[1].at - taken[0].at;
      // The game takes each word at its next look, a few milliseconds after
      // the touch gave it; a loaded machine may look later still.
      assert.ok(delay >= 420 && delay < 1000, `the first repeat after ${delay.toFixed(0)} ms`);
      const rate = (count - 2) / ((taken[count - 1].at - taken[1].at) / 1000);
      assert.ok(rate > 6 && rate <= 12, `repeats at ${rate.toFixed(1)} a second`);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('quit only on a second touch while the button asks for it', async () => {
    const { context, page, errors } = await openPhone(`?seed=${PIECE_SEED}`);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      await countKeys(page);
      const quit = page.locator('[data-action=quit]');
      await quit.tap();
      assert.strictEqual(await quit.textContent(), 'again to quit');
      // Left alone, the button goes back to quit, and the game plays on.
      await page.waitForFunction(() => document.querySelector('[data-action=quit]').textContent === 'quit', null,
        { timeout: 5000 }).catch(() => { throw new Error('timed out waiting for the quit button to calm down'); });
      assert.deepStrictEqual(await page.evaluate(() => window.taken), [], 'no key for the game yet');
      await quit.tap();
      await quit.tap();
      assert.match(await finalLine(page), /Best score so far: 0\b/);
      assert.deepStrictEqual((await page.evaluate(() => window.taken)).map((t) => t.word), [0x011b]);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('a hidden page', () => {
  test('holds the game, silent and letting the screen sleep, until a touch that only lets it go on', async () => {
    // The screen's wake lock, as a phone's browser keeps it, and the speaker.
    const watch = () => {
      window.locks = [];
      Object.defineProperty(navigator, 'wakeLock', {
        value: {
          request: () => {
            const lock = { released: false, addEventListener() {}, release: async () => { lock.released = true; } };
            window.locks.push(lock);
            return Promise.resolve(lock);
          },
        },
      });
      const Made = window.AudioContext;
      window.AudioContext = function (...args) {
        window.audio = new Made(...args);
        return window.audio;
      };
    };
    const { context, page, errors } = await web.open(`?seed=${PIECE_SEED}`, watch, null, PHONE);
    const locked = () => page.evaluate(() => window.locks.filter((l) => !l.released).length);
    const speaker = (state) => page.waitForFunction((s) => window.audio && window.audio.state === s, state,
      { timeout: 5000 }).catch(() => { throw new Error(`timed out waiting for the speaker to be ${state}`); });
    // The cubes above the first piece, which lies on the floor.
    const fallingOf = (cubes) => byColumn(cubes.filter((c) => c.row < FIELD.rows - 3));
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      await control(page, 'drop').tap();
      await waitForScreen(page, 'the next piece', (_, cubes) => cubes.length === 6);
      await speaker('running');
      assert.strictEqual(await locked(), 1, 'the screen kept on while the game runs');

      await setHidden(page, true);
      await speaker('suspended');
      const held = await readScreen(page);
      await page.waitForTimeout(1500); // longer than a fall step at level 0
      assert.deepStrictEqual(Array.from((await readScreen(page)).pixels), Array.from(held.pixels), 'the piece stands still');
      assert.strictEqual(await locked(), 0, 'the screen may sleep');
      await setHidden(page, false);
      assert.match(await page.textContent('#status'), /Paused: touch/);

      // The touch that ends the pause is not the game's: the piece falls on
      // in its columns.
      const before = fallingOf((await waitForScreen(page, 'the piece', () => true)).cubes);
      await control(page, 'left').tap();
      await waitForScreen(page, 'the piece to fall on where it was', (_, cubes) => {
        const now = fallingOf(cubes);
        return now.length === 3 && now.every((c, i) => c.col === before[i].col && c.row === before[i].row + 1);
      });
      await speaker('running');
      assert.match(await page.textContent('#status'), /move, turn/);
      assert.strictEqual(await locked(), 1, 'the screen kept on again');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
