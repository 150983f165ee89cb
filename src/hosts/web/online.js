// The page as a client of a game server's room, opened by a play link (BASE/#play-TOKEN) or a
// watch link (BASE/#watch-TOKEN): no game runs here; the room's frames are drawn by the web host
// as the game's are, its tones sound through the page's speaker, and the player's keys, clicks
// and pad presses go to the room. Beside the screen: who is in the room, whose input the game
// waits for, how many watch, and the connection. A lost connection is tried again by itself,
// and the secret the room gave (kept in the page's storage, per room and tab) gets the seat
// back. On a page served by a game server, "Play online" makes a room. The messages are
// room_messages.js's.
(function () {
  'use strict';
  const el = id => document.getElementById(id);
  const pageEl = el('page');
  const roomEl = el('room');
  const stateEl = el('room-state');
  const lineEl = el('room-line');
  const membersEl = el('room-members');
  const watchersEl = el('room-watchers');
  const waitingEl = el('room-waiting');
  const linksEl = el('room-links');
  const playOnline = el('play-online');
  const messages = tolvRoomMessages;

  // BASE/: the site, BASE/rooms and BASE/ws. The token is in the fragment only, so no request
  // line or log ever holds it.
  const base = new URL('.', location.href);
  const roomsUrl = new URL('rooms', base);
  const wsUrl = new URL('ws', base);
  wsUrl.protocol = base.protocol === 'https:' ? 'wss:' : 'ws:';
  const linkOf = hash => {
    const m = /^#(play|watch)-(.*)$/.exec(hash);
    return m ? {play: m[1] === 'play', token: m[2], valid: /^[A-Za-z0-9_-]{22}$/.test(m[2])} : null;
  };
  const link = linkOf(location.hash);
  // Another room's link typed over this one's, or a room's link over the local game's.
  addEventListener('hashchange', () => {
    if (link || linkOf(location.hash)) location.reload();
  });

  // What the page keeps of a room, under 'tolv/room/TOKEN': the secret that makes its holder
  // the same person again, and for the room's maker its two links. Each tab is a person of its
  // own (its session's storage, which a reload keeps); the browser's local storage keeps the
  // person of the tab that last held the room's Web Lock, for the link opened again later, and
  // a tab takes that one only when no other tab of the browser is it, so that a second tab on
  // the same link never throws the first out. Rooms not visited for a month are forgotten.
  const keyPrefix = 'tolv/room/';
  const keptDays = 30;
  const storage = name => {
    try {
      const s = window[name];
      s.getItem(keyPrefix);
      return s;
    } catch (e) {
      return null;  // the secret lasts as long as the page
    }
  };
  const local = storage('localStorage'), session = storage('sessionStorage');
  try {
    for (let i = local ? local.length - 1 : -1; i >= 0; --i) {
      const key = local.key(i);
      if (!key || !key.startsWith(keyPrefix)) continue;
      let at = 0;
      try {
        at = JSON.parse(local.getItem(key)).at || 0;
      } catch (e) {
        // not ours to read: forgotten
      }
      if (Date.now() - at > keptDays * 86400000) local.removeItem(key);
    }
  } catch (e) {
    // left for the next page
  }
  function recall(store, token) {
    try {
      const entry = store && JSON.parse(store.getItem(keyPrefix + token));
      return entry && typeof entry === 'object' ? entry : {};
    } catch (e) {
      return {};
    }
  }
  function keep(store, token, entry) {
    try {
      const stamped = Object.assign({}, entry, {at: Date.now()});
      if (store) store.setItem(keyPrefix + token, JSON.stringify(stamped));
    } catch (e) {
      // a full storage: kept for this page only
    }
  }
  function forget(token) {
    for (const store of [local, session]) {
      try {
        if (store) store.removeItem(keyPrefix + token);
      } catch (e) {
        // nothing to forget
      }
    }
  }
  // Whether this tab is the browser's person of the room: it holds the room's lock from then on.
  function takeRoom(token) {
    if (!navigator.locks) return Promise.resolve(false);
    return new Promise(resolve => {
      navigator.locks.request(keyPrefix + token, {ifAvailable: true}, held => {
        resolve(!!held);
        return held ? new Promise(() => {}) : undefined;
      }).catch(() => resolve(false));
    });
  }

  // What the server said when it refused: its own line ({"error": ...} or plain text), else the
  // status.
  async function refusal(r) {
    const type = r.headers.get('Content-Type') || '';
    let said = '';
    try {
      if (type.startsWith('application/json')) said = String((await r.json()).error || '');
      else if (type.startsWith('text/plain')) said = await r.text();
    } catch (e) {
      said = '';
    }
    said = said.trim().slice(0, 200);
    return said || r.status + ' ' + r.statusText;
  }

  const refit = () => dispatchEvent(new Event('resize'));
  const status = text => Module.tolvJournal.status(text);

  if (!link) {
    offerRooms();
    return;
  }

  // A room's page: the game's program stays unstarted, and the recordings' buttons are the
  // room's.
  Module.noInitialRun = true;
  pageEl.classList.add('online');
  roomEl.hidden = false;
  if (typeof ResizeObserver !== 'undefined') new ResizeObserver(refit).observe(roomEl);
  const token = link.token;
  let me = recall(session, token);  // this tab's person: {secret, play, watch}
  let browsersOwn = false;  // this tab is the browser's person of the room

  let ws = null;
  let welcomed = false;
  let player = false;
  let member = null;
  let cells = null;  // the frame held: the last one this connection was sent
  let room = null;
  let final = false;
  let state = '';
  let rtt = null;
  let tries = 0;
  let welcomedAt = 0;
  let retryTimer = null;
  let heartbeat = null;
  let unanswered = null;  // when the first ping that nothing came after went out
  let drawTimer = null;
  let restarts = 0;  // for the tests
  let cellBuffer = 0;
  const shown = {};  // the panel's texts as last set

  // The connection's state, as the panel's first line says it.
  const kConnecting = 'Connecting...';
  const kReconnecting = 'Reconnecting...';
  const kRestarting = 'The room\'s game is starting again...';
  // A ping every few seconds keeps the connection's state true: one that has answered nothing
  // for this long since a ping went out is taken for lost. (A hidden page's timers may be
  // slowed to one a minute, so the wait counts from the ping, not from what came last.)
  const kPingEveryMs = 5000;
  const kSilentMs = 20000;
  const kRetryFirstMs = 250;
  const kRetryMostMs = 10000;
  // A connection that lasted this long starts the next tries from the first wait again.
  const kSteadyMs = 10000;

  function setText(node, text) {
    if (shown[node.id] === text) return;
    shown[node.id] = text;
    node.textContent = text;
  }
  function showState(text) {
    state = text;
    const latency = text.startsWith('Connected') && rtt !== null ? ` (${rtt} ms)` : '';
    setText(stateEl, text + latency);
  }

  const connectedAs = () => (player ? 'Connected as a player' : 'Connected as a watcher');

  function send(bytes) {
    if (ws && welcomed && ws.readyState === WebSocket.OPEN) ws.send(bytes);
  }

  function connect() {
    retryTimer = null;
    welcomed = false;
    cells = null;
    const socket = new WebSocket(wsUrl);
    socket.binaryType = 'arraybuffer';
    ws = socket;
    socket.onopen = () => {
      if (socket !== ws) return;
      unanswered = null;
      // A kept secret that cannot be one (the storage's value changed by hand) is left out.
      const secret = me.secret;
      let hello;
      try {
        hello = messages.hello(token, typeof secret === 'string' ? secret : '', 'page');
      } catch (e) {
        hello = messages.hello(token, '', 'page');
      }
      socket.send(hello);
      heartbeat = setInterval(beat, kPingEveryMs);
    };
    socket.onmessage = e => {
      if (socket !== ws) return;
      unanswered = null;
      let m;
      try {
        if (!(e.data instanceof ArrayBuffer)) throw new TolvRoomMessageError('a text message');
        m = messages.decode(new Uint8Array(e.data));
        take(m);
      } catch (err) {
        if (!(err instanceof TolvRoomMessageError)) throw err;
        // The server spoke nonsense: a new connection starts from a whole frame.
        console.log('tolv: the game server sent a malformed message (' + err.message + ')');
        drop();
      }
    };
    socket.onclose = () => {
      if (socket === ws) lost();
    };
  }

  function beat() {
    const now = performance.now();
    if (unanswered !== null && now - unanswered > kSilentMs) {
      drop();
      return;
    }
    if (unanswered === null) unanswered = now;
    send(messages.ping(Math.floor(now)));
  }

  // Lets the connection go at once (its close may take long on a dead network).
  function drop() {
    const socket = ws;
    ws = null;
    if (socket) {
      socket.onopen = socket.onmessage = socket.onclose = null;
      socket.close();
    }
    lost();
  }

  function lost() {
    ws = null;
    welcomed = false;
    if (heartbeat !== null) clearInterval(heartbeat);
    heartbeat = null;
    Module.tolvPage.tone(0);
    if (final) return;
    if (welcomedAt && performance.now() - welcomedAt > kSteadyMs) tries = 0;
    welcomedAt = 0;
    showState(kReconnecting);
    // Backoff with jitter, so that the clients of a restarted server do not all come at once.
    const most = Math.min(kRetryMostMs, kRetryFirstMs * 2 ** tries);
    ++tries;
    retryTimer = setTimeout(connect, most / 2 + Math.random() * most / 2);
  }
  // Back on the network, or shown again: no need to wait out the backoff.
  const retryNow = () => {
    if (retryTimer === null) return;
    clearTimeout(retryTimer);
    connect();
  };
  addEventListener('online', retryNow);

  // A page left closes its connection, so that the room sees the player go at once; a page
  // kept for the back button joins again when it comes back.
  addEventListener('pagehide', e => {
    if (!e.persisted || !ws) return;
    const socket = ws;
    ws = null;
    socket.onopen = socket.onmessage = socket.onclose = null;
    socket.close();
    lost();
  });
  addEventListener('pageshow', e => {
    if (e.persisted) retryNow();
  });

  // Whether the seat or wait named is this client's.
  const mine = m => member !== null && m.id === member;

  function take(m) {
    switch (m.type) {
      case 'welcome':
        welcomed = true;
        welcomedAt = performance.now();
        player = m.player;
        member = m.member;
        if (m.secret) {
          me = Object.assign({}, me, {secret: m.secret});
          keep(session, token, me);
          if (browsersOwn) keep(local, token, me);
        }
        setText(lineEl, '');
        showState(connectedAs());
        beat();  // the connection's delay, at once
        break;
      case 'frame':
        cells = messages.apply(cells, m);
        draw(m);
        if (state === kRestarting) showState(connectedAs());
        break;
      case 'tone':
        Module.tolvPage.tone(m.hz);
        break;
      case 'room':
        room = m;
        showRoom();
        break;
      case 'pong': {
        const ms = typeof m.stamp === 'number' ? Math.floor(performance.now()) - m.stamp : -1;
        if (ms >= 0 && ms < 600000) {
          rtt = ms;
          showState(state);
        }
        break;
      }
      case 'bye':
        bye(m);
        break;
      case 'restart':
        ++restarts;
        showState(kRestarting);
        break;
    }
  }

  // The reasons after which coming back is of use: the server stopping (it keeps the room), and
  // a client that read too slowly. After the others the line is all there is.
  const kComeBack = new Set([4, 6]);
  function bye(m) {
    setText(lineEl, m.line);
    if (kComeBack.has(m.reason)) return;  // the close follows, and then the next try
    final = true;
    // The room is gone: nothing of it is worth keeping.
    if (m.reason === 1 || m.reason === 2) forget(token);
    showState('Disconnected');
  }

  function draw(f) {
    if (!cellBuffer) cellBuffer = _malloc(tolvRoomCells * 2);
    HEAPU8.set(cells, cellBuffer);
    schedule(Module._tolv_web_view_frame(cellBuffer, f.cursorRow, f.cursorCol,
                                         f.cursorShape, f.border, f.monochrome ? 1 : 0,
                                         f.pointerVisible ? 1 : 0, f.pointerRow, f.pointerCol));
  }
  // The blink, the cursor and a change held back by the drawing's pace need no frame.
  function schedule(ms) {
    if (drawTimer !== null) clearTimeout(drawTimer);
    drawTimer = ms < 0 ? null : setTimeout(() => schedule(Module._tolv_web_view_redraw()), ms);
  }

  function showRoom() {
    const lines = room.members.map(m => {
      const tags = [];
      if (m.owner) tags.push('the room\'s owner');
      if (mine(m)) tags.push('you');
      if (!m.connected) tags.push('away');
      const who = m.seat ? `Seat ${m.seat}` + (m.name ? `: ${m.name}` : '') :
                           (m.name || 'No seat yet');
      return who + (tags.length ? ` (${tags.join(', ')})` : '');
    });
    const text = lines.join('\n');
    if (shown[membersEl.id] !== text) {
      shown[membersEl.id] = text;
      membersEl.replaceChildren(...lines.map(line => {
        const li = document.createElement('li');
        li.textContent = line;
        return li;
      }));
    }
    const n = room.watchers;
    setText(watchersEl, n == 0 ? 'Nobody watches.' : n == 1 ? '1 watches.' : `${n} watch.`);
    setText(waitingEl, waitingText());
  }

  function waitingText() {
    const owner = room.members.find(m => m.id === room.owner);
    const seated = room.members.find(m => m.seat === room.seat && room.seat !== 0);
    switch (room.waiting) {
      case 1:
        if (owner && mine(owner)) return 'The game waits for you, the room\'s owner.';
        return 'The game waits for the room\'s owner' +
               (owner && owner.name ? `, ${owner.name}.` : '.');
      case 2:
        if (seated && mine(seated)) return `The game waits for you: seat ${room.seat}.`;
        return `The game waits for seat ${room.seat}` +
               (seated && seated.name ? `, ${seated.name}.` : '.');
      case 3:
        return `The game waits for the name of seat ${room.seat}: the player who types it ` +
               'takes the seat.';
      default:
        return 'The game is busy.';
    }
  }

  // What the player does: a watcher never acts, and a player's input goes to the room only
  // while it is there to take it (nothing is queued for later).
  Module.tolvOnline = {
    key(ch, scan) {
      if (!player) return false;
      send(messages.key(ch, scan));
      return true;
    },
    mouse(col, row, buttons) {
      if (player) send(messages.mouse(col, row, buttons));
    },
  };

  // The room's maker sees its two links, to pass on.
  function showLinks() {
    if (!link.play || !me.play || !me.watch) return;
    el('room-play-link').value = me.play;
    el('room-watch-link').value = me.watch;
    linksEl.hidden = false;
  }
  const copier = (button, input) =>
    el(button).addEventListener('click', () => copy(el(button), el(input)));
  copier('copy-play', 'room-play-link');
  copier('copy-watch', 'room-watch-link');

  // "Save recording" saves the room's journal; a recording is played on a page of its own.
  const save = el('save-recording');
  const roomSave = save.cloneNode(true);
  save.replaceWith(roomSave);
  roomSave.addEventListener('click', saveRecording);

  const onRun = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = () => {
    onRun();
    if (!link.valid) {
      final = true;
      showState('Disconnected');
      setText(lineEl, 'This link names no room: it is cut short, or not a room\'s.');
      return;
    }
    if (!Module._tolv_web_view()) {
      final = true;
      showState('Disconnected');
      return;
    }
    showState(kConnecting);
    takeRoom(token).then(taken => {
      browsersOwn = taken;
      // A tab that is nobody yet becomes the browser's person, if no other tab is.
      if (taken && !me.secret) me = recall(local, token);
      showLinks();
      connect();
    });
  };

  async function saveRecording() {
    el('screen').focus();
    let bytes;
    try {
      const r = await fetch(new URL('rooms/journal', base),
                            {headers: {'X-Tolv-Token': token}, cache: 'no-store'});
      if (!r.ok) throw new Error(await refusal(r));
      bytes = await r.arrayBuffer();
    } catch (e) {
      status('tolv: cannot fetch the room\'s recording (' + e.message + ')');
      return;
    }
    // tolv-room-2026-12-21-041200.journal, for when it was saved.
    const d = new Date(), two = n => String(n).padStart(2, '0');
    const name = `tolv-room-${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}-` +
                 `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}.journal`;
    tolvSaveFile(bytes, name);
    status('');
  }

  function copy(button, input) {
    const done = () => {
      button.textContent = 'Copied';
      setTimeout(() => {
        button.textContent = 'Copy';
      }, 2000);
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(input.value).then(done, () => {
        input.select();
        if (document.execCommand('copy')) done();
      });
    } else {
      input.select();
      if (document.execCommand('copy')) done();
    }
  }

  // For the tests: the connection and the room as the page has them.
  window.tolv.online = () => ({state, player, member, room, restarts, line: lineEl.textContent});

  // The local game's page: "Play online" where a game server serves it, which says so by
  // answering OPTIONS on its rooms.
  function offerRooms() {
    let probed = false;
    window.tolv.online = () => ({probed, offered: !playOnline.hidden});
    if (!/^https?:$/.test(location.protocol)) return;
    fetch(roomsUrl, {method: 'OPTIONS', cache: 'no-store'}).then(r => {
      probed = true;
      if (!r.ok) return;
      playOnline.hidden = false;
      refit();
    }, () => {
      probed = true;
    });
    playOnline.addEventListener('click', async () => {
      playOnline.disabled = true;
      try {
        const r = await fetch(roomsUrl, {method: 'POST', cache: 'no-store'});
        if (!r.ok) throw new Error(await refusal(r));
        const room = await r.json();
        const play = room && typeof room.play === 'string' && linkOf(new URL(room.play).hash);
        const watch = room && typeof room.watch === 'string' && linkOf(new URL(room.watch).hash);
        if (!play || !play.valid || !play.play || !watch || !watch.valid || watch.play ||
            typeof room.secret !== 'string') {
          throw new Error('the server\'s answer is not a room\'s');
        }
        const made = {secret: room.secret, play: room.play, watch: room.watch};
        keep(session, play.token, made);
        keep(local, play.token, made);
        // The room on this page's own address, where its secret is kept.
        location.hash = '#play-' + play.token;
      } catch (e) {
        status('tolv: cannot make a room (' + e.message + ')');
        playOnline.disabled = false;
      }
    });
  }
})();
