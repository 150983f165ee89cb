// The page's journals in Debian's headless Chromium: a run recorded by the terminal program in
// tmux replays in the page to the very frames the terminal showed; a page closed mid-game is
// offered again at the next load, in one tab only, and goes on at the screen it stopped at; the
// journal "Save recording" downloads replays in the terminal program to the page's frames.
// Frames are compared by the hashes the program logs through its test hook.
// Usage: node journal_test.cjs SITE_DIR TOLV_BINARY   (NODE_PATH must reach puppeteer-core)
'use strict';
const assert = require('assert/strict');
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const helpers = require('./page_helpers.cjs');
const {kEnter, sleep, start, screen, dump, until, shows, pageReady, startGame} = helpers;

const site = process.argv[2];
const tolv = path.resolve(process.argv[3]);
// This test's waits: a page of the game, and a screen or a state reached.
const kLoadMs = 15000, kWaitMs = 10000;
const waitText = (page, text) => helpers.waitText(page, text, kWaitMs);
const openPage = (context, url) => helpers.openPage(context, url, {timeoutMs: kLoadMs});

// The frame lines of a frame log (its tone lines are compared too).
const logLines = text =>
  text.split('\n').filter(l => l.startsWith('frame ') || l.startsWith('tone '));

// The terminal program in a tmux pane of its own, its state folder and frame log in dir.
class Terminal {
  constructor(dir, args) {
    this.socket = 'tolv-journal-' + process.pid;
    this.dir = dir;
    const env = `XDG_STATE_HOME=${dir}/state TOLV_TEST_FRAME_LOG=${dir}/terminal.log ` +
                'TERM=tmux-256color LC_ALL=C.UTF-8';
    const command = `cd ${dir} && env ${env} ${tolv} ${args.join(' ')}; echo exit=$?; sleep 60`;
    this.tmux('-f', '/dev/null', 'new-session', '-d', '-s', 'j', '-x', '80', '-y', '25',
              'sh -c ' + JSON.stringify(command));
    this.tmux('set-option', '-g', 'status', 'off');
  }
  tmux(...args) {
    return execFileSync('tmux', ['-L', this.socket, ...args], {encoding: 'utf8'});
  }
  text() {
    return this.tmux('capture-pane', '-p', '-t', 'j');
  }
  keys(...names) {
    this.tmux('send-keys', '-t', 'j', ...names);
  }
  wait(text, timeoutMs = kWaitMs) {
    return until(JSON.stringify(text) + ' in the terminal', () => this.text().includes(text),
                 timeoutMs, () => this.text());
  }
  close() {
    try {
      this.tmux('kill-server');
    } catch (e) {
      // gone already
    }
  }
}

// A short game recorded in the terminal: the titles, a name, the PC's game started, the first
// turn's board and a move, then Esc and Yes.
async function recordInTerminal(dir) {
  const journal = path.join(dir, 'terminal.journal');
  const term = new Terminal(dir, ['--record=' + journal]);
  try {
    await term.wait('AnyKey-Continue');
    term.keys('Space');
    await term.wait('Dedicated to everyone');
    await term.wait('AnyKey-Continue');
    term.keys('Space');
    await term.wait('Done');
    term.keys('-l', 'Ann');
    await term.wait('1:Ann');
    term.keys('Enter');
    await term.wait(' 2:');
    term.keys('Enter');
    await term.wait('Play against the PC?');
    term.keys('y');
    await term.wait(`Press ${kEnter} for Ann's turn.`);
    term.keys('Enter');
    await term.wait('Ann');
    await sleep(500);
    term.keys('Right');
    await sleep(300);
    term.keys('Escape');
    await term.wait('Exit Tolv?');
    term.keys('y');
    await term.wait('exit=0', 15000);
  } finally {
    term.close();
  }
  return {journal, frames: logLines(fs.readFileSync(path.join(dir, 'terminal.log'), 'utf8'))};
}

const journalLine = page => page.evaluate(() => window.tolv.journalLine());

// The terminal's journal played in the page, as fast as it goes: the page shows each of its
// frames and tones in order, as the terminal did.
async function replaysTerminalJournal(browser, base, recorded) {
  const context = await browser.createBrowserContext();
  const page = await openPage(context, base + '/?framelog=1&resume=no');
  await waitText(page, 'AnyKey-Continue');
  const input = await page.$('#recording-file');
  await input.uploadFile(recorded.journal);
  // The game is left as by Esc and Yes, then the replay starts: its line tells where it is.
  await until('the replay\'s line',
              async () => /^Replay \d+:\d\d of \d+:\d\d/.test(await journalLine(page)), 10000,
              async () => (await page.$eval('#messages', m => m.textContent)) +
                          dump(await screen(page)));
  assert.ok(/ x1 /.test(await journalLine(page)), await journalLine(page));
  for (let i = 0; i < 7; ++i) await page.keyboard.press('ArrowRight');
  // The recorded run ended by Esc and Yes: so does its replay, and the page offers a new game.
  await page.waitForFunction(() => window.tolv.ended, {timeout: 30000});
  const log = logLines(await page.evaluate(() => window.tolv.frameLog()));
  // The page's own titles come first; the replay's frames are the rest.
  assert.ok(recorded.frames.length > 20, `only ${recorded.frames.length} frames recorded`);
  assert.deepEqual(log.slice(log.length - recorded.frames.length), recorded.frames,
                   'the page replayed other frames or tones than the terminal showed');
  assert.deepEqual(page.errors, []);
  await context.close();
}

// A journal that is no journal is refused with the terminal's line, and the page stays whole.
async function refusesDamagedJournal(browser, base, dir) {
  const context = await browser.createBrowserContext();
  const page = await openPage(context, base + '/?resume=no');
  await waitText(page, 'AnyKey-Continue');
  const bad = path.join(dir, 'not-a-journal.journal');
  fs.writeFileSync(bad, 'TOLVJL\x09 another version');
  await (await page.$('#recording-file')).uploadFile(bad);
  await page.waitForFunction(() => !document.getElementById('again').hidden, {timeout: 10000});
  const messages = await page.$eval('#messages', m => m.textContent);
  assert.match(messages, /^tolv: cannot replay not-a-journal\.journal: /m);
  assert.deepEqual(page.errors, []);
  await context.close();
}

// A storage with no room left: the game plays on, and the line beside the screen says that
// this run's journal is not kept.
async function fullStorageStopsNothing(browser, base) {
  const context = await browser.createBrowserContext();
  const page = await openPage(context, base + '/?resume=no');
  await page.evaluate(() => {
    let n = 0;
    for (const size of [1 << 20, 1 << 16, 1 << 12, 256, 16, 1]) {
      for (;;) {
        try {
          localStorage.setItem('fill/' + n++, 'x'.repeat(size));
        } catch (e) {
          break;
        }
      }
    }
  });
  await page.reload();
  await pageReady(page, {timeoutMs: kLoadMs, focus: false});
  await waitText(page, 'AnyKey-Continue');
  assert.match(await journalLine(page),
               /^tolv: the browser's storage refused this run's journal \(QuotaExceededError/);
  await page.focus('#screen');
  await page.keyboard.press('Space');
  await waitText(page, 'Dedicated to everyone');
  assert.deepEqual(page.errors, []);
  await context.close();
}

// Into a game against the PC as Zub, to the start of Zub's first round.
async function startRound(page) {
  await startGame(page, 'Zub', {pc: true, timeoutMs: kWaitMs});
  await waitText(page, `Press ${kEnter} for Zub's turn.`);
  await page.keyboard.press('Enter');
  await waitText(page, `Press ${kEnter} to start your round #1`);
}

// The screen once it has held still a while (the program's own clock moves on meanwhile).
async function stillScreen(page) {
  let last = null;
  for (let same = 0; same < 8;) {
    await sleep(50);
    const s = JSON.stringify(await screen(page));
    same = s === last ? same + 1 : 0;
    last = s;
  }
  return JSON.parse(last);
}

// A page closed mid-game: the next load asks before the titles, in one tab only, and Yes goes
// on at the very screen it stopped at; the saved recording replays in the terminal program to
// the page's frames.
async function resumesAndSaves(browser, base, dir) {
  const downloads = path.join(dir, 'downloads');
  fs.mkdirSync(downloads);
  const context = await browser.createBrowserContext({
    downloadBehavior: {policy: 'allow', downloadPath: downloads}});
  let page = await openPage(context, base + '/?framelog=1');
  await startRound(page);
  const before = await stillScreen(page);
  // While the game waits, the storage holds all the program wrote.
  const journal = await page.evaluate(() => window.tolv.journal());
  assert.ok(journal && journal.written.length > 1000, JSON.stringify(journal).slice(0, 200));
  assert.equal(journal.stored, journal.written, 'the storage lags behind the journal');
  await page.close({runBeforeUnload: false});

  page = await openPage(context, base + '/?framelog=1');
  const asked = await waitText(page, 'Go on with the unfinished game (round 1, Zub\'s turn)?');
  // In the game's own box: the prompt's colours of a question, never the titles first.
  const row = asked.rows.findIndex(r => r.includes('Go on with'));
  assert.ok(asked.rows[row - 1].includes('\u2580') && asked.rows[row + 2].includes('\u2584'),
            dump(asked));
  // Another tab loaded meanwhile does not get the same run: it starts with the titles.
  const other = await openPage(context, base + '/');
  await waitText(other, 'AnyKey-Continue');
  assert.ok(!(await screen(other)).rows.some(r => r.includes('Go on with')));
  await other.close({runBeforeUnload: false});

  await page.keyboard.press('Enter');  // Yes
  const resumed = await until('the screen before the close', async () => {
    const s = await screen(page);
    return JSON.stringify(s.chars) === JSON.stringify(before.chars) &&
           JSON.stringify(s.attrs) === JSON.stringify(before.attrs) ? s : null;
  }, 10000, async () => 'before:\n' + dump(before) + '\nnow:\n' + dump(await screen(page)));
  assert.ok(resumed);
  // It goes on: Enter starts the round.
  await page.keyboard.press('Enter');
  await until('a move after the resume', async () => {
    const s = await screen(page);
    return JSON.stringify([s.chars, s.attrs]) !== JSON.stringify([before.chars, before.attrs]);
  }, 5000, async () => dump(await screen(page)));
  await stillScreen(page);

  // Save recording: a file named by the run's start, which the terminal program replays to the
  // frames the page logged for this run.
  const pageLog = logLines(await page.evaluate(() => window.tolv.frameLog()));
  await page.click('#save-recording');
  const file = await until('the download', () => {
    const names = fs.readdirSync(downloads).filter(n => n.endsWith('.journal'));
    return names.length ? names[0] : null;
  }, kWaitMs);
  assert.match(file, /^tolv-\d{4}-\d\d-\d\d-\d{6}\.journal$/);
  const cast = path.join(dir, 'saved.cast');
  const terminalLog = path.join(dir, 'replayed.log');
  execFileSync(tolv, ['--replay=' + path.join(downloads, file), '--cast=' + cast],
               {env: Object.assign({}, process.env, {TOLV_TEST_FRAME_LOG: terminalLog,
                                                     XDG_STATE_HOME: path.join(dir, 'state')})});
  const replayed = logLines(fs.readFileSync(terminalLog, 'utf8'));
  assert.ok(replayed.length > 20, `only ${replayed.length} frames replayed`);
  assert.deepEqual(replayed, pageLog.slice(0, replayed.length),
                   'the terminal replayed other frames than the page showed');
  assert.ok(pageLog.length - replayed.length <= 2,
            `the saved journal ends ${pageLog.length - replayed.length} frames early`);
  assert.deepEqual(page.errors, []);

  // Left by the player (Esc and Yes), the run is a recording (the other tab's run, closed at
  // the titles, is left unfinished): the next load asks nothing.
  await page.keyboard.press('Escape');
  await waitText(page, 'Exit Tolv?');
  await page.keyboard.press('y');
  await page.waitForFunction(() => !document.getElementById('again').hidden, {timeout: 10000});
  const states = await page.evaluate(() => Object.keys(localStorage)
    .filter(k => /^tolv\/journal\/[^/]+$/.test(k)).map(k => localStorage.getItem(k)));
  assert.deepEqual(states.sort(), ['done', 'left']);
  await page.close();
  page = await openPage(context, base + '/');
  await waitText(page, 'AnyKey-Continue');
  await context.close();
}

// The renderers of the browser: process id to resident size.
const renderers = browser => new Map(execFileSync('ps', ['-e', '-o', 'pid=,ppid=,rss=,args='],
                                                  {encoding: 'utf8'})
  .split('\n').map(l => l.trim().split(/\s+/)).filter(f => f.length > 3)
  .filter((f, _, all) => f.some(a => a === '--type=renderer') &&
                         descends(all, Number(f[0]), browser.process().pid))
  .map(f => [Number(f[0]), Number(f[2])]));
function descends(all, pid, root) {
  for (let p = pid, hops = 0; p > 1 && hops < 10; ++hops) {
    if (p === root) return true;
    const row = all.find(f => Number(f[0]) === p);
    p = row ? Number(row[1]) : 0;
  }
  return false;
}

// A tab that ends mid-game without a word to the page (no pagehide): its renderer crashed, or
// the browser froze the tab and then discarded it, which ends its renderer's process. Its run
// stays stored as running, its lock goes with the renderer, and the next load offers it.
const suddenEnds = [
  {what: 'crashed', end: cdp => {
    cdp.send('Page.crash').catch(() => {});  // answered by no one
  }},
  {what: 'frozen, then discarded', end: async (cdp, own) => {
    await cdp.send('Page.setWebLifecycleState', {state: 'frozen'});
    process.kill(own, 'SIGKILL');
  }},
];
async function suddenEndOffered(browser, base) {
  for (const t of suddenEnds) {
    const context = await browser.createBrowserContext();
    const before = renderers(browser);
    const page = await openPage(context, base + '/');
    await startRound(page);
    // The page's renderer: the largest the context started (the browser keeps a small spare).
    const own = [...renderers(browser)].filter(([pid]) => !before.has(pid))
      .sort((a, b) => b[1] - a[1])[0][0];
    await stillScreen(page);
    const cdp = await page.target().createCDPSession();
    await t.end(cdp, own);
    await until(`${t.what}: the renderer gone`, () => !renderers(browser).has(own), kWaitMs);
    // Read from a page of the origin where no game runs (a game's page takes the runs).
    const home = await context.newPage();
    await home.goto(base + '/no-game-here');
    const states = await home.evaluate(() => Object.keys(localStorage)
      .filter(k => /^tolv\/journal\/[^/]+$/.test(k)).map(k => localStorage.getItem(k)));
    assert.ok(states.includes('run'), `${t.what}: the run stored as running (${states})`);
    const next = await openPage(context, base + '/');
    await until(`${t.what}: the run offered`, async () => shows(await screen(next),
                'Go on with the unfinished game (round 1, Zub\'s turn)?'), kWaitMs,
                async () => dump(await screen(next)));
    assert.deepEqual(next.errors, []);
    await context.close();
  }
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolv-journal-'));
  const {base, browser, close} = await start(site);
  try {
    const recorded = await recordInTerminal(dir);
    await replaysTerminalJournal(browser, base, recorded);
    await refusesDamagedJournal(browser, base, dir);
    await fullStorageStopsNothing(browser, base);
    await resumesAndSaves(browser, base, dir);
    await suddenEndOffered(browser, base);
  } finally {
    await close();
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

main().then(() => console.log('journal test passed'), e => {
  console.error(e);
  process.exit(1);
});
