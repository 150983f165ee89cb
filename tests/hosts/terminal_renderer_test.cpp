// The bytes the terminal renderer sends for known screen changes, read against real terminal
// descriptions.
#include "hosts/terminal/terminal_renderer.hpp"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <term.h>
#include <unistd.h>

#include <string>

namespace tolv {
namespace {

// A renderer on an 80 x 25 terminal of one type, the screen blank in light grey on black.
class Renderer {
 public:
  explicit Renderer(const char* term, const char* colorTerm = nullptr) {
    int fd = open("/dev/null", O_WRONLY);
    int status = 0;
    loaded_ = setupterm(const_cast<char*>(term), fd, &status) == OK;
    close(fd);
    if (colorTerm) setenv("COLORTERM", colorTerm, 1);
    r.caps = ReadTerminalCaps();
    unsetenv("COLORTERM");
    r.caps.utf8 = true;
    r.setSize(25, 80);
    for (int i = 0; i < 2000; ++i) cells[2 * i] = ' ', cells[2 * i + 1] = 0x07;
    frame.cells = cells;
    r.draw(frame, false, false);
    r.out.clear();
  }
  bool loaded() const { return loaded_; }

  void put(int row, int col, const std::string& text, uint8_t attr) {
    for (size_t k = 0; k < text.size(); ++k) {
      int i = (row - 1) * 80 + col - 1 + static_cast<int>(k);
      cells[2 * i] = static_cast<uint8_t>(text[k]);
      cells[2 * i + 1] = attr;
    }
  }
  // The bytes that bring the terminal to the cells as they are now.
  std::string draw() {
    r.out.clear();
    r.draw(frame, false, false);
    return r.out;
  }

  TerminalRenderer r;
  uint8_t cells[4000];
  Frame frame;

 private:
  bool loaded_ = false;
};

TEST(TerminalRenderer, PointerCellStillIsNotWrittenAgain) {
  Renderer t("xterm-256color");
  ASSERT_TRUE(t.loaded());
  t.frame.mouseVisible = true;
  t.frame.mouseRow = 10;
  t.frame.mouseCol = 10;
  std::string first = t.draw();
  EXPECT_NE(first.find("\033[10;10H"), std::string::npos) << first;
  t.put(20, 40, "X", 0x07);
  // The pointer's blank went out in its own colours, black on grey: both change back.
  EXPECT_EQ(t.draw(), "\033[20;40H\033[38;5;248;48;5;16mX");
  t.put(20, 41, "Y", 0x07);
  EXPECT_EQ(t.draw(), "Y");  // the cursor stands there already, the pen is right
  EXPECT_EQ(t.draw(), "");
}

// A full block goes out in its own background and a blank in its own foreground, not in what
// the pen in force has there: a font with a gap under the block shows the background, and a
// terminal's cursor or a selection the blank's foreground.
TEST(TerminalRenderer, SendsEachCellInItsOwnColours) {
  Renderer t("xterm-256color");
  ASSERT_TRUE(t.loaded());
  t.put(5, 9, "A", 0x4F);      // white on red
  t.put(5, 10, "\xdb", 0x0F);  // a full block, white on black
  EXPECT_EQ(t.draw(), "\033[5;9H\033[38;5;231;48;5;124mA\033[48;5;16m\u2588");
  t.put(6, 9, "B", 0x1E);   // yellow on blue
  t.put(6, 10, " ", 0x17);  // a blank, light grey on blue
  EXPECT_EQ(t.draw(), "\033[6;9H\033[38;5;227;48;5;19mB\033[38;5;248m ");
}

TEST(TerminalRenderer, TakesTheShortestWayToTheNextChange) {
  Renderer t("xterm-256color");
  ASSERT_TRUE(t.loaded());
  t.put(5, 10, "A", 0x07);
  EXPECT_EQ(t.draw(), "\033[5;10HA");  // the screen's own colours are in force
  // One unchanged blank between: written through, shorter than a move.
  t.put(5, 12, "B", 0x07);
  EXPECT_EQ(t.draw(), " B");
  // Further along the line: a relative move.
  t.put(5, 40, "C", 0x07);
  EXPECT_EQ(t.draw(), "\033[27CC");
  // Back to the line's start, one line down.
  t.put(6, 1, "D", 0x07);
  EXPECT_EQ(t.draw(), "\033[1B\rD");
  // Far away: the absolute move is the shortest.
  t.put(20, 70, "E", 0x07);
  EXPECT_EQ(t.draw(), "\033[20;70HE");
  // Where the terminal's output returns the carriage at a line feed, that is the way down.
  t.r.caps.newlineToLineStart = true;
  t.put(22, 3, "F", 0x07);
  EXPECT_EQ(t.draw(), "\n\n\033[2CF");
}

// Each way a terminal's line feed may move (as its capabilities say, back to the line's start,
// straight down), with the move tables built for it.
template <class F>
void ForEachWayOfMoving(const TerminalCaps& base, F&& f) {
  for (int way = 0; way < 3; ++way) {
    TerminalCaps caps = base;
    caps.newlineToLineStart = way == 1;
    caps.lineFeedDown = way == 2;
    MoveCosts costs;
    costs.build(caps, 25, 80);
    f(caps, costs, way);
  }
}

TEST(TerminalRenderer, CountsEachMoveAsItIsWritten) {
  for (const char* term : {"xterm-256color", "tmux-256color", "vt100", "linux"}) {
    Renderer t(term);
    ASSERT_TRUE(t.loaded()) << term;
    ForEachWayOfMoving(t.r.caps, [&](const TerminalCaps& caps, MoveCosts& costs, int way) {
      ASSERT_TRUE(costs.builtFor(caps, 25, 80));
      for (int from = 0; from < 2000; from += 37) {
        for (int to = 0; to < 2000; ++to) {
          std::string move;
          AppendMove(caps, from / 80, from % 80, to / 80, to % 80, move);
          ASSERT_EQ(costs.cost(from / 80, from % 80, to / 80, to % 80),
                    static_cast<int>(move.size()))
              << term << " way " << way << " from " << from << " to " << to << ": " << move;
        }
      }
    });
  }
}

// The move written from the parts kept is the one AppendMove makes, on each way of moving,
// from each place, and again once its parts are kept.
TEST(TerminalRenderer, WritesEachMoveAsItWasChosen) {
  for (const char* term : {"xterm-256color", "tmux-256color", "vt100", "linux", "screen"}) {
    Renderer t(term);
    ASSERT_TRUE(t.loaded()) << term;
    ForEachWayOfMoving(t.r.caps, [&](const TerminalCaps& caps, MoveCosts& costs, int way) {
      for (int pass = 0; pass < 2; ++pass) {
        for (int from = pass * 11; from < 2000; from += 53) {
          for (int to = 0; to < 2000; ++to) {
            std::string want, got;
            AppendMove(caps, from / 80, from % 80, to / 80, to % 80, want);
            costs.append(caps, from / 80, from % 80, to / 80, to % 80, got);
            ASSERT_EQ(got, want) << term << " way " << way << " from " << from << " to " << to;
          }
        }
      }
    });
  }
}

TEST(TerminalRenderer, DrawsTheCellTheCursorGetsToFirst) {
  Renderer t("xterm-256color");
  ASSERT_TRUE(t.loaded());
  t.put(9, 10, "X", 0x07);
  EXPECT_EQ(t.draw(), "\033[9;10HX");
  // Up a line by reverse index and back a cell by backspace (3 bytes), before the cell further
  // along the line (5 bytes away); from there the absolute move is the shortest.
  t.put(8, 10, "Y", 0x07);
  t.put(9, 40, "Z", 0x07);
  EXPECT_EQ(t.draw(), "\033M\bY\033[9;40HZ");
  // Where a line feed goes straight down, it is the way down.
  t.r.caps.lineFeedDown = true;
  t.put(10, 41, "W", 0x07);
  EXPECT_EQ(t.draw(), "\nW");
}

TEST(TerminalRenderer, WritesThroughACellOfAnotherColourAndComesBackForIt) {
  Renderer t("xterm-256color");
  ASSERT_TRUE(t.loaded());
  t.put(5, 9, "X", 0x07);
  t.draw();
  // The grey c is a cell past the yellow b: b's character in grey on the way (1 byte, not a
  // 3-byte move), then back for b in its colour.
  t.put(5, 10, "a", 0x07);
  t.put(5, 11, "b", 0x0E);
  t.put(5, 12, "c", 0x07);
  EXPECT_EQ(t.draw(), "abc\b\b\033[38;5;227mb");
}

TEST(TerminalRenderer, ChangesOnlyTheColourThatDiffers) {
  Renderer t("xterm-256color");
  ASSERT_TRUE(t.loaded());
  t.put(3, 3, "ab", 0x1E);  // yellow on blue
  std::string both = t.draw();
  EXPECT_NE(both.find("38;5;227"), std::string::npos) << both;
  EXPECT_NE(both.find("48;5;19"), std::string::npos) << both;
  t.put(3, 5, "c", 0x1F);  // white on blue: the foreground alone
  EXPECT_EQ(t.draw(), "\033[38;5;231mc");
  t.put(3, 6, "d", 0x4F);  // white on red: the background alone
  EXPECT_EQ(t.draw(), "\033[48;5;124md");
}

TEST(TerminalRenderer, ErasesBlankRunsWhereTheTerminalCan) {
  Renderer xterm("xterm-256color");  // erases with the background colour
  Renderer tmux("tmux-256color");    // erases to the terminal's own colours: spaces it is
  ASSERT_TRUE(xterm.loaded() && tmux.loaded());
  for (Renderer* t : {&xterm, &tmux}) {
    t->put(8, 11, std::string(30, 'x'), 0x1F);
    t->put(9, 11, std::string(70, 'y'), 0x1F);
    t->draw();
    t->put(8, 11, std::string(30, ' '), 0x1F);
    t->put(9, 11, std::string(70, ' '), 0x1F);
  }
  std::string erased = xterm.draw();
  EXPECT_NE(erased.find("\033[30X"), std::string::npos) << erased;
  EXPECT_NE(erased.find("\033[K"), std::string::npos) << erased;
  EXPECT_EQ(erased.find("  "), std::string::npos) << erased;
  std::string spaces = tmux.draw();
  EXPECT_NE(spaces.find(std::string(30, ' ')), std::string::npos) << spaces;
  EXPECT_EQ(spaces.find("X"), std::string::npos) << spaces;
  EXPECT_EQ(spaces.find("\033[K"), std::string::npos) << spaces;
}

TEST(TerminalRenderer, PaddingIsNeverWrittenAsText) {
  for (const char* term : {"vt100", "vt102", "vt220"}) {
    Renderer t(term);
    ASSERT_TRUE(t.loaded()) << term;
    std::string all = t.r.out;
    t.put(1, 1, "Bold", 0x0F);
    t.put(2, 5, "Under", 0x01);
    t.put(3, 9, "Reverse", 0x70);
    t.put(25, 1, "Key bar", 0x70);
    all += t.draw();
    t.put(3, 9, "       ", 0x07);
    all += t.draw();
    t.r.redraw(false);
    t.r.printLastFrame();
    all += t.r.out;
    EXPECT_EQ(all.find("$<"), std::string::npos) << term << ": " << all;
    EXPECT_NE(all.find("Reverse"), std::string::npos) << term;
  }
}

TEST(TerminalRenderer, TrueColourDrawsThePcColoursExactly) {
  Renderer t("xterm-256color", "truecolor");
  ASSERT_TRUE(t.loaded());
  EXPECT_EQ(t.r.caps.mode, ColourMode::Direct);
  t.put(4, 4, "b", 0x16);  // brown on blue
  std::string out = t.draw();
  EXPECT_NE(out.find("38;2;170;85;0"), std::string::npos) << out;
  EXPECT_NE(out.find("48;2;0;0;170"), std::string::npos) << out;
  t.put(4, 5, "w", 0x1F);
  EXPECT_EQ(t.draw(), "\033[38;2;255;255;255mw");
}

// Each of the PC's 16 colours as every colour mode sends it, in the bytes of one frame: "X" in
// the colour on black, and black "X" on each of the 8 backgrounds. PC colour numbers are not
// ANSI ones (PC 1 is blue, 4 red; 3 cyan, 6 brown), and with 8 colours the bright half is bold.
// "" is the pen in force already; "-" nothing drawn. Black on black is a blank, drawn in its own
// black over the light grey blank that was there.
TEST(TerminalRenderer, SendsEachPcColourAsItsModeDoes) {
  const struct {
    const char *term, *colorTerm;
    ColourMode mode;
    const char* onBlack[16];
    const char* blackOn[8];
  } modes[] = {
      {"xterm-256color",
       nullptr,
       ColourMode::Palette256,
       {"38;5;16", "38;5;19", "38;5;34", "38;5;37", "38;5;124", "38;5;127", "38;5;130", "",
        "38;5;240", "38;5;63", "38;5;83", "38;5;87", "38;5;203", "38;5;207", "38;5;227",
        "38;5;231"},
       {"38;5;16", "38;5;16;48;5;19", "38;5;16;48;5;34", "38;5;16;48;5;37", "38;5;16;48;5;124",
        "38;5;16;48;5;127", "38;5;16;48;5;130", "38;5;16;48;5;248"}},
      {"xterm-256color",
       nullptr,
       ColourMode::Sixteen,
       {"30", "34", "32", "36", "31", "35", "33", "", "90", "94", "92", "96", "91", "95", "93",
        "97"},
       {"30", "30;44", "30;42", "30;46", "30;41", "30;45", "30;43", "30;47"}},
      {"xterm",
       nullptr,
       ColourMode::Eight,
       {"30", "34", "32", "36", "31", "35", "33", "", "1;30", "1;34", "1;32", "1;36", "1;31",
        "1;35", "1;33", "1"},
       {"30", "30;44", "30;42", "30;46", "30;41", "30;45", "30;43", "30;47"}},
      {"xterm-256color",
       "truecolor",
       ColourMode::Direct,
       {"38;2;0;0;0", "38;2;0;0;170", "38;2;0;170;0", "38;2;0;170;170", "38;2;170;0;0",
        "38;2;170;0;170", "38;2;170;85;0", "", "38;2;85;85;85", "38;2;85;85;255", "38;2;85;255;85",
        "38;2;85;255;255", "38;2;255;85;85", "38;2;255;85;255", "38;2;255;255;85",
        "38;2;255;255;255"},
       {"38;2;0;0;0", "38;2;0;0;0;48;2;0;0;170", "38;2;0;0;0;48;2;0;170;0",
        "38;2;0;0;0;48;2;0;170;170", "38;2;0;0;0;48;2;170;0;0", "38;2;0;0;0;48;2;170;0;170",
        "38;2;0;0;0;48;2;170;85;0", "38;2;0;0;0;48;2;170;170;170"}},
      // Without colours: bright is bold, dark on a lighter ground is reverse.
      {"xterm-mono",
       nullptr,
       ColourMode::Mono,
       {"-", "", "", "", "", "", "", "", "1", "1", "1", "1", "1", "1", "1", "1"},
       {"-", "7", "7", "7", "7", "7", "7", "7"}},
  };
  const auto bytes = [](const char* sgr, char ch) {
    if (std::string(sgr) == "-") return std::string();
    return std::string("\033[5;10H") + (*sgr ? std::string("\033[") + sgr + "m" : "") + ch;
  };
  for (const auto& m : modes) {
    for (int c = 0; c < 16; ++c) {
      for (const bool background : {false, true}) {
        if (background && c >= 8) continue;
        SCOPED_TRACE(std::string(m.term) + (m.colorTerm ? " truecolor" : "") + " colour " +
                     std::to_string(c) + (background ? " as background" : ""));
        Renderer t(m.term, m.colorTerm);
        ASSERT_TRUE(t.loaded());
        t.r.caps.mode = m.mode;  // xterm-256color's setaf also sends the 16 colours
        t.put(5, 10, "X", static_cast<uint8_t>(background ? c << 4 : c));
        EXPECT_EQ(t.draw(), bytes(background ? m.blackOn[c] : m.onBlack[c], c ? 'X' : ' '));
      }
    }
  }
}

TEST(TerminalRenderer, ColourModeFollowsTheTerminalAndTheEnvironment) {
  struct Case {
    int colours;
    bool rgb, canSet;
    const char *colorTerm, *noColor;
    ColourMode want;
  } cases[] = {
      {256, false, true, nullptr, nullptr, ColourMode::Palette256},
      {256, false, true, "truecolor", nullptr, ColourMode::Direct},
      {256, false, true, "24bit", nullptr, ColourMode::Direct},
      {256, false, true, "yes", nullptr, ColourMode::Palette256},
      {256, true, true, nullptr, nullptr, ColourMode::Direct},  // RGB or Tc in the description
      {16, false, true, nullptr, nullptr, ColourMode::Sixteen},
      {8, false, true, "truecolor", "1", ColourMode::Mono},  // NO_COLOR wins
      {8, false, true, nullptr, "", ColourMode::Eight},      // an empty NO_COLOR does not count
      {-1, false, false, "truecolor", nullptr, ColourMode::Mono},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseColourMode(c.colours, c.rgb, c.canSet, c.colorTerm, c.noColor), c.want)
        << c.colours << " " << (c.colorTerm ? c.colorTerm : "-");
  }
}

}  // namespace
}  // namespace tolv
