// The window host in a real window on a virtual X server: what it draws, the blink, the cursor,
// and the keys, clicks and close button it turns into PC input.
#include "hosts/window/window_host.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "hosts/window/tolv_icon.hpp"
#include "hosts/window_test_support.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"

namespace tolv {
namespace {

uint8_t Pattern(int glyph, int y) {
  return static_cast<uint8_t>(glyph * 7 + y * 5 + 3);
}

// A PSF2 font made here: every code page 437 character has a glyph of its own pattern, in the
// reverse order of the code page, so only the Unicode table finds the right one.
std::string WriteTestFont(const std::string& dir) {
  std::vector<uint8_t> b = {0x72, 0xB5, 0x4A, 0x86};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (uint32_t v : {0u, 32u, 1u, 256u, 16u, 16u, 8u}) put32(v);
  for (int g = 0; g < 256; ++g) {
    for (int y = 0; y < 16; ++y) b.push_back(Pattern(g, y));
  }
  for (int g = 0; g < 256; ++g) {
    const std::string utf8 = Cp437Utf8(static_cast<uint8_t>(255 - g));
    b.insert(b.end(), utf8.begin(), utf8.end());
    b.push_back(0xFF);
  }
  const std::string path = dir + "/test.psfu";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  return path;
}

bool FontPixel(uint8_t ch, int x, int y) {
  const int glyph = 255 - ch;
  if (x == 8) return ch >= 0xC0 && ch <= 0xDF && (Pattern(glyph, y) & 1);
  return (Pattern(glyph, y) >> (7 - x)) & 1;
}

struct Recorder : InputSink {
  struct Event {
    char kind;  // 'k' key, 'm' mouse, 'q' quit
    int a, b, c;
    bool operator==(const Event& o) const {
      return kind == o.kind && a == o.a && b == o.b && c == o.c;
    }
  };
  std::vector<Event> events;
  void keyEvent(uint8_t ch, uint8_t scan) override { events.push_back({'k', ch, scan, 0}); }
  void mouseEvent(int col, int row, int buttons) override {
    events.push_back({'m', col, row, buttons});
  }
  void quitEvent(int code) override { events.push_back({'q', code, 0, 0}); }
};

std::ostream& operator<<(std::ostream& os, const Recorder::Event& e) {
  return os << e.kind << "(" << e.a << "," << e.b << "," << e.c << ")";
}

class WindowHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = new VirtualDisplay;
    if (!display_->start(why_)) return;
    setenv("DISPLAY", display_->display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    running_ = true;
  }
  static void TearDownTestSuite() {
    display_->stop();
    delete display_;
    display_ = nullptr;
    running_ = false;
  }

  void SetUp() override {
    if (!running_) GTEST_SKIP() << why_;
    char pattern[] = "/tmp/tolv-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    cells_.fill(0);
    for (int i = 0; i < 2000; ++i) cells_[i * 2] = ' ', cells_[i * 2 + 1] = 0x07;
  }
  void TearDown() override {
    host_.reset();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  void open(const std::string& screenshot = "", bool keepLastScreen = false) {
    WindowOptions options;
    options.fontPath = WriteTestFont(dir_);
    options.screenshotPath = screenshot;
    options.keepLastScreen = keepLastScreen;
    std::string error;
    host_ = WindowHost::Create(options, error);
    ASSERT_TRUE(host_) << error;
    settle();
    sink_.events.clear();  // the pointer entering the new window
  }

  // Lets the X server map and expose the window.
  void settle(int ms = 100) { host_->pump(sink_, host_->now() + ms, false); }

  void put(int row, int col, uint8_t ch, uint8_t attr) {
    cells_[((row - 1) * 80 + col - 1) * 2] = ch;
    cells_[((row - 1) * 80 + col - 1) * 2 + 1] = attr;
  }
  void show() {
    frame_.cells = cells_.data();
    host_->present(frame_);
    host_->pump(sink_, host_->now() + 40, false);  // a wait draws the window first
  }

  uint32_t at(int x, int y) const { return host_->picture()[y * kPictureWidth + x]; }
  // Pixel (x, y) of cell (row, col) in the picture.
  uint32_t cellPixel(int row, int col, int x, int y) const {
    return at(kBorderPixels + (col - 1) * kCellWidth + x,
              kBorderPixels + (row - 1) * kCellHeight + y);
  }
  // Whether cell (row, col) shows character ch in colours fg on bg, pixel for pixel.
  ::testing::AssertionResult cellShows(int row, int col, uint8_t ch, uint32_t fg,
                                       uint32_t bg) const {
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        const uint32_t want = FontPixel(ch, x, y) ? fg : bg;
        if (cellPixel(row, col, x, y) != want) {
          return ::testing::AssertionFailure()
                 << "cell " << row << "," << col << " pixel " << x << "," << y << " is " << std::hex
                 << cellPixel(row, col, x, y) << ", want " << want;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  static inline VirtualDisplay* display_ = nullptr;
  static inline bool running_ = false;
  static inline std::string why_;
  std::string dir_;
  std::unique_ptr<WindowHost> host_;
  Recorder sink_;
  std::array<uint8_t, 4000> cells_{};
  Frame frame_;
};

TEST_F(WindowHostTest, DrawsGlyphsInPcColoursWithBorderPointerAndScreenshot) {
  const std::string png = dir_ + "/shot.png";
  open(png);
  put(1, 1, 'A', 0x1E);   // yellow on blue
  put(3, 5, 0xC4, 0x4F);  // ─ white on red: the ninth column repeats the eighth
  put(3, 6, 'x', 0x4F);   // a letter keeps it blank
  put(25, 80, 0x11, 0x70);
  put(10, 20, 'M', 0x1E);  // under the mouse pointer: colours inverted
  frame_.border = 1;
  frame_.mouseVisible = true;
  frame_.mouseRow = 10;
  frame_.mouseCol = 20;
  show();

  EXPECT_TRUE(cellShows(1, 1, 'A', 0xFFFF55, 0x0000AA));
  EXPECT_TRUE(cellShows(3, 5, 0xC4, 0xFFFFFF, 0xAA0000));
  EXPECT_TRUE(cellShows(3, 6, 'x', 0xFFFFFF, 0xAA0000));
  EXPECT_TRUE(cellShows(25, 80, 0x11, 0x000000, 0xAAAAAA));
  EXPECT_TRUE(cellShows(10, 20, 'M', 0x5555FF, 0xAA5500));  // 1Eh ^ 77h = 69h
  EXPECT_TRUE(cellShows(12, 40, ' ', 0xAAAAAA, 0x000000));
  EXPECT_EQ(at(0, 0), 0x0000AAu) << "border";
  EXPECT_EQ(at(kPictureWidth - 1, kPictureHeight - 1), 0x0000AAu);

  // The window itself shows the picture at its whole-number scale.
  std::vector<uint32_t> window;
  int w = 0, h = 0;
  ASSERT_TRUE(host_->readWindow(window, w, h));
  const int s = host_->scale();
  const int left = (w - kPictureWidth * s) / 2, top = (h - kPictureHeight * s) / 2;
  for (int y = 0; y < kPictureHeight; y += 7) {
    for (int x = 0; x < kPictureWidth; x += 5) {
      ASSERT_EQ(window[(top + y * s + s - 1) * w + left + x * s], at(x, y)) << x << "," << y;
    }
  }

  host_->shutdown();
  std::vector<uint32_t> shot;
  ASSERT_TRUE(ReadPng(png, w, h, shot));
  ASSERT_EQ(w, kPictureWidth);
  ASSERT_EQ(h, kPictureHeight);
  EXPECT_EQ(shot, host_->picture());
}

TEST_F(WindowHostTest, BlinkingCellsToggleAtThePcRate) {
  open();
  put(5, 5, 'B', 0x8E);  // blinking yellow on black
  put(5, 6, 'B', 0x0E);  // the same, steady
  show();
  for (int round = 0; round < 3; ++round) {
    const bool on = host_->blinkVisible();
    EXPECT_TRUE(cellShows(5, 5, on ? 'B' : ' ', on ? 0xFFFF55 : 0, 0)) << round;
    EXPECT_TRUE(cellShows(5, 6, 'B', 0xFFFF55, 0)) << round;
    const int64_t toggle = host_->nextBlinkToggle();
    EXPECT_EQ(toggle % kBlinkHalfPeriodMs, 0);
    host_->pump(sink_, toggle + 40, false);  // the host redraws at the toggle by itself
    EXPECT_NE(host_->blinkVisible(), on) << round;
  }
  EXPECT_TRUE(sink_.events.empty());
}

// Only the cells that changed go to the display: nothing while nothing moves, one cell for a
// changed cell, the blinking cells at each blink edge.
TEST_F(WindowHostTest, SendsTheDisplayOnlyWhatChanged) {
  open();
  put(2, 2, 'a', 0x1F);
  show();
  const int s = host_->scale();
  const int64_t cell = kCellWidth * kCellHeight * s * s;
  int64_t sent = host_->pixelsSent();
  host_->present(frame_);
  settle(300);
  EXPECT_EQ(host_->pixelsSent(), sent) << "an unchanged screen is not sent again";

  put(3, 3, 'x', 0x1F);
  put(3, 4, 'y', 0x1F);
  put(20, 70, 'z', 0x4E);
  show();
  EXPECT_EQ(host_->pixelsSent() - sent, 3 * cell);
  EXPECT_TRUE(cellShows(3, 4, 'y', 0xFFFFFF, 0x0000AA));

  put(10, 10, 'B', 0x8E);
  show();
  sent = host_->pixelsSent();
  const bool on = host_->blinkVisible();
  host_->pump(sink_, host_->nextBlinkToggle() + 40, false);
  EXPECT_NE(host_->blinkVisible(), on);
  EXPECT_EQ(host_->pixelsSent() - sent, cell) << "the blink edge sends the blinking cell";
  std::vector<uint32_t> window;
  int w = 0, h = 0;
  ASSERT_TRUE(host_->readWindow(window, w, h));
  const int left = (w - kPictureWidth * s) / 2, top = (h - kPictureHeight * s) / 2;
  for (int y = 0; y < kPictureHeight * s; y += 3) {
    for (int x = 0; x < kPictureWidth * s; x += 3) {
      ASSERT_EQ(window[(top + y) * w + left + x], at(x / s, y / s)) << x << "," << y;
    }
  }
}

TEST_F(WindowHostTest, CursorShapesUnderlineHalfBlockAndHidden) {
  open();
  put(7, 9, 'q', 0x0A);
  frame_.cursorRow = 7;
  frame_.cursorCol = 9;
  const struct {
    uint16_t shape;
    int first, last;  // lines covered; first > last: none
  } cases[] = {{0x0607, 13, 14}, {0x0407, 8, 14}, {0x2000, 1, 0}, {0x2607, 1, 0}};
  for (const auto& c : cases) {
    frame_.cursorShape = c.shape;
    frame_.cursorVisible = !(c.shape & 0x2000);
    show();
    // Watch the cell for two cursor blink periods: every line is either the glyph or, while
    // the cursor shows, a full line of the cell's foreground colour.
    bool seenOn = false, seenOff = false;
    const int64_t end = host_->now() + 2 * kCursorHalfPeriodMs + 40;
    while (host_->now() < end && !(seenOn && seenOff)) {
      bool cursorNow = false;
      for (int y = 0; y < kCellHeight; ++y) {
        bool full = true, glyph = true;
        for (int x = 0; x < kCellWidth; ++x) {
          const bool lit = cellPixel(7, 9, x, y) == 0x55FF55;
          full &= lit;
          glyph &= lit == FontPixel('q', x, y);
        }
        const bool inCursor = y >= c.first && y <= c.last;
        ASSERT_TRUE(glyph || (inCursor && full)) << std::hex << c.shape << " line " << y;
        if (inCursor && full && !glyph) cursorNow = true;
      }
      (cursorNow ? seenOn : seenOff) = true;
      host_->pump(sink_, host_->now() + 15, false);
    }
    EXPECT_TRUE(seenOff) << std::hex << c.shape;
    EXPECT_EQ(seenOn, c.first <= c.last) << std::hex << c.shape;
  }
}

SDL_Event KeyDown(SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
  return e;
}

TEST_F(WindowHostTest, KeysBecomeThePcsCharacterAndScanPairs) {
  open();
  const struct {
    SDL_Event event;
    std::vector<Recorder::Event> want;
  } cases[] = {
      {KeyDown(SDLK_F1), {{'k', 0, 59, 0}}},
      {KeyDown(SDLK_F2), {{'k', 0, 60, 0}}},
      {KeyDown(SDLK_F3), {{'k', 0, 61, 0}}},
      {KeyDown(SDLK_HOME), {{'k', 0, 71, 0}}},
      {KeyDown(SDLK_UP), {{'k', 0, 72, 0}}},
      {KeyDown(SDLK_PAGEUP), {{'k', 0, 73, 0}}},
      {KeyDown(SDLK_LEFT), {{'k', 0, 75, 0}}},
      {KeyDown(SDLK_RIGHT), {{'k', 0, 77, 0}}},
      {KeyDown(SDLK_END), {{'k', 0, 79, 0}}},
      {KeyDown(SDLK_DOWN), {{'k', 0, 80, 0}}},
      {KeyDown(SDLK_PAGEDOWN), {{'k', 0, 81, 0}}},
      {KeyDown(SDLK_INSERT), {{'k', 0, 82, 0}}},
      {KeyDown(SDLK_DELETE), {{'k', 0, 83, 0}}},
      {KeyDown(SDLK_KP_8), {{'k', 0, 72, 0}}},  // keypad, Num Lock off
      {KeyDown(SDLK_TAB, KMOD_LSHIFT), {{'k', 0, 15, 0}}},
      {KeyDown(SDLK_LEFT, KMOD_LCTRL), {{'k', 0, 115, 0}}},
      {KeyDown(SDLK_RIGHT, KMOD_RCTRL), {{'k', 0, 116, 0}}},
      {KeyDown(SDLK_BACKSPACE), {{'k', 8, 14, 0}}},
      {KeyDown(SDLK_TAB), {{'k', 9, 15, 0}}},
      {KeyDown(SDLK_RETURN), {{'k', 13, 28, 0}}},
      {KeyDown(SDLK_KP_ENTER), {{'k', 13, 28, 0}}},
      {KeyDown(SDLK_ESCAPE), {{'k', 27, 1, 0}}},
      {KeyDown(SDLK_a), {}},  // letters come as text
      {Text("a"), {{'k', 'a', 0, 0}}},
      {Text("Z\xC3\xA9"), {{'k', 'Z', 0, 0}, {'k', 0x82, 0, 0}}},  // é is 82h
      {Text("\xE2\x82\xAC"), {}},                                  // € is not in the code page
  };
  for (const auto& c : cases) {
    sink_.events.clear();
    SDL_Event e = c.event;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    host_->pump(sink_, host_->now(), false);
    EXPECT_EQ(sink_.events, c.want)
        << "event type " << c.event.type << " sym " << c.event.key.keysym.sym;
  }

  // Alt-C is the extended key alone: the "c" text that follows it is not typed.
  sink_.events.clear();
  SDL_Event alt = KeyDown(SDLK_c, KMOD_LALT), c = Text("c"), d = Text("d");
  SDL_PushEvent(&alt);
  SDL_PushEvent(&c);
  SDL_PushEvent(&d);
  host_->pump(sink_, host_->now(), false);
  EXPECT_EQ(sink_.events, (std::vector<Recorder::Event>{{'k', 0, 46, 0}, {'k', 'd', 0, 0}}));

  // AltGr, which SDL reports as the right Alt: a key that types another character than its own
  // is that character (@ on a German Q, { on its 7), not an Alt key.
  for (const auto& [key, text, want] : {std::tuple{SDLK_q, "@", Recorder::Event{'k', '@', 0, 0}},
                                        std::tuple{SDLK_7, "{", Recorder::Event{'k', '{', 0, 0}},
                                        std::tuple{SDLK_c, "C", Recorder::Event{'k', 0, 46, 0}}}) {
    sink_.events.clear();
    SDL_Event down = KeyDown(key, KMOD_RALT), typed = Text(text);
    SDL_PushEvent(&down);
    SDL_PushEvent(&typed);
    host_->pump(sink_, host_->now(), false);
    EXPECT_EQ(sink_.events, std::vector<Recorder::Event>{want}) << text;
  }
  // Text of a later key is that key's: Alt-C, then x typed.
  sink_.events.clear();
  SDL_Event altC = KeyDown(SDLK_c, KMOD_LALT), x = KeyDown(SDLK_x), xText = Text("x");
  for (SDL_Event* e : {&altC, &x, &xText}) SDL_PushEvent(e);
  host_->pump(sink_, host_->now(), false);
  EXPECT_EQ(sink_.events, (std::vector<Recorder::Event>{{'k', 0, 46, 0}, {'k', 'x', 0, 0}}));
}

TEST_F(WindowHostTest, ClicksArriveInCellsAndCloseLeavesThroughTheExit) {
  const std::string png = dir_ + "/closed.png";
  open(png);
  put(12, 40, 'C', 0x2F);
  show();
  // The middle of cell (12, 40) in window coordinates.
  int wx = 0, wy = 0, ww = 0, wh = 0;
  host_->windowPlace(wx, wy, ww, wh);
  const int s = host_->scale();
  const int left = (ww - kPictureWidth * s) / 2, top = (wh - kPictureHeight * s) / 2;
  const int x = left + (kBorderPixels + 39 * kCellWidth + 4) * s;
  const int y = top + (kBorderPixels + 11 * kCellHeight + 8) * s;
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    for (Uint8 button : {SDL_BUTTON_RIGHT}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = button;
      e.button.x = x;
      e.button.y = y;
      SDL_PushEvent(&e);
    }
  }
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  host_->pump(sink_, host_->now() + 1000, true);  // returns at the first input
  // The PC polls the buttons: a press and its release queued together (a quick click, a
  // touchpad tap) arrive in separate pumps, or the click would never be seen.
  EXPECT_EQ(sink_.events, (std::vector<Recorder::Event>{{'m', 40, 12, 2}}));
  host_->pump(sink_, host_->now(), false);
  EXPECT_EQ(sink_.events,
            (std::vector<Recorder::Event>{{'m', 40, 12, 2}, {'m', 40, 12, 0}, {'q', 0, 0, 0}}));
  // The close button keeps the picture it saw, whatever the exit path draws afterwards.
  put(12, 40, 'X', 0x07);
  show();
  host_->shutdown();
  std::vector<uint32_t> shot;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPng(png, w, h, shot));
  const uint32_t corner =
      shot[(kBorderPixels + 11 * kCellHeight) * kPictureWidth + kBorderPixels + 39 * kCellWidth];
  EXPECT_EQ(corner, FontPixel('C', 0, 0) ? 0xFFFFFFu : 0x00AA00u);
}

TEST_F(WindowHostTest, TheLastScreenStaysUntilAKeyUnlessTheGameWasClosed) {
  using Clock = std::chrono::steady_clock;
  open("", true);
  show();
  std::thread user([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&e);
  });
  auto start = Clock::now();
  host_->shutdown();  // waits for the key
  user.join();
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));

  // Closed by the close button: the game is over at once, nothing is kept.
  open("", true);
  show();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  host_->pump(sink_, host_->now() + 1000, true);
  start = Clock::now();
  host_->shutdown();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(WindowHostTest, RealKeysAndClicksThroughXdotool) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  open();
  show();
  int wx = 0, wy = 0, ww = 0, wh = 0;
  host_->windowPlace(wx, wy, ww, wh);
  const int s = host_->scale();
  const int left = (ww - kPictureWidth * s) / 2, top = (wh - kPictureHeight * s) / 2;
  // Cell (2, 3), pointer focus: the keys go to the window under the pointer.
  const int x = wx + left + (kBorderPixels + 2 * kCellWidth + 4) * s;
  const int y = wy + top + (kBorderPixels + 1 * kCellHeight + 8) * s;
  const std::string cmd = "DISPLAY=" + display_->display() + " xdotool mousemove " +
                          std::to_string(x) + " " + std::to_string(y) +
                          " sleep 0.1 click 1 key F1 key Down type 'ok'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<Recorder::Event> keys, clicks;
  const int64_t end = host_->now() + 3000;
  while (host_->now() < end && keys.size() < 4) {
    host_->pump(sink_, end, true);
    keys.clear(), clicks.clear();
    for (const auto& e : sink_.events) (e.kind == 'k' ? keys : clicks).push_back(e);
  }
  EXPECT_EQ(keys, (std::vector<Recorder::Event>{
                      {'k', 0, 59, 0}, {'k', 0, 80, 0}, {'k', 'o', 0, 0}, {'k', 'k', 0, 0}}));
  ASSERT_GE(clicks.size(), 2u);
  EXPECT_EQ(clicks[clicks.size() - 2], (Recorder::Event{'m', 3, 2, 1}));
  EXPECT_EQ(clicks.back(), (Recorder::Event{'m', 3, 2, 0}));
}

// The window manager reads the icon from the window's _NET_WM_ICON: width, height, then the
// pixels as 0xAARRGGBB; the class is the menu entry's StartupWMClass, whatever the test program
// is called.
TEST_F(WindowHostTest, ShowsTheTolvAsItsIconUnderTheMenuEntrysClass) {
  if (!OnPath("xprop") || !OnPath("xdotool")) {
    GTEST_SKIP() << "xprop (x11-utils) or xdotool is not installed";
  }
  open();
  const std::string env = "DISPLAY=" + display_->display() + " ";
  const auto run = [](const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, got);
    pclose(p);
    return out;
  };
  const std::string id = run(env + "xdotool search --name '^Tolv$' | head -n 1");
  ASSERT_FALSE(id.empty());
  std::string prop =
      run(env + "xprop -id " + id.substr(0, id.find('\n')) + " -f _NET_WM_ICON 32c _NET_WM_ICON");
  ASSERT_NE(prop.find(" = "), std::string::npos) << prop;
  std::vector<uint32_t> values;
  std::stringstream list(prop.substr(prop.find(" = ") + 3));
  for (std::string v; std::getline(list, v, ',');) values.push_back(std::stoul(v));
  const std::vector<uint32_t> icon = DrawTolvIcon(64);
  ASSERT_EQ(values.size(), 2 + icon.size()) << prop.substr(0, 200);
  EXPECT_EQ(values[0], 64u);
  EXPECT_EQ(values[1], 64u);
  EXPECT_TRUE(std::equal(icon.begin(), icon.end(), values.begin() + 2));
  EXPECT_EQ(run(env + "xprop -id " + id.substr(0, id.find('\n')) + " WM_CLASS"),
            "WM_CLASS(STRING) = \"tolv\", \"tolv\"\n");
}

TEST_F(WindowHostTest, FullScreenAndResizeKeepWholeNumberScaling) {
  open();
  put(1, 1, 'A', 0x1E);
  show();
  SDL_Window* window = SDL_GetWindowFromID(host_->windowId());
  ASSERT_NE(window, nullptr);
  SDL_SetWindowSize(window, kPictureWidth * 2 + 50, kPictureHeight * 2 + 30);
  settle(150);
  EXPECT_EQ(host_->scale(), 2);
  SDL_SetWindowSize(window, kPictureWidth * 2 - 1, kPictureHeight * 3);
  settle(150);
  EXPECT_EQ(host_->scale(), 1);

  for (SDL_Event e : {KeyDown(SDLK_F11), KeyDown(SDLK_RETURN, KMOD_LALT)}) {
    const bool before = host_->fullScreen();
    SDL_PushEvent(&e);
    settle(150);
    EXPECT_NE(host_->fullScreen(), before);
  }
  for (const auto& e : sink_.events) EXPECT_NE(e.kind, 'k') << "neither key reaches the game";
}

// A hang-up (the terminal the window came from closing) leaves as the close button does; when
// hang-ups are ignored (nohup) they stay ignored, and closing gives the old handling back.
TEST_F(WindowHostTest, AHangUpIsAQuitRequestUnlessHangUpsAreIgnored) {
  for (const bool ignored : {false, true}) {
    struct sigaction before {};
    if (ignored) signal(SIGHUP, SIG_IGN);
    sigaction(SIGHUP, nullptr, &before);
    open();
    raise(SIGHUP);
    settle();
    const bool quit = std::any_of(sink_.events.begin(), sink_.events.end(),
                                  [](const Recorder::Event& e) { return e.kind == 'q'; });
    EXPECT_EQ(quit, !ignored) << "ignored " << ignored;
    host_.reset();
    struct sigaction after {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "ignored " << ignored;
  }
  signal(SIGHUP, SIG_DFL);
}

// Window managers that tile or ignore size hints make a window smaller than its minimum: the
// window then shows the middle of the picture, cut at its edges.
TEST_F(WindowHostTest, AWindowSmallerThanThePictureShowsItsMiddle) {
  open();
  SDL_Window* window = SDL_GetWindowFromID(host_->windowId());
  ASSERT_NE(window, nullptr);
  SDL_SetWindowMinimumSize(window, 100, 100);
  SDL_SetWindowSize(window, 400, 300);
  settle(150);
  for (int col = 1; col <= 80; ++col) put(13, col, 'A' + col % 26, 0x1E);
  put(1, 1, 'B', 0x4F);  // outside the window: left out
  show();
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(host_->readWindow(pixels, w, h));
  ASSERT_EQ(w, 400);
  ASSERT_EQ(h, 300);
  const int dx = (kPictureWidth - w) / 2, dy = (kPictureHeight - h) / 2;
  int wrong = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) wrong += pixels[y * w + x] != at(x + dx, y + dy);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(host_->scale(), 1);
}

TEST_F(WindowHostTest, MonochromeScreenShowsNormalBrightInverseUnderlinedAndBlank) {
  open();
  put(2, 1, 'n', 0x07);
  put(2, 2, 'b', 0x0F);
  put(2, 3, 'i', 0x70);
  put(2, 4, 'u', 0x01);
  put(2, 5, 'z', 0x00);
  put(2, 6, 'c', 0x1E);  // a colour attribute: bright on black, no hue
  frame_.monochrome = true;
  frame_.border = 4;
  show();
  EXPECT_TRUE(cellShows(2, 1, 'n', 0xAAAAAA, 0));
  EXPECT_TRUE(cellShows(2, 2, 'b', 0xFFFFFF, 0));
  EXPECT_TRUE(cellShows(2, 3, 'i', 0, 0xAAAAAA));
  EXPECT_TRUE(cellShows(2, 5, 'z', 0, 0));
  EXPECT_TRUE(cellShows(2, 6, 'c', 0xFFFFFF, 0));
  for (int x = 0; x < kCellWidth; ++x) {
    EXPECT_EQ(cellPixel(2, 4, x, kCellHeight - 2), 0xAAAAAAu) << "underline, column " << x;
    EXPECT_EQ(cellPixel(2, 4, x, 3), FontPixel('u', x, 3) ? 0xAAAAAAu : 0u);
  }
  EXPECT_EQ(at(0, 0), 0u) << "no border colour on a monochrome screen";
}

TEST_F(WindowHostTest, OpensTheSpeakerAtTheFirstTone) {
  const std::string wav = dir_ + "/speaker.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", wav.c_str(), 1);
  open();
  struct stat st {};
  host_->speaker(0);
  settle(50);
  EXPECT_NE(stat(wav.c_str(), &st), 0) << "no audio device before a tone";
  host_->speaker(600);
  settle(100);
  host_->speaker(0);
  EXPECT_EQ(stat(wav.c_str(), &st), 0) << "the tone went to the audio device";
  host_->shutdown();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST(WindowHostErrors, NoDisplayIsAClearMessage) {
  const char* old = std::getenv("DISPLAY");
  const std::string saved = old ? old : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  std::string error;
  WindowOptions options;
  options.fontPath = "/usr/share/consolefonts/default8x16.psf.gz";
  struct stat st {};
  if (stat(options.fontPath.c_str(), &st) != 0) GTEST_SKIP() << "console-data is not installed";
  EXPECT_EQ(CreateWindowHost(options, error), nullptr);
  EXPECT_NE(error.find("no display"), std::string::npos) << error;
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(CreateWindowHost(options, error), nullptr);
  EXPECT_NE(error.find("no display"), std::string::npos) << error;
  // A display that isn't there: SDL's drawing into memory must not pass for a window.
  // It names the display that cannot be reached, rather than asking for one to be set.
  setenv("DISPLAY", ":9999", 1);
  for (const char* driver : {"", "x11"}) {
    if (*driver) setenv("SDL_VIDEODRIVER", driver, 1);
    EXPECT_EQ(CreateWindowHost(options, error), nullptr);
    EXPECT_NE(error.find("no display available at DISPLAY=:9999, which cannot be reached"),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find("set DISPLAY"), std::string::npos) << error;
  }
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");

  options.fontPath = "/nonexistent/font.psf";
  EXPECT_EQ(CreateWindowHost(options, error), nullptr);
  EXPECT_NE(error.find("/nonexistent/font.psf"), std::string::npos) << error;
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace tolv
