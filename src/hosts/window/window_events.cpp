// The window host's events: keys, typed text, the mouse, window changes and the wait for them.
#include <algorithm>
#include <cctype>
#include <string>

#include "hosts/window/window_state.hpp"
#include "platform/cp437.hpp"
#include "platform/utf8.hpp"

namespace tolv {

namespace {

// Keyboard polls answered without a look at the display after a pump (see Host::quietPolls):
// about a millisecond of the computer's search, whose polls take a nanosecond or two each. Any
// change on the machine, such as drawing, brings back a look at least every millisecond.
constexpr int32_t kQuietPolls = 1 << 20;

// PC scan codes of the letter keys, for Alt and Ctrl combinations.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct KeyScans {
  SDL_Keycode sym;
  uint8_t plain, ctrl;  // scan code of the extended key; 0 = none
};

// Cursor and editing keys; the keypad's with Num Lock off count as the same keys.
constexpr KeyScans kExtendedKeys[] = {
    {SDLK_HOME, 71, 119},   {SDLK_UP, 72, 141},       {SDLK_PAGEUP, 73, 132},
    {SDLK_LEFT, 75, 115},   {SDLK_RIGHT, 77, 116},    {SDLK_END, 79, 117},
    {SDLK_DOWN, 80, 145},   {SDLK_PAGEDOWN, 81, 118}, {SDLK_INSERT, 82, 146},
    {SDLK_DELETE, 83, 147},
};

constexpr KeyScans kKeypadKeys[] = {
    {SDLK_KP_7, 71, 119}, {SDLK_KP_8, 72, 141},      {SDLK_KP_9, 73, 132}, {SDLK_KP_4, 75, 115},
    {SDLK_KP_6, 77, 116}, {SDLK_KP_1, 79, 117},      {SDLK_KP_2, 80, 145}, {SDLK_KP_3, 81, 118},
    {SDLK_KP_0, 82, 146}, {SDLK_KP_PERIOD, 83, 147},
};

// A key press as the PC's (character, scan) pair; false for keys that type text (those come as
// text input) and keys the PC keyboard has no code for.
bool PcKey(SDL_Keycode sym, uint16_t mod, uint8_t& ch, uint8_t& scan) {
  const bool shift = mod & KMOD_SHIFT;
  const bool ctrl = mod & KMOD_CTRL;
  const bool alt = (mod & KMOD_ALT) && !(mod & KMOD_MODE);  // not AltGr
  ch = 0;
  if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    const int n = sym - SDLK_F1;
    scan = static_cast<uint8_t>(alt ? 104 + n : ctrl ? 94 + n : shift ? 84 + n : 59 + n);
    return true;
  }
  for (const KeyScans& k : kExtendedKeys) {
    if (k.sym == sym) {
      scan = ctrl ? k.ctrl : k.plain;
      return true;
    }
  }
  if (!(mod & KMOD_NUM) || shift) {
    for (const KeyScans& k : kKeypadKeys) {
      if (k.sym == sym) {
        scan = ctrl ? k.ctrl : k.plain;
        return true;
      }
    }
  }
  switch (sym) {
    case SDLK_BACKSPACE:
      ch = 8, scan = 14;
      return true;
    case SDLK_TAB:
      if (shift) {
        scan = 15;
      } else {
        ch = 9, scan = 15;
      }
      return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      ch = 13, scan = 28;
      return true;
    case SDLK_ESCAPE:
      ch = 27, scan = 1;
      return true;
    default:
      break;
  }
  if (sym >= SDLK_a && sym <= SDLK_z && (alt || ctrl)) {
    const int n = sym - SDLK_a;
    scan = kLetterScan[n];
    if (!alt) ch = static_cast<uint8_t>(n + 1);  // Ctrl-A is 1, as on the PC
    return true;
  }
  if (alt && sym >= SDLK_0 && sym <= SDLK_9) {
    scan = static_cast<uint8_t>(sym == SDLK_0 ? 129 : 120 + (sym - SDLK_1));
    return true;
  }
  return false;
}

// Whether the text that came with a key pressed with Alt is another character than the key's own:
// then the Alt was AltGr (SDL reports it as the right Alt on X11), typing @, \, { or ... as the
// layout says. A plain Alt types the key's own letter, or nothing.
bool TypesOtherText(SDL_Keycode sym) {
  // SDL queues a key's text right after the key; later text belongs to later keys.
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 ||
      next.type != SDL_TEXTINPUT) {
    return false;
  }
  const std::string text = next.text.text;
  const bool own = text.size() == 1 && sym < 0x80 &&
                   std::tolower(static_cast<unsigned char>(text[0])) == static_cast<int>(sym);
  return !text.empty() && !own;
}

}  // namespace

void WindowHost::Impl::cellAt(int x, int y, int& col, int& row) const {
  // Window coordinates to output pixels (they differ on high-density screens).
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(window, &ww, &wh);
  if (SDL_Surface* surface = SDL_GetWindowSurface(window)) ow = surface->w, oh = surface->h;
  int factor = 1;
  const SDL_Rect dest = placement(factor);
  const int px = x * ow / std::max(1, ww) - dest.x - kTextLeft * factor;
  const int py = y * oh / std::max(1, wh) - dest.y - kTextTop * factor;
  col = std::clamp(px < 0 ? 0 : px / (kCellWidth * factor), 0, 79) + 1;
  row = std::clamp(py < 0 ? 0 : py / (kCellHeight * factor), 0, 24) + 1;
}

void WindowHost::Impl::toggleFullScreen() {
  isFullScreen = !isFullScreen;
  SDL_SetWindowFullscreen(window, isFullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  windowStale = true;
}

// Keeps what the window showed, then leaves by the program's exit; 128 and up: a signal's.
void WindowHost::Impl::quit(InputSink& in, int exitCode) {
  if (!options.screenshotPath.empty() && !screenshotTaken) {
    writeScreenshot();
    screenshotTaken = true;
  }
  in.quitEvent(exitCode);
  quitAsked = true;
}

// One SDL event; true when it gave the PC some input.
bool WindowHost::Impl::handle(InputSink& in, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:  // the close button: the player's own way out
      quit(in, 0);
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_RESTORED) {
        windowStale = true;
      }
      return false;
    case SDL_KEYDOWN: {
      suppressText = false;
      const SDL_Keycode sym = e.key.keysym.sym;
      const uint16_t mod = e.key.keysym.mod;
      const bool alt = (mod & KMOD_ALT) && !(mod & KMOD_MODE);
      if (sym == SDLK_F11 || (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER))) {
        if (!e.key.repeat) toggleFullScreen();
        suppressText = true;
        return false;
      }
      if (sym == SDLK_F12 || sym == SDLK_PRINTSCREEN) {
        if (!e.key.repeat && !options.screenshotPath.empty()) {
          writeScreenshot();
          screenshotTaken = true;
        }
        return false;
      }
      uint8_t ch = 0, scan = 0;
      if (!PcKey(sym, mod, ch, scan)) return false;
      if (alt && !(mod & KMOD_CTRL) && TypesOtherText(sym)) return false;  // AltGr: the text
      if (mod & (KMOD_ALT | KMOD_CTRL)) suppressText = true;
      in.keyEvent(ch, scan);
      return true;
    }
    case SDL_TEXTINPUT: {
      if (suppressText) {
        suppressText = false;
        return false;
      }
      bool typed = false;
      const std::string text = e.text.text;
      for (size_t at = 0; at < text.size();) {
        const Utf8Step step = DecodeUtf8(text, at);
        at += step.length;
        const uint8_t ch = step.status == Utf8Step::Ok ? Cp437OfTyped(step.cp) : 0;
        if (ch == 0) continue;
        in.keyEvent(ch, 0);
        typed = true;
      }
      return typed;
    }
    case SDL_MOUSEMOTION: {
      int col = 0, row = 0;
      cellAt(e.motion.x, e.motion.y, col, row);
      if (col == mouseCol && row == mouseRow) return false;
      mouseCol = col, mouseRow = row;
      in.mouseEvent(col, row, buttons);
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int bit = e.button.button == SDL_BUTTON_LEFT     ? 1
                      : e.button.button == SDL_BUTTON_RIGHT  ? 2
                      : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                             : 0;
      if (bit == 0) return false;
      buttons = e.type == SDL_MOUSEBUTTONDOWN ? (buttons | bit) : (buttons & ~bit);
      cellAt(e.button.x, e.button.y, mouseCol, mouseRow);
      in.mouseEvent(mouseCol, mouseRow, buttons);
      return true;
    }
    default:
      return false;
  }
}

// The last screen stays until the user has seen it: a key, a click or the close button.
void WindowHost::Impl::keepUntilDismissed() {
  flush(true);
  for (;;) {
    // Asleep until an event, or the next blink or cursor edge when something blinks.
    const int64_t t = SteadyMs();
    int64_t wake = nextToggle(t);
    if (pictureStale || windowStale) wake = std::min(wake, nextFlushMs);
    const int timeout = static_cast<int>(std::clamp<int64_t>(wake - t, 1, 1000));
    SDL_Event e;
    if (takeQuitSignal()) return;
    if (SDL_WaitEventTimeout(&e, timeout)) {
      const bool shot = e.type == SDL_KEYDOWN &&
                        (e.key.keysym.sym == SDLK_F12 || e.key.keysym.sym == SDLK_PRINTSCREEN);
      if (shot && !options.screenshotPath.empty()) {
        writeScreenshot();
        screenshotTaken = true;
        continue;
      }
      if (e.type == SDL_QUIT || e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN) return;
      if (e.type == SDL_WINDOWEVENT) windowStale = true;
    }
    flush(false);
  }
}

void WindowHost::pump(InputSink& in, int64_t deadlineMs, bool untilEvent) {
  Impl& m = *impl_;
  if (m.down) return;
  bool delivered = false;
  bool buttonsChanged = false;  // one change of the buttons per pump
  const auto take = [&](const SDL_Event& ev) {
    const bool button = ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP;
    if (button && buttonsChanged) {
      m.heldButton = ev;
      m.holdingButton = true;
      return;
    }
    const bool gave = m.handle(in, ev);
    buttonsChanged |= button && gave;
    delivered |= gave;
  };
  if (m.holdingButton) {
    m.holdingButton = false;
    take(m.heldButton);
  }
  SDL_Event e;
  for (;;) {
    if (const int sig = m.takeQuitSignal()) {
      m.quit(in, 128 + sig);
      delivered = true;
    }
    while (!m.holdingButton && SDL_PollEvent(&e)) take(e);
    if (delivered && untilEvent) break;
    const int64_t t = now();
    if (t >= deadlineMs) break;
    m.flush(false);
    int64_t wake = std::min(deadlineMs, m.nextToggle(t));
    if (m.pictureStale || m.windowStale) wake = std::min(wake, m.nextFlushMs);
    const int timeout = static_cast<int>(std::clamp<int64_t>(wake - t, 1, 1000));
    if (m.holdingButton) {
      SDL_Delay(static_cast<Uint32>(timeout));  // the rest waits behind the held event
    } else if (SDL_WaitEventTimeout(&e, timeout)) {
      take(e);
    }
  }
  m.flush(false);
  // The computer's search asks for a key at every candidate; those asks need not each look at
  // the display (a held button must reach the program at its next poll).
  quietPolls.store(m.holdingButton ? 0 : kQuietPolls, std::memory_order_relaxed);
}

}  // namespace tolv
