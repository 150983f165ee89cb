// What a terminal shows after the renderer's bytes: a small model of an ECMA-48 terminal (the
// moves, erasing and 256-colour pens the renderer sends) reads them, and every cell must look
// as the frame says, through random changes that make every way of getting there worth taking.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "hosts/terminal/terminal_renderer.hpp"
#include "platform/cp437.hpp"

// Last: the description's names of capabilities are macros (lines, columns).
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace tolv {
namespace {

// An 80 x 25 terminal with background colour erase, its line feed going straight down.
class ScreenModel {
 public:
  // -1 is the terminal's own colour, which no palette index equals; a reset brings it back.
  struct Cell {
    std::string glyph = " ";
    int fg = -1, bg = -1;
  };
  static constexpr int kRows = 25, kCols = 80;

  // State carries over from call to call, so a frame's bytes are read with the cursor and pen the
  // previous ones left.
  void feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B) {
        i = escape(bytes, i + 1);
      } else if (c == '\n') {
        // The column stays as it is, but a pending wrap (column 80) falls back to 79. On the last
        // row the cursor stays put: scrolling is not modelled.
        row_ = std::min(kRows - 1, row_ + 1), col_ = std::min(col_, kCols - 1), ++i;
      } else if (c == '\r') {
        col_ = 0, ++i;
      } else if (c == '\b') {
        // After a glyph in the last column col_ is 80; it counts as 79 first, so the backspace
        // ends on 78.
        col_ = std::max(0, std::min(col_, kCols - 1) - 1), ++i;
      } else if (c < 0x20) {
        ++i;  // shift-in, shift-out and the like: no cell changes
      } else {
        // The lead byte gives the length of the UTF-8 sequence: the full block begins with 0xE2
        // and takes 3 bytes, which fill one cell.
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        put(bytes.substr(i, n));
        i += n;
      }
    }
  }
  const Cell& at(int row, int col) const { return cells_[row * kCols + col]; }

 private:
  void put(const std::string& glyph) {
    // col_ may rest at 80 after the last column is written. Only another glyph wraps to the next
    // row; the moves in escape() count from column 79 instead.
    if (col_ >= kCols) col_ = 0, row_ = std::min(kRows - 1, row_ + 1);  // the pending wrap
    cells_[row_ * kCols + col_] = Cell{glyph, fg_, bg_};
    ++col_;
  }
  // Erased cells take the pen's background, as background colour erase does. The range ends at the
  // line's end and the cursor does not move.
  void erase(int from, int to) {
    for (int c = from; c < to && c < kCols; ++c) cells_[row_ * kCols + c] = Cell{" ", fg_, bg_};
  }
  // One sequence after ESC; returns where the next byte is.
  size_t escape(const std::string& b, size_t i) {
    if (i >= b.size()) return i;
    if (b[i] == 'M') {
      row_ = std::max(0, row_ - 1);
      return i + 1;
    }
    if (b[i] == '(' || b[i] == ')') return i + 2;  // a character set chosen
    if (b[i] != '[') return i + 1;
    std::vector<int> p;
    // -1 marks a parameter left out, so that arg() can tell it from a written 0.
    int n = -1;
    bool privateMode = false;
    for (++i; i < b.size(); ++i) {
      char c = b[i];
      if (c >= '0' && c <= '9') {
        n = (n < 0 ? 0 : n * 10) + (c - '0');
      } else if (c == ';') {
        p.push_back(n), n = -1;
      } else if (c == '?' || c == ' ') {
        // Such a sequence is read to its final byte, so none of it lands on the screen as text,
        // and then ignored.
        privateMode = true;
      } else {
        break;
      }
    }
    p.push_back(n);
    char final = i < b.size() ? b[i] : 0;
    // ESC [ H leaves p = {-1}, so both arguments default to 1 and the cursor goes to row 0, column
    // 0.
    auto arg = [&](size_t k, int def) { return k < p.size() && p[k] >= 0 ? p[k] : def; };
    int col = std::min(col_, kCols - 1);
    if (privateMode) return i + 1;
    switch (final) {
      case 'H':
        // Parameters count from 1, the grid from 0: ESC [ 20;40H sets row 19, column 39.
        row_ = arg(0, 1) - 1, col_ = arg(1, 1) - 1;
        break;
      case 'A':
        row_ = std::max(0, row_ - arg(0, 1)), col_ = col;
        break;
      case 'B':
        row_ = std::min(kRows - 1, row_ + arg(0, 1)), col_ = col;
        break;
      case 'C':
        col_ = std::min(kCols - 1, col + arg(0, 1));
        break;
      case 'D':
        col_ = std::max(0, col - arg(0, 1));
        break;
      case 'G':
        col_ = arg(0, 1) - 1;
        break;
      case 'd':
        row_ = arg(0, 1) - 1, col_ = col;
        break;
      case 'X':
        erase(col, col + arg(0, 1)), col_ = col;
        break;
      case 'K':
        erase(col, kCols), col_ = col;
        break;
      case 'J':
        for (int r = 0; r < kRows; ++r)
          for (int c = 0; c < kCols; ++c) cells_[r * kCols + c] = Cell{" ", fg_, bg_};
        break;
      case 'm':
        for (size_t k = 0; k < p.size(); ++k) {
          // An empty parameter counts as 0, so a bare ESC [ m resets both colours.
          int v = p[k] < 0 ? 0 : p[k];
          if (v == 0) {
            fg_ = bg_ = -1;
          } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            (v == 38 ? fg_ : bg_) = p[k + 2];
            // Steps over the 5 and the index, which would otherwise be read as codes of their own:
            // in 38;5;39 the 39 would reset the foreground just set.
            k += 2;
          } else if (v == 39 || v == 49) {
            (v == 39 ? fg_ : bg_) = -1;
          }
        }
        break;
      default:
        break;
    }
    return i + 1;
  }

  std::vector<Cell> cells_ = std::vector<Cell>(kRows * kCols);
  int row_ = 0, col_ = 0, fg_ = -1, bg_ = -1;
};

// The cells of the frame that the model shows otherwise, as "row,col: shown / wanted".
std::vector<std::string> Differences(const ScreenModel& m, const uint8_t* cells) {
  // Built on the first call and kept, since the comparison runs after every step.
  static const std::vector<std::string> glyphs = [] {
    std::vector<std::string> g;
    for (int ch = 0; ch < 256; ++ch) g.push_back(Cp437Utf8(static_cast<uint8_t>(ch)));
    return g;
  }();
  std::vector<std::string> out;
  for (int i = 0; i < 2000; ++i) {
    uint8_t ch = cells[2 * i], attr = cells[2 * i + 1];
    CellLook look = LookOf(attr, false, ColourMode::Palette256, false);
    // These all show as an empty cell, so a space is what the model must hold.
    if (look.blank || ch == 0 || ch == 255) ch = ' ';
    const ScreenModel::Cell& c = m.at(i / 80, i % 80);
    int fg = TerminalColour(look.fg, ColourMode::Palette256);
    int bg = TerminalColour(look.bg, ColourMode::Palette256);
    // Only what can be seen counts: a space shows no foreground, and a full block (219) covers its
    // background.
    bool same = c.glyph == glyphs[ch] && (ch == ' ' || c.fg == fg) && (ch == 219 || c.bg == bg);
    if (!same) {
      // Row and column count from 1 here, as in the cursor moves.
      out.push_back(std::to_string(i / 80 + 1) + "," + std::to_string(i % 80 + 1) + ": " + c.glyph +
                    " " + std::to_string(c.fg) + "/" + std::to_string(c.bg) + " / " + glyphs[ch] +
                    " " + std::to_string(fg) + "/" + std::to_string(bg));
    }
  }
  return out;
}

TEST(TerminalRendererScreen, RandomChangesShowAsTheFrameSays) {
  for (const char* term : {"xterm-256color", "tmux-256color"}) {
    // setupterm needs a descriptor for its terminal; /dev/null keeps the test independent of where
    // its own output goes.
    int fd = open("/dev/null", O_WRONLY);
    int status = 0;
    // With a status pointer given, setupterm returns an error for an unknown terminal instead of
    // ending the program.
    bool loaded = setupterm(const_cast<char*>(term), fd, &status) == OK;
    close(fd);
    ASSERT_TRUE(loaded) << term;
    TerminalRenderer r;
    r.caps = ReadTerminalCaps();
    r.caps.utf8 = true;
    // The model's line feed keeps the column, so the renderer must count on the same, or its moves
    // would end elsewhere.
    SetLineFeed(r.caps, false);
    ASSERT_TRUE(r.caps.lineFeedDown) << term;
    r.setSize(25, 80);
    ScreenModel model;
    uint8_t cells[4000];
    for (int i = 0; i < 2000; ++i) cells[2 * i] = ' ', cells[2 * i + 1] = 0x07;
    Frame frame;
    // Set once: the changes below are made in this same array.
    frame.cells = cells;
    // Few characters and colours, so that runs, shared pens and blanks come up often.
    const uint8_t chars[] = {' ', 'a', 'b', 219, 220, 223, 196, '1'};
    // The high digit is the background, the low one the foreground: 0x4F is white on red, 0x00
    // black on black.
    const uint8_t attrs[] = {0x07, 0x0E, 0x1F, 0x4F, 0x70, 0x00, 0x08, 0x2A};
    // The fixed seed repeats the same changes in every run and for both terminals, so a failing
    // step can be reproduced.
    std::mt19937 rng(12);
    for (int step = 0; step < 400; ++step) {
      // Every tenth step, the first included, changes 60 rectangles; the others change 1 to 6,
      // where short moves matter more.
      int changes = step % 10 == 0 ? 60 : 1 + static_cast<int>(rng() % 6);
      for (int k = 0; k < changes; ++k) {
        int row = static_cast<int>(rng() % 25), col = static_cast<int>(rng() % 80);
        int width = 1 + static_cast<int>(rng() % 12), height = 1 + static_cast<int>(rng() % 4);
        uint8_t ch = chars[rng() % sizeof chars], attr = attrs[rng() % sizeof attrs];
        bool stripes = rng() % 3 == 0;  // every other column, as the titles' colours go
        // Rectangles are cut off at the screen's edges: from column 75 a width of 12 covers only
        // 75 to 79.
        for (int y = row; y < std::min(25, row + height); ++y) {
          for (int x = col; x < std::min(80, col + width); ++x) {
            if (stripes && (x - col) % 2) continue;
            cells[2 * (y * 80 + x)] = ch;
            cells[2 * (y * 80 + x) + 1] = attr;
          }
        }
      }
      // Only this step's bytes may reach the model, which has already taken in the earlier ones.
      r.out.clear();
      r.draw(frame, false, false);
      model.feed(r.out);
      std::vector<std::string> wrong = Differences(model, cells);
      // Stops at the first wrong step, because each later frame builds on the screen this one
      // left.
      ASSERT_TRUE(wrong.empty()) << term << " step " << step << ": " << wrong.size()
                                 << " cells, first " << wrong[0];
    }
  }
}

}  // namespace
}  // namespace tolv
