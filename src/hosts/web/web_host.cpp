#include "hosts/web/web_host.hpp"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "hosts/system_time.hpp"
#include "hosts/web/glyph_file.hpp"
#include "hosts/web/web_keys.hpp"
#include "hosts/window/text_picture.hpp"
#include "platform/cp437.hpp"
#include "platform/pc.hpp"

// The page's half (page.js, storage.js) does what only JavaScript can: the canvas, the audio,
// the storage and the wait that hands the thread back to the browser.
EM_JS(void, tolv_page_show, (const uint8_t* rgba, int width, int x, int y, int w, int h),
      { Module.tolvPage.show(rgba, width, x, y, w, h); });
EM_JS(void, tolv_page_pointer, (int shown), { Module.tolvPage.pointer(shown); });
EM_ASYNC_JS(void, tolv_page_wait, (double ms), { await Module.tolvPage.wait(ms); });
EM_JS(void, tolv_page_tone, (unsigned hz), { Module.tolvPage.tone(hz); });
EM_JS(void, tolv_page_replay_status, (const char* text),
      { Module.tolvJournal.status(UTF8ToString(text)); });
EM_ASYNC_JS(void, tolv_page_hold_files, (), { await Module.tolvStorage.hold(); });
EM_JS(void, tolv_page_release_files, (), { Module.tolvStorage.release(); });
EM_JS(void, tolv_page_ended, (), { Module.tolvPage.ended(); });
// A room's page sends what the player does to the room (online.js); 1 when the key is taken.
EM_JS(int, tolv_page_room_key, (int ch, int scan),
      { return Module.tolvOnline.key(ch, scan) ? 1 : 0; });
EM_JS(void, tolv_page_room_mouse, (int col, int row, int buttons),
      { Module.tolvOnline.mouse(col, row, buttons); });

namespace tolv {

namespace {

// The canvas is redrawn at most this often (a monitor's rate): the game presents at every delay
// and poll, up to a thousand times a second during its effects.
constexpr int64_t kFlushIntervalMs = 16;
// A game busy for this long (the computer's search, delays catching up) still lets the page
// run: the browser draws, takes events and stays responsive.
constexpr int64_t kYieldIntervalMs = 16;
// Keyboard polls answered without the host after a pump (see Host::quietPolls): no input can
// come before the page gets the thread back, and the count is small enough that the computer's
// search still reaches a pump, and with it the browser, every few milliseconds.
constexpr int32_t kQuietPolls = 1 << 16;
// A closed tab's exit, as a hang-up's (SIGHUP): a signal's, so its run counts as unfinished.
constexpr int kTabClosedExit = 128 + 1;
// Screen changes kept for the page's test hook.
constexpr size_t kChangeLogSize = 8192;

struct InputEvent {
  bool mouse = false;
  bool quit = false;  // the page is being left, with this exit code
  int code = 0;
  uint8_t ch = 0, scan = 0;
  int col = 1, row = 1, buttons = 0;
};

// A change of the displayed cells, for measuring the effects' pace in the page.
struct ScreenChange {
  double ms;
  int first, last, count;  // changed cells: first and last index, how many
};

// Filled by the page's event handlers while the game waits.
std::deque<InputEvent> inputQueue;
std::deque<ScreenChange> changeLog;

class WebHost final : public Host {
 public:
  WebHost(const Cp437Glyphs& glyphs, std::function<void()> keepFiles)
      : glyphs_(glyphs), keepFiles_(std::move(keepFiles)) {}

  void present(const Frame& frame) override {
    if (down_) return;
    bool changed = false;
    if (frame.cells) {
      int first = -1, last = -1, count = 0;
      for (int i = 0; i < kScreenCells; ++i) {
        if (std::memcmp(&cells_[i * 2], &frame.cells[i * 2], 2) != 0) {
          if (first < 0) first = i;
          last = i;
          ++count;
        }
      }
      if (count > 0) {
        changed = true;
        std::memcpy(cells_.data(), frame.cells, cells_.size());
        anyBlinking_ = false;
        for (size_t i = 1; i < cells_.size(); i += 2) anyBlinking_ |= (cells_[i] & 0x80) != 0;
        changeLog.push_back({emscripten_get_now(), first, last, count});
        if (changeLog.size() > kChangeLogSize) changeLog.pop_front();
      }
    }
    if (!SameAroundTheCells(frame, frame_)) changed = true;
    frame_ = frame;
    frame_.cells = nullptr;  // ours are in cells_
    if (changed) pictureStale_ = true;
    flush(false);
  }

  void pump(InputSink& in, int64_t deadlineMs, bool untilEvent) override {
    if (down_) return;
    // What the game would save when it leaves is saved at once: the browser may drop a page
    // without a word.
    if (keepFiles_) keepFiles_();
    bool delivered = false;
    for (;;) {
      delivered |= deliver(in);
      // Leaving the page: the program must reach its end before the browser takes the thread
      // back for good, so nothing waits any more.
      if (leaving_) return;
      if (delivered && untilEvent) break;
      const int64_t t = now();
      if (t >= deadlineMs) break;
      flush(false);
      int64_t wake = std::min(deadlineMs, nextToggle(t));
      if (pictureStale_) wake = std::min(wake, nextFlushMs_);
      wait(static_cast<double>(std::clamp<int64_t>(wake - t, 0, 1000)));
    }
    if (now() - lastYieldMs_ >= kYieldIntervalMs) {
      flush(false);
      wait(0);
      deliver(in);
      if (leaving_) return;
    }
    flush(false);
    // A button change held back must reach the program at its next poll.
    quietPolls.store(inputQueue.empty() ? kQuietPolls : 0, std::memory_order_relaxed);
  }

  int64_t now() override { return static_cast<int64_t>(emscripten_get_now()); }

  LocalTime localTime() override { return SystemLocalTime(); }

  void speaker(unsigned hz) override {
    if (!down_) tolv_page_tone(hz);
  }

  void shutdown() override {
    if (down_) return;
    flush(true);
    tolv_page_tone(0);
    down_ = true;
    tolv_page_ended();
  }

  // The page as a room's client draws by itself when the picture must change with no new frame:
  // milliseconds until then (a blink, the cursor, a change held back by the pace), -1 for never.
  int msToNextDraw() {
    const int64_t t = now();
    int64_t next = nextToggle(t);
    if (pictureStale_) next = std::min(next, nextFlushMs_);
    return next == INT64_MAX ? -1 : static_cast<int>(std::clamp<int64_t>(next - t, 0, 1000));
  }
  void redraw() { flush(false); }

  const uint8_t* cells() const { return cells_.data(); }
  const uint8_t* drawnCells() const { return drawnCells_.data(); }
  // How the canvas shows the cells: bits 0-7 the cursor's column and 8-15 its row (0: none
  // shown), 16-20 and 21-25 its first and last pixel line, bit 26 set in the blink's on phase.
  int drawnLook() const { return drawnLook_; }
  // Where the canvas shows the mouse driver's pointer: (row << 8) | column, 0 when hidden.
  int drawnPointer() const { return drawnPointer_; }

 private:
  static std::array<uint32_t, kScreenCells> MakeNothingDrawn() {
    std::array<uint32_t, kScreenCells> keys;
    keys.fill(kNothingDrawn);
    return keys;
  }
  bool blinkOn(int64_t t) const { return (t / kBlinkHalfPeriodMs) % 2 == 0; }
  bool cursorOn(int64_t t) const { return (t / kCursorHalfPeriodMs) % 2 == 0; }

  // When the look next changes by itself; INT64_MAX when nothing blinks.
  int64_t nextToggle(int64_t t) const {
    int64_t next = INT64_MAX;
    if (anyBlinking_) next = (t / kBlinkHalfPeriodMs + 1) * kBlinkHalfPeriodMs;
    if (CursorShows(frame_)) {
      next = std::min(next, (t / kCursorHalfPeriodMs + 1) * kCursorHalfPeriodMs);
    }
    return next;
  }

  // Hands the thread to the browser for `ms` (0: just once round its event loop); new input
  // ends the wait early.
  void wait(double ms) {
    tolv_page_wait(ms);
    lastYieldMs_ = now();
  }

  // Queued input into the PC; true when some arrived. The PC polls the buttons, so it must see
  // each change: one change of the buttons per pump, the next waits in the queue.
  bool deliver(InputSink& in) {
    bool delivered = false, buttonsChanged = false;
    while (!inputQueue.empty()) {
      const InputEvent e = inputQueue.front();
      if (e.quit) {
        leaving_ = true;
        in.quitEvent(e.code);
      } else if (e.mouse) {
        const bool change = e.buttons != buttons_;
        if (change && buttonsChanged) break;
        buttonsChanged |= change;
        buttons_ = e.buttons;
        in.mouseEvent(e.col, e.row, e.buttons);
      } else {
        in.keyEvent(e.ch, e.scan);
      }
      inputQueue.pop_front();
      delivered = true;
    }
    return delivered;
  }

  // Brings the canvas up to date: at once when `force` is set, else at most every
  // kFlushIntervalMs.
  void flush(bool force) {
    const int64_t t = now();
    if (!pictureStale_ && ((anyBlinking_ && blinkOn(t) != drawnBlinkOn_) ||
                           (CursorShows(frame_) && cursorOn(t) != drawnCursorOn_))) {
      pictureStale_ = true;
    }
    if (!pictureStale_) return;
    if (!force && t < nextFlushMs_) return;
    drawnBlinkOn_ = blinkOn(t);
    drawnCursorOn_ = cursorOn(t);
    int first = 0, last = 0;
    const bool cursor = CursorShows(frame_) && drawnCursorOn_ &&
                        CursorLines(frame_.cursorShape, frame_.monochrome, first, last);
    // Only cells that look different are drawn again (a blinking cursor costs one cell); a new
    // border or adapter draws everything.
    int x0 = kPictureWidth, y0 = kPictureHeight, x1 = 0, y1 = 0;
    const uint32_t border = frame_.monochrome ? 0 : kPcColours[frame_.border & 0x0F];
    if (border != drawnBorder_ || frame_.monochrome != drawnMonochrome_) {
      std::fill(picture_.begin(), picture_.end(), border);
      drawnKeys_.fill(kNothingDrawn);
      drawnBorder_ = border;
      drawnMonochrome_ = frame_.monochrome;
      x0 = 0, y0 = 0, x1 = kPictureWidth, y1 = kPictureHeight;
    }
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        const int i = row * 80 + col;
        const uint8_t ch = cells_[i * 2];
        uint8_t attr = cells_[i * 2 + 1];
        // The mouse driver's text pointer: the cell's colours inverted.
        if (frame_.mouseVisible && row + 1 == frame_.mouseRow && col + 1 == frame_.mouseCol) {
          attr ^= 0x77;
        }
        const bool here = cursor && row + 1 == frame_.cursorRow && col + 1 == frame_.cursorCol;
        uint32_t key = ch | (attr << 8);
        if ((attr & 0x80) && !drawnBlinkOn_) key |= 1u << 16;  // blinking, in its off phase
        if (here) key |= (1u << 17) | (first << 18) | (static_cast<uint32_t>(last) << 23);
        if (key == drawnKeys_[i]) continue;
        drawnKeys_[i] = key;
        DrawCellPixels(picture_.data(), row, col, glyphs_.rows[ch],
                       LookOf(attr, frame_.monochrome, drawnBlinkOn_), here, first, last);
        const int x = kTextLeft + col * kCellWidth, y = kTextTop + row * kCellHeight;
        x0 = std::min(x0, x), y0 = std::min(y0, y);
        x1 = std::max(x1, x + kCellWidth), y1 = std::max(y1, y + kCellHeight);
      }
    }
    drawnCells_ = cells_;
    drawnPointer_ = frame_.mouseVisible ? (frame_.mouseRow << 8) | frame_.mouseCol : 0;
    drawnLook_ =
        (drawnBlinkOn_ ? 1 << 26 : 0) |
        (cursor ? (last << 21) | (first << 16) | (frame_.cursorRow << 8) | frame_.cursorCol : 0);
    if (x0 < x1) {
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const uint32_t p = picture_[y * kPictureWidth + x];  // 0xRRGGBB as R, G, B, A bytes
          rgba_[y * kPictureWidth + x] =
              0xFF000000u | ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
        }
      }
      tolv_page_show(reinterpret_cast<const uint8_t*>(rgba_.data()), kPictureWidth, x0, y0, x1 - x0,
                     y1 - y0);
    }
    tolv_page_pointer(frame_.mouseVisible ? 1 : 0);
    pictureStale_ = false;
    nextFlushMs_ = t + kFlushIntervalMs;
  }

  Cp437Glyphs glyphs_;
  std::function<void()> keepFiles_;
  std::array<uint8_t, kScreenCells * 2> cells_{};
  std::array<uint8_t, kScreenCells * 2> drawnCells_{};  // what the canvas shows
  int drawnLook_ = 0, drawnPointer_ = 0;
  // How each cell was last drawn (character, attribute, blink phase, cursor), and the border.
  static constexpr uint32_t kNothingDrawn = 0xFFFFFFFF;
  std::array<uint32_t, kScreenCells> drawnKeys_ = MakeNothingDrawn();
  uint32_t drawnBorder_ = kNothingDrawn;
  bool drawnMonochrome_ = false;
  Frame frame_;
  bool anyBlinking_ = false;
  bool pictureStale_ = true;
  bool drawnBlinkOn_ = true, drawnCursorOn_ = true;
  bool down_ = false;
  bool leaving_ = false;
  int buttons_ = 0;
  int64_t nextFlushMs_ = 0, lastYieldMs_ = 0;
  std::vector<uint32_t> picture_ = std::vector<uint32_t>(kPictureWidth * kPictureHeight, 0);
  std::vector<uint32_t> rgba_ = std::vector<uint32_t>(kPictureWidth * kPictureHeight, 0);
};

WebHost* theHost = nullptr;
std::string screenText;

// The page as a room's client: no game runs, and the room's frames are drawn by a host of
// their own; the page's keys and clicks go to the room.
bool roomView = false;
std::unique_ptr<Host> viewHost;
std::array<uint8_t, kScreenCells * 2> viewCells{};
Frame viewFrame;

}  // namespace

void HoldStoredFiles() {
  tolv_page_hold_files();
}

void ReleaseStoredFiles() {
  tolv_page_release_files();
}

void ShowReplayStatus(const std::string& line) {
  tolv_page_replay_status(line.c_str());
}

std::unique_ptr<Host> CreateWebHost(const WebOptions& options, std::string& error) {
  Cp437Glyphs glyphs;
  if (!ReadGlyphFile(options.glyphsPath, glyphs, error)) {
    error = "tolv: " + error;
    return nullptr;
  }
  inputQueue.clear();  // what reached the page for the program before, which has ended
  auto host = std::make_unique<WebHost>(glyphs, options.keepFiles);
  theHost = host.get();
  return host;
}

}  // namespace tolv

// Called by the page's event handlers, also while the game waits inside tolv_page_wait.
extern "C" {

// A key event; 1 when the game takes it (the page then keeps it from the browser).
EMSCRIPTEN_KEEPALIVE int tolv_web_key(const char* code, const char* key, int mods) {
  tolv::InputEvent e;
  if (!tolv::BrowserKey(code, key, mods, e.ch, e.scan)) return 0;
  if (tolv::roomView) return tolv_page_room_key(e.ch, e.scan);
  tolv::inputQueue.push_back(e);
  return 1;
}

// The pointer at a cell (1-based) with the buttons now down (1 left, 2 right, 4 middle).
EMSCRIPTEN_KEEPALIVE void tolv_web_mouse(int col, int row, int buttons) {
  if (tolv::roomView) {
    tolv_page_room_mouse(col, row, buttons);
    return;
  }
  tolv::InputEvent e;
  e.mouse = true;
  e.col = col, e.row = row, e.buttons = buttons;
  tolv::inputQueue.push_back(e);
}

// The page is being left: the program leaves, saving the top ten, before the browser takes the
// thread back (the page wakes the wait; the rest runs without one). A closed tab is no way out
// of the player's own, as a hang-up is not: the run is left unfinished, to be gone on with.
EMSCRIPTEN_KEEPALIVE void tolv_web_quit() {
  if (tolv::roomView) return;
  tolv::InputEvent e;
  e.quit = true;
  e.code = tolv::kTabClosedExit;
  tolv::inputQueue.push_back(e);
}

// The player leaves the game for something else of the page's (a recording to watch): as by Esc
// and Yes.
EMSCRIPTEN_KEEPALIVE void tolv_web_leave() {
  if (tolv::roomView) return;
  tolv::InputEvent e;
  e.quit = true;
  tolv::inputQueue.push_back(e);
}

// The page becomes a room's client (before any game is started): 1 when it can draw.
EMSCRIPTEN_KEEPALIVE int tolv_web_view() {
  if (tolv::viewHost) return 1;
  std::string error;
  tolv::viewHost = tolv::CreateWebHost(tolv::WebOptions{}, error);
  if (!tolv::viewHost) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 0;
  }
  tolv::roomView = true;
  return 1;
}

// A room's frame, drawn as the game's are: the 80 x 25 (character, attribute) pairs and what is
// around them (rows and columns 1-based, the cursor's shape the BIOS word). Returns
// msToNextDraw's wait, for tolv_web_view_redraw.
EMSCRIPTEN_KEEPALIVE int tolv_web_view_frame(const uint8_t* cells, int cursorRow, int cursorCol,
                                             int cursorShape, int border, int monochrome,
                                             int pointerVisible, int pointerRow, int pointerCol) {
  if (!tolv::viewHost) return -1;
  std::memcpy(tolv::viewCells.data(), cells, tolv::viewCells.size());
  tolv::Frame& f = tolv::viewFrame;
  f.cells = tolv::viewCells.data();
  f.cursorRow = cursorRow, f.cursorCol = cursorCol;
  f.cursorShape = static_cast<uint16_t>(cursorShape);
  f.cursorVisible = (f.cursorShape & 0x2000) == 0;
  f.monochrome = monochrome != 0;
  f.border = static_cast<uint8_t>(border & 0x0F);
  f.mouseVisible = pointerVisible != 0;
  f.mouseRow = pointerRow, f.mouseCol = pointerCol;
  tolv::viewHost->present(f);
  return tolv::theHost->msToNextDraw();
}

// Draws what changed by itself since the last frame; the same wait as tolv_web_view_frame.
EMSCRIPTEN_KEEPALIVE int tolv_web_view_redraw() {
  if (!tolv::viewHost) return -1;
  tolv::theHost->redraw();
  return tolv::theHost->msToNextDraw();
}

// The test hook: the displayed 80 x 25 cells, (character, attribute) pairs row after row; with
// `drawn` set, the cells as the canvas last drew them (it is redrawn at most every 16 ms).
EMSCRIPTEN_KEEPALIVE const uint8_t* tolv_web_cells(int drawn) {
  if (!tolv::theHost) return nullptr;
  return drawn ? tolv::theHost->drawnCells() : tolv::theHost->cells();
}

// The cursor and the blink phase as the canvas shows them (see WebHost::drawnLook).
EMSCRIPTEN_KEEPALIVE int tolv_web_drawn_look() {
  return tolv::theHost ? tolv::theHost->drawnLook() : 0;
}

// The mouse pointer's cell as the canvas shows it, (row << 8) | column; 0 when hidden.
EMSCRIPTEN_KEEPALIVE int tolv_web_drawn_pointer() {
  return tolv::theHost ? tolv::theHost->drawnPointer() : 0;
}

// The same cells as 25 lines of UTF-8 text.
EMSCRIPTEN_KEEPALIVE const char* tolv_web_text() {
  tolv::screenText.clear();
  if (const uint8_t* cells = tolv_web_cells(0)) {
    for (int i = 0; i < tolv::kScreenCells; ++i) {
      tolv::screenText += tolv::Cp437Utf8(cells[i * 2]);
      if (i % 80 == 79) tolv::screenText += '\n';
    }
  }
  return tolv::screenText.c_str();
}

// The screen changes logged so far, as (ms, first, last, count) quadruples of doubles; the log
// is emptied. `out` has room for `max` of them; returns how many were written.
EMSCRIPTEN_KEEPALIVE int tolv_web_changes(double* out, int max) {
  int n = 0;
  while (n < max && !tolv::changeLog.empty()) {
    const tolv::ScreenChange& c = tolv::changeLog.front();
    out[n * 4] = c.ms;
    out[n * 4 + 1] = c.first;
    out[n * 4 + 2] = c.last;
    out[n * 4 + 3] = c.count;
    tolv::changeLog.pop_front();
    ++n;
  }
  return n;
}

}  // extern "C"
