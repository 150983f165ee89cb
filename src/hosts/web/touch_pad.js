// The touch screen's half of the page: the pad's keys (held, they repeat as the PC's keyboard
// does), the device's own keyboard through a hidden text field, and the board's taps and long
// presses as the mouse's left and right clicks.

// The PC keyboard's repeat: the first after half a second, then 10.9 a second.
const tolvRepeatDelayMs = 500;
const tolvRepeatEveryMs = 1000 / 10.9;
// A touch held this long on the board is a right click.
const tolvLongPressMs = 500;

// `sendKey(code, key, mods)` gives the game a key as the keyboard's handler does (true when it took
// it); `wake()` is called at every touch (the audio may start only then).
function tolvTouchPad(pad, typing, keyboardButton, sendKey, wake) {
  let repeat = null;
  const stop = () => {
    if (repeat !== null) clearTimeout(repeat);
    repeat = null;
  };
  for (const button of pad.querySelectorAll('button[data-key]')) {
    const code = button.dataset.code || button.dataset.key, key = button.dataset.key;
    const mods = button.dataset.shift ? 1 : 0;
    button.addEventListener('pointerdown', e => {
      // The pad never takes the focus, so the device's keyboard stays open while it is used.
      e.preventDefault();
      wake();
      stop();
      button.setPointerCapture(e.pointerId);
      sendKey(code, key, mods);
      const again = delay => {
        repeat = setTimeout(() => {
          sendKey(code, key, mods);
          again(tolvRepeatEveryMs);
        }, delay);
      };
      again(tolvRepeatDelayMs);
    });
    for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      button.addEventListener(end, stop);
    }
  }

  // The device's keyboard types into a field the player never sees; what it types goes to the
  // game. The field holds one blank, so that deleting shows as a shorter value, and what was
  // typed since: a keyboard that builds a word as it goes (a composition) rewrites its word in
  // the field until it commits it, and the field must be left alone meanwhile. Each change of
  // the field goes to the game as the keys that turn what it got so far into the field's text:
  // Backspace for what was taken back, the characters that are new. Once nothing is being
  // composed the field is back at its blank.
  const blank = ' ';
  let shown = blank;  // the field's text as the game has it
  let composing = false;
  const reset = () => {
    shown = blank;
    typing.value = blank;
    typing.setSelectionRange(1, 1);
  };
  const follow = () => {
    const text = typing.value;
    let same = 0;
    while (same < shown.length && same < text.length && shown[same] === text[same]) ++same;
    for (let i = same; i < shown.length; ++i) sendKey('Backspace', 'Backspace');
    for (const ch of text.slice(same)) sendKey('', ch);
    shown = text;
    if (!composing) reset();
  };
  keyboardButton.addEventListener('pointerdown', e => e.preventDefault());
  keyboardButton.addEventListener('click', () => {
    wake();
    if (document.activeElement === typing) {
      typing.blur();
    } else {
      reset();
      typing.focus();
    }
  });
  typing.addEventListener('keydown', e => {
    // A keyboard that says which key it was (a real one, or Enter and Backspace of most
    // on-screen ones); the others only type, which the input event below sees.
    if (e.isComposing || composing || e.key === 'Unidentified' || e.key === 'Process') return;
    if (sendKey(e.code, e.key)) e.preventDefault();
  });
  // Enter from a keyboard that sends no key for it.
  typing.addEventListener('beforeinput', e => {
    if (e.inputType !== 'insertLineBreak' || e.isComposing) return;
    e.preventDefault();
    sendKey('Enter', 'Enter');
  });
  typing.addEventListener('compositionstart', () => {
    composing = true;
  });
  typing.addEventListener('compositionend', () => {
    composing = false;
    follow();
  });
  typing.addEventListener('input', e => {
    composing = composing && e.isComposing !== false;
    follow();
  });
  typing.addEventListener('focus', reset);
}

// Touches of the board: a tap is a left click where it began, a touch held `tolvLongPressMs` a
// right click there, released with the finger. `click(e, buttons)` sends the buttons at the
// event's place.
function tolvTouchClicks(canvas, click) {
  let held = null;  // {pointerId, at (the first event), timer, right}
  const finish = () => {
    if (held && held.timer !== null) clearTimeout(held.timer);
    held = null;
  };
  return {
    down(e) {
      finish();
      const at = {clientX: e.clientX, clientY: e.clientY};
      held = {pointerId: e.pointerId, at, right: false, timer: null};
      const h = held;
      h.timer = setTimeout(() => {
        h.timer = null;
        h.right = true;
        click(at, 2);
      }, tolvLongPressMs);
    },
    up(e, cancelled) {
      if (!held || held.pointerId !== e.pointerId) return;
      const h = held;
      finish();
      if (h.right) {
        click(h.at, 0);
      } else if (!cancelled) {
        click(h.at, 1);
        click(h.at, 0);
      }
    },
  };
}

// A fingertip covers several cells of a phone's screen: a tap this far (CSS pixels) from a
// target still hits it.
const tolvTapReachPx = 16;

// The cell a tap at (col, row) means, both 1-based and fractional (col 3.5 is the middle of
// column 3), on a screen whose cells are `cellWidth` x `cellHeight` CSS pixels and whose
// characters `charAt(col, row)` gives (code page 437). A tap on a question's box goes to the
// nearer of its Yes and No; one on the key bar's row or the row above it (on a phone a finger is
// wider than both) to the nearest item of the bar within reach. Anywhere else it is the cell
// under the finger.
function tolvTapCell(col, row, cellWidth, cellHeight, charAt) {
  const under = [Math.min(80, Math.max(1, Math.floor(col))),
                 Math.min(25, Math.max(1, Math.floor(row)))];
  const blank = (c, r) => charAt(c, r) === 0x20 || charAt(c, r) === 0;
  // The question's answers: "Yes  No" on the box's middle row, the box's frame around it.
  const answers = [0x59, 0x65, 0x73, 0x20, 0x20, 0x4E, 0x6F];
  for (let r = 2; r <= 24; ++r) {
    for (let c = 1; c + answers.length - 1 <= 80; ++c) {
      if (!answers.every((ch, i) => charAt(c + i, r) === ch)) continue;
      let left = c, right = c + answers.length - 1;
      while (left > 1 && blank(left - 1, r)) --left;
      while (right < 80 && blank(right + 1, r)) ++right;
      // The box's rows: its top frame and question above, its bottom frame below.
      if (row >= r - 2 && row < r + 2 && col >= left - 1 && col < right + 2) {
        return col < c + 4 ? [c + 1, r] : [c + 5, r];
      }
    }
  }
  const reachRows = tolvTapReachPx / cellHeight, reachCols = tolvTapReachPx / cellWidth;
  if (row >= 24 && row >= 25.5 - reachRows) {
    let best = null;
    for (let c = 1; c <= 80; ++c) {
      const distance = Math.abs(c + 0.5 - col);
      if (!blank(c, 25) && distance <= reachCols + 0.5 && (!best || distance < best.distance)) {
        best = {c, distance};
      }
    }
    if (best) return [best.c, 25];
  }
  return under;
}

if (typeof module !== 'undefined' && module.exports) {
  module.exports = {tolvTapCell, tolvTapReachPx};
}
