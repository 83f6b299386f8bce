// SPDX-License-Identifier: GPL-2.0-or-later
// The day's game on the page: Today's game on the start card and on the end
// card, and ?daily in the address, play the game started at the day's
// midnight UTC (over any ?seed=), whose recording's seed says which day it
// was; New game after it plays the address's own game again.
const { describe, test } = require('node:test');
const assert = require('node:assert');
const { withCard, waitForScreen, finalLine, servedGame } = require('./support');

const web = servedGame();

const threeCubes = (_, cubes) => cubes.length === 3;
const midnight = () => Math.floor(Date.now() / 86400000) * 86400;

// Quits the game as soon as its first piece is in: the line under the
// picture meanwhile, and the seed of the recording Save this game offers.
async function quitAndReadSeed(page) {
  await waitForScreen(page, 'the first piece', threeCubes, 15000);
  const line = await page.textContent('#status');
  await page.keyboard.press('Escape');
  await finalLine(page);
  const text = await page.evaluate(() => fetch(document.getElementById('save-game').href).then((r) => r.text()));
  return { seed: Number(/^seed (\d+)$/m.exec(text)[1]), line };
}

// The game played is the day's: its seed the day's midnight (either side of
// a midnight passed meanwhile), and the line says so.
function assertDaily(played, before, what) {
  assert.ok([before, midnight()].includes(played.seed), `${what}: the seed ${played.seed} is the day's midnight, ${before}`);
  assert.match(played.line, /^Arrows: .* Today's game\.$/, what);
}

// Clicks a button of the end card, which starts the page anew at the address
// it goes to.
async function clickToNewPage(page, name) {
  await Promise.all([page.waitForEvent('load'),
    page.getByRole('dialog', { name: 'Game over' }).getByRole('button', { name, exact: true }).click()]);
}

describe("today's game", () => {
  test("the start card's and the end card's Today's game seed it with the day's midnight; New game leaves it", async () => {
    const { context, page, errors } = await web.open(withCard('?seed=10'));
    try {
      const before = midnight();
      await page.getByRole('dialog', { name: 'cubefall' }).getByRole('button', { name: 'Today\'s game' }).click();
      assertDaily(await quitAndReadSeed(page), before, "the start card's");
      assert.strictEqual(new URL(page.url()).search, '?seed=10&daily', 'the address says which game this is');

      await clickToNewPage(page, 'Today\'s game');
      assert.strictEqual(new URL(page.url()).search, '?seed=10&daily');
      assertDaily(await quitAndReadSeed(page), before, "the end card's");

      await clickToNewPage(page, 'New game');
      assert.strictEqual(new URL(page.url()).search, '?seed=10', 'New game is the address\'s own game again');
      const played = await quitAndReadSeed(page);
      assert.strictEqual(played.seed, 10);
      assert.doesNotMatch(played.line, /Today/);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
