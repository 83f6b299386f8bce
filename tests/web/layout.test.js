// SPDX-License-Identifier: GPL-2.0-or-later
// The page as a player meets it on each screen: the picture as large as it
// fits, crisp, with nothing the game draws cut off; the touch controls big,
// apart and on the screen; no zoom by a pinch mid-game; the drop towards the
// pile in the upside-down view; the sound button's state; the buzz as the
// score rises; the pause and its veil.
const { describe, test } = require('node:test');
const assert = require('node:assert');
const {
  PHONE, FIELD, control, setHidden, readScreen, waitForScreen, servedGame,
} = require('./support');

const web = servedGame();

// Seed 2: the first piece enters in column 2; seed 10: dropping the first
// piece clears a line and scores 7.
const PIECE_SEED = 2;
const LINE_SEED = 10;
const threeCubes = (_, cubes) => cubes.length === 3 && cubes;

// [viewport and device, the least a cell may be in CSS pixels, and the least
// the label's text may be]
const SCREENS = [
  ['a phone upright', { width: 390, height: 844, scale: 3 }, 28, 8],
  ['a phone sideways', { width: 844, height: 390, scale: 3 }, 22, 0],
  ['a small phone', { width: 360, height: 640, scale: 2 }, 0, 0],
  ['a small phone sideways', { width: 568, height: 320, scale: 2 }, 0, 0],
  ['a narrow phone', { width: 320, height: 568, scale: 2 }, 0, 0],
  ['a tablet', { width: 768, height: 1024, scale: 2 }, 28, 0],
  ['a desktop', { width: 1366, height: 768, scale: 1, desktop: true }, 28, 0],
];

function deviceOf(screen) {
  const viewport = { width: screen.width, height: screen.height };
  if (screen.desktop) return { viewport, deviceScaleFactor: screen.scale };
  return { ...PHONE, viewport, deviceScaleFactor: screen.scale };
}

// What the page shows of the canvas, in the game's pixels, from the boxes
// of the canvas and of the picture's window over it; and the controls on
// the screen, each with its box and the lines its text takes.
function looks(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen').getBoundingClientRect();
    const stage = document.getElementById('stage').getBoundingClientRect();
    const scale = canvas.width / 640;
    const controls = [];
    for (const element of document.querySelectorAll('button, a.button')) {
      const box = element.getBoundingClientRect();
      if (element.closest('[hidden]') || box.width === 0 || getComputedStyle(element).visibility === 'hidden') continue;
      const range = document.createRange();
      range.selectNodeContents(element);
      const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
      const text = range.getBoundingClientRect();
      controls.push({
        name: element.getAttribute('aria-label') || element.textContent, box: box.toJSON(), lines: lines.size,
        fits: text.left >= box.left - 0.5 && text.right <= box.right + 0.5,
      });
    }
    return {
      scale,
      stage: stage.toJSON(),
      shown: {
        x0: (stage.left - canvas.left) / scale, y0: (stage.top - canvas.top) / scale,
        x1: (stage.right - canvas.left) / scale, y1: (stage.bottom - canvas.top) / scale,
      },
      controls,
      scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
    };
  });
}

// Every pixel of the canvas that is not black lies in the part shown.
async function assertNothingCutOff(page, shown, what) {
  const screen = await readScreen(page);
  let drawn = 0;
  const outside = [];
  for (let y = 0; y < screen.height; y++) {
    for (let x = 0; x < screen.width; x++) {
      if (screen.at(x, y) === 0) continue;
      drawn++;
      // Half a game pixel of rounding at the window's edges.
      if (x < shown.x0 - 0.5 || x + 1 > shown.x1 + 0.5 || y < shown.y0 - 0.5 || y + 1 > shown.y1 + 0.5) {
        outside.push([x, y]);
      }
    }
  }
  assert.ok(drawn > 0, `the game drew ${what}`);
  assert.deepStrictEqual(outside.slice(0, 5), [], `${outside.length} pixels of ${what} outside ${JSON.stringify(shown)}`);
}

const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
// The gap between two boxes, 0 when they touch.
const apart = (a, b) => Math.hypot(Math.max(0, a.x - (b.x + b.width), b.x - (a.x + a.width)),
  Math.max(0, a.y - (b.y + b.height), b.y - (a.y + a.height)));

describe('the picture on every screen', () => {
  for (const [what, screen, leastCell, leastText] of SCREENS) {
    test(`fills ${what} (${screen.width}x${screen.height}), controls apart and whole`, async () => {
      const { context, page, errors } = await web.open(`?seed=${PIECE_SEED}&autoplay`, null, null, deviceOf(screen));
      try {
        await waitForScreen(page, 'the first piece', threeCubes);
        // The score as the page's own text, two lines of it, as large as it
        // comes: the picture makes room for it.
        await page.evaluate(() => {
          const hud = document.getElementById('hud');
          if (hud.textContent.trim() === '') hud.innerHTML = '<div style="font-size: 20px">Score 12345</div><div>Level 4 Record 65535</div>';
        });
        await page.waitForTimeout(100);
        const seen = await looks(page);
        const cell = seen.scale * FIELD.cell;
        assert.ok(cell >= leastCell, `a cell is ${cell.toFixed(1)} CSS px, at least ${leastCell} wanted`);
        assert.ok(seen.scale * 8 >= leastText, `the label's text is ${(seen.scale * 8).toFixed(1)} px high`);
        const inside = (b) => b.x >= -0.5 && b.y >= -0.5 && b.x + b.width <= screen.width + 0.5 &&
          b.y + b.height <= screen.height + 0.5;
        assert.ok(inside(seen.stage), `the picture ${JSON.stringify(seen.stage)} on the screen`);
        assert.deepStrictEqual(seen.scroll, [screen.width, screen.height], 'nothing to scroll');
        assert.strictEqual(seen.controls.length, screen.desktop ? 0 : 8, 'the touch controls on a touch screen only');
        for (const c of seen.controls) {
          assert.ok(c.box.height >= 48 && c.box.width >= 48, `${c.name} is ${c.box.width}x${c.box.height}`);
          assert.ok(inside(c.box), `${c.name} ${JSON.stringify(c.box)} on the screen`);
          assert.strictEqual(c.lines, 1, `${c.name}'s text on one line`);
          assert.ok(c.fits, `${c.name}'s text inside its button`);
          assert.ok(!overlap(c.box, seen.stage), `${c.name} off the picture`);
          for (const d of seen.controls) {
            if (d !== c) assert.ok(!overlap(c.box, d.box), `${c.name} and ${d.name} apart`);
          }
        }
        // A thumb aiming at a move does not reach the buttons that pause,
        // silence or quit the game.
        const moves = seen.controls.filter((c) => c.name === 'left' || c.name === 'right');
        for (const c of seen.controls.filter((k) => ['pause', 'sound', 'quit'].includes(k.name))) {
          for (const m of moves) assert.ok(apart(c.box, m.box) >= 40, `${c.name} ${apart(c.box, m.box).toFixed(0)} px from ${m.name}`);
        }
        await assertNothingCutOff(page, seen.shown, 'the playfield and the label');
        assert.deepStrictEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('stays crisp: a whole number of device pixels per game pixel, or blocks scaled down smoothly', async () => {
    for (const screen of [{ width: 1920, height: 1080, scale: 1, desktop: true }, { width: 390, height: 844, scale: 3 }]) {
      const { context, page } = await web.open(`?seed=${PIECE_SEED}&autoplay`, null, null, deviceOf(screen));
      try {
        await waitForScreen(page, 'the first piece', threeCubes);
        const copy = await page.evaluate(() => {
          const crisp = document.getElementById('crisp');
          return { width: crisp.width, css: crisp.getBoundingClientRect().width, smooth: crisp.classList.contains('smooth') };
        });
        const shownWide = (await looks(page)).shown;
        const gameWide = Math.round(shownWide.x1 - shownWide.x0);
        const factor = copy.width / gameWide;
        assert.ok(Number.isInteger(factor), `the copy is ${factor} times the game's pixels`);
        const device = (copy.css * screen.scale) / gameWide;
        if (copy.smooth) assert.ok(factor > device && factor - device < 1, `${factor} blocks drawn down to ${device}`);
        else assert.ok(Math.abs(device - factor) < 1e-6, `${device} device pixels per game pixel`);
        if (screen.desktop) assert.ok(!copy.smooth, 'the big desktop screen is whole pixels');
      } finally {
        await context.close();
      }
    }
  });

  test('widens the play area for anything the game draws beyond it', async () => {
    const { context, page } = await web.open(`?seed=${PIECE_SEED}&autoplay`, null, null, PHONE);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      const before = (await looks(page)).shown;
      // A label wider than any the game has drawn so far, as one of a
      // five-figure score is, starting at x 40.
      const after = await page.evaluate(() => {
        const rgba = new Uint8ClampedArray(640 * 480 * 4);
        rgba.set([255, 255, 85, 255], (240 * 640 + 40) * 4);
        CubefallLayout.presented(rgba, 640, 0, 230, 230, 27);
        return CubefallLayout.shown();
      });
      assert.ok(after.x <= 40 && after.x + after.w >= before.x1 - 0.5, `${JSON.stringify(after)} holds x 40`);
      assert.deepStrictEqual([after.y, after.h], [Math.round(before.y0), Math.round(before.y1 - before.y0)]);
    } finally {
      await context.close();
    }
  });

  test('shows the whole screen when the player asks', async () => {
    const prepare = (page) => page.evaluate(() => localStorage.setItem('cubefall-settings', JSON.stringify({ view: 'whole' })));
    const { context, page } = await web.open(`?seed=${PIECE_SEED}&autoplay`, null, prepare, PHONE);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      const seen = await looks(page);
      assert.deepStrictEqual(Object.values(seen.shown).map(Math.round), [0, 0, 640, 480]);
      await page.evaluate(() => CubefallSettings.set('view', 'play'));
      const now = await looks(page);
      assert.ok(now.scale > seen.scale * 1.5, `the play area ${now.scale} against the whole ${seen.scale}`);
    } finally {
      await context.close();
    }
  });
});

// A random player's game of seed 13 (a recording, as cubefall-sim reads
// it), which scores past 50 and so plays on in the upside-down view, and
// beats the record of 0: the victory screen stands at its end. Its pieces
// stop coming at 69.4 s, and the next key ends the game.
function randomPlay(seed) {
  const OVER_MS = 69400;
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const KEYS = ['left', 'right', 'left', 'right', 'space', 'space', 'down', 'up'];
  const lines = [`seed ${seed}`, 'record 0'];
  for (let t = 200; ; t += [120, 200, 300][Math.floor(next() * 3)]) {
    lines.push(`key ${t} ${KEYS[Math.floor(next() * KEYS.length)]}`);
    if (t > OVER_MS) break;
  }
  return lines.join('\n') + '\n';
}

test('nothing the game draws is cut off in the upside-down view or on the victory screen', async () => {
  const recording = randomPlay(13);
  const prepare = (page) => page.context().route('**/upside.txt', (route) => route.fulfill({ contentType: 'text/plain', body: recording }));
  const { context, page, errors } = await web.open('?replay=upside.txt', null, prepare, { ...PHONE, deviceScaleFactor: 3 });
  try {
    await page.waitForFunction(() => /Watching/.test(document.getElementById('status').textContent), null,
      { timeout: 15000 }).catch(async () => {
      throw new Error(`timed out waiting for the recording to play: "${await page.textContent('#status')}"`);
    });
    await page.keyboard.down('Tab'); // eight times as fast
    await page.waitForFunction(() => CubefallBoard.inverted(), null, { timeout: 60000 }).catch(() => {
      throw new Error('timed out waiting for the view to turn upside down');
    });
    await page.keyboard.up('Tab');
    await page.keyboard.press('p');
    // The label, mirrored about the screen's middle row: its rings end at
    // 479 - 231 = 248 rather than at 255.
    const { screen } = await waitForScreen(page, 'the label upside down', (s) => s.at(150, 248) !== 0 && s.at(150, 252) === 0);
    assert.ok(screen);
    await assertNothingCutOff(page, (await looks(page)).shown, 'the upside-down view');
    await page.keyboard.press('p');
    await page.keyboard.down('Tab');
    await page.waitForFunction(() => /The recording is over/.test(document.getElementById('status').textContent), null,
      { timeout: 60000 }).catch(() => { throw new Error('timed out waiting for the recording to end'); });
    await page.keyboard.up('Tab');
    const last = await readScreen(page);
    assert.strictEqual(last.at(FIELD.left + 13, FIELD.top + 13), 0, 'the victory screen stands: the playfield is gone');
    await assertNothingCutOff(page, (await looks(page)).shown, 'the victory screen');
    assert.deepStrictEqual(errors, []);
  } finally {
    await context.close();
  }
});

describe('on a phone', () => {
  test('a pinch on the margin leaves the page unzoomed, where it zooms a page that allows it', async () => {
    const { context, page, errors } = await web.open(`?seed=${PIECE_SEED}&autoplay`, null, null, { ...PHONE, deviceScaleFactor: 3 });
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      const cdp = await context.newCDPSession(page);
      const stage = (await looks(page)).stage;
      // Two fingers on the black above the picture, drawn apart.
      const y = Math.max(4, stage.y / 2);
      const fingers = (type, spread) => cdp.send('Input.dispatchTouchEvent', {
        type, touchPoints: spread === null ? [] : [{ x: 180 - spread, y, id: 0 }, { x: 210 + spread, y, id: 1 }],
      });
      const pinch = async () => {
        await fingers('touchStart', 0);
        for (let i = 1; i <= 20; i++) await fingers('touchMove', i * 8);
        await fingers('touchEnd', null);
        await page.waitForTimeout(300);
      };
      const zoom = () => page.evaluate(() => window.visualViewport.scale);
      await pinch();
      assert.strictEqual(await zoom(), 1, 'the page kept its size');
      // The same pinch on the same page whose margins let the browser have
      // the gesture, as the page did before: it zooms.
      await page.addStyleTag({ content: 'html, body { touch-action: manipulation !important; }' });
      await pinch();
      assert.ok(await zoom() > 1.5, `the pinch zooms a page that allows it (${await zoom()})`);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('in the upside-down view a swipe up, towards the pile, drops, and a swipe down does not', async () => {
    const { context, page, errors } = await web.open(`?seed=${PIECE_SEED}&autoplay`, null, null, PHONE);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      // As the game's host tells the page when the view turns over
      // (board_watch.cpp): the game's own upside-down view needs a score
      // past 50, which the recording above shows the page hears.
      await page.evaluate(() => CubefallBoard.changed(true, 0));
      const box = await page.locator('#screen').boundingBox();
      const cell = box.width * FIELD.cell / 640;
      const middle = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      const cdp = await context.newCDPSession(page);
      const touch = (type, point) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: point ? [point] : [] });
      const swipe = async (dy) => {
        await touch('touchStart', middle);
        for (let i = 1; i <= 10; i++) await touch('touchMove', { x: middle.x, y: middle.y + dy * i / 10 });
        await touch('touchEnd');
      };
      await swipe(4 * cell);
      await page.waitForTimeout(300);
      const { result: piece } = await waitForScreen(page, 'the piece', threeCubes);
      assert.ok(piece.every((c) => c.row < 8), `a swipe down, away from the pile, dropped nothing: ${JSON.stringify(piece)}`);
      await swipe(-4 * cell);
      await waitForScreen(page, 'the piece on the floor and the next one in', (_, cubes) =>
        cubes.filter((c) => c.row === FIELD.rows - 1).length === 1 && cubes.length === 6);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('the sound button shows that the sound is off, and stays so', async () => {
    const { context, page, errors } = await web.open(`?seed=${PIECE_SEED}&autoplay`, null, null, PHONE);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      const sound = control(page, 'sound');
      const before = await sound.evaluate((b) => [b.textContent, b.getAttribute('aria-pressed'), getComputedStyle(b).backgroundColor]);
      await sound.tap();
      const after = await sound.evaluate((b) => [b.textContent, b.getAttribute('aria-pressed'), getComputedStyle(b).backgroundColor]);
      assert.deepStrictEqual(before.slice(0, 2), ['sound', 'true']);
      assert.deepStrictEqual(after.slice(0, 2), ['sound off', 'false']);
      assert.notStrictEqual(after[2], before[2], 'a look of its own');
      await sound.tap();
      assert.strictEqual(await sound.textContent(), 'sound off', 'the game has no way to turn it on again');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('the buzz as the score rises', () => {
  for (const [what, kept, buzzes] of [['where the player keeps it', null, [30]], ['none once turned off', { vibrate: false }, []]]) {
    test(what, async () => {
      const record = () => {
        window.buzzes = [];
        Object.defineProperty(navigator, 'vibrate', { configurable: true, value: (ms) => window.buzzes.push(ms) || true });
      };
      const prepare = kept && ((page) => page.evaluate((k) => localStorage.setItem('cubefall-settings', JSON.stringify(k)), kept));
      const { context, page, errors } = await web.open(`?seed=${LINE_SEED}&autoplay`, record, prepare);
      try {
        const { result: piece } = await waitForScreen(page, 'the first piece', threeCubes);
        await page.keyboard.press('Space');
        await waitForScreen(page, 'the line to vanish', (_, cubes) =>
          cubes.length === 3 && cubes.every((c) => c.col !== piece[0].col));
        await page.waitForFunction(() => CubefallBoard.score() === 7, null, { timeout: 5000 });
        assert.deepStrictEqual(await page.evaluate(() => window.buzzes), buzzes);
        assert.deepStrictEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('the pause', () => {
  const veil = (page) => page.evaluate(() => {
    const shown = document.querySelector('#stage > .veil:not([hidden])');
    return shown ? shown.textContent : null;
  });
  const still = async (page, ms) => {
    const a = (await readScreen(page)).pixels.join();
    await page.waitForTimeout(ms);
    return (await readScreen(page)).pixels.join() === a;
  };
  const PAUSED = 'Paused: touch or press a key to go on';

  test('by P or the Pause key on a keyboard, or a hidden page: the picture veiled and still until a key', async () => {
    const { context, page, errors } = await web.open(`?seed=${PIECE_SEED}&autoplay`);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      for (const [what, hold] of [['P', () => page.keyboard.press('p')], ['Pause', () => page.keyboard.press('Pause')],
        ['hiding the page', async () => { await setHidden(page, true); await setHidden(page, false); }]]) {
        await hold();
        assert.strictEqual(await veil(page), PAUSED, `the veil after ${what}`);
        assert.ok(await still(page, 1200), `the piece stands still after ${what}`);
        await page.keyboard.press('ArrowLeft');
        assert.strictEqual(await veil(page), null, `the veil gone after ${what} and a key`);
        await waitForScreen(page, 'the piece falling again', (s, cubes) => cubes.length === 3 && cubes[0].col === 2 && cubes);
      }
      assert.ok(!(await still(page, 1200)), 'the game goes on');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('by the pause button on a phone, until a touch on the picture', async () => {
    const { context, page, errors } = await web.open(`?seed=${PIECE_SEED}&autoplay`, null, null, PHONE);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      await control(page, 'pause').tap();
      assert.strictEqual(await veil(page), PAUSED);
      assert.ok(await still(page, 1200), 'the piece stands still');
      await page.locator('#stage').tap();
      assert.strictEqual(await veil(page), null, 'the touch went on');
      assert.ok(!(await still(page, 1200)), 'the game goes on');
      // The touch that went on turned nothing: the piece still upright in column 2.
      assert.deepStrictEqual((await waitForScreen(page, 'the piece', threeCubes)).result.map((c) => c.col), [2, 2, 2]);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
