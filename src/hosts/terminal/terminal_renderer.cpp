#include "hosts/terminal/terminal_renderer.hpp"

#define NCURSES_NOMACROS
#include <curses.h>  // tiparm, tputs, tigetstr
#include <term.h>
#undef lines  // term.h names capabilities with everyday words
#undef columns

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.hpp"

namespace tolv {

namespace {

constexpr const char* kTooSmall = "please enlarge the terminal to 80 x 25";

std::string* gCapSink = nullptr;  // where the library's output routine appends

int AppendChar(int c) {
  gCapSink->push_back(static_cast<char>(c));
  return c;
}

const char* Cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (!s || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

std::string CapOr(const char* name, const char* fallback) {
  const char* s = Cap(name);
  return s ? s : fallback;
}

// A parameterised capability, with its padding, appended.
void AppendParm(std::string& o, const std::string& cap, int a, int b = 0) {
  AppendCap(o, tiparm(cap.c_str(), a, b));
}

// n moves by a one-step capability, when that is short at all.
bool Repeat(std::string& o, const std::string& one, int n) {
  if (one.empty() || n > 8) return false;
  for (int i = 0; i < n; ++i) AppendCap(o, one.c_str());
  return true;
}

// Adjacent "ESC [ ... m" sequences from `from` on joined into one: ESC [ 1 m ESC [ 3 1 m is
// ESC [ 1 ; 3 1 m to every terminal that reads parameters.
void MergeSgr(std::string& o, size_t from) {
  std::string merged;
  size_t i = from, open = std::string::npos;  // open: where the last sequence's 'm' stands
  while (i < o.size()) {
    if (o[i] == '\033' && i + 1 < o.size() && o[i + 1] == '[') {
      size_t j = i + 2;
      while (j < o.size() && ((o[j] >= '0' && o[j] <= '9') || o[j] == ';')) ++j;
      if (j < o.size() && o[j] == 'm') {
        if (open != std::string::npos && open == merged.size() - 1) {
          merged.back() = ';';
          merged.append(o, i + 2, j + 1 - (i + 2));
        } else {
          merged.append(o, i, j + 1 - i);
        }
        open = merged.size() - 1;
        i = j + 1;
        continue;
      }
    }
    merged += o[i++];
  }
  o.replace(from, std::string::npos, merged);
}

void KeepShorter(std::string& best, bool& have, const std::string& candidate) {
  if (!have || candidate.size() < best.size()) best = candidate, have = true;
}

}  // namespace

void AppendCap(std::string& out, const char* cap) {
  if (!cap || !*cap) return;
  std::string* saved = gCapSink;
  gCapSink = &out;
  tputs(cap, 1, AppendChar);
  gCapSink = saved;
}

TerminalCaps ReadTerminalCaps() {
  TerminalCaps c;
  c.cup = CapOr("cup", "");
  c.sgr0 = CapOr("sgr0", "\033[m");
  c.bold = CapOr("bold", "");
  c.smul = CapOr("smul", "");
  c.rev = CapOr("rev", "");
  c.setaf = CapOr("setaf", "");
  c.setab = CapOr("setab", "");
  c.civis = CapOr("civis", "");
  c.cnorm = CapOr("cnorm", "");
  c.cvvis = CapOr("cvvis", "");
  c.clear = CapOr("clear", "\033[H\033[2J");
  c.smacs = CapOr("smacs", "");
  c.rmacs = CapOr("rmacs", "");
  c.smam = CapOr("smam", "");
  c.rmam = CapOr("rmam", "");
  c.cr = CapOr("cr", "\r");
  c.cuf = CapOr("cuf", "");
  c.cub = CapOr("cub", "");
  c.cuu = CapOr("cuu", "");
  c.cud = CapOr("cud", "");
  c.cuf1 = CapOr("cuf1", "");
  c.cub1 = CapOr("cub1", "");
  c.cuu1 = CapOr("cuu1", "\033[A");
  c.cud1 = CapOr("cud1", "");
  // A line feed may also return the carriage (onlcr), so it is no move down.
  if (c.cud1 == "\n") c.cud1.clear();
  c.hpa = CapOr("hpa", "");
  c.vpa = CapOr("vpa", "");
  c.ech = CapOr("ech", "");
  c.el = CapOr("el", "");
  c.bce = tigetflag(const_cast<char*>("bce")) > 0;
  c.wrapScrolls =
      tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0;
  if (c.rmam.empty() || c.smam.empty()) c.rmam.clear();
  if (const char* acsc = Cap("acsc"); acsc && !c.smacs.empty()) {
    for (size_t i = 0; acsc[i] && acsc[i + 1]; i += 2) {
      c.acsMap[static_cast<unsigned char>(acsc[i]) & 127] = acsc[i + 1];
    }
  }
  if (const char* ss = Cap("Ss")) c.cursorStyle = ss;
  bool rgb = tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0;
  c.mode = ChooseColourMode(tigetnum(const_cast<char*>("colors")), rgb,
                            !c.setaf.empty() && !c.setab.empty(), std::getenv("COLORTERM"),
                            std::getenv("NO_COLOR"));
  return c;
}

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
    l.pen.fg = kAny;
    l.pen.bold = false;
    l.pen.acs = false;
  }
  // The full block covers its cell: its background does not show.
  if (ch == 219 && caps.utf8 && !c.reverse && caps.mode != ColourMode::Mono) l.pen.bg = kAny;
  return l;
}

void TerminalRenderer::penBytes(Pen& pen, bool& known, const Pen& want, std::string& o) const {
  // A blank takes the foreground, intensity and character set in force.
  auto resolve = [&want](const Pen& now) {
    Pen w = want;
    if (want.fg == kAny) w.fg = now.fg, w.bold = now.bold, w.acs = now.acs;
    if (want.bg == kAny) w.bg = now.bg;
    return w;
  };
  Pen w = resolve(pen);
  if (known && pen == w) return;
  size_t start = o.size();
  // Attributes go off only all together.
  if (!known || (pen.bold && !w.bold) || (pen.underline && !w.underline) ||
      (pen.reverse && !w.reverse)) {
    if (!known || pen.acs) AppendCap(o, caps.rmacs.c_str());
    AppendCap(o, caps.sgr0.c_str());
    pen = Pen{};
    known = true;
    w = resolve(pen);
  }
  if (w.bold && !pen.bold) AppendCap(o, caps.bold.c_str());
  if (w.underline && !pen.underline) AppendCap(o, caps.smul.c_str());
  if (w.reverse && !pen.reverse) AppendCap(o, caps.rev.c_str());
  if (caps.mode == ColourMode::Direct) {
    // Exact colours, whatever numbering the description's setaf has.
    char buf[24];
    for (int layer = 0; layer < 2; ++layer) {
      int now = layer ? pen.bg : pen.fg, wanted = layer ? w.bg : w.fg;
      if (wanted < 0 || wanted == now) continue;
      uint32_t rgb = kPcRgb[wanted & 15];
      std::snprintf(buf, sizeof buf, "\033[%d8;2;%u;%u;%um", layer ? 4 : 3, (rgb >> 16) & 255,
                    (rgb >> 8) & 255, rgb & 255);
      o += buf;
    }
  } else if (caps.mode != ColourMode::Mono) {
    if (w.fg >= 0 && w.fg != pen.fg) AppendParm(o, caps.setaf, TerminalColour(w.fg, caps.mode));
    if (w.bg >= 0 && w.bg != pen.bg) AppendParm(o, caps.setab, TerminalColour(w.bg, caps.mode));
  }
  if (w.acs != pen.acs) AppendCap(o, (w.acs ? caps.smacs : caps.rmacs).c_str());
  pen = w;
  MergeSgr(o, start);
}

void TerminalRenderer::setPen(const Pen& want) {
  penBytes(pen_, penKnown_, want, out);
}

void TerminalRenderer::resetPen() {
  if (pen_.acs || !penKnown_) AppendCap(out, caps.rmacs.c_str());
  AppendCap(out, caps.sgr0.c_str());
  pen_ = Pen{};
  penKnown_ = true;
}

void TerminalRenderer::moveBytes(int line, int col, int toLine, int toCol, std::string& o) const {
  std::string best, s;
  bool have = false;
  if (!caps.cup.empty()) {
    AppendParm(best, caps.cup, toLine, toCol);
    have = true;
  }
  // Up or down first, then along the line.
  std::string vertical;
  bool verticalOk = true;
  if (toLine != line) {
    std::string v;
    bool haveV = false;
    int n = std::abs(toLine - line);
    const std::string& many = toLine < line ? caps.cuu : caps.cud;
    const std::string& one = toLine < line ? caps.cuu1 : caps.cud1;
    if (!many.empty()) s.clear(), AppendParm(s, many, n), KeepShorter(v, haveV, s);
    if (s.clear(), Repeat(s, one, n)) KeepShorter(v, haveV, s);
    if (!caps.vpa.empty()) s.clear(), AppendParm(s, caps.vpa, toLine), KeepShorter(v, haveV, s);
    verticalOk = haveV;
    vertical = v;
  }
  if (verticalOk) {
    std::string h;
    bool haveH = toCol == col;
    if (toCol > col) {
      int n = toCol - col;
      if (!caps.cuf.empty()) s.clear(), AppendParm(s, caps.cuf, n), KeepShorter(h, haveH, s);
      if (s.clear(), Repeat(s, caps.cuf1, n)) KeepShorter(h, haveH, s);
    } else if (toCol < col) {
      int n = col - toCol;
      if (!caps.cub.empty()) s.clear(), AppendParm(s, caps.cub, n), KeepShorter(h, haveH, s);
      if (s.clear(), Repeat(s, caps.cub1, n)) KeepShorter(h, haveH, s);
      s.clear();
      AppendCap(s, caps.cr.c_str());
      if (toCol == 0) {
        KeepShorter(h, haveH, s);
      } else if (!caps.cuf.empty()) {
        AppendParm(s, caps.cuf, toCol);
        KeepShorter(h, haveH, s);
      }
    }
    if (toCol != col && !caps.hpa.empty()) {
      s.clear(), AppendParm(s, caps.hpa, toCol), KeepShorter(h, haveH, s);
    }
    if (haveH) KeepShorter(best, have, vertical + h);
  }
  o += best;
}

void TerminalRenderer::moveTo(int line, int col) {
  if (line == curLine_ && col == curCol_) return;
  if (curLine_ >= 0 && curCol_ >= 0) {
    moveBytes(curLine_, curCol_, line, col, out);
  } else {
    AppendParm(out, caps.cup, line, col);
  }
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
    if (!known_[i] || o.size() > 24) return false;
    penBytes(pen, known, onTerminal_[i].pen, o);
    o += glyphOf(onTerminal_[i]);
  }
  return true;
}

int TerminalRenderer::blankRun(int index, const Look* want) const {
  const Pen& first = want[index].pen;
  int end = (index / kCols + 1) * kCols, n = 0;
  for (int i = index; i < end; ++i, ++n) {
    const Look& l = dirty_[i] ? want[i] : onTerminal_[i];
    if ((!dirty_[i] && !known_[i]) || l.ch != ' ' || l.pen.fg != kAny || l.pen.underline ||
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
  bool erase = caps.bce || caps.mode == ColourMode::Mono;
  std::string viaMove, viaThrough;
  for (int i = 0; i < kCols * kRows; ++i) {
    if (!dirty_[i]) continue;
    int line = lineOf(i / kCols + 1);
    if (line < 0) continue;
    int col = offCol_ + i % kCols;
    bool lastCell = line == lines_ - 1 && col == columns_ - 1;
    if (lastCell && caps.wrapScrolls && caps.rmam.empty()) continue;  // it would scroll
    const Look& l = want[i];

    // Getting there: a move, or the unchanged cells on the way written again.
    if (line != curLine_ || col != curCol_) {
      viaMove.clear();
      Pen pen = pen_;
      bool known = penKnown_;
      if (curLine_ >= 0 && curCol_ >= 0) {
        moveBytes(curLine_, curCol_, line, col, viaMove);
      } else {
        AppendParm(viaMove, caps.cup, line, col);
      }
      penBytes(pen, known, l.pen, viaMove);
      viaThrough.clear();
      Pen through = pen_;
      if (line == curLine_ && col > curCol_ && penKnown_ &&
          throughBytes(line, curCol_, col, through, viaThrough)) {
        bool k = true;
        penBytes(through, k, l.pen, viaThrough);
      } else {
        viaThrough.clear();
      }
      if (!viaThrough.empty() && viaThrough.size() < viaMove.size()) {
        out += viaThrough;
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
    if (erase && l.ch == ' ' && l.pen.fg == kAny && !l.pen.underline && !l.pen.reverse &&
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
      if (!caps.ech.empty()) AppendParm(ech, caps.ech, span);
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
        continue;
      }
    }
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
  blank.pen.fg = kAny;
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
    AppendParm(out, caps.cursorStyle, wanted == 1 ? 3 : 1);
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
