// The browser's CPU while the game waits at a turn, against a blank page, in the same run of
// headless Chromium: all threads of every process of the browser (from /proc), split
// into the renderers, the audio service and the rest, over a fixed window.
// Usage: node web_idle_cpu.cjs SITE_DIR [SECONDS] [--out=FILE]   (NODE_PATH reaches puppeteer-core)
'use strict';
const fs = require('fs');
const path = require('path');
const {start, sleep, waitRow, waitText, openPage, startGame} =
    require('../tests/web/page_helpers.cjs');

const args = process.argv.slice(2);
const out = (args.find(a => a.startsWith('--out=')) || '').slice(6);
const [site, secondsText = '10'] = args.filter(a => !a.startsWith('--'));
const seconds = Number(secondsText);
const settleMs = 8000;

// The browser's process and all below it, each with its kind.
function processes(root) {
  const children = new Map();
  for (const pid of fs.readdirSync('/proc').filter(p => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const ppid = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1];
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(pid);
    } catch (e) {
      // gone meanwhile
    }
  }
  const all = [];
  const walk = pid => {
    let kind = 'other';
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (cmd.includes('--type=renderer')) kind = 'renderer';
      else if (cmd.includes('audio.mojom.AudioService')) kind = 'audio';
    } catch (e) {
      return;
    }
    all.push({pid, kind});
    for (const c of children.get(pid) || []) walk(c);
  };
  walk(String(root));
  return all;
}
// Time on a CPU of all of a process's threads, in seconds, from the scheduler's nanoseconds
// (the clock ticks of /proc/PID/stat are too coarse for a few seconds of a waiting page).
function cpuSeconds(pid) {
  try {
    let ns = 0;
    for (const t of fs.readdirSync(`/proc/${pid}/task`)) {
      try {
        ns += Number(fs.readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]);
      } catch (e) {
        // a thread gone meanwhile
      }
    }
    return ns / 1e9;
  } catch (e) {
    return null;
  }
}
// % of a core per kind of process over the window; a process must live through all of it.
async function measure(root) {
  const before = processes(root).map(p => ({...p, cpu: cpuSeconds(p.pid)}));
  const start = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  const sums = {renderer: 0, audio: 0, other: 0};
  for (const p of before) {
    const after = cpuSeconds(p.pid);
    if (after !== null && p.cpu !== null) sums[p.kind] += after - p.cpu;
  }
  const pct = {};
  for (const k of Object.keys(sums)) pct[k] = 100 * sums[k] / elapsed;
  pct.all = pct.renderer + pct.audio + pct.other;
  return pct;
}

async function main() {
  if (!site || !fs.existsSync(path.join(site, 'index.html')) || !(seconds > 0)) {
    console.error('usage: web_idle_cpu.cjs SITE_DIR [SECONDS] [--out=FILE]');
    process.exit(2);
  }
  const {base, browser, close} = await start(site);
  const lines = [];
  try {
    const root = browser.process().pid;
    // A blank page of the same server, alone in the browser.
    const blank = await browser.newPage();
    for (const p of await browser.pages()) if (p !== blank) await p.close();
    await blank.goto(base + '/no-game-here');
    await sleep(settleMs);
    const idle = await measure(root);
    // The game, sounds on, played to a human turn by keys, then left waiting for the move.
    const page = await browser.newPage();
    await blank.close();
    await openPage(page, base + '/');
    await startGame(page, 'Zub');
    await waitText(page, 'to start your round #1', 10000);
    await page.keyboard.press('Enter');
    await waitRow(page, 25, 'PgDn-Turn', 10000);
    // Past the page's start: the WebAssembly compiler's second tier works on for some seconds.
    await sleep(settleMs);
    const audio = await page.evaluate(() => window.tolv.audio());
    const turn = await measure(root);
    const f = x => x.toFixed(3);
    lines.push(`web_cpu_blank ${f(idle.renderer + idle.audio)} % of a core, renderer + audio ` +
               `service, blank page, over ${seconds} s (whole browser ${f(idle.all)} %)`);
    lines.push(`web_cpu_turn ${f(turn.renderer + turn.audio)} % of a core, renderer + audio ` +
               `service, waiting turn, sounds on, audio ${audio.state}, over ${seconds} s ` +
               `(renderer ${f(turn.renderer)}, audio ${f(turn.audio)}, whole browser ${f(turn.all)} %)`);
    lines.push(`web_cpu_turn_over_blank ${f(turn.renderer + turn.audio - idle.renderer - idle.audio)} ` +
               '% of a core, waiting turn minus blank page');
  } finally {
    await close();
  }
  for (const l of lines) console.log(l);
  if (out) fs.appendFileSync(out, lines.join('\n') + '\n');
}

main().catch(e => {
  console.error(e.stack || e);
  process.exit(1);
});
