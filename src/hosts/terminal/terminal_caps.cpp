/*
 * Turns a terminal's terminfo description into short escape sequences that move the cursor and
 * change the pen. ReadTerminalCaps copies the capability strings, an empty one meaning the
 * terminal lacks it, and needs a description the library has already loaded; SetLineFeed then
 * settles what a line feed does. AppendMove builds the candidate moves and keeps the shortest.
 * MoveCosts tabulates the same choice for one terminal and screen size, so its limits and
 * tie-breaking must stay equal to those of AppendMove and its helpers. AppendPen takes the
 * terminal from one pen to another. Output is appended to the caller's string.
 */
#include "hosts/terminal/terminal_caps.hpp"

#define NCURSES_NOMACROS
#include <curses.h>  // tigetstr, tiparm
#include <term.h>    // tputs

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolv {

namespace {

// tputs takes a bare function with no context argument, so the target string has to pass through
// here; AppendCap sets it just for the length of that call.
std::string* gCapSink = nullptr;  // where the library's output routine appends

int AppendChar(int c) {
  gCapSink->push_back(static_cast<char>(c));
  return c;
}

// n moves by a one-step capability, when that is short at all.
bool Repeat(std::string& o, const std::string& one, int n) {
  // Eight steps is also the limit MoveCosts counts with, so the two must change together. False
  // means no such way: an empty string taken for a candidate would win as the shortest.
  if (one.empty() || n > 8) return false;
  for (int i = 0; i < n; ++i) AppendCap(o, one.c_str());
  return true;
}

// Named strings rather than literals, so that VerticalMove can bind a reference to either of them
// or to a capability without making a temporary.
const std::string kLineFeed = "\n", kNoCap;

// On equal lengths the earlier candidate stays, so the order of the calls decides ties. While have
// is false, best counts as no candidate at all, not as an empty one.
void KeepShorter(std::string& best, bool& have, const std::string& candidate) {
  if (!have || candidate.size() < best.size()) best = candidate, have = true;
}

}  // namespace

// tigetstr answers null for a capability the terminal lacks and -1 for a name that is no string
// capability; both become nullptr here.
const char* CapString(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (!s || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

std::string CapOr(const char* name, const char* fallback) {
  const char* s = CapString(name);
  return s ? s : fallback;
}

// Joins colour and attribute sequences that directly follow each other, from offset from to the
// end: "\033[1m\033[34m", nine bytes, becomes "\033[1;34m", seven. An empty parameter list
// survives the join, since "\033[;1m" still reads as a reset and then bold.
void MergeSgr(std::string& o, size_t from) {
  // Nothing to join without two sequences.
  const size_t first = o.find("\033[", from);
  if (first == std::string::npos || o.find("\033[", first + 2) == std::string::npos) return;
  static thread_local std::string merged;  // its buffer kept: a pen changes often
  merged.clear();
  size_t i = from, open = std::string::npos;  // open: where the last sequence's 'm' stands
  while (i < o.size()) {
    if (o[i] == '\033' && i + 1 < o.size() && o[i + 1] == '[') {
      size_t j = i + 2;
      while (j < o.size() && ((o[j] >= '0' && o[j] <= '9') || o[j] == ';')) ++j;
      // Just digits and semicolons ended by 'm' qualify. Another sequence, such as "\033[H", falls
      // through and is copied byte by byte.
      if (j < o.size() && o[j] == 'm') {
        // Joined only when the previous 'm' is the very last byte copied. Anything between the
        // two, a character set switch for example, has moved the end of merged past open and keeps
        // them apart.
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

// A line feed serves either as a way to the start of a lower line or as a plain step down, never
// both. It reads lineFeedInDescription, so it has to come after ReadTerminalCaps.
void SetLineFeed(TerminalCaps& caps, bool returnsCarriage) {
  caps.newlineToLineStart = returnsCarriage;
  caps.lineFeedDown = !returnsCarriage && caps.lineFeedInDescription;
}

void AppendCapParm(std::string& o, const std::string& cap, int a, int b) {
  // Formatting by the library costs far more than the bytes: each capability's strings are
  // made once per pair of parameters (a renderer sends the same few thousand again and again),
  // kept one after another and found by index where the parameters are small.
  struct Made {
    std::string cap, bytes;
    // The offset counts from 1 so that an empty string at the very start still differs from 0. A
    // first string of 6 bytes is stored as (0 + 1) << 8 | 6 = 262, and the next one starts at
    // offset 6.
    std::vector<uint32_t> at;  // by b * 256 + a: where in bytes (from 1) and how long; 0 none
    std::unordered_map<uint64_t, std::string> other;
  };
  static thread_local std::vector<Made> made;  // a terminal has a dozen such capabilities
  if (cap.empty()) return;
  // Matched by the capability's text, not its address, so copies of a TerminalCaps share their
  // entries and another terminal's strings get their own.
  auto found =
      std::find_if(made.begin(), made.end(), [&cap](const Made& m) { return m.cap == cap; });
  if (found == made.end()) found = made.insert(made.end(), Made{cap, {}, {}, {}});
  Made& m = *found;
  const bool small = a >= 0 && a < 256 && b >= 0 && b < 256;
  const size_t index = small ? static_cast<size_t>(b) * 256 + static_cast<size_t>(a) : 0;
  if (small && index < m.at.size() && m.at[index] != 0) {
    o.append(m.bytes, (m.at[index] >> 8) - 1, m.at[index] & 255);
    return;
  }
  // Each parameter is cut to 32 bits first, so a negative b cannot spread its sign over the half
  // that holds a.
  const uint64_t key =
      (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
  auto it = m.other.find(key);
  if (it == m.other.end()) {
    std::string bytes;
    AppendCap(bytes, tiparm(cap.c_str(), a, b));
    // The length has 8 bits and the offset 24, hence both limits. What does not fit goes to other,
    // where small parameters are therefore looked up too before anything is formatted.
    if (small && bytes.size() < 256 && m.bytes.size() < (1u << 23)) {
      if (index >= m.at.size()) m.at.resize(index + 1, 0);
      m.at[index] = static_cast<uint32_t>(((m.bytes.size() + 1) << 8) | bytes.size());
      m.bytes += bytes;
      o += bytes;
      return;
    }
    it = m.other.emplace(key, std::move(bytes)).first;
  }
  o += it->second;
}

// Null and empty append nothing, which lets callers pass a missing capability or a failed tiparm
// result straight in.
void AppendCap(std::string& out, const char* cap) {
  if (!cap || !*cap) return;
  // Without padding the library sends the string as it stands.
  if (!std::strstr(cap, "$<")) {
    out += cap;
    return;
  }
  // Padding marks such as "$<5>" must be interpreted by tputs, not sent as text. The sink is put
  // back afterwards so that no pointer to the caller's string outlives the call.
  std::string* saved = gCapSink;
  gCapSink = &out;
  tputs(cap, 1, AppendChar);
  gCapSink = saved;
}

TerminalCaps ReadTerminalCaps() {
  TerminalCaps c;
  c.cup = CapOr("cup", "");
  // The few capabilities with a real fallback are those the rest cannot do without; for the others
  // an empty string makes the move and pen code pass them over.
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
  c.lineFeedInDescription = c.cud1 == "\n" || CapOr("ind", "") == "\n";
  // Cleared only after the test above has read it. Left in place, it would be repeated by
  // VerticalMove as a one-step move even when SetLineFeed has ruled line feeds out.
  if (c.cud1 == "\n") c.cud1.clear();
  c.ri = CapOr("ri", "");
  c.hpa = CapOr("hpa", "");
  c.vpa = CapOr("vpa", "");
  c.ech = CapOr("ech", "");
  c.el = CapOr("el", "");
  c.bce = tigetflag(const_cast<char*>("bce")) > 0;
  // With am but without xenl, a character in the last column wraps at once, which in the bottom
  // line scrolls the screen. tigetflag may also answer -1, so the tests are against zero, not for
  // truth.
  c.wrapScrolls =
      tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0;
  // Automatic margins may be turned off only if they can be turned on again, so rmam is dropped
  // when either half is missing.
  if (c.rmam.empty() || c.smam.empty()) c.rmam.clear();
  if (const char* acsc = CapString("acsc"); acsc && !c.smacs.empty()) {
    // acsc is a run of pairs, the VT100 line-drawing character and then the terminal's own byte
    // for it. An odd byte at the end is ignored, and the mask keeps the index below 128.
    for (size_t i = 0; acsc[i] && acsc[i + 1]; i += 2) {
      c.acsMap[static_cast<unsigned char>(acsc[i]) & 127] = acsc[i + 1];
    }
  }
  if (const char* ss = CapString("Ss")) c.cursorStyle = ss;
  bool rgb = tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0;
  c.mode = ChooseColourMode(tigetnum(const_cast<char*>("colors")), rgb,
                            !c.setaf.empty() && !c.setab.empty(), std::getenv("COLORTERM"),
                            std::getenv("NO_COLOR"));
  return c;
}

namespace {

// The shortest way up or down from line to toLine (nothing on the same line); false when the
// terminal has none.
bool VerticalMove(const TerminalCaps& caps, int line, int toLine, std::string& v) {
  if (toLine == line) return true;
  std::string s;
  bool haveV = false;
  int n = std::abs(toLine - line);
  const std::string& many = toLine < line ? caps.cuu : caps.cud;
  const std::string& one = toLine < line ? caps.cuu1 : caps.cud1;
  // The second one-step way: reverse index up, or a line feed down where SetLineFeed allows it.
  // Both scroll at the screen's edge, so the two lines must lie on the screen.
  const std::string& other = toLine < line ? caps.ri : caps.lineFeedDown ? kLineFeed : kNoCap;
  if (!many.empty()) s.clear(), AppendCapParm(s, many, n), KeepShorter(v, haveV, s);
  if (s.clear(), Repeat(s, one, n)) KeepShorter(v, haveV, s);
  if (s.clear(), Repeat(s, other, n)) KeepShorter(v, haveV, s);
  if (!caps.vpa.empty()) s.clear(), AppendCapParm(s, caps.vpa, toLine), KeepShorter(v, haveV, s);
  return haveV;
}

// The shortest way along a line from col to toCol; false when the terminal has none.
bool HorizontalMove(const TerminalCaps& caps, int col, int toCol, std::string& h) {
  std::string s;
  // On the same column the empty string is already the answer, and have is true from the start.
  bool haveH = toCol == col;
  if (toCol > col) {
    int n = toCol - col;
    if (!caps.cuf.empty()) s.clear(), AppendCapParm(s, caps.cuf, n), KeepShorter(h, haveH, s);
    if (s.clear(), Repeat(s, caps.cuf1, n)) KeepShorter(h, haveH, s);
  } else if (toCol < col) {
    int n = col - toCol;
    if (!caps.cub.empty()) s.clear(), AppendCapParm(s, caps.cub, n), KeepShorter(h, haveH, s);
    if (s.clear(), Repeat(s, caps.cub1, n)) KeepShorter(h, haveH, s);
    // A carriage return is a way of its own to column 0: from column 70 it costs one byte against
    // five for "\033[70D". For another column it must be followed by cuf, so without cuf it is no
    // candidate.
    s.clear();
    AppendCap(s, caps.cr.c_str());
    if (toCol == 0) {
      KeepShorter(h, haveH, s);
    } else if (!caps.cuf.empty()) {
      AppendCapParm(s, caps.cuf, toCol);
      KeepShorter(h, haveH, s);
    }
  }
  if (toCol != col && !caps.hpa.empty()) {
    s.clear(), AppendCapParm(s, caps.hpa, toCol), KeepShorter(h, haveH, s);
  }
  return haveH;
}

// Down by line feeds to the start of a line near below, then along it; false where that is no
// way there.
bool NewlineMove(const TerminalCaps& caps, int line, int toLine, int toCol, std::string& s) {
  // Four lines is the limit MoveCosts uses as well. False leaves s untouched.
  if (!caps.newlineToLineStart || toLine <= line || toLine - line > 4) return false;
  if (toCol > 0 && caps.cuf.empty()) return false;
  s.append(static_cast<size_t>(toLine - line), '\n');
  if (toCol > 0) AppendCapParm(s, caps.cuf, toCol);
  return true;
}

}  // namespace

// line and col must be where the cursor really is, since most candidates are relative. When it is
// already at the target, the empty vertical and horizontal parts beat cup and nothing is sent.
// Nothing is sent either when the terminal has no way there, and the caller is not told.
void AppendMove(const TerminalCaps& caps, int line, int col, int toLine, int toCol,
                std::string& o) {
  std::string best, s;
  bool have = false;
  if (!caps.cup.empty()) {
    AppendCapParm(best, caps.cup, toLine, toCol);
    have = true;
  }
  // Up or down first, then along the line.
  std::string vertical, h;
  if (VerticalMove(caps, line, toLine, vertical) && HorizontalMove(caps, col, toCol, h)) {
    KeepShorter(best, have, vertical + h);
  }
  if (NewlineMove(caps, line, toLine, toCol, s)) KeepShorter(best, have, s);
  o += best;
}

// Underline and reverse always come from want, whatever the colours, because they show on a blank
// too.
Pen ResolvePen(const Pen& want, const Pen& now) {
  // A blank takes the foreground, intensity and character set in force; a full block the
  // background.
  Pen w = want;
  if (want.fg == kAnyColour) w.fg = now.fg, w.bold = now.bold, w.acs = now.acs;
  if (want.bg == kAnyColour) w.bg = now.bg;
  return w;
}

// pen and known are both read and updated: known false means the terminal's state is uncertain and
// forces a full reset. Afterwards pen holds the resolved pen, not want.
void AppendPen(const TerminalCaps& caps, Pen& pen, bool& known, const Pen& want, std::string& o) {
  Pen w = ResolvePen(want, pen);
  if (known && pen == w) return;
  size_t start = o.size();
  // Attributes go off only all together.
  if (!known || (pen.bold && !w.bold) || (pen.underline && !w.underline) ||
      (pen.reverse && !w.reverse)) {
    // sgr0 is not relied on to leave the line-drawing set, so rmacs goes first when that set is,
    // or may be, in force.
    if (!known || pen.acs) AppendCap(o, caps.rmacs.c_str());
    AppendCap(o, caps.sgr0.c_str());
    pen = Pen{};
    known = true;
    // Resolved again because kAnyColour must now mean the colours after the reset. The earlier
    // result could still carry the old pen's colour and would send it again for nothing.
    w = ResolvePen(want, pen);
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
      // 38 sets the foreground and 48 the background. The longest result,
      // "\033[48;2;255;255;255m", is 19 bytes and a terminator, within buf.
      std::snprintf(buf, sizeof buf, "\033[%d8;2;%u;%u;%um", layer ? 4 : 3, (rgb >> 16) & 255,
                    (rgb >> 8) & 255, rgb & 255);
      o += buf;
    }
  } else if (caps.mode != ColourMode::Mono) {
    if (w.fg >= 0 && w.fg != pen.fg) AppendCapParm(o, caps.setaf, TerminalColour(w.fg, caps.mode));
    if (w.bg >= 0 && w.bg != pen.bg) AppendCapParm(o, caps.setab, TerminalColour(w.bg, caps.mode));
  }
  if (w.acs != pen.acs) AppendCap(o, (w.acs ? caps.smacs : caps.rmacs).c_str());
  pen = w;
  // Starting at start keeps the join to what this call appended; text and moves already in o are
  // not touched.
  MergeSgr(o, start);
}

}  // namespace tolv

namespace tolv {

namespace {

// Everything the choice of a move depends on. The zero byte after each string keeps neighbours
// apart, so "ab" then "c" differs from "a" then "bc". builtFor walks the same list in the same
// order.
std::string MoveKey(const TerminalCaps& c, int height, int width) {
  std::string k;
  for (const std::string* s : {&c.cup, &c.cr, &c.cuf, &c.cub, &c.cuu, &c.cud, &c.cuf1, &c.cub1,
                               &c.cuu1, &c.cud1, &c.hpa, &c.vpa, &c.ri}) {
    k += *s;
    k += '\0';
  }
  k += std::to_string(height) + ',' + std::to_string(width) + (c.newlineToLineStart ? "n" : "") +
       (c.lineFeedDown ? "d" : "");
  return k;
}

}  // namespace

bool MoveCosts::builtFor(const TerminalCaps& c, int height, int width) const {
  // As MoveKey would make it, compared piece by piece (asked at every frame).
  if (key_.empty() || height != height_ || width != width_ || c.newlineToLineStart != nl_ ||
      c.lineFeedDown != lineFeedDown_) {
    return false;
  }
  size_t at = 0;
  for (const std::string* s : {&c.cup, &c.cr, &c.cuf, &c.cub, &c.cuu, &c.cud, &c.cuf1, &c.cub1,
                               &c.cuu1, &c.cud1, &c.hpa, &c.vpa, &c.ri}) {
    // The length test comes first, so the byte read after the piece is within key_. The size and
    // flags at the key's end need no comparing, having been checked above.
    if (at + s->size() >= key_.size() || key_.compare(at, s->size(), *s) != 0 ||
        key_[at + s->size()] != '\0') {
      return false;
    }
    at += s->size() + 1;
  }
  return true;
}

// Costs are lengths in bytes, with kNone for what the terminal cannot do. It takes part in the
// sums and minimums as a very long move, so eight times kNone must still fit an int.
void MoveCosts::build(const TerminalCaps& caps, int height, int width) {
  key_ = MoveKey(caps, height, width);
  // One more than the larger side, so that positions and distances can both index the tables.
  int n = std::max(height, width) + 1;
  std::string s;
  auto parm = [&](const std::string& cap, int a, int b = 0) {
    if (cap.empty()) return kNone;
    s.clear();
    AppendCapParm(s, cap, a, b);
    return static_cast<int>(s.size());
  };
  auto one = [&](const std::string& cap) {
    if (cap.empty()) return kNone;
    s.clear();
    AppendCap(s, cap.c_str());
    return static_cast<int>(s.size());
  };
  cupLine_.assign(n, kNone), cupCol_.assign(n, kNone);
  cuf_.assign(n, kNone), cub_.assign(n, kNone), cuu_.assign(n, kNone), cud_.assign(n, kNone);
  hpa_.assign(n, kNone), vpa_.assign(n, kNone);
  for (int i = 0; i < n; ++i) {
    cupLine_[i] = parm(caps.cup, i, 0), cupCol_[i] = parm(caps.cup, 0, i);
    cuf_[i] = parm(caps.cuf, i), cub_[i] = parm(caps.cub, i);
    cuu_[i] = parm(caps.cuu, i), cud_[i] = parm(caps.cud, i);
    hpa_[i] = parm(caps.hpa, i), vpa_[i] = parm(caps.vpa, i);
  }
  cup00_ = parm(caps.cup, 0, 0);
  cr_ = one(caps.cr), cuf1_ = one(caps.cuf1), cub1_ = one(caps.cub1);
  cuu1_ = std::min(one(caps.cuu1), one(caps.ri));
  cud1_ = std::min(one(caps.cud1), caps.lineFeedDown ? 1 : kNone);
  nl_ = caps.newlineToLineStart;
  lineFeedDown_ = caps.lineFeedDown;
  int cupLeast = kNone, vpaLeast = kNone;
  for (int i = 0; i < height; ++i) vpaLeast = std::min(vpaLeast, vpa_[i]);
  if (cup00_ < kNone && height > 0 && width > 0) {
    int l = *std::min_element(cupLine_.begin(), cupLine_.begin() + height);
    int c = *std::min_element(cupCol_.begin(), cupCol_.begin() + width);
    cupLeast = l + c - cup00_;
  }
  height_ = height, width_ = width;
  vertical_.assign(static_cast<size_t>(height) * height, kNone);
  horizontal_.assign(static_cast<size_t>(width) * width, kNone);
  for (int line = 0; line < height; ++line) {
    for (int to = 0; to < height; ++to) {
      int d = std::abs(to - line), one = to < line ? cuu1_ : cud1_;
      // Indexed by where the move starts, then where it ends: on 25 lines, from 2 to 5 is entry 2
      // * 25 + 5 = 55. The limit of 8 is Repeat's.
      vertical_[line * height + to] =
          d == 0 ? 0
                 : std::min({to < line ? cuu_[d] : cud_[d], d <= 8 ? d * one : kNone, vpa_[to]});
    }
  }
  for (int col = 0; col < width; ++col) {
    for (int to = 0; to < width; ++to) {
      int h = 0;
      if (to > col) {
        int d = to - col;
        h = std::min(cuf_[d], d <= 8 ? d * cuf1_ : kNone);
      } else if (to < col) {
        int d = col - to;
        h = std::min({cub_[d], d <= 8 ? d * cub1_ : kNone, to == 0 ? cr_ : cr_ + cuf_[to]});
      }
      if (to != col) h = std::min(h, hpa_[to]);
      horizontal_[col * width + to] = h;
    }
  }
  const int colLeast =
      width > 0 ? *std::min_element(cupCol_.begin(), cupCol_.begin() + width) : kNone;
  // The cheapest cup into each line, whatever the column; it stays kNone without cup.
  absoluteLeast_.assign(std::max(height, 0), kNone);
  for (int to = 0; to < height && cup00_ < kNone; ++to) {
    absoluteLeast_[to] = cupLine_[to] + colLeast - cup00_;
  }
  // Whether the cheapest places of a line can be found from the ends of each side.
  auto rising = [](const std::vector<int>& v, int from, int to) {
    for (int i = from + 1; i < to; ++i) {
      if (v[i] < v[i - 1]) return false;
    }
    return true;
  };
  // cuf_ and cub_ are indexed by distance, so they start at 1, while cupCol_ and hpa_ hold
  // positions and start at 0. The loops below also demand that every real move costs at least one
  // byte.
  ordered_ = rising(cupCol_, 0, width) && rising(cuf_, 1, width) && rising(cub_, 1, width) &&
             rising(hpa_, 0, width) && cr_ >= 1 && cuf1_ >= 1 && cub1_ >= 1;
  for (int i = 0; i < height * height && ordered_; ++i) {
    if (i / height != i % height && vertical_[i] < 1) ordered_ = false;
  }
  for (int i = 0; i < width * width && ordered_; ++i) {
    if (i / width != i % width && horizontal_[i] < 1) ordered_ = false;
  }
  for (int to = 0; to < height && ordered_; ++to) {
    if (absoluteLeast_[to] < 1) ordered_ = false;
  }
  // The kept bytes belong to the former capabilities and size, so they go together with the
  // indexes that point into them.
  parts_.clear();
  cupAt_.assign(static_cast<size_t>(height) * width, 0);
  verticalAt_.assign(static_cast<size_t>(height) * height, 0);
  horizontalAt_.assign(static_cast<size_t>(width) * width, 0);
  rowBound_.assign(n, 0);
  for (int d = 1; d < n; ++d) {
    // A lower bound for crossing d lines: the cheaper direction, the cheapest vpa or cup anywhere
    // on the screen, and line feeds, before any cost along the line.
    int v = std::min({cuu_[d], cud_[d], d <= 8 ? d * std::min(cuu1_, cud1_) : kNone, vpaLeast,
                      nl_ && d <= 4 ? d : kNone});
    rowBound_[d] = std::min(v, cupLeast);
  }
}

// The same choice as AppendMove's, counted.
int MoveCosts::count(int line, int col, int toLine, int toCol) const {
  // Nothing checks the positions here, unlike in append: they must lie within the size given to
  // build. For (5, 10) to (5, 12) on xterm, cup costs 7, cuf 4, two cuf1 6 and hpa 5, so the
  // answer is 4.
  if (line == toLine && col == toCol) return 0;
  int best = absolute(toLine, toCol);
  int vertical = 0;
  if (toLine != line) {
    int n = std::abs(toLine - line);
    int one = toLine < line ? cuu1_ : cud1_;
    vertical =
        std::min({toLine < line ? cuu_[n] : cud_[n], n <= 8 ? n * one : kNone, vpa_[toLine]});
  }
  if (vertical < kNone) {
    int h = kNone;
    if (toCol == col) {
      h = 0;
    } else if (toCol > col) {
      int n = toCol - col;
      h = std::min(cuf_[n], n <= 8 ? n * cuf1_ : kNone);
    } else {
      int n = col - toCol;
      h = std::min({cub_[n], n <= 8 ? n * cub1_ : kNone, toCol == 0 ? cr_ : cr_ + cuf_[toCol]});
    }
    if (toCol != col) h = std::min(h, hpa_[toCol]);
    best = std::min(best, vertical + h);
  }
  if (nl_ && toLine > line && toLine - line <= 4) {
    best = std::min(best, toLine - line + (toCol > 0 ? cuf_[toCol] : 0));
  }
  return best;
}

// Returns the packed place of a move's bytes in parts_, made on first use: offset from 1 and
// length, as in AppendCapParm. kNoPart, kept as well, says there is no such move; 0 says the bytes
// could not be kept.
uint32_t MoveCosts::part(std::vector<uint32_t>& at, size_t index,
                         bool (*make)(const TerminalCaps&, int, int, std::string&),
                         const TerminalCaps& caps, int from, int to) {
  if (at[index] != 0) return at[index];
  std::string bytes;
  if (!make(caps, from, to, bytes)) return at[index] = kNoPart;
  if (bytes.size() >= 256 || parts_.size() >= (1u << 23)) return 0;  // made again each time
  at[index] = static_cast<uint32_t>(((parts_.size() + 1) << 8) | bytes.size());
  parts_ += bytes;
  return at[index];
}

// caps must be those build was last given, because the parts are kept by position alone.
void MoveCosts::append(const TerminalCaps& caps, int line, int col, int toLine, int toCol,
                       std::string& out) {
  if (line < 0 || line >= height_ || toLine < 0 || toLine >= height_ || col < 0 || col >= width_ ||
      toCol < 0 || toCol >= width_) {
    AppendMove(caps, line, col, toLine, toCol, out);
    return;
  }
  auto cup = [](const TerminalCaps& c, int l, int k, std::string& o) {
    AppendCapParm(o, c.cup, l, k);
    return true;
  };
  auto vertical = [](const TerminalCaps& c, int from, int to, std::string& o) {
    return VerticalMove(c, from, to, o);
  };
  auto horizontal = [](const TerminalCaps& c, int from, int to, std::string& o) {
    return HorizontalMove(c, from, to, o);
  };
  // As AppendMove chooses: the absolute move, then up or down and along if shorter, then line
  // feeds if shorter still.
  uint32_t c = 0, v = 0, h = 0;
  if (!caps.cup.empty()) {
    c = part(cupAt_, static_cast<size_t>(toLine) * width_ + toCol, cup, caps, toLine, toCol);
  }
  v = part(verticalAt_, static_cast<size_t>(line) * height_ + toLine, vertical, caps, line, toLine);
  if (v != kNoPart) {
    h = part(horizontalAt_, static_cast<size_t>(col) * width_ + toCol, horizontal, caps, col,
             toCol);
  }
  // h is also 0 when there is no vertical way and it was never asked for; that is no failure,
  // hence the test of v before it.
  if ((!caps.cup.empty() && c == 0) || v == 0 || (v != kNoPart && h == 0)) {
    AppendMove(caps, line, col, toLine, toCol, out);  // a part too long to keep
    return;
  }
  auto length = [](uint32_t p) { return static_cast<size_t>(p == kNoPart ? 0 : p & 255); };
  const bool have = !caps.cup.empty();
  enum { kCup, kAlong, kNewlines, kNothing } way = have ? kCup : kNothing;
  size_t best = have ? length(c) : 0;
  const bool along = v != kNoPart && h != kNoPart;
  // Strictly shorter, as in KeepShorter, so cup wins ties and the bytes are the same as
  // AppendMove's.
  if (along && (way == kNothing || length(v) + length(h) < best)) {
    way = kAlong;
    best = length(v) + length(h);
  }
  std::string s;
  if (NewlineMove(caps, line, toLine, toCol, s) && (way == kNothing || s.size() < best)) {
    out += s;
    return;
  }
  // Parts are offsets, not pointers, so c and v stay valid though making h may have grown parts_.
  auto put = [this, &out](uint32_t p) {
    if (p != kNoPart && (p & 255)) out.append(parts_, (p >> 8) - 1, p & 255);
  };
  if (way == kCup) put(c);
  if (way == kAlong) put(v), put(h);
}

}  // namespace tolv
