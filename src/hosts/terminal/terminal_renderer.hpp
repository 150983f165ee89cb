// The terminal renderer: what of the PC's screen changed since the terminal last showed it, and
// the bytes that say it. It only fills a buffer; the host writes it out.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "hosts/terminal/terminal_look.hpp"
#include "platform/host.hpp"

namespace tolv {

// What the renderer may send, looked up once in the terminal's description.
struct TerminalCaps {
  std::string cup, sgr0, bold, smul, rev, setaf, setab, civis, cnorm, cvvis, clear, smacs, rmacs,
      smam, rmam, cuu1, cursorStyle;
  bool bce = false, wrapScrolls = false;
  std::array<char, 128> acsMap{};  // VT100 line-drawing name to the terminal's byte; 0 none
  ColourMode mode = ColourMode::Mono;
  bool utf8 = true;
};

// The terminal's drawing state: colours and attributes in force.
struct Pen {
  int fg = -1, bg = -1;  // PC colours; -1 unknown
  bool bold = false, underline = false, reverse = false, acs = false;
  bool operator==(const Pen&) const = default;
};

class TerminalRenderer {
 public:
  static constexpr int kCols = 80, kRows = 25;

  TerminalCaps caps;
  std::string out;  // bytes not yet written

  // Layout of the 80 x 25 screen on a terminal of this size.
  void setSize(int lines, int columns);
  int lines() const { return lines_; }
  int columns() const { return columns_; }
  bool tooSmall() const { return tooSmall_; }
  int offCol() const { return offCol_; }
  // Terminal line of a PC row, -1 when not shown (row 24 of a 24-line terminal).
  int lineOf(int row) const;
  // PC row (1-based) of a terminal line, -1 outside the screen.
  int rowOfLine(int line) const;

  // Brings the terminal to the frame; only what differs from what it shows is sent. force: the
  // terminal shows nothing known (after a resize or a stop), draw everything.
  void draw(const Frame& f, bool force, bool blinkOff);
  // Draws the last frame again if the blink phase it shows is not blinkOff.
  void blinkTo(bool blinkOff);
  // True when some cell blinks, so the host wakes at the blink edges.
  bool blinking() const { return hasBlink_ && !tooSmall_; }
  bool haveFrame() const { return haveFrame_; }

  // The terminal's state is unknown again (it was given back and taken again): cursor, pen and
  // cursor mode are sent in full next time, and the whole screen is drawn.
  void forget();
  // Draws in full what the terminal should show: the last frame, or before the first one a
  // cleared screen without cursor; or the plea to enlarge a terminal too small.
  void redraw(bool blinkOff);

  // The last frame on the terminal's normal screen, at the cursor, line by line (for leaving);
  // the cursor is left at the start of rowAfterLastFrame().
  void printLastFrame();
  // Where the shell goes on after the program: row 24 as after the PC's own exit, or the row
  // below the last that shows anything if that is lower (26: a new line below the screen), so
  // that no line printed after leaving lands on what the frame left.
  int rowAfterLastFrame();
  void resetPen();
  void moveTo(int line, int col);

 private:
  void setPen(const Pen& want);
  int shownWidth(int row);  // columns of a row of the last frame up to its last visible cell
  void lookOfCell(uint8_t ch, uint8_t attr, bool mono, bool blinkOff, Pen& p, std::string& glyph);
  void drawCell(int index, uint8_t ch, uint8_t attr, bool mono, bool blinkOff, bool pointer);
  void clearScreen(uint8_t border);
  void setCursorMode(int wanted);
  void placeCursor(const Frame& f);
  void showTooSmall();

  int lines_ = 0, columns_ = 0;
  bool tooSmall_ = false, shortLayout_ = false;
  int offRow_ = 0, offCol_ = 0;

  // What the terminal shows now.
  std::array<uint8_t, kCols * kRows * 2> shown_{};
  Frame last_;
  bool haveFrame_ = false;
  bool fullRedraw_ = true;
  bool hasBlink_ = false;
  bool shownBlinkOff_ = false;
  int shownMouse_ = -1;
  int cursorMode_ = -1;             // 0 hidden, 1 underline, 2 block; -1 unknown
  int curLine_ = -1, curCol_ = -1;  // the terminal's cursor, -1 unknown
  Pen pen_;
  bool penKnown_ = false;
};

}  // namespace tolv
