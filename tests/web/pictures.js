// SPDX-License-Identifier: GPL-2.0-or-later
// The page's picture against cubefall-sim's: a PNG the replay tool wrote,
// read back as the game's palette indices, and the two compared pixel by
// pixel (the replay test's and the table's).
const assert = require('node:assert');
const fs = require('node:fs');
const zlib = require('node:zlib');

// The palette indices of a picture cubefall-sim wrote (8-bit or 4-bit
// palette PNG, no interlace), row by row.
function pngIndices(file) {
  const data = fs.readFileSync(file);
  let at = 8;
  let width = 0;
  let height = 0;
  let depth = 0;
  const idat = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      assert.strictEqual(body[9], 3, 'a palette picture');
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = Math.ceil((width * depth) / 8);
  const rows = [];
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i > 0 ? row[i - 1] : 0; // depth < 8: one byte back all the same
      const b = previous[i];
      const c = i > 0 ? previous[i - 1] : 0;
      const p = a + b - c;
      const nearest = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a
        : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      row[i] = (row[i] + [0, a, b, (a + b) >> 1, nearest][filter]) & 0xff;
    }
    rows.push(row);
    previous = row;
  }
  const pixels = new Int8Array(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      pixels[y * width + x] = depth === 8 ? rows[y][x] : (rows[y][x >> 1] >> (x & 1 ? 0 : 4)) & 0x0f;
    }
  }
  return { width, height, pixels };
}

function assertSamePicture(page, sim, what) {
  assert.strictEqual(page.width, sim.width, `${what}: width`);
  assert.strictEqual(page.height, sim.height, `${what}: height`);
  const differ = page.pixels.findIndex((p, i) => p !== sim.pixels[i]);
  if (differ >= 0) {
    const x = differ % sim.width;
    const y = Math.floor(differ / sim.width);
    assert.fail(`${what}: pixel ${x},${y} is ${page.pixels[differ]} on the page, ${sim.pixels[differ]} in cubefall-sim`);
  }
}

module.exports = { pngIndices, assertSamePicture };
