// SPDX-License-Identifier: GPL-2.0-or-later
// The record in the browser's storage: a stored record of any size read as
// the game's rule reads it, one that is not text ignored out loud, and a new
// record the browser refuses to store reported as not saved.
const { describe, test } = require('node:test');
const assert = require('node:assert');
const { LINE_SEED, storeRecord, waitForScreen, scoreSeven, finalLine, servedGame } = require('./support');

const web = servedGame();

const MB8 = 8 << 20;

// Quits as soon as the first piece is in: a score of 0, which beats nothing.
async function quitAtOnce(page) {
  await waitForScreen(page, 'the first piece', (_, cubes) => cubes.length === 3);
  await page.keyboard.press('Escape');
  return finalLine(page);
}

describe('the stored record', () => {
  // [what, the stored record, the best score shown, whether the page says it ignores it]
  const stored = [
    ['a number 8 MB long, too long to be one', { fill: '1', count: MB8 }, 0, false],
    ['42 after 8 MB of zeros', { fill: '0', count: MB8, then: '42' }, 42, false],
    ['binary junk', { bytes: [0x00, 0xff, 0x7f, 0x01] }, 0, true],
  ];
  for (const [what, record, best, ignored] of stored) {
    test(`reads ${what} as ${best}`, async () => {
      const { context, page, errors } = await web.open('', null,
        (blank) => storeRecord(blank, record));
      try {
        const line = await quitAtOnce(page);
        assert.match(line, new RegExp(`Best score so far: ${best}\\b`));
        assert.strictEqual(/not text: ignoring it/.test(line), ignored, line);
        assert.deepStrictEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  // [what, a script run in the page before its own, what to do before the first load]
  const refusals = [
    ['the storage quota is full', null, async (blank) => {
      await storeRecord(blank, null); // the folder exists; only a write can fail
      const cdp = await blank.context().newCDPSession(blank);
      await cdp.send('Storage.overrideQuotaForOrigin', { origin: new URL(blank.url()).origin, quotaSize: 1 });
    }],
    ['the store refuses the write at once', () => {
      IDBObjectStore.prototype.put = function () {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    }, null],
  ];
  for (const [what, init, prepare] of refusals) {
    test(`says the new record was not saved when ${what}, and it is not kept`, async () => {
      const { context, page, errors } = await web.open(`?seed=${LINE_SEED}`, init, prepare);
      try {
        await scoreSeven(page);
        const line = await finalLine(page);
        assert.match(line, /The new record, 7, was not saved: the browser refused to store it \(QuotaExceededError\b/);
        assert.doesNotMatch(line, /Best score so far/);

        await page.click('#new-game');
        assert.match(await quitAtOnce(page), /Best score so far: 0\b/);
        assert.deepStrictEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});
