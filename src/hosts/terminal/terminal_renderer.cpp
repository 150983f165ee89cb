/*
 * Turns the PC's 80 x 25 text screen into terminal output, gathered in out. A draw compares the
 * new cells with the copy in shown_, works out a look for those that changed, marks the ones whose
 * look differs from onTerminal_ as dirty, has them drawn and then places the cursor. pen_,
 * curLine_ and curCol_ mirror the terminal's own state, so whatever loses track of it must set
 * them to unknown. Blink edges and full redraws replay last_, whose cells point into shown_.
 * setSize() and caps must be in place before the first drawing, since the glyph table is built
 * once from caps.
 */
#include "hosts/terminal/terminal_renderer.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.hpp"

namespace tolv {

namespace {

constexpr const char* kTooSmall = "please enlarge the terminal to at least 80 x 24";

}  // namespace

void TerminalRenderer::setSize(int lines, int columns) {
  lines_ = lines;
  columns_ = columns;
  // 24 lines are still enough: the short layout then leaves out row 24. A terminal of 30 x 100
  // centres the screen with offRow_ 2 and offCol_ 10.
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
    // A line-drawing character is used only if the terminal maps it; otherwise the ASCII
    // look-alike stands in and the cell needs no alternate set.
    char mapped = f.acs ? caps.acsMap[static_cast<unsigned char>(f.acs)] : 0;
    acs_[ch] = mapped != 0;
    glyphs_[ch].assign(1, mapped ? mapped : f.ascii);
  }
  glyphsReady_ = true;
}

TerminalRenderer::Look TerminalRenderer::lookOf(uint8_t ch, uint8_t attr, bool mono,
                                                bool blinkOff) const {
  // Each attribute's look made once for the mode, adapter and blink phase.
  const int key = mono | blinkOff << 1 | static_cast<int>(caps.mode) << 2;
  // The key packs mono in bit 0, blinkOff in bit 1 and the mode above them: ColourMode::Eight (3)
  // with blinkOff set and no mono gives 2 | 12 = 14. No key is ever -1, so the first call fills
  // the table.
  if (key != lookKey_) {
    for (int a = 0; a < 256; ++a)
      looks_[a] = LookOf(static_cast<uint8_t>(a), mono, caps.mode, blinkOff);
    lookKey_ = key;
  }
  const CellLook& c = looks_[attr];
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
  if (exactPens) return l;
  // A plain blank shows only its background, so its other attributes are left open and need no pen
  // change. A reversed blank shows its foreground and keeps it.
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
  // An unknown pen may have the line-drawing set on, so that set is left explicitly before the
  // attributes are reset.
  if (pen_.acs || !penKnown_) AppendCap(out, caps.rmacs.c_str());
  AppendCap(out, caps.sgr0.c_str());
  pen_ = Pen{};
  penKnown_ = true;
}

void TerminalRenderer::moveTo(int line, int col) {
  if (line == curLine_ && col == curCol_) return;
  // A relative move is worked out from the present position; when that is unknown only the
  // absolute cup will do.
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

void TerminalRenderer::clearScreen(uint8_t border) {
  ++clears_;
  if (!glyphsReady_) prepareGlyphs();
  border_ = border;
  resetPen();
  Pen p;
  if (caps.mode != ColourMode::Mono) p.bg = border & 15, p.fg = 7;
  // The pen comes before the clear, because a terminal with background colour erase fills the
  // cleared cells with the colour then in force.
  setPen(p);
  AppendCap(out, caps.clear.c_str());
  curLine_ = curCol_ = 0;
  // What the cleared cells show: the pen's background where the terminal erases with it.
  bool knownBlank = caps.mode == ColourMode::Mono || caps.bce;
  Look blank;
  blank.pen.fg = exactPens ? p.fg : kAnyColour;
  blank.pen.bg = caps.mode == ColourMode::Mono ? -1 : border & 15;
  onTerminal_.fill(blank);
  // Cells not known to be blank in the border colour count as unknown, so the next draw marks each
  // of them dirty whatever its look.
  known_.fill(knownBlank);
  if (caps.mode != ColourMode::Mono && !caps.bce && !tooSmall_) {
    // Without background colour erase the margins are painted with spaces.
    for (int line = 0; line < lines_; ++line) {
      int row = rowOfLine(line);
      if (row < 0) {
        moveTo(line, 0);
        // The last line is filled one column short, since writing its last cell can scroll the
        // terminal.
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
  // The pointer's cell as an index from 0: row 3, column 5 gives 2 * 80 + 4 = 164. A hidden
  // pointer, or one off the screen, gives -1.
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
  // A write count of 0 proves nothing, and a changed count may still leave the same cells, so in
  // both cases the bytes decide.
  if (!whole && !blinkChanged && mouse == shownMouse_ && f.cursorRow == last_.cursorRow &&
      f.cursorCol == last_.cursorCol && f.cursorShape == last_.cursorShape &&
      f.cursorVisible == last_.cursorVisible && sameCells) {
    return;  // nothing changed: no output at all
  }
  if (tooSmall_) {  // kept for when the terminal is large enough again
    // A replay of last_ passes shown_ itself as the source, and memcpy must not be given
    // overlapping buffers.
    if (cells != shown_.data()) std::memcpy(shown_.data(), cells, shown_.size());
    last_ = f;
    last_.cells = shown_.data();
    haveFrame_ = true;
    return;
  }
  if (whole) clearScreen(f.border);
  dirty_ = {};
  auto look = [&](int i) {
    uint8_t ch = cells[2 * i], attr = cells[2 * i + 1];
    shown_[2 * i] = ch;
    shown_[2 * i + 1] = attr;
    // The text-mode pointer inverts its cell.
    want_[i] = lookOf(ch, i == mouse ? attr ^ 0x77 : attr, f.monochrome, blinkOff);
    if (!known_[i] || !(onTerminal_[i] == want_[i])) setDirty(i, true);
  };
  // Four cells at a time: those unchanged, and not blinking at a blink edge, are left alone.
  static_assert(std::endian::native == std::endian::little && kCols * kRows % 4 == 0);
  constexpr uint64_t kBlinkBits = 0x8000800080008000;  // each cell's attribute's top bit
  uint64_t attrs = 0;
  for (int i = 0; i < kCols * kRows; i += 4) {
    uint64_t now, before;
    std::memcpy(&now, cells + 2 * i, sizeof now);
    std::memcpy(&before, shown_.data() + 2 * i, sizeof before);
    // Gathered before the skip below, so that hasBlink_ covers unchanged cells too.
    attrs |= now;
    // When last_ is replayed, cells and shown_ are the same memory and never differ; only a full
    // redraw or a blink edge lets cells through then.
    if (!whole && now == before && !(blinkChanged && (now & kBlinkBits))) continue;
    for (int k = i; k < i + 4; ++k) {
      const uint8_t attr = cells[2 * k + 1];
      if (whole || shown_[2 * k] != cells[2 * k] || shown_[2 * k + 1] != attr ||
          (blinkChanged && (attr & 0x80))) {
        look(k);
      }
    }
  }
  hasBlink_ = (attrs & kBlinkBits) != 0;
  // Moving the pointer changes no cell bytes, so the loop misses it: its new cell is inverted here
  // and its old one gets its own colours back.
  if (mouse >= 0) look(mouse);
  if (shownMouse_ >= 0 && shownMouse_ != mouse) look(shownMouse_);
  drawCells(want_.data());
  last_ = f;
  // The caller's cell memory is not needed after this; later replays read the copy.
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
    // The shape holds the start scan line in its high byte and the end in its low byte. 0x0607 is
    // 2 lines of 8, and 2 * 3 < 8 makes it an underline; 0x0007 is all 8 and makes a block. An end
    // above the start counts as full height.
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
  // The text has 47 characters: 60 columns start it at column 6, while 40 columns start it at 0
  // and cut it to 40.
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
  // Stays set on a terminal too small, where draw() only stores the frame, so the first draw after
  // it grows is a full one.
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
    // Taken with blinkOff false, so a blinking character counts even if it is hidden at the
    // moment.
    Look l = lookOf(shown_[2 * i], shown_[2 * i + 1], last_.monochrome, false);
    if (l.ch != ' ' || l.pen.reverse || l.pen.underline || l.pen.bg > 0) break;
    --end;
  }
  return end;
}

int TerminalRenderer::rowAfterLastFrame() {
  int row = kRows;
  while (row > 0 && shownWidth(row) == 0) --row;
  // A frame ending at row 10 gives 24, one ending at row 24 gives 25, and one that uses row 25
  // gives 26.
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
    // Reset before the line break, so that a line scrolled in does not take on the last cell's
    // background.
    resetPen();
    if (row < kRows) out += "\r\n";
  }
  // From row 25 to the row after the frame.
  out += "\r";
  int after = rowAfterLastFrame();
  if (after == 24) AppendCap(out, caps.cuu1.c_str());
  if (after > kRows) out += "\n";
}

bool TerminalRenderer::drawStatusLine(const std::string& text) {
  if (tooSmall_ || shortLayout_) return false;
  int line = offRow_ + kRows;
  if (line >= lines_) line = offRow_ - 1;
  if (line < 0) return false;
  std::string shown;
  for (char c : text) shown += c >= 32 && c < 127 ? c : ' ';  // plain text only
  // Cut or padded to 80 columns, so a shorter text wipes out the longer one before it.
  shown.resize(kCols, ' ');
  resetPen();
  moveTo(line, offCol_);
  out += shown;
  // The cursor may wait to wrap at the last column: where it is, is not known.
  curLine_ = curCol_ = -1;
  if (haveFrame_) placeCursor(last_);
  return true;
}

}  // namespace tolv
