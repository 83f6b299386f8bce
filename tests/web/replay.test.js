// SPDX-License-Identifier: GPL-2.0-or-later
// A game played on the page is recorded exactly: its downloaded recording,
// played by the native cubefall-sim (CUBEFALL_SIM, which `make test-web`
// points at build/cubefall-sim), ends on the page's last picture, and so does
// the page watching it again (?replay=). A recording the page cannot watch
// is told in one line, with nothing drawn and no record opened, and New game
// offered.
const { after, before, describe, test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { FIELD, serveSite, launchBrowser, openGame, readScreen, cubesOf, waitForScreen, finalLine } = require('./support');
const { pngIndices, assertSamePicture } = require('./pictures');

const SIM = process.env.CUBEFALL_SIM;
const noSim = !SIM || !fs.existsSync(SIM)
  ? `no cubefall-sim at CUBEFALL_SIM (${SIM || 'unset'}): build it (make build) to compare with it` : false;

// Seed 32: dropping every piece where it enters fills a column in 11 s, score 0.
const SEED = 32;

let site;
let browser;
let dir;

before(async () => {
  site = await serveSite();
  browser = await launchBrowser();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cubefall-replay-'));
});

after(async () => {
  await browser?.close();
  await site?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// The falling piece and the cubes at rest, read like the game reads the
// board: a cube with an empty cell below it can only belong to the falling
// piece. `room`: how many empty cells lie under the piece's lowest cube.
function fallingAndRested(cubes) {
  const held = new Set(cubes.map((c) => `${c.col},${c.row}`));
  const free = (col, row) => row < FIELD.rows && !held.has(`${col},${row}`);
  const falling = cubes.filter((c) => free(c.col, c.row + 1));
  let room = 0;
  if (falling.length) {
    const lowest = falling.reduce((a, b) => (b.row > a.row ? b : a));
    while (free(lowest.col, lowest.row + 1 + room)) room++;
  }
  const rested = cubes.filter((c) => !free(c.col, c.row + 1)).map((c) => `${c.col},${c.row},${c.colour}`).join(' ');
  return { falling, room, rested };
}

// Moves, turns and drops pieces until the column is full and the game waits
// on its last picture; then the key that ends it. A key that reached the game
// after its last piece could not enter would end that wait instead, and the
// picture read then would be the next one: so Space is pressed only for a
// piece seen falling with two rows or more still to fall (two seconds or
// more of the game's time for the key to come), and not again until that
// piece is seen at rest. The keys the game takes after its game over are kept in
// window.lateKeys, to tell that fault by name.
async function playToGameOver(page) {
  await waitForScreen(page, 'the first piece', (_, cubes) => cubes.length === 3);
  await page.evaluate(() => {
    window.lateKeys = [];
    const take = CubefallPage.takeKey;
    CubefallPage.takeKey = () => {
      const word = take();
      if (word && /Game over/.test(document.getElementById('status').textContent)) window.lateKeys.push(word);
      return word;
    };
  });
  // The first piece takes the move, the turn and the drop (which takes the
  // key after it, if it has come, as any drop does); the second the rest.
  const moves = ['ArrowLeft', 'ArrowUp', 'Space', 'ArrowRight', 'ArrowDown', 'Space'];
  for (const key of moves) await page.keyboard.press(key);
  let { result: pressedAt } = await waitForScreen(page, 'the two pieces the first keys drop to rest',
    (_, cubes) => {
      const { rested } = fallingAndRested(cubes);
      return rested.split(' ').length >= 6 && rested;
    }, 30000);
  // Under a minute; a loaded machine takes longer over each press and each
  // read of the screen.
  const until = Date.now() + 150000;
  let seen = '';
  while (!/Game over/.test(await page.textContent('#status'))) {
    if (Date.now() > until) {
      assert.fail(`timed out dropping pieces until the game is over: "${await page.textContent('#status')}"; ` +
        `last seen at rest: ${seen}, at the last Space: ${pressedAt}`);
    }
    const { falling, room, rested } = fallingAndRested(cubesOf(await readScreen(page)));
    seen = rested;
    if (falling.length && room >= 2 && rested !== pressedAt) {
      await page.keyboard.press('Space');
      pressedAt = rested;
    } else {
      await page.waitForTimeout(40);
    }
  }
  const picture = await readScreen(page);
  assert.deepStrictEqual(await page.evaluate(() => window.lateKeys), [],
    'no key reached the game after its game over, before the picture was read');
  await page.keyboard.press('Enter');
  return picture;
}

describe('a recorded game', { skip: noSim }, () => {
  test('replays in cubefall-sim and on the page to the picture the page showed', async () => {
    let score = 0;
    const { context, page, errors } = await openGame(browser, site, `?seed=${SEED}`);
    try {
      const over = await playToGameOver(page);
      // A fresh browser has no record: the best score is this game's.
      score = Number(/Best score so far: (\d+)\./.exec(await finalLine(page))[1]);
      const last = await readScreen(page);

      const save = page.getByRole('link', { name: 'Save this game' });
      const [download] = await Promise.all([page.waitForEvent('download'), save.click()]);
      assert.match(download.suggestedFilename(), /^cubefall-\d{8}-\d{6}\.txt$/);
      const file = path.join(dir, 'game.txt');
      await download.saveAs(file);
      const text = fs.readFileSync(file, 'utf8');
      assert.match(text, /^# cubefall \d+\.\d+\.\d+, played \d{4}-\d\d-\d\d \d\d:\d\d UTC\nscreen vga\nseed 32\nrecord 0\n(key \d+ [0-9a-f]{4}\n){7,}$/);

      // The game-over picture, and the last one (the victory's, after a record).
      const overPng = path.join(dir, 'over.png');
      const lastPng = path.join(dir, 'last.png');
      const report = execFileSync(SIM, ['--png', overPng, '--final-png', lastPng, file], { encoding: 'utf8' });
      assert.match(report, /^state over$/m);
      assert.match(report, new RegExp(`^score ${score}$`, 'm'));
      assertSamePicture(over, pngIndices(overPng), 'the game-over picture, cubefall-sim against the page');
      assertSamePicture(last, pngIndices(lastPng), 'the last picture, cubefall-sim against the page');

      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
    // The same recording watched on the page, served by the page's own site
    // (in a fresh browser: a page.route does not reach the service worker's
    // fetches).
    const serve = (blank) => blank.route('**/watch/game.txt', (route) =>
      route.fulfill({ contentType: 'text/plain', body: fs.readFileSync(path.join(dir, 'game.txt')) }));
    // It plays at the speed it was played: as long as the last key's time.
    const keyTimes = [...fs.readFileSync(path.join(dir, 'game.txt'), 'utf8').matchAll(/^key (\d+)/gm)];
    const lasts = Number(keyTimes[keyTimes.length - 1][1]);
    const watching = await openGame(browser, site, '?replay=watch/game.txt', null, serve);
    try {
      const { page } = watching;
      await page.waitForFunction(() => /The recording is over/.test(document.getElementById('status').textContent),
        null, { timeout: lasts + 30000 }).catch(async () => {
        throw new Error(`timed out waiting for the watched game to end: "${await page.textContent('#status')}"`);
      });
      assert.match(await page.textContent('#status'), new RegExp(`The recording is over: score ${score}\\.`));
      assertSamePicture(await readScreen(page), pngIndices(path.join(dir, 'last.png')),
        'the watched game against cubefall-sim');
      const stores = await page.evaluate(() => indexedDB.databases());
      assert.deepStrictEqual(stores.map((s) => s.name), [], 'no record opened');
      assert.deepStrictEqual(watching.errors, []);
    } finally {
      await watching.context.close();
    }
  });
});

describe('a recording the page cannot watch', () => {
  // [what, its address, what the site serves there (nothing: 404), the line]
  const cases = [
    ['not a script', 'bad.txt', 'screen vga\nseed 1\nrecord 0\nkey 10 nokey\n', /^Cannot watch bad\.txt: line 4: unknown key 'nokey'/],
    ['a script but no recording', 'board.txt', 'screen vga\nseed 1\ncell 0 13 2\n', /: has no record line/],
    ['left by the game before its end', 'early.txt', 'screen vga\nseed 32\nrecord 0\nkey 100 esc\nkey 200 space\n',
      /^Cannot watch early\.txt: the game ended before the recording did \(1 keys left over\)\.$/],
    ['missing', 'gone.txt', null, /^Cannot watch gone\.txt: the site answered 404\.$/],
    ['on another site', 'http://example.invalid/game.txt', null, /it is on another site \(http:\/\/example\.invalid\)/],
  ];
  for (const [what, address, body, told] of cases) {
    test(`is told in one line when it is ${what}`, async () => {
      const serve = async (blank) => {
        if (body !== null) await blank.route(`**/${address}`, (route) => route.fulfill({ contentType: 'text/plain', body }));
      };
      const { context, page, errors } = await openGame(browser, site, `?replay=${encodeURIComponent(address)}`, null, serve);
      try {
        await page.waitForFunction(() => /^Cannot watch/.test(document.getElementById('status').textContent), null,
          { timeout: 30000 }).catch(async () => {
          throw new Error(`timed out waiting for the refusal: "${await page.textContent('#status')}"`);
        });
        assert.match(await page.textContent('#status'), told);
        assert.ok(await page.isVisible('#new-game'), 'New game is offered');
        const screen = await readScreen(page);
        assert.ok(screen.pixels.every((p) => p === 0), 'nothing drawn');
        const stores = await page.evaluate(() => indexedDB.databases());
        assert.deepStrictEqual(stores.map((s) => s.name), [], 'no record opened');
        assert.deepStrictEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('a recording dropped on the page', () => {
  // A game left by Esc a tenth of a second in: a whole recording.
  const QUIT = { name: 'quit.txt', text: '# cubefall, a test\nscreen vga\nseed 32\nrecord 0\nkey 100 011b\n' };
  const drop = (page, file) => page.evaluate(({ name, text }) => {
    const data = new DataTransfer();
    data.items.add(new File([text], name, { type: 'text/plain' }));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, file);
  const status = (page) => page.textContent('#status');

  test('is watched at once while the player has pressed nothing', async () => {
    const { context, page, errors } = await openGame(browser, site, `?seed=${SEED}`);
    try {
      await waitForScreen(page, 'the first piece', (_, cubes) => cubes.length === 3);
      await drop(page, QUIT);
      await page.waitForFunction(() => /The recording is over/.test(document.getElementById('status').textContent),
        null, { timeout: 30000 }).catch(async () => {
        throw new Error(`timed out waiting for the dropped recording to end: "${await status(page)}"`);
      });
      assert.match(await status(page), /^The recording is over: score 0\./);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('waits for the end of a game the player has begun', async () => {
    const { context, page, errors } = await openGame(browser, site, `?seed=${SEED}`);
    try {
      await waitForScreen(page, 'the first piece', (_, cubes) => cubes.length === 3);
      await page.keyboard.press('ArrowLeft');
      await drop(page, QUIT);
      await page.waitForFunction(() => /end this game first/.test(document.getElementById('status').textContent),
        null, { timeout: 10000 }).catch(async () => {
        throw new Error(`timed out waiting for the page to refuse the drop: "${await status(page)}"`);
      });
      assert.strictEqual(await status(page), 'To watch quit.txt, end this game first (Esc), then drop it again.');
      assert.strictEqual(new URL(page.url()).search, `?seed=${SEED}&autoplay`, 'the page was started again');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('a recording watched with Tab held', { skip: noSim }, () => {
  // Seed 7's pieces falling as they come, to their game over at 154 s of the
  // game's time, and Esc after it.
  const WHOLE = '# cubefall, a test\nscreen vga\nseed 7\nrecord 0\nkey 160000 011b\n';

  test('plays eight times as fast to the same picture', async () => {
    const file = path.join(dir, 'whole.txt');
    fs.writeFileSync(file, WHOLE);
    const lastPng = path.join(dir, 'whole-last.png');
    execFileSync(SIM, ['--final-png', lastPng, file], { encoding: 'utf8' });
    const serve = (blank) => blank.route('**/watch/whole.txt', (route) =>
      route.fulfill({ contentType: 'text/plain', body: WHOLE }));
    const { context, page, errors } = await openGame(browser, site, '?replay=watch/whole.txt', null, serve);
    try {
      const told = async (what, pattern, timeout) => page.waitForFunction((p) =>
        new RegExp(p).test(document.getElementById('status').textContent), pattern.source, { timeout })
        .catch(async () => {
          throw new Error(`timed out waiting for ${what}: "${await page.textContent('#status')}"`);
        });
      await told('the watching line', /^Watching watch\/whole\.txt/, 30000);
      await page.keyboard.down('Tab');
      await told('the fast pace told', /eight times as fast/, 5000);
      // At the game's own pace the recording lasts 160 s; eight times as
      // fast, 20.
      await told("the fast replay's game over", /game over/, 80000);
      await page.keyboard.up('Tab');
      await told("the replay's end", /The recording is over/, 30000);
      assertSamePicture(await readScreen(page), pngIndices(lastPng), 'the fast replay against cubefall-sim');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
