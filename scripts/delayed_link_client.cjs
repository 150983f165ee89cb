#!/usr/bin/env node
// A room's player over a slow link (run by scripts/delayed_link): it measures the round trip
// with PING, then plays the titles, its name, and one turn of the fast game, timing each key from
// its sending to the first frame after it. Prints the figures; exits 1 if the turn was not played.
// Usage: delayed_link_client.cjs PLAY_LINK   (NODE_PATH must reach the ws package)
'use strict';
const WebSocket = require('ws');
const {tolvRoomMessages: room} = require('../src/hosts/web/room_messages.js');

const link = process.argv[2];
const [, base, token] = /^(http:\/\/[^#]+?)\/?#play-([A-Za-z0-9_-]{22})$/.exec(link || '') || [];
if (!token) {
  console.error('usage: delayed_link_client.cjs http://HOST:PORT/#play-TOKEN');
  process.exit(2);
}

let cells = null, state = null, frames = 0, pong = null;
const waiters = new Set();
const changed = () => {
  for (const w of waiters) w();
};
const ws = new WebSocket(base.replace(/^http/, 'ws') + '/ws');
ws.binaryType = 'nodebuffer';
ws.on('message', data => {
  const m = room.decode(new Uint8Array(data));
  if (m.type === 'frame') {
    cells = room.apply(cells, m);
    ++frames;
  } else if (m.type === 'room') {
    state = m;
  } else if (m.type === 'pong') {
    pong = m.stamp;
  } else if (m.type === 'bye') {
    console.error('bye: ' + m.line);
    process.exit(1);
  }
  changed();
});

const text = () => {
  let s = '';
  for (let i = 0; cells && i < 2000; ++i) {
    const c = cells[i * 2];
    s += c >= 32 && c < 127 ? String.fromCharCode(c) : ' ';
    if (i % 80 === 79) s += '\n';
  }
  return s;
};
// Resolves once test() holds, false after ms.
const until = (test, ms) => new Promise(resolve => {
  if (test()) return resolve(true);
  const w = () => {
    if (!test()) return;
    waiters.delete(w);
    clearTimeout(timer);
    resolve(true);
  };
  const timer = setTimeout(() => {
    waiters.delete(w);
    resolve(false);
  }, ms);
  waiters.add(w);
});
const fail = what => {
  console.error(`delayed link: ${what}\n${text()}`);
  process.exit(1);
};

const samples = [];
// One key; its time to the next frame is a sample when a frame comes.
async function key(ch, scan) {
  const before = frames, sent = process.hrtime.bigint();
  ws.send(room.key(ch, scan));
  if (await until(() => frames > before, 3000)) {
    samples.push(Number(process.hrtime.bigint() - sent) / 1e6);
    return true;
  }
  return false;
}
// Presses a key until the screen shows what it leads to (keys count only once the game waits).
async function pressUntil(ch, scan, shows) {
  for (let i = 0; i < 40 && !text().includes(shows); ++i) {
    await key(ch, scan);
    await until(() => text().includes(shows), 1000);
  }
  if (!text().includes(shows)) fail(`no ${JSON.stringify(shows)}`);
}
const kEnter = [13, 0x1C], kSpace = [32, 0x39], kTab = [9, 0x0F], kF3 = [0, 0x3D];
const percentile = (xs, p) => xs[Math.min(xs.length - 1, Math.floor(p * xs.length))];

ws.on('open', async () => {
  ws.send(room.hello(token, '', 'terminal'));
  if (!(await until(() => cells && state, 10000))) fail('no frame');
  const rtts = [];
  for (let stamp = 1; stamp <= 20; ++stamp) {
    const sent = process.hrtime.bigint();
    ws.send(room.ping(stamp));
    if (!(await until(() => pong === stamp, 5000))) fail('no PONG');
    rtts.push(Number(process.hrtime.bigint() - sent) / 1e6);
  }

  if (!(await until(() => text().includes('AnyKey-Continue'), 20000))) fail('no titles');
  await pressUntil(...kSpace, 'Dedicated to everyone');
  await pressUntil(...kSpace, 'Player Names');
  await key(...kF3);
  for (const c of 'Dee') await key(c.charCodeAt(0), 0);
  if (!(await until(() => text().includes('1:Dee'), 5000))) fail('the name did not show');
  await pressUntil(...kEnter, '2:');
  await pressUntil(...kEnter, 'Play against the PC?');
  await key('n'.charCodeAt(0), 0);
  // The prompts before the turn, then the turn: a tolv into the next empty hole, and the turn
  // ended.
  for (let i = 0; i < 20 && !(state.waiting === 2 && text().includes('PgDn-Turn')); ++i) {
    await key(...kEnter);
    await until(() => state.waiting === 2 && text().includes('PgDn-Turn'), 1000);
  }
  if (!text().includes('PgDn-Turn')) fail('no turn');
  for (let i = 0; i < 10 && !text().includes('End your turn?'); ++i) {
    await key(...kTab);
    await key(...kEnter);
  }
  if (!text().includes('End your turn?')) fail('the turn did not come to its end');
  const beforeEnd = text();
  await key('y'.charCodeAt(0), 0);
  if (!(await until(() => text() !== beforeEnd && !text().includes('End your turn?'), 5000))) {
    fail('the turn did not end');
  }

  rtts.sort((a, b) => a - b);
  samples.sort((a, b) => a - b);
  const f = x => x.toFixed(1);
  console.log(`delayed link: PING round trip median ${f(percentile(rtts, 0.5))} ms, ` +
              `min ${f(rtts[0])}, max ${f(rtts[rtts.length - 1])} (${rtts.length})`);
  console.log(`delayed link: key to frame median ${f(percentile(samples, 0.5))} ms, ` +
              `p90 ${f(percentile(samples, 0.9))}, min ${f(samples[0])}, ` +
              `max ${f(samples[samples.length - 1])} (${samples.length} keys)`);
  console.log('delayed link: a turn played');
  ws.close();
  process.exit(0);
});
ws.on('error', e => fail(String(e)));
