// The terminal host end to end: its test card in tmux, read back from the pane.
#include <signal.h>

#include "tmux_pane.hpp"

namespace tolv::e2e {
namespace {

// One pane per test; the log of the card lives in the pane's own directory.
std::unique_ptr<TmuxPane> StartCard(std::string& log, int cols = 80, int rows = 25,
                                    const std::string& term = "tmux-256color",
                                    const std::string& env = "") {
  // Counts the panes of this process; with the process id it keeps two logs from sharing a name,
  // even when one test starts several cards.
  static int n = 0;
  log = "/tmp/tolv-card-" + std::to_string(getpid()) + "-" + std::to_string(++n) + ".log";
  // A log left by an earlier process with the same id would give CardPid an old "ready" line, so
  // it goes before the card starts.
  std::remove(log.c_str());
  // env stands before the command as shell assignments, such as NO_COLOR=1.
  auto pane =
      std::make_unique<TmuxPane>(env + " " + TestCardBinary() + " --log=" + log, cols, rows, term);
  return pane;
}

// Reads the whole log afresh at each call, so callers can poll it. Element 0 is the card's "ready"
// line; the first event is element 1.
std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  std::stringstream s(ReadFile(log));
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  return lines;
}

// Gets the card's process id from its log, and so also waits until the card has started. Returns 0
// if the wait runs out, hence the callers' check for more than 0.
int CardPid(const std::string& log) {
  int pid = 0;
  TmuxPane::WaitUntil([&] {
    std::vector<std::string> lines = LogLines(log);
    // 6 is the length of "ready ": from "ready 4321" atoi reads 4321. With no number there it
    // gives 0 and the wait goes on.
    if (!lines.empty() && lines[0].rfind("ready ", 0) == 0) pid = std::atoi(lines[0].c_str() + 6);
    return pid > 0;
  });
  return pid;
}

class TerminalCard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
  void TearDown() override {
    // Runs after the test's own pane is gone, and also after a skip, when log_ is still empty.
    if (!log_.empty()) std::remove(log_.c_str());
  }
  std::string log_;
};

TEST_F(TerminalCard, GlyphsAndColours) {
  auto pane = StartCard(log_);
  ASSERT_TRUE(pane->waitFor("Tolv terminal test card")) << pane->dump();
  EXPECT_NE(pane->row(3).find("☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼ ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼"),
            std::string::npos)
      << pane->dump();
  EXPECT_NE(pane->row(6).find("` a b c"), std::string::npos);
  EXPECT_NE(pane->row(9).find("└ ┴ ┬ ├ ─ ┼"), std::string::npos);
  EXPECT_NE(pane->row(10).find("α ß Γ π"), std::string::npos);
  // The PC's colours as the nearest of the 256: blue text on black, then white on blue; the key
  // bar black on grey. Read cell by cell: a blank's foreground does not show.
  std::vector<std::vector<PaneCell>> cells = PaneCells(pane->screen(true));
  // The lambda below indexes cells without a check, up to row 25 at index 24.
  ASSERT_EQ(cells.size(), 25u) << pane->dump();
  // Gives "foreground/background" of the first cell of text in a row counted from 1, or "missing",
  // which matches no expected pair.
  auto colours = [&](int row, const std::string& text) {
    std::string line;
    for (const PaneCell& c : cells[row - 1]) line += c.ch;
    size_t at = line.find(text);  // the card's rows are ASCII up to there
    if (at == std::string::npos) return std::string("missing");
    const PaneCell& c = cells[row - 1][at];
    return std::to_string(c.fg) + "/" + std::to_string(c.bg);
  };
  // In the 256 colours the cube starts at 16 (black) and blue counts in ones: 19 is blue step 3.
  // 231 is the cube's last, white, and 248 lies on the grey ramp.
  EXPECT_EQ(colours(12, "10 "), "19/16") << pane->row(12, true);
  EXPECT_EQ(colours(13, "F1 "), "231/19") << pane->row(13, true);
  EXPECT_EQ(colours(25, "^X-Quit"), "16/248") << pane->row(25, true);
}

TEST_F(TerminalCard, BlinkingCellBlinks) {
  auto pane = StartCard(log_);
  ASSERT_TRUE(pane->waitFor("Tolv terminal test card"));
  bool seen = false, hidden = false;
  TmuxPane::WaitUntil(
      [&] {
        // Each look sets one of the two flags, so both are true only after the word was seen and
        // missed. The wait for the title above keeps a screen not yet drawn from counting as
        // hidden.
        std::string r = pane->row(21);
        (r.find("BLINK") != std::string::npos ? seen : hidden) = true;
        return seen && hidden;
      },
      3000);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(hidden);
}

TEST_F(TerminalCard, KeyCodes) {
  auto pane = StartCard(log_);
  ASSERT_GT(CardPid(log_), 0);
  struct Case {
    const char* key;  // tmux's name for it
    const char* logged;
  } cases[] = {
      {"F1", "key 0 59"},      {"F2", "key 0 60"},       {"F3", "key 0 61"},
      {"Home", "key 0 71"},    {"Up", "key 0 72"},       {"PPage", "key 0 73"},
      {"Left", "key 0 75"},    {"Right", "key 0 77"},    {"End", "key 0 79"},
      {"Down", "key 0 80"},    {"NPage", "key 0 81"},    {"IC", "key 0 82"},
      {"DC", "key 0 83"},      {"BTab", "key 0 15"},     {"M-c", "key 0 46"},
      {"C-Left", "key 0 115"}, {"C-Right", "key 0 116"}, {"BSpace", "key 8 0"},
      {"Tab", "key 9 0"},      {"Enter", "key 13 0"},    {"Escape", "key 27 0"},
      {"a", "key 97 0"},       {"Z", "key 90 0"},
  };
  // Starts at 1 for the "ready" line. Each key must add its line before the next is sent, so the
  // last line belongs to the key just pressed.
  size_t expected = 1;
  for (const Case& c : cases) {
    pane->keys(c.key);
    ++expected;
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return LogLines(log_).size() >= expected; }))
        << "no event for " << c.key;
    EXPECT_EQ(LogLines(log_).back(), c.logged) << c.key;
  }
  EXPECT_TRUE(pane->waitFor("key: ch=90 scan=0 code=90"));
}

TEST_F(TerminalCard, MouseClick) {
  auto pane = StartCard(log_);
  ASSERT_GT(CardPid(log_), 0);
  // SGR mouse reports: button, column, row, then M for a press or m for a release. Button 0 is
  // logged as 1, button 2 as 2, a release as 0.
  pane->literal("\033[<0;20;5M");
  pane->literal("\033[<0;20;5m");
  pane->literal("\033[<2;70;24M\033[<2;70;24m");
  // The "ready" line and four events; the range up to begin() + 5 needs all five.
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return LogLines(log_).size() >= 5; }));
  std::vector<std::string> lines = LogLines(log_);
  EXPECT_EQ(
      std::vector<std::string>(lines.begin() + 1, lines.begin() + 5),
      (std::vector<std::string>{"mouse 20 5 1", "mouse 20 5 0", "mouse 70 24 2", "mouse 70 24 0"}));
  EXPECT_TRUE(pane->waitFor("mouse: col=70 row=24 buttons=0")) << pane->dump();
}

TEST_F(TerminalCard, TooSmallAsksToEnlargeThenShowsTheScreen) {
  // Too small both ways: 70 columns of 80, 20 lines of 24.
  auto pane = StartCard(log_, 70, 20);
  ASSERT_TRUE(pane->waitFor("please enlarge the terminal to at least 80 x 24")) << pane->dump();
  EXPECT_FALSE(pane->shows("Tolv terminal test card"));
  pane->resize(100, 30);
  ASSERT_TRUE(pane->waitFor("Tolv terminal test card")) << pane->dump();
  EXPECT_FALSE(pane->shows("please enlarge"));
  // Centred: 10 columns and 2 lines of margin.
  EXPECT_EQ(pane->row(3).find("Tolv terminal test card"), 11u) << pane->dump();
}

TEST_F(TerminalCard, TwentyFourLinesLeaveOutRow24) {
  auto pane = StartCard(log_, 80, 24);
  ASSERT_TRUE(pane->waitFor("Tolv terminal test card")) << pane->dump();
  // The key bar, row 25 of the full card, moves up into the place of the row left out.
  EXPECT_NE(pane->row(24).find("^X-Quit"), std::string::npos) << pane->dump();
  EXPECT_FALSE(pane->shows("row 24: the credit line"));
}

TEST_F(TerminalCard, SigtermLeavesWith143AndTheTerminalRestored) {
  auto pane = StartCard(log_);
  int pid = CardPid(log_);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(pane->waitFor("Tolv terminal test card"));
  // Both modes are on before the signal, so the zeros read afterwards show that they were undone.
  EXPECT_EQ(pane->format("#{alternate_on}#{mouse_any_flag}"), "11");
  kill(pid, SIGTERM);
  // 128 + 15, the number of SIGTERM.
  EXPECT_EQ(pane->exitCode(), 143) << pane->dump();
  EXPECT_TRUE(pane->modesRestored());
  // Only the third flag is 1: the cursor is visible again.
  EXPECT_EQ(pane->format("#{alternate_on}#{mouse_any_flag}#{cursor_flag}#{keypad_cursor_flag}"),
            "0010");
  // The last frame stays on the normal screen; the shell goes on below its key bar, on a new
  // line, so nothing of it is written over (the card moved up a row for it, and one more for
  // the shell's own new line).
  EXPECT_NE(pane->row(22).find("row 24: the credit line"), std::string::npos) << pane->dump();
  EXPECT_NE(pane->row(23).find("^X-Quit"), std::string::npos) << pane->dump();
  EXPECT_EQ(pane->row(24).rfind("exit=143", 0), 0u) << pane->dump();
}

TEST_F(TerminalCard, NoColorGivesTheMonochromeLook) {
  auto pane = StartCard(log_, 80, 25, "tmux-256color", "NO_COLOR=1");
  ASSERT_TRUE(pane->waitFor("Tolv terminal test card"));
  std::string all;
  for (const std::string& r : pane->screen(true)) all += r;
  // "38;5;" begins a foreground picked from the 256 colours; "7m" below is reverse video, which
  // sets off the key bar without colour.
  EXPECT_EQ(all.find("38;5;"), std::string::npos);
  EXPECT_NE(pane->row(25, true).find("\033[7m ^X-Quit"), std::string::npos) << pane->row(25, true);
}

TEST_F(TerminalCard, OtherTerminalTypes) {
  for (const char* term : {"xterm-256color", "screen-256color", "linux"}) {
    auto pane = StartCard(log_, 80, 25, term);
    ASSERT_TRUE(pane->waitFor("Tolv terminal test card")) << term << "\n" << pane->dump();
    pane->keys("F1");
    pane->keys("C-Left");
    pane->literal("\033[<0;3;4M");
    // The "ready" line and three events. The log must read the same whatever the terminal type.
    EXPECT_TRUE(TmuxPane::WaitUntil([&] { return LogLines(log_).size() >= 4; })) << term;
    std::vector<std::string> lines = LogLines(log_);
    // The check above lets the test go on after a timeout; this one stops it before lines[3] is
    // read.
    ASSERT_GE(lines.size(), 4u) << term;
    EXPECT_EQ(lines[1], "key 0 59") << term;
    EXPECT_EQ(lines[2], "key 0 115") << term;
    EXPECT_EQ(lines[3], "mouse 3 4 1") << term;
  }
}

}  // namespace
}  // namespace tolv::e2e
