// SPDX-License-Identifier: GPL-2.0-or-later
// How long the page takes from the request to the first piece on the canvas,
// served on loopback: `npm run bench` (after make web). Prints each load and
// the median; the first load of each fresh context compiles the wasm anew.
const { FIELD, serveSite, launchBrowser } = require('./support');

const LOADS = Number(process.env.LOADS || 7);

async function main() {
  const site = await serveSite();
  const browser = await launchBrowser();
  const times = [];
  try {
    for (let i = 0; i < LOADS; i++) {
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(site.url('?seed=2'), { waitUntil: 'commit' });
      // The moment a cube first stands in the playfield, on the page's own clock.
      const ms = await page.evaluate((field) => new Promise((done) => {
        const canvas = document.getElementById('screen');
        const look = () => {
          const g = canvas.getContext('2d');
          const data = g.getImageData(field.left, field.top, field.cell * field.cols, field.cell * 4).data;
          for (let p = 0; p < data.length; p += 4) {
            if (data[p] !== 255 || data[p + 1] !== 255 || data[p + 2] !== 255) {
              if (data[p] || data[p + 1] || data[p + 2]) return done(performance.now());
            }
          }
          requestAnimationFrame(look);
        };
        look();
      }), FIELD);
      times.push(ms);
      console.log(`load ${i + 1}: first piece after ${ms.toFixed(0)} ms`);
      await context.close();
    }
  } finally {
    await browser.close();
    await site.close();
  }
  times.sort((a, b) => a - b);
  console.log(`median: ${times[Math.floor(times.length / 2)].toFixed(0)} ms over ${LOADS} loads`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
