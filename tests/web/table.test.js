// SPDX-License-Identifier: GPL-2.0-or-later
// The table of best games and the game's page on one address: a recording
// sent to cubefall-table (CUBEFALL_TABLE, which `make test-web` points at
// build/cubefall-table) is listed on its page, and the entry's watch link
// plays it in the game's page, served by the table itself, to the picture
// cubefall-sim gives for the same recording.
const { after, before, describe, test } = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startTable } = require('./table_server');
const { launchBrowser, readScreen } = require('./support');
const { pngIndices, assertSamePicture } = require('./pictures');

const SIM = process.env.CUBEFALL_SIM;
const TABLE = process.env.CUBEFALL_TABLE;
const missing = [[TABLE, 'CUBEFALL_TABLE', 'cubefall-table'], [SIM, 'CUBEFALL_SIM', 'cubefall-sim']]
  .find(([file]) => !file || !fs.existsSync(file));
const skip = missing ? `no ${missing[2]} at ${missing[1]} (${missing[0] || 'unset'}): build it (make build)` : false;

// A few pieces of seed 1 placed as a player would (the first keys of the
// benchmarks' ten-minute game), then Esc: a whole recording of some seconds.
function recording() {
  const keys = fs.readFileSync(path.join(__dirname, '../../bench/games/ten_minutes.txt'), 'utf8')
    .split('\n').filter((line) => /^key \d+ /.test(line)).slice(0, 12);
  const last = Number(keys[keys.length - 1].split(' ')[1]);
  return `# cubefall, a test\nscreen vga\nseed 1\nrecord 0\n${keys.join('\n')}\nkey ${last + 500} 011b\n`;
}


describe('the table', { skip }, () => {
  let table;
  let browser;
  let dir;
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cubefall-table-web-'));
    table = await startTable(dir);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    table?.server.kill();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test("an entry's watch link plays it in the game's page to cubefall-sim's last picture", async () => {
    const text = recording();
    const file = path.join(dir, 'game.txt');
    fs.writeFileSync(file, text);
    const lastPng = path.join(dir, 'last.png');
    // A game left with Esc ends with status 1, as the game's own does.
    const report = spawnSync(SIM, ['--final-png', lastPng, file], { encoding: 'utf8' }).stdout;
    assert.match(report, /^state quit$/m);
    const score = Number(/^score (\d+)$/m.exec(report)[1]);

    const sent = await fetch(`${table.url}api/games?name=${encodeURIComponent('<i>Watcher</i>')}`,
      { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: text });
    const answer = await sent.json();
    assert.strictEqual(sent.status, 201, JSON.stringify(answer));
    assert.strictEqual(answer.score, score, 'the table scores the game as cubefall-sim does');

    const context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
    try {
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error));
      await page.goto(table.url);
      const row = page.locator('tr', { hasText: '<i>Watcher</i>' });
      assert.match(await row.textContent(), new RegExp(`^1<i>Watcher</i>${score}`), 'the entry, its name as typed');
      await row.getByRole('link', { name: 'watch' }).click();
      await page.waitForURL(`${table.url}play/?replay=/games/${answer.id}.txt`);
      // It plays at the speed it was played: as long as its last key's time.
      const lasts = Number([...text.matchAll(/^key (\d+)/gm)].pop()[1]);
      await page.waitForFunction(() => /The recording is over/.test(document.getElementById('status').textContent),
        null, { timeout: lasts + 30000 }).catch(async () => {
        throw new Error(`timed out waiting for the watched entry to end: "${await page.textContent('#status')}"`);
      });
      assert.match(await page.textContent('#status'), new RegExp(`The recording is over: score ${score}\\.`));
      assertSamePicture(await readScreen(page), pngIndices(lastPng), 'the watched entry against cubefall-sim');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
