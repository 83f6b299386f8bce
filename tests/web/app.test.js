// SPDX-License-Identifier: GPL-2.0-or-later
// The page as an app: installable, played with no network once visited, a new
// build taking the old one's place whole, and small enough for a phone's
// connection.
const { after, before, describe, test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { PHONE, control, serveSite, launchBrowser, launchProfile, openGame, waitForScreen, finalLine } = require('./support');

const SITE = path.resolve(process.env.CUBEFALL_SITE || path.join(__dirname, '../../build-web/site'));

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

const threeCubes = (_, cubes) => cubes.length === 3 && cubes;
const filesOf = (dir) => fs.readdirSync(dir, { recursive: true }).filter((f) => fs.statSync(path.join(dir, f)).isFile());

// Waits until the service worker is in charge of the page.
async function controlled(page) {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15000 })
    .catch(() => { throw new Error('timed out waiting for the service worker to take charge of the page'); });
}

describe('the page as an app', () => {
  test('is installable, and plays on with no server after its first visit', async () => {
    const site = await serveSite();
    let serving = true;
    // A profile on disk: a browser keeps no app for a private window.
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'cubefall-profile-'));
    const context = await launchProfile(profile, PHONE);
    const page = context.pages()[0] || await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    await page.goto(site.url('?seed=2'));
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      await controlled(page);
      const cdp = await context.newCDPSession(page);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepStrictEqual(installabilityErrors, []);
      const { errors: manifestErrors } = await cdp.send('Page.getAppManifest');
      assert.deepStrictEqual(manifestErrors, []);

      const address = site.url();
      await site.close();
      serving = false;
      await assert.rejects(fetch(address), 'the server is gone');
      await page.reload();
      const { result: piece } = await waitForScreen(page, 'the first piece after the reload', threeCubes);
      await control(page, 'drop').tap();
      await waitForScreen(page, 'the piece to drop', (_, cubes) =>
        cubes.length === 6 && cubes.some((c) => c.col === piece[0].col && c.row === 13));
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
      if (serving) await site.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  });

  test('takes a new build whole between games, and forgets the old one', async () => {
    // A copy of the site to build anew: the same files with a changed page
    // and a worker stamped for them.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cubefall-site-'));
    fs.cpSync(SITE, dir, { recursive: true });
    const site = await serveSite(dir);
    const { context, page, errors } = await openGame(browser, site, '', null, null, PHONE);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      await controlled(page);
      const oldCaches = await page.evaluate(() => caches.keys());
      assert.strictEqual(oldCaches.length, 1, `one cache: ${oldCaches}`);

      const index = path.join(dir, 'index.html');
      fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<title>cubefall</title>', '<title>cubefall anew</title>'));
      const worker = path.join(dir, 'sw.js');
      fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(/const CACHE = '[^']*'/, "const CACHE = 'cubefall-anew'"));
      await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
      await page.waitForFunction(() => navigator.serviceWorker.getRegistration().then((r) => r.waiting !== null), null,
        { timeout: 15000 }).catch(() => { throw new Error('timed out waiting for the new build to be fetched'); });
      assert.strictEqual(await page.title(), 'cubefall', 'the game on the screen plays on as it was');

      const quit = page.locator('[data-action=quit]'); // its name changes between the touches
      await quit.tap();
      await quit.tap();
      await finalLine(page);
      await page.click('#new-game');
      await page.waitForFunction(() => document.title === 'cubefall anew', null, { timeout: 15000 })
        .catch(() => { throw new Error('timed out waiting for the new game to be the new build'); });
      await waitForScreen(page, 'the new build\'s first piece', threeCubes);
      assert.deepStrictEqual(await page.evaluate(() => caches.keys()), ['cubefall-anew']);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
      await site.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test('the whole site is under 150 KB gzipped, and its worker keeps every file of it', () => {
    let total = 0;
    for (const file of filesOf(SITE)) total += zlib.gzipSync(fs.readFileSync(path.join(SITE, file)), { level: 9 }).length;
    assert.ok(total < 150 * 1024, `${(total / 1024).toFixed(1)} KB gzipped`);
    const kept = fs.readFileSync(path.join(SITE, 'sw.js'), 'utf8').match(/const FILES = \[(.*)\]/)[1]
      .split(',').map((f) => f.trim().replace(/'/g, ''));
    const served = filesOf(SITE).filter((f) => f !== 'sw.js');
    assert.deepStrictEqual([...kept].sort(), ['./', ...served].sort());
  });
});
