// The program's files in the browser's local storage: each file's own bytes, base64-encoded under
// 'tolv/' and its name. The storage is what counts: the program's file system holds a copy,
// read in when the page starts, when another tab changes it, and at every save under a lock all
// the page's tabs share. A file reaches the storage when the program renames its finished
// temporary file over the kept name, so a refusal (a full storage) is the failed write the
// program meets and reports. The program makes backups the same way: a backup is never
// replaced. A stored value that is not the base64 of any bytes is not the file: the program
// finds no file, and that value is kept as a backup exactly as it was stored before anything
// is saved over it.
// Another file of the program (the journal) is one more kept name: add it to `kept`, and read it
// in as `readIn` reads the table.
Module.tolvStorage = (function () {
  'use strict';
  const prefix = 'tolv/';
  const table = 'ZNTOLV.SCR';
  const lockName = 'tolv/files';
  const lockWaitMs = 3000;  // as the terminal program waits for another game's save
  // Errors as the program's C library numbers them.
  const EEXIST = 20, EDQUOT = 19, EIO = 29;
  const backupName = n => table + '.bak' + (n > 1 ? '.' + n : '');
  const isBackup = name => /^ZNTOLV\.SCR\.bak(\.[1-9][0-9]*)?$/.test(name);
  const kept = name => name === table || isBackup(name);

  let store = null;  // null: the storage cannot be used, and files last as long as the page
  let say = () => {};
  // The table's stored value when it is not a file: kept aside before the table is written.
  let notAFile = null;
  let leaving = false;
  let toldUnusable = false;

  const describe = e => (e && e.name ? e.name + ': ' + e.message : String(e));
  function unusable(e) {
    store = null;
    if (toldUnusable) return;
    toldUnusable = true;
    say('tolv: the browser\'s storage cannot be used (' + describe(e) +
        '); the top ten will not be kept after this page.');
  }
  function get(name) {
    return store ? store.getItem(prefix + name) : null;
  }

  // The bytes a stored value holds, or null when it is not the base64 of bytes (what btoa gives).
  function decode(text) {
    let s;
    try {
      s = atob(text);
    } catch (e) {
      return null;
    }
    return btoa(s) === text ? Uint8Array.from(s, c => c.charCodeAt(0)) : null;
  }
  function encode(bytes) {
    let s = '';
    for (const b of bytes) s += String.fromCharCode(b);
    return btoa(s);
  }

  // The one read: the table's file as stored now, or no file. Without the storage the
  // program's own copy is all there is, and stays.
  function readIn(mark = null) {
    let text = null;
    try {
      text = get(table);
      if (mark && mark.seq > Number(get(seqName)) || mark && text === null) text = mark.text;
    } catch (e) {
      unusable(e);
    }
    if (!store) return;
    const bytes = text === null ? null : decode(text);
    if (bytes) {
      FS.writeFile('/' + table, bytes);
    } else {
      try {
        FS.unlink('/' + table);
      } catch (e) {
        // there was none
      }
    }
    if (text !== null && !bytes && notAFile !== text) {
      say('tolv: the top ten kept in this browser (' + prefix + table + ') does not read as ' +
          'the table\'s file; nothing was read from it, and it is kept as a backup before the ' +
          'table is saved.');
    }
    notAFile = text !== null && !bytes ? text : null;
  }

  // The one write, of a file or a backup; a backup is never replaced. Throws what the program's
  // rename then fails with.
  function put(name, text) {
    if (!store) return;
    try {
      if (isBackup(name) && get(name) !== null) throw new FS.ErrnoError(EEXIST);
      store.setItem(prefix + name, text);
      if (name === table) written = text;
    } catch (e) {
      if (e instanceof FS.ErrnoError) throw e;
      say('tolv: the browser\'s storage refused ' + prefix + name + ' (' + describe(e) + ').');
      throw new FS.ErrnoError(e && e.name === 'QuotaExceededError' ? EDQUOT : EIO);
    }
  }
  // A stored value kept aside under the first free backup name, as the program keeps its own.
  function keepAside(text) {
    for (let n = 1; n < 1000; ++n) {
      try {
        put(backupName(n), text);
        return prefix + backupName(n);
      } catch (e) {
        if (e.errno !== EEXIST) throw e;
      }
    }
    throw new FS.ErrnoError(EEXIST);
  }

  // A finished file renamed over a kept name is written to the storage first; the table only
  // once what was stored under its name and is not a file has been kept.
  function watchRenames() {
    const rename = FS.rename;
    FS.rename = (from, to) => {
      const name = to.startsWith('/') ? to.slice(1) : to;
      if (kept(name)) {
        if (name === table && notAFile !== null && store) {
          try {
            const backup = keepAside(notAFile);
            say('tolv: the top ten kept in this browser (' + prefix + table + ') was kept as ' +
                backup + ' before the table was saved.');
          } catch (e) {
            say('tolv: the top ten kept in this browser (' + prefix + table + ') does not read ' +
                'as the table\'s file and could not be kept as a backup, so it was left as it is.');
            throw e;
          }
          notAFile = null;
        }
        put(name, encode(FS.readFile(from)));
      }
      rename(from, to);
    };
  }

  // The save's hold, for the whole read, merge and write: the lock the page's tabs share, then
  // the table read in again. Without Web Locks, while the page is being left (no later task
  // would run) or after another tab held the lock too long, the save goes on without it.
  // Each tab has its own view of the storage, and another tab's write reaches it a little later:
  // a save that takes the lock just after another tab's may still see the older table there.
  // The lock manager is one for all the tabs, so a save that wrote the table holds a second lock
  // whose name carries the value and its number, and the next save reads the newest of those
  // whenever it is newer than what its view of the storage holds.
  const markPrefix = 'tolv/table#';
  const seqName = 'ZNTOLV.SCR#';  // the number of the table's last save, beside it
  let written = null;  // the table's value that this hold wrote
  let newest = null;   // the newest save's mark when the lock was taken: {seq, text}
  let dropMark = null;
  async function newestMark() {
    let best = null;
    try {
      for (const l of (await navigator.locks.query()).held) {
        if (!l.name || !l.name.startsWith(markPrefix)) continue;
        const rest = l.name.slice(markPrefix.length);
        const seq = Number(rest.slice(0, rest.indexOf('#')));
        if (!best || seq > best.seq) best = {seq, text: rest.slice(rest.indexOf('#') + 1)};
      }
    } catch (e) {
      // no marks to go by: the storage's view as it is
    }
    return best;
  }
  function markAndLetGo(letGoOfLock) {
    const text = written;
    written = null;
    if (text === null || !store) {
      letGoOfLock();
      return;
    }
    const seq = (newest ? newest.seq : Number(get(seqName)) || 0) + 1;
    try {
      store.setItem(prefix + seqName, String(seq));
    } catch (e) {
      // the mark alone tells the next save
    }
    navigator.locks.request(markPrefix + seq + '#' + text, () => new Promise(drop => {
      const older = dropMark;
      dropMark = drop;
      if (older) older();
      letGoOfLock();
    })).catch(letGoOfLock);
  }

  let release = null, goWithout = null;
  function hold() {
    written = null;
    newest = null;
    return new Promise(resolve => {
      let done = false;
      const go = mark => {
        if (done) return;
        done = true;
        goWithout = null;
        readIn(mark);
        resolve();
      };
      if (!navigator.locks || leaving) {
        go();
        return;
      }
      goWithout = go;
      const timer = setTimeout(() => {
        say('tolv: another tab kept the top ten locked for ' + lockWaitMs / 1000 +
            ' seconds; it was saved without waiting longer.');
        go();
      }, lockWaitMs);
      navigator.locks.request(lockName, () => {
        clearTimeout(timer);
        if (done) return undefined;  // gone on without it
        return newestMark().then(mark => new Promise(letGoOfLock => {
          if (done) {
            letGoOfLock();
            return;
          }
          newest = mark;
          release = () => markAndLetGo(letGoOfLock);
          go(mark);
        }));
      }).catch(() => go());
    });
  }
  function letGo() {
    const r = release;
    release = null;
    if (r) r();
  }

  // Before the program starts: the table in, and the storage watched for other tabs' saves.
  function start(report) {
    say = report;
    try {
      store = window.localStorage;
      store.getItem(prefix + table);
    } catch (e) {
      unusable(e);
    }
    watchRenames();
    readIn();
    addEventListener('storage', e => {
      if (store && (e.key === null || e.key === prefix + table)) readIn();
    });
  }
  // Being left: nothing waits for the lock any more. Shown again (from the back-button cache):
  // saves hold it again.
  function leave(gone) {
    leaving = gone;
    if (gone && goWithout) goWithout();
  }

  return {start, hold, release: letGo, leave};
})();
