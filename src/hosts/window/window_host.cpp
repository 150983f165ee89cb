#include "hosts/window/window_host.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>

#include "hosts/audio/host_speaker.hpp"
#include "hosts/system_time.hpp"
#include "hosts/window/png_file.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"

namespace tolv {

namespace {

// The window is redrawn at most this often (a monitor's rate): the game presents at every delay
// and poll, up to a thousand times a second during its effects, and a redraw costs a few ms.
constexpr int64_t kFlushIntervalMs = 16;

constexpr int kTextLeft = kBorderPixels;
constexpr int kTextTop = kBorderPixels;

int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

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

// One UTF-8 code point from `s` at `at`; U+FFFD for a broken sequence.
char32_t NextCodePoint(const std::string& s, size_t& at) {
  const auto lead = static_cast<uint8_t>(s[at++]);
  int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : 3;
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  while (extra-- > 0) {
    if (at >= s.size() || (static_cast<uint8_t>(s[at]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<uint8_t>(s[at++]) & 0x3F);
  }
  return cp;
}

// The CP437 code of a typed character; 0 when the code page lacks it.
uint8_t TypedChar(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
  for (int ch = 0x80; ch < 256; ++ch) {
    if (Cp437ToUnicode[ch] == cp) return static_cast<uint8_t>(ch);
  }
  return 0;
}

// The pixel lines a BIOS cursor word covers in a 16-line cell; false when it shows none.
bool CursorLines(uint16_t shape, bool monochrome, int& first, int& last) {
  if (shape & 0x2000) return false;
  int start = (shape >> 8) & 0x1F;
  int end = shape & 0x1F;
  if (monochrome) {
    // Shapes of the 14-line monochrome cell.
    start = start * kCellHeight / 14;
    end = end * kCellHeight / 14;
  } else if (start < 8 && end < 8) {
    // Shapes of the 8-line colour cell, stretched as the VGA's cursor emulation does: the
    // underline 0607h becomes lines 13-14, the half block 0407h lines 8-14.
    const int newEnd = end * 2;
    start = (start == end - 1) ? newEnd - 1 : start * 2;
    end = newEnd;
  }
  if (start > end || start >= kCellHeight) return false;
  first = start;
  last = std::min(end, kCellHeight - 1);
  return true;
}

struct CellLook {
  uint32_t fg, bg;
  bool underline = false;
  bool hidden = false;  // blinking, in its off phase
};

CellLook LookOf(uint8_t attr, bool monochrome, bool blinkOn) {
  CellLook look{};
  const bool blinks = attr & 0x80;
  if (!monochrome) {
    look.fg = kPcColours[attr & 0x0F];
    look.bg = kPcColours[(attr >> 4) & 0x07];
  } else {
    // The monochrome adapter: black, normal and bright only; 70h is inverse, x1h underlined.
    constexpr uint32_t kNormal = 0xAAAAAA, kBright = 0xFFFFFF, kBlack = 0x000000;
    const int fore = attr & 0x07, back = (attr >> 4) & 0x07;
    const bool bright = attr & 0x08;
    if (back == 7 && fore == 0) {
      look.fg = kBlack;
      look.bg = kNormal;
    } else if (fore == 0) {
      look.fg = look.bg = kBlack;
    } else {
      look.fg = bright ? kBright : kNormal;
      look.bg = kBlack;
      look.underline = fore == 1;
    }
  }
  look.hidden = blinks && !blinkOn;
  return look;
}

}  // namespace

struct WindowHost::Impl {
  WindowOptions options;
  Cp437Glyphs glyphs;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool videoUp = false;
  bool down = false;
  bool started = false;  // the window is up: from here on, leaving writes the screenshot

  // What the game last presented.
  std::array<uint8_t, 80 * 25 * 2> cells{};
  Frame frame;
  bool anyBlinking = false;

  std::vector<uint32_t> picture = std::vector<uint32_t>(kPictureWidth * kPictureHeight, 0);
  bool pictureStale = true;  // the frame changed since the picture was drawn
  bool quitAsked = false;    // the close button (or a signal) ended the game: nothing to keep
  bool windowStale = true;   // the window needs the picture again (drawn, exposed, resized)
  bool drawnBlinkOn = true;
  bool drawnCursorOn = true;
  int64_t nextFlushMs = 0;  // no redraw before this, unless forced
  int64_t drawnAtMs = 0;

  // Pointer cell and buttons as last sent to the PC.
  int mouseCol = 0, mouseRow = 0, buttons = 0;
  // A button event kept for the next pump: the PC polls the buttons, so it must see each
  // change, and a press with its release in one batch (a quick click, a touchpad tap) would
  // otherwise cancel out unseen.
  SDL_Event heldButton{};
  bool holdingButton = false;
  bool suppressText = false;  // the text of a key already taken as an Alt or Ctrl key
  bool isFullScreen = false;
  bool screenshotTaken = false;  // by F12 or at the close button; exit keeps it

  HostSpeaker speaker;

  bool blinkOn(int64_t t) const { return (t / kBlinkHalfPeriodMs) % 2 == 0; }
  bool cursorOn(int64_t t) const { return (t / kCursorHalfPeriodMs) % 2 == 0; }
  bool cursorShows() const {
    int a = 0, b = 0;
    return frame.cursorVisible && frame.cursorRow >= 1 && frame.cursorRow <= 25 &&
           frame.cursorCol >= 1 && frame.cursorCol <= 80 &&
           CursorLines(frame.cursorShape, frame.monochrome, a, b);
  }
  // When the look next changes by itself; INT64_MAX when nothing blinks.
  int64_t nextToggle(int64_t t) const {
    int64_t next = INT64_MAX;
    if (anyBlinking) next = (t / kBlinkHalfPeriodMs + 1) * kBlinkHalfPeriodMs;
    if (cursorShows()) next = std::min(next, (t / kCursorHalfPeriodMs + 1) * kCursorHalfPeriodMs);
    return next;
  }

  void drawPicture(int64_t t) {
    drawnAtMs = t;
    drawnBlinkOn = blinkOn(t);
    drawnCursorOn = cursorOn(t);
    const uint32_t border = frame.monochrome ? 0 : kPcColours[frame.border & 0x0F];
    std::fill(picture.begin(), picture.end(), border);
    int curFirst = 0, curLast = -1;
    const bool cursor = cursorShows() && drawnCursorOn &&
                        CursorLines(frame.cursorShape, frame.monochrome, curFirst, curLast);
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        const uint8_t ch = cells[(row * 80 + col) * 2];
        uint8_t attr = cells[(row * 80 + col) * 2 + 1];
        // The mouse driver's text pointer: the cell's colours inverted.
        if (frame.mouseVisible && row + 1 == frame.mouseRow && col + 1 == frame.mouseCol) {
          attr ^= 0x77;
        }
        const CellLook look = LookOf(attr, frame.monochrome, drawnBlinkOn);
        const bool cursorHere = cursor && row + 1 == frame.cursorRow && col + 1 == frame.cursorCol;
        const auto& rows = glyphs.rows[ch];
        for (int y = 0; y < kCellHeight; ++y) {
          uint16_t bits = look.hidden ? 0 : rows[y];
          if (look.underline && !look.hidden && y == kCellHeight - 2) bits = 0x1FF;
          if (cursorHere && y >= curFirst && y <= curLast) bits = 0x1FF;
          uint32_t* out = &picture[(kTextTop + row * kCellHeight + y) * kPictureWidth + kTextLeft +
                                   col * kCellWidth];
          for (int x = 0; x < kCellWidth; ++x) out[x] = (bits >> x) & 1 ? look.fg : look.bg;
        }
      }
    }
    pictureStale = false;
    windowStale = true;
  }

  // Where the picture goes in the window's pixels, scaled by a whole number that fits.
  SDL_Rect placement(int& factor) const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    factor = std::max(1, std::min(w / kPictureWidth, h / kPictureHeight));
    const int pw = kPictureWidth * factor, ph = kPictureHeight * factor;
    return SDL_Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
  }

  void showPicture() {
    SDL_UpdateTexture(texture, nullptr, picture.data(), kPictureWidth * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    int factor = 1;
    const SDL_Rect dest = placement(factor);
    SDL_RenderCopy(renderer, texture, nullptr, &dest);
    SDL_RenderPresent(renderer);
    windowStale = false;
  }

  // Brings the window up to date: at once when `now` is set, else at most every
  // kFlushIntervalMs (what is left waits for the next call or the pump's next wake).
  void flush(bool now) {
    const int64_t t = SteadyMs();
    if (!pictureStale && ((anyBlinking && blinkOn(t) != drawnBlinkOn) ||
                          (cursorShows() && cursorOn(t) != drawnCursorOn))) {
      pictureStale = true;
    }
    if (!pictureStale && !windowStale) return;
    if (!now && t < nextFlushMs) return;
    if (pictureStale) drawPicture(t);
    showPicture();
    // Where a redraw is slow (no graphics card), the game keeps at least half of the time.
    const int64_t end = SteadyMs();
    nextFlushMs = end + std::max(kFlushIntervalMs - (end - t), end - t);
  }

  void writeScreenshot() {
    if (options.screenshotPath.empty()) return;
    if (pictureStale) drawPicture(SteadyMs());
    std::string error;
    if (!WritePng(options.screenshotPath, kPictureWidth, kPictureHeight, picture.data(), error)) {
      DeferMessage("window: no screenshot: " + error);
    }
  }

  void cellAt(int x, int y, int& col, int& row) const {
    // Window coordinates to output pixels (they differ on high-density screens).
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    int factor = 1;
    const SDL_Rect dest = placement(factor);
    const int px = x * ow / std::max(1, ww) - dest.x - kTextLeft * factor;
    const int py = y * oh / std::max(1, wh) - dest.y - kTextTop * factor;
    col = std::clamp(px < 0 ? 0 : px / (kCellWidth * factor), 0, 79) + 1;
    row = std::clamp(py < 0 ? 0 : py / (kCellHeight * factor), 0, 24) + 1;
  }

  void toggleFullScreen() {
    isFullScreen = !isFullScreen;
    SDL_SetWindowFullscreen(window, isFullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    windowStale = true;
  }

  // One SDL event; true when it gave the PC some input.
  bool handle(InputSink& in, const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        // The close button: keep what the window showed, then leave by the program's exit.
        if (!options.screenshotPath.empty() && !screenshotTaken) {
          writeScreenshot();
          screenshotTaken = true;
        }
        in.quitEvent(0);
        quitAsked = true;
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
          const uint8_t ch = TypedChar(NextCodePoint(text, at));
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
  void keepUntilDismissed() {
    flush(true);
    for (;;) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, static_cast<int>(kCursorHalfPeriodMs))) {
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

  void close() {
    if (down) return;
    if (options.keepLastScreen && started && window && !quitAsked) keepUntilDismissed();
    down = true;
    if (!screenshotTaken && started) writeScreenshot();
    speaker.close();
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr, renderer = nullptr, window = nullptr;
    if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoUp = false;
  }
};

std::unique_ptr<WindowHost> WindowHost::Create(const WindowOptions& options, std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  if (!LoadCp437Glyphs(options.fontPath, ConsoleFontDirs(), impl->glyphs, error)) {
    error = "tolv: " + error;
    return nullptr;
  }

  const char* const kNoDisplay =
      "tolv: cannot open a window: no display available (set DISPLAY or WAYLAND_DISPLAY). "
      "Play in a terminal without --window.";
  if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("SDL_VIDEODRIVER")) {
    error = kNoDisplay;
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("tolv: cannot open a window: no display available (") + SDL_GetError() +
            "). Play in a terminal without --window.";
    return nullptr;
  }
  impl->videoUp = true;
  // With no display SDL falls back to drawing into memory; a window nobody sees is no window.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strcmp(asked, driver) == 0)) {
    error = kNoDisplay;
    impl->close();
    return nullptr;
  }
  // Fill the window with the picture at the largest whole scale the desktop has room for.
  int factor = 1;
  SDL_Rect usable{0, 0, kPictureWidth, kPictureHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    while (factor < 4 && kPictureWidth * (factor + 1) <= usable.w &&
           kPictureHeight * (factor + 1) + 48 <= usable.h) {
      ++factor;
    }
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // sharp pixels
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  impl->window =
      SDL_CreateWindow("Tolv", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       kPictureWidth * factor, kPictureHeight * factor, SDL_WINDOW_RESIZABLE);
  if (impl->window) {
    impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
    if (!impl->renderer) {
      impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
    }
  }
  if (impl->renderer) {
    impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_RGB888,
                                      SDL_TEXTUREACCESS_STREAMING, kPictureWidth, kPictureHeight);
  }
  if (!impl->texture) {
    error = std::string("tolv: cannot open a window: ") + SDL_GetError();
    impl->close();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(impl->window, kPictureWidth, kPictureHeight);
  SDL_StartTextInput();
  const std::string glyphNote = DescribeMissingGlyphs(impl->glyphs);
  if (!glyphNote.empty()) DeferMessage(glyphNote);
  impl->started = true;
  impl->flush(true);
  return std::unique_ptr<WindowHost>(new WindowHost(std::move(impl)));
}

std::unique_ptr<Host> CreateWindowHost(const WindowOptions& options, std::string& error) {
  return WindowHost::Create(options, error);
}

WindowHost::WindowHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WindowHost::~WindowHost() {
  impl_->close();
}

void WindowHost::present(const Frame& frame) {
  Impl& m = *impl_;
  if (m.down) return;
  bool changed = false;
  if (frame.cells) {
    changed = std::memcmp(m.cells.data(), frame.cells, m.cells.size()) != 0;
    if (changed) {
      std::memcpy(m.cells.data(), frame.cells, m.cells.size());
      m.anyBlinking = false;
      for (size_t i = 1; i < m.cells.size(); i += 2) m.anyBlinking |= (m.cells[i] & 0x80) != 0;
    }
  }
  const Frame& old = m.frame;
  if (frame.cursorRow != old.cursorRow || frame.cursorCol != old.cursorCol ||
      frame.cursorShape != old.cursorShape || frame.cursorVisible != old.cursorVisible ||
      frame.border != old.border || frame.mouseVisible != old.mouseVisible ||
      frame.mouseRow != old.mouseRow || frame.mouseCol != old.mouseCol ||
      frame.monochrome != old.monochrome) {
    changed = true;
  }
  m.frame = frame;
  m.frame.cells = nullptr;  // ours are in m.cells
  if (changed) {
    m.pictureStale = true;
    // The game draws its own pointer; the system's would hide the cell under it.
    SDL_ShowCursor(frame.mouseVisible ? SDL_DISABLE : SDL_ENABLE);
  }
  m.flush(false);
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
}

int64_t WindowHost::now() {
  return SteadyMs();
}

LocalTime WindowHost::localTime() {
  return SystemLocalTime();
}

void WindowHost::speaker(unsigned hz) {
  Impl& m = *impl_;
  if (!m.down) m.speaker.tone(hz, m.options.volume);
}

void WindowHost::shutdown() {
  impl_->close();
}

const std::vector<uint32_t>& WindowHost::picture() const {
  return impl_->picture;
}
bool WindowHost::blinkVisible() const {
  return impl_->drawnBlinkOn;
}
int64_t WindowHost::nextBlinkToggle() const {
  return (impl_->drawnAtMs / kBlinkHalfPeriodMs + 1) * kBlinkHalfPeriodMs;
}

bool WindowHost::readWindow(std::vector<uint32_t>& pixels, int& width, int& height) {
  Impl& m = *impl_;
  if (m.down) return false;
  m.flush(true);
  // Read what was just presented: draw it once more into the back buffer and read that.
  SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
  SDL_RenderClear(m.renderer);
  int factor = 1;
  const SDL_Rect dest = m.placement(factor);
  SDL_RenderCopy(m.renderer, m.texture, nullptr, &dest);
  SDL_GetRendererOutputSize(m.renderer, &width, &height);
  pixels.assign(static_cast<size_t>(width) * height, 0);
  const bool ok = SDL_RenderReadPixels(m.renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                                       width * 4) == 0;
  SDL_RenderPresent(m.renderer);
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return ok;
}

void WindowHost::windowPlace(int& x, int& y, int& width, int& height) const {
  SDL_GetWindowPosition(impl_->window, &x, &y);
  SDL_GetWindowSize(impl_->window, &width, &height);
}

uint32_t WindowHost::windowId() const {
  return SDL_GetWindowID(impl_->window);
}

int WindowHost::scale() const {
  int factor = 1;
  impl_->placement(factor);
  return factor;
}

bool WindowHost::fullScreen() const {
  return impl_->isFullScreen;
}
const Cp437Glyphs& WindowHost::glyphs() const {
  return impl_->glyphs;
}

}  // namespace tolv
