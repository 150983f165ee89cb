// The terminal's capabilities as the renderer sends them: looked up once in the terminal's
// description, sent through the terminal library's output routine (so its padding is done its
// way, never written as text), and the shortest cursor move among them.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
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
// capability with each parameter, looked up once, to compare many ways and places; and the
// move itself, made of parts kept once made.
class MoveCosts {
 public:
  // For moves within a terminal of this size; again when the capabilities or the size change.
  void build(const TerminalCaps& caps, int height, int width);
  bool builtFor(const TerminalCaps& caps, int height, int width) const;
  int cost(int line, int col, int toLine, int toCol) const {
    if (line < 0 || line >= height_ || toLine < 0 || toLine >= height_ || col < 0 ||
        col >= width_ || toCol < 0 || toCol >= width_) {
      return count(line, col, toLine, toCol);
    }
    int best = absolute(toLine, toCol);
    const int v = vertical_[line * height_ + toLine];
    if (v < kNone) best = std::min(best, v + horizontal_[col * width_ + toCol]);
    if (nl_ && toLine > line && toLine - line <= 4) {
      best = std::min(best, toLine - line + (toCol > 0 ? cuf_[toCol] : 0));
    }
    return best;
  }
  // No move from line to any place of toLine costs less (the cell under the cursor aside).
  int least(int line, int toLine) const {
    int v = vertical_[line * height_ + toLine];
    if (nl_ && toLine > line && toLine - line <= 4) v = std::min(v, toLine - line);
    return std::min(v, absoluteLeast_[toLine]);
  }
  // True when moves to the right cost no less the farther they go, each way of moving left
  // either does that or costs no less the farther right it ends, and every move costs a byte at
  // least: then of the places on one line the cheapest are found from the ends of each side.
  bool ordered() const { return ordered_; }
  // Of a move to the left, the ways that cost more the farther it goes (back) and the rest.
  int back(int line, int col, int toLine, int toCol) const {
    const int v = vertical_[line * height_ + toLine];
    const int n = col - toCol;
    return v < kNone ? v + std::min(cub_[n], n <= 8 ? n * cub1_ : kNone) : kNone;
  }
  int rest(int line, int toLine, int toCol) const {
    int best = absolute(toLine, toCol);
    const int v = vertical_[line * height_ + toLine];
    if (v < kNone)
      best = std::min(best, v + std::min(toCol == 0 ? cr_ : cr_ + cuf_[toCol], hpa_[toCol]));
    if (nl_ && toLine > line && toLine - line <= 4) {
      best = std::min(best, toLine - line + (toCol > 0 ? cuf_[toCol] : 0));
    }
    return best;
  }
  // The absolute move, for a cursor whose place is unknown.
  int absolute(int toLine, int toCol) const {
    return cup00_ == kNone ? kNone : cupLine_[toLine] + cupCol_[toCol] - cup00_;
  }
  // No move to a line so many lines away costs less.
  int rowBound(int apart) const { return rowBound_[apart]; }
  // Appends what AppendMove appends, from the parts it is made of.
  void append(const TerminalCaps& caps, int line, int col, int toLine, int toCol, std::string& out);

 private:
  static constexpr int kNone = 1 << 20;  // no such capability
  int count(int line, int col, int toLine, int toCol) const;
  // A part made once: where in parts_ (from 1) and how long; 0 not made yet, kNoPart none.
  static constexpr uint32_t kNoPart = ~uint32_t{0};
  uint32_t part(std::vector<uint32_t>& at, size_t index,
                bool (*make)(const TerminalCaps&, int, int, std::string&), const TerminalCaps& caps,
                int from, int to);
  std::string key_;  // what the lengths were taken from
  int height_ = 0, width_ = 0;
  std::vector<int> cupLine_, cupCol_, cuf_, cub_, cuu_, cud_, hpa_, vpa_;
  std::vector<int> rowBound_;               // the least a move across so many lines takes
  std::vector<int> vertical_, horizontal_;  // by line * height + toLine, col * width + toCol
  std::vector<int> absoluteLeast_;          // by toLine
  std::vector<uint32_t> cupAt_, verticalAt_, horizontalAt_;
  std::string parts_;
  int cup00_ = kNone, cr_ = kNone, cuf1_ = kNone, cub1_ = kNone, cuu1_ = kNone, cud1_ = kNone;
  bool nl_ = false, lineFeedDown_ = false;
  bool ordered_ = false;
};

// Joins the adjacent "ESC [ ... m" sequences of out from `from` on into one: ESC [ 1 m ESC [ 3 1 m
// is ESC [ 1 ; 3 1 m to every terminal that reads parameters.
void MergeSgr(std::string& out, size_t from);

}  // namespace tolv
