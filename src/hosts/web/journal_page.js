// The page's journals: the program keeps each run's journal in its state folder as the terminal
// program does (src/start/journal_files.cpp); here that folder is in the program's own files, and
// this copies it to the browser's local storage as the program writes it, so a closed, crashed or
// discarded tab leaves its run to be gone on with at the next load. Also the page's part of the
// replay (a recording picked with the file button or dropped on the page), the line beside the
// screen, and the "Save recording" button.
//
// In the storage: 'tolv/journal/NAME' holds the run's state ('run' while its page may write it,
// 'left' once its program has ended unfinished, 'done' for a recording), 'tolv/journal/NAME/I'
// the I-th 3 KiB of its bytes, base64-encoded. NAME is the program's own (its start time). A
// page holds the Web Lock 'tolv/run/NAME' for every run it writes or has taken, so two tabs never
// go on with the same run.
(function () {
  'use strict';
  const params = new URLSearchParams(location.search);
  const folder = '/state/tolv';
  const prefix = 'tolv/journal/';
  const lockPrefix = 'tolv/run/';
  const chunkBytes = 3072;
  const recordingsKept = 20;  // as the terminal program keeps
  const triesAtStart = 50;    // as many unfinished runs as the program looks at
  // A run whose page is being left lets go of its lock as the page goes: wait that long for it.
  const leftLockWaitMs = 3000;
  const lineEl = document.getElementById('journal-line');
  const saveButton = document.getElementById('save-recording');
  const openButton = document.getElementById('open-recording');
  const fileInput = document.getElementById('recording-file');

  const status = text => {
    if (lineEl.textContent === text) return;
    lineEl.textContent = text;
    Module.tolvPage.fit();  // the screen makes room for the line
  };
  const describe = e => (e && e.name ? e.name + ': ' + e.message : String(e));

  // ?resume=no: nothing is offered, as with --no-resume.
  if (params.get('resume') === 'no') Module.arguments.push('--no-resume');

  let store = null;
  let leaving = false;
  let refusedSaid = false;

  const encode = bytes => {
    let s = '';
    for (let i = 0; i < bytes.length; ++i) s += String.fromCharCode(bytes[i]);
    return btoa(s);
  };
  const decode = text => {
    try {
      const s = atob(text);
      return Uint8Array.from(s, c => c.charCodeAt(0));
    } catch (e) {
      return null;
    }
  };
  const chunkKey = (name, i) => prefix + name + '/' + i;

  // The runs in the storage, oldest first: {name, state}.
  function entries() {
    const out = [];
    if (!store) return out;
    for (let i = 0; i < store.length; ++i) {
      const key = store.key(i);
      if (!key || !key.startsWith(prefix)) continue;
      const name = key.slice(prefix.length);
      if (name.includes('/')) continue;
      out.push({name, state: store.getItem(key)});
    }
    return out.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  }
  // A run's bytes as far as they read: a chunk that does not decode ends them (the reader then
  // drops a torn last record, or refuses).
  function readEntry(name) {
    const parts = [];
    let size = 0;
    for (let i = 0;; ++i) {
      const text = store.getItem(chunkKey(name, i));
      const bytes = text === null ? null : decode(text);
      if (!bytes) break;
      parts.push(bytes);
      size += bytes.length;
      if (bytes.length < chunkBytes) break;
    }
    const all = new Uint8Array(size);
    let at = 0;
    for (const p of parts) {
      all.set(p, at);
      at += p.length;
    }
    return all;
  }
  function removeChunks(name, from) {
    for (let i = from; store.getItem(chunkKey(name, i)) !== null; ++i) {
      store.removeItem(chunkKey(name, i));
    }
  }
  function removeEntry(name) {
    if (!store) return;
    store.removeItem(prefix + name);
    removeChunks(name, 0);
  }
  // All but the newest recordings go; with `room`, the oldest one too (to make room for a write
  // the storage refused). True when one went.
  function prune(room) {
    const done = entries().filter(e => e.state === 'done');
    const keep = room ? Math.min(done.length - 1, recordingsKept) : recordingsKept;
    let removed = false;
    for (let i = 0; i + Math.max(keep, 0) < done.length; ++i) {
      removeEntry(done[i].name);
      removed = true;
    }
    return removed;
  }
  // A write that makes room by dropping the oldest recordings when the storage is full.
  function put(key, value) {
    for (;;) {
      try {
        store.setItem(key, value);
        return;
      } catch (e) {
        if (!(e && e.name === 'QuotaExceededError') || !prune(true)) throw e;
      }
    }
  }

  // The journals the program writes, by path: {name, stored (bytes in the storage), dirty,
  // inputPending, failed}.
  const runs = new Map();
  let current = null;  // the run this page's program writes, or last wrote
  const nameOf = path => path.slice(folder.length + 1).replace(/\.(run|journal)$/, '');
  const isRun = path => path.startsWith(folder + '/') && path.endsWith('.run');

  function holdLock(name) {
    if (!navigator.locks) return;
    navigator.locks.request(lockPrefix + name, () => new Promise(() => {})).catch(() => {});
  }
  function refused(run, e) {
    run.failed = true;
    try {
      // What is there is a recording, never a run to go on with from an earlier screen.
      store.setItem(prefix + run.name, 'done');
    } catch (err) {
      removeEntry(run.name);
    }
    if (!refusedSaid) {
      refusedSaid = true;
      status('tolv: the browser\'s storage refused this run\'s journal (' + describe(e) +
             '); the game goes on, but the run cannot be gone on with after this page. ' +
             'Save recording still has all of it.');
    }
  }
  function setState(run, state) {
    if (!store || run.failed) return;
    try {
      put(prefix + run.name, state);
    } catch (e) {
      refused(run, e);
    }
  }
  // The storage gets what the program's file holds beyond what it has: the last chunk again and
  // any new ones, oldest first, so it always holds the start of the journal.
  function flush(run) {
    run.dirty = false;
    run.inputPending = false;
    if (!store || run.failed) return;
    let node;
    try {
      node = FS.lookupPath(run.path).node;
    } catch (e) {
      return;
    }
    const size = node.usedBytes || 0;
    try {
      for (let i = Math.floor(run.stored / chunkBytes); i * chunkBytes < size; ++i) {
        const end = Math.min(size, (i + 1) * chunkBytes);
        put(chunkKey(run.name, i), encode(node.contents.subarray(i * chunkBytes, end)));
      }
      run.stored = size;
    } catch (e) {
      refused(run, e);
    }
  }
  const flushAll = () => {
    for (const run of runs.values()) {
      if (run.dirty) flush(run);
    }
  };
  function track(path, stored) {
    const run = {path, name: nameOf(path), stored, dirty: false, inputPending: false,
                 failed: false};
    runs.set(path, run);
    return run;
  }

  // Each record is one write of the program's; its first byte says what it is. An input goes
  // to the storage before the program acts on it: by the end of its pump (0xA0..0xBF), at once
  // for a read of the top-ten file (0x86); the end of a run, a cut and a save's record at once;
  // the rest before the page hands the thread back to the browser.
  function noted(run, tag) {
    current = run;
    run.dirty = true;
    if (tag >= 0x83 && tag <= 0x85) run.inputPending = true;
    const pumpEnd = tag >= 0xA0 && tag <= 0xBF;
    if (leaving || tag === 0x86 || tag === 0x88 || tag === 0x89 || tag === 0x8A ||
        (pumpEnd && run.inputPending)) {
      flush(run);
    }
    if (tag === 0x88) setState(run, 'left');
  }

  function watchFiles() {
    const write = FS.write;
    FS.write = function (stream, buffer, offset, length) {
      const written = write.apply(this, arguments);
      if (stream.path && isRun(stream.path) && length > 0) {
        let run = runs.get(stream.path);
        if (!run) {
          // A new run: its lock before its name is in the storage, so no other tab ever takes it.
          run = track(stream.path, 0);
          holdLock(run.name);
          setState(run, 'run');
        }
        noted(run, buffer[offset] & 0xFF);
      }
      return written;
    };
    // A resumed run goes on from where it stopped: what follows there is dropped.
    const ftruncate = FS.ftruncate;
    FS.ftruncate = function (fd, length) {
      const result = ftruncate.apply(this, arguments);
      const stream = FS.getStream(fd);
      const run = stream && runs.get(stream.path);
      if (run && store && !run.failed) {
        current = run;
        removeChunks(run.name, Math.ceil(length / chunkBytes));
        run.stored = Math.min(run.stored, Math.floor(length / chunkBytes) * chunkBytes);
        flush(run);
        setState(run, 'run');
      }
      return result;
    };
    // A finished run, or one not gone on with, becomes a recording.
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const result = rename.apply(this, arguments);
      const run = runs.get(from);
      if (run && to.startsWith(folder + '/') && to.endsWith('.journal')) {
        flush(run);
        runs.delete(from);
        run.path = to;
        setState(run, 'done');
        if (store) prune(false);
      }
      return result;
    };
    const unlink = FS.unlink;
    FS.unlink = function (path) {
      const result = unlink.apply(this, arguments);
      if (path.startsWith(folder + '/') && path.endsWith('.journal')) removeEntry(nameOf(path));
      return result;
    };
  }

  // The runs left unfinished that no living page holds, newest first, into the program's state
  // folder, each with its lock held from then on (the program goes on with one of them at most,
  // and keeps the others it looks at as recordings).
  function lock(name, wait) {
    return new Promise(resolve => {
      const options = {ifAvailable: !wait};
      let timer = null;
      if (wait && typeof AbortController !== 'undefined') {
        const abort = new AbortController();
        options.signal = abort.signal;
        timer = setTimeout(() => abort.abort(), leftLockWaitMs);
      }
      navigator.locks.request(lockPrefix + name, options, held => {
        if (timer !== null) clearTimeout(timer);
        resolve(!!held);
        return held ? new Promise(() => {}) : undefined;
      }).catch(() => resolve(false));
    });
  }
  async function takeUnfinished() {
    const unfinished = entries().filter(e => e.state === 'run' || e.state === 'left').reverse();
    for (const e of unfinished.slice(0, triesAtStart)) {
      if (!(await lock(e.name, e.state === 'left'))) continue;
      const state = store.getItem(prefix + e.name);
      if (state !== 'run' && state !== 'left') continue;  // finished as the lock came free
      const path = folder + '/' + e.name + '.run';
      const bytes = readEntry(e.name);
      FS.writeFile(path, bytes);
      track(path, bytes.length);
    }
  }

  const preRun = function () {
    if (Module.tolvOnline) return;  // a room's page runs no game of its own
    ENV.XDG_STATE_HOME = '/state';
    // The test hook: a line per frame and tone, read back through window.tolv.frameLog().
    if (params.get('framelog') === '1') ENV.TOLV_TEST_FRAME_LOG = '/tolv-frames.log';
    FS.mkdirTree(folder);
    watchFiles();
    try {
      store = window.localStorage;
      store.getItem(prefix);
    } catch (e) {
      store = null;
      status('tolv: the browser\'s storage cannot be used (' + describe(e) + '); a run that ' +
             'is left unfinished cannot be gone on with after this page.');
    }
    if (!store) return;
    prune(false);
    // With ?resume=no the program keeps them as recordings.
    if (!navigator.locks) return;
    addRunDependency('tolv-journal');
    takeUnfinished()
      .catch(e => status('tolv: cannot read the runs left unfinished (' + describe(e) + ')'))
      .finally(() => removeRunDependency('tolv-journal'));
  };
  Module.preRun = (Module.preRun || []).concat([preRun]);

  addEventListener('pagehide', e => {
    // The program ends without waiting; what it still writes goes to the storage at once.
    leaving = !e.persisted;
    flushAll();
  });
  addEventListener('pageshow', () => {
    leaving = false;
  });

  // The page's wait hands the thread to the browser, which may then drop the page: what the
  // program wrote goes to the storage first.
  const page = Module.tolvPage;
  const wait = page.wait;
  page.wait = ms => {
    flushAll();
    return wait(ms);
  };

  // Replays: a recording picked or dropped waits for the game to be left (as by Esc and Yes),
  // then plays on the same page.
  let pending = null;
  let replaying = false, replays = 0;
  function startReplay() {
    const name = pending.name, bytes = pending.bytes;
    pending = null;
    replaying = true;
    const replay = ++replays;
    // The program's files hold the recording under a name of no meaning to them.
    FS.mkdirTree('/replays');
    const path = '/replays/recording';
    FS.writeFile(path, bytes);
    page.started();
    Module.ccall('tolv_web_replay', 'number', ['string', 'string'], [path, name], {async: true})
      .then(() => {
        if (replay !== replays) return;
        replaying = false;
        if (window.tolv.running()) page.ended();  // it did not start
      });
  }
  const ended = page.ended;
  page.ended = () => {
    flushAll();
    ended();
    if (!replaying) status('');
    // The program has its last steps to take: the replay starts after them.
    if (pending) setTimeout(startReplay, 0);
  };
  // A game, or a replay, being played is left first (as by Esc and Yes).
  function play(file) {
    if (!file) return;
    file.arrayBuffer().then(buffer => {
      pending = {name: file.name, bytes: new Uint8Array(buffer)};
      if (window.tolv.running()) {
        Module._tolv_web_leave();
        page.kick();
      } else if (window.tolv.ended) {
        startReplay();
      }
    }, e => status('tolv: cannot read ' + file.name + ' (' + describe(e) + ')'));
  }
  openButton.addEventListener('click', () => fileInput.click());
  fileInput.addEventListener('change', () => {
    play(fileInput.files[0]);
    fileInput.value = '';
  });
  addEventListener('dragover', e => {
    if (e.dataTransfer && Array.from(e.dataTransfer.types).includes('Files')) e.preventDefault();
  });
  addEventListener('drop', e => {
    if (!e.dataTransfer || !e.dataTransfer.files.length) return;
    e.preventDefault();
    play(e.dataTransfer.files[0]);
  });

  // The current run's journal as a file: tolv-2026-12-21-041200.journal for a run that started
  // then (the program's name for it is 20261221-041200.123).
  saveButton.addEventListener('click', () => {
    document.getElementById('screen').focus();
    if (!current) {
      status('tolv: no run of this page has a journal yet.');
      return;
    }
    let bytes;
    try {
      bytes = FS.readFile(current.path);
    } catch (e) {
      status('tolv: cannot read this run\'s journal (' + describe(e) + ')');
      return;
    }
    const m = /^(\d{4})(\d\d)(\d\d)-(\d{6})/.exec(current.name);
    const name = 'tolv-' + (m ? m[1] + '-' + m[2] + '-' + m[3] + '-' + m[4] : current.name) +
                 '.journal';
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  });

  Module.tolvJournal = {status};

  // For the tests: the frame log so far (emptied with `clear`), the line beside the screen, and
  // the journal.
  window.tolv.frameLog = (clear = false) => {
    let text = '';
    try {
      text = FS.readFile('/tolv-frames.log', {encoding: 'utf8'});
    } catch (e) {
      // none yet
    }
    if (clear) FS.writeFile('/tolv-frames.log', '');
    return text;
  };
  window.tolv.journalLine = () => lineEl.textContent;
  // The current run's journal as the storage has it and as the program wrote it, base64.
  window.tolv.journal = () => (current && store ? {
    stored: encode(readEntry(current.name)),
    written: encode(FS.readFile(current.path)),
  } : null);
})();
