// The page as a room's client, against a stand-in game server on 127.0.0.1 (room_fake.cjs) in
// Debian's headless Chromium: a player joins and sees full and delta frames drawn, its keys and
// clicks go out as KEY and MOUSE, the room's panel says who is in and whose input the game waits
// for, a dropped connection comes back by itself with the room's secret (saying
// "Reconnecting..." meanwhile), BYE's line shows; a watcher sends nothing; "Play online" makes
// a room and shows its two links; "Save recording" fetches the room's journal.
// Usage: online_test.cjs SITE
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {launch, until, waitFor, sleep, dump, cellPoint} = require('./page_helpers.cjs');
const {startFake, send, screenOf} = require('./room_fake.cjs');
const {serve} = require('../../scripts/web_server.cjs');

const site = process.argv[2];
const tokens = {play: 'PlayTokenPlayTokenPlay', watch: 'WatchTokenWatchTokenWa'};
const ownerSecret = 'the-owners-secret';

// Every message the page's sockets send, for the page's side of what went out.
function logSends() {
  window.tolvSent = [];
  const sendIt = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    window.tolvSent.push(Array.from(new Uint8Array(data)));
    return sendIt.call(this, data);
  };
}

// A page of the browser whose uncaught errors fail the test at its end (`checkErrors`).
const pages = [];
async function newPage(browser) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', e => page.errors.push(e.message));
  pages.push(page);
  return page;
}
const checkErrors = () => assert.deepStrictEqual(pages.flatMap(p => p.errors), []);

const drawn = page => page.evaluate(() => window.tolv.screen(true));
const online = page => page.evaluate(() => window.tolv.online());
const panel = page => page.$eval('#room', e => e.innerText);
const sameCells = (s, cells) => {
  for (let i = 0; i < 2000; ++i) {
    const r = Math.floor(i / 80), c = i % 80;
    if (s.chars[r][c] !== cells[i * 2] || s.attrs[r][c] !== cells[i * 2 + 1]) return false;
  }
  return true;
};
const waitCells = (page, what, cells) =>
  until(what, async () => {
    const s = await drawn(page);
    return s && sameCells(s, cells) ? s : null;
  }, 10000, async () => dump(await drawn(page)));
const waitPanel = (page, text) =>
  until(`the room's panel to say ${JSON.stringify(text)}`,
        async () => (await panel(page)).includes(text), 10000, () => panel(page));
const input = client => client.received.filter(m => m && (m.type === 'key' || m.type === 'mouse'));

async function player(browser, fake) {
  const page = await newPage(browser);
  // A touch screen, with the pad, and the mouse and keyboard too.
  await page.setViewport({width: 1200, height: 900, hasTouch: true, isMobile: true});
  await page.evaluateOnNewDocument(logSends);
  await page.goto(`${fake.base}/#play-${tokens.play}`);
  let client = await fake.nextClient();
  assert.deepStrictEqual(client.hello,
                         {type: 'hello', token: tokens.play, secret: '', kind: 'page'});
  assert.strictEqual((await online(page)).state, 'Connecting...');

  // Joined: the room's frame at once, its tone and who is in.
  const first = screenOf(['Tolv in a room', '', '\xdb\xdb'], 0x1E,
                         {cursor: [3, 5, 0x0407], border: 1, pointer: [10, 20, 1]});
  first.cells[2 * 160 + 1] = 0x0C;  // a light red full block at row 3, column 1
  first.cells[0 * 160 + 1] = 0x9E;  // a blinking T
  client.send(send.welcome(true, 5, 'secret-of-5'));
  client.send(send.full(first));
  client.send(send.tone(440));
  const roomState = {owner: 5, watchers: 2, waiting: 2, seat: 1, members: [
    {id: 5, name: 'Ann', seat: 1, connected: true, owner: true},
    {id: 6, name: '', seat: 0, connected: false, owner: false},
    {id: 7, name: 'Bob', seat: 2, connected: true, owner: false}]};
  client.send(send.room(roomState));
  let s = await waitCells(page, 'the full frame', first.cells);
  assert.deepStrictEqual(s.pointer, [10, 20]);
  const look = await until('the cursor to show', async () => (await drawn(page)).cursor);
  // The line editor's insert mode: a half block, as the local game draws it.
  assert.deepStrictEqual(look, [3, 5, 8, 14]);
  // On the canvas itself: the block in its colour, the border in its.
  const pixel = await page.evaluate(() => {
    const c = document.getElementById('screen').getContext('2d');
    return [Array.from(c.getImageData(8 + 2, 8 + 32 + 2, 1, 1).data),
            Array.from(c.getImageData(2, 2, 1, 1).data)];
  });
  assert.deepStrictEqual(pixel, [[0xFF, 0x55, 0x55, 255], [0, 0, 0xAA, 255]]);
  // The blink goes on by itself, with no frame.
  for (const phase of [false, true]) {
    await until('the blink\'s ' + (phase ? 'on' : 'off') + ' phase',
                async () => (await drawn(page)).blinkOn === phase);
  }
  await waitPanel(page, 'Seat 1: Ann (the room\'s owner, you)');
  await until('the connection\'s delay', async () => /^Connected as a player \(\d+ ms\)$/m.test(
    await panel(page)), 10000, () => panel(page));
  const text = await panel(page);
  for (const line of ['No seat yet (away)', 'Seat 2: Bob', '2 watch.',
                      'The game waits for you: seat 1.']) {
    assert(text.includes(line), `the panel lacks ${JSON.stringify(line)}:\n${text}`);
  }
  await until('the tone', () => page.evaluate(() => window.tolv.tones().some(t => t[1] === 440)));
  client.send(send.room(Object.assign({}, roomState, {seat: 2, watchers: 1})));
  await waitPanel(page, 'The game waits for seat 2, Bob.');
  await waitPanel(page, '1 watches.');

  // The room's game started again: said until its frames are back.
  client.send(send.restart());
  await waitPanel(page, 'The room\'s game is starting again...');
  client.send(send.full(first));
  await waitPanel(page, 'Connected as a player');

  // A delta: runs written over the frame held, the first cell and the last among them.
  const second = Buffer.from(first.cells);
  const runs = [[0, [0x41, 0x4F]],
                [4 * 80 + 10, [...Buffer.from('Delta!')].flatMap(c => [c, 0x2F])],
                [1999, [0x5A, 0x70]]];
  for (const [at, bytes] of runs) Buffer.from(bytes).copy(second, at * 2);
  client.send(send.delta({cursor: [25, 80, 0x2000]}, runs));
  s = await waitCells(page, 'the delta frame', second);
  assert.strictEqual(s.pointer, null);
  await until('the cursor to go', async () => (await drawn(page)).cursor === null);

  // Keys, the pad's and the keyboard's, and a click, as the PC's pairs and cells.
  await page.focus('#screen');
  for (const k of ['a', 'Enter', 'F1', 'ArrowUp', 'Tab']) await page.keyboard.press(k);
  const [x, y] = await cellPoint(page, 10, 5);
  await page.mouse.click(x, y);
  // And the touch pad's.
  await page.tap('#pad button[data-key="PageDown"]');
  const keys = [[0x61, 0], [13, 28], [0, 59], [0, 72], [9, 15], [0, 81]];
  await until('the keys and the click at the server', () => {
    const got = input(client);
    return got.filter(m => m.type === 'key').length === keys.length &&
           got.some(m => m.type === 'mouse' && m.buttons === 0 &&
                         got.indexOf(m) > got.findIndex(n => n.buttons === 1));
  }, 10000, () => JSON.stringify(input(client)));
  const got = input(client);
  assert.deepStrictEqual(got.filter(m => m.type === 'key').map(m => [m.ch, m.scan]), keys);
  const clicks = got.filter(m => m.type === 'mouse');
  assert(clicks.every(m => m.col === 10 && m.row === 5), JSON.stringify(clicks));
  assert.deepStrictEqual(clicks.slice(-2).map(m => m.buttons), [1, 0]);

  // Dropped: "Reconnecting..." until the room takes it back, with the secret it was given.
  client.drop();
  client = await fake.nextClient();
  assert.deepStrictEqual(client.hello,
                         {type: 'hello', token: tokens.play, secret: 'secret-of-5', kind: 'page'});
  await waitPanel(page, 'Reconnecting...');
  assert.strictEqual((await online(page)).state, 'Reconnecting...');
  client.send(send.welcome(true, 5, 'secret-of-5'));
  client.send(send.full(first));
  await waitCells(page, 'the frame after the reconnection', first.cells);
  await waitPanel(page, 'Connected as a player');

  // A page opened again is the same person: the secret is kept per room.
  await page.reload();
  client = await fake.nextClient();
  assert.strictEqual(client.hello.secret, 'secret-of-5');
  client.send(send.welcome(true, 5, 'secret-of-5'));

  // A malformed message, or a delta with no frame held, costs the connection, then comes back.
  for (const bad of [Buffer.from([1, 0x99]), send.delta({}, [[0, [0x41, 7]]])]) {
    client.send(bad);
    await until('the connection to be let go', () => client.closed);
    client = await fake.nextClient();
    client.send(send.welcome(true, 5, 'secret-of-5'));
  }

  // BYE: the line shows; coming back after "the server is stopping", never after the others.
  client.send(send.bye(4, 'The server is stopping: come back later.'));
  client.ws.close();
  await waitPanel(page, 'The server is stopping: come back later.');
  client = await fake.nextClient();
  client.send(send.welcome(true, 5, 'secret-of-5'));
  await waitPanel(page, 'Connected as a player');
  const connections = fake.clients.length;
  client.send(send.bye(7, 'You joined this room from elsewhere.'));
  client.ws.close();
  await waitPanel(page, 'You joined this room from elsewhere.');
  await waitPanel(page, 'Disconnected');
  await sleep(1500);  // longer than the first tries' waits
  assert.strictEqual(fake.clients.length, connections, 'the page came back after a final BYE');

  // Another tab on the same link is another person, while the first is open; once it is
  // closed, the link opened again is its person.
  const otherTab = await newPage(browser);
  await otherTab.goto(`${fake.base}/#play-${tokens.play}`);
  assert.strictEqual((await fake.nextClient()).hello.secret, '');
  await page.close();
  await otherTab.close();
  const again = await newPage(browser);
  await again.goto(`${fake.base}/#play-${tokens.play}`);
  assert.strictEqual((await fake.nextClient()).hello.secret, 'secret-of-5');
  await again.close();
}

async function watcher(browser, fake) {
  const page = await newPage(browser);
  await page.evaluateOnNewDocument(logSends);
  await page.goto(`${fake.base}/#watch-${tokens.watch}`);
  const client = await fake.nextClient();
  assert.deepStrictEqual(client.hello,
                         {type: 'hello', token: tokens.watch, secret: '', kind: 'page'});
  const frame = screenOf(['Watching'], 0x07);
  client.send(send.welcome(false, 9, ''));
  client.send(send.full(frame));
  await waitCells(page, 'the watcher\'s frame', frame.cells);
  await waitPanel(page, 'Connected as a watcher');
  await page.focus('#screen');
  for (const k of ['a', 'Enter', 'Escape', 'ArrowDown']) await page.keyboard.press(k);
  const [x, y] = await cellPoint(page, 3, 3);
  await page.mouse.click(x, y);
  await page.mouse.click(x, y, {button: 'right'});
  // What went out, as the page sent it: the HELLO and nothing of the watcher's.
  const sent = await page.evaluate(() => window.tolvSent);
  assert(sent.length >= 1 && sent[0][1] === 0x01, JSON.stringify(sent));
  assert.deepStrictEqual(sent.slice(1).filter(m => m[1] !== 0x04), []);
  assert.deepStrictEqual(input(client), []);
  // Nothing of the page's own recordings: a room's page plays none.
  assert.strictEqual(await page.$eval('#open-recording', e => getComputedStyle(e).display), 'none');
  await page.close();
}

async function playOnline(browser, fake) {
  // Served without a game server, the page offers no rooms.
  const plain = await serve(site, 0, '/');
  const local = await newPage(browser);
  await local.goto(`http://127.0.0.1:${plain.address().port}/`);
  await local.waitForFunction(() => window.tolv && window.tolv.running());
  await until('the rooms probe', async () => (await online(local)).probed);
  assert.strictEqual((await online(local)).offered, false);
  await local.close();
  plain.close();

  const page = await newPage(browser);
  await browser.defaultBrowserContext().overridePermissions(fake.base,
                                                            ['clipboard-read', 'clipboard-write']);
  await page.goto(`${fake.base}/`);
  await page.waitForSelector('#play-online:not([hidden])', {timeout: 10000});
  await page.click('#play-online');
  const client = await fake.nextClient();
  assert.deepStrictEqual(client.hello,
                         {type: 'hello', token: tokens.play, secret: ownerSecret, kind: 'page'});
  assert.strictEqual(fake.requests.filter(r => r.method === 'POST').length, 1);
  client.send(send.welcome(true, 1, 'secret-of-1'));
  client.send(send.full(screenOf(['Made'])));
  await waitPanel(page, 'Connected as a player');
  const links = await page.evaluate(() => [document.getElementById('room-play-link').value,
                                           document.getElementById('room-watch-link').value]);
  assert.deepStrictEqual(links, [`${fake.base}/#play-${tokens.play}`,
                                 `${fake.base}/#watch-${tokens.watch}`]);
  assert(await page.$eval('#room-links', e => !e.hidden && e.offsetHeight > 0));
  await page.click('#copy-watch');
  await until('the watch link copied', () => page.evaluate(
    () => navigator.clipboard.readText().catch(() => '')).then(t => t === links[1]));

  // The room's recording, asked for with the token in a header, never in the address.
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'tolv-room-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  // Refused, the server's own line says why.
  fake.journalRefusal = 'The room has no journal yet.';
  await page.click('#save-recording');
  await until('the refusal', () => page.$eval('#journal-line', e => e.textContent ===
    'tolv: cannot fetch the room\'s recording (The room has no journal yet.)'));
  fake.journalRefusal = null;
  await page.click('#save-recording');
  const file = await until('the recording saved', () => fs.readdirSync(downloads)
    .find(f => /^tolv-room-\d{4}-\d\d-\d\d-\d{6}\.journal$/.test(f)));
  assert.strictEqual(fs.readFileSync(path.join(downloads, file), 'utf8'), 'journal of the room');
  const asked = fake.requests.filter(r => r.url.startsWith('/rooms/journal'));
  assert.strictEqual(asked.length, 2);
  for (const r of asked) {
    assert.strictEqual(r.url, '/rooms/journal');
    assert.strictEqual(r.headers['x-tolv-token'], tokens.play);
  }
  for (const r of fake.requests) {
    assert(!r.url.includes(tokens.play) && !r.url.includes(ownerSecret), r.url);
  }
  fs.rmSync(downloads, {recursive: true, force: true});
  await page.close();
}

(async () => {
  if (!site || !fs.existsSync(path.join(site, 'tolv.js'))) {
    console.error('usage: online_test.cjs SITE (the built page\'s folder)');
    process.exit(2);
  }
  const fake = await startFake(site, {tokens, journal: Buffer.from('journal of the room'),
                                      ownerSecret});
  const {browser, close} = await launch({width: 1200, height: 900});
  try {
    for (const [name, f] of [['player', player], ['watcher', watcher],
                             ['play online', playOnline]]) {
      const begun = Date.now();
      await f(browser, fake);
      checkErrors();
      console.log(`${name}: ok (${((Date.now() - begun) / 1000).toFixed(1)} s)`);
    }
  } finally {
    await close();
    fake.close();
  }
})().catch(e => {
  console.error(e);
  process.exit(1);
});
