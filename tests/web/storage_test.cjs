// The browser version keeps the top ten in local storage and loses nothing: each row of the table
// below starts from a stored table of Alice 500, Bob 300 and Carol 100 (or the row's own value),
// plays in headless Chromium as people use browsers, and reads the storage back afterwards.
// Usage: node storage_test.cjs SITE_DIR   (NODE_PATH must reach puppeteer-core)
'use strict';
const assert = require('assert/strict');
const {sleep, start, screen, waitFor, shows, waitText, openPage, startGame, playGame} =
    require('./page_helpers.cjs');

const site = process.argv[2];
const key = 'tolv/ZNTOLV.SCR';

// The file's 240 bytes for [score, name] lines, and the names of stored bytes' lines.
function tableBytes(lines) {
  const bytes = Buffer.alloc(240);
  lines.forEach(([score, name], i) => {
    bytes.writeInt16LE(score, i * 24);
    bytes[i * 24 + 2] = name.length;
    bytes.write(name, i * 24 + 3, 'latin1');
    bytes[i * 24 + 13] = 10;
    bytes.write('12/21/2026', i * 24 + 14, 'latin1');
  });
  return bytes;
}
function namesOf(text) {
  const bytes = Buffer.from(text, 'base64');
  assert.equal(bytes.length, 240, 'the stored table is a whole file');
  const names = [];
  for (let i = 0; i < 10; ++i) {
    const name = bytes.subarray(i * 24 + 3, i * 24 + 3 + bytes[i * 24 + 2]).toString('latin1');
    if (name) names.push(name);
  }
  return names;
}
const abc = tableBytes([[500, 'Alice'], [300, 'Bob'], [100, 'Carol']]).toString('base64');
// Carol's score below 0: the file is damaged, its other records sound.
const unsound = tableBytes([[500, 'Alice'], [300, 'Bob'], [-5, 'Carol']]).toString('base64');
// The table's base64 broken into two lines.
const brokenLine = abc.slice(0, 160) + '\n' + abc.slice(160);
// A character of the table's base64 replaced by one above U+00FF.
const euro = abc.slice(0, 40) + '\u20ac' + abc.slice(41);

// Fills the origin's storage to its quota, to the last character.
function fillStorage() {
  let size = 1 << 23, i = 0;
  while (size >= 1) {
    try {
      localStorage.setItem('fill/' + i, 'x'.repeat(size));
      ++i;
    } catch (e) {
      size >>= 1;
    }
  }
}
// Storage that throws when read, as some browsers' do when their files are damaged.
function throwingStorage() {
  const refuse = () => {
    throw new DOMException('The operation is insecure.', 'SecurityError');
  };
  Storage.prototype.getItem = refuse;
  Storage.prototype.key = refuse;
}

// Each row: what is stored first (`stored`, Alice, Bob and Carol unless given; `fill` fills the
// storage after it), the address's query, what the page does (`run`), and what storage and the
// line beside the screen hold afterwards. `names`: the stored table's names in any order;
// `backups`: every backup key and its exact value (none unless given); `same`: the table's value
// as it was stored.
const rows = [
  {what: 'left for a page of the same origin, kept for the back button, closed later',
   run: left(base => base + '/elsewhere'), names: ['Alice', 'Bob', 'Carol', 'Dan']},
  {what: 'left for about:blank, kept for the back button, closed later',
   run: left(() => 'about:blank'), names: ['Alice', 'Bob', 'Carol', 'Dan']},
  {what: 'left for another origin, kept for the back button, closed later',
   run: left(base => base.replace('127.0.0.1', 'localhost') + '/elsewhere'),
   names: ['Alice', 'Bob', 'Carol', 'Dan']},
  {what: 'two windows pressing their last key at once and closed together', run: twoWindows,
   names: ['Alice', 'Bob', 'Carol', 'Gus', 'Hal']},
  {what: 'a damaged 239-byte table with the storage full',
   stored: Buffer.from(abc, 'base64').subarray(0, 239).toString('base64'),
   fill: true, run: game, same: true,
   says: new RegExp('refused tolv/ZNTOLV\\.SCR\\.bak \\(QuotaExceededError[^]*could not be ' +
                    'kept as a backup \\(Quota exceeded\\), so it was left as it is')},
  {what: 'a 1 MB value that is not base64 with the storage full', stored: '%'.repeat(1 << 20),
   fill: true, run: game, same: true,
   says: /QuotaExceededError[^]*could not be kept as a backup, so it was left as it is/},
  {what: 'storage whose getItem and key throw', before: throwingStorage, run: twoGames(),
   same: true,
   says: /storage cannot be used \(SecurityError[^]*the top ten will not be kept/},
  {what: 'a table with a record no game writes', stored: unsound, run: game,
   names: ['Alice', 'Bob', 'Dan'], backups: {[key + '.bak']: unsound}},
  {what: 'a value that is not base64', stored: '*not base64*', run: game, names: ['Dan'],
   backups: {[key + '.bak']: '*not base64*'}, says: /was kept as tolv\/ZNTOLV\.SCR\.bak/},
  {what: 'a value with characters above U+00FF', stored: euro, run: game, names: ['Dan'],
   backups: {[key + '.bak']: euro}},
  {what: 'a good table with one character appended', stored: abc + 'A', run: game,
   names: ['Dan'], backups: {[key + '.bak']: abc + 'A'}},
  // atob reads it as the good table's bytes, but btoa never wrote it.
  {what: 'a good table\'s base64 with a line break inside', stored: brokenLine, run: game,
   names: ['Dan'], backups: {[key + '.bak']: brokenLine}},
  {what: 'two values that are not base64, one stored before each of two games on one page',
   stored: '*one*', run: twoGames(async (page, context, base) => {
     const other = await context.newPage();
     await other.goto(base + '/no-game-here');
     await other.evaluate(k => localStorage.setItem(k, '*two*'), key);
     await other.close();
   }), names: ['Dan'], backups: {[key + '.bak']: '*one*', [key + '.bak.2']: '*two*'}},
  ...['-5', '1e9', 'NaN', '101'].map(v => ({
    what: `?volume=${v}`, query: `?volume=${v}`, run: volume, same: true,
    says: new RegExp(`volume: a number from 0 to 100 is wanted, not '${v}'; the speaker plays ` +
                     'at 30')})),
];

// A fast game that enters Dan's total; the page is then closed.
async function game(page, url) {
  await openPage(page, url);
  await startGame(page, 'Dan');
  await playGame(page, 'Dan');
  return page;
}

// Two fast games in a row, both entering Dan's total: the second table holds both lines. With
// `between`, that is done between the games (`between(page, context, base)`); a table another
// page replaced meanwhile is the one the second game's line goes into.
function twoGames(between = null) {
  return async (page, url, base, context) => {
    await game(page, url);
    if (between) await between(page, context, base);
    // Enter past the table and the statistics.
    for (let s = await screen(page); !shows(s, 'Play again?'); s = await screen(page)) {
      await page.keyboard.press('Enter');
      await waitFor(page, 'the next screen', st => st.rows.join() !== s.rows.join());
    }
    await page.keyboard.press('y');
    await waitText(page, 'Same players?');
    await page.keyboard.press('y');
    const s = await playGame(page, 'Dan');
    // The table's box spans columns 21 to 59.
    if (!between) {
      assert.equal(s.rows.filter(r => r.slice(20, 59).includes('Dan')).length, 2,
                   'both games\' lines in the table\n' + s.rows.join('\n'));
    }
    return page;
  };
}

// A fast game that enters Dan's total, then the page goes elsewhere (the browser keeps it for
// the back button) and is closed later.
function left(where) {
  const run = async (page, url, base) => {
    await game(page, url);
    await page.evaluate(() => addEventListener('pagehide', e => {
      localStorage.setItem('test/persisted', String(e.persisted));
    }));
    await page.goto(where(base));
    await sleep(200);
    await page.close();
    return null;
  };
  run.leaves = true;
  return run;
}

// Two windows play a fast game each up to its last key, press it in the same moment, and are
// closed together once the top ten shows in both and is saved.
async function twoWindows(page, url, base, context) {
  const cdp = await page.browser().target().createCDPSession();
  const windows = [];
  for (const name of ['Gus', 'Hal']) {
    const address = url + '&window=' + name;
    await cdp.send('Target.createTarget',
                   {url: address, newWindow: true, browserContextId: context.id});
    const target = await page.browser().waitForTarget(t => t.url() === address);
    const w = await openPage(await target.page(), address);
    assert.equal(await w.evaluate(() => document.visibilityState), 'visible');
    windows.push(w);
  }
  await Promise.all(windows.map(async (w, i) => {
    const name = ['Gus', 'Hal'][i];
    await startGame(w, name);
    await playGame(w, name, {beforeLastKey: true});
  }));
  await Promise.all(windows.map(w => w.keyboard.press('y')));
  await Promise.all(windows.map(w => waitText(w, 'Top Ten Scores!', 20000)));
  // Both saves asked for the tabs' lock before the table showed: closed once both had it (the
  // locks each page holds on its own run's journal stay).
  await windows[0].waitForFunction(async () => {
    const locks = await navigator.locks.query();
    return locks.held.concat(locks.pending).every(l => l.name !== 'tolv/files');
  }, {timeout: 5000});
  await Promise.all(windows.map(w => w.close()));
  await page.close();
  return null;
}

async function volume(page, url) {
  await openPage(page, url);
  assert.equal((await page.evaluate(() => window.tolv.audio())).volume, 30);
  return page;
}

// One row in a browser context of its own (its own storage): the storage set and read back from
// a page of the origin where no game runs. Returns what failed, or null.
async function runRow(browser, base, row) {
  const context = await browser.createBrowserContext();
  try {
    const home = await context.newPage();
    await home.goto(base + '/no-game-here');
    const stored = row.stored === undefined ? abc : row.stored;
    await home.evaluate((k, v) => localStorage.setItem(k, v), key, stored);
    if (row.fill) await home.evaluate(fillStorage);
    const page = await context.newPage();
    if (row.before) await page.evaluateOnNewDocument(row.before);
    const url = base + '/' + (row.query || '?switches=fs');
    const shown = await row.run(page, url, base, context);
    if (shown) {
      await sleep(100);
      const says = await shown.$eval('#messages', m => m.textContent);
      assert.deepEqual(shown.errors, [], 'uncaught errors');
      await shown.close();
      if (row.says) assert.match(says, row.says);
    }
    const after = await home.evaluate(() => Object.fromEntries(
        Object.keys(localStorage).filter(k => k.startsWith('tolv/') || k.startsWith('test/'))
            .map(k => [k, localStorage.getItem(k)])));
    if (row.same) assert.equal(after[key], stored, 'the stored value as it was');
    if (row.names) assert.deepEqual(namesOf(after[key]).sort(), [...row.names].sort());
    const backups = Object.fromEntries(
        Object.entries(after).filter(([k]) => k.startsWith(key + '.bak')));
    assert.deepEqual(backups, row.backups || {}, 'the backups');
    if (row.run.leaves) assert.equal(after['test/persisted'], 'true', 'kept for the back button');
    return null;
  } catch (e) {
    return e.stack || String(e);
  } finally {
    await context.close();
  }
}

async function main() {
  const {base, browser, close} = await start(site);
  const failures = [];
  try {
    // TOLV_ROWS picks the rows whose description holds it; a few run at once.
    const todo = rows.filter(r => r.what.includes(process.env.TOLV_ROWS || ''));
    const worker = async () => {
      for (let row = todo.shift(); row; row = todo.shift()) {
        const failed = await runRow(browser, base, row);
        console.log((failed ? 'FAILED: ' : 'ok: ') + row.what);
        if (failed) failures.push(row.what + ': ' + failed);
      }
    };
    await Promise.all([worker(), worker(), worker()]);
  } finally {
    await close();
  }
  assert.deepEqual(failures, [], failures.join('\n\n'));
}

main().then(() => console.log('storage test passed'), e => {
  console.error(e.stack || e);
  process.exit(1);
});
