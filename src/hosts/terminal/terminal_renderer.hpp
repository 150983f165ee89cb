// The terminal renderer: what of the PC's screen changed since the terminal last showed it, and
// the fewest bytes that say it. It only fills a buffer; the host writes it out.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/terminal/terminal_caps.hpp"
#include "hosts/terminal/terminal_look.hpp"
#include "platform/host.hpp"

namespace tolv {

class TerminalRenderer {
 public:
  static constexpr int kCols = 80, kRows = 25;

  TerminalCaps caps;
  std::string out;  // bytes not yet written
  // Every cell in its own colours: a blank in its own foreground, a full block in its own
  // background, which a terminal shows where its font leaves a gap under the block or its
  // cursor stands. Off (for measuring what it costs, about 6 % more bytes): whatever the pen in
  // force has there.
  bool exactPens = true;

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
  // A line of plain text beside the screen (below it, or above it), where the terminal has a
  // line to spare; the screen's own cells are never written. False when there is no room.
  bool drawStatusLine(const std::string& text);
  // How many times the whole terminal was cleared (which takes such a line with it).
  int clears() const { return clears_; }
  void resetPen();
  void moveTo(int line, int col);         // the shortest way
  void placeCursorAt(int line, int col);  // an absolute move, whatever the cursor is thought at

 private:
  // A row's cells as bits: column c is bit c % 64 of word c / 64.
  using RowBits = std::array<uint64_t, 2>;
  // How one cell shows: the character drawn (a space for anything blank) and its pen. A blank's
  // foreground, intensity and character set do not show, so they are left at kAnyColour.
  struct Look {
    uint8_t ch = ' ';
    Pen pen;
    bool operator==(const Look&) const = default;
  };

  Look lookOf(uint8_t ch, uint8_t attr, bool mono, bool blinkOff) const;
  // A blank an erase draws: its foreground does not show, or is the one erasing with it.
  bool erasable(const Look& l) const {
    return l.ch == ' ' && !l.pen.underline && !l.pen.reverse &&
           (exactPens || l.pen.fg == kAnyColour);
  }
  const std::string& glyphOf(const Look& l) const { return glyphs_[l.ch]; }
  void setPen(const Pen& want);
  int shownWidth(int row);  // columns of a row of the last frame up to its last visible cell
  // Bytes that rewrite the unchanged cells of `line` from fromCol up to toCol, when they are
  // all known; the pen as it is after them in pen. False when that is not possible.
  bool throughBytes(int line, int fromCol, int toCol, Pen& pen, std::string& o) const;
  void wroteThrough(int line, int fromCol, int toCol);
  // Cells from index on (at most `most`) that can be erased with the pen of the blank there.
  int blankRun(int index, const Look* want, int most) const;
  void drawCells(const Look* want);
  int nextCell(const Look* want) const;
  void drawCell(const Look* want, int index);
  bool fits(const Pen& want) const;  // the pen in force draws it as it is
  int moveCost(int index) const;
  void findPens(const Look* want);
  // Of the run starts of a row, the one to draw next if it costs less than best.
  void nearestIn(int row, const RowBits& starts, int& best, int& next) const;
  void putGlyph(const Look& l, int index);
  void clearScreen(uint8_t border);
  void setCursorMode(int wanted);
  void placeCursor(const Frame& f);
  void showTooSmall();
  void prepareGlyphs();

  mutable std::array<CellLook, 256> looks_{};  // by attribute, for lookKey_
  mutable int lookKey_ = -1;
  int clears_ = 0;
  int lines_ = 0, columns_ = 0;
  bool tooSmall_ = false, shortLayout_ = false;
  int offRow_ = 0, offCol_ = 0;

  // What the terminal shows now: the PC's cells as last drawn, and each cell's look there.
  std::array<uint8_t, kCols * kRows * 2> shown_{};
  std::array<Look, kCols * kRows> onTerminal_{};
  std::array<bool, kCols * kRows> known_{};  // onTerminal_ holds what the cell shows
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
  std::array<std::string, 256> glyphs_;  // the bytes of each CP437 code on this terminal
  std::array<bool, 256> acs_{};          // drawn from the line-drawing set
  bool glyphsReady_ = false;
  uint8_t border_ = 0;                      // of the cleared screen: its margins' colour
  std::array<Look, kCols * kRows> want_{};  // this frame's looks, where dirty
  std::array<RowBits, kRows> dirty_{};      // still to be drawn
  bool dirty(int i) const { return dirty_[i / kCols][i % kCols / 64] >> (i % kCols % 64) & 1; }
  void setDirty(int i, bool d) {
    uint64_t& w = dirty_[i / kCols][i % kCols / 64];
    const uint64_t bit = uint64_t{1} << (i % kCols % 64);
    w = d ? w | bit : w & ~bit;
  }
  std::array<bool, kRows> rowShown_{};
  std::array<int, kRows> lineOfRow_{};  // each row's line, for the frame being drawn
  // The distinct pens of this frame's cells that can be drawn, each with its cells and rows.
  std::vector<Pen> pens_;
  std::vector<RowBits> penCells_;  // by pen * kRows + row
  std::vector<uint32_t> penRows_;
  std::array<uint16_t, 1 << 14> penByKey_{};  // a pen's number + 1 by its key; 0 none yet
  // The cells the pen fitPen_ draws (kept by nextCell: found again when the pen changes).
  mutable std::array<RowBits, kRows> fitting_{};
  mutable Pen fitPen_;
  mutable bool fitKnown_ = false, fitValid_ = false;
  mutable uint32_t fitRows_ = 0;    // rows that may hold dirty cells fitPen_ draws
  mutable uint32_t drawRows_ = 0;   // rows that may hold dirty cells that can be drawn
  std::string eraseEch_, eraseEl_;  // the erasing capabilities eraseLeast_ was found for
  int eraseLeast_ = 0;              // the fewest bytes an erase takes
  int unwritable_ = -1;             // a cell that cannot be written without scrolling, or -1
  MoveCosts costs_;
  std::string scratchMove_, scratchThrough_, scratchPen_;
};

}  // namespace tolv
