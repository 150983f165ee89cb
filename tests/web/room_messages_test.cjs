// The page's half of the room protocol (src/hosts/room/PROTOCOL.md, src/hosts/web/
// room_messages.js) under plain Node: the server's messages as they are written down, byte by
// byte, decoded to their fields; every kind of malformed one refused; deltas applied to the
// frame held; and the page's own messages as the server reads them.
'use strict';
const assert = require('assert/strict');
const {tolvRoomMessages: room, TolvRoomMessageError} =
  require('../../src/hosts/web/room_messages.js');

const bytes = (...parts) => Uint8Array.from(parts.flat());
const text = s => [Buffer.byteLength(s), ...Buffer.from(s)];
// flags, cursor 3,5 as a half block (0407h), border 14, pointer 25,80
const head = [0, 3, 5, 0x87, 0x08, 14, 1, 25, 80];
const cells = Array.from({length: 4000}, (_, i) => (i * 7) & 0xFF);

// Each message with the fields it decodes to.
const good = [
  [bytes(1, 0x81, 1, 0xAC, 0x02, text('sé')), {type: 'welcome', player: true, member: 300,
                                               secret: 'sé'}],
  [bytes(1, 0x81, 0, 0, 0), {type: 'welcome', player: false, member: 0, secret: ''}],
  [bytes(1, 0x83, 0xB8, 0x03), {type: 'tone', hz: 440}],
  [bytes(1, 0x83, 0xA0, 0x8D, 0x06), {type: 'tone', hz: 100000}],
  [bytes(1, 0x85, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F), {type: 'pong', stamp: 2 ** 32 - 1}],
  // 64 bits: exact, as a BigInt past what a Number holds.
  [bytes(1, 0x85, ...Array(9).fill(0xFF), 0x01), {type: 'pong', stamp: 2n ** 64n - 1n}],
  [bytes(1, 0x86, 1, text('The game ended.')), {type: 'bye', reason: 1, line: 'The game ended.'}],
  [bytes(1, 0x86, 9, 0), {type: 'bye', reason: 9, line: ''}],
  [bytes(1, 0x87), {type: 'restart'}],
  [bytes(1, 0x84, 7, 2, 7, text('Ann'), 1, 3, 8, 0, 0, 0, 4, 2, 3),
   {type: 'room', owner: 7, watchers: 4, waiting: 2, seat: 3, members: [
     {id: 7, name: 'Ann', seat: 1, connected: true, owner: true},
     {id: 8, name: '', seat: 0, connected: false, owner: false}]}],
  [bytes(1, 0x84, 0, 0, 0, 0, 0), {type: 'room', owner: 0, members: [], watchers: 0, waiting: 0,
                                   seat: 0}],
];
for (const [message, want] of good) {
  const got = room.decode(message);
  assert.deepEqual(got, want, JSON.stringify(Array.from(message)));
}

// Frames: full, monochrome, and deltas whose runs reach the first and the last cell.
const full = room.decode(bytes(1, 0x82, 1 | 2, head.slice(1), cells));
assert.equal(full.full, true);
assert.equal(full.monochrome, true);
assert.deepEqual([full.cursorRow, full.cursorCol, full.cursorShape, full.border,
                  full.pointerVisible, full.pointerRow, full.pointerCol],
                 [3, 5, 0x0407, 14, true, 25, 80]);
const held = room.apply(null, full);
assert.deepEqual(Array.from(held), cells);
const delta = room.decode(bytes(1, 0x82, head, 3, 0, 1, 0x41, 0x07, 9, 2, 0x42, 1, 0x43, 2,
                                0xC3, 0x0F, 1, 0x5A, 0x70));
assert.equal(delta.full, false);
const after = room.apply(held, delta);
const want = Uint8Array.from(cells);
want.set([0x41, 0x07], 0);
want.set([0x42, 1, 0x43, 2], 20);
want.set([0x5A, 0x70], 3998);
assert.deepEqual(after, want);
assert.deepEqual(Array.from(held), cells, 'the frame held is not written over');
assert.deepEqual(room.apply(held, room.decode(bytes(1, 0x82, head, 0))), held);
assert.throws(() => room.apply(null, delta), TolvRoomMessageError);

// Refused: each breaks one rule of the protocol.
const bad = [
  [bytes(2, 0x87), 'another version'],
  [bytes(1), 'no type'],
  [bytes(), 'nothing'],
  [bytes(1, 0x88), 'an unknown type'],
  [bytes(1, 0x01, 0, 0, 0), 'a client\'s message'],
  [bytes(1, 0x87, 0), 'bytes left over'],
  [bytes(1, 0x81, 2, 0, 0), 'an unknown role'],
  [bytes(1, 0x81, 1, 0, 2, 0xC3, 0x28), 'a secret that is no UTF-8'],
  [bytes(1, 0x81, 1, 0, 2, 0xED, 0xA0, 0x80), 'a surrogate in UTF-8'],
  [bytes(1, 0x81, 1, 0, 5, 0x41), 'a text past the end'],
  [bytes(1, 0x83, 0x80), 'a varint cut short'],
  [bytes(1, 0x83, 0xA1, 0x8D, 0x06), 'a tone over 100,000 Hz'],
  [bytes(1, 0x85, ...Array(9).fill(0xFF), 0x02), 'a varint over 64 bits'],
  [bytes(1, 0x85, ...Array(10).fill(0x80), 0), 'a varint of eleven bytes'],
  [bytes(1, 0x86, 0, 0), 'a reason 0'],
  [bytes(1, 0x86, 10, 0), 'an unknown reason'],
  [bytes(1, 0x84, 0, 1, 7, 0, 8, 1, 0, 0, 0), 'a seat 8'],
  [bytes(1, 0x84, 0, 1, 7, 0, 1, 4, 0, 0, 0), 'unknown member flags'],
  [bytes(1, 0x84, 0, 0, 0, 4, 0), 'an unknown kind of wait'],
  [bytes(1, 0x84, 0, 0, 0, 2, 8), 'a seat waited for of 8'],
  [bytes(1, 0x84, 0, 0x81, 0x10), 'more members than a message holds'],
  [bytes(1, 0x82, 4, head.slice(1), 0), 'unknown frame flags'],
  [bytes(1, 0x82, 0, 0, 5, 1, 14, 1, 25, 80, 0), 'a cursor row 0'],
  [bytes(1, 0x82, 0, 3, 81, 1, 14, 1, 25, 80, 0), 'a cursor column 81'],
  [bytes(1, 0x82, 0, 3, 5, 0x80, 0x80, 0x04, 14, 1, 25, 80, 0), 'a cursor word past 16 bits'],
  [bytes(1, 0x82, 0, 3, 5, 1, 16, 1, 25, 80, 0), 'a border colour 16'],
  [bytes(1, 0x82, 0, 3, 5, 1, 14, 1, 26, 80, 0), 'a pointer row 26'],
  [bytes(1, 0x82, 1, head.slice(1), cells.slice(1)), 'a full frame a byte short'],
  [bytes(1, 0x82, 1, head.slice(1), cells, 0), 'a full frame a byte long'],
  [bytes(1, 0x82, head, 1, 0, 0), 'a run of no cells'],
  [bytes(1, 0x82, head, 1, 0xD0, 0x0F, 1, 0, 0), 'a run past the last cell'],
  [bytes(1, 0x82, head, 2, 0, 1, 0, 0, 0xCF, 0x0F, 1, 0, 0), 'a second run past the last cell'],
  [bytes(1, 0x82, head, 1, 0, 2, 0x41, 7), 'a run cut short'],
  [bytes(1, 0x82, head, 0xD1, 0x0F), 'more runs than cells'],
  [new Uint8Array(8193).fill(1), 'over 8 KiB'],
];
for (const [message, why] of bad) {
  assert.throws(() => room.decode(message), TolvRoomMessageError, why);
}

// What the page sends, as the protocol has it.
assert.deepEqual(Array.from(room.hello('T0k', 'sé', 'page')),
                 [1, 0x01, ...text('T0k'), ...text('sé'), ...text('page')]);
assert.deepEqual(Array.from(room.key(0, 72)), [1, 0x02, 0, 72]);
assert.deepEqual(Array.from(room.mouse(80, 25, 5)), [1, 0x03, 80, 25, 5]);
assert.deepEqual(Array.from(room.ping(300)), [1, 0x04, 0xAC, 0x02]);
// A HELLO that would pass 512 bytes is never sent.
assert.throws(() => room.hello('T'.repeat(22), 'x'.repeat(500), 'page'), TolvRoomMessageError);
console.log("room messages: ok");
