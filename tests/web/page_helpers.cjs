// What the browser tests share: the page's folder served on 127.0.0.1, Debian's headless
// Chromium through puppeteer-core, the screen read through the page's hook (window.tolv), and a
// whole game in fast mode. NODE_PATH must reach puppeteer-core.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {serve} = require('../../scripts/web_server.cjs');

const kEnter = '\u25c4\u2518';  // the Enter sign of texts and key bars
const sleep = ms => new Promise(r => setTimeout(r, ms));

// The site served and a browser with a profile of its own; `close` ends both.
async function start(site) {
  const server = await serve(site, 0);
  const base = `http://127.0.0.1:${server.address().port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tolv-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--disable-dev-shm-usage', '--user-data-dir=' + profile];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.TOLV_CHROMIUM || '/usr/bin/chromium', headless: true, args,
    defaultViewport: {width: 1600, height: 1000}});
  const close = async () => {
    await browser.close();
    server.close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return {base, browser, close};
}

// The screen through the page's hook: rows of text, characters and attributes.
const screen = page => page.evaluate(() => window.tolv.screen());
const dump = s => (s ? s.rows.map((r, i) => String(i + 1).padStart(2) + '|' + r).join('\n') : '');

async function waitFor(page, what, test, timeoutMs = 8000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const s = await screen(page);
    if (s && test(s)) return s;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what + '\n' + dump(s));
    await sleep(20);
  }
}
const shows = (s, text) => s.rows.some(r => r.includes(text));
const waitText = (page, text, timeoutMs) =>
  waitFor(page, JSON.stringify(text), s => shows(s, text), timeoutMs);
const waitRow = (page, row, text, timeoutMs) =>
  waitFor(page, `row ${row} to show ${JSON.stringify(text)}`,
          s => s.rows[row - 1].includes(text), timeoutMs);

// A page of the game, started and with the keys; `page.errors` collects uncaught errors.
async function openPage(page, url) {
  page.errors = page.errors || [];
  if (!page.errorsWatched) page.on('pageerror', e => page.errors.push(e.message));
  page.errorsWatched = true;
  await page.goto(url);
  await page.waitForFunction(() => window.tolv && window.tolv.running(), {timeout: 10000});
  await page.focus('#screen');
  return page;
}

// Past the two title screens, the names (one player) and the PC's question, to the round prompt.
async function startGame(page, name) {
  await waitRow(page, 25, 'AnyKey-Continue');
  await page.keyboard.press('Space');
  await waitText(page, 'Dedicated to everyone');
  await waitRow(page, 25, 'AnyKey-Continue');
  await page.keyboard.press('Space');
  await waitRow(page, 25, 'Done');
  await page.keyboard.type(name);
  await waitText(page, '1:' + name);
  await page.keyboard.press('Enter');
  await waitText(page, ' 2:');
  await page.keyboard.press('Enter');
  await waitText(page, 'Play against the PC?');
  await page.keyboard.press('n');
}

// Board hole (r, c) starts at row 3r - 1, column 6c + 14; a tolv there shows its four arms, and
// the cursor's mark is the half blocks at the ends of the block's top arm.
const holeRow = r => 3 * r - 1;
const holeCol = c => 6 * c + 14;
const hasTolv = (s, row, col) =>
  [[row, col + 2], [row + 1, col + 5], [row + 2, col + 3], [row + 1, col]].every(
      ([r, c]) => s.chars[r - 1][c - 1] === 0xDB);
const marked = (s, row, col) =>
  s.chars[row - 1][col] === 0xDC && s.chars[row - 1][col + 3] === 0xDC;

// A one-player game in fast mode from the round prompt: each round one tolv where the cursor
// starts, then Enter on it ends the turn. Returns at the top ten showing the new line, or with
// `beforeLastKey` set, when "End your turn?" asks for the third time (the last key not pressed).
async function playGame(page, name, {beforeLastKey = false} = {}) {
  let turnsEnded = 0;
  const end = Date.now() + 40000;
  for (;;) {
    if (Date.now() > end) throw new Error('the fast game did not end\n' + dump(await screen(page)));
    const s = await screen(page);
    const key = async k => {
      const text = s.rows.join('\n');
      await page.keyboard.press(k);
      await waitFor(page, 'the screen to change after ' + k, st => st.rows.join('\n') !== text);
    };
    if (shows(s, 'Top Ten Scores!')) {
      return s;
    } else if (shows(s, 'End your turn?')) {
      if (beforeLastKey && turnsEnded === 2) return s;
      ++turnsEnded;
      await key('y');
    } else if (shows(s, `Press ${kEnter} for ${name}'s turn.`) || shows(s, 'to start your round')) {
      await key('Enter');
    } else if (s.rows[24].includes('PgDn-Turn')) {
      if (hasTolv(s, holeRow(1), holeCol(1)) && !marked(s, holeRow(1), holeCol(1))) {
        await key('ArrowLeft');
      }
      await key('Enter');
    } else if (s.rows[24].includes('AnyKey-Continue') || s.rows[24].includes('Done')) {
      await key('Enter');
    } else {
      await sleep(20);
    }
  }
}

// Hand slot s of round 1 starts at row 3 + 4s, column 6; the arms of the tolv whose 6 x 3 block
// starts at (row, col) are the foreground colours of its full blocks, -1 where an arm shows none.
const slotRow = s => 3 + 4 * s;
function armsAt(s, row, col) {
  const fg = (r, c) => (s.chars[r - 1][c - 1] === 0xDB ? s.attrs[r - 1][c - 1] & 15 : -1);
  return [fg(row, col + 2), fg(row + 1, col + 5), fg(row + 2, col + 3), fg(row + 1, col)];
}

// A browser with a profile of its own and the given default viewport (null: each page's own);
// `close` ends it.
async function launch(defaultViewport) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tolv-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--disable-dev-shm-usage', '--user-data-dir=' + profile];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.TOLV_CHROMIUM || '/usr/bin/chromium', headless: true, args,
    defaultViewport});
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return {browser, close};
}

module.exports = {kEnter, sleep, start, screen, dump, waitFor, shows, waitText, waitRow, openPage,
                  startGame, playGame, holeRow, holeCol, marked, slotRow, armsAt, launch};
