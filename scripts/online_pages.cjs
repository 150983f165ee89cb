#!/usr/bin/env node
// Two Chromium pages and a watcher in one room of the real game server, on 127.0.0.1: the first
// page makes the room with "Play online" (or, from a server that does not say it is one, as the
// button does), the second opens its play link, the third its watch link. The titles are the
// room owner's: the others' keys there change nothing, his take all three pages on. Each of the
// two types his seat's name; the question after the names and the prompts between turns are the
// owner's; each page's panel says whose input the game waits for, with the names. The room's
// process killed, and the server stopped and started again: each page shows the very screen
// again by itself, at the same seat. A page loaded again is the same player. Needs the page's site (TOLV_SITE_DIR, or where the server finds it)
// and puppeteer-core (NODE_PATH=build-test/web/node/node_modules).
// Usage: scripts/online_pages.cjs TOLV [ARGS...]   (TOLV: the program; ARGS go after --serve)
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {spawn} = require('child_process');
const {launch, until, waitText, waitRow, screen, dump, sleep, freePort, rows, panel, waitPanel,
       waitServer} =
  require('../tests/web/page_helpers.cjs');

const [program, ...extra] = process.argv.slice(2);
if (!program) {
  console.error('usage: scripts/online_pages.cjs TOLV [ARGS...]');
  process.exit(2);
}

(async () => {
  const state = fs.mkdtempSync(path.join(os.tmpdir(), 'tolv-serve-'));
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  let log = '';
  const startServer = () => {
    const child = spawn(program, ['--serve', `--listen=127.0.0.1:${port}`, ...extra], {
      env: Object.assign({}, process.env, {XDG_STATE_HOME: state, XDG_DATA_HOME: state}),
      stdio: ['ignore', 'inherit', 'pipe']});
    child.stderr.on('data', d => {
      log += d;
    });
    child.exited = new Promise(r => child.once('exit', r));
    return child;
  };
  let server = startServer();
  const {browser, close} = await launch({width: 1200, height: 900});
  const begun = Date.now();
  try {
    await waitServer(base, 15000, () => log);

    // The owner makes the room.
    const owner = await browser.newPage();
    await owner.goto(`${base}/`);
    await owner.waitForFunction(
      () => window.tolv && window.tolv.online && window.tolv.online().probed, {timeout: 15000});
    assert((await owner.evaluate(() => window.tolv.online())).offered,
           'the page offers no "Play online": the server did not answer OPTIONS /rooms');
    await owner.click('#play-online');
    await waitPanel(owner, 'Connected as a player');
    const [play, watch] = await owner.evaluate(() => [
      document.getElementById('room-play-link').value,
      document.getElementById('room-watch-link').value]);
    assert(/#play-[A-Za-z0-9_-]{22}$/.test(play) && /#watch-[A-Za-z0-9_-]{22}$/.test(watch));
    const friend = await browser.newPage();
    await friend.goto(play);
    await waitPanel(friend, 'Connected as a player');
    const watcher = await browser.newPage();
    await watcher.goto(watch);
    await waitPanel(watcher, 'Connected as a watcher');
    await waitPanel(owner, '1 watch');

    // The titles are the room owner's: the others' keys there change nothing.
    for (const p of [owner, friend, watcher]) await waitRow(p, 25, 'AnyKey-Continue', 20000);
    const title = await rows(owner);
    for (const p of [friend, watcher]) {
      await p.focus('#screen');
      await p.keyboard.press('Space');
    }
    await sleep(1000);  // what a wrongly let through key would have changed by now
    for (const p of [owner, friend, watcher]) {
      assert.strictEqual(await rows(p), title, dump(await screen(p)));
    }
    await owner.focus('#screen');
    await owner.keyboard.press('Space');
    for (const p of [owner, friend, watcher]) await waitText(p, 'Dedicated to everyone', 15000);

    // The names: each seat is the one who types its name.
    await owner.keyboard.press('Space');
    for (const p of [owner, friend]) await waitRow(p, 25, 'Done', 15000);
    await waitPanel(owner, 'The game waits for the name of seat 1');
    await owner.keyboard.type('Ann');
    await waitText(friend, '1:Ann', 15000);
    await owner.keyboard.press('Enter');
    await waitPanel(friend, 'The game waits for the name of seat 2');
    await friend.focus('#screen');
    await friend.keyboard.type('Bob');
    await waitText(owner, '2:Bob', 15000);
    await friend.keyboard.press('Enter');
    await waitPanel(owner, 'Seat 1 (the room\'s owner, you)');
    await waitPanel(friend, 'Seat 2 (you)');
    // No third player: the names end, and the question after them is the room owner's.
    await waitPanel(owner, 'The game waits for the name of seat 3');
    await owner.keyboard.press('Enter');
    await waitText(owner, 'Play against the PC?', 15000);
    await owner.keyboard.press('n');
    // The prompt between turns is the room owner's too; then each seat's turn is its own.
    for (const p of [owner, friend, watcher]) await waitText(p, 'for Ann\'s turn', 15000);
    await owner.keyboard.press('Enter');
    for (const p of [owner, friend, watcher]) await waitText(p, 'to start your round', 15000);
    await owner.keyboard.press('Enter');
    await waitPanel(owner, 'The game waits for you: seat 1.');
    await waitPanel(friend, 'The game waits for seat 1, Ann.');
    await waitPanel(friend, 'Seat 1: Ann (the room\'s owner)');

    // The room's process killed: the server starts it again from its journal, and every page
    // shows the very screen again by itself.
    const before = await rows(owner);
    const rooms = fs.readdirSync('/proc').filter(d => /^\d+$/.test(d)).filter(d => {
      try {
        return fs.readFileSync(`/proc/${d}/stat`, 'utf8').split(') ')[1].split(' ')[1] ===
               String(server.pid);
      } catch (e) {
        return false;
      }
    });
    assert.strictEqual(rooms.length, 1, 'the room\'s process: ' + rooms.join(' '));
    const killed = Date.now();
    process.kill(Number(rooms[0]), 'SIGKILL');
    for (const p of [owner, friend, watcher]) {
      await until('the same screen again', async () => {
        const o = await p.evaluate(() => window.tolv.online());
        return o.restarts === 1 && o.state.startsWith('Connected') && (await rows(p)) === before;
      }, 20000, async () => dump(await screen(p)) + '\n' + (await panel(p)));
    }
    console.log(`online pages: the room's process killed, the same screen again in ` +
                `${Date.now() - killed} ms`);

    // The server stopped (its rooms kept) and started again: every page says
    // "Reconnecting..." meanwhile, and comes back by itself to the same seat and screen.
    server.kill('SIGTERM');
    await server.exited;
    for (const p of [owner, friend, watcher]) await waitPanel(p, 'Reconnecting...');
    const stopped = Date.now();
    server = startServer();
    for (const p of [owner, friend]) await waitPanel(p, 'Connected as a player', 30000);
    await waitPanel(watcher, 'Connected as a watcher', 30000);
    for (const p of [owner, friend, watcher]) {
      await until('the same screen after the server came back',
                  async () => (await rows(p)) === before, 15000, async () => dump(await screen(p)));
    }
    await waitPanel(owner, 'The game waits for you: seat 1.');
    console.log(`online pages: the server started again, every page back in ` +
                `${Date.now() - stopped} ms`);

    // A page loaded again is the same person, at the same screen.
    await friend.reload();
    await waitPanel(friend, 'Connected as a player');
    await waitPanel(friend, 'The game waits for seat 1, Ann.');
    console.log(`online pages: ok (${((Date.now() - begun) / 1000).toFixed(1)} s)`);
  } catch (e) {
    // Each page's screen as it was, and what the server said.
    for (const p of await browser.pages()) {
      console.error(p.url().replace(/-[A-Za-z0-9_-]{22}$/, '-TOKEN') + '\n' +
                    dump(await screen(p).catch(() => null)));
    }
    console.error(log);
    throw e;
  } finally {
    await close();
    if (server.exitCode === null) server.kill('SIGTERM');
    await server.exited;
    fs.rmSync(state, {recursive: true, force: true});
  }
})().catch(e => {
  console.error(e);
  process.exit(1);
});
