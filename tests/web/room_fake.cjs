// A stand-in for the game server for the page's online tests: the site, POST and OPTIONS of
// /rooms, /rooms/journal and the room protocol over a real WebSocket at /ws, on 127.0.0.1. What
// it sends is written here from the protocol, not with the page's own encoder, so that a fault
// the two shared would still show. The test says what each client is sent.
'use strict';
const http = require('http');
const {WebSocketServer} = require('ws');
const {siteHandler} = require('../../scripts/web_server.cjs');

function varint(v) {
  const out = [];
  do {
    const low = v % 128;
    v = Math.floor(v / 128);
    out.push(v ? low | 0x80 : low);
  } while (v);
  return out;
}
const text = s => {
  const bytes = Buffer.from(s, 'utf8');
  return [...varint(bytes.length), ...bytes];
};
const message = (type, ...fields) => Buffer.from([1, type, ...fields.flat(2)]);

// The server's messages. A screen is {cells (4,000 bytes), cursor: [row, col, BIOS word], border,
// pointer: [row, col, visible], monochrome}.
function frameHead(s, full) {
  const [cr, cc, cv] = s.cursor || [1, 1, 0x2000];
  const [pr, pc, pv] = s.pointer || [1, 1, 0];
  return [(full ? 1 : 0) | (s.monochrome ? 2 : 0), ...varint(cr), ...varint(cc), ...varint(cv),
          s.border || 0, pv ? 1 : 0, ...varint(pr), ...varint(pc)];
}
const send = {
  welcome: (player, member, secret) => message(0x81, player ? 1 : 0, varint(member), text(secret)),
  full: s => message(0x82, frameHead(s, true), [...s.cells]),
  // runs: [[first cell, bytes of (character, attribute) pairs]], in order.
  delta(s, runs) {
    const body = [...varint(runs.length)];
    let at = 0;
    for (const [first, bytes] of runs) {
      body.push(...varint(first - at), ...varint(bytes.length / 2), ...bytes);
      at = first + bytes.length / 2;
    }
    return message(0x82, frameHead(s, false), body);
  },
  tone: hz => message(0x83, varint(hz)),
  // members: [{id, name, seat, connected, owner}]
  room: ({owner, members, watchers, waiting, seat}) =>
    message(0x84, varint(owner), varint(members.length),
            members.map(m => [...varint(m.id), ...text(m.name), ...varint(m.seat),
                              (m.connected ? 1 : 0) | (m.owner ? 2 : 0)]),
            varint(watchers), waiting, varint(seat)),
  pong: stamp => message(0x85, varint(stamp)),
  bye: (reason, line) => message(0x86, reason, text(line)),
  restart: () => message(0x87),
};

// A client's message as {type, ...fields}; null for what is none.
function readClient(buffer) {
  const b = [...buffer];
  let at = 2;
  const num = () => {
    let v = 0;
    for (let shift = 0; at < b.length; shift += 7) {
      const x = b[at++];
      v += (x & 0x7F) * 2 ** shift;
      if (!(x & 0x80)) return v;
    }
    throw new Error('a varint ends early');
  };
  const str = () => {
    const n = num();
    const s = Buffer.from(b.slice(at, at + n)).toString('utf8');
    at += n;
    return s;
  };
  if (b[0] !== 1) return null;
  switch (b[1]) {
    case 0x01:
      return {type: 'hello', token: str(), secret: str(), kind: str()};
    case 0x02:
      return {type: 'key', ch: b[2], scan: b[3]};
    case 0x03:
      return {type: 'mouse', col: num(), row: num(), buttons: num()};
    case 0x04:
      return {type: 'ping', stamp: num()};
    default:
      return null;
  }
}

// A screen of text: rows of up to 80 characters (code page 437 below 128 only) in `attr`.
function screenOf(rows, attr = 0x07, extra = {}) {
  const cells = Buffer.alloc(4000);
  for (let i = 0; i < 2000; ++i) {
    const ch = (rows[Math.floor(i / 80)] || '')[i % 80];
    cells[i * 2] = ch ? ch.charCodeAt(0) : 0x20;
    cells[i * 2 + 1] = attr;
  }
  return Object.assign({cells}, extra);
}

// Starts the stand-in: `tokens` are the room's {play, watch}; `journal` the bytes its recording
// answers. Every client is {hello, received, send(bytes), drop(), closed}, answering each PING
// unless `deaf` is set; `nextClient()` waits for the next one's HELLO.
async function startFake(site, {tokens, journal = Buffer.from('journal'), ownerSecret}) {
  // journalRefusal: the line the journal's address refuses with while it is set.
  const fake = {journalRefusal: null};
  const requests = [];
  const site_ = siteHandler(site, '/');
  const clients = [];
  const waiting = [];
  let base = '';
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    requests.push({method: req.method, url: req.url, headers: req.headers});
    if (url.pathname === '/rooms' && req.method === 'OPTIONS') {
      res.writeHead(204, {Allow: 'POST, OPTIONS'}).end();
    } else if (url.pathname === '/rooms' && req.method === 'POST') {
      res.writeHead(200, {'Content-Type': 'application/json'}).end(JSON.stringify({
        play: `${base}/#play-${tokens.play}`, watch: `${base}/#watch-${tokens.watch}`,
        secret: ownerSecret}));
    } else if (url.pathname === '/rooms/journal') {
      const token = req.headers['x-tolv-token'];
      if (fake.journalRefusal) {
        res.writeHead(404, {'Content-Type': 'text/plain'}).end(fake.journalRefusal + '\n');
      } else if (req.method === 'GET' && (token === tokens.play || token === tokens.watch)) {
        res.writeHead(200, {'Content-Type': 'application/octet-stream'}).end(journal);
      } else {
        res.writeHead(404).end();
      }
    } else {
      site_(req, res);
    }
  });
  const wss = new WebSocketServer({noServer: true});
  server.on('upgrade', (req, socket, head) => {
    if (new URL(req.url, 'http://localhost').pathname !== '/ws') {
      socket.destroy();
      return;
    }
    wss.handleUpgrade(req, socket, head, ws => {
      const client = {hello: null, received: [], closed: false, ws,
                      send: bytes => ws.send(bytes), drop: () => ws.terminate()};
      ws.on('message', (data, binary) => {
        const m = binary ? readClient(data) : null;
        if (!client.hello) {
          client.hello = m;
          clients.push(client);
          const w = waiting.shift();
          if (w) w(client);
        } else {
          client.received.push(m);
          if (m && m.type === 'ping' && !client.deaf) ws.send(send.pong(m.stamp));
        }
      });
      ws.on('close', () => {
        client.closed = true;
      });
    });
  });
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  let taken = 0;
  // The clients whose HELLO came after the last one taken; waits for one if there is none.
  const nextClient = (timeoutMs = 10000) => {
    if (taken < clients.length) return Promise.resolve(clients[taken++]);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no client came')), timeoutMs);
      waiting.push(c => {
        clearTimeout(timer);
        ++taken;
        resolve(c);
      });
    });
  };
  const close = () => {
    for (const c of wss.clients) c.terminate();
    server.close();
  };
  Object.assign(fake, {base, requests, clients, nextClient, close});
  return fake;
}

module.exports = {startFake, send, screenOf, readClient};
