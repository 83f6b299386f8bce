// SPDX-License-Identifier: GPL-2.0-or-later
// The page around the picture as a player meets it: the start card, whose
// Play starts the game's program (by Enter, by a tap); the score as the
// page's own text and what a screen reader hears; the end card's New game,
// Save this game and Watch a saved game; and the settings, kept across a
// reload, with ?colours= in the address winning over them.
const { describe, test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {
  PHONE, FIELD, LINE_SEED, withCard, control, readScreen, waitForScreen, finalLine, dropEachPieceToTheEnd,
  servedGame,
} = require('./support');

const web = servedGame();

// Seed 2: the first piece enters in column 2, coloured 4, 6, 5 from the top.
const PIECE_SEED = 2;
// Seed 32: dropping every piece where it enters fills a column in 11 s, score 0.
const SHORT_GAME_SEED = 32;

const threeCubes = (_, cubes) => cubes.length === 3 && cubes;
const announced = (page) => page.textContent('#announce');
const card = (page, name) => page.getByRole('dialog', { name, exact: true });

// Waits for the live region to say `pattern`, and says what it said instead.
async function waitForAnnounce(page, pattern, what) {
  await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('announce').textContent),
    pattern.source, { timeout: 15000 }).catch(async () => {
    throw new Error(`timed out waiting for the live region to tell ${what}: "${await announced(page)}"`);
  });
}

// The start card stands, and nothing of the game has run: its program has
// not started and the canvas is as the page made it, black.
async function assertNotStarted(page) {
  await card(page, 'cubefall').waitFor({ timeout: 15000 });
  assert.strictEqual(await page.evaluate(() => Module.calledRun === true), false, 'the game started under the card');
  const screen = await readScreen(page);
  assert.ok(screen.pixels.every((p) => p === 0), 'the canvas shows nothing yet');
}

// Every button of the card shown: at least 48 CSS px high, its text on one
// line, inside the viewport, none over another.
async function assertButtonsFit(page) {
  const boxes = await page.evaluate(() => [...document.querySelectorAll('.card .actions > *')]
    .filter((b) => b.getClientRects().length > 0)
    .map((b) => {
      const r = b.getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(b);
      return { text: b.textContent, x: r.x, y: r.y + scrollY, w: r.width, h: r.height,
               lines: new Set([...range.getClientRects()].map((l) => Math.round(l.top))).size };
    }));
  const width = page.viewportSize().width;
  for (const b of boxes) {
    assert.ok(b.h >= 48, `${b.text}: ${b.h} px high`);
    assert.strictEqual(b.lines, 1, `${b.text}: its text on ${b.lines} lines`);
    assert.ok(b.x >= 0 && b.x + b.w <= width, `${b.text}: outside the viewport's width`);
  }
  for (const a of boxes) {
    for (const b of boxes) {
      if (a !== b) {
        const apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
        assert.ok(apart, `${a.text} overlaps ${b.text}`);
      }
    }
  }
  return boxes.map((b) => b.text);
}

describe('the start card', () => {
  test('comes first, and Enter starts the game; the score, the line and the end are told', async () => {
    const { context, page, errors } = await web.open(withCard(`?seed=${LINE_SEED}`));
    try {
      await assertNotStarted(page);
      const text = await card(page, 'cubefall').textContent();
      assert.match(text, /three of one colour line up, across, down or diagonally/);
      assert.match(text, /Keys: .*Space drop/);
      assert.match(text, /No record yet\./);
      assert.strictEqual(await page.getAttribute('#screen', 'aria-label'), 'cubefall playfield');
      assert.strictEqual(await page.getAttribute('#screen', 'role'), 'img');

      // Keys the card does not take give the game nothing; Enter plays.
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('Enter');
      const { result: piece } = await waitForScreen(page, 'the first piece after Enter', threeCubes);
      assert.strictEqual(await card(page, 'cubefall').count(), 0, 'the card is gone');
      assert.deepStrictEqual(piece.map((c) => c.colour), [4, 4, 4], 'the red piece of seed 10');
      assert.strictEqual(await page.evaluate(() => CubefallPage.takeKey()), 0, 'no key was waiting for the game');

      // The red piece dropped makes a line of seven points.
      await page.keyboard.press('Space');
      await waitForAnnounce(page, /^Score 7\.$/, 'the line\'s points');
      assert.match(await page.textContent('#hud'), /Score 7\s*Level 0\s*Record 7/);
      await page.keyboard.press('Escape');
      await finalLine(page);
      await card(page, 'Game over').waitFor();
      assert.match(await card(page, 'Game over').textContent(), /Score 7.*A new record!.*Best score so far: 7\./s);
      assert.strictEqual(await announced(page), 'Game over. Score 7. A new record.');
      assert.deepStrictEqual(await assertButtonsFit(page),
        ['New game', 'Today\'s game', 'Save this game', 'Watch a saved game', 'Settings']);

      // New game: the next one of the visit starts at once, its record shown.
      await Promise.all([page.waitForEvent('load'), page.keyboard.press('Enter')]);
      assert.strictEqual(new URL(page.url()).search, `?seed=${LINE_SEED}`);
      await waitForScreen(page, 'the first piece of the next game', threeCubes);
      assert.strictEqual(await card(page, 'cubefall').count(), 0, 'no start card for the next game');
      assert.match(await page.textContent('#hud'), /Score 0\s*Level 0\s*Record 7/);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  for (const [width, height] of [[390, 844], [360, 640], [320, 568]]) {
    test(`on a phone ${width} px wide, a tap on Play starts the game, and the end card's buttons fit`, async () => {
      const phone = { ...PHONE, viewport: { width, height } };
      const { context, page, errors } = await web.open(withCard(`?seed=${PIECE_SEED}`), null, null, phone);
      try {
        await assertNotStarted(page);
        assert.match(await card(page, 'cubefall').textContent(), /On the picture: tap to turn, slide sideways to move/);
        assert.ok(await page.isHidden('#move'), 'the touch controls hide under the card');
        assert.deepStrictEqual(await assertButtonsFit(page), ['Play', 'Today\'s game', 'Settings']);
        await page.getByRole('button', { name: 'Play' }).tap();
        await waitForScreen(page, 'the first piece after the tap', threeCubes);
        // The touch controls are back, and act.
        await control(page, 'drop').tap();
        await waitForScreen(page, 'the piece to drop', (_, cubes) => cubes.some((c) => c.row === FIELD.rows - 1));
        // Quit takes a second touch; the end card's four buttons then stand
        // whole and apart at this width too.
        const quit = page.locator('[data-action=quit]'); // its name changes at the first touch
        await quit.tap();
        await quit.tap();
        await card(page, 'Game over').waitFor();
        assert.deepStrictEqual(await assertButtonsFit(page),
          ['New game', 'Today\'s game', 'Save this game', 'Watch a saved game', 'Settings']);
        assert.deepStrictEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('lists a pad that joins, whose A plays', async () => {
    // One pad of the standard layout, plugged in and pressed from the test.
    const pad = () => {
      const state = { index: 0, id: 'test pad', mapping: 'standard', connected: false, timestamp: 0,
        buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })), axes: [0, 0, 0, 0] };
      navigator.getGamepads = () => [state.connected ? state : null];
      window.testPad = {
        plug() {
          state.connected = true;
          const event = new Event('gamepadconnected');
          event.gamepad = state;
          window.dispatchEvent(event);
        },
        a(down) { state.buttons[0] = { pressed: down, value: down ? 1 : 0 }; },
      };
    };
    const { context, page, errors } = await web.open(withCard(`?seed=${PIECE_SEED}`), pad, null, PHONE);
    try {
      await assertNotStarted(page);
      await page.evaluate(() => window.testPad.plug());
      await page.waitForFunction(() => /Pad: .*A drops/.test(document.getElementById('start-card').textContent),
        null, { timeout: 5000 }).catch(() => { throw new Error('timed out waiting for the pad on the start card'); });
      await page.evaluate(() => window.testPad.a(true));
      // Held for two frames, as a thumb holds it: the page reads the pad once a frame.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      await page.evaluate(() => window.testPad.a(false));
      await waitForScreen(page, 'the first piece after A', threeCubes);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('the end card', () => {
  test('saves the game, refuses a file that is no recording, and watches a saved one to its last picture', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cubefall-cards-'));
    const { context, page, errors } = await web.open(`?seed=${SHORT_GAME_SEED}`);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      await dropEachPieceToTheEnd(page, () => page.keyboard.press('Space'));
      await waitForAnnounce(page, /^Game over\. Score 0\.$/, 'the game\'s end');
      await page.keyboard.press('Enter');
      await finalLine(page);
      const last = await readScreen(page);
      const end = card(page, 'Game over');
      await end.waitFor();
      assert.match(await end.textContent(), /Score 0/);

      const [download] = await Promise.all([page.waitForEvent('download'),
        page.getByRole('link', { name: 'Save this game' }).click()]);
      const saved = path.join(dir, download.suggestedFilename());
      await download.saveAs(saved);
      assert.match(fs.readFileSync(saved, 'utf8'), /^# cubefall .*\nscreen vga\nseed 32\n/);

      // A file that is no recording: told on the card, which stays.
      const wrong = path.join(dir, 'notes.txt');
      fs.writeFileSync(wrong, 'shopping: eggs\n');
      const pick = async (file) => {
        const [chooser] = await Promise.all([page.waitForEvent('filechooser'),
          page.getByRole('button', { name: 'Watch a saved game' }).click()]);
        await chooser.setFiles(file);
      };
      // (The game's reader judges it, in a new start of the page.)
      await pick(wrong);
      const refused = card(page, 'Nothing to watch');
      await refused.waitFor({ timeout: 15000 });
      assert.match(await refused.textContent(), /Cannot watch notes\.txt: /);
      assert.ok(await page.getByRole('button', { name: 'New game' }).isVisible(), 'New game stays');

      // The saved game, picked: the page watches it to the same last picture.
      await pick(saved);
      await card(page, 'The end').waitFor({ timeout: 60000 });
      assert.match(await page.textContent('#status'), /The recording is over: score 0\./);
      const watched = await readScreen(page);
      const differ = watched.pixels.findIndex((p, i) => p !== last.pixels[i]);
      assert.strictEqual(differ, -1, `the watched game's last picture differs at pixel ${differ % 640},${Math.floor(differ / 640)}`);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('the settings', () => {
  test('are kept across a reload, their colours switch the picture, and ?colours= wins', async () => {
    const { context, page, errors } = await web.open(withCard(`?seed=${PIECE_SEED}`));
    const colourOf = (name) => page.getByRole('radio', { name });
    try {
      await card(page, 'cubefall').waitFor({ timeout: 15000 });
      await page.getByRole('button', { name: 'Settings' }).click();
      await colourOf('told apart by anyone').check();
      await page.getByRole('radio', { name: 'off' }).check();
      await page.getByRole('button', { name: 'Done' }).click();

      await page.reload();
      await card(page, 'cubefall').waitFor({ timeout: 15000 });
      await page.getByRole('button', { name: 'Settings' }).click();
      assert.ok(await colourOf('told apart by anyone').isChecked(), 'the distinct colours kept');
      assert.ok(await page.getByRole('radio', { name: 'off' }).isChecked(), 'no vibration kept');
      assert.ok(await page.getByRole('radio', { name: 'the play area, large' }).isChecked(), 'the view left as it was');
      await page.getByRole('button', { name: 'Done' }).click();
      await page.getByRole('button', { name: 'Play' }).click();
      // The first piece's cubes read as no colour of the game's own.
      await waitForScreen(page, 'the first piece in the distinct colours', (screen) =>
        [0, 1, 2].some((row) => screen.at(FIELD.left + 2 * FIELD.cell + 13, FIELD.top + row * FIELD.cell + 13) === -1));

      // The address's colours win over the kept choice, which stays kept.
      const original = await context.newPage();
      await original.goto(web.site.url(`?seed=${PIECE_SEED}&colours=original`, true));
      await card(original, 'cubefall').waitFor({ timeout: 15000 });
      await original.getByRole('button', { name: 'Settings' }).click();
      assert.ok(await original.getByRole('radio', { name: 'the game\'s own' }).isChecked());
      assert.ok(await original.getByRole('radio', { name: 'told apart by anyone' }).isDisabled());
      assert.match(await card(original, 'Settings').textContent(), /Chosen by the page's address \(\?colours=original\)/);
      await original.getByRole('button', { name: 'Done' }).click();
      await original.getByRole('button', { name: 'Play' }).click();
      const { result: piece } = await waitForScreen(original, 'the first piece in the game\'s colours', threeCubes);
      assert.deepStrictEqual(piece.map((c) => c.colour), [4, 6, 5]);
      assert.strictEqual(await original.evaluate(() => CubefallSettings.get('colours')), 'distinct');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
