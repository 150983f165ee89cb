#include "hosts/terminal/terminal_renderer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.hpp"

namespace tolv {

namespace {

constexpr const char* kTooSmall = "please enlarge the terminal to 80 x 25";

}  // namespace

void TerminalRenderer::setSize(int lines, int columns) {
  lines_ = lines;
  columns_ = columns;
  tooSmall_ = columns < kCols || lines < kRows - 1;
  shortLayout_ = !tooSmall_ && lines == kRows - 1;
  offRow_ = shortLayout_ || tooSmall_ ? 0 : (lines - kRows) / 2;
  offCol_ = tooSmall_ ? 0 : (columns - kCols) / 2;
}

int TerminalRenderer::lineOf(int row) const {
  if (shortLayout_) return row == 24 ? -1 : row == 25 ? 23 : row - 1;
  return offRow_ + row - 1;
}

int TerminalRenderer::rowOfLine(int line) const {
  if (shortLayout_) return line < 23 ? line + 1 : line == 23 ? 25 : -1;
  int row = line - offRow_ + 1;
  return row >= 1 && row <= kRows ? row : -1;
}

void TerminalRenderer::prepareGlyphs() {
  for (int ch = 0; ch < 256; ++ch) {
    uint8_t c = static_cast<uint8_t>(ch);
    acs_[ch] = false;
    if (caps.utf8 || c == ' ') {
      glyphs_[ch] = Cp437Utf8(c);
      continue;
    }
    Fallback f = FallbackGlyph(c);
    char mapped = f.acs ? caps.acsMap[static_cast<unsigned char>(f.acs)] : 0;
    acs_[ch] = mapped != 0;
    glyphs_[ch].assign(1, mapped ? mapped : f.ascii);
  }
  glyphsReady_ = true;
}

TerminalRenderer::Look TerminalRenderer::lookOf(uint8_t ch, uint8_t attr, bool mono,
                                                bool blinkOff) const {
  CellLook c = LookOf(attr, mono, caps.mode, blinkOff);
  Look l;
  if (c.blank || ch == 0 || ch == 255) ch = ' ';
  l.ch = ch;
  l.pen.bold = c.bold;
  l.pen.underline = c.underline;
  l.pen.reverse = c.reverse;
  if (caps.mode != ColourMode::Mono) {
    l.pen.fg = c.fg;
    l.pen.bg = c.bg;
  }
  l.pen.acs = acs_[ch];
  if (ch == ' ' && !c.reverse) {
    l.pen.fg = kAnyColour;
    l.pen.bold = false;
    l.pen.acs = false;
  }
  // The full block covers its cell: its background does not show.
  if (ch == 219 && caps.utf8 && !c.reverse && caps.mode != ColourMode::Mono) l.pen.bg = kAnyColour;
  return l;
}

void TerminalRenderer::setPen(const Pen& want) {
  AppendPen(caps, pen_, penKnown_, want, out);
}

void TerminalRenderer::resetPen() {
  if (pen_.acs || !penKnown_) AppendCap(out, caps.rmacs.c_str());
  AppendCap(out, caps.sgr0.c_str());
  pen_ = Pen{};
  penKnown_ = true;
}

void TerminalRenderer::moveTo(int line, int col) {
  if (line == curLine_ && col == curCol_) return;
  if (curLine_ >= 0 && curCol_ >= 0) {
    AppendMove(caps, curLine_, curCol_, line, col, out);
  } else {
    AppendCapParm(out, caps.cup, line, col);
  }
  curLine_ = line;
  curCol_ = col;
}

void TerminalRenderer::placeCursorAt(int line, int col) {
  AppendCapParm(out, caps.cup, line, col);
  curLine_ = line;
  curCol_ = col;
}

bool TerminalRenderer::throughBytes(int line, int fromCol, int toCol, Pen& pen,
                                    std::string& o) const {
  int row = rowOfLine(line);
  if (row < 1 || fromCol < offCol_ || toCol > offCol_ + kCols) return false;
  bool known = true;
  for (int col = fromCol; col < toCol; ++col) {
    int i = (row - 1) * kCols + col - offCol_;
    if (o.size() > 24) return false;
    if (dirty_[i]) {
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
    if (!dirty_[i]) {
      scratchPen_.clear();
      AppendPen(caps, pen, known, onTerminal_[i].pen, scratchPen_);
      continue;
    }
    dirty_[i] = !(ResolvePen(want_[i].pen, pen) == pen);
    onTerminal_[i] = dirty_[i] ? Look{want_[i].ch, pen} : want_[i];
    known_[i] = true;
  }
}

int TerminalRenderer::blankRun(int index, const Look* want) const {
  const Pen& first = want[index].pen;
  int end = (index / kCols + 1) * kCols, n = 0;
  for (int i = index; i < end; ++i, ++n) {
    const Look& l = dirty_[i] ? want[i] : onTerminal_[i];
    if ((!dirty_[i] && !known_[i]) || l.ch != ' ' || l.pen.fg != kAnyColour || l.pen.underline ||
        l.pen.bg != first.bg) {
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
    rowShown_[row - 1] = lineOf(row) >= 0;
  }
  unwritable_ = -1;
  if (caps.wrapScrolls && caps.rmam.empty() && offCol_ + kCols == columns_) {
    int row = rowOfLine(lines_ - 1);
    if (row >= 1) unwritable_ = (row - 1) * kCols + kCols - 1;
  }
  // A colour costs more than a move: every cell the pen in force can draw goes first, nearest
  // first, then the nearest cell left sets the next pen.
  for (int next; (next = nextCell(want)) >= 0;) drawCell(want, next);
}

// The cell to draw next: of those the pen in force draws, the one the cursor gets to in the
// fewest bytes; when there is none, the nearest of all. A run of cells goes from its left end,
// so it is written in one stroke.
int TerminalRenderer::nextCell(const Look* want) const {
  constexpr int kPenChange = 1 << 16;  // more than any move
  int row0 = curLine_ >= 0 && curCol_ >= 0 ? rowOfLine(curLine_) : -1;
  int from = row0 >= 1 ? row0 - 1 : 0;
  int best = 1 << 30, next = -1;
  for (int d = 0; d < kRows; ++d) {
    if (row0 >= 1 && best < kPenChange && costs_.rowBound(d) >= best) break;
    for (int side = 0; side < (d ? 2 : 1); ++side) {
      int r = side ? from - d : from + d;
      if (r < 0 || r >= kRows || !rowShown_[r]) continue;
      for (int i = r * kCols, end = i + kCols; i < end; ++i) {
        if (!dirty_[i] || i == unwritable_) continue;
        bool f = fits(want[i].pen);
        if (i % kCols > 0 && dirty_[i - 1] && (!f || fits(want[i - 1].pen))) continue;
        int cost = moveCost(i) + (f ? 0 : kPenChange);
        if (cost < best) best = cost, next = i;
      }
    }
  }
  return next;
}

// How many bytes getting from the cursor to the cell takes.
int TerminalRenderer::moveCost(int index) const {
  int line = lineOf(index / kCols + 1), col = offCol_ + index % kCols;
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
      if (dirty_[k]) {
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
  int line = lineOf(i / kCols + 1);
  int col = offCol_ + i % kCols;
  const Look& l = want[i];
  {
    // Getting there: a move, or the unchanged cells on the way written again.
    if (line != curLine_ || col != curCol_) {
      viaMove.clear();
      Pen pen = pen_;
      bool known = penKnown_;
      if (curLine_ >= 0 && curCol_ >= 0) {
        AppendMove(caps, curLine_, curCol_, line, col, viaMove);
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
    if (erase && l.ch == ' ' && l.pen.fg == kAnyColour && !l.pen.underline && !l.pen.reverse &&
        (!caps.ech.empty() || !caps.el.empty())) {
      int run = blankRun(i, want);
      int span = 0;  // up to the last cell of the run that needs drawing
      for (int k = 0; k < run; ++k) {
        if (dirty_[i + k]) span = k + 1;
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
          onTerminal_[i + k] = want[i + k].ch == ' ' && dirty_[i + k] ? want[i + k] : l;
          known_[i + k] = true;
          dirty_[i + k] = false;
        }
        return;
      }
    }
    dirty_[i] = false;
    putGlyph(l, i);
  }
}

void TerminalRenderer::clearScreen(uint8_t border) {
  if (!glyphsReady_) prepareGlyphs();
  border_ = border;
  resetPen();
  Pen p;
  if (caps.mode != ColourMode::Mono) p.bg = border & 15, p.fg = 7;
  setPen(p);
  AppendCap(out, caps.clear.c_str());
  curLine_ = curCol_ = 0;
  // What the cleared cells show: the pen's background where the terminal erases with it.
  bool knownBlank = caps.mode == ColourMode::Mono || caps.bce;
  Look blank;
  blank.pen.fg = kAnyColour;
  blank.pen.bg = caps.mode == ColourMode::Mono ? -1 : border & 15;
  onTerminal_.fill(blank);
  known_.fill(knownBlank);
  if (caps.mode != ColourMode::Mono && !caps.bce && !tooSmall_) {
    // Without background colour erase the margins are painted with spaces.
    for (int line = 0; line < lines_; ++line) {
      int row = rowOfLine(line);
      if (row < 0) {
        moveTo(line, 0);
        out.append(static_cast<size_t>(columns_ - (line == lines_ - 1 ? 1 : 0)), ' ');
      } else if (offCol_ > 0) {
        moveTo(line, 0);
        out.append(static_cast<size_t>(offCol_), ' ');
        int right = columns_ - offCol_ - kCols - (line == lines_ - 1 ? 1 : 0);
        if (right > 0) {
          moveTo(line, offCol_ + kCols);
          out.append(static_cast<size_t>(right), ' ');
        }
      }
      curLine_ = curCol_ = -1;
    }
  }
}

void TerminalRenderer::draw(const Frame& f, bool force, bool blinkOff) {
  if (!f.cells) return;
  if (!glyphsReady_) prepareGlyphs();
  int mouse = f.mouseVisible && f.mouseRow >= 1 && f.mouseRow <= kRows && f.mouseCol >= 1 &&
                      f.mouseCol <= kCols
                  ? (f.mouseRow - 1) * kCols + f.mouseCol - 1
                  : -1;
  bool whole = fullRedraw_ || force || !haveFrame_ || f.monochrome != last_.monochrome ||
               f.border != last_.border;
  bool blinkChanged = hasBlink_ && blinkOff != shownBlinkOff_;
  const uint8_t* cells = f.cells;
  // The count of writes to video memory tells unchanged cells without comparing them.
  bool sameCells = (f.cellWrites != 0 && f.cellWrites == last_.cellWrites) ||
                   std::memcmp(cells, shown_.data(), shown_.size()) == 0;
  if (!whole && !blinkChanged && mouse == shownMouse_ && f.cursorRow == last_.cursorRow &&
      f.cursorCol == last_.cursorCol && f.cursorShape == last_.cursorShape &&
      f.cursorVisible == last_.cursorVisible && sameCells) {
    return;  // nothing changed: no output at all
  }
  if (tooSmall_) {  // kept for when the terminal is large enough again
    if (cells != shown_.data()) std::memcpy(shown_.data(), cells, shown_.size());
    last_ = f;
    last_.cells = shown_.data();
    haveFrame_ = true;
    return;
  }
  if (whole) clearScreen(f.border);
  hasBlink_ = false;
  for (int i = 0; i < kCols * kRows; ++i) {
    uint8_t ch = cells[2 * i], attr = cells[2 * i + 1];
    if (attr & 0x80) hasBlink_ = true;
    dirty_[i] = false;
    bool candidate = whole || i == mouse || i == shownMouse_ || shown_[2 * i] != ch ||
                     shown_[2 * i + 1] != attr || (blinkChanged && (attr & 0x80));
    if (!candidate) continue;
    shown_[2 * i] = ch;
    shown_[2 * i + 1] = attr;
    // The text-mode pointer inverts its cell.
    want_[i] = lookOf(ch, i == mouse ? attr ^ 0x77 : attr, f.monochrome, blinkOff);
    dirty_[i] = !known_[i] || !(onTerminal_[i] == want_[i]);
  }
  drawCells(want_.data());
  last_ = f;
  last_.cells = shown_.data();
  haveFrame_ = true;
  shownMouse_ = mouse;
  shownBlinkOff_ = blinkOff;
  fullRedraw_ = false;
  placeCursor(f);
}

void TerminalRenderer::blinkTo(bool blinkOff) {
  if (hasBlink_ && haveFrame_ && !tooSmall_ && blinkOff != shownBlinkOff_) {
    draw(last_, false, blinkOff);
  }
}

void TerminalRenderer::setCursorMode(int wanted) {
  if (wanted == cursorMode_) return;
  if (wanted == 0) {
    AppendCap(out, caps.civis.c_str());
  } else if (!caps.cursorStyle.empty()) {
    // A blinking underline or block, as the PC's cursor blinks.
    AppendCap(out, caps.cnorm.c_str());
    AppendCapParm(out, caps.cursorStyle, wanted == 1 ? 3 : 1);
  } else {
    AppendCap(out, (wanted == 2 && !caps.cvvis.empty() ? caps.cvvis : caps.cnorm).c_str());
  }
  cursorMode_ = wanted;
}

void TerminalRenderer::placeCursor(const Frame& f) {
  int line = f.cursorVisible && f.cursorRow >= 1 && f.cursorRow <= kRows ? lineOf(f.cursorRow) : -1;
  int wanted = 0;
  if (line >= 0 && f.cursorCol >= 1 && f.cursorCol <= kCols) {
    int start = (f.cursorShape >> 8) & 0x1F, end = f.cursorShape & 0x1F;
    int height = f.monochrome ? 14 : 8;
    int size = end >= start ? end - start + 1 : height;
    wanted = size * 3 >= height ? 2 : 1;
    moveTo(line, offCol_ + f.cursorCol - 1);
  }
  setCursorMode(wanted);
}

void TerminalRenderer::showTooSmall() {
  clearScreen(0);
  resetPen();
  int len = static_cast<int>(std::strlen(kTooSmall));
  int col = std::max(0, (columns_ - len) / 2);
  moveTo(std::max(0, lines_ / 2), col);
  out.append(kTooSmall, static_cast<size_t>(std::min(len, std::max(0, columns_ - col))));
  curLine_ = curCol_ = -1;
  setCursorMode(0);
}

void TerminalRenderer::forget() {
  cursorMode_ = -1;
  penKnown_ = false;
  curLine_ = curCol_ = -1;
  fullRedraw_ = true;
}

void TerminalRenderer::redraw(bool blinkOff) {
  fullRedraw_ = true;
  if (tooSmall_) {
    showTooSmall();
  } else if (haveFrame_) {
    draw(last_, true, blinkOff);
  } else {
    clearScreen(0);
    setCursorMode(0);
  }
}

int TerminalRenderer::shownWidth(int row) {
  if (!glyphsReady_) prepareGlyphs();
  int end = kCols;
  while (end > 0) {  // trailing blanks on black show nothing
    int i = (row - 1) * kCols + end - 1;
    Look l = lookOf(shown_[2 * i], shown_[2 * i + 1], last_.monochrome, false);
    if (l.ch != ' ' || l.pen.reverse || l.pen.underline || l.pen.bg > 0) break;
    --end;
  }
  return end;
}

int TerminalRenderer::rowAfterLastFrame() {
  int row = kRows;
  while (row > 0 && shownWidth(row) == 0) --row;
  return std::max(24, row + 1);
}

// Below what the shell showed before, so the exit screen stays and the shell goes on under it.
void TerminalRenderer::printLastFrame() {
  if (!glyphsReady_) prepareGlyphs();
  for (int row = 1; row <= kRows; ++row) {
    int end = shownWidth(row);
    for (int col = 1; col <= end; ++col) {
      int i = (row - 1) * kCols + col - 1;
      Look l = lookOf(shown_[2 * i], shown_[2 * i + 1], last_.monochrome, false);
      setPen(l.pen);
      out += glyphOf(l);
    }
    resetPen();
    if (row < kRows) out += "\r\n";
  }
  // From row 25 to the row after the frame.
  out += "\r";
  int after = rowAfterLastFrame();
  if (after == 24) AppendCap(out, caps.cuu1.c_str());
  if (after > kRows) out += "\n";
}

}  // namespace tolv
