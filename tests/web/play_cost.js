// SPDX-License-Identifier: GPL-2.0-or-later
// What the page costs a phone's battery while a game plays on its own, beside
// a floor page that does the least any page of the game must: wake for the
// game's hundred polls a second on chained 10 ms timers and paint the same
// picture, as large, once a second (a fall step at level 0). Then the game
// hidden, which should cost what an empty page does. `npm run bench-cost`
// (after make web); SECONDS=N for each window (default 10), RUNS=N rounds
// of all the windows (default 3: the machine is shared, the medians count).
//
// The game is measured twice more: hidden; and on a phone where a pad has
// joined before, where the page always listens for pads, which has the
// browser read them many times a second in its own process, whatever the
// page does (a phone that has never had one listens only while paused or
// over).
//
// CPU is every process of the browser (its own, the GPU's, the page's), read
// from /proc/PID/schedstat over the window; the page's main thread from the
// browser's own task count. For the game also its presents and how many of
// them changed the picture: each present should be a change.
const fs = require('node:fs');
const { PHONE, serveSite, launchBrowser, setHidden, waitForScreen } = require('./support');

const SECONDS = Number(process.env.SECONDS || 10);
const RUNS = Number(process.env.RUNS || 3);

// The floor: the game's canvas and style, a picture put once a second, and
// the timers of a hundred 10 ms pauses a second kept to their deadlines.
const FLOOR = `<!doctype html><meta name="viewport" content="width=device-width, initial-scale=1">
<style>html,body{margin:0;height:100%;background:#000}body{display:flex;align-items:center;justify-content:center}
canvas{width:96vw;aspect-ratio:4/3;image-rendering:pixelated}</style>
<canvas id="screen" width="640" height="480"></canvas><script>
const g = document.getElementById('screen').getContext('2d', { alpha: false });
const image = g.createImageData(640, 480);
for (let i = 0; i < image.data.length; i += 4) image.data.set([255, 255, 255, 255], i);
let due = performance.now(), polls = 0;
(function pause() {
  if (polls++ % 100 === 0) g.putImageData(image, 0, 0);
  due += 10;
  setTimeout(pause, Math.max(0, due - performance.now()));
})();
</script>`;

function cpuNs(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
        total += Number(fs.readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
      }
    } catch { // the process ended
    }
  }
  return total;
}

async function measure(browser, page, what) {
  const system = await browser.newBrowserCDPSession();
  const pids = (await system.send('SystemInfo.getProcessInfo')).processInfo.map((p) => p.id);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const counts = () => page.evaluate(() => window.shown || null);
  const [cpu0, task0, shown0, t0] = [cpuNs(pids), await task(), await counts(), Date.now()];
  await page.waitForTimeout(SECONDS * 1000);
  const [cpu1, task1, shown1, t1] = [cpuNs(pids), await task(), await counts(), Date.now()];
  const s = (t1 - t0) / 1000;
  const row = {
    what,
    'browser CPU ms/s': ((cpu1 - cpu0) / 1e6 / s).toFixed(1),
    'page main thread ms/s': (((task1 - task0) * 1000) / s).toFixed(1),
  };
  if (shown0) {
    row['presents/s'] = ((shown1.presents - shown0.presents) / s).toFixed(2);
    row['changes/s'] = ((shown1.changes - shown0.changes) / s).toFixed(2);
  }
  await system.detach();
  return row;
}

// A phone where a pad has joined the game before.
const padSeenBefore = () => localStorage.setItem('cubefall-pad-seen', '1');

// Counts the game's presents and those that changed the picture.
const countPresents = () => {
  window.shown = { presents: 0, changes: 0 };
  let last = null;
  let page = null;
  Object.defineProperty(window, 'CubefallPage', {
    configurable: true,
    get: () => page,
    set: (value) => {
      const present = value.present;
      value.present = (bytes, width, height, ...rect) => {
        window.shown.presents++;
        const now = new Uint32Array(bytes.slice().buffer);
        let same = !!last && last.length === now.length;
        for (let i = 0; same && i < now.length; i++) same = last[i] === now[i];
        if (!same) window.shown.changes++;
        last = now;
        return present.call(value, bytes, width, height, ...rect);
      };
      page = value;
    },
  });
};

async function round(browser, site) {
  const rows = [];
  const context = await browser.newContext(PHONE);
  try {
    const page = await context.newPage();
    await page.route(site.url('floor.html'), (route) => route.fulfill({ contentType: 'text/html', body: FLOOR }));
    await page.route(site.url('empty.html'), (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html>' }));

    await page.goto(site.url('empty.html'));
    await page.waitForTimeout(3000); // the browser's own start settles
    rows.push(await measure(browser, page, 'an empty page'));
    await page.goto(site.url('floor.html'));
    rows.push(await measure(browser, page, 'the floor page'));
  } finally {
    await context.close();
  }
  // Each game in a context of its own, as a first visit: no service worker
  // yet, nothing of the other game's page left.
  for (const [what, scripts] of [['the game, level 0, no keys', [countPresents]],
    ['the game, a pad joined before', [countPresents, padSeenBefore]]]) {
    const own = await browser.newContext(PHONE);
    try {
      const game = await own.newPage();
      for (const script of scripts) await game.addInitScript(script);
      await game.goto(site.url('?seed=2'));
      await waitForScreen(game, 'the first piece', (_, cubes) => cubes.length === 3);
      await game.waitForTimeout(2000); // the service worker's first caching ends
      rows.push(await measure(browser, game, what));
      if (scripts.length === 1) {
        await setHidden(game, true);
        rows.push(await measure(browser, game, 'the game hidden (paused)'));
      }
    } finally {
      await own.close();
    }
  }
  return rows;
}

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};

async function main() {
  const site = await serveSite();
  const browser = await launchBrowser();
  const rounds = [];
  try {
    for (let i = 0; i < RUNS; ++i) rounds.push(await round(browser, site));
  } finally {
    await browser.close();
    await site.close();
  }
  // Each figure's median over the rounds, and the game's against the floor.
  const rows = rounds[0].map((row, i) => {
    const out = { what: row.what };
    for (const key of Object.keys(row).filter((k) => k !== 'what')) {
      out[key] = median(rounds.map((r) => Number(r[i][key]))).toFixed(key.endsWith('/s') && !key.includes('ms') ? 2 : 1);
    }
    return out;
  });
  // Against the floor measured in the same round, beside it: the machine's
  // load changes between rounds far more than between neighbours.
  const floorAt = rounds[0].findIndex((r) => r.what === 'the floor page');
  const against = (i, key) => median(rounds.map((r) => Number(r[i][key]) / Number(r[floorAt][key]))).toFixed(2);
  rows.forEach((row, i) => {
    row['browser / floor'] = against(i, 'browser CPU ms/s');
    row['main thread / floor'] = against(i, 'page main thread ms/s');
  });
  console.log(`medians of ${RUNS} rounds, over ${SECONDS} s each, phone viewport ${PHONE.viewport.width}x${PHONE.viewport.height}:`);
  console.table(rows);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
