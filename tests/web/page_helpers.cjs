// What the browser tests (and the page's CPU benchmark) share: the page's folder served on
// 127.0.0.1, Debian's headless Chromium through puppeteer-core, pages of the game opened, the
// screen read through the page's hook (window.tolv) and waited for, the board's places, and a
// whole game in fast mode. NODE_PATH must reach puppeteer-core.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {serve} = require('../../scripts/web_server.cjs');

const kEnter = '\u25c4\u2518';  // the Enter sign of texts and key bars
const sleep = ms => new Promise(r => setTimeout(r, ms));

// The site served (below `mount`) and a browser of launch(viewport); `base` is the address the
// site's paths follow, `close` ends both.
async function start(site, {viewport = {width: 1600, height: 1000}, mount = '/'} = {}) {
  const server = await serve(site, 0, mount);
  const base = `http://127.0.0.1:${server.address().port}${mount.replace(/\/$/, '')}`;
  const {browser, close: closeBrowser} = await launch(viewport);
  const close = async () => {
    await closeBrowser();
    server.close();
  };
  return {base, server, browser, close};
}

// The screen through the page's hook: rows of text, characters and attributes.
const screen = page => page.evaluate(() => window.tolv.screen());
const dump = s => (s ? s.rows.map((r, i) => String(i + 1).padStart(2) + '|' + r).join('\n') : '');

// Polls `test` until it gives something, which is returned; past the time, fails with what
// `describe` gives.
async function until(what, test, timeoutMs = 8000, describe = () => '') {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await test();
    if (v) return v;
    if (Date.now() > end) {
      throw new Error('timed out waiting for ' + what + '\n' + (await describe()));
    }
    await sleep(20);
  }
}
// The screen once `test` holds for it.
function waitFor(page, what, test, timeoutMs = 8000) {
  let s = null;
  return until(what, async () => {
    s = await screen(page);
    return s && test(s) ? s : null;
  }, timeoutMs, () => dump(s));
}
const shows = (s, text) => s.rows.some(r => r.includes(text));
const waitText = (page, text, timeoutMs) =>
  waitFor(page, JSON.stringify(text), s => shows(s, text), timeoutMs);
const waitRow = (page, row, text, timeoutMs) =>
  waitFor(page, `row ${row} to show ${JSON.stringify(text)}`,
          s => s.rows[row - 1].includes(text), timeoutMs);

// The page's game running (and with the keys, unless `focus` is false).
async function pageReady(page, {timeoutMs = 10000, focus = true} = {}) {
  await page.waitForFunction(() => window.tolv && window.tolv.running(), {timeout: timeoutMs});
  if (focus) await page.focus('#screen');
  return page;
}

// A page of the game at `url`: `where` is the page, or the browser or context to open a new one
// in (with `viewport` set before the load); `page.errors` collects uncaught errors.
async function openPage(where, url, {viewport = null, ...ready} = {}) {
  const page = where.newPage ? await where.newPage() : where;
  page.errors = page.errors || [];
  if (!page.errorsWatched) page.on('pageerror', e => page.errors.push(e.message));
  page.errorsWatched = true;
  if (viewport) await page.setViewport(viewport);
  await page.goto(url);
  return pageReady(page, ready);
}

// Past the two title screens: Space on the first, `secondKey` on the second. The first screen
// as it was seen.
async function passTitles(page, secondKey = 'Space', timeoutMs) {
  const first = await waitRow(page, 25, 'AnyKey-Continue', timeoutMs);
  await page.keyboard.press('Space');
  await waitText(page, 'Dedicated to everyone', timeoutMs);
  await waitRow(page, 25, 'AnyKey-Continue', timeoutMs);
  await page.keyboard.press(secondKey);
  return first;
}

// Past the titles, the names (one player) and the PC's question (`pc`: whether the PC plays),
// to the round prompt, or with the PC to the next-player prompt.
async function startGame(page, name, {pc = false, timeoutMs} = {}) {
  await passTitles(page, 'Space', timeoutMs);
  await waitRow(page, 25, 'Done', timeoutMs);
  await page.keyboard.type(name);
  await waitText(page, '1:' + name, timeoutMs);
  await page.keyboard.press('Enter');
  await waitText(page, ' 2:', timeoutMs);
  await page.keyboard.press('Enter');
  await waitText(page, 'Play against the PC?', timeoutMs);
  await page.keyboard.press(pc ? 'y' : 'n');
}

// Hand slot s of round 1 starts at row 3 + 4s, column 6, board hole (r, c) at row 3r - 1,
// column 6c + 14. The arms of the tolv whose 6 x 3 block starts at (row, col) are the foreground
// colours of its full blocks, -1 where an arm shows none; the cursor's mark is the half blocks
// at the ends of the block's top arm.
const slotRow = s => 3 + 4 * s;
const holeRow = r => 3 * r - 1;
const holeCol = c => 6 * c + 14;
function armsAt(s, row, col) {
  const fg = (r, c) => (s.chars[r - 1][c - 1] === 0xDB ? s.attrs[r - 1][c - 1] & 15 : -1);
  return [fg(row, col + 2), fg(row + 1, col + 5), fg(row + 2, col + 3), fg(row + 1, col)];
}
const hasTolv = (s, row, col) => armsAt(s, row, col).every(a => a >= 0);
const marked = (s, row, col) =>
  s.chars[row - 1][col] === 0xDC && s.chars[row - 1][col + 3] === 0xDC;

// A one-player game in fast mode from the round prompt: each round one tolv where the cursor
// starts, then Enter on it ends the turn. Returns at the top ten showing the new line, or with
// `beforeLastKey` set, when "End your turn?" asks for the third time (the last key not pressed).
async function playGame(page, name, {beforeLastKey = false, timeoutMs = 40000} = {}) {
  let turnsEnded = 0;
  const end = Date.now() + timeoutMs;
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
      // The cursor starts on the first hole with the tolv previewed there (marked); once placed
      // the cursor goes on to the next hole, and coming back to the full one ends the turn.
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

// The middle of the cell at (col, row) on the canvas, in the page's CSS pixels.
async function cellPoint(page, col, row) {
  const r = await page.$eval('#screen', c => {
    const b = c.getBoundingClientRect();
    return {left: b.left, top: b.top, width: b.width, height: b.height};
  });
  return [r.left + (8 + (col - 1) * 9 + 4.5) * r.width / 736,
          r.top + (8 + (row - 1) * 16 + 8) * r.height / 416];
}

// The canvas as shown, from a real screenshot, decoded by the page itself: all of it, or only
// the cell at `cell` ([row, column]). `left` and `top` say where the shot starts on the canvas,
// in CSS pixels (the shot starts at a whole one), `ratio` how many of its pixels make one.
async function canvasShot(page, cell = null) {
  const whole = await (await page.$('#screen')).boundingBox();
  const box = {...whole};
  const scale = box.width / 736;
  let left = 0, top = 0;
  if (cell) {
    left = (8 + (cell[1] - 1) * 9) * scale;
    top = (8 + (cell[0] - 1) * 16) * scale;
    box.x += left, box.y += top;
    box.width = 9 * scale, box.height = 16 * scale;
  }
  const clip = {x: Math.floor(box.x), y: Math.floor(box.y)};
  clip.width = Math.ceil(box.x + box.width) - clip.x;
  clip.height = Math.ceil(box.y + box.height) - clip.y;
  left -= box.x - clip.x, top -= box.y - clip.y;
  const png = await page.screenshot({clip, encoding: 'base64'});
  // A canvas that the page's layout moved meanwhile (a line below the screen, a new fit) was
  // not where the shot was taken.
  const again = await (await page.$('#screen')).boundingBox();
  const moved = ['x', 'y', 'width', 'height'].some(k => again[k] !== whole[k]);
  const shot = await page.evaluate(async data => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width, c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return {width: c.width, height: c.height,
            data: Array.from(g.getImageData(0, 0, c.width, c.height).data)};
  }, png);
  return Object.assign(shot, {left, top, moved, ratio: shot.width / clip.width});
}

// A screenshot of the canvas with the cells as it drew them, taken while they stay the same
// (cursor and blink phase included); `ready` picks the moment, `cell` the one cell to take (of
// the screen then) rather than the whole canvas.
async function stillShot(page, ready = () => true, cell = null) {
  for (let tries = 0; tries < 40; ++tries) {
    const before = await page.evaluate(() => window.tolv.screen(true));
    if (!ready(before)) {
      await sleep(25);
      continue;
    }
    const shot = await canvasShot(page, cell && cell(before));
    const after = await page.evaluate(() => window.tolv.screen(true));
    if (!shot.moved && JSON.stringify(before) === JSON.stringify(after)) return {shot, s: before};
  }
  throw new Error('the canvas never held still for a screenshot');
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

// A test's phases one after another, each timed; `report` prints how long each took (with what
// a phase returned, if anything).
function phaseClock() {
  const phases = [];
  const timed = async (name, f) => {
    const begun = Date.now();
    const r = await f();
    phases.push(`${name} ${((Date.now() - begun) / 1000).toFixed(1)} s` + (r ? ` (${r})` : ''));
  };
  return {timed, report: () => console.log('phases: ' + phases.join(', '))};
}

// A port on loopback that nothing listens on now.
const freePort = () => new Promise(resolve => {
  const s = require('net').createServer().listen(0, '127.0.0.1', () => {
    const port = s.address().port;
    s.close(() => resolve(port));
  });
});
// The screen's rows as one text, and a room page's panel beside it (empty while it loads again).
const rows = async page => ((await screen(page)) || {rows: []}).rows.join('\n');
const panel = page => page.$eval('#room', e => e.innerText).catch(() => '');
const waitPanel = (page, text, ms = 15000) => until(`the panel to say ${JSON.stringify(text)}`,
  async () => (await panel(page)).includes(text), ms, () => panel(page));

// Until a server on `base` answers its page; `log` says what it said meanwhile.
const waitServer = (base, ms, log) => until('the server to answer', async () => {
  try {
    return (await fetch(`${base}/`)).ok;
  } catch (e) {
    return false;
  }
}, ms, log);

module.exports = {kEnter, sleep, start, launch, screen, dump, until, waitFor, shows, waitText,
                  waitRow, pageReady, openPage, passTitles, startGame, playGame, holeRow, holeCol,
                  hasTolv, marked, slotRow, armsAt, cellPoint, canvasShot, stillShot,
                  phaseClock, freePort, rows, panel, waitPanel, waitServer};
