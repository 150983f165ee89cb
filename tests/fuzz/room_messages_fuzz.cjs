// Fuzzes the page's reader of the game server's messages (src/hosts/web/room_messages.js) under
// Node, as libFuzzer does the program's readers: well-formed messages of every type, made from
// random fields, must decode to those fields; mutations of them (bits flipped, bytes set,
// inserted and cut, varints at their limits, messages spliced) must decode or be refused with
// TolvRoomMessageError, never throw anything else; a frame that decodes applies to a frame held
// or to none without a fault. A fault writes its input to the crash prefix and fails.
// Usage: room_messages_fuzz.cjs [--seconds=S] [--seed=N] [--runs=N] [--crashes=PREFIX]
//        room_messages_fuzz.cjs --input=FILE   (one input again, as a crash left it)
'use strict';
const assert = require('assert/strict');
const fs = require('fs');
const {tolvRoomMessages: room, TolvRoomMessageError} =
  require('../../src/hosts/web/room_messages.js');

const args = Object.fromEntries(process.argv.slice(2).map(a => {
  const m = /^--(\w+)=(.*)$/.exec(a);
  if (!m) throw new Error('unknown argument ' + a);
  return [m[1], m[2]];
}));
const seconds = Number(args.seconds || 60);
const runs = args.runs ? Number(args.runs) : Infinity;
let seed = args.seed ? Number(args.seed) >>> 0 : (Date.now() ^ process.pid) >>> 0;
const crashes = args.crashes || 'room_messages-';

// xorshift32: the same inputs for the same seed.
const next = () => {
  seed ^= seed << 13;
  seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  seed >>>= 0;
  return seed;
};
const below = n => next() % n;
const chance = p => next() / 2 ** 32 < p;

function varint(v) {
  const out = [];
  do {
    const low = Number(BigInt(v) % 128n);
    v = BigInt(v) / 128n;
    out.push(v ? low | 0x80 : low);
  } while (v);
  return out;
}
const someNumber = max => (chance(0.2) ? max : chance(0.2) ? 0 : below(max + 1));
const someId = () => (chance(0.1) ? 2n ** 64n - 1n - BigInt(below(4)) : BigInt(below(1000)));
const someText = () => {
  const pool = ['', 'Ann', 'séat', '\u{1F600}', 'x'.repeat(below(60))];
  return pool[below(pool.length)];
};
const text = s => {
  const b = Buffer.from(s, 'utf8');
  return [...varint(b.length), ...b];
};
const value = v => (typeof v === 'bigint' && v <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(v) : v);

// A well-formed message and the fields it must decode to.
function wellFormed() {
  switch (below(7)) {
    case 0: {
      const player = chance(0.5), member = someId(), secret = someText();
      return [[0x81, player ? 1 : 0, ...varint(member), ...text(secret)],
              {type: 'welcome', player, member: value(member), secret}];
    }
    case 1: {
      const f = {type: 'frame', full: chance(0.3), monochrome: chance(0.2),
                 cursorRow: 1 + below(25), cursorCol: 1 + below(80), cursorShape: below(0x10000),
                 border: below(16), pointerVisible: chance(0.5), pointerRow: 1 + below(25),
                 pointerCol: 1 + below(80)};
      const out = [0x82, (f.full ? 1 : 0) | (f.monochrome ? 2 : 0), ...varint(f.cursorRow),
                   ...varint(f.cursorCol), ...varint(f.cursorShape), f.border,
                   f.pointerVisible ? 1 : 0, ...varint(f.pointerRow), ...varint(f.pointerCol)];
      if (f.full) {
        f.cells = Uint8Array.from({length: 4000}, () => below(256));
        out.push(...f.cells);
      } else {
        f.runs = [];
        let at = 0;
        const n = below(12);
        const body = [];
        let edge = false;
        for (let i = 0; i < n && at < 2000; ++i) {
          // Now and then to just short of the last cell, where a run can overrun the screen, and
          // now and then a run that ends a cell or two past it, which must be refused.
          const skip = chance(0.15) ? Math.max(0, 1999 - at - below(40)) :
                                      below(Math.min(300, 2000 - at));
          let length = 1 + below(Math.min(40, 2000 - at - skip));
          if (chance(0.05)) {
            length = 2000 - at - skip + 1 + below(2);
            edge = true;
          }
          const cells = Uint8Array.from({length: length * 2}, () => below(256));
          body.push(...varint(skip), ...varint(length), ...cells);
          f.runs.push({at: at + skip, cells});
          at += skip + length;
        }
        out.push(...varint(f.runs.length), ...body);
        if (edge) return [out, null];
      }
      return [out, f];
    }
    case 2: {
      const hz = someNumber(100000);
      return [[0x83, ...varint(hz)], {type: 'tone', hz}];
    }
    case 3: {
      const m = {type: 'room', owner: someId(), members: [], watchers: someId(), waiting: below(4),
                 seat: below(8)};
      const out = [0x84, ...varint(m.owner)];
      const n = below(9);
      out.push(...varint(n));
      for (let i = 0; i < n; ++i) {
        const p = {id: someId(), name: someText(), seat: below(8), connected: chance(0.5),
                   owner: chance(0.2)};
        out.push(...varint(p.id), ...text(p.name), p.seat,
                 (p.connected ? 1 : 0) | (p.owner ? 2 : 0));
        m.members.push(Object.assign(p, {id: value(p.id)}));
      }
      out.push(...varint(m.watchers), m.waiting, m.seat);
      m.owner = value(m.owner);
      m.watchers = value(m.watchers);
      return [out, m];
    }
    case 4: {
      const stamp = someId();
      return [[0x85, ...varint(stamp)], {type: 'pong', stamp: value(stamp)}];
    }
    case 5: {
      const reason = 1 + below(9), line = someText();
      return [[0x86, reason, ...text(line)], {type: 'bye', reason, line}];
    }
    default:
      return [[0x87], {type: 'restart'}];
  }
}

const edges = [0, 1, 0x7F, 0x80, 0xFF, 25, 26, 80, 81, 15, 16];
function mutate(bytes, other) {
  const b = Array.from(bytes);
  for (let n = 1 + below(4); n > 0; --n) {
    const at = b.length ? below(b.length) : 0;
    switch (below(7)) {
      case 0:
        if (b.length) b[at] ^= 1 << below(8);
        break;
      case 1:
        if (b.length) b[at] = edges[below(edges.length)];
        break;
      case 2:
        b.splice(at, 0, ...Array.from({length: 1 + below(4)}, () => below(256)));
        break;
      case 3:
        b.splice(at, 1 + below(8));
        break;
      case 4:
        b.length = below(b.length + 1);
        break;
      case 5:
        b.splice(at, 0, ...varint(chance(0.5) ? 2n ** BigInt(below(70)) : BigInt(below(5000))));
        break;
      default:
        b.splice(at, b.length, ...other.slice(below(other.length + 1)));
    }
  }
  return Uint8Array.from(b);
}

// True when the input was refused.
function check(input, want) {
  let m;
  try {
    m = room.decode(input);
  } catch (e) {
    if (e instanceof TolvRoomMessageError && !want) return true;
    throw e;
  }
  if (want) assert.deepEqual(m, want);
  if (m.type === 'frame') {
    const held = chance(0.5) ? Uint8Array.from({length: 4000}, () => below(256)) : null;
    try {
      const out = room.apply(held, m);
      assert.equal(out.length, 4000);
    } catch (e) {
      if (!(e instanceof TolvRoomMessageError) || held || m.full) throw e;
    }
  }
  return false;
}

if (args.input) {
  check(new Uint8Array(fs.readFileSync(args.input)), null);
  console.error(`room_messages: ${args.input} reads without a fault`);
  process.exit(0);
}

const end = Date.now() + seconds * 1000;
const startSeed = seed;
let done = 0;
let refused = 0;
let last = [1, 0x87];
while (done < runs && Date.now() < end) {
  const [fields, want] = wellFormed();
  const message = Uint8Array.from([1, ...fields]);
  let input = message;
  let expect = want;
  if (!want || chance(0.8)) {
    if (want) input = mutate(message, last);
    expect = null;
  }
  last = Array.from(message);
  try {
    if (check(input, expect)) ++refused;
  } catch (e) {
    const file = crashes + Buffer.from(input).toString('hex').slice(0, 16) + '.bin';
    fs.writeFileSync(file, input);
    console.error(`room_messages: fault after ${done} inputs (seed ${startSeed}): ` +
                  (e && e.stack ? e.stack : e) + `\ninput: ${file}`);
    process.exit(1);
  }
  ++done;
}
console.error(`stat::number_of_executed_units: ${done}`);
console.error(`stat::refused_units: ${refused}`);
