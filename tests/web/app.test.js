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
const crypto = require('node:crypto');
const { TYPES, PHONE, control, serveSite, launchBrowser, launchProfile, openGame, waitForScreen, finalLine } = require('./support');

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
const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// The files the worker keeps, with the digest the build wrote for each.
const keptFiles = (dir) => [...fs.readFileSync(path.join(dir, 'sw.js'), 'utf8')
  .matchAll(/\['([^']+)', '([0-9a-f]{64})'\]/g)].map((m) => ({ name: m[1], digest: m[2] }));

// A file of a copy of the site changed as a new build would change it,
// and its worker stamped for the change.
function rebuild(dir, name, change) {
  const file = path.join(dir, name);
  const before = sha256(fs.readFileSync(file));
  fs.writeFileSync(file, change(fs.readFileSync(file, 'utf8')));
  const worker = path.join(dir, 'sw.js');
  fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replaceAll(before, sha256(fs.readFileSync(file))));
}

// The site in `dir` served with every request counted by its path ('/' is
// index.html) and timed: `asked` as it came, `sent` as its answer ended.
// `hold`: a path whose first half is sent at once and the rest only once
// the returned `release()` is called.
async function countingSite(dir, hold) {
  const log = [];
  let release = () => {};
  const held = new Promise((done) => { release = done; });
  const routes = {};
  for (const file of filesOf(dir)) {
    const name = '/' + file.split(path.sep).join('/');
    routes[name] = (req, res) => {
      const entry = { name, asked: performance.now(), sent: 0 };
      log.push(entry);
      res.on('finish', () => { entry.sent = performance.now(); });
      const bytes = fs.readFileSync(path.join(dir, file));
      res.writeHead(200, { 'content-length': bytes.length, 'content-type': TYPES[path.extname(name)] });
      const half = name === hold ? bytes.length >> 1 : bytes.length;
      res.write(bytes.subarray(0, half));
      (name === hold ? held : Promise.resolve()).then(() => res.end(bytes.subarray(half)));
    };
  }
  const site = await serveSite(dir, routes);
  const count = (name) => log.filter((entry) => entry.name === name).length;
  return { site, log, count, release };
}

// Waits until the service worker is in charge of the page.
async function controlled(page) {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15000 })
    .catch(() => { throw new Error('timed out waiting for the service worker to take charge of the page'); });
}

// The manifest names the app for good, and its pictures are as it says: a
// maskable icon whose picture lies inside the circle every phone's mask
// keeps (two fifths of its width from its centre), and a screenshot for a
// phone and one for a desktop.
async function assertAppPictures(page, manifest) {
  assert.strictEqual(manifest.id, './');
  const pictures = manifest.icons.concat(manifest.screenshots);
  const looks = await page.evaluate((list) => Promise.all(list.map((entry) => new Promise((done, fail) => {
    const image = new Image();
    image.onerror = () => fail(new Error(`${entry.src} did not load`));
    image.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const g = canvas.getContext('2d');
      g.drawImage(image, 0, 0);
      const pixels = g.getImageData(0, 0, canvas.width, canvas.height).data;
      let reach = 0; // the farthest a pixel that is not the black ground lies from the centre
      for (let y = 0; y < canvas.height; y++) {
        for (let x = 0; x < canvas.width; x++) {
          const p = (y * canvas.width + x) * 4;
          if (pixels[p] || pixels[p + 1] || pixels[p + 2]) {
            reach = Math.max(reach, Math.hypot(x + 0.5 - canvas.width / 2, y + 0.5 - canvas.height / 2));
          }
        }
      }
      done({ sizes: `${image.naturalWidth}x${image.naturalHeight}`, reach: reach / canvas.width });
    };
    image.src = entry.src;
  }))), pictures);
  pictures.forEach((entry, i) => assert.strictEqual(looks[i].sizes, entry.sizes, `${entry.src} is as large as it says`));
  const maskable = manifest.icons.findIndex((icon) => icon.purpose === 'maskable');
  assert.ok(maskable >= 0, 'a maskable icon');
  assert.ok(looks[maskable].reach <= 0.4, `the maskable icon's picture reaches ${looks[maskable].reach} of its width`);
  assert.deepStrictEqual(manifest.screenshots.map((shot) => shot.form_factor).sort(), ['narrow', 'wide']);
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
    await page.goto(site.url('?seed=2&autoplay'));
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      await controlled(page);
      const cdp = await context.newCDPSession(page);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepStrictEqual(installabilityErrors, []);
      const { errors: manifestErrors, data } = await cdp.send('Page.getAppManifest');
      assert.deepStrictEqual(manifestErrors, []);
      await assertAppPictures(page, JSON.parse(data));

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

      rebuild(dir, 'index.html', (text) => text.replace('<title>cubefall</title>', '<title>cubefall anew</title>'));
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
    const kept = keptFiles(SITE);
    const served = filesOf(SITE).filter((f) => f !== 'sw.js');
    assert.deepStrictEqual(kept.map((f) => f.name).sort(), ['./', ...served].sort());
    for (const file of kept) {
      const bytes = fs.readFileSync(path.join(SITE, file.name === './' ? 'index.html' : file.name));
      assert.strictEqual(file.digest, sha256(bytes), `the digest written for ${file.name}`);
    }
  });

  test('a first visit fetches each file once, the worker only after the game\'s code', async () => {
    const served = await countingSite(SITE);
    const { context, page, errors } = await openGame(browser, served.site, '?seed=2&autoplay', null, null, PHONE);
    try {
      await waitForScreen(page, 'the first piece', threeCubes);
      await controlled(page);
      const kept = await page.evaluate(() => caches.keys().then((k) => caches.open(k[0])).then((c) => c.keys())
        .then((requests) => requests.map((r) => new URL(r.url).pathname)));
      assert.strictEqual(kept.length, keptFiles(SITE).length, `the worker keeps every file: ${kept}`);
      const counts = {};
      for (const entry of served.log) counts[entry.name] = (counts[entry.name] || 0) + 1;
      for (const name of Object.keys(counts)) assert.strictEqual(counts[name], 1, `requests: ${JSON.stringify(counts)}`);
      assert.deepStrictEqual(Object.keys(counts).sort(), [...new Set(['/index.html', '/sw.js',
        ...filesOf(SITE).map((f) => '/' + f.split(path.sep).join('/'))])].sort(), 'every file is fetched');
      const wasm = served.log.find((entry) => entry.name === '/cubefall.wasm');
      const worker = served.log.find((entry) => entry.name === '/sw.js');
      assert.ok(worker.asked >= wasm.sent, 'the worker is fetched once the game\'s code has come');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
      await served.site.close();
    }
  });

  test('while the game loads, the page shows its name and how much of the game has come', async () => {
    const served = await countingSite(SITE, '/cubefall.wasm');
    const { context, page, errors } = await openGame(browser, served.site, '?autoplay', null, null, PHONE);
    try {
      const line = page.locator('#loading-line');
      await page.waitForFunction(() => /of \d+ KB/.test(document.getElementById('loading-line').textContent),
        null, { timeout: 15000 }).catch(async () => {
        throw new Error(`timed out waiting for the line to count the game's code: "${await line.textContent()}"`);
      });
      const total = fs.statSync(path.join(SITE, 'cubefall.wasm')).size;
      assert.strictEqual(await line.textContent(),
        `Loading the game: ${Math.round((total >> 1) / 1024)} of ${Math.round(total / 1024)} KB`);
      assert.strictEqual(await page.textContent('#loading .name'), 'cubefall');
      const veil = await page.locator('#loading').boundingBox();
      // The picture is the part of the canvas its box shows.
      const picture = await page.locator('#stage').boundingBox();
      assert.deepStrictEqual(veil, picture, 'the name stands over the whole picture');
      await page.screenshot({ path: path.join(os.tmpdir(), 'cubefall-loading.png') });
      served.release();
      await waitForScreen(page, 'the first piece', threeCubes);
      assert.strictEqual(await page.locator('#loading').count(), 0, 'gone once the game draws');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
      await served.site.close();
    }
  });

  test('a game whose code cannot be had says so where the name stood', async () => {
    const site = await serveSite(SITE, { '/cubefall.wasm': (req, res) => { res.writeHead(404); res.end(); } });
    const { context, page } = await openGame(browser, site, '?autoplay', null, null, PHONE);
    try {
      await page.waitForFunction(() => /could not load/.test(document.getElementById('loading-line').textContent),
        null, { timeout: 15000 }).catch(() => { throw new Error('timed out waiting for the loading line to say why'); });
      assert.strictEqual(await page.textContent('#loading-line'),
        "The game could not load: the game's code did not load (the site answered 404).");
      assert.strictEqual(await page.textContent('#status'),
        "The game stopped: the game's code did not load (the site answered 404).");
    } finally {
      await context.close();
      await site.close();
    }
  });

  test('the worker refetches a file the page loaded from another build, and mixes no builds', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cubefall-site-'));
    fs.cpSync(SITE, dir, { recursive: true });
    const served = await countingSite(dir, '/cubefall.wasm');
    const { context, page, errors } = await openGame(browser, served.site, '?autoplay', null, null, PHONE);
    try {
      // The server gets a new build once the page has its script, before
      // the worker (which waits for the game's code) is fetched.
      await page.waitForFunction(() => typeof CubefallLoading === 'object', null, { timeout: 15000 })
        .catch(() => { throw new Error('timed out waiting for the page\'s script to run'); });
      rebuild(dir, 'cubefall.js', (text) => text + '\n// another build\n');
      served.release();
      await waitForScreen(page, 'the first piece', threeCubes);
      await controlled(page);
      const script = await page.evaluate(() => caches.keys().then((k) => caches.open(k[0]))
        .then((c) => c.match('cubefall.js')).then((r) => r.text()));
      assert.ok(script.endsWith('// another build\n'), 'the worker keeps the server\'s new cubefall.js');
      assert.strictEqual(served.count('/cubefall.js'), 2, 'the page\'s copy is refused and fetched anew');
      assert.strictEqual(served.count('/cubefall.wasm'), 1, 'the page\'s copy of the rest is kept');

      // A server whose copy of a file is not the one its worker was stamped
      // for: no worker takes it.
      // The browser's cache forgotten, so that the worker asks the server.
      fs.appendFileSync(path.join(dir, 'icons', 'cubefall-512.png'), 'a third build');
      await (await context.newCDPSession(page)).send('Network.clearBrowserCache');
      const worker = path.join(dir, 'sw.js');
      fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(/const CACHE = '[^']*'/, "const CACHE = 'cubefall-mixed'"));
      const outcome = await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()
        .then(() => new Promise((done) => {
          const next = r.installing;
          if (!next) return done('no new worker');
          next.addEventListener('statechange', () => {
            if (next.state === 'redundant' || next.state === 'installed') done(next.state);
          });
        }))));
      assert.strictEqual(outcome, 'redundant', 'the worker whose files do not match is given up');
      assert.ok(!(await page.evaluate(() => caches.keys())).includes('cubefall-mixed'), 'and keeps no cache');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
      await served.site.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
