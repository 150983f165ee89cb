#include "hosts/terminal/terminal_renderer.hpp"

#define NCURSES_NOMACROS
#include <curses.h>  // tiparm

#include <algorithm>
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

void TerminalRenderer::moveTo(int line, int col) {
  if (line == curLine_ && col == curCol_) return;
  out += tiparm(caps.cup.c_str(), line, col);
  curLine_ = line;
  curCol_ = col;
}

void TerminalRenderer::resetPen() {
  if (pen_.acs) out += caps.rmacs;
  out += caps.sgr0;
  pen_ = Pen{};
  penKnown_ = true;
}

void TerminalRenderer::setPen(const Pen& want) {
  if (penKnown_ && pen_ == want) return;
  // Attributes go off only all together.
  if (!penKnown_ || (pen_.bold && !want.bold) || (pen_.underline && !want.underline) ||
      (pen_.reverse && !want.reverse)) {
    resetPen();
  }
  if (want.bold && !pen_.bold) out += caps.bold;
  if (want.underline && !pen_.underline) out += caps.smul;
  if (want.reverse && !pen_.reverse) out += caps.rev;
  if (caps.mode != ColourMode::Mono) {
    if (want.fg != pen_.fg) out += tiparm(caps.setaf.c_str(), TerminalColour(want.fg, caps.mode));
    if (want.bg != pen_.bg) out += tiparm(caps.setab.c_str(), TerminalColour(want.bg, caps.mode));
  }
  if (want.acs != pen_.acs) out += want.acs ? caps.smacs : caps.rmacs;
  pen_ = want;
}

// The pen and the bytes of one cell.
void TerminalRenderer::lookOfCell(uint8_t ch, uint8_t attr, bool mono, bool blinkOff, Pen& p,
                                  std::string& glyph) {
  CellLook look = LookOf(attr, mono, caps.mode, blinkOff);
  p = Pen{};
  p.bold = look.bold;
  p.underline = look.underline;
  p.reverse = look.reverse;
  if (caps.mode != ColourMode::Mono) {
    p.fg = look.fg;
    p.bg = look.bg;
  }
  if (look.blank || ch == 0 || ch == 255) ch = ' ';
  if (caps.utf8 || ch == ' ') {
    glyph = Cp437Utf8(ch);
    return;
  }
  Fallback f = FallbackGlyph(ch);
  char mapped = f.acs ? caps.acsMap[static_cast<unsigned char>(f.acs)] : 0;
  if (mapped) {
    p.acs = true;
    glyph.assign(1, mapped);
  } else {
    glyph.assign(1, f.ascii);
  }
}

void TerminalRenderer::drawCell(int index, uint8_t ch, uint8_t attr, bool mono, bool blinkOff,
                                bool pointer) {
  int line = lineOf(index / kCols + 1);
  if (line < 0) return;
  int col = offCol_ + index % kCols;
  bool lastCell = line == lines_ - 1 && col == columns_ - 1;
  if (lastCell && caps.wrapScrolls && caps.rmam.empty()) return;  // it would scroll the terminal
  if (pointer) attr ^= 0x77;  // the text-mode pointer inverts its cell
  Pen p;
  std::string glyph;
  lookOfCell(ch, attr, mono, blinkOff, p, glyph);
  moveTo(line, col);
  setPen(p);
  if (lastCell && caps.wrapScrolls) out += caps.rmam;
  out += glyph;
  if (lastCell && caps.wrapScrolls) out += caps.smam;
  if (++curCol_ >= columns_) curLine_ = curCol_ = -1;  // where it is now depends on the terminal
}

void TerminalRenderer::clearScreen(uint8_t border) {
  resetPen();
  Pen p;
  if (caps.mode != ColourMode::Mono) p.bg = border & 15, p.fg = 7;
  setPen(p);
  out += caps.clear;
  curLine_ = curCol_ = 0;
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
  int mouse = f.mouseVisible && f.mouseRow >= 1 && f.mouseRow <= kRows && f.mouseCol >= 1 &&
                      f.mouseCol <= kCols
                  ? (f.mouseRow - 1) * kCols + f.mouseCol - 1
                  : -1;
  bool whole = fullRedraw_ || force || !haveFrame_ || f.monochrome != last_.monochrome ||
               f.border != last_.border;
  bool blinkChanged = hasBlink_ && blinkOff != shownBlinkOff_;
  const uint8_t* cells = f.cells;
  if (!whole && !blinkChanged && mouse == shownMouse_ && f.cursorRow == last_.cursorRow &&
      f.cursorCol == last_.cursorCol && f.cursorShape == last_.cursorShape &&
      f.cursorVisible == last_.cursorVisible &&
      std::memcmp(cells, shown_.data(), shown_.size()) == 0) {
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
    bool dirty = whole || i == mouse || i == shownMouse_ || shown_[2 * i] != ch ||
                 shown_[2 * i + 1] != attr || (blinkChanged && (attr & 0x80));
    if (!dirty) continue;
    shown_[2 * i] = ch;
    shown_[2 * i + 1] = attr;
    drawCell(i, ch, attr, f.monochrome, blinkOff, i == mouse);
  }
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
    out += caps.civis;
  } else if (!caps.cursorStyle.empty()) {
    // A blinking underline or block, as the PC's cursor blinks.
    out += caps.cnorm;
    out += tiparm(caps.cursorStyle.c_str(), wanted == 1 ? 3 : 1);
  } else {
    out += wanted == 2 && !caps.cvvis.empty() ? caps.cvvis : caps.cnorm;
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

// Below what the shell showed before, so the exit screen stays and the shell goes on under it.
int TerminalRenderer::shownWidth(int row) {
  int end = kCols;
  while (end > 0) {  // trailing blanks on black show nothing
    int i = (row - 1) * kCols + end - 1;
    Pen p;
    std::string glyph;
    lookOfCell(shown_[2 * i], shown_[2 * i + 1], last_.monochrome, false, p, glyph);
    if (glyph != " " || p.reverse || p.underline || p.bg > 0) break;
    --end;
  }
  return end;
}

int TerminalRenderer::rowAfterLastFrame() {
  int row = kRows;
  while (row > 0 && shownWidth(row) == 0) --row;
  return std::max(24, row + 1);
}

void TerminalRenderer::printLastFrame() {
  for (int row = 1; row <= kRows; ++row) {
    int end = shownWidth(row);
    for (int col = 1; col <= end; ++col) {
      int i = (row - 1) * kCols + col - 1;
      Pen p;
      std::string glyph;
      lookOfCell(shown_[2 * i], shown_[2 * i + 1], last_.monochrome, false, p, glyph);
      setPen(p);
      out += glyph;
    }
    resetPen();
    if (row < kRows) out += "\r\n";
  }
  // From row 25 to the row after the frame.
  out += "\r";
  int after = rowAfterLastFrame();
  if (after == 24) out += tiparm(caps.cuu1.c_str());
  if (after > kRows) out += "\n";
}

}  // namespace tolv
