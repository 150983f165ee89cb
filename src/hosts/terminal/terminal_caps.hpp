// The terminal's capabilities as the renderer sends them: looked up once in the terminal's
// description, sent through the terminal library's output routine (so its padding is done its
// way, never written as text), and the shortest cursor move among them.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "hosts/terminal/terminal_look.hpp"

namespace tolv {

// What the renderer may send, looked up once in the terminal's description (raw capability
// strings: padding is done by the terminal library's output routine as they are sent).
struct TerminalCaps {
  std::string cup, sgr0, bold, smul, rev, setaf, setab, civis, cnorm, cvvis, clear, smacs, rmacs,
      smam, rmam, cursorStyle;
  // Relative moves and erasing, each empty where the terminal lacks it.
  std::string cr, cuf, cub, cuu, cud, cuf1, cub1, cuu1, cud1, hpa, vpa, ech, el;
  std::string ri;  // up one line: a move too, as the renderer never sets a scrolling region
  bool bce = false, wrapScrolls = false;
  // A line feed goes to the start of the next line (the terminal's output adds the carriage
  // return, onlcr): then it is the shortest move there.
  bool newlineToLineStart = false;
  // A line feed goes straight down (the terminal's output adds nothing to it, and the
  // description moves down by it): then it is the shortest move one line down.
  bool lineFeedDown = false;
  bool lineFeedInDescription = false;  // the description moves down one line by a line feed
  std::array<char, 128> acsMap{};      // VT100 line-drawing name to the terminal's byte; 0 none
  ColourMode mode = ColourMode::Mono;
  bool utf8 = true;
};

// The capabilities of the terminal description now loaded (setupterm), with the colour mode
// that the description and the environment (COLORTERM, NO_COLOR) allow.
TerminalCaps ReadTerminalCaps();

// What a line feed does as the terminal's output is set: returnsCarriage when the output adds a
// carriage return to it (onlcr), else it goes straight down where the description says so.
void SetLineFeed(TerminalCaps& caps, bool returnsCarriage);

// Appends a capability string as the terminal library sends it, padding done its way; with
// parameters filled in first.
void AppendCap(std::string& out, const char* cap);
void AppendCapParm(std::string& out, const std::string& cap, int a, int b = 0);

// A string capability of the loaded description: nullptr where it has none; or fallback.
const char* CapString(const char* name);
std::string CapOr(const char* name, const char* fallback);

// The terminal's drawing state: colours and attributes in force.
struct Pen {
  int fg = -1, bg = -1;  // PC colours; -1 unknown or the terminal's default; kAnyColour
  bool bold = false, underline = false, reverse = false, acs = false;
  bool operator==(const Pen&) const = default;
};

// A colour that does not show (a blank's foreground, a full block's background): the one in
// force does.
constexpr int kAnyColour = -2;

// The pen that draws want, from the pen now in force.
Pen ResolvePen(const Pen& want, const Pen& now);

// Appends the bytes that change the pen to want (pen and known: the pen in force, updated).
void AppendPen(const TerminalCaps& caps, Pen& pen, bool& known, const Pen& want, std::string& out);

// Appends the fewest bytes that move the cursor from (line, col) to (toLine, toCol).
void AppendMove(const TerminalCaps& caps, int line, int col, int toLine, int toCol,
                std::string& out);

// How many bytes AppendMove writes, without writing them: the lengths of each move
// capability with each parameter, looked up once, to compare many ways and places.
class MoveCosts {
 public:
  // For moves within a terminal of this size; again when the capabilities or the size change.
  void build(const TerminalCaps& caps, int height, int width);
  bool builtFor(const TerminalCaps& caps, int height, int width) const;
  int cost(int line, int col, int toLine, int toCol) const;
  // The absolute move, for a cursor whose place is unknown.
  int absolute(int toLine, int toCol) const {
    return cup00_ == kNone ? kNone : cupLine_[toLine] + cupCol_[toCol] - cup00_;
  }
  // No move to a line so many lines away costs less.
  int rowBound(int apart) const { return rowBound_[apart]; }

 private:
  static constexpr int kNone = 1 << 20;  // no such capability
  std::string key_;                      // what the lengths were taken from
  std::vector<int> cupLine_, cupCol_, cuf_, cub_, cuu_, cud_, hpa_, vpa_;
  std::vector<int> rowBound_;  // the least a move across so many lines takes
  int cup00_ = kNone, cr_ = kNone, cuf1_ = kNone, cub1_ = kNone, cuu1_ = kNone, cud1_ = kNone;
  bool nl_ = false;
};

// Joins the adjacent "ESC [ ... m" sequences of out from `from` on into one: ESC [ 1 m ESC [ 3 1 m
// is ESC [ 1 ; 3 1 m to every terminal that reads parameters.
void MergeSgr(std::string& out, size_t from);

}  // namespace tolv
