// The page's half of the web host (src/hosts/web/web_host.cpp): the canvas and its scaling,
// keys, mouse and touch, the speaker through Web Audio, the wait that hands the thread to the
// browser, and the hook the tests read the screen through. The files are storage.js's.
(function () {
  'use strict';
  const params = new URLSearchParams(location.search);
  const page = document.getElementById('page');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const messages = document.getElementById('messages');
  const again = document.getElementById('again');
  const hint = document.getElementById('hint');
  const width = canvas.width, height = canvas.height;
  let image = null;

  const say = text => {
    messages.textContent += text + '\n';
    console.log(text);
  };

  // The switch letters and the loudness come from the address: ?switches=fs&volume=50.
  const volumeText = params.get('volume');
  let volume = 30;
  if (volumeText !== null && /^\d{1,3}$/.test(volumeText) && Number(volumeText) <= 100) {
    volume = Number(volumeText);
  } else if (volumeText !== null) {
    say(`tolv: volume: a number from 0 to 100 is wanted, not '${volumeText}'; the speaker ` +
        `plays at ${volume}.`);
  }
  Module.arguments = params.get('switches') ? [params.get('switches')] : [];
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

  // Scaling: the largest whole number of device pixels per picture pixel that fits.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const bar = document.fullscreenElement ? 0 : 60;
    const scale = Math.max(1, Math.floor(Math.min(innerWidth * ratio / width,
                                                  (innerHeight - bar) * ratio / height)));
    canvas.style.width = (width * scale / ratio) + 'px';
    canvas.style.height = (height * scale / ratio) + 'px';
  }
  addEventListener('resize', fit);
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
    if (audio) document.hidden ? audio.suspend() : audio.resume();
  });

  // The canvas shows what the host drew: the rectangle (x, y, w, h) of its picture of `width`
  // pixels a row, 0xRRGGBB words as R, G, B, A bytes.
  function show(pointer, w, x, y, dw, dh) {
    if (!image) image = context.createImageData(width, height);
    const start = y * w * 4, end = (y + dh) * w * 4;
    image.data.set(HEAPU8.subarray(pointer + start, pointer + end), start);
    context.putImageData(image, 0, 0, x, y, dw, dh);
  }
  // The game draws its own pointer; the browser's would hide the cell under it.
  function showPointer(gameDrawsIt) {
    canvas.style.cursor = gameDrawsIt ? 'none' : 'default';
  }

  // The speaker: a square wave, made audible at the first key or click (the browser's rule).
  let audio = null, oscillator = null, gain = null, toneHz = 0;
  const tones = [];
  function startAudio() {
    if (audio || volume === 0) {
      if (audio && audio.state === 'suspended' && !document.hidden) audio.resume();
      return;
    }
    try {
      audio = new AudioContext();
      oscillator = audio.createOscillator();
      oscillator.type = 'square';
      gain = audio.createGain();
      gain.gain.value = 0;
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start();
      applyTone();
    } catch (e) {
      audio = null;  // no audio: the game plays silently
    }
  }
  function applyTone() {
    if (!audio) return;
    const t = audio.currentTime;
    // Loudness follows the square of the setting, as with the other hosts' speaker.
    const v = volume / 100;
    if (toneHz > 0) oscillator.frequency.setValueAtTime(toneHz, t);
    gain.gain.setTargetAtTime(toneHz > 0 ? 0.8 * v * v : 0, t, 0.0005);
  }
  function tone(hz) {
    if (tones.length < 100000) tones.push([performance.now(), hz]);
    if (hz === toneHz) return;
    toneHz = hz;
    applyTone();
  }

  // Keys: the game takes every key of its table while the canvas has focus, the browser's own
  // shortcuts among them (F1, Tab, Alt-C; Esc in full screen through the keyboard lock); the
  // browser keeps the rest (F5, Ctrl-R, Alt-Left...).
  let keyText = 0;
  const textSize = 64;
  canvas.addEventListener('keydown', e => {
    startAudio();
    if (e.isComposing || !running) return;
    const mods = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
                 (e.metaKey ? 8 : 0) | (e.getModifierState('AltGraph') ? 16 : 0);
    stringToUTF8(e.code, keyText, textSize);
    stringToUTF8(e.key, keyText + textSize, textSize);
    if (Module._tolv_web_key(keyText, keyText + textSize, mods)) {
      e.preventDefault();
      e.stopPropagation();
      kick();
    }
  });

  // The mouse in cells, both buttons; a touch is the left button.
  let buttons = 0, lastCol = 0, lastRow = 0;
  function cellOf(e) {
    const r = canvas.getBoundingClientRect();
    const x = (e.clientX - r.left) * width / r.width - 8;
    const y = (e.clientY - r.top) * height / r.height - 8;
    return [Math.min(79, Math.max(0, Math.floor(x / 9))) + 1,
            Math.min(24, Math.max(0, Math.floor(y / 16))) + 1];
  }
  function pointer(e, newButtons) {
    if (!running) return;
    const [col, row] = cellOf(e);
    if (newButtons === buttons && col === lastCol && row === lastRow) return;
    buttons = newButtons, lastCol = col, lastRow = row;
    Module._tolv_web_mouse(col, row, buttons);
    kick();
  }
  const buttonBit = e => (e.button === 0 ? 1 : e.button === 2 ? 2 : e.button === 1 ? 4 : 0);
  canvas.addEventListener('pointerdown', e => {
    startAudio();
    canvas.focus();
    e.preventDefault();
    const bit = buttonBit(e);
    if (!bit) return;
    canvas.setPointerCapture(e.pointerId);
    pointer(e, buttons | bit);
  });
  canvas.addEventListener('pointerup', e => pointer(e, buttons & ~buttonBit(e)));
  canvas.addEventListener('pointercancel', e => pointer(e, 0));
  canvas.addEventListener('pointermove', e => pointer(e, buttons));
  canvas.addEventListener('contextmenu', e => e.preventDefault());

  let running = false;
  // Keys reach the game only while the canvas has the focus; a click elsewhere takes it away,
  // which the canvas itself does not show.
  const showFocus = () => {
    hint.classList.toggle('away', !running || document.activeElement === canvas);
  };
  canvas.addEventListener('focus', showFocus);
  canvas.addEventListener('blur', showFocus);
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
    showFocus();
    // Enter or Space plays again without reaching for the mouse.
    again.focus();
    window.tolv.ended = true;
  }

  Module.tolvPage = {show, pointer: showPointer, wait, tone, ended};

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
    audio: () => (audio ? {state: audio.state, type: oscillator.type, volume} : {volume}),
  };
})();
