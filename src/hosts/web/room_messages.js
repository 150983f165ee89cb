// The page's half of the room protocol (src/hosts/room/PROTOCOL.md): the messages it sends the
// game server, and a decoder of the server's that takes one whole message and refuses anything
// that is not exactly one well-formed message. Plain functions, shared by the page and its tests
// and fuzzing under Node.

const tolvRoomVersion = 1;
const tolvRoomMaxClientMessage = 512;
const tolvRoomMaxServerMessage = 8192;
const tolvRoomCells = 80 * 25;

// What the decoder throws for a message that is not one; anything else thrown is a fault.
class TolvRoomMessageError extends Error {}

const tolvRoomMessages = (function () {
  'use strict';
  const cells = tolvRoomCells;
  const utf8 = new TextEncoder();
  const strictUtf8 = new TextDecoder('utf-8', {fatal: true});
  const fail = what => {
    throw new TolvRoomMessageError(what);
  };

  function writer(type) {
    const out = [tolvRoomVersion, type];
    const w = {
      byte(b) {
        out.push(b & 0xFF);
        return w;
      },
      varint(v) {
        do {
          const low = v % 128;
          v = Math.floor(v / 128);
          out.push(v ? low | 0x80 : low);
        } while (v);
        return w;
      },
      text(s) {
        const bytes = utf8.encode(s);
        w.varint(bytes.length);
        for (const b of bytes) out.push(b);
        return w;
      },
      take() {
        if (out.length > tolvRoomMaxClientMessage) fail('the message is too long');
        return Uint8Array.from(out);
      },
    };
    return w;
  }

  const hello = (token, secret, kind) =>
    writer(0x01).text(token).text(secret).text(kind).take();
  const key = (ch, scan) => writer(0x02).byte(ch).byte(scan).take();
  const mouse = (col, row, buttons) =>
    writer(0x03).varint(col).varint(row).varint(buttons & 7).take();
  const ping = stamp => writer(0x04).varint(stamp).take();

  function reader(bytes) {
    let at = 0;
    const r = {
      byte() {
        if (at >= bytes.length) fail('the message ends early');
        return bytes[at++];
      },
      // LEB128 of at most 64 bits: a Number while it is exact, else a BigInt, so that equal
      // values always decode to equal values.
      varint(max = Infinity) {
        let v = 0, big = null;
        for (let shift = 0; shift < 64; shift += 7) {
          const b = r.byte();
          const bits = b & 0x7F;
          if (shift === 63 && bits > 1) break;
          if (big === null && shift + 7 <= 53) {
            v += bits * 2 ** shift;
          } else {
            if (big === null) big = BigInt(v);
            big |= BigInt(bits) << BigInt(shift);
          }
          if (!(b & 0x80)) {
            if (big !== null && big <= BigInt(Number.MAX_SAFE_INTEGER)) v = Number(big), big = null;
            const value = big === null ? v : big;
            if (value > max) fail('a number is out of range');
            return value;
          }
        }
        return fail('a number is too long');
      },
      number(min, max) {
        const v = r.varint(max);
        if (v < min) fail('a number is out of range');
        return v;
      },
      flag() {
        const b = r.byte();
        if (b > 1) fail('a flag is neither 0 nor 1');
        return b === 1;
      },
      text() {
        const n = r.varint(tolvRoomMaxServerMessage);
        const slice = r.bytes(n);
        try {
          return strictUtf8.decode(slice);
        } catch (e) {
          return fail('a text is not UTF-8');
        }
      },
      bytes(n) {
        if (bytes.length - at < n) fail('the message ends early');
        const slice = bytes.subarray(at, at + n);
        at += n;
        return slice;
      },
      done() {
        if (at !== bytes.length) fail('bytes are left over');
      },
    };
    return r;
  }

  function frame(r) {
    const flags = r.byte();
    if (flags & ~3) fail('unknown frame flags');
    const f = {type: 'frame', full: (flags & 1) !== 0, monochrome: (flags & 2) !== 0};
    f.cursorRow = r.number(1, 25);
    f.cursorCol = r.number(1, 80);
    f.cursorShape = r.number(0, 0xFFFF);  // the BIOS cursor word; bit 13 hides it
    f.border = r.byte();
    if (f.border > 15) fail('a border colour is out of range');
    f.pointerVisible = r.flag();
    f.pointerRow = r.number(1, 25);
    f.pointerCol = r.number(1, 80);
    if (f.full) {
      f.cells = r.bytes(cells * 2);
    } else {
      // Runs of changed cells, each after the last one's end.
      const n = r.number(0, cells);
      f.runs = [];
      let at = 0;
      for (let i = 0; i < n; ++i) {
        at += r.number(0, cells - at);
        const length = r.number(1, cells - at);
        f.runs.push({at, cells: r.bytes(length * 2)});
        at += length;
      }
    }
    return f;
  }

  const kByeReasons = 9;

  // One message from the server: {type: 'welcome' | 'frame' | 'tone' | 'room' | 'pong' | 'bye' |
  // 'restart', ...its fields}; a TolvRoomMessageError for anything else.
  function decode(bytes) {
    if (bytes.length > tolvRoomMaxServerMessage) fail('the message is too long');
    const r = reader(bytes);
    if (r.byte() !== tolvRoomVersion) fail('another version of the protocol');
    let m;
    switch (r.byte()) {
      case 0x81: {
        const role = r.byte();
        if (role > 1) fail('an unknown role');
        m = {type: 'welcome', player: role === 1, member: r.varint(), secret: r.text()};
        break;
      }
      case 0x82:
        m = frame(r);
        break;
      case 0x83:
        m = {type: 'tone', hz: r.varint(100000)};
        break;
      case 0x84: {
        m = {type: 'room', owner: r.varint(), members: []};
        const n = r.varint(tolvRoomMaxServerMessage / 4);
        for (let i = 0; i < n; ++i) {
          const member = {id: r.varint(), name: r.text(), seat: r.number(0, 7)};
          const flags = r.byte();
          if (flags > 3) fail('unknown member flags');
          member.connected = (flags & 1) !== 0;
          member.owner = (flags & 2) !== 0;
          m.members.push(member);
        }
        m.watchers = r.varint();
        m.waiting = r.byte();
        if (m.waiting > 3) fail('an unknown kind of wait');
        m.seat = r.number(0, 7);
        break;
      }
      case 0x85:
        m = {type: 'pong', stamp: r.varint()};
        break;
      case 0x86: {
        const reason = r.byte();
        if (reason < 1 || reason > kByeReasons) fail('an unknown reason');
        m = {type: 'bye', reason, line: r.text()};
        break;
      }
      case 0x87:
        m = {type: 'restart'};
        break;
      default:
        fail('an unknown type of message');
    }
    r.done();
    return m;
  }

  // The cells a FRAME leaves: its own when full, else the held ones (80 x 25 pairs) with its runs
  // written over them. A delta needs cells held.
  function apply(held, f) {
    if (f.full) return Uint8Array.from(f.cells);
    if (!held) fail('a delta frame with no frame held');
    const out = Uint8Array.from(held);
    for (const run of f.runs) out.set(run.cells, run.at * 2);
    return out;
  }

  return {hello, key, mouse, ping, decode, apply};
})();

if (typeof module !== 'undefined' && module.exports) {
  module.exports = {tolvRoomMessages, TolvRoomMessageError, tolvRoomVersion, tolvRoomCells,
                    tolvRoomMaxClientMessage, tolvRoomMaxServerMessage};
}
