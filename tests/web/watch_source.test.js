// SPDX-License-Identifier: GPL-2.0-or-later
// A recording handed to the page by a stranger, by ?replay= or by a drop: a
// redirect to another site, an answer without end or one that trickles, an
// empty address, files of another encoding, files too big; and the largest
// recordings the window watches, watched on the page to their end. Every
// refusal is one line under the picture, and New game starts a game of the
// player's own.
const { after, before, describe, test } = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const { serveSite, launchBrowser, openGame } = require('./support');

// The bytes of a test recording, made alike here (to serve) and in the page
// (to drop, where sixteen megabytes had better not cross to the browser).
// Seed 7's pieces fall as they come to the game's end at 154 s, score 10;
// the Esc after it ends the recording.
function recordingBytes(spec) {
  const HEAD = '# cubefall, a test\nscreen vga\nseed 7\nrecord 0\n';
  const END = 'key 160000 011b\n';
  const text = (lines) => new TextEncoder().encode(lines.join(''));
  if (spec.kind === 'many') { // 140,000 keys the game passes over ('a'), one a millisecond: 2.1 MB
    const lines = [HEAD];
    for (let i = 0; i < 140000; i++) lines.push('key ' + (1000 + i) + ' 1e61\n');
    lines.push(END);
    return text(lines);
  }
  if (spec.kind === 'padded') { // 15 MB of the longest comment lines there may be
    const pad = '#' + 'x'.repeat(4095) + '\n';
    const lines = [HEAD];
    for (let n = HEAD.length; n < 15 * 1024 * 1024; n += pad.length) lines.push(pad);
    lines.push(END);
    return text(lines);
  }
  if (spec.kind === 'crowd') { // as many keys as 16 MB holds, all at once: the most memory a recording takes
    const lines = [HEAD];
    for (let n = HEAD.length; n + 11 <= 16 * 1024 * 1024; n += 11) lines.push('key 1 1e61\n');
    return text(lines);
  }
  if (spec.kind === 'zeros') return new Uint8Array(spec.size);
  return new Uint8Array(spec.bytes);
}

const MB16 = 16 * 1024 * 1024;
const QUIT = '# cubefall, a test\nscreen vga\nseed 32\nrecord 0\nkey 100 011b\n'; // left at once: score 0
const latin1 = (s) => [...Buffer.from(s, 'latin1')];
const ENCODINGS = {
  'bom.txt': [0xef, 0xbb, 0xbf, ...latin1(QUIT)],
  'utf16.txt': [0xff, 0xfe, ...Buffer.from(QUIT, 'utf16le')],
  'latin1.txt': latin1('screen vga\ncaf\xe9\nseed 1\n'),
};

// An answer that never ends: a recording's first lines, then comment lines
// for as long as the page reads them. `sent` counts what was written.
const endless = { sent: 0, closed: null };
// One that trickles, a byte every tenth of a second.
const trickle = { closed: null };
// The other site, which must never be asked.
const other = { hits: 0, server: null };

const served = (bytes) => (req, res) => {
  res.writeHead(200, { 'content-type': 'text/plain' });
  res.end(bytes);
};
const routes = {
  '/redir': (req, res) => {
    res.writeHead(302, { location: `http://127.0.0.1:${other.server.address().port}/game.txt` });
    res.end();
  },
  '/endless': (req, res) => {
    res.writeHead(200, { 'content-type': 'text/plain' });
    endless.closed = new Promise((done) => res.on('close', done));
    const block = Buffer.from(('#' + 'x'.repeat(4095) + '\n').repeat(16));
    res.write('screen vga\nseed 7\nrecord 0\n');
    const pump = () => {
      while (!res.destroyed) {
        endless.sent += block.length;
        if (!res.write(block)) {
          res.once('drain', pump);
          return;
        }
      }
    };
    pump();
  },
  '/trickle': (req, res) => {
    res.writeHead(200, { 'content-type': 'text/plain' });
    res.write('screen vga\n');
    const timer = setInterval(() => res.write('#'), 100);
    trickle.closed = new Promise((done) => res.on('close', () => {
      clearInterval(timer);
      done();
    }));
  },
  '/many.txt': served(Buffer.from(recordingBytes({ kind: 'many' }))),
  '/padded.txt': served(Buffer.from(recordingBytes({ kind: 'padded' }))),
  '/crowd.txt': served(Buffer.from(recordingBytes({ kind: 'crowd' }))),
  '/big.txt': served(Buffer.from(('#' + 'x'.repeat(4094) + '\n').repeat(MB16 / 4096 + 1)).subarray(0, MB16 + 1)),
};
for (const [name, bytes] of Object.entries(ENCODINGS)) routes[`/${name}`] = served(Buffer.from(bytes));

let site;
let browser;

before(async () => {
  other.server = http.createServer((req, res) => {
    other.hits++;
    served(Buffer.from(QUIT))(req, res);
  });
  await new Promise((ready) => other.server.listen(0, '127.0.0.1', ready));
  site = await serveSite(undefined, routes);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await site?.close();
  other.server?.closeAllConnections();
  await new Promise((done) => (other.server ? other.server.close(done) : done()));
});

const status = (page) => page.textContent('#status');

async function told(page, what, pattern, timeout = 30000) {
  await page.waitForFunction((p) => new RegExp(p).test(document.getElementById('status').textContent),
    pattern.source, { timeout }).catch(async () => {
    throw new Error(`timed out waiting for ${what}: "${await status(page)}"`);
  });
  return status(page);
}

// The refusal's line (or the program's stop), with New game offered.
async function refusal(page) {
  const line = await told(page, 'the refusal', /^Cannot watch|^The game stopped/);
  assert.ok(await page.isVisible('#new-game'), `New game is offered after "${line}"`);
  return line;
}

// New game leaves the recording for a game of the player's own.
async function newGameStarts(page) {
  await page.click('#new-game');
  await told(page, "a game of the player's own", /^Arrows: move/);
  assert.strictEqual(new URL(page.url()).searchParams.get('replay'), null);
}

// Drops a file made by recordingBytes(spec) on the page, as a file manager does.
const drop = (page, name, spec) => page.evaluate(({ name, spec, make }) => {
  const bytes = new Function('return ' + make)()(spec);
  const data = new DataTransfer();
  data.items.add(new File([bytes], name, { type: 'text/plain' }));
  document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
}, { name, spec, make: recordingBytes.toString() });

// What the page keeps of drops in the browser's storage: the entries of its
// database, the key of this tab's.
const keptDrops = (page) => page.evaluate(() => new Promise((done, fail) => {
  const open = indexedDB.open('cubefall-dropped', 1);
  open.onupgradeneeded = () => open.result.createObjectStore('files');
  open.onerror = () => fail(open.error);
  open.onsuccess = () => {
    const count = open.result.transaction(['files']).objectStore('files').count();
    count.onsuccess = () => {
      open.result.close();
      done({ entries: count.result, mark: sessionStorage.getItem('cubefall-dropped-key') });
    };
  };
}));

describe('an address the page refuses', () => {
  // [what, the query, the line, what else to check]
  const cases = [
    ['one the site sends on to another site', '?replay=redir',
      /^Cannot watch redir: the site sends it on to another site, and the page watches only recordings from its own\.$/,
      () => assert.strictEqual(other.hits, 0, 'the other site was never asked')],
    ['empty', '?replay=', /^Cannot watch: the address is empty\.$/],
    ['only spaces', '?replay=%20%20', /^Cannot watch: the address is empty\.$/],
    ['missing, with controls in its name', `?replay=${encodeURIComponent('\x1b[2Jgone<b>.txt')}`,
      /^Cannot watch \\x1b\[2Jgone<b>\.txt: the site answered 404\.$/],
    ['an answer without end', '?replay=endless', /^Cannot watch endless: more than 16 MB\.$/, async () => {
      await endless.closed;
      assert.ok(endless.sent < 64 * 1024 * 1024, `the page stopped reading (${endless.sent} bytes sent)`);
    }],
    ['an answer of one byte past the limit', '?replay=big.txt', /^Cannot watch big\.txt: more than 16 MB\.$/],
  ];
  for (const [what, query, line, check] of cases) {
    test(`is told in one line when it is ${what}, and New game starts a game`, async () => {
      const { context, page, errors } = await openGame(browser, site, query);
      try {
        assert.match(await refusal(page), line);
        assert.strictEqual(await page.locator('#status *').count(), 0, 'the line is text, not markup');
        if (check) await check();
        await newGameStarts(page);
        assert.deepStrictEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('is given up when its answer trickles, in a line saying it took too long', async () => {
    // The page's own limit is half a minute; the tests' setting shortens it.
    const { context, page, errors } = await openGame(browser, site, '?replay=trickle', () => {
      window.cubefallReplayWaitMs = 2000;
    });
    try {
      assert.strictEqual(await refusal(page), 'Cannot watch trickle: it took too long (more than 2 s).');
      await trickle.closed;
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('takes a recording of as many keys as 16 MB holds without running out of memory', async () => {
    const { context, page, errors } = await openGame(browser, site, '?replay=crowd.txt');
    try {
      assert.strictEqual(await refusal(page),
        'Cannot watch crowd.txt: the game waits for a key that the recording does not have.');
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('a file dropped on the page', () => {
  // The player's own game, untouched: a drop is watched at once.
  async function openUntouched() {
    const opened = await openGame(browser, site, '');
    await told(opened.page, 'the game to start', /^Arrows: move/);
    return opened;
  }

  for (const size of [MB16 + 1, 50 * 1024 * 1024]) {
    test(`of ${size} bytes is refused by its size at once, in the reader's words`, async () => {
      const { context, page, errors } = await openUntouched();
      try {
        await page.evaluate(() => { window.notReloaded = true; });
        await drop(page, 'big.txt', { kind: 'zeros', size });
        assert.strictEqual(await told(page, 'the refusal', /^Cannot watch/), 'Cannot watch big.txt: more than 16 MB.');
        assert.ok(await page.evaluate(() => window.notReloaded), 'the page was not started again');
        assert.deepStrictEqual(await keptDrops(page), { entries: 0, mark: null }, 'nothing kept');
        assert.deepStrictEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('is named with its controls escaped, as text', async () => {
    const { context, page, errors } = await openUntouched();
    try {
      await drop(page, 'a\x1b]0;x\x07<img src=x onerror="window.ran=1">.txt', { kind: 'zeros', size: MB16 + 1 });
      assert.strictEqual(await told(page, 'the refusal', /^Cannot watch/),
        'Cannot watch a\\x1b]0;x\\x07<img src=x onerror="window.ran=1">.txt: more than 16 MB.');
      assert.strictEqual(await page.locator('#status *').count(), 0, 'the line is text, not markup');
      assert.strictEqual(await page.evaluate(() => window.ran), undefined);
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

// The reader's own rules for what is not UTF-8 (the window's and
// cubefall-sim's), by either way in.
describe('a recording in another encoding', () => {
  const cases = [
    ['bom.txt', 'with a UTF-8 byte-order mark is watched', /^The recording is over: score 0\.$/],
    ['utf16.txt', 'in UTF-16 is refused', /^Cannot watch utf16\.txt: (line 1: )?is UTF-16 text; save it as UTF-8\.$/],
    ['latin1.txt', 'in Latin-1 is refused with its bytes escaped',
      /^Cannot watch latin1\.txt: line 2: unknown command 'caf\\xe9'\.$/],
  ];
  for (const [name, what, line] of cases) {
    for (const way of ['?replay=', 'a drop']) {
      test(`${what}, by ${way}`, async () => {
        const { context, page, errors } = await openGame(browser, site, way === 'a drop' ? '' : `?replay=${name}`);
        try {
          if (way === 'a drop') {
            await told(page, 'the game to start', /^Arrows: move/);
            await drop(page, name, { bytes: ENCODINGS[name] });
          }
          await told(page, 'the end of the recording or its refusal', /^Cannot watch|^The recording is over/);
          assert.match(await status(page), line);
          assert.ok(await page.isVisible('#new-game'), 'New game is offered');
          assert.deepStrictEqual(errors, []);
        } finally {
          await context.close();
        }
      });
    }
  }
});

// As large as the window watches: 140,000 keys, and 15 MB of comment lines;
// watched with Tab held (eight times as fast, 20 s for the game's 160).
describe('the largest recordings', () => {
  for (const kind of ['many', 'padded']) {
    for (const way of ['?replay=', 'a drop']) {
      test(`are watched to their end: ${kind}.txt by ${way}`, async () => {
        const name = `${kind}.txt`;
        const { context, page, errors } = await openGame(browser, site, way === 'a drop' ? '' : `?replay=${name}`);
        try {
          if (way === 'a drop') {
            await told(page, 'the game to start', /^Arrows: move/);
            await drop(page, name, { kind });
          }
          await told(page, 'the watching line', new RegExp(`^Watching ${name.replace('.', '\\.')}`), 60000);
          await page.keyboard.down('Tab');
          await told(page, "the recording's end", /^The recording is over/, 120000);
          await page.keyboard.up('Tab');
          assert.strictEqual(await status(page), 'The recording is over: score 10.');
          assert.ok(await page.isVisible('#new-game'), 'New game is offered');
          if (way === 'a drop') {
            assert.deepStrictEqual(await keptDrops(page), { entries: 0, mark: null }, 'the drop is forgotten once read');
          }
          assert.deepStrictEqual(errors, []);
        } finally {
          await context.close();
        }
      });
    }
  }
});

describe('a stop of the program', () => {
  test('is told, and New game starts a game', async () => {
    const { context, page } = await openGame(browser, site, '');
    try {
      await told(page, 'the game to start', /^Arrows: move/);
      // Where the browser gives the game no more memory, emscripten stops
      // it so (abort is its own, in the page's scripts).
      await page.evaluate(() => {
        try {
          abort('OOM');
        } catch (e) { // the stop unwinds as an error
        }
      });
      assert.strictEqual(await refusal(page), 'The game stopped: the browser gave it no more memory.');
      await newGameStarts(page);
    } finally {
      await context.close();
    }
  });
});
