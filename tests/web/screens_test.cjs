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
const {sleep, start, launch, waitFor, shows, waitText, waitRow, pageReady, openPage, slotRow,
       holeRow, holeCol, armsAt, marked, cellPoint, phaseClock} = require('./page_helpers.cjs');

const site = process.argv[2];
const mount = '/games/tolv/';

// A new page of the game in the viewport, the keys left where the page puts them.
const openAt = (browser, url, viewport) => openPage(browser, url, {viewport, focus: false});

const rect = (page, selector) => page.$eval(selector, e => {
  const r = e.getBoundingClientRect();
  return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width,
          height: r.height};
});
const overlap = (a, b) =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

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
  const middle = async selector => {
    const r = await rect(page, selector);
    return [r.left + r.width / 2, r.top + r.height / 2];
  };
  const pad = async key => tapAt(...await middle(`#pad button[data-key="${key}"]`));
  const cell = (col, row) => cellPoint(page, col, row);

  await waitRow(page, 25, 'AnyKey-Continue');
  await pad('Enter');
  await waitText(page, 'Dedicated to everyone');
  await waitRow(page, 25, 'AnyKey-Continue');
  await pad('Enter');
  await waitRow(page, 25, 'Done');

  // The device's keyboard: its button puts the focus in the hidden field; what an on-screen
  // keyboard types there (text with no key behind it) and its Backspace reach the names.
  await tapAt(...await middle('#keyboard'));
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

  // Between tones the audio sleeps. Home's 5 ms tone wakes it, keeping its length on the audio
  // clock, and the audio sleeps again after it; End takes the hand back to slot 1.
  const audio = () => page.evaluate(() => window.tolv.audio());
  await page.waitForFunction(() => window.tolv.audio().state === 'suspended', {timeout: 5000});
  const before = (await audio()).scheduled.length;
  await page.keyboard.press('Home');  // from the device's keyboard, whose field has the focus
  await page.waitForFunction(n => window.tolv.audio().scheduled.length >= n + 2,
                             {timeout: 5000}, before);
  const beep = (await audio()).scheduled.slice(before, before + 2);
  assert.deepEqual(beep.map(t => t[1]), [500, 0], JSON.stringify(beep));
  const length = beep[1][0] - beep[0][0];
  assert.ok(length >= 0.0045 && length < 0.05, `a 5 ms tone lasted ${length * 1000} ms`);
  await page.waitForFunction(() => window.tolv.audio().state === 'suspended', {timeout: 5000});
  await page.keyboard.press('End');
  await waitFor(page, 'slot 1 marked again', s => marked(s, slotRow(1), 6));

  // Tab, the arrows, and a held arrow that repeats.
  await pad('Tab');
  await waitFor(page, 'hole (1, 2) marked', s => marked(s, holeRow(1), holeCol(2)));
  await pad('ArrowDown');
  await waitFor(page, 'hole (2, 2) marked', s => marked(s, holeRow(2), holeCol(2)));
  await pad('ArrowLeft');
  await waitFor(page, 'hole (2, 1) marked', s => marked(s, holeRow(2), holeCol(1)));
  await pad('ArrowUp');
  await waitFor(page, 'hole (1, 1) marked', s => marked(s, holeRow(1), holeCol(1)));
  const [rx, ry] = await middle('#pad button[data-key="ArrowRight"]');
  await page.touchscreen.touchStart(rx, ry);
  await sleep(1000);
  await page.touchscreen.touchEnd();
  await waitFor(page, 'a held arrow moving on by itself',
                s => [4, 5, 6, 7].some(c => marked(s, holeRow(1), holeCol(c))));

  // PgDn and PgUp turn the tolv of the hand, a long press on the board turns it clockwise.
  let s = await waitFor(page, 'slot 1 marked', st => marked(st, slotRow(1), 6));
  const dealt = armsAt(s, slotRow(1), 6);
  const clockwise = a => [a[3], a[0], a[1], a[2]];
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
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
