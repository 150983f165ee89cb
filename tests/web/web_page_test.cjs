// The browser version in Debian's headless Chromium, driven through puppeteer-core: the page is
// served from its built folder on 127.0.0.1, played by keys and by clicks, read back through the
// page's test hook (window.tolv), compared pixel by pixel with the font's glyphs and the PC's
// colours, and reloaded to see the top ten kept in local storage.
// Usage: node web_page_test.cjs SITE_DIR   (NODE_PATH must reach puppeteer-core)
'use strict';
const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const {kEnter, sleep, start, screen, dump, waitFor, shows, waitText, waitRow, pageReady, openPage,
       passTitles, startGame, playGame, holeRow, holeCol, hasTolv, marked, slotRow, armsAt,
       cellPoint, stillShot, phaseClock} = require('./page_helpers.cjs');

const site = process.argv[2];
const kPcColours = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500,
                    0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF,
                    0xFFFF55, 0xFFFFFF];

// A click ('left', 'right' or a 'tap') at a cell's middle.
async function clickCell(page, col, row, button = 'left') {
  const [x, y] = await cellPoint(page, col, row);
  if (button === 'tap') {
    await page.touchscreen.tap(x, y);
  } else {
    await page.mouse.click(x, y, {button});
  }
}

// The console font as the build packed it, checked against the system's PSF file itself.
function loadGlyphs() {
  const bytes = fs.readFileSync(path.join(site, 'cp437-glyphs.bin'));
  assert.equal(bytes.length, 256 * 16 * 2);
  const rows = [];
  for (let ch = 0; ch < 256; ++ch) {
    rows.push([]);
    for (let y = 0; y < 16; ++y) rows[ch].push(bytes.readUInt16LE((ch * 16 + y) * 2));
  }
  const psf = zlib.gunzipSync(fs.readFileSync('/usr/share/consolefonts/default8x16.psf.gz'));
  assert.equal(psf.readUInt16LE(0), 0x0436, 'default8x16 is a PSF1 font');
  assert.equal(psf[3], 16);
  // Letters and digits sit at their ASCII places in that font; the 9th column stays empty.
  for (const ch of 'AZaz09@') {
    const code = ch.charCodeAt(0);
    for (let y = 0; y < 16; ++y) {
      let expected = 0;
      for (let x = 0; x < 8; ++x) expected |= ((psf[4 + code * 16 + y] >> (7 - x)) & 1) << x;
      assert.equal(rows[code][y], expected, `glyph of ${ch}, row ${y}`);
    }
  }
  return rows;
}

// Every pixel of the cell at (row, col) in a screenshot of the canvas: the glyph's bits in the
// cell's foreground, the rest in its background; nothing but background for a blinking cell in
// the blink's off phase, the cursor's lines in the foreground, and the mouse pointer inverted.
function checkCell(shot, scale, glyphs, s, row, col) {
  const ch = s.chars[row - 1][col - 1];
  let attr = s.attrs[row - 1][col - 1];
  // The mouse driver's pointer: the cell's colours inverted.
  if (s.pointer && s.pointer[0] === row && s.pointer[1] === col) attr ^= 0x77;
  const fg = kPcColours[attr & 15], bg = kPcColours[(attr >> 4) & 7];
  const hidden = (attr & 0x80) && !s.blinkOn;
  const cursor = s.cursor && s.cursor[0] === row && s.cursor[1] === col ? s.cursor : null;
  let wrong = 0;
  for (let y = 0; y < 16; ++y) {
    const bits = cursor && y >= cursor[2] && y <= cursor[3] ? 0x1FF : hidden ? 0 : glyphs[ch][y];
    for (let x = 0; x < 9; ++x) {
      const want = (bits >> x) & 1 ? fg : bg;
      const px = Math.floor((8 + (col - 1) * 9 + x + 0.5) * scale - shot.left);
      const py = Math.floor((8 + (row - 1) * 16 + y + 0.5) * scale - shot.top);
      const at = (py * shot.width + px) * 4;
      const got = (shot.data[at] << 16) | (shot.data[at + 1] << 8) | shot.data[at + 2];
      if (got !== want) ++wrong;
    }
  }
  assert.equal(wrong, 0, `cell (${row}, ${col}), character ${ch}, attribute ${attr}: ` +
               `${wrong} of 144 pixels differ from the glyph in the PC's colours`);
}

// A new page of the game. The runs these tests leave unfinished are not offered to the next page
// (the journal's own test asks that).
const openFresh = (browser, url) =>
  openPage(browser, url + (url.includes('?') ? '&' : '?') + 'resume=no');

// A game by keys and by clicks against the PC, with the page's pace measured on the way.
async function playByKeysAndClicks(browser, base, glyphs, figures) {
  // The hard computer: its level comes from the address, and none of its letters is a switch.
  const page = await openFresh(browser, base + '/?level=hard');
  let s = await passTitles(page, 'Enter');
  assert.ok(shows(s, 'Zentravox Software presents...'));

  // The names: Zub by keys, an empty second name ends the list; the PC plays too.
  await waitRow(page, 25, 'Done');
  // Keys go to the game only while the canvas has the focus, and the page says when it has not.
  const hintShown = () => page.$eval('#hint', h => !h.classList.contains('away'));
  assert.equal(await hintShown(), false, 'the hint shows while the canvas has the keys');
  await page.focus('#fullscreen');
  await page.waitForFunction(() => !document.getElementById('hint').classList.contains('away'),
                             {timeout: 2000});
  await page.focus('#screen');
  assert.equal(await hintShown(), false, 'the hint stays with the keys back on the canvas');
  await page.keyboard.type('Zub');
  await waitText(page, '1:Zub');
  // The line editor's cursor as the canvas shows it, in its lines of the cell.
  const scale = (await page.$eval('#screen', c => c.getBoundingClientRect().width)) / 736;
  const cursorCell = st => st.cursor.slice(0, 2);
  let still = await stillShot(page, st => st.cursor !== null, cursorCell);
  assert.ok(still.s.cursor[3] >= still.s.cursor[2], 'cursor lines ' + still.s.cursor);
  checkCell(still.shot, scale, glyphs, still.s, still.s.cursor[0], still.s.cursor[1]);
  // Ins gives the insert mode's taller cursor.
  const underline = still.s.cursor;
  await page.keyboard.press('Insert');
  still = await stillShot(page, st => st.cursor !== null && st.cursor[2] !== underline[2],
                          cursorCell);
  assert.ok(still.s.cursor[2] < underline[2] && still.s.cursor[3] === underline[3],
            `cursor lines ${underline} then ${still.s.cursor}`);
  checkCell(still.shot, scale, glyphs, still.s, still.s.cursor[0], still.s.cursor[1]);
  await page.keyboard.press('Enter');
  await waitText(page, ' 2:');
  await page.keyboard.press('Enter');
  await waitText(page, 'Play against the PC?');
  // The screen as drawn: scaled by a whole number, and every pixel of a few cells as the font
  // and the PC's colours say, while the game waits for the answer.
  await sleep(300);
  const css = await page.$eval('#screen', c => [c.getBoundingClientRect().width,
                                               c.getBoundingClientRect().height]);
  assert.equal(css[0], 736 * scale);
  assert.ok(Number.isInteger(scale) && scale >= 2, `scale ${scale} at 1600 x 1000`);
  assert.equal(css[1], 416 * scale);
  const {shot, s: waiting} = await stillShot(page);
  assert.equal(shot.width, 736 * scale);
  // Some character of every other row, and line-drawing ones, whose ninth column is drawn too.
  const cells = [];
  for (let row = 1; row <= 25; row += 2) {
    const col = waiting.chars[row - 1].findIndex((ch, i) => ch !== 32 && i > row);
    if (col >= 0) cells.push([row, col + 1]);
  }
  for (let row = 1; row <= 25 && cells.length < 16; ++row) {
    const col = waiting.chars[row - 1].findIndex(ch => ch >= 0xC0 && ch <= 0xDF && ch !== 0xDB);
    if (col >= 0) cells.push([row, col + 1]);
  }
  assert.ok(cells.length >= 12, `only ${cells.length} cells to compare`);
  for (const [row, col] of cells) checkCell(shot, scale, glyphs, waiting, row, col);
  // The border is the PC colour the game set, around the text area.
  const border = (shot.data[0] << 16) | (shot.data[1] << 8) | shot.data[2];
  assert.ok(kPcColours.includes(border), 'border colour ' + border.toString(16));
  await page.keyboard.press('y');

  // The board's spiral reveal comes after the next-player prompt: its pace from the page's
  // own log of screen changes.
  await waitText(page, `Press ${kEnter} for Zub's turn.`);
  // Timed from before the key on the page's own clock, the one the log's times are on: the
  // reveal starts after the game takes the key, so its last cell can come no sooner than 1,058
  // ms after this. (Timed from the first change instead, a late first present made the reveal
  // look short on a loaded machine: the cells after it catch up with their deadlines.)
  const pressedAt = await page.evaluate(() => {
    window.tolv.changes();
    return performance.now();
  });
  await page.keyboard.press('Enter');
  await waitText(page, `to start your round #1`);
  const changes = await page.evaluate(() => window.tolv.changes());
  // The first change takes the prompt away; the reveal is the run of presents that change a
  // cell or a few each after it (cells the same on both pages change nothing; a page held up
  // for a few frames presents the cells that caught up with their deadlines at once), up to the
  // first present that changes many: the round panel, or a key bar the reveal brings back.
  assert.ok(changes.length > 1 && changes[0].count > 1, 'the prompt did not go first');
  const kCatchUpCells = 32;
  let last = 0;
  while (last + 1 < changes.length && changes[last + 1].count <= kCatchUpCells) ++last;
  assert.ok(last > 100 && last + 1 < changes.length,
            `no reveal among ${changes.length} screen changes`);
  figures.spiralMs = changes[last].ms - pressedAt;
  figures.spiralCells = last;
  // 1,058 copies of 1 ms each, waited for as absolute deadlines: never sooner, and later only by
  // what the browser's own work adds on a loaded machine (the figure goes to the benchmark).
  assert.ok(figures.spiralMs >= 1058 * 0.95 && figures.spiralMs <= 1058 * 1.5,
            `the spiral took ${figures.spiralMs.toFixed(1)} ms`);

  await page.keyboard.press('Enter');
  s = await waitRow(page, 25, 'PgDn-Turn');

  // F1 and Tab are the game's while the canvas has the focus, not the browser's.
  await page.evaluate(() => {
    window.seenKeys = [];
    addEventListener('keydown', e => window.seenKeys.push(e), {capture: true});
  });
  await waitFor(page, 'the first hole marked', st => marked(st, holeRow(1), holeCol(1)));
  await page.keyboard.press('F1');
  await waitText(page, 'Help (');
  await page.keyboard.press('Enter');
  await waitFor(page, 'the help gone', st => !shows(st, 'Help ('));

  // One placement by keys: Tab to the next empty hole, (1, 2), down to (2, 2), and Enter.
  await page.keyboard.press('Tab');
  await waitFor(page, 'hole (1, 2) marked', st => marked(st, holeRow(1), holeCol(2)));
  const taken = await page.evaluate(() => [
    window.seenKeys.filter(e => ['F1', 'Tab'].includes(e.key)).map(e => e.defaultPrevented),
    document.activeElement.id]);
  assert.deepEqual(taken, [[true, true], 'screen'], 'F1 and Tab kept from the browser');
  await page.keyboard.press('ArrowDown');
  await waitFor(page, 'hole (2, 2) marked', st => marked(st, holeRow(2), holeCol(2)));
  await page.keyboard.press('Enter');
  s = await waitFor(page, 'the tolv placed in hole (2, 2)',
                    st => hasTolv(st, holeRow(2), holeCol(2)) && !marked(st, holeRow(2), holeCol(2)));
  assert.ok(shows(s, 'Round1\u2192   0'), 'a first placement scores 0');

  // One by clicks: slot 2, a right click turns it, a click on hole (5, 5) moves it there and a
  // second one places it; no match, so the zero is taken by a click on Yes.
  await clickCell(page, 7, slotRow(2) + 1);
  s = await waitFor(page, 'slot 2 marked', st => marked(st, slotRow(2), 6));
  const dealt = armsAt(s, slotRow(2), 6);
  await clickCell(page, 30, 20, 'right');
  const turned = [dealt[3], dealt[0], dealt[1], dealt[2]];
  await waitFor(page, 'slot 2 turned clockwise',
                st => JSON.stringify(armsAt(st, slotRow(2), 6)) === JSON.stringify(turned));
  const menu = await page.evaluate(() => new Promise(resolve => {
    const c = document.getElementById('screen');
    addEventListener('contextmenu', e => resolve(e.defaultPrevented), {once: true});
    c.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true}));
  }));
  assert.equal(menu, true, 'the context menu is kept off the canvas');
  await clickCell(page, holeCol(5) + 2, holeRow(5) + 1);
  await waitFor(page, 'hole (5, 5) marked', st => marked(st, holeRow(5), holeCol(5)));
  await clickCell(page, holeCol(5) + 2, holeRow(5) + 1);
  s = await waitText(page, 'Take a zero?');
  const yesRow = s.rows.findIndex(r => r.includes('Yes  No'));
  assert.ok(yesRow >= 0);
  // A tap on the touch screen is a left click.
  await clickCell(page, s.rows[yesRow].indexOf('Yes') + 1, yesRow + 1, 'tap');
  s = await waitFor(page, 'the tolv placed in hole (5, 5)',
                    st => hasTolv(st, holeRow(5), holeCol(5)) && !shows(st, 'Take a zero?'));
  assert.deepEqual(armsAt(s, holeRow(5), holeCol(5)), turned);

  // The turn ends on an occupied hole; then the PC plays and counts its points.
  const tonesBefore = (await page.evaluate(() => window.tolv.tones())).length;
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  for (let i = 0; i < 6; ++i) await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowRight');
  await waitFor(page, 'hole (2, 2) marked again', st => marked(st, holeRow(2), holeCol(2)));
  // The marks of a full hole blink: drawn in one phase, gone in the other.
  const mark = [holeRow(2), holeCol(2) + 1];
  for (const phase of [true, false]) {
    still = await stillShot(page, st => st.blinkOn === phase, () => mark);
    assert.ok(still.s.attrs[mark[0] - 1][mark[1] - 1] & 0x80, 'the mark blinks');
    checkCell(still.shot, scale, glyphs, still.s, mark[0], mark[1]);
  }
  await page.keyboard.press('Enter');
  await waitText(page, 'End your turn?');
  await page.keyboard.press('y');
  await waitText(page, `Press ${kEnter} for PC Hard's turn.`);
  // The page goes on drawing frames while the PC thinks and counts: the longest gap between two.
  await page.evaluate(() => {
    window.frameGap = 0;
    let last = performance.now();
    const frame = t => {
      window.frameGap = Math.max(window.frameGap, t - last);
      last = t;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  await page.keyboard.press('Enter');

  // Points counted one by one: each one a tone 2 Hz above the last, 60 ms apart (between
  // placements the count goes on from the score, after the deal's own pauses).
  let steps = [];
  const end = Date.now() + 30000;
  while (steps.length < 10 && Date.now() < end) {
    await sleep(200);
    const tones = (await page.evaluate(() => window.tolv.tones())).slice(tonesBefore);
    const onsets = tones.filter(t => t[1] > 0);
    steps = [];
    for (let i = 1; i < onsets.length; ++i) {
      const gap = onsets[i][0] - onsets[i - 1][0];
      if (onsets[i][1] === onsets[i - 1][1] + 2 && gap < 100) steps.push(gap);
    }
  }
  if (steps.length < 10) {
    const st = await screen(page);
    const tones = (await page.evaluate(() => window.tolv.tones())).slice(tonesBefore);
    assert.fail(`only ${steps.length} counted points heard; tones ${JSON.stringify(tones)}\n` +
                dump(st));
  }
  figures.countMs = steps.reduce((a, b) => a + b, 0) / steps.length;
  figures.countPoints = steps.length;
  assert.ok(Math.abs(figures.countMs - 60) <= 3, `a counted point took ${figures.countMs} ms`);
  figures.frameGapMs = await page.evaluate(() => window.frameGap);
  // The speaker: a square wave in Web Audio, started by the first key, at the default volume.
  const audio = await page.evaluate(() => window.tolv.audio());
  assert.equal(audio.type, 'square');
  assert.equal(audio.volume, 30);
  assert.ok(figures.frameGapMs < 250, `the page froze for ${figures.frameGapMs} ms`);

  // Esc while the PC plays asks to leave; Yes shows the exit screen and the Play again button.
  await page.keyboard.press('Escape');
  await waitText(page, 'Exit Tolv?');
  await page.keyboard.press('y');
  await waitText(page, 'Thanks you for playing Tolv!');
  await page.waitForFunction(() => !document.getElementById('again').hidden, {timeout: 5000});
  assert.equal(await page.evaluate(() => document.activeElement.id), 'again',
               'the Play again button does not have the keyboard');
  assert.equal(await page.$eval('#hint', h => h.classList.contains('away')), true,
               'the hint shows after the game');
  assert.deepEqual(page.errors, []);
  await page.close();
}

// A whole game in fast mode: the table's new line goes to local storage when the exit screen
// saves it, and is there again after a reload; a damaged entry is read as a damaged file.
async function topTenSurvivesReload(browser, base) {
  const url = base + '/?switches=fs&volume=50';
  let page = await openFresh(browser, url);
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await pageReady(page);

  // Each round: one tolv placed where the cursor starts, then Enter on it ends the turn; the
  // game is left by reloading the page while the table shows the new line.
  await startGame(page, 'Ann');
  let s = await playGame(page, 'Ann', {timeoutMs: 30000});
  assert.ok(shows(s, 'Top Ten Scores!'), 'the total entered the top ten');
  assert.ok(s.rows.some(r => / 1 .*Ann/.test(r)), 'line 1 is Ann\'s');
  // Sounds off by the S switch: the speaker never sounded; the volume came from the address.
  assert.deepEqual(await page.evaluate(() => window.tolv.tones().filter(t => t[1] > 0)), []);
  assert.equal((await page.evaluate(() => window.tolv.audio())).volume, 50);
  // The new line is in local storage as soon as the table shows it (storage_test.cjs has more);
  // leaving the page leaves the game as Esc and Yes do.
  await page.reload();
  await pageReady(page);
  const stored = await page.evaluate(() => localStorage.getItem('tolv/ZNTOLV.SCR'));
  assert.ok(stored, 'the top ten is in local storage');
  const bytes = Buffer.from(stored, 'base64');
  assert.equal(bytes.length, 240);
  assert.equal(bytes[2], 3);
  assert.equal(bytes.subarray(3, 6).toString('latin1'), 'Ann');
  assert.equal(bytes[13], 10, 'a date of ten characters');

  // The reloaded page reads the table back from storage.
  const showTable = async name => {
    await startGame(page, name);
    // One player: no next-player prompt, the round prompt takes the command keys.
    await waitText(page, 'to start your round #1');
    await page.keyboard.press('t');
    return waitText(page, 'Top Ten Scores!');
  };
  s = await showTable('Bo');
  assert.ok(s.rows.some(r => / 1 .*Ann/.test(r)), 'Ann\'s line survived the reload');

  // A damaged entry: one whole record and a piece of the next. The record is kept, the rest
  // is empty, and the damage is reported when the program ends, as for a damaged file.
  // (Set while no game runs: leaving a page saves its own table over the entry.)
  await page.close();
  page = await browser.newPage();
  await page.goto(base + '/no-game-here');
  await page.evaluate(b64 => localStorage.setItem('tolv/ZNTOLV.SCR', b64),
                      bytes.subarray(0, 30).toString('base64'));
  await page.close();
  page = await openFresh(browser, url);
  s = await showTable('Cy');
  assert.ok(s.rows.some(r => / 1 .*Ann/.test(r)), 'the whole record of a damaged entry is kept');
  // Alt-C (the browser's own shortcut elsewhere) clears the table; leaving saves it, and the
  // damaged entry is kept aside as the damaged file is.
  await page.keyboard.down('Alt');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Alt');
  await waitText(page, 'Clear TopTenScores?');
  await page.keyboard.press('y');
  await waitFor(page, 'the table cleared', st => !st.rows.some(r => /Ann/.test(r)));
  await page.keyboard.press('Enter');
  await page.keyboard.press('Escape');
  await waitText(page, 'Exit Tolv?');
  await page.keyboard.press('y');
  await page.waitForFunction(() => !document.getElementById('again').hidden, {timeout: 5000});
  const messages = await page.$eval('#messages', m => m.textContent);
  assert.match(messages, /ZNTOLV\.SCR is 30 bytes long/);
  const kept = await page.evaluate(() => [localStorage.getItem('tolv/ZNTOLV.SCR'),
                                          localStorage.getItem('tolv/ZNTOLV.SCR.bak')]);
  assert.deepEqual(Buffer.from(kept[0], 'base64'), Buffer.alloc(240), 'an empty table saved');
  assert.deepEqual(Buffer.from(kept[1], 'base64'), bytes.subarray(0, 30), 'the damaged entry kept');
  // Play again starts the page anew.
  await page.click('#again');
  await page.waitForFunction(() => window.tolv && window.tolv.running() && !window.tolv.ended,
                             {timeout: 10000});
  await waitRow(page, 25, 'AnyKey-Continue');
  assert.deepEqual(page.errors, []);
  await page.close();
}

// Demo mode plays by itself; in a hidden tab it stops until the tab is shown again. On the way:
// the canvas follows the window's size at once, by whole numbers where they fit, and the button
// fills the screen.
async function hiddenTabCostsNothing(browser, base, figures) {
  const page = await openFresh(browser, base + '/?switches=d&volume=0');
  assert.deepEqual(await page.evaluate(() => window.tolv.audio()), {volume: 0});
  for (const [width, height, scale] of [[2300, 1400, 3], [700, 500, 0], [1600, 1000, 2]]) {
    await page.setViewport({width, height});
    await page.waitForFunction((w, h) => `${window.tolv.fit().view}` === `${w},${h},1`,
                               {timeout: 5000}, width, height);
    const box = await page.$eval('#screen', c => {
      const r = c.getBoundingClientRect();
      return {left: r.left, width: r.width, right: r.right, bottom: r.bottom};
    });
    if (scale) assert.equal(box.width, 736 * scale, `canvas width in ${width} x ${height}`);
    else assert.ok(box.width < 736 && box.width > 600, `canvas ${box.width} wide in ${width}`);
    assert.ok(box.left >= 0 && box.right <= width && box.bottom <= height,
              `canvas ${JSON.stringify(box)} in ${width} x ${height}`);
  }
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === document.getElementById('page') &&
                                   document.activeElement.id === 'screen', {timeout: 5000});
  await page.evaluate(() => document.exitFullscreen());
  const changes = async () => (await page.evaluate(() => window.tolv.changes())).length;
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const busySeconds = async () => (await cdp.send('Performance.getMetrics')).metrics
                                      .find(m => m.name === 'TaskDuration').value;
  await sleep(1500);
  assert.ok(await changes() > 0, 'demo mode draws');
  const other = await browser.newPage();
  await other.goto(base + '/no-game-here');
  await other.bringToFront();
  await page.waitForFunction(() => document.visibilityState === 'hidden', {timeout: 5000});
  // A table another tab saves reaches this page's file at once, so a save here merges with it.
  const table = Buffer.alloc(240);
  table.writeInt16LE(77, 0);
  table[2] = 3;
  table.write('Dee', 3, 'latin1');
  await other.evaluate(b64 => localStorage.setItem('tolv/ZNTOLV.SCR', b64), table.toString('base64'));
  await page.waitForFunction(b64 => {
    try {
      return btoa(String.fromCharCode(...FS.readFile('/ZNTOLV.SCR'))) === b64;
    } catch (e) {
      return false;
    }
  }, {timeout: 5000}, table.toString('base64'));
  await sleep(300);
  await changes();
  const busy = await busySeconds();
  await sleep(1500);
  assert.equal(await changes(), 0, 'a hidden tab draws nothing');
  figures.hiddenBusyMs = (await busySeconds() - busy) * 1000;
  await page.bringToFront();
  await page.waitForFunction(() => document.visibilityState === 'visible', {timeout: 5000});
  await sleep(1500);
  assert.ok(await changes() > 0, 'shown again, the demo goes on');
  assert.deepEqual(page.errors, []);
  await other.close();
  await page.close();
}

async function main() {
  assert.ok(site && fs.existsSync(path.join(site, 'index.html')), 'usage: web_page_test.cjs SITE');
  for (const f of ['index.html', 'tolv.js', 'tolv.wasm', 'cp437-glyphs.bin']) {
    assert.ok(fs.existsSync(path.join(site, f)), f + ' is in the folder');
  }
  const glyphs = loadGlyphs();
  const {base, browser, close} =
      await start(site, {viewport: {width: 1600, height: 1000, hasTouch: true}});
  const figures = {};
  try {
    const {timed, report} = phaseClock();
    await timed('keys and clicks', () => playByKeysAndClicks(browser, base, glyphs, figures));
    await timed('top ten', () => topTenSurvivesReload(browser, base));
    await timed('hidden tab', () => hiddenTabCostsNothing(browser, base, figures));
    report();
  } finally {
    await close();
  }
  console.log(`spiral reveal: ${figures.spiralMs.toFixed(1)} ms (${figures.spiralCells} cells ` +
              `changed; 1,058 ms expected); counting: ${figures.countMs.toFixed(2)} ms per point over ` +
              `${figures.countPoints} points (60 ms expected); longest frame while the PC ` +
              `played: ${figures.frameGapMs.toFixed(1)} ms; busy in 1.5 s of a hidden tab: ` +
              `${figures.hiddenBusyMs.toFixed(1)} ms`);
}

main().then(() => console.log('web page test passed'), e => {
  console.error(e.stack || e);
  process.exit(1);
});
