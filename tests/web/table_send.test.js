// SPDX-License-Identifier: GPL-2.0-or-later
// The page served by a table (cubefall-table at CUBEFALL_TABLE, which `make
// test-web` points at build/cubefall-table, serving the built page at
// /play/): the day's game played there and sent from the end card under a
// name is on the day's board and the all-time one, and its watch link plays
// it to cubefall-sim's last picture; the start card shows the day's best
// with every name as text; a name the table would refuse is told before
// anything is sent, and what the table itself refuses is told in its words.
// A table that never answers a send, or answers without end, is told within
// the page's bounds.
const { after, before, describe, test } = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startTable, moveAndQuit, answerTo } = require('./table_server');
const { launchBrowser, openGame, serveSite, readScreen, SITE } = require('./support');
const { pngIndices, assertSamePicture } = require('./pictures');

const SIM = process.env.CUBEFALL_SIM;
const TABLE = process.env.CUBEFALL_TABLE;
const missing = [[TABLE, 'CUBEFALL_TABLE', 'cubefall-table'], [SIM, 'CUBEFALL_SIM', 'cubefall-sim']]
  .find(([file]) => !file || !fs.existsSync(file));
const skip = missing ? `no ${missing[2]} at ${missing[1]} (${missing[0] || 'unset'}): build it (make build)` : false;

const MARKUP = '<b>Daily</b>';
const midnight = () => Math.floor(Date.now() / 86400000) * 86400;
const today = () => new Date().toISOString().slice(0, 10);




describe('the page served by a table', { skip }, () => {
  let table;
  let browser;
  let context;
  let dir;
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cubefall-table-send-'));
    table = await startTable(dir, ['--sends-per-minute', '1']);
    browser = await launchBrowser();
    // One player's browser: the name is kept in it from one game to the next.
    context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
  });
  after(async () => {
    await browser?.close();
    table?.server.kill();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });
  const list = (query) => fetch(`${table.url}api/games${query}`).then((r) => r.json()).then((j) => j.games);

  test("the day's game sent under a name is on both boards and watched to cubefall-sim's last picture", async () => {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    await page.goto(`${table.url}play/?daily&autoplay`);
    const day = midnight();
    await moveAndQuit(page);

    // The page's own check, as the table's: nothing is sent.
    assert.match(await answerTo(page, 'caf\u00e9'), /^A name is 1 to 20 letters, digits, signs or spaces \(ASCII\)\.$/);
    assert.deepStrictEqual(await list(''), [], 'nothing was sent');

    assert.match(await answerTo(page, MARKUP), /^In the table: number 1 today, number 1 of all time\.$/);
    assert.ok(await page.getByRole('button', { name: 'Send to the table' }).isDisabled(), 'a game is sent once');
    const [game] = await list('');
    assert.strictEqual(game.name, MARKUP);
    assert.ok([day, midnight()].includes(game.seed), `the table's game has the day's seed: ${game.seed}`);
    assert.deepStrictEqual((await list(`?day=${today()}`)).map((g) => g.id), [game.id], "on the day's board");

    await page.goto(table.url);
    const dayRow = page.locator('#day tr', { hasText: MARKUP });
    assert.match(await dayRow.textContent(), new RegExp(`^1${MARKUP}${game.score}`), "on the day's board, as typed");
    const row = page.locator('#all-time tr', { hasText: MARKUP });
    assert.match(await row.textContent(), new RegExp(`^1${MARKUP}${game.score}`), 'on the all-time board, as typed');
    await row.getByRole('link', { name: 'watch' }).click();
    await page.waitForFunction(() => /The recording is over/.test(document.getElementById('status').textContent),
      null, { timeout: 30000 }).catch(async () => {
      throw new Error(`timed out waiting for the watched entry to end: "${await page.textContent('#status')}"`);
    });
    const file = path.join(dir, 'game.txt');
    fs.writeFileSync(file, await fetch(`${table.url}games/${game.id}.txt`).then((r) => r.text()));
    const lastPng = path.join(dir, 'last.png');
    const report = spawnSync(SIM, ['--final-png', lastPng, file], { encoding: 'utf8' }).stdout;
    assert.match(report, /^state quit$/m);
    assertSamePicture(await readScreen(page), pngIndices(lastPng), 'the watched entry against cubefall-sim');
    assert.deepStrictEqual(errors, []);
    await page.close();
  });

  test("the start card shows the day's best as text; the kept name's next send is refused in the table's words", async () => {
    const page = await context.newPage(); // a new visit: the start card again
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    await page.goto(`${table.url}play/`);
    const start = page.getByRole('dialog', { name: 'cubefall' });
    const best = start.locator('.best li');
    await best.first().waitFor({ timeout: 15000 });
    assert.deepStrictEqual(await best.allTextContents(), [`${MARKUP}: ${(await list(''))[0].score}`]);
    assert.strictEqual(await start.locator('b').count(), 0, 'a name is never markup');

    await start.getByRole('button', { name: 'Play', exact: true }).click();
    await moveAndQuit(page);
    const name = page.getByRole('dialog', { name: 'Game over' }).getByRole('textbox', { name: 'Name' });
    await name.waitFor({ timeout: 15000 });
    assert.strictEqual(await name.inputValue(), MARKUP, 'the name is kept for the next game');
    // One send a minute from an address, this minute's taken by another
    // send of the first game: the table says why, and when to send again.
    const first = await fetch(`${table.url}games/${(await list(''))[0].id}.txt`).then((r) => r.text());
    await fetch(`${table.url}api/games?name=again`, { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: first });
    assert.match(await answerTo(page, MARKUP),
      /^The table refused it: too many games sent from this address; send again in \d+ s\.$/);
    assert.ok(!(await page.getByRole('button', { name: 'Send to the table' }).isDisabled()), 'it may be sent again');
    assert.deepStrictEqual(errors, []);
    await page.close();
  });
});

describe('a table that does not answer a send as a table', () => {
  let site;
  let browser;
  let answerSend = null; // how the table answers the next send
  before(async () => {
    site = await serveSite(SITE, {
      '/api/games': (req, res) => {
        if (req.method === 'POST') return answerSend(res);
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end('{"games":[]}');
      },
    });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await site?.close(); // the answers still held open too
  });

  // [what, how it answers, the line the page shows]
  const tables = [
    ['never answers', () => {}, /^The table could not be reached \(no answer in 1 s\)\.$/],
    // Read no further than an answer can be: the page stops, long before its wait.
    ['answers without end', (res) => {
      res.writeHead(200, { 'content-type': 'application/json' });
      const more = setInterval(() => res.write(' '.repeat(4096)), 10);
      res.on('close', () => clearInterval(more));
    }, /^The table refused it: it answered 200\.$/],
  ];
  for (const [what, answer, line] of tables) {
    test(`one that ${what} is told, and the game may be sent again`, async () => {
      answerSend = answer;
      const { context, page, errors } = await openGame(browser, site, '', () => { window.cubefallReplayWaitMs = 1000; });
      try {
        await moveAndQuit(page);
        assert.match(await answerTo(page, 'Player'), line);
        assert.ok(!(await page.getByRole('button', { name: 'Send to the table' }).isDisabled()));
        assert.deepStrictEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});
