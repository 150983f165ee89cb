// The bytes that draw a frame's changed cells: in which order, by which moves, written through
// unchanged cells or erased where that is shorter.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "hosts/terminal/terminal_renderer.hpp"

namespace tolv {

bool TerminalRenderer::throughBytes(int line, int fromCol, int toCol, Pen& pen,
                                    std::string& o) const {
  int row = rowOfLine(line);
  if (row < 1 || fromCol < offCol_ || toCol > offCol_ + kCols) return false;
  bool known = true;
  for (int col = fromCol; col < toCol; ++col) {
    int i = (row - 1) * kCols + col - offCol_;
    if (o.size() > 24) return false;
    if (dirty(i)) {
      // A cell still to be drawn takes its character in the pen in force for now.
      o += glyphOf(want_[i]);
      continue;
    }
    if (!known_[i]) return false;
    AppendPen(caps, pen, known, onTerminal_[i].pen, o);
    o += glyphOf(onTerminal_[i]);
  }
  return true;
}

// What writing through did to the cells on the way: the unchanged ones are as they were; the
// others show their character in the pen then in force, and are drawn where that is their look.
void TerminalRenderer::wroteThrough(int line, int fromCol, int toCol) {
  int row = rowOfLine(line);
  Pen pen = pen_;
  bool known = penKnown_;
  for (int col = fromCol; col < toCol; ++col) {
    int i = (row - 1) * kCols + col - offCol_;
    if (!dirty(i)) {
      scratchPen_.clear();
      AppendPen(caps, pen, known, onTerminal_[i].pen, scratchPen_);
      continue;
    }
    const bool still = !(ResolvePen(want_[i].pen, pen) == pen);
    setDirty(i, still);
    onTerminal_[i] = still ? Look{want_[i].ch, pen} : want_[i];
    known_[i] = true;
  }
}

int TerminalRenderer::blankRun(int index, const Look* want, int most) const {
  const Pen& first = want[index].pen;
  int end = std::min((index / kCols + 1) * kCols, index + most), n = 0;
  for (int i = index; i < end; ++i, ++n) {
    const bool d = dirty(i);
    const Look& l = d ? want[i] : onTerminal_[i];
    if ((!d && !known_[i]) || !erasable(l) || l.pen.bg != first.bg ||
        (exactPens && (l.pen.fg != first.fg || l.pen.bold != first.bold))) {
      break;
    }
  }
  return n;
}

void TerminalRenderer::putGlyph(const Look& l, int index) {
  int line = curLine_, col = curCol_;
  bool lastCell = line == lines_ - 1 && col == columns_ - 1;
  setPen(l.pen);
  if (lastCell && caps.wrapScrolls) AppendCap(out, caps.rmam.c_str());
  out += glyphOf(l);
  if (lastCell && caps.wrapScrolls) AppendCap(out, caps.smam.c_str());
  onTerminal_[index] = l;
  known_[index] = true;
  if (++curCol_ >= columns_) curLine_ = curCol_ = -1;  // where it is now depends on the terminal
}

void TerminalRenderer::drawCells(const Look* want) {
  if (!costs_.builtFor(caps, lines_, columns_)) costs_.build(caps, lines_, columns_);
  // Cells that cannot be drawn: rows the terminal does not show, a last cell that scrolls.
  for (int row = 1; row <= kRows; ++row) {
    lineOfRow_[row - 1] = lineOf(row);
    rowShown_[row - 1] = lineOfRow_[row - 1] >= 0;
  }
  unwritable_ = -1;
  fitValid_ = false;
  if (caps.wrapScrolls && caps.rmam.empty() && offCol_ + kCols == columns_) {
    int row = rowOfLine(lines_ - 1);
    if (row >= 1) unwritable_ = (row - 1) * kCols + kCols - 1;
  }
  findPens(want);
  if (eraseEch_ != caps.ech || eraseEl_ != caps.el) {
    eraseEch_ = caps.ech, eraseEl_ = caps.el;
    eraseLeast_ = 1 << 20;
    std::string bytes;
    if (!caps.el.empty()) AppendCap(bytes, caps.el.c_str());
    if (!bytes.empty()) eraseLeast_ = static_cast<int>(bytes.size());
    for (int n = 1; n <= kCols && !caps.ech.empty(); ++n) {
      bytes.clear();
      AppendCapParm(bytes, caps.ech, n);
      if (!bytes.empty()) eraseLeast_ = std::min(eraseLeast_, static_cast<int>(bytes.size()));
    }
  }
  // A colour costs more than a move: every cell the pen in force can draw goes first, nearest
  // first, then the nearest cell left sets the next pen.
  for (int next; (next = nextCell(want)) >= 0;) drawCell(want, next);
}

namespace {

using RowBits = std::array<uint64_t, 2>;

RowBits operator&(const RowBits& a, const RowBits& b) {
  return {a[0] & b[0], a[1] & b[1]};
}
bool Any(const RowBits& a) {
  return (a[0] | a[1]) != 0;
}
// The cells of a set whose left neighbour is not in it: where its runs begin.
RowBits Starts(const RowBits& cells, const RowBits& within) {
  return {cells[0] & ~(within[0] << 1), cells[1] & ~((within[1] << 1) | (within[0] >> 63))};
}

}  // namespace

// The pens of the cells to draw, each found once: which cells a pen draws is then a matter of
// which of them it resolves to, not of each cell.
void TerminalRenderer::findPens(const Look* want) {
  // A pen's number found by its key where it has one (PC colours, attributes), else by looking.
  auto keyOf = [](const Pen& p) {
    if (p.fg < -2 || p.fg > 29 || p.bg < -2 || p.bg > 29) return -1;
    return (p.fg + 2) | (p.bg + 2) << 5 | p.bold << 10 | p.underline << 11 | p.reverse << 12 |
           p.acs << 13;
  };
  for (const Pen& p : pens_) {
    if (int key = keyOf(p); key >= 0) penByKey_[key] = 0;
  }
  pens_.clear();
  penRows_.clear();  // penCells_ keeps its size: each pen's rows are cleared as it is found
  drawRows_ = 0;
  for (int row = 0; row < kRows; ++row) {
    if (!rowShown_[row]) continue;
    for (int word = 0; word < 2; ++word) {
      for (uint64_t bits = dirty_[row][word]; bits; bits &= bits - 1) {
        const int col = word * 64 + std::countr_zero(bits);
        const int i = row * kCols + col;
        if (i == unwritable_) continue;
        const Pen& pen = want[i].pen;
        const int key = keyOf(pen);
        int id = key >= 0 ? penByKey_[key] - 1 : -1;
        if (id < 0) {
          id = static_cast<int>(std::find(pens_.begin(), pens_.end(), pen) - pens_.begin());
          if (id == static_cast<int>(pens_.size())) {
            pens_.push_back(pen);
            const size_t first = static_cast<size_t>(id) * kRows;
            if (penCells_.size() < first + kRows) penCells_.resize(first + kRows);
            std::memset(&penCells_[first], 0, kRows * sizeof(RowBits));
            penRows_.push_back(0);
          }
          if (key >= 0) penByKey_[key] = static_cast<uint16_t>(id + 1);
        }
        penCells_[static_cast<size_t>(id) * kRows + row][word] |= uint64_t{1} << (col % 64);
        penRows_[id] |= 1u << row;
        drawRows_ |= 1u << row;
      }
    }
  }
}

// Of the run starts of a row, the cell the cursor gets to in the fewest bytes, if fewer than
// best (the first of those that cost the same).
void TerminalRenderer::nearestIn(int row, const RowBits& starts, int& best, int& next) const {
  const int line = lineOfRow_[row];
  const bool known = curLine_ >= 0 && curCol_ >= 0;
  const bool inTables = known && curLine_ < lines_ && curCol_ < columns_;
  // No cell of the row costs less than this.
  const int least = inTables ? costs_.least(curLine_, line) : 0;
  if (inTables && least >= best) return;
  if (costs_.ordered() && (inTables || !known)) {
    // Right of the cursor a move costs no less the farther it goes (writing through too), and
    // so does an absolute one: the first start there is the cheapest. Left of it a move is
    // either the way back, costing no less the farther it goes, or another costing no less the
    // farther right it ends: the cheapest is at one end of that side.
    const int k = known ? curCol_ - offCol_ : -1;
    auto below = [](int c) {
      return c <= 0     ? RowBits{}
             : c >= 128 ? RowBits{~uint64_t{0}, ~uint64_t{0}}
             : c >= 64  ? RowBits{~uint64_t{0}, (uint64_t{1} << (c - 64)) - 1}
                        : RowBits{(uint64_t{1} << c) - 1, 0};
    };
    auto lowest = [](const RowBits& b) {
      return b[0] ? std::countr_zero(b[0]) : 64 + std::countr_zero(b[1]);
    };
    const RowBits left = starts & below(k);
    const RowBits notRight = below(line == curLine_ ? k + 1 : k);  // the column below is right
    const RowBits right = {starts[0] & ~notRight[0], starts[1] & ~notRight[1]};
    const int at = row * kCols;
    constexpr int kMiss = 1 << 30;
    int rightCost = kMiss, here = kMiss, leftCost = kMiss, backCost = kMiss, restCost = kMiss;
    int leftFirst = -1, leftLast = -1;
    if (Any(right)) rightCost = moveCost(at + lowest(right));
    if (line == curLine_ && k >= 0 && k < kCols && (starts[k / 64] >> (k % 64) & 1)) here = 0;
    if (Any(left)) {
      leftFirst = lowest(left);
      leftLast = left[1] ? 127 - std::countl_zero(left[1]) : 63 - std::countl_zero(left[0]);
      backCost = costs_.back(curLine_, curCol_, line, offCol_ + leftLast);
      restCost = costs_.rest(curLine_, line, offCol_ + leftFirst);
      leftCost = std::min(backCost, restCost);
    }
    const int rowBest = std::min({leftCost, here, rightCost});
    if (rowBest >= best) return;
    best = rowBest;
    if (leftCost == rowBest) {
      if (restCost == rowBest) {
        next = at + leftFirst;
        return;
      }
      for (int word = 0; word < 2; ++word) {  // the first whose way back is as cheap
        for (uint64_t bits = left[word]; bits; bits &= bits - 1) {
          const int c = word * 64 + std::countr_zero(bits);
          if (costs_.back(curLine_, curCol_, line, offCol_ + c) <= rowBest) {
            next = at + c;
            return;
          }
        }
      }
    }
    next = here == rowBest ? at + k : at + lowest(right);
    return;
  }
  for (int word = 0; word < 2; ++word) {
    for (uint64_t bits = starts[word]; bits; bits &= bits - 1) {
      const int i = row * kCols + word * 64 + std::countr_zero(bits);
      const int cost = moveCost(i);
      if (cost < best) {
        best = cost, next = i;
        if (inTables && best <= least) return;
      }
    }
  }
}

// The cell to draw next: of those the pen in force draws, the one the cursor gets to in the
// fewest bytes; when there is none, the nearest of all. A run of cells goes from its left end,
// so it is written in one stroke.
int TerminalRenderer::nextCell(const Look*) const {
  int row0 = curLine_ >= 0 && curCol_ >= 0 ? rowOfLine(curLine_) : -1;
  int from = row0 >= 1 ? row0 - 1 : 0;
  // The cells the pen in force draws, found again only when the pen changes.
  if (!fitValid_ || fitKnown_ != penKnown_ || !(fitPen_ == pen_)) {
    fitting_ = {};
    fitRows_ = 0;
    for (size_t p = 0; p < pens_.size(); ++p) {
      if (!fits(pens_[p])) continue;
      fitRows_ |= penRows_[p];
      for (uint32_t rows = penRows_[p]; rows; rows &= rows - 1) {
        const int r = std::countr_zero(rows);
        const RowBits& cells = penCells_[p * kRows + r];
        fitting_[r][0] |= cells[0], fitting_[r][1] |= cells[1];
      }
    }
    fitValid_ = true, fitKnown_ = penKnown_, fitPen_ = pen_;
  }
  // The cell under the cursor, in the pen in force, costs nothing: none is nearer.
  if (row0 >= 1 && curCol_ >= offCol_ && curCol_ < offCol_ + kCols) {
    const int col = curCol_ - offCol_;
    const RowBits f = fitting_[row0 - 1] & dirty_[row0 - 1];
    const auto in = [&f](int c) { return f[c / 64] >> (c % 64) & 1; };
    if (in(col) && !(col > 0 && in(col - 1))) return (row0 - 1) * kCols + col;
  }
  int best = 1 << 30, next = -1;
  // Rows nearest first, up to where no move there could cost less than the best found. rows:
  // those that may hold candidates (one found with none is struck off for the frame).
  auto nearest = [&](uint32_t& rows, auto&& candidates) {
    uint32_t left = rows;
    for (int d = 0; d < kRows && left; ++d) {
      if (row0 >= 1 && next >= 0 && costs_.rowBound(d) >= best) break;
      for (int side = 0; side < (d ? 2 : 1); ++side) {
        int r = side ? from - d : from + d;
        if (r < 0 || r >= kRows || !(left >> r & 1)) continue;
        left &= ~(1u << r);
        if (!candidates(r, best, next)) rows &= ~(1u << r);
      }
    }
  };
  // A cell the pen in force draws costs less than any other, so those are looked at first.
  nearest(fitRows_, [this](int r, int& best, int& next) {
    const RowBits flags = fitting_[r] & dirty_[r];
    if (!Any(flags)) return false;
    nearestIn(r, Starts(flags, flags), best, next);
    return true;
  });
  if (next >= 0) return next;
  // None: the nearest of all, each a pen change away (so the pen change is left out of the sum).
  nearest(drawRows_, [this](int r, int& best, int& next) {
    RowBits cells = dirty_[r];
    if (unwritable_ >= 0 && unwritable_ / kCols == r) {
      const int col = unwritable_ % kCols;
      cells[col / 64] &= ~(uint64_t{1} << (col % 64));
    }
    if (!Any(cells)) return false;
    nearestIn(r, Starts(cells, dirty_[r]), best, next);
    return true;
  });
  return next;
}

// How many bytes getting from the cursor to the cell takes.
int TerminalRenderer::moveCost(int index) const {
  int line = lineOfRow_[index / kCols], col = offCol_ + index % kCols;
  if (curLine_ < 0 || curCol_ < 0) return costs_.absolute(line, col);
  int cost = costs_.cost(curLine_, curCol_, line, col);
  // Or the unchanged cells on the way written again, where the pen in force draws them.
  if (line == curLine_ && col > curCol_ && col - curCol_ < cost && penKnown_) {
    int through = 0;
    for (int k = index - (col - curCol_); k < index && through < cost; ++k) {
      if (k < index - index % kCols) {
        through = cost;
        break;
      }
      if (dirty(k)) {
        through += static_cast<int>(glyphOf(want_[k]).size());
        continue;
      }
      if (!known_[k] || !fits(onTerminal_[k].pen)) {
        through = cost;
        break;
      }
      through += static_cast<int>(glyphOf(onTerminal_[k]).size());
    }
    cost = std::min(cost, through);
  }
  return cost;
}

bool TerminalRenderer::fits(const Pen& want) const {
  return penKnown_ && ResolvePen(want, pen_) == pen_;
}

void TerminalRenderer::drawCell(const Look* want, int i) {
  bool erase = caps.bce || caps.mode == ColourMode::Mono;
  std::string& viaMove = scratchMove_;
  std::string& viaThrough = scratchThrough_;
  int line = lineOfRow_[i / kCols];
  int col = offCol_ + i % kCols;
  const Look& l = want[i];
  {
    // Getting there: a move, or the unchanged cells on the way written again.
    if (line != curLine_ || col != curCol_) {
      viaMove.clear();
      Pen pen = pen_;
      bool known = penKnown_;
      if (curLine_ >= 0 && curCol_ >= 0) {
        costs_.append(caps, curLine_, curCol_, line, col, viaMove);
      } else {
        AppendCapParm(viaMove, caps.cup, line, col);
      }
      AppendPen(caps, pen, known, l.pen, viaMove);
      viaThrough.clear();
      Pen through = pen_;
      if (line == curLine_ && col > curCol_ && penKnown_ &&
          throughBytes(line, curCol_, col, through, viaThrough)) {
        bool k = true;
        AppendPen(caps, through, k, l.pen, viaThrough);
      } else {
        viaThrough.clear();
      }
      if (!viaThrough.empty() && viaThrough.size() < viaMove.size()) {
        out += viaThrough;
        wroteThrough(line, curCol_, col);
        pen_ = through;
      } else {
        out += viaMove;
        pen_ = pen;
        penKnown_ = known;
      }
      curLine_ = line;
      curCol_ = col;
    }

    // A run of blanks erased where that is shorter than writing it.
    // (No erase is shorter than eraseLeast_: a run no longer is written.)
    if (erase && erasable(l) && (!caps.ech.empty() || !caps.el.empty()) &&
        blankRun(i, want, eraseLeast_ + 1) > eraseLeast_) {
      int run = blankRun(i, want, kCols);
      int span = 0;  // up to the last cell of the run that needs drawing
      for (int k = 0; k < run; ++k) {
        if (dirty(i + k)) span = k + 1;
      }
      bool toEdge =
          i % kCols + run == kCols && (offCol_ + kCols == columns_ ||
                                       caps.mode == ColourMode::Mono || l.pen.bg == (border_ & 15));
      std::string ech, el;
      if (!caps.ech.empty()) AppendCapParm(ech, caps.ech, span);
      if (toEdge) AppendCap(el, caps.el.c_str());
      bool useEl = !el.empty() && (ech.empty() || el.size() <= ech.size());
      const std::string& erasing = useEl ? el : ech;
      if (!erasing.empty() && erasing.size() < static_cast<size_t>(span)) {
        setPen(l.pen);
        out += erasing;
        int count = useEl ? run : span;
        for (int k = 0; k < count; ++k) {
          onTerminal_[i + k] = want[i + k].ch == ' ' && dirty(i + k) ? want[i + k] : l;
          known_[i + k] = true;
          setDirty(i + k, false);
        }
        return;
      }
    }
    setDirty(i, false);
    putGlyph(l, i);
  }
}

}  // namespace tolv
