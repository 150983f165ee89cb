// The page's half of the web host (src/hosts/web/web_host.cpp): the canvas and its scaling,
// keys, mouse and touch, the speaker through Web Audio, the wait that hands the thread to the
// browser, and the hook the tests read the screen through. The files are storage.js's.
(function () {
  'use strict';
  const params = new URLSearchParams(location.search);
  const page = document.getElementById('page');
  const canvas = document.getElementById('screen');
  const messages = document.getElementById('messages');
  const again = document.getElementById('again');
  const hint = document.getElementById('hint');
  const typing = document.getElementById('typing');
  const width = canvas.width, height = canvas.height;
  const painter = tolvScreenPainter(canvas, width, height);  // screen_paint.js
  // The rows as text for assistive technology (screen_text.js).
  const screenText = document.getElementById('screen-text');
  const reader = tolvScreenText(screenText, document.getElementById('said'), () =>
    (Module._tolv_web_text ? UTF8ToString(Module._tolv_web_text()).split('\n') : null));
  let shownFit = null;  // the scale drawn at, once fitted

  const say = text => {
    messages.textContent += text + '\n';
    console.log(text);
    if (shownFit) fit();  // the screen makes room for the line
  };

  // The switch letters, the loudness and the computer's level come from the address:
  // ?switches=fs&volume=50&level=hard.
  const volumeText = params.get('volume');
  let volume = 30;
  if (volumeText !== null && /^\d{1,3}$/.test(volumeText) && Number(volumeText) <= 100) {
    volume = Number(volumeText);
  } else if (volumeText !== null) {
    say(`tolv: volume: a number from 0 to 100 is wanted, not '${volumeText}'; the speaker ` +
        `plays at ${volume}.`);
  }
  Module.arguments = params.get('switches') ? [params.get('switches')] : [];
  if (params.get('level')) Module.arguments.push('--level=' + params.get('level'));
  Module.print = say;
  Module.printErr = say;
  Module.onAbort = what => say('tolv: the program stopped (' + what + ')');

  // Leaving the page leaves the game as Esc and Yes do; the game gets there without waiting for
  // anything, so before the page goes. A page kept for the back button may come back, and has
  // nothing to save: the game saves a changed table at once.
  addEventListener('pagehide', e => {
    Module.tolvStorage.leave(true);
    if (running && !e.persisted) {
      Module._tolv_web_quit();
      kick();
    }
  });
  addEventListener('pageshow', () => Module.tolvStorage.leave(false));

  // The font's glyphs, packed at build time, into the program's file system before it starts.
  Module.preRun = [function () {
    addRunDependency('tolv-glyphs');
    fetch('cp437-glyphs.bin')
      .then(r => {
        if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
        return r.arrayBuffer();
      })
      .then(buffer => {
        FS.mkdir('/tolv');
        FS.writeFile('/tolv/cp437-glyphs.bin', new Uint8Array(buffer));
      })
      .catch(e => say('tolv: cannot load the font\'s glyphs cp437-glyphs.bin (' + e.message + ')'))
      .finally(() => removeRunDependency('tolv-glyphs'));
    Module.tolvStorage.start(say);
  }];

  // Scaling (screen_fit.js): the picture as large as the window allows beside the page's
  // controls, which go under it or, on a touch screen, beside it where that leaves it larger.
  const controls = document.getElementById('controls');
  const touchScreen = matchMedia('(pointer: coarse)');
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const touch = touchScreen.matches;
    page.classList.toggle('touch', touch);
    const arrangements = [];
    for (const side of touch ? ['below', 'beside'] : ['below']) {
      page.classList.toggle('below', side === 'below');
      page.classList.toggle('beside', side === 'beside');
      const box = controls.getBoundingClientRect();
      const shown = getComputedStyle(controls).display !== 'none';
      const room = !shown ? 0 : side === 'below' ? box.height : box.width;
      const across = !shown ? 0 : side === 'below' ? box.width : box.height;
      arrangements.push({side, room, across});
    }
    // Controls too large for the window anywhere: under the picture, which gets what is left.
    const below = arrangements[0];
    const best = tolvLayout(innerWidth, innerHeight, ratio, width, height, arrangements) ||
                 {arrangement: below,
                  fit: tolvFit(innerWidth, innerHeight - below.room, ratio, width, height)};
    page.classList.toggle('below', best.arrangement.side === 'below');
    page.classList.toggle('beside', best.arrangement.side === 'beside');
    canvas.style.width = best.fit.width + 'px';
    canvas.style.height = best.fit.height + 'px';
    painter.fit(best.fit.scale, Math.round(best.fit.width * ratio),
                Math.round(best.fit.height * ratio));
    // Centred, the canvas may start between two device pixels, and the browser would then blur
    // or drop its pixels: it moves up and left to a whole one, away from the controls.
    canvas.style.transform = '';
    const at = canvas.getBoundingClientRect();
    const nudge = v => (Math.floor(v * ratio + 1e-6) - v * ratio) / ratio;
    canvas.style.transform = `translate(${nudge(at.left)}px, ${nudge(at.top)}px)`;
    watchRatio(ratio);
    shownFit = {scale: best.fit.scale, side: best.arrangement.side, touch,
                view: [innerWidth, innerHeight, ratio]};
    offerTurn(touch && innerHeight > innerWidth &&
              tolvLayout(innerHeight, innerWidth, ratio, width, height, arrangements));
  }
  // Upright, where the screen would be larger turned sideways (by a quarter at least), a line
  // says so until the device is turned, the line is tapped, or a while has gone; once a page.
  const turnHint = document.getElementById('turn');
  let turnOffered = false, turnTimer = null;
  const turnShownMs = 8000;
  function offerTurn(sideways) {
    const larger = sideways && sideways.fit.scale >= 1.25 * shownFit.scale;
    if (larger && !turnOffered) {
      turnOffered = true;
      turnHint.hidden = false;
      turnTimer = setTimeout(() => offerTurn(null), turnShownMs);
    } else if (!larger && !turnHint.hidden) {
      turnHint.hidden = true;
      clearTimeout(turnTimer);
    }
  }
  turnHint.addEventListener('pointerdown', () => offerTurn(null));
  addEventListener('resize', fit);
  touchScreen.addEventListener('change', fit);
  // A rotation may report the new size only after the event.
  addEventListener('orientationchange', () => requestAnimationFrame(fit));
  // Moved to a screen of another pixel ratio (or zoomed), which may leave the size as it was.
  let watchedRatio = null;
  function watchRatio(ratio) {
    if (ratio === watchedRatio) return;
    watchedRatio = ratio;
    const query = matchMedia(`(resolution: ${ratio}dppx)`);
    query.addEventListener('change', () => {
      if (watchedRatio === ratio) watchedRatio = null;
      requestAnimationFrame(fit);
    }, {once: true});
  }
  document.addEventListener('fullscreenchange', () => {
    fit();
    canvas.focus();
  });
  fit();

  document.getElementById('fullscreen').addEventListener('click', () => {
    if (document.fullscreenElement) {
      document.exitFullscreen();
      return;
    }
    page.requestFullscreen().then(() => {
      // Esc belongs to the game; holding it still leaves full screen.
      if (navigator.keyboard && navigator.keyboard.lock) {
        navigator.keyboard.lock(['Escape', 'F1', 'Tab']).catch(() => {});
      }
    }).catch(() => {});
    canvas.focus();
  });
  again.addEventListener('click', () => location.reload());

  // The wait: the game's thread goes back to the browser until the time is up or input comes;
  // a hidden page waits until it is shown again, so it costs nothing.
  let wake = null;
  let whenShown = null;
  const channel = new MessageChannel();
  let onMessage = null;
  channel.port1.onmessage = () => {
    const f = onMessage;
    onMessage = null;
    if (f) f();
  };
  function wait(ms) {
    return new Promise(resolve => {
      let timer = null;
      const finish = () => {
        if (timer !== null) clearTimeout(timer);
        timer = null;
        wake = null;
        onMessage = null;
        whenShown = null;
        resolve();
      };
      wake = finish;
      const start = () => {
        whenShown = null;
        if (document.hidden) {
          whenShown = start;
          return;
        }
        // The timer is set from a message, never from another timer, so the browser never
        // counts it as nested and stretches it to 4 ms.
        onMessage = ms > 0 ? () => {
          timer = setTimeout(finish, ms);
        } : finish;
        channel.port2.postMessage(0);
      };
      start();
    });
  }
  const kick = () => {
    if (wake) wake();
  };
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden && whenShown) whenShown();
    // Hidden, the page makes no sound; shown, the next tone wakes the speaker.
    if (!audio) return;
    if (document.hidden && !asleep && !waking) {
      asleep = true;
      lastWall = -Infinity;
      audioChain = audioChain.then(() => audio.suspend()).catch(() => {});
    } else if (!document.hidden && asleep && toneHz > 0) {
      pending = [[performance.now(), toneHz]];
      wakeAudio();
    }
  });

  // The canvas shows what the host drew: the rectangle (x, y, w, h) of its picture of `width`
  // pixels a row, 0xRRGGBB words as R, G, B, A bytes.
  function show(pointer, w, x, y, dw, dh) {
    painter.draw(HEAPU8.subarray(pointer, pointer + w * height * 4), w, x, y, dw, dh);
    reader.changed();
  }
  // The game draws its own pointer; the browser's would hide the cell under it.
  function showPointer(gameDrawsIt) {
    canvas.style.cursor = gameDrawsIt ? 'none' : 'default';
  }

  // The speaker: a square wave, made audible at the first key or click (the browser's rule).
  // Between tones the audio context is suspended, so a silent speaker costs the browser
  // nothing; a tone that comes meanwhile waits for the context to run again and keeps its
  // length, as do the tones after it.
  let audio = null, oscillator = null, gain = null, toneHz = 0;
  let asleep = false, waking = false, sleepTimer = null, audioChain = Promise.resolve();
  let pending = [];  // [ms, hz] while the context wakes
  const tones = [];
  // The context goes to sleep this long after the last tone ended: the counting's tones are
  // 60 ms apart, and each wake takes the output some milliseconds.
  const kSleepAfterMs = 250;
  function startAudio() {
    if (audio || volume === 0) return;
    try {
      audio = new AudioContext();
      oscillator = audio.createOscillator();
      oscillator.type = 'square';
      gain = audio.createGain();
      gain.gain.value = 0;
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start();
      setTone(toneHz, audioNow());
      if (toneHz === 0) sleepSoon();
    } catch (e) {
      audio = null;  // no audio: the game plays silently
    }
  }
  const scheduled = [];  // [audio time, hz] as given to the graph, for the tests
  // The audio time for a tone change now. The audio clock moves in steps, and just after a wake
  // not at all until the output runs, which on a busy machine takes a while: a change that
  // follows the last one goes at least as much later on the audio clock as it came later, so no
  // tone is cut to nothing (up to a lead of a quarter second; a sleep starts the count anew).
  let lastAt = 0, lastWall = -Infinity;
  function audioNow(wall = performance.now()) {
    let t = audio.currentTime;
    const carried = lastAt + (wall - lastWall) / 1000;
    if (carried > t && carried - t < 0.25) t = carried;
    lastAt = t, lastWall = wall;
    return t;
  }
  function setTone(hz, t) {
    if (scheduled.length < 100000) scheduled.push([t, hz]);
    // Loudness follows the square of the setting, as with the other hosts' speaker.
    const v = soundOn ? volume / 100 : 0;
    if (hz > 0) oscillator.frequency.setValueAtTime(hz, t);
    gain.gain.setTargetAtTime(hz > 0 ? 0.8 * v * v : 0, t, 0.0005);
  }
  function sleepSoon() {
    if (sleepTimer !== null) clearTimeout(sleepTimer);
    sleepTimer = setTimeout(() => {
      sleepTimer = null;
      if (toneHz === 0 && !waking && !asleep) {
        asleep = true;
        lastWall = -Infinity;
        audioChain = audioChain.then(() => audio.suspend()).catch(() => {});
      }
    }, kSleepAfterMs);
  }
  function wakeAudio() {
    if (waking) return;
    waking = true;
    audioChain = audioChain.then(() => audio.resume()).catch(() => {}).then(() => {
      // The tones that came meanwhile, each at its distance from the first.
      if (pending.length) {
        const t = audioNow(pending[0][0]), first = pending[0][0];
        for (const p of pending) setTone(p[1], t + (p[0] - first) / 1000);
        const last = pending[pending.length - 1][0];
        lastAt = t + (last - first) / 1000, lastWall = last;
      }
      pending = [];
      asleep = waking = false;
      if (toneHz === 0) sleepSoon();
    });
  }
  function applyTone() {
    if (!audio) return;
    if (toneHz > 0 && sleepTimer !== null) {
      clearTimeout(sleepTimer);
      sleepTimer = null;
    }
    if (asleep || waking) {
      pending.push([performance.now(), toneHz]);
      if (!document.hidden) wakeAudio();
      return;
    }
    setTone(toneHz, audioNow());
    if (toneHz === 0) sleepSoon();
  }
  function tone(hz) {
    if (tones.length < 100000) tones.push([performance.now(), hz]);
    if (hz === toneHz) return;
    toneHz = hz;
    applyTone();
  }
  // The page's own switch, beside the game's (S): off, the speaker stays silent.
  let soundOn = volume > 0;
  const soundButton = document.getElementById('sound');
  const showSound = () => {
    soundButton.textContent = soundOn ? 'Sound on' : 'Sound off';
    soundButton.setAttribute('aria-pressed', soundOn ? 'true' : 'false');
  };
  showSound();
  soundButton.addEventListener('click', () => {
    soundOn = !soundOn;
    if (soundOn && volume === 0) volume = 30;
    showSound();
    startAudio();
    if (audio && !asleep && !waking) setTone(toneHz, audioNow());
    canvas.focus();
  });

  // Keys: the game takes every key of its table while the canvas has focus, the browser's own
  // shortcuts among them (F1, Tab, Alt-C; Esc in full screen through the keyboard lock); the
  // browser keeps the rest (F5, Ctrl-R, Alt-Left...).
  let keyText = 0;
  const textSize = 64;
  function sendKey(code, key, mods = 0) {
    if (!running) return false;
    stringToUTF8(code, keyText, textSize);
    stringToUTF8(key, keyText + textSize, textSize);
    if (!Module._tolv_web_key(keyText, keyText + textSize, mods)) return false;
    kick();
    return true;
  }
  const onKey = e => {
    startAudio();
    if (e.isComposing) return;
    const mods = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
                 (e.metaKey ? 8 : 0) | (e.getModifierState('AltGraph') ? 16 : 0);
    if (sendKey(e.code, e.key, mods)) {
      e.preventDefault();
      e.stopPropagation();
    }
  };
  // The screen's text takes the game's keys as the canvas does, for a reader that moves there.
  canvas.addEventListener('keydown', onKey);
  screenText.addEventListener('keydown', onKey);
  // The pad and the device's keyboard on a touch screen (touch_pad.js).
  tolvTouchPad(document.getElementById('pad'), document.getElementById('typing'),
               document.getElementById('keyboard'), sendKey, startAudio);

  // The mouse in cells, both buttons.
  let buttons = 0, lastCol = 0, lastRow = 0;
  function placeOf(e) {
    const r = canvas.getBoundingClientRect();
    const x = (e.clientX - r.left) * width / r.width - 8;
    const y = (e.clientY - r.top) * height / r.height - 8;
    return {col: x / 9 + 1, row: y / 16 + 1, cellWidth: r.width * 9 / width,
            cellHeight: r.height * 16 / height};
  }
  function cellOf(e) {
    const p = placeOf(e);
    return [Math.min(80, Math.max(1, Math.floor(p.col))),
            Math.min(25, Math.max(1, Math.floor(p.row)))];
  }
  // A finger's tap: the target it means (touch_pad.js).
  function tapCellOf(e) {
    const p = placeOf(e);
    const cells = Module._tolv_web_cells ? Module._tolv_web_cells(0) : 0;
    if (!cells) return cellOf(e);
    return tolvTapCell(p.col, p.row, p.cellWidth, p.cellHeight,
                       (c, r) => HEAPU8[cells + ((r - 1) * 80 + c - 1) * 2]);
  }
  function pointer(e, newButtons, cell = cellOf(e)) {
    if (!running) return;
    const [col, row] = cell;
    if (newButtons === buttons && col === lastCol && row === lastRow) return;
    buttons = newButtons, lastCol = col, lastRow = row;
    Module._tolv_web_mouse(col, row, buttons);
    kick();
  }
  const buttonBit = e => (e.button === 0 ? 1 : e.button === 2 ? 2 : e.button === 1 ? 4 : 0);
  // A finger has no second button and no hover: a tap clicks, a long press right-clicks.
  const touches = tolvTouchClicks(canvas, (at, b) => pointer(at, b, tapCellOf(at)));
  canvas.addEventListener('pointerdown', e => {
    startAudio();
    // With the device's keyboard open the focus stays in its field.
    if (e.pointerType !== 'touch' || document.activeElement !== typing) canvas.focus();
    e.preventDefault();
    if (e.pointerType === 'touch') {
      touches.down(e);
      return;
    }
    const bit = buttonBit(e);
    if (!bit) return;
    canvas.setPointerCapture(e.pointerId);
    pointer(e, buttons | bit);
  });
  canvas.addEventListener('pointerup', e => {
    if (e.pointerType === 'touch') touches.up(e, false);
    else pointer(e, buttons & ~buttonBit(e));
  });
  canvas.addEventListener('pointercancel', e => {
    if (e.pointerType === 'touch') touches.up(e, true);
    else pointer(e, 0);
  });
  canvas.addEventListener('pointermove', e => {
    if (e.pointerType !== 'touch') pointer(e, buttons);
  });
  canvas.addEventListener('contextmenu', e => e.preventDefault());

  let running = false;
  // Keys reach the game only while the canvas has the focus; a click elsewhere takes it away,
  // which the canvas itself does not show.
  const showFocus = () => {
    hint.classList.toggle('away', !running || document.activeElement === canvas ||
                                  document.activeElement === screenText);
  };
  canvas.addEventListener('focus', showFocus);
  canvas.addEventListener('blur', showFocus);
  screenText.addEventListener('focus', showFocus);
  screenText.addEventListener('blur', showFocus);
  Module.onRuntimeInitialized = () => {
    keyText = _malloc(2 * textSize);
    running = true;
    canvas.focus();
    showFocus();
  };

  function ended() {
    running = false;
    if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    again.hidden = false;
    fit();  // the button's room
    showFocus();
    // Enter or Space plays again without reaching for the mouse.
    again.focus();
    window.tolv.ended = true;
  }

  // A replay picked after the game ended plays on the same page.
  function started() {
    running = true;
    again.hidden = true;
    fit();
    window.tolv.ended = false;
    canvas.focus();
    showFocus();
  }

  Module.tolvPage = {show, pointer: showPointer, wait, tone, ended, started, kick, fit};

  // For the tests: the screen as text and attributes (as the canvas shows it, with `drawn`), the
  // screen changes and the tones so far.
  let changeBuffer = 0;
  window.tolv = {
    ended: false,
    running: () => running,
    screen(drawn = false) {
      const cells = Module._tolv_web_cells ? Module._tolv_web_cells(drawn ? 1 : 0) : 0;
      if (!cells) return null;
      const rows = UTF8ToString(Module._tolv_web_text()).split('\n').slice(0, 25);
      const chars = [], attrs = [];
      for (let r = 0; r < 25; ++r) {
        chars.push(Array.from(HEAPU8.subarray(cells + r * 160, cells + r * 160 + 160)
                                  .filter((_, i) => i % 2 === 0)));
        attrs.push(Array.from(HEAPU8.subarray(cells + r * 160, cells + r * 160 + 160)
                                  .filter((_, i) => i % 2 === 1)));
      }
      if (!drawn) return {rows, chars, attrs};
      // As drawn: the cursor's cell and pixel lines when it shows, the mouse pointer's cell when
      // it shows, and the blink's phase.
      const look = Module._tolv_web_drawn_look();
      const cursor = look & 0xFFFF ?
        [(look >> 8) & 255, look & 255, (look >> 16) & 31, (look >> 21) & 31] : null;
      const at = Module._tolv_web_drawn_pointer();
      const pointer = at ? [at >> 8, at & 255] : null;
      return {rows, chars, attrs, cursor, pointer, blinkOn: (look >> 26) & 1 ? true : false};
    },
    changes() {
      const max = 8192;
      if (!changeBuffer) changeBuffer = _malloc(max * 32);
      const n = Module._tolv_web_changes(changeBuffer, max);
      const out = [];
      for (let i = 0; i < n; ++i) {
        const at = changeBuffer / 8 + i * 4;
        out.push({ms: HEAPF64[at], first: HEAPF64[at + 1], last: HEAPF64[at + 2],
                  count: HEAPF64[at + 3]});
      }
      return out;
    },
    tones: () => tones.slice(),
    audio: () => (audio ? {state: audio.state, type: oscillator.type, volume,
                           scheduled: scheduled.slice()} : {volume}),
    // The scale drawn at (device pixels per picture pixel), where the controls went, and
    // whether the page took the screen for a touch screen.
    fit: () => shownFit,
    // The picture before any scaling, RGBA.
    picture: () => painter.picture().slice(),
  };

  // Offline: the service worker keeps this build's files (service_worker.js). A new build that
  // takes over while this one still loads its files would mix the two: the page loads again,
  // whole from the new one.
  if ('serviceWorker' in navigator) {
    const hadWorker = navigator.serviceWorker.controller !== null;
    let started = false;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (hadWorker && !started && !running) location.reload();
    });
    const onRun = Module.onRuntimeInitialized;
    Module.onRuntimeInitialized = () => {
      started = true;
      onRun();
    };
    navigator.serviceWorker.register('service_worker.js')
      .catch(e => console.log('tolv: no offline copy (' + e.message + ')'));
  }
})();
