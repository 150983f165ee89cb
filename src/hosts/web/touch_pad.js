// The touch screen's half of the page: the pad's keys (held, they repeat as the PC's keyboard
// does), the device's own keyboard through a hidden text field, and the board's taps and long
// presses as the mouse's left and right clicks.

// The PC keyboard's repeat: the first after half a second, then 10.9 a second.
const tolvRepeatDelayMs = 500;
const tolvRepeatEveryMs = 1000 / 10.9;
// A touch held this long on the board is a right click.
const tolvLongPressMs = 500;

// `sendKey(code, key)` gives the game a key as the keyboard's handler does (true when it took
// it); `wake()` is called at every touch (the audio may start only then).
function tolvTouchPad(pad, typing, keyboardButton, sendKey, wake) {
  let repeat = null;
  const stop = () => {
    if (repeat !== null) clearTimeout(repeat);
    repeat = null;
  };
  for (const button of pad.querySelectorAll('button[data-key]')) {
    const code = button.dataset.code || button.dataset.key, key = button.dataset.key;
    button.addEventListener('pointerdown', e => {
      // The pad never takes the focus, so the device's keyboard stays open while it is used.
      e.preventDefault();
      wake();
      stop();
      button.setPointerCapture(e.pointerId);
      sendKey(code, key);
      const again = delay => {
        repeat = setTimeout(() => {
          sendKey(code, key);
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
