// One game of the real game server played to its top ten by three people on 127.0.0.1: two
// Chromium pages (the first makes the room with "Play online") and a `tolv --join` terminal in
// tmux. Each types his own seat's name, each seat's turn is played by its holder and everything
// else by the room's owner; at the end the server's top ten holds each name once. Then a page
// joins a room made over SSH, when this machine has an ssh client.
// Usage: online_game_test.cjs SITE TOLV   (NODE_PATH must reach puppeteer-core)
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync, spawn} = require('child_process');
const {launch, until, waitText, waitRow, screen, dump, freePort, rows, panel,
       waitPanel: waitPanelFor, waitServer} = require('./page_helpers.cjs');

const [site, tolv] = process.argv.slice(2).map(a => path.resolve(a));
const kWaitMs = 30000;  // a loaded machine's worst, for anything the screen should show

const have = program => {
  try {
    execFileSync('sh', ['-c', `command -v ${program}`], {stdio: 'ignore'});
    return true;
  } catch (e) {
    return false;
  }
};
if (!have('tmux')) {
  console.log('no tmux: skipped');
  process.exit(77);
}

const waitPanel = (page, text) => waitPanelFor(page, text, kWaitMs);

// A program in a tmux pane of a tmux server of its own, 80 x 25. `env` reaches the program
// through the tmux server's environment, never a command line.
class Pane {
  constructor(dir, command, env) {
    this.socket = `tolv-online-game-${process.pid}-${Pane.count = (Pane.count || 0) + 1}`;
    const shell = `cd ${dir} && env TERM=tmux-256color LC_ALL=C.UTF-8 ${command}; ` +
                  'echo exit=\\$?; sleep 60';
    execFileSync('tmux', ['-L', this.socket, '-f', '/dev/null', 'new-session', '-d', '-s', 'p',
                          '-x', '80', '-y', '25', 'sh -c ' + JSON.stringify(shell)],
                 {env: Object.assign({}, process.env, env)});
    this.tmux('set-option', '-g', 'status', 'off');
  }
  tmux(...args) {
    return execFileSync('tmux', ['-L', this.socket, ...args], {encoding: 'utf8'});
  }
  text() {
    try {
      return this.tmux('capture-pane', '-p', '-t', 'p');
    } catch (e) {
      return '';
    }
  }
  keys(...names) {
    this.tmux('send-keys', '-t', 'p', ...names);
  }
  wait(text) {
    return until(JSON.stringify(text) + ' in the terminal', () => this.text().includes(text),
                 kWaitMs, () => this.text());
  }
  close() {
    try {
      this.tmux('kill-server');
    } catch (e) {
      // gone already
    }
  }
}

// The key the game asks for on this screen (the page's names for keys; the terminal's follow).
function keyFor(s) {
  const text = s.rows.join('\n');
  if (text.includes('Play again?') || text.includes('Play against the PC?')) return 'n';
  if (text.includes('End your turn?')) return 'y';
  if (text.includes('Take a zero?')) return 'n';
  return 'Enter';
}
const kTmuxKey = {Enter: 'Enter', Tab: 'Tab'};

(async () => {
  const state = fs.mkdtempSync(path.join(os.tmpdir(), 'tolv-online-game-'));
  const port = await freePort(), sshPort = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const ssh = have('ssh');
  let log = '';
  const args = ['--serve', `--listen=127.0.0.1:${port}`];
  if (ssh) args.push(`--ssh=127.0.0.1:${sshPort}`);
  const server = spawn(tolv, [...args, '--', 'f'], {  // the game in fast mode: one tolv a round
    env: Object.assign({}, process.env, {XDG_STATE_HOME: state, TOLV_SITE_DIR: site}),
    stdio: ['ignore', 'ignore', 'pipe']});
  server.stderr.on('data', d => {
    log += d;
  });
  const exited = new Promise(r => server.once('exit', r));
  const panes = [];
  const {browser, close} = await launch({width: 1200, height: 900});
  const begun = Date.now();
  try {
    await waitServer(base, kWaitMs, () => log);

    // Ann makes the room with the button the page shows on a game server.
    const ann = await browser.newPage();
    await ann.goto(`${base}/`);
    await ann.waitForFunction(
      () => window.tolv && window.tolv.online && window.tolv.online().probed, {timeout: kWaitMs});
    assert((await ann.evaluate(() => window.tolv.online())).offered, 'no "Play online"');
    await ann.click('#play-online');
    await waitPanel(ann, 'Connected as a player');
    const play = await ann.evaluate(() => document.getElementById('room-play-link').value);
    const bob = await browser.newPage();
    await bob.goto(play);
    await waitPanel(bob, 'Connected as a player');
    const cyd = new Pane(state, `${tolv} --join=-`, {TOLV_ROOM_LINK: play});
    panes.push(cyd);
    // Each person's own keys: the pages' keyboards and the terminal's.
    const press = async (who, key) => {
      if (who === cyd) return cyd.keys(kTmuxKey[key] || key);
      await who.focus('#screen');
      await who.keyboard.press(key);
    };
    const type = async (who, text) => {
      if (who === cyd) return cyd.keys('-l', text);
      await who.focus('#screen');
      await who.keyboard.type(text);
    };

    // Presses the key until the screen shows what it leads to (a key is taken only once the game
    // waits for it).
    const pressUntil = (who, key, text) => until(JSON.stringify(text), async () => {
      if ((await rows(ann)).includes(text)) return true;
      await press(who, key);
      return until(JSON.stringify(text), async () => (await rows(ann)).includes(text), 2000)
          .catch(() => false);
    }, kWaitMs, async () => dump(await screen(ann)));

    // The titles are the owner's.
    await cyd.wait('AnyKey-Continue');
    for (const p of [ann, bob]) await waitRow(p, 25, 'AnyKey-Continue', kWaitMs);
    await pressUntil(ann, 'Space', 'Dedicated to everyone');
    await cyd.wait('Dedicated to everyone');
    await pressUntil(ann, 'Space', 'Player Names');
    await waitRow(bob, 25, 'Done', kWaitMs);
    await cyd.wait('Done');

    // The names: each types his own and takes that seat.
    const names = [[ann, 'Ann'], [bob, 'Bob'], [cyd, 'Cyd']];
    for (const [i, [who, name]] of names.entries()) {
      await waitPanel(ann, `The game waits for the name of seat ${i + 1}`);
      await type(who, name);
      await waitText(ann, `${i + 1}:${name}`, kWaitMs);
      await press(who, 'Enter');
    }
    await cyd.wait('3:Cyd');
    await waitPanel(ann, 'Seat 3');  // taken by the terminal's player
    await waitPanel(ann, 'The game waits for the name of seat 4');
    await press(ann, 'Enter');
    await waitText(ann, 'Play against the PC?', kWaitMs);

    // The game to its end: whoever the game waits for answers what his screen asks.
    const holder = [null, ann, bob, cyd];
    let keys = 0;
    const turnKeys = new Map();
    for (const end = Date.now() + 120000;;) {
      assert(Date.now() < end, 'the game did not end\n' + dump(await screen(ann)));
      const o = await ann.evaluate(() => window.tolv.online());
      if (o.state === 'Disconnected') break;
      const s = await screen(ann);
      const who = o.room.waiting === 1 ? ann : o.room.waiting === 2 ? holder[o.room.seat] : null;
      if (!who || !s) {
        await until('the game to wait for someone', async () => {
          const now = await ann.evaluate(() => window.tolv.online());
          return now.state === 'Disconnected' || now.room.waiting === 1 || now.room.waiting === 2;
        }, kWaitMs);
        continue;
      }
      const before = s.rows.join('\n');
      // A turn's board: the tolv goes into the next empty hole.
      if (o.room.waiting === 2) turnKeys.set(who, (turnKeys.get(who) || 0) + 1);
      for (const key of s.rows[24].includes('PgDn-Turn') ? ['Tab', 'Enter'] : [keyFor(s)]) {
        await press(who, key);
        ++keys;
      }
      // The answer shows before the next key. A key that came as the wait changed hands is
      // dropped by the server: then the screen stays, and the same question is asked again.
      await until('the answer', async () => {
        const now = await ann.evaluate(() => window.tolv.online());
        return now.state === 'Disconnected' || (await rows(ann)) !== before ||
               now.room.waiting !== o.room.waiting || now.room.seat !== o.room.seat;
      }, 3000).catch(() => {});
    }
    for (const [who, name] of names) assert(turnKeys.get(who) > 0, `${name} played no turn`);
    const ended = await ann.evaluate(() => window.tolv.online());
    assert.match(ended.line, /ended/i, ended.line);
    await cyd.wait('exit=0');
    const table = fs.readFileSync(path.join(state, 'tolv-server', 'ZNTOLV.SCR'), 'latin1');
    for (const [, name] of names) {
      assert.strictEqual(table.split(name).length - 1, 1, `${name} in the top ten:\n${table}`);
    }
    console.log(`online game: played to its end with ${keys} keys in ` +
                `${((Date.now() - begun) / 1000).toFixed(1)} s`);

    // A room made over SSH, joined from a page.
    if (!ssh) {
      console.log('no ssh client: a page in a room made over SSH not tried');
    } else {
      const owner = new Pane(state, `ssh -F /dev/null -o StrictHostKeyChecking=no ` +
                                    `-o UserKnownHostsFile=/dev/null -o LogLevel=ERROR ` +
                                    `-p ${sshPort} new@127.0.0.1`, {});
      panes.push(owner);
      await owner.wait('Press any key to go to the room.');
      const link = /Play in a browser: +(\S+)/.exec(owner.text())[1];
      owner.keys('Space');
      await owner.wait('AnyKey-Continue');
      const guest = await browser.newPage();
      await guest.goto(link);
      await waitPanel(guest, 'Connected as a player');
      await waitRow(guest, 25, 'AnyKey-Continue', kWaitMs);
      await until('the owner over SSH to take the titles on', async () => {
        if ((await rows(guest)).includes('Dedicated to everyone')) return true;
        owner.keys('Space');
        return until('the titles', async () => (await rows(guest)).includes('Dedicated'), 2000)
            .catch(() => false);
      }, kWaitMs, async () => dump(await screen(guest)));
      await owner.wait('Dedicated to everyone');
      console.log('online game: a page joined the room made over SSH');
    }
  } catch (e) {
    for (const p of await browser.pages()) {
      console.error(p.url().replace(/-[A-Za-z0-9_-]{22}$/, '-TOKEN') + '\n' +
                    dump(await screen(p).catch(() => null)));
    }
    for (const p of panes) console.error('terminal:\n' + p.text());
    console.error(log);
    throw e;
  } finally {
    for (const p of panes) p.close();
    await close();
    server.kill('SIGTERM');
    await exited;
    fs.rmSync(state, {recursive: true, force: true});
  }
})().catch(e => {
  console.error(e);
  process.exit(1);
});
