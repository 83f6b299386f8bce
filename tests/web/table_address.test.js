// SPDX-License-Identifier: GPL-2.0-or-later
// The page served by its own site, given a table's address in its settings
// (cubefall-table at CUBEFALL_TABLE): a table that names the page's origin
// (--allow-origin) takes a game sent from the end card under its name and
// the page shows its answer; one that does not is told as not reached, with
// nothing of the game in it however often it is sent; and an address that
// does not read as a table's is refused in the settings, the kept one kept.
const { after, before, describe, test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { noTable, startTable, moveAndQuit, answerTo } = require('./table_server');
const { launchBrowser, serveSite, SITE } = require('./support');

const skip = noTable;


// The settings panel from the start card, with `address` typed as the
// table's and Enter pressed: the panel's word on it.
async function typeAddress(page, address) {
  await page.getByRole('dialog', { name: 'cubefall' }).getByRole('button', { name: 'Settings' }).click();
  const panel = page.getByRole('dialog', { name: 'Settings' });
  await panel.getByRole('textbox', { name: 'Table address' }).fill(address);
  await panel.getByRole('textbox', { name: 'Table address' }).press('Enter');
  return panel.getByRole('status').textContent();
}

// Out of the settings and into a short game of the player's own, whose
// end card follows.
async function playAndQuit(page) {
  await page.getByRole('dialog', { name: 'Settings' }).getByRole('button', { name: 'Done' }).click();
  await page.getByRole('button', { name: 'Play', exact: true }).click();
  await moveAndQuit(page);
}

describe("the page given a table's address", { skip }, () => {
  let site;
  let browser;
  let dir;
  const tables = [];
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cubefall-table-address-'));
    site = await serveSite(SITE);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await site?.close();
    for (const table of tables) table.server.kill();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  async function table(name, more) {
    fs.mkdirSync(path.join(dir, name));
    const started = await startTable(path.join(dir, name), more);
    tables.push(started);
    return started;
  }

  async function open() {
    const context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    await page.goto(site.url('', true));
    return { context, page, errors };
  }

  test("a table that allows the page's origin takes the game under its name and answers", async () => {
    const allowing = await table('allowing', ['--allow-origin', new URL(site.url()).origin]);
    const { context, page, errors } = await open();
    try {
      assert.strictEqual(await typeAddress(page, allowing.url), `Games are sent to ${allowing.url}.`);
      await playAndQuit(page);
      assert.match(await answerTo(page, '<i>Far</i>'), /^In the table: number 1 of all time\.$/);
      assert.ok(await page.getByRole('button', { name: 'Send to the table' }).isDisabled(), 'a game is sent once');
      assert.deepStrictEqual((await allowing.list()).map((g) => g.name), ['<i>Far</i>']);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('a table that does not allow it is told as not reached, and never receives the game', async () => {
    const closed = await table('closed', []);
    const { context, page, errors } = await open();
    try {
      await typeAddress(page, closed.url);
      await playAndQuit(page);
      for (const time of ['first', 'second']) {
        assert.match(await answerTo(page, 'Player'), /^The table could not be reached \(.+\)\.$/, `the ${time} send`);
        assert.ok(!(await page.getByRole('button', { name: 'Send to the table' }).isDisabled()), 'it may be sent again');
      }
      assert.deepStrictEqual(await closed.list(), [], 'nothing reached the table');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test("an address that does not read as a table's is refused, and the kept one stays", async () => {
    const { context, page, errors } = await open();
    try {
      // How a good address is kept: its origin, and a path ending in /.
      const kept = [
        ['  HTTPS://Table.Example.org/cubefall  ', 'https://table.example.org/cubefall/'],
        ['http://[::1]:8080', 'http://[::1]:8080/'],
        ['http://localhost/', 'http://localhost/'],
      ];
      for (const [typed, read] of kept) {
        assert.strictEqual(await page.evaluate((t) => CubefallSettings.tableAddress(t), typed), read, typed);
      }
      assert.strictEqual(await typeAddress(page, 'https://table.example.org/t'),
        'Games are sent to https://table.example.org/t/.');
      await page.reload();
      // In the clear to another machine, not the web's, not an address, a
      // password the table would never see, a query the page would drop.
      const refused = ['http://table.example.org/', 'http://127.0.0.2/', 'ftp://table.example.org/', 'table.example.org',
        'https://me:secret@table.example.org/', 'https://table.example.org/?day=1'];
      for (const address of refused) {
        assert.match(await typeAddress(page, address), /^Not a table's address: /, address);
        await page.getByRole('button', { name: 'Done' }).click();
      }
      assert.strictEqual(await page.evaluate(() => CubefallSettings.get('table')), 'https://table.example.org/t/');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
