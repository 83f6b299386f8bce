// SPDX-License-Identifier: GPL-2.0-or-later
// The table of best games the page tests send to: cubefall-table at
// CUBEFALL_TABLE, started on a free port of loopback with the built page.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { SITE, waitForScreen, finalLine } = require('./support');

const TABLE = process.env.CUBEFALL_TABLE;
// Why the table's tests cannot run here, or false when they can.
const noTable = !TABLE || !fs.existsSync(TABLE) ? `no cubefall-table at CUBEFALL_TABLE (${TABLE || 'unset'}): build it` : false;

// cubefall-table on a free port of loopback with a database in `dir` and
// the options `more`; resolves with its address once it says it serves.
function startTable(dir, more = []) {
  const server = spawn(TABLE, ['serve', '--listen', '127.0.0.1:0', '--database', path.join(dir, 'table.sqlite'),
    '--site', SITE, '--workers', '1', ...more], { stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  return new Promise((ready, fail) => {
    const timer = setTimeout(() => fail(new Error(`timed out waiting for cubefall-table to serve: "${said}"`)), 30000);
    server.stderr.on('data', (chunk) => {
      said += chunk;
      const url = /serving on (http:\/\/\S+\/)/.exec(said);
      if (url) {
        clearTimeout(timer);
        ready({ server, url: url[1], list: () => fetch(`${url[1]}api/games`).then((r) => r.json()).then((j) => j.games) });
      }
    });
    server.on('exit', (code) => fail(new Error(`cubefall-table exited (${code}): "${said}"`)));
  });
}

// Moves and turns the first piece and quits at once: a short game of the
// player's own, whose end card follows. (Not a drop: the game takes the
// key waiting behind a drop away with it, and the quit would be lost.)
async function moveAndQuit(page) {
  await waitForScreen(page, 'the first piece', (_, cubes) => cubes.length === 3, 15000);
  for (const key of ['ArrowLeft', 'ArrowUp', 'Escape']) await page.keyboard.press(key);
  await finalLine(page);
}

// The end card's answer to a send under `name`, once it is other than "Sending…".
async function answerTo(page, name) {
  const end = page.getByRole('dialog', { name: 'Game over' });
  await end.getByRole('textbox', { name: 'Name' }).fill(name);
  await end.getByRole('button', { name: 'Send to the table' }).click();
  const answer = end.getByRole('status');
  await page.waitForFunction((element) => !/^(Sending|$)/.test(element.textContent), await answer.elementHandle(),
    { timeout: 60000 }).catch(async () => {
    throw new Error(`timed out waiting for the table's answer: "${await answer.textContent()}"`);
  });
  return answer.textContent();
}

module.exports = { TABLE, noTable, startTable, moveAndQuit, answerTo };
