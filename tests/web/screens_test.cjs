// The browser version on phones, tablets and desktops, emulated in headless Chromium: the canvas
// wholly in the window at the largest scale the page's rule gives, the controls beside it and
// never over it; the touch pad's keys reaching the game as the keys they name, a tap and a long
// press on the board as the mouse's clicks; the device keyboard's typing; and the game starting
// again from the service worker's copy with the server stopped, served from a sub-folder, with
// a new build's files replacing the old ones whole.
// Usage: node screens_test.cjs SITE_DIR   (NODE_PATH must reach puppeteer-core)
'use strict';
const assert = require('assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {serve} = require('../../scripts/web_server.cjs');
const {tolvFit} = require('../../src/hosts/web/screen_fit.js');
const {sleep, start, launch, screen, waitFor, shows, waitText, waitRow, pageReady, openPage,
       passTitles,
       slotRow, holeRow, holeCol, armsAt, marked, hasTolv, cellPoint, stillShot, phaseClock} =
    require('./page_helpers.cjs');

const site = process.argv[2];
const mount = '/games/tolv/';

// A new page of the game in the viewport, the keys left where the page puts them.
const openAt = (browser, url, viewport) => openPage(browser, url, {viewport, focus: false});

const rect = (page, selector) => page.$eval(selector, e => {
  const r = e.getBoundingClientRect();
  return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width,
          height: r.height};
});
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
// The arms (up, right, down, left) of a tolv turned clockwise once.
const clockwise = a => [a[3], a[0], a[1], a[2]];
const overlap = (a, b) =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// The middle of an element, where a finger taps it.
const middle = async (page, selector) => {
  const r = await rect(page, selector);
  return [r.left + r.width / 2, r.top + r.height / 2];
};
const tapPad = async (page, key) =>
  page.touchscreen.tap(...await middle(page, `#pad button[data-key="${key}"]`));

// From the start past the two title screens by the pad's Enter, to the names.
async function pastTheTitlesByTouch(page) {
  await waitRow(page, 25, 'AnyKey-Continue');
  await tapPad(page, 'Enter');
  await waitText(page, 'Dedicated to everyone');
  await waitRow(page, 25, 'AnyKey-Continue');
  await tapPad(page, 'Enter');
  await waitRow(page, 25, 'Done');
}

// Every window size at ratios 1, 2 and 3, touch on the phones and tablets and off on the
// desktops, and some the other way; one page, resized and turned as a device is.
async function everyScreen(browser, base) {
  const views = [[360, 640], [390, 844], [768, 1024], [1024, 768], [1366, 768], [1920, 1080],
                 [2560, 1440], [844, 390]];
  const page = await openAt(browser, base, {width: 800, height: 600});
  let checked = 0;
  // Each step changes the size (emulation tells the page of a new ratio by its resize only).
  for (const ratio of [1, 2, 3]) {
    for (const [width, height] of views) {
      const touch = (width <= 1024) !== (ratio === 2 && width !== 844);
      await page.setViewport({width, height, deviceScaleFactor: ratio, isMobile: touch,
                              hasTouch: touch, isLandscape: width > height});
      await page.waitForFunction((w, h, r) => `${window.tolv.fit().view}` === `${w},${h},${r}`,
                                 {timeout: 5000}, width, height, ratio)
        .catch(async e => {
          throw new Error(`${width} x ${height} at ${ratio}: the page fitted ` +
                          JSON.stringify(await page.evaluate(() => window.tolv.fit())) + ': ' + e);
        });
      const what = `${width} x ${height} at ${ratio}, touch ${touch}`;
      const fit = await page.evaluate(() => window.tolv.fit());
      assert.equal(fit.touch, touch, 'the page takes the pointer for what it is: ' + what);
      const canvas = await rect(page, '#screen');
      const controls = await rect(page, '#controls');
      const scroll = await page.evaluate(() => [document.documentElement.scrollWidth,
                                                document.documentElement.scrollHeight]);
      assert.ok(scroll[0] <= width && scroll[1] <= height, `no scrolling: ${scroll}, ${what}`);
      for (const r of [canvas, controls]) {
        assert.ok(r.left >= 0 && r.top >= 0 && r.right <= width + 0.01 && r.bottom <= height + 0.01,
                  `inside the window: ${JSON.stringify(r)}, ${what}`);
      }
      assert.ok(!overlap(canvas, controls), 'the controls beside the screen: ' + what);
      assert.equal(await page.$eval('#pad', p => getComputedStyle(p).display !== 'none'), touch,
                   'the pad shows on a touch screen only: ' + what);
      if (touch) {
        // Every label of the pad in its key; each row of the buttons under it centred.
        const cramped = await page.$$eval('#pad button', bs => bs
          .filter(b => b.scrollWidth > b.clientWidth).map(b => b.textContent));
        assert.deepEqual(cramped, [], 'labels wider than their keys: ' + what);
        const rows = await page.$eval('#bar', bar => {
          const out = {};
          const box = bar.getBoundingClientRect();
          for (const e of bar.children) {
            const style = getComputedStyle(e);
            if (style.display === 'none' || style.visibility === 'hidden') continue;
            const r = e.getBoundingClientRect();
            const row = out[Math.round(r.top)] || (out[Math.round(r.top)] = [Infinity, -Infinity]);
            row[0] = Math.min(row[0], r.left - box.left);
            row[1] = Math.max(row[1], r.right - box.left);
          }
          return Object.values(out).map(([l, r]) => [l, box.width - r]);
        });
        if (fit.side === 'below') {
          for (const [l, r] of rows) assert.ok(Math.abs(l - r) <= 1, `a row off centre: ${what}`);
        }
      }
      // The largest that fits beside the controls as placed, by the rule's own table test.
      const beside = fit.side === 'beside';
      const want = tolvFit(beside ? width - controls.width : width,
                           beside ? height : height - controls.height, ratio, 736, 416);
      assert.ok(Math.abs(canvas.width - want.width) < 0.02 &&
                Math.abs(fit.scale - want.scale) < 1e-9,
                `scale ${fit.scale} (${canvas.width} px wide), ${JSON.stringify(want)} ` +
                `expected: ${what}`);
      ++checked;
    }
  }
  // Upright, a phone has its pad under the screen; turned, beside it.
  const phone = {deviceScaleFactor: 3, isMobile: true, hasTouch: true};
  await page.setViewport({width: 390, height: 844, ...phone});
  await page.waitForFunction(() => window.tolv.fit().side === 'below', {timeout: 5000});
  await page.setViewport({width: 844, height: 390, isLandscape: true, ...phone});
  await page.waitForFunction(() => window.tolv.fit().side === 'beside', {timeout: 5000});
  assert.deepEqual(page.errors, []);
  await page.close();
  // The page's own buttons: the speaker switched off and on; the rules a link away.
  const desk = await openAt(browser, base, {width: 1366, height: 768});
  const sound = () => desk.$eval('#sound', b => [b.textContent, b.getAttribute('aria-pressed')]);
  assert.deepEqual(await sound(), ['Sound on', 'true']);
  const before = await rect(desk, '#sound');
  await desk.click('#sound');
  assert.deepEqual(await sound(), ['Sound off', 'false']);
  assert.deepEqual(await rect(desk, '#sound'), before, 'the button stays under the pointer');
  await desk.click('#sound');
  assert.deepEqual(await sound(), ['Sound on', 'true']);
  const rules = await desk.evaluate(async () => {
    const r = await fetch(document.getElementById('how').href);
    return r.ok ? r.text() : '';
  });
  for (const text of ['How to play Tolv', 'Matches', '<td>4</td><td>30</td><td>60</td><td>90</td>',
                      '50, 100 or 150', 'long press']) {
    assert.ok(rules.includes(text), 'the how-to-play page has ' + text);
  }
  await desk.close();
  // A line of the page below the screen (here a volume refused) takes room from the screen.
  const told = await openAt(browser, base + '?volume=loud', {width: 1366, height: 768});
  const line = await rect(told, '#messages');
  const canvas = await rect(told, '#screen');
  assert.ok(line.height > 0 && line.bottom <= 768 && canvas.bottom <= line.top,
            `the line ${JSON.stringify(line)} under the screen ${JSON.stringify(canvas)}`);
  await told.close();
  return checked;
}

// A game on a phone by the pad, the device's keyboard, taps and a long press.
async function playByTouch(browser, base) {
  const page = await openAt(browser, base, {width: 390, height: 844, deviceScaleFactor: 2,
                                            isMobile: true, hasTouch: true});
  const tapAt = async (x, y) => page.touchscreen.tap(x, y);
  const pad = key => tapPad(page, key);
  const cell = (col, row) => cellPoint(page, col, row);

  await pastTheTitlesByTouch(page);

  // The device's keyboard: its button puts the focus in the hidden field; what an on-screen
  // keyboard types there (text with no key behind it) and its Backspace reach the names.
  await tapAt(...await middle(page, '#keyboard'));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
  for (const ch of 'Annx') await page.keyboard.sendCharacter(ch);
  await waitText(page, '1:Annx');
  await page.evaluate(() => {
    const t = document.getElementById('typing');
    t.value = '';
    t.dispatchEvent(new InputEvent('input', {inputType: 'deleteContentBackward'}));
  });
  await waitFor(page, 'the x deleted', s => shows(s, '1:Ann') && !shows(s, '1:Annx'));
  // The pad keeps the focus where it is, so the keyboard stays open.
  await pad('Enter');
  await waitText(page, ' 2:');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
  await pad('Enter');
  await waitText(page, 'Play against the PC?');
  await pad('n');
  await waitText(page, 'to start your round #1');
  await pad('Enter');
  await waitRow(page, 25, 'PgDn-Turn');
  await waitFor(page, 'the first hole marked', s => marked(s, holeRow(1), holeCol(1)));

  // Between tones the audio sleeps. Home's 5 ms tone (the pad's) wakes it, keeping its length
  // on the audio clock, and the audio sleeps again after it; End takes the hand back to slot 1.
  const audio = () => page.evaluate(() => window.tolv.audio());
  await page.waitForFunction(() => window.tolv.audio().state === 'suspended', {timeout: 5000});
  const before = (await audio()).scheduled.length;
  await pad('Home');
  await page.waitForFunction(n => window.tolv.audio().scheduled.length >= n + 2,
                             {timeout: 5000}, before);
  const beep = (await audio()).scheduled.slice(before, before + 2);
  assert.deepEqual(beep.map(t => t[1]), [500, 0], JSON.stringify(beep));
  // Its end may come late on a loaded machine, which holds the page a while; one left on would
  // last until the next tone.
  const length = beep[1][0] - beep[0][0];
  assert.ok(length >= 0.0045 && length < 0.25, `a 5 ms tone lasted ${length * 1000} ms`);
  await page.waitForFunction(() => window.tolv.audio().state === 'suspended', {timeout: 5000});
  await page.keyboard.press('End');  // from the device's keyboard, whose field has the focus
  await waitFor(page, 'slot 1 marked again', s => marked(s, slotRow(1), 6));
  await pad('Home');
  await waitFor(page, 'slot 3 marked', s => marked(s, slotRow(3), 6));
  await pad('End');
  await waitFor(page, 'slot 1 marked by the pad', s => marked(s, slotRow(1), 6));

  // Tab and Shift-Tab, the arrows, and a held arrow that repeats.
  await pad('Tab');
  await waitFor(page, 'hole (1, 2) marked', s => marked(s, holeRow(1), holeCol(2)));
  await pad('Tab');
  await waitFor(page, 'hole (1, 3) marked', s => marked(s, holeRow(1), holeCol(3)));
  await page.touchscreen.tap(...await middle(page, '#pad button[aria-label="Shift-Tab"]'));
  await waitFor(page, 'hole (1, 2) marked again', s => marked(s, holeRow(1), holeCol(2)));
  await pad('ArrowDown');
  await waitFor(page, 'hole (2, 2) marked', s => marked(s, holeRow(2), holeCol(2)));
  await pad('ArrowLeft');
  await waitFor(page, 'hole (2, 1) marked', s => marked(s, holeRow(2), holeCol(1)));
  await pad('ArrowUp');
  await waitFor(page, 'hole (1, 1) marked', s => marked(s, holeRow(1), holeCol(1)));
  const [rx, ry] = await middle(page, '#pad button[data-key="ArrowRight"]');
  await page.touchscreen.touchStart(rx, ry);
  await sleep(1000);
  await page.touchscreen.touchEnd();
  await waitFor(page, 'a held arrow moving on by itself',
                s => [4, 5, 6, 7].some(c => marked(s, holeRow(1), holeCol(c))));

  // PgDn and PgUp turn the tolv of the hand, a long press on the board turns it clockwise.
  let s = await waitFor(page, 'slot 1 marked', st => marked(st, slotRow(1), 6));
  const dealt = armsAt(s, slotRow(1), 6);
  await pad('PageDown');
  await waitFor(page, 'turned by PgDn', st => same(armsAt(st, slotRow(1), 6), clockwise(dealt)));
  await pad('PageUp');
  await waitFor(page, 'turned back by PgUp', st => same(armsAt(st, slotRow(1), 6), dealt));
  await page.touchscreen.touchStart(...await cell(holeCol(4) + 2, holeRow(4) + 1));
  await sleep(1000);
  await page.touchscreen.touchEnd();
  await waitFor(page, 'turned by a long press',
                st => same(armsAt(st, slotRow(1), 6), clockwise(dealt)));
  s = await waitFor(page, 'a long press moves nothing',
                    st => [4, 5, 6, 7].some(c => marked(st, holeRow(1), holeCol(c))));
  // A tap on a hole moves the mark there.
  await tapAt(...await cell(holeCol(5) + 2, holeRow(5) + 1));
  await waitFor(page, 'hole (5, 5) marked by a tap', st => marked(st, holeRow(5), holeCol(5)));

  // F1 by the pad, Enter closes the help; F1 again by a tap on the key bar's item.
  await pad('F1');
  await waitText(page, 'Help (');
  await pad('Enter');
  await waitFor(page, 'the help gone', st => !shows(st, 'Help ('));
  s = await waitRow(page, 25, 'F1-Help');
  await tapAt(...await cell(s.rows[24].indexOf('F1-Help') + 2, 25));
  await waitText(page, 'Help (');
  await pad('Enter');
  await waitFor(page, 'the help gone again', st => !shows(st, 'Help ('));
  // H, the hint, marks the hole of the best placement.
  await pad('h');
  await waitFor(page, 'the hint', st => !marked(st, holeRow(5), holeCol(5)));
  await pad('Escape');
  await waitText(page, 'Exit Tolv?');
  await pad('y');
  await waitText(page, 'Thanks you for playing Tolv!');
  // Nothing of the page zooms or scrolls under a finger.
  const still = await page.evaluate(() => [
    getComputedStyle(document.body).touchAction,
    getComputedStyle(document.documentElement).overscrollBehaviorY]);
  assert.deepEqual(still, ['none', 'none']);
  assert.deepEqual(page.errors, []);
  await page.close();
}

// What a phone's keyboard sends for a name, and the name it must give: a keyboard that builds
// its word as it goes rewrites the word until it commits it (what it commits may differ), one
// that types letter by letter sends each alone.
const typings = [
  {what: 'a word composed, committed, then letters alone', name: 'Touch',
   steps: [['compose', 'T'], ['compose', 'To'], ['compose', 'Tou'], ['commit', 'Tou'],
           ['letter', 'c'], ['letter', 'h']]},
  {what: 'a word the keyboard corrects as it commits it', name: 'You',
   steps: [['compose', 'Y'], ['compose', 'Yi'], ['compose', 'Yiu'], ['commit', 'You']]},
  {what: 'a composition taken back in part, then a second word', name: 'Ann Bo',
   steps: [['compose', 'A'], ['compose', 'Ab'], ['compose', 'A'], ['compose', 'An'],
           ['compose', 'Ann'], ['commit', 'Ann'], ['letter', ' '], ['compose', 'B'],
           ['compose', 'Bo'], ['commit', 'Bo']]},
];

// A phone held upright, 360 x 640: names typed by the phone's keyboard (composition events of
// the DevTools protocol, as a phone sends them); every item of the turn's key bar and a
// question's Yes and No hit by a finger's tap a row away from them; a hint to turn the phone.
async function phoneInAHand(browser, base) {
  const page = await openAt(browser, base, {width: 360, height: 640, deviceScaleFactor: 3,
                                            isMobile: true, hasTouch: true});
  const cdp = await page.target().createCDPSession();
  // Upright the screen is smaller than it would be turned: a line says so, over no control.
  assert.equal(await page.$eval('#turn', t => t.hidden), false, 'the hint to turn the phone');
  assert.ok(!overlap(await rect(page, '#turn'), await rect(page, '#screen')));
  assert.ok(!overlap(await rect(page, '#turn'), await rect(page, '#controls')));
  // Turned sideways, it goes, and stays away when the phone is upright again.
  const phone = {deviceScaleFactor: 3, isMobile: true, hasTouch: true};
  await page.setViewport({width: 640, height: 360, isLandscape: true, ...phone});
  await page.waitForFunction(() => document.getElementById('turn').hidden, {timeout: 5000});
  await page.setViewport({width: 360, height: 640, ...phone});
  await page.waitForFunction(() => window.tolv.fit().side === 'below', {timeout: 5000});
  assert.equal(await page.$eval('#turn', t => t.hidden), true, 'the hint offered once');
  const pad = key => tapPad(page, key);
  await pastTheTitlesByTouch(page);
  await page.touchscreen.tap(...await middle(page, '#keyboard'));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
  const named = name => new RegExp('1:' + name.replace(/ /g, ' ') + '(?![\\w ]*\\w)');
  for (const t of typings) {
    for (const [how, text] of t.steps) {
      if (how === 'compose') {
        await cdp.send('Input.imeSetComposition',
                       {text, selectionStart: text.length, selectionEnd: text.length});
      } else {
        await cdp.send('Input.insertText', {text});
      }
      await sleep(30);
    }
    await waitFor(page, `${t.what}: the name ${t.name}`,
                  st => st.rows.some(r => named(t.name).test(r)));
    for (let i = 0; i < t.name.length; ++i) await page.keyboard.press('Backspace');
    await waitFor(page, 'the name taken back', st => st.rows.some(r => /1:(?!\S)/.test(r)));
  }
  await cdp.send('Input.insertText', {text: 'Ann'});
  await waitText(page, '1:Ann');
  await pad('Enter');
  await waitText(page, ' 2:');
  await pad('Enter');
  const asked = await waitText(page, 'Play against the PC?');

  // A finger's tap lands a row or so off what it aims at: on the question's row of its box, at
  // the No, is No; above the key bar, at an item, is that item.
  const cell = (col, row) => cellPoint(page, col, row);
  const tapNear = async (col, row) => page.touchscreen.tap(...await cell(col, row));
  const answersAt = st => {
    const row = st.rows.findIndex(r => r.includes('Yes  No'));
    return {row: row + 1, yes: st.rows[row].indexOf('Yes  No') + 2,
            no: st.rows[row].indexOf('Yes  No') + 6};
  };
  let a = answersAt(asked);
  await tapNear(a.no, a.row - 1);
  await waitText(page, 'to start your round #1');
  await pad('Enter');
  let s = await waitRow(page, 25, 'PgDn-Turn');
  await waitFor(page, 'the first hole marked', st => marked(st, holeRow(1), holeCol(1)));
  // Each item of the key bar by a tap on its middle one row above the bar, and what it does.
  const item = (st, text) => {
    const at = st.rows[24].indexOf(text);
    assert.ok(at >= 0, `the key bar has ${text}\n${st.rows[24]}`);
    return at + Math.ceil(text.length / 2);
  };
  const tapItem = async (text, st) => tapNear(item(st || await waitRow(page, 25, text), text), 24);
  const back = async what => {
    await pad('Enter');
    await waitFor(page, what + ' closed', st => st.rows[24].includes('PgDn-Turn'));
  };
  // A question's answer by a tap on its box, `rows` off the answers' row.
  const answer = async (which, rows) => {
    const q = answersAt(await screen(page));
    await tapNear(q[which], q.row + rows);
    await waitFor(page, 'the question answered', st => st.rows[24].includes('PgDn-Turn'));
  };
  const items = [
    ['F1-Help', () => waitText(page, 'Help ('), () => back('the help')],
    ['Sound', () => waitText(page, 'Sounds on?'), () => answer('yes', -1)],
    ['AllScores', () => waitText(page, 'All Scores'), () => back('All Scores')],
    ['fast', () => waitText(page, 'Fast mode on?'), () => answer('no', 0)],
    [' T ', () => waitText(page, 'Top Ten'), () => back('the top ten')],
    [' I ', () => waitFor(page, 'the program\'s info', st => !st.rows[24].includes('PgDn-Turn')),
     () => back('the info')],
    ['PgDn-Turn', async st => {
      // Turned clockwise; a tolv of one colour looks the same turned.
      const dealt = armsAt(st, slotRow(1), 6);
      await waitFor(page, 'turned', n => same(armsAt(n, slotRow(1), 6), clockwise(dealt)));
    }],
    ['Hint', () => waitFor(page, 'the hint', n => !marked(n, holeRow(2), holeCol(1))),
     null, async () => {
       await pad('ArrowDown');
       await waitFor(page, 'hole (2, 1) marked', n => marked(n, holeRow(2), holeCol(1)));
     }],
    ['-Done', st => waitFor(page, 'a tolv placed', n => tolves(n) === tolves(st) + 1)],
    ['Esc-Exit', () => waitText(page, 'Exit Tolv?')],
  ];
  // The holes that show a tolv, the one the cursor previews included.
  const tolves = st => {
    let n = 0;
    for (let r = 1; r <= 7; ++r) {
      for (let c = 1; c <= 7; ++c) n += hasTolv(st, holeRow(r), holeCol(c)) ? 1 : 0;
    }
    return n;
  };
  for (const [text, done, undo, first] of items) {
    if (first) await first();
    s = await waitRow(page, 25, text.trim());
    const before = s;
    await tapItem(text, s);
    await done(before);
    if (undo) await undo();
  }
  // Exit Tolv? Yes by a tap on the box's lower frame under the Yes.
  a = answersAt(await waitText(page, 'Exit Tolv?'));
  await tapNear(a.yes, a.row + 1);
  await waitText(page, 'Thanks you for playing Tolv!');
  assert.deepEqual(page.errors, []);
  await page.close();
}

// Below one device pixel to a pixel of the picture, every stroke of the letters stays: each
// pixel of a letter's or figure's strokes shows some of its light on the screen, where dropped
// columns or rows of the picture's pixels would show none.
async function strokesKept(browser, base) {
  // A phone from the start: emulation loads the page again when touch comes or goes.
  const page = await openAt(browser, base, {width: 800, height: 600, isMobile: true,
                                            hasTouch: true});
  await page.focus('#screen');
  await passTitles(page);
  await waitRow(page, 25, 'Done');
  await page.keyboard.press('F1');
  await waitText(page, 'Help (');
  for (const [width, height, ratio] of [[360, 740, 2], [320, 568, 2], [360, 640, 1]]) {
    await page.setViewport({width, height, deviceScaleFactor: ratio, isMobile: true,
                            hasTouch: true});
    await page.waitForFunction((w, h, r) => `${window.tolv.fit().view}` === `${w},${h},${r}`,
                               {timeout: 5000}, width, height, ratio);
    const fit = await page.evaluate(() => window.tolv.fit());
    assert.ok(fit.scale < 1, `${width} x ${height} at ${ratio}: scale ${fit.scale}`);
    // The help's text, held still.
    const {shot, s} = await stillShot(page);
    const picture = await page.evaluate(() => Array.from(window.tolv.picture()));
    const light = (data, w, x, y) => data[(y * w + x) * 4] + data[(y * w + x) * 4 + 1] +
                                     data[(y * w + x) * 4 + 2];
    // Where a pixel of the picture shows in the shot, by the canvas's CSS size, give or take
    // the device pixel or two the browser places it by.
    const box = await rect(page, '#screen');
    const place = (v, size, pictureSize, start) =>
      Math.floor(((v + 0.5) * size / pictureSize - start) * shot.ratio);
    // Each pixel of a letter's stroke against its cell's background (the glyph's blank ninth
    // column): the device pixel that holds its middle shows some of its light.
    const strokes = [];
    for (let row = 1; row <= 25; ++row) {
      for (let col = 1; col <= 80; ++col) {
        if (!/[A-Za-z0-9]/.test(s.rows[row - 1][col - 1])) continue;
        const left = 8 + (col - 1) * 9, top = 8 + (row - 1) * 16;
        for (let y = top; y < top + 16; ++y) {
          const background = light(picture, 736, left + 8, y);
          for (let x = left; x < left + 8; ++x) {
            const ink = light(picture, 736, x, y) - background;
            if (Math.abs(ink) >= 100) strokes.push({row, col, x, y, ink, background});
          }
        }
      }
    }
    let worst = {share: -Infinity};
    for (let dy = -2; dy <= 2; ++dy) {
      for (let dx = -2; dx <= 2; ++dx) {
        let least = {share: Infinity};
        for (const p of strokes) {
          const sx = place(p.x, box.width, 736, shot.left) + dx;
          const sy = place(p.y, box.height, 416, shot.top) + dy;
          if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) continue;
          const share = (light(shot.data, shot.width, sx, sy) - p.background) / p.ink;
          if (share < least.share) least = {share, ...p};
        }
        if (least.share > worst.share) worst = least;
      }
    }
    assert.ok(worst.share > 0.04, `${width} x ${height} at ${ratio} (scale ${fit.scale}): ` +
              `the stroke at (${worst.x - 8 - (worst.col - 1) * 9}, ` +
              `${worst.y - 8 - (worst.row - 1) * 16}) of ` +
              `'${s.rows[worst.row - 1][worst.col - 1]}' ` +
              `in cell (${worst.row}, ${worst.col}) shows ${(worst.share * 100).toFixed(0)} % of ` +
              'its light');
  }
  assert.deepEqual(page.errors, []);
  await page.close();
}

// The page is served from a folder of the server; after one visit it starts with the server
// stopped. A new build (here: a changed how-to-play page, its sum and the build's name) takes
// the place of the old one whole; a build whose file does not match its sum is never kept.
async function offline(browser, site) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'tolv-site-'));
  try {
    for (const f of fs.readdirSync(site)) fs.copyFileSync(path.join(site, f), path.join(copy, f));
    let server = await serve(copy, 0, mount);
    const port = server.address().port;
    const base = `http://127.0.0.1:${port}${mount}`;
    const viewport = {width: 1366, height: 768};
    let page = await openAt(browser, base + '?switches=f', viewport);
    // Ready: the worker is active, its cache filled before that.
    await page.evaluate(() => navigator.serviceWorker.ready);
    const cached = () => page.evaluate(async () => {
      const out = {};
      for (const name of await caches.keys()) {
        const cache = await caches.open(name);
        out[name] = (await cache.keys()).length;
      }
      return out;
    });
    const first = await cached();
    assert.equal(Object.keys(first).length, 1, JSON.stringify(first));
    const worker = fs.readFileSync(path.join(copy, 'service_worker.js'), 'utf8');
    const names = [...worker.matchAll(/^ {2}'([^']+)': '[0-9a-f]{64}'/gm)].map(m => m[1]);
    assert.ok(names.includes('tolv.wasm') && names.includes('index.html'), worker);
    assert.equal(Object.values(first)[0], names.length, 'every file of the build is kept');

    server.closeAllConnections();
    await new Promise(r => server.close(r));
    await page.reload();
    await pageReady(page, {focus: false});
    await waitRow(page, 25, 'AnyKey-Continue');
    const stopped = await page.evaluate(() => fetch('no-such-file').then(() => 'no', () => 'yes'));
    assert.equal(stopped, 'yes', 'the server is really stopped');
    await page.close();

    // A new build: the how-to-play page changed, with its new sum and build name.
    const rebuild = (text, sumOf) => {
      fs.writeFileSync(path.join(copy, 'how-to-play.html'), text);
      const old = worker.match(/^ {2}'how-to-play\.html': '([0-9a-f]{64})'/m)[1];
      const sum = crypto.createHash('sha256').update(sumOf).digest('hex');
      const build = crypto.createHash('sha256').update(text + sumOf).digest('hex').slice(0, 16);
      const named = /(const cacheName = cachePrefix \+ ')[0-9a-f]+/;
      fs.writeFileSync(path.join(copy, 'service_worker.js'),
                       worker.replace(old, sum).replace(named, `$1${build}`));
      return build;
    };
    const oldName = Object.keys(first)[0];
    // A file that is not the one the worker names: the new worker is refused, the old copy stays.
    rebuild('<!doctype html><p>half a build</p>', '<!doctype html><p>another build</p>');
    server = await serve(copy, port, mount);
    page = await openAt(browser, base, viewport);
    // The update is over when no worker is installing any more.
    await page.evaluate(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      await r.update().catch(() => {});
      while (r.installing) await new Promise(done => setTimeout(done, 50));
    });
    assert.deepEqual(Object.keys(await cached()), [oldName], 'a mixed build is never kept');
    await page.close();
    // The whole new build.
    const text = '<!doctype html><p>the new build</p>';
    const build = rebuild(text, text);
    page = await openAt(browser, base, viewport);
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then(r => r.update()));
    await page.waitForFunction(b => caches.keys().then(k => k.length === 1 && k[0].endsWith(b)),
                               {timeout: 5000, polling: 100}, build);
    const served = await page.evaluate(async () => {
      const r = await caches.match('how-to-play.html');
      return r.text();
    });
    assert.equal(served, text);
    await page.close();
    server.closeAllConnections();
    await new Promise(r => server.close(r));
  } finally {
    fs.rmSync(copy, {recursive: true, force: true});
  }
}

async function main() {
  assert.ok(site && fs.existsSync(path.join(site, 'service_worker.js')),
            'usage: screens_test.cjs SITE (with the service worker built)');
  const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.display, 'standalone');
  for (const icon of manifest.icons) {
    assert.ok(fs.existsSync(path.join(site, icon.src)), icon.src + ' is in the folder');
  }
  const web = await start(site, {viewport: null, mount});
  const base = web.base + '/';
  try {
    const {timed, report} = phaseClock();
    await timed('every screen', async () => `${await everyScreen(web.browser, base)} windows`);
    await timed('touch', () => playByTouch(web.browser, base));
    await timed('a phone in a hand', () => phoneInAHand(web.browser, base));
    await timed('strokes below a scale of 1', () => strokesKept(web.browser, base));
    web.server.closeAllConnections();
    await new Promise(r => web.server.close(r));
    // Another browser profile: the offline copy is made from nothing.
    const second = await launch(null);
    try {
      await timed('offline', () => offline(second.browser, site));
    } finally {
      await second.close();
    }
    report();
  } finally {
    await web.close();
  }
}

main().then(() => console.log('screens test passed'), e => {
  console.error(e.stack || e);
  process.exit(1);
});
