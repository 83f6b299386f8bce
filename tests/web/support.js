// SPDX-License-Identifier: GPL-2.0-or-later
// What the browser tests share: the built page served on loopback, Debian's
// chromium driven by playwright-core, and the canvas read back as the game's
// sixteen colours and its playfield of cells.
const assert = require('node:assert');
const { after, before } = require('node:test');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { chromium } = require('playwright-core');

const SITE = path.resolve(process.env.CUBEFALL_SITE || path.join(__dirname, '../../build-web/site'));

// The playfield on the 640x480 screen: 7 columns, 14 rows of 26x26 cells.
const FIELD = { left: 228, top: 57, cell: 26, cols: 7, rows: 14 };
const WHITE = 15;

// The picture's colours (src/screen/platform/palette.h) as the canvas holds them.
const PALETTE = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.css': 'text/css',
};

// Serves the site folder (or a copy of it in `dir`) on 127.0.0.1 at a free port;
// `routes` answers a path of its own: {'/path': (req, res) => ...}.
async function serveSite(dir = SITE, routes = {}) {
  if (!fs.existsSync(path.join(dir, 'index.html'))) {
    throw new Error(`no page at ${dir}: run make web first`);
  }
  const server = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://localhost').pathname.replace(/\/$/, '/index.html');
    if (Object.hasOwn(routes, name)) {
      routes[name](req, res);
      return;
    }
    const file = path.join(dir, path.normalize(name));
    fs.readFile(file, (error, data) => {
      if (error || !file.startsWith(dir)) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  return {
    // The game's page (a query, or none) opens with ?autoplay, past the
    // start card, unless `card` asks for the card.
    url: (query = '', card = false) => {
      const page = query === '' || query.startsWith('?');
      const address = page && !card ? (query === '' ? '?autoplay' : `${query}&autoplay`) : query;
      return `http://127.0.0.1:${server.address().port}/${address}`;
    },
    close: () => new Promise((done) => {
      server.close(done);
      server.closeAllConnections(); // the browser's idle ones too: the site is gone
    }),
  };
}

// Debian's chromium from PATH (CHROMIUM overrides); playwright-core brings no browser.
function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('chromium is not on PATH: run scripts/install-deps.sh web-test');
  }
}

const launchBrowser = () => chromium.launch({ executablePath: chromiumPath() });
// A browser with its profile kept in `dir`, as a person's browser is.
const launchProfile = (dir, options) =>
  chromium.launchPersistentContext(dir, { executablePath: chromiumPath(), ...options });

// A phone held upright: its screen in CSS pixels, touch, a coarse pointer.
const PHONE = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };

// Opens the page in a fresh context (its own storage), collecting uncaught
// errors; `init` runs in the page before its own scripts, at every load, and
// `prepare(page)` before the game's page first loads (at a blank page of the
// same site, which shares its storage). `device`: the context's viewport and
// touch (PHONE), a desktop window without. `query` opens the game at once
// (?autoplay), or withCard(query) at its start card.
const withCard = (query = '') => ({ query, card: true });
async function openGame(browser, site, query, init, prepare, device) {
  const context = await browser.newContext(device || { viewport: { width: 1024, height: 800 } });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  if (prepare) {
    const blank = site.url('blank.html');
    await page.route(blank, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>blank</title>' }));
    await page.goto(blank);
    await prepare(page);
  }
  await page.goto(typeof query === 'object' ? site.url(query.query, true) : site.url(query));
  return { context, page, errors };
}

// Stores a record file in the page's storage where the page keeps it (as
// emscripten's IDBFS lays out the folder /cubefall), made in the page from
// `record`: {bytes: [...]}, or {fill: 'c', count: N, then: 'text'} for a big
// one. No record: only the empty folder.
function storeRecord(page, record) {
  return page.evaluate((r) => new Promise((done, fail) => {
    const open = indexedDB.open('/cubefall', 21);
    open.onupgradeneeded = () => open.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp');
    open.onerror = () => fail(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const transaction = db.transaction(['FILE_DATA'], 'readwrite');
      if (r) {
        let contents;
        if (r.bytes) {
          contents = new Uint8Array(r.bytes);
        } else {
          const tail = new TextEncoder().encode(r.then || '');
          contents = new Uint8Array(r.count + tail.length);
          contents.fill(r.fill.charCodeAt(0), 0, r.count);
          contents.set(tail, r.count);
        }
        transaction.objectStore('FILE_DATA').put(
          { timestamp: new Date(), mode: 0o100644, contents }, '/cubefall/result.txt');
      }
      transaction.oncomplete = () => { db.close(); done(); };
      transaction.onabort = () => fail(transaction.error);
    };
  }), record || null);
}

// Seed 10: the first piece is red all through, so dropping it clears a line
// and scores 7. Plays that and quits: the record check follows.
const LINE_SEED = 10;
async function scoreSeven(page) {
  const { result: piece } = await waitForScreen(page, 'the first piece', (_, cubes) => cubes.length === 3 && cubes);
  assert.deepStrictEqual(piece.map((c) => c.colour), [4, 4, 4], 'the red piece of seed 10');
  await page.keyboard.press('Space');
  // Nothing is left in its column, and the next piece has come in.
  await waitForScreen(page, 'the line to vanish', (_, cubes) =>
    cubes.length === 3 && cubes.every((c) => c.col !== piece[0].col));
  await page.keyboard.press('Escape');
}

// The line under the picture once the game is over and a new one is
// offered; a failure that says so if the game stopped instead.
async function finalLine(page) {
  await page.waitForFunction(() => !document.getElementById('new-game').hidden ||
    /The game stopped/.test(document.getElementById('status').textContent), null,
  { timeout: 30000 }).catch(() => {
    throw new Error('timed out waiting for the end of the game and the New game button');
  });
  const line = await page.textContent('#status');
  if (await page.isHidden('#new-game')) assert.fail(`the game did not finish: "${line}"`);
  return line;
}

// The canvas as palette indices, one per pixel, row by row; -1 for a colour
// outside the palette.
async function readScreen(page) {
  const rgb = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let hex = '';
    for (let i = 0; i < data.length; i += 4) {
      hex += ((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]).toString(16).padStart(6, '0');
    }
    return { width: canvas.width, height: canvas.height, hex };
  });
  const pixels = new Int8Array(rgb.width * rgb.height);
  for (let i = 0; i < pixels.length; i++) {
    pixels[i] = PALETTE.indexOf(parseInt(rgb.hex.substr(i * 6, 6), 16));
  }
  return { width: rgb.width, height: rgb.height, at: (x, y) => pixels[y * rgb.width + x], pixels };
}

// The cubes on the playfield, read like the game reads them: the colour at
// each cell's centre. Rows from the top, row 0 first.
function cubesOf(screen) {
  const cubes = [];
  for (let row = 0; row < FIELD.rows; row++) {
    for (let col = 0; col < FIELD.cols; col++) {
      const colour = screen.at(FIELD.left + col * FIELD.cell + 13, FIELD.top + row * FIELD.cell + 13);
      if (colour !== WHITE) cubes.push({ col, row, colour });
    }
  }
  return cubes;
}

// Polls the screen until `check(screen, cubes)` returns something truthy.
async function waitForScreen(page, what, check, timeoutMs = 8000) {
  const until = Date.now() + timeoutMs;
  let last = null;
  for (;;) {
    const screen = await readScreen(page);
    last = check(screen, cubesOf(screen));
    if (last) return { screen, result: last, cubes: cubesOf(screen) };
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await page.waitForTimeout(40);
  }
}

// A touch control by its accessible name.
const control = (page, name) => page.getByRole('button', { name, exact: true });

// Holds a finger on a touch control until the returned function lifts it.
async function holdControl(page, name) {
  const box = await control(page, name).boundingBox();
  const cdp = await page.context().newCDPSession(page);
  const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  return () => cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// The page hidden or shown, as a phone's screen going off or another app
// coming up would: the page's state and its event, its clock running on.
function setHidden(page, hidden) {
  return page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

// From now on, every key word the game takes from the page, with the page's
// time it took it, in window.taken.
function countKeys(page) {
  return page.evaluate(() => {
    window.taken = [];
    const take = CubefallPage.takeKey;
    CubefallPage.takeKey = () => {
      const word = take();
      if (word) window.taken.push({ word, at: performance.now() });
      return word;
    };
  });
}

// Plays the page's game to its end by dropping each piece as it enters with
// `drop()`: a cube with an empty cell below it can only belong to the falling
// piece. Nothing else is pressed, so no key is left over for the wait after
// the game.
async function dropEachPieceToTheEnd(page, drop, timeoutMs = 60000) {
  const floating = (cubes) => {
    const held = new Set(cubes.map((c) => `${c.col},${c.row}`));
    return cubes.some((c) => c.row < FIELD.rows - 1 && !held.has(`${c.col},${c.row + 1}`));
  };
  const until = Date.now() + timeoutMs;
  while (!/Game over/.test(await page.textContent('#status'))) {
    assert.ok(Date.now() < until, 'the game ends');
    const { cubes } = await waitForScreen(page, 'a screen', () => true);
    if (floating(cubes)) {
      await drop();
      await waitForScreen(page, 'the piece to land', (_, now) => !floating(now), 3000).catch(() => {});
    } else {
      await page.waitForTimeout(40);
    }
  }
}

// The built page served and a browser launched for one test file's tests,
// both closed after them: `open(...)` takes openGame's arguments after the
// browser and the site.
function servedGame() {
  const web = {
    site: null,
    browser: null,
    open: (...args) => openGame(web.browser, web.site, ...args),
  };
  before(async () => {
    web.site = await serveSite();
    web.browser = await launchBrowser();
  });
  after(async () => {
    await web.browser?.close();
    await web.site?.close();
  });
  return web;
}

module.exports = {
  SITE, TYPES, PHONE, control, holdControl, setHidden, countKeys,
  FIELD, WHITE, LINE_SEED, withCard, serveSite, launchBrowser, launchProfile, openGame, storeRecord, readScreen, cubesOf,
  waitForScreen, scoreSeven, finalLine, dropEachPieceToTheEnd, servedGame,
};
