// The terminal host on a pseudo-terminal: what it writes, what it reads, how it leaves.
#include "hosts/terminal/terminal_host.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "terminal_pty.hpp"

namespace tolv {
namespace {

using testing::PtyRun;

struct ReportingSink : InputSink {
  PtyRun* run;
  explicit ReportingSink(PtyRun* r) : run(r) {}
  void keyEvent(uint8_t ch, uint8_t scan) override {
    run->say("key " + std::to_string(ch) + " " + std::to_string(scan));
  }
  void mouseEvent(int col, int row, int buttons) override {
    run->say("mouse " + std::to_string(col) + " " + std::to_string(row) + " " +
             std::to_string(buttons));
  }
  void quitEvent(int code) override { run->say("quit " + std::to_string(code)); }
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag;
}

// The child's side: a host on its terminal, driven by commands from the test.
void HostChild(PtyRun& run) {
  termios before{};
  tcgetattr(STDIN_FILENO, &before);
  std::string error;
  std::unique_ptr<TerminalHost> host = CreateTerminalHost({}, error);
  if (!host) {
    run.say("error " + error);
    return;
  }
  ReportingSink sink(&run);
  uint8_t cells[80 * 25 * 2];
  for (int i = 0; i < 80 * 25; ++i) cells[2 * i] = ' ', cells[2 * i + 1] = 0x07;
  Frame f;
  f.cells = cells;
  run.say("ready");
  std::string line;
  while (run.hear(line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "text") {  // text ROW COL ATTR WORD: a word at a cell
      int row, col, attr;
      std::string word;
      in >> row >> col >> attr >> word;
      for (size_t i = 0; i < word.size(); ++i) {
        int at = ((row - 1) * 80 + col - 1 + static_cast<int>(i)) * 2;
        cells[at] = static_cast<uint8_t>(word[i] == '_' ? ' ' : word[i]);
        cells[at + 1] = static_cast<uint8_t>(attr);
      }
    } else if (cmd == "cell") {  // cell ROW COL CH ATTR
      int row, col, ch, attr;
      in >> row >> col >> ch >> attr;
      cells[((row - 1) * 80 + col - 1) * 2] = static_cast<uint8_t>(ch);
      cells[((row - 1) * 80 + col - 1) * 2 + 1] = static_cast<uint8_t>(attr);
    } else if (cmd == "cursor") {  // cursor ROW COL SHAPE VISIBLE
      int visible;
      in >> f.cursorRow >> f.cursorCol >> f.cursorShape >> visible;
      f.cursorVisible = visible;
    } else if (cmd == "present") {
      host->present(f);
    } else if (cmd == "pump") {  // pump MS: read input for that long
      int ms;
      in >> ms;
      int64_t end = host->now() + ms;
      while (host->now() < end) host->pump(sink, end, true);
    } else if (cmd == "once") {  // once MS: after MS ms, one pump that only reads what is there
      int ms;
      in >> ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      host->pump(sink, host->now(), false);
    } else if (cmd == "shutdown") {
      host->shutdown();
      termios after{};
      tcgetattr(STDIN_FILENO, &after);
      run.say(SameModes(before, after) ? "restored" : "not restored");
      return;
    } else if (cmd == "output") {  // what the terminal's output adds to a line feed
      termios now{};
      tcgetattr(STDOUT_FILENO, &now);
      run.say((now.c_oflag & OPOST) && (now.c_oflag & ONLCR) ? "line feed returns" : "straight");
    } else if (cmd == "crash") {
      raise(SIGSEGV);
    } else if (cmd == "blockread") {  // a blocking call that only a signal can end
      int fds[2];
      if (pipe(fds) != 0) return;
      char c;
      ssize_t n = read(fds[0], &c, 1);
      run.say(n < 0 && errno == EINTR ? "interrupted" : "read");
      close(fds[0]);
      close(fds[1]);
    }
    run.say("ok");
  }
}

// Starts a host child and waits until it is ready.
struct HostRun {
  PtyRun run;
  HostRun(int rows, int cols, const std::string& term) : run(rows, cols, term, HostChild) {}
  bool ready() {
    if (!run.started()) return false;
    std::string first = run.next();
    if (first != "ready") ADD_FAILURE() << "child: " << first;
    return first == "ready";
  }
  std::string ask(const std::string& command) {
    run.tell(command);
    return run.next();
  }
  // Input typed, then read by the host for a while: the events it reported.
  std::vector<std::string> typed(const std::string& bytes, int ms = 50) {
    run.type(bytes);
    run.tell("pump " + std::to_string(ms));
    std::vector<std::string> events;
    for (std::string l = run.next(); l != "ok" && !l.empty(); l = run.next()) events.push_back(l);
    return events;
  }
};

void DrawBusyScreen(HostRun& h) {
  h.ask("text 1 1 31 _Tolv_test_screen");
  for (int row = 3; row <= 22; ++row)
    h.ask("text " + std::to_string(row) + " 5 " + std::to_string(row % 7 + 1) +
          " abcdefghij_klmnop");
  h.ask("text 25 1 112 _F1-Help__Esc-Leave");
  h.ask("present");
}

class TerminalTypes : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalTypes, OneCellChangeWritesFewBytesAndNoChangeNone) {
  HostRun h(25, 80, GetParam());
  ASSERT_TRUE(h.ready());
  DrawBusyScreen(h);
  std::string first = h.run.takeOutput();
  EXPECT_NE(first.find("Tolv"), std::string::npos);

  h.ask("cell 12 40 88 30");  // a yellow X on blue in the middle of the screen
  h.ask("present");
  std::string change = h.run.takeOutput();
  EXPECT_NE(change.find('X'), std::string::npos);
  EXPECT_LE(change.size(), 40u) << "bytes: " << ::testing::PrintToString(change);

  h.ask("present");
  EXPECT_EQ(h.run.takeOutput(), "");
  EXPECT_EQ(h.ask("shutdown"), "restored");
}

TEST(TerminalHost, LineFeedsGoStraightDownWhileTheProgramRuns) {
  HostRun h(25, 80, "xterm-256color");
  ASSERT_TRUE(h.ready());
  EXPECT_EQ(h.ask("output"), "straight");
  h.run.next();  // and its ok
  h.ask("text 5 10 7 A");
  h.ask("present");
  h.run.takeOutput();
  h.ask("text 6 10 7 B");  // one line down, a cell back: a line feed and a backspace
  h.ask("present");
  EXPECT_EQ(h.run.takeOutput(), "\n\bB");
  EXPECT_EQ(h.ask("shutdown"), "restored");  // the shell's output mode too
}

// The keys every terminal sends alike.
TEST_P(TerminalTypes, CommonKeys) {
  HostRun h(25, 80, GetParam());
  ASSERT_TRUE(h.ready());
  struct Case {
    const char* bytes;
    const char* event;
  } cases[] = {
      {"a", "key 97 0"},         {"Z", "key 90 0"},          {"\r", "key 13 0"},
      {"\t", "key 9 0"},         {"\x7f", "key 8 0"},        {"\x08", "key 8 0"},
      {"\033", "key 27 0"},      {"\033c", "key 0 46"},      {"\033[Z", "key 0 15"},
      {"\033[3~", "key 0 83"},   {"\033[2~", "key 0 82"},    {"\033[5~", "key 0 73"},
      {"\033[6~", "key 0 81"},   {"\033[1;5D", "key 0 115"}, {"\033[1;5C", "key 0 116"},
      {"\xc3\xa9", "key 130 0"},  // é is 130 in code page 437
  };
  for (const Case& c : cases) {
    std::vector<std::string> events = h.typed(c.bytes);
    ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(events[0], c.event) << ::testing::PrintToString(std::string(c.bytes));
  }
}

INSTANTIATE_TEST_SUITE_P(, TerminalTypes,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color",
                                           "linux"),
                         [](const auto& info) {
                           std::string s = info.param;
                           for (char& c : s) c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return s;
                         });

// A VT100 without a UTF-8 locale draws lines from its second character set, which has line
// drawing only once the terminal is told so.
TEST(TerminalHost, LineDrawingSetIsEnabledBeforeItIsUsed) {
  PtyRun run(25, 80, "vt100", [](PtyRun& r) {
    setenv("LC_ALL", "C", 1);
    HostChild(r);
  });
  ASSERT_TRUE(run.started());
  ASSERT_EQ(run.next(), "ready");
  run.tell("cell 5 5 196 7");  // a horizontal line
  ASSERT_EQ(run.next(), "ok");
  run.tell("present");
  ASSERT_EQ(run.next(), "ok");
  const std::string out = run.takeOutput();
  const size_t enable = out.find("\033)0"), shiftOut = out.find('\x0e');
  ASSERT_NE(shiftOut, std::string::npos) << ::testing::PrintToString(out);
  EXPECT_LT(enable, shiftOut) << ::testing::PrintToString(out);
  run.tell("shutdown");
  EXPECT_EQ(run.next(), "restored");
}

// What each terminal's own description says its keys send.
TEST(TerminalHost, KeysOfTheTerminalDescription) {
  struct Case {
    const char* term;
    const char* bytes;
    const char* event;
  } cases[] = {
      {"xterm-256color", "\033OP", "key 0 59"}, {"xterm-256color", "\033OQ", "key 0 60"},
      {"xterm-256color", "\033OR", "key 0 61"}, {"xterm-256color", "\033OH", "key 0 71"},
      {"xterm-256color", "\033OF", "key 0 79"}, {"xterm-256color", "\033OA", "key 0 72"},
      {"xterm-256color", "\033OB", "key 0 80"}, {"xterm-256color", "\033OD", "key 0 75"},
      {"xterm-256color", "\033OC", "key 0 77"}, {"tmux-256color", "\033[1~", "key 0 71"},
      {"tmux-256color", "\033[4~", "key 0 79"}, {"screen-256color", "\033[1~", "key 0 71"},
      {"linux", "\033[[A", "key 0 59"},         {"linux", "\033[[B", "key 0 60"},
      {"linux", "\033[[C", "key 0 61"},         {"linux", "\033[1~", "key 0 71"},
      {"linux", "\033[4~", "key 0 79"},         {"linux", "\033[A", "key 0 72"},
  };
  std::string term;
  std::unique_ptr<HostRun> h;
  for (const Case& c : cases) {
    if (c.term != term) {
      term = c.term;
      h = std::make_unique<HostRun>(25, 80, term);
      ASSERT_TRUE(h->ready());
    }
    std::vector<std::string> events = h->typed(c.bytes);
    ASSERT_EQ(events.size(), 1u) << term << " " << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(events[0], c.event) << term << " " << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(TerminalHost, MouseCellsInACentredScreen) {
  HostRun h(31, 100, "xterm-256color");  // the screen starts at line 4, column 11
  ASSERT_TRUE(h.ready());
  h.ask("present");
  EXPECT_EQ(h.typed("\033[<0;11;4M"), std::vector<std::string>{"mouse 1 1 1"});
  EXPECT_EQ(h.typed("\033[<0;11;4m"), std::vector<std::string>{"mouse 1 1 0"});
  EXPECT_EQ(h.typed("\033[<2;90;28M\033[<2;90;28m"),
            (std::vector<std::string>{"mouse 80 25 2", "mouse 80 25 0"}));
  // The older encoding, which tells only that the buttons went up.
  EXPECT_EQ(h.typed("\033[M +$\033[M#+$"),
            (std::vector<std::string>{"mouse 1 1 1", "mouse 1 1 0"}));
  // A press beside the screen is no click; its release still lets go.
  EXPECT_EQ(h.typed("\033[<0;5;4M"), std::vector<std::string>{});
  EXPECT_EQ(h.typed("\033[<0;40;10M\033[<0;5;4m"),
            (std::vector<std::string>{"mouse 30 7 1", "mouse 30 7 0"}));
}

// The PC reads the buttons as they are, so a quick click's press and release must reach it in
// two pumps, or the click is never seen.
TEST(TerminalHost, AQuickClickReachesThePcInTwoPumps) {
  HostRun h(25, 80, "xterm-256color");
  ASSERT_TRUE(h.ready());
  h.ask("present");
  h.run.type("\033[<0;10;5M\033[<0;10;5mx");
  h.run.tell("once 100");
  EXPECT_EQ(h.run.next(), "mouse 10 5 1");
  EXPECT_EQ(h.run.next(), "ok");
  h.run.tell("once 0");
  EXPECT_EQ(h.run.next(), "mouse 10 5 0");
  EXPECT_EQ(h.run.next(), "key 120 0");
  EXPECT_EQ(h.run.next(), "ok");
}

// Nothing the user didn't do reaches the game: replies, reports, a resize.
TEST(TerminalHost, RepliesReportsAndResizesAreNoInput) {
  HostRun h(25, 80, "tmux-256color");
  ASSERT_TRUE(h.ready());
  h.ask("present");
  EXPECT_EQ(h.typed("\033]11;rgb:0000/0000/0000\033\\\033P>|tmux 3.4\033\\\033[?1;2c"
                    "\033[12;34R\033[I\033[O\033[<35;10;5M\033[<128;10;5M\033[9;9x"),
            std::vector<std::string>{"mouse 10 5 0"});
  h.run.type("\033]10;rgb:ff");  // a reply in two reads
  EXPECT_EQ(h.typed("ff/0/0\a"), std::vector<std::string>{});
  // Resized while it reads, as the game always is.
  for (int size : {30, 25}) {
    h.run.tell("pump 300");
    usleep(50000);
    h.run.resize(size, size * 16 / 5);
    EXPECT_EQ(h.run.next(), "ok");
  }
  EXPECT_EQ(h.typed("a"), std::vector<std::string>{"key 97 0"});
}

TEST(TerminalHost, TwentyFourLinesLeaveOutRow24) {
  HostRun h(24, 80, "xterm-256color");
  ASSERT_TRUE(h.ready());
  h.ask("text 23 1 7 row23");
  h.ask("text 24 1 7 row24");
  h.ask("text 25 1 7 row25");
  h.ask("present");
  std::string out = h.run.takeOutput();
  EXPECT_NE(out.find("row23"), std::string::npos);
  EXPECT_NE(out.find("row25"), std::string::npos);
  EXPECT_EQ(out.find("row24"), std::string::npos);
  EXPECT_EQ(h.typed("\033[<0;3;24M"), std::vector<std::string>{"mouse 3 25 1"});
}

TEST(TerminalHost, TooSmallAsksToEnlargeAndTakesNoKeys) {
  HostRun h(20, 60, "xterm-256color");
  ASSERT_TRUE(h.ready());
  h.ask("text 1 1 7 hidden");
  h.ask("present");
  std::string out = h.run.takeOutput();
  EXPECT_NE(out.find("please enlarge the terminal to at least 80 x 24"), std::string::npos);
  EXPECT_EQ(out.find("hidden"), std::string::npos);
  EXPECT_EQ(h.typed("a"), std::vector<std::string>{});
}

TEST(TerminalHost, SignalBecomesQuitRequestAndTerminalIsGivenBack) {
  HostRun h(25, 80, "xterm-256color");
  ASSERT_TRUE(h.ready());
  h.run.tell("pump 3000");
  usleep(50000);
  kill(h.run.pid(), SIGTERM);
  EXPECT_EQ(h.run.next(), "quit 143");
  EXPECT_EQ(h.run.next(), "ok");
  EXPECT_EQ(h.ask("shutdown"), "restored");
  EXPECT_EQ(h.run.exitStatus(), 0);
}

// A quit signal ends a blocking call instead of waiting behind it, and the next pump reports it.
TEST(TerminalHost, QuitSignalEndsABlockingCall) {
  HostRun h(25, 80, "xterm-256color");
  ASSERT_TRUE(h.ready());
  h.run.tell("blockread");
  usleep(50000);
  kill(h.run.pid(), SIGINT);
  EXPECT_EQ(h.run.next(), "interrupted");
  EXPECT_EQ(h.run.next(), "ok");
  EXPECT_EQ(h.ask("pump 1000"), "quit 130");
  EXPECT_EQ(h.run.next(), "ok");
  EXPECT_EQ(h.ask("shutdown"), "restored");
}

// After leaving, the shell goes on at row 24 as after the PC's own exit, or on the line below
// the last that shows anything, so that no line printed later is written over the frame.
TEST(TerminalHost, LeavingPutsTheShellBelowWhatTheFrameShows) {
  struct Case {
    const char* term;
    int lines, lastRow;
    const char* ending;
  } cases[] = {
      {"xterm-256color", 25, 20, "\r\033[A"},  // printed on the normal screen, then up a row
      {"xterm-256color", 25, 24, "\r"},       {"xterm-256color", 25, 25, "\r\n"},
      {"linux", 25, 20, "\033[24;1H"},      // no alternate screen: the frame is still there
      {"linux", 25, 25, "\033[25;1H\r\n"},  // the terminal's own new line, at its foot
      {"linux", 30, 25, "\033[28;1H"},      // centred on 30 lines: rows 25 is line 27
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.lines) + " lines, row " +
                 std::to_string(c.lastRow));
    HostRun h(c.lines, 80, c.term);
    ASSERT_TRUE(h.ready());
    h.ask("text " + std::to_string(c.lastRow) + " 1 7 Last_words");
    h.ask("present");
    h.run.takeOutput();
    EXPECT_EQ(h.ask("shutdown"), "restored");
    std::string out = h.run.takeOutput();
    EXPECT_TRUE(out.ends_with(c.ending)) << ::testing::PrintToString(out.substr(out.size() - 20));
  }
}

TEST(TerminalHost, LeavingKeepsTheLastFrameOnTheNormalScreen) {
  HostRun h(25, 80, "xterm-256color");
  ASSERT_TRUE(h.ready());
  h.ask("text 2 3 14 Goodbye");
  h.ask("present");
  h.run.takeOutput();
  EXPECT_EQ(h.ask("shutdown"), "restored");
  std::string out = h.run.takeOutput();
  size_t left = out.find("\033[?1049l");  // back on the normal screen
  ASSERT_NE(left, std::string::npos);
  EXPECT_NE(out.find("Goodbye", left), std::string::npos);
  EXPECT_NE(out.find("\033[?1000l"), std::string::npos);  // the mouse is off again
}

TEST(TerminalHost, CrashGivesTheTerminalBack) {
  HostRun h(25, 80, "xterm-256color");
  ASSERT_TRUE(h.ready());
  h.run.takeOutput();
  h.run.tell("crash");
  EXPECT_NE(h.run.exitStatus(), 0);  // the crash goes on to its old handler
  std::string out = h.run.takeOutput();
  EXPECT_NE(out.find("\033[?1000l"), std::string::npos);
  EXPECT_NE(out.find("\033[?1049l"), std::string::npos);
}

TEST(TerminalHost, UnknownTerminalTypeIsRefusedUntouched) {
  HostRun h(25, 80, "no-such-terminal");
  ASSERT_TRUE(h.run.started());
  EXPECT_EQ(h.run.next(),
            "error tolv: unknown terminal type 'no-such-terminal'; set TERM to your terminal's "
            "type (for example xterm-256color)");
  EXPECT_EQ(h.run.takeOutput(), "");
}

}  // namespace
}  // namespace tolv
