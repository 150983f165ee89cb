#include "hosts/terminal/terminal_input.hpp"

#include <cctype>
#include <cstdlib>

#include "platform/cp437.hpp"

namespace tolv {

namespace {

constexpr char kEsc = 0x1B;
constexpr size_t kMaxSequence = 32;  // longer "sequences" are noise, not keys
constexpr size_t kMaxString = 4096;  // a reply string longer than this is noise too

// Esc and these open a string the terminal sends back (OSC colour replies, DCS version and
// setting replies, APC, PM, SOS), which runs to ST or BEL.
bool IsStringStart(uint8_t c) {
  return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

TerminalEvent KeyOf(uint8_t ch, uint8_t scan = 0) {
  TerminalEvent e;
  e.ch = ch;
  e.scan = scan;
  return e;
}

TerminalEvent Extended(uint8_t scan) {
  return KeyOf(0, scan);
}

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl).
struct Mods {
  bool shift = false, alt = false, ctrl = false;
};
Mods ModsOf(int param) {
  Mods m;
  if (param > 1) {
    int bits = param - 1;
    m.shift = bits & 1;
    m.alt = bits & 2;
    m.ctrl = bits & 4;
  }
  return m;
}

// Cursor and editing keys with the PC's codes for their Ctrl and Alt forms (0 = same as plain).
struct NavKey {
  uint8_t plain, ctrl, alt;
};
constexpr NavKey kUp{scan::Up, 141, 152}, kDown{scan::Down, 145, 160},
    kLeft{scan::Left, scan::CtrlLeft, 155}, kRight{scan::Right, scan::CtrlRight, 157},
    kHome{scan::Home, scan::CtrlHome, 151}, kEnd{scan::End, scan::CtrlEnd, 159},
    kPgUp{scan::PgUp, scan::CtrlPgUp, 153}, kPgDn{scan::PgDn, scan::CtrlPgDn, 161},
    kIns{scan::Ins, 146, 162}, kDel{scan::Del, 147, 163};

TerminalEvent Nav(const NavKey& k, Mods m) {
  if (m.ctrl) return Extended(k.ctrl);
  if (m.alt) return Extended(k.alt);
  return Extended(k.plain);
}

// F1..F12 (n = 1..12) with their Shift, Ctrl and Alt scan codes.
TerminalEvent Function(int n, Mods m) {
  if (n <= 10) {
    int base = 58 + n;  // F1 59 .. F10 68
    if (m.ctrl) return Extended(base + 35);
    if (m.alt) return Extended(base + 45);
    if (m.shift) return Extended(base + 25);
    return Extended(base);
  }
  int base = n == 11 ? 0 : 1;
  if (m.ctrl) return Extended(137 + base);
  if (m.alt) return Extended(139 + base);
  if (m.shift) return Extended(135 + base);
  return Extended(scan::F11 + base);
}

// The final letters SS3 and CSI share: the cursor keys, Home, End and F1..F4. False for any other.
bool LetterKey(char f, Mods m, std::vector<TerminalEvent>& out) {
  switch (f) {
    case 'A':
      out.push_back(Nav(kUp, m));
      return true;
    case 'B':
      out.push_back(Nav(kDown, m));
      return true;
    case 'C':
      out.push_back(Nav(kRight, m));
      return true;
    case 'D':
      out.push_back(Nav(kLeft, m));
      return true;
    case 'H':
      out.push_back(Nav(kHome, m));
      return true;
    case 'F':
      out.push_back(Nav(kEnd, m));
      return true;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      out.push_back(Function(f - 'P' + 1, m));
      return true;
    default:
      return false;
  }
}

// One Unicode character typed, as its code page 437 byte; false if the code page lacks it.
bool TypedChar(const std::string& utf8, uint8_t& out) {
  std::string cp = Utf8ToCp437(utf8);
  if (cp.size() != 1 || (cp[0] == '?' && utf8 != "?")) return false;
  out = static_cast<uint8_t>(cp[0]);
  return true;
}

std::string Latin1ToUtf8(uint8_t b) {
  std::string s;
  s += static_cast<char>(0xC0 | (b >> 6));
  s += static_cast<char>(0x80 | (b & 0x3F));
  return s;
}

std::vector<int> Params(const std::string& s) {
  std::vector<int> out;
  int value = -1;
  for (char c : s) {
    if (c == ';' || c == ':') {
      out.push_back(value);
      value = -1;
    } else if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 100000) value = 100000;
    }
  }
  out.push_back(value);
  return out;
}

int Param(const std::vector<int>& p, size_t i, int fallback) {
  return i < p.size() && p[i] >= 0 ? p[i] : fallback;
}

}  // namespace

uint8_t AltScanCode(char c) {
  static constexpr char kRows[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr uint8_t kFirst[] = {16, 30, 44};
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; kRows[r][i]; ++i) {
      if (kRows[r][i] == lower) return static_cast<uint8_t>(kFirst[r] + i);
    }
  }
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(120 + (c - '1'));
  if (c == '0') return 129;
  return 0;
}

void TerminalInput::addSequence(const std::string& bytes, uint8_t ch, uint8_t scan) {
  if (bytes.empty()) return;
  for (auto& entry : table_) {
    if (entry.first == bytes) {
      entry.second = {ch, scan};
      return;
    }
  }
  table_.push_back({bytes, {ch, scan}});
}

void TerminalInput::feed(const char* data, size_t n) {
  buf_.append(data, n);
}

void TerminalInput::decode(std::vector<TerminalEvent>& out) {
  while (!buf_.empty()) {
    size_t used = 0;
    if (decodeOne(out, used, false) == NeedMore) break;
    buf_.erase(0, used);
  }
}

void TerminalInput::flush(std::vector<TerminalEvent>& out) {
  while (!buf_.empty()) {
    size_t used = 0;
    decodeOne(out, used, true);
    buf_.erase(0, used ? used : buf_.size());
  }
}

TerminalInput::Result TerminalInput::decodeOne(std::vector<TerminalEvent>& out, size_t& used,
                                               bool final) {
  uint8_t c = static_cast<uint8_t>(buf_[0]);
  if (c == kEsc) return decodeEscape(out, used, final);
  used = 1;
  // A sequence from the terminal's description that starts with a control character (kbs ^H).
  for (const auto& [bytes, key] : table_) {
    if (bytes.size() == 1 && static_cast<uint8_t>(bytes[0]) == c) {
      out.push_back(KeyOf(key.first, key.second));
      return Done;
    }
  }
  if (c >= 0x80) {
    uint8_t ch = 0;
    if (!utf8_) {
      if (TypedChar(Latin1ToUtf8(c), ch)) out.push_back(KeyOf(ch));
      return Done;
    }
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (len == 1 || c >= 0xF8) return Done;  // a stray continuation byte
    if (buf_.size() < len) {
      if (!final) return NeedMore;
      used = buf_.size();
      return Done;
    }
    used = len;
    if (TypedChar(buf_.substr(0, len), ch)) out.push_back(KeyOf(ch));
    return Done;
  }
  switch (c) {
    case 127:  // most terminals send DEL for Backspace
      out.push_back(KeyOf(8));
      break;
    case '\n':  // Enter arrives as LF while the terminal maps CR to NL
      out.push_back(KeyOf(13));
      break;
    case 0:  // Ctrl-@ is an extended key on the PC
      out.push_back(Extended(3));
      break;
    default:
      out.push_back(KeyOf(c));
  }
  return Done;
}

TerminalInput::Result TerminalInput::decodeEscape(std::vector<TerminalEvent>& out, size_t& used,
                                                  bool final) {
  // The terminal's own key sequences first: the longest complete one, unless a longer one may
  // still be arriving.
  size_t best = 0;
  std::pair<uint8_t, uint8_t> bestKey{};
  bool prefix = false;
  for (const auto& [bytes, key] : table_) {
    if (bytes.size() < 2 || bytes[0] != kEsc) continue;
    if (buf_.compare(0, bytes.size(), bytes) == 0) {
      if (bytes.size() > best) {
        best = bytes.size();
        bestKey = key;
      }
    } else if (bytes.size() > buf_.size() && bytes.compare(0, buf_.size(), buf_) == 0) {
      prefix = true;
    }
  }
  if (prefix && !final) return NeedMore;
  if (best) {
    used = best;
    out.push_back(KeyOf(bestKey.first, bestKey.second));
    return Done;
  }

  if (buf_.size() == 1) {
    if (!final) return NeedMore;
    used = 1;
    out.push_back(KeyOf(27));
    return Done;
  }
  uint8_t second = static_cast<uint8_t>(buf_[1]);
  if (second == '[' && buf_.size() == 2 && final) {
    used = 2;  // the start of a sequence whose rest never came: typed by nobody
    return Done;
  }
  if (IsStringStart(second)) {
    Result r = decodeString(used, final);
    if (r == NeedMore || used) return r;
    // Esc and an upper-case P or X alone: Alt and Shift with that key.
  }
  if ((second == '[' || second == 'O') && (buf_.size() > 2 || !final)) {
    if (buf_.size() == 2) return NeedMore;
    Result r;
    if (second == '[') {
      r = decodeCsi(out, used);
    } else {
      // SS3: an optional modifier digit, then the key's letter.
      size_t i = 2;
      while (i < buf_.size() && buf_[i] >= '0' && buf_[i] <= '9' && i < 6) ++i;
      if (i >= buf_.size()) {
        r = NeedMore;
      } else {
        used = i + 1;
        Mods m = ModsOf(i > 2 ? std::atoi(buf_.substr(2, i - 2).c_str()) : 1);
        char f = buf_[i];
        r = Done;
        if (!LetterKey(f, m, out)) {
          switch (f) {
            // rxvt's Ctrl-arrows
            case 'a':
              out.push_back(Extended(kUp.ctrl));
              break;
            case 'b':
              out.push_back(Extended(kDown.ctrl));
              break;
            case 'c':
              out.push_back(Extended(kRight.ctrl));
              break;
            case 'd':
              out.push_back(Extended(kLeft.ctrl));
              break;
            // the numeric keypad in application mode
            case 'M':
              out.push_back(KeyOf(13));
              break;
            case 'X':
              out.push_back(KeyOf('='));
              break;
            default:
              if (f >= 'j' && f <= 'y')
                out.push_back(KeyOf(static_cast<uint8_t>("*+,-./0123456789"[f - 'j'])));
          }
        }
      }
    }
    if (r == NeedMore) {
      if (!final && buf_.size() < kMaxSequence) return NeedMore;
      used = buf_.size();  // an unfinished sequence: nothing a user typed
    }
    return Done;
  }
  if (second == kEsc || second < 0x20 || second >= 0x7F) {
    used = 1;  // Esc, then whatever follows on its own
    out.push_back(KeyOf(27));
    return Done;
  }
  // Alt plus a key arrives as Esc and the key.
  uint8_t altScan = AltScanCode(static_cast<char>(second));
  if (altScan) {
    used = 2;
    out.push_back(Extended(altScan));
  } else {
    used = 1;
    out.push_back(KeyOf(27));
  }
  return Done;
}

TerminalInput::Result TerminalInput::decodeString(size_t& used, bool final) {
  used = 0;
  if (buf_.size() == 2) {
    if (!final) return NeedMore;
    if (buf_[1] == 'P' || buf_[1] == 'X') return Done;
    used = 2;
    return Done;
  }
  for (size_t i = 2; i < buf_.size(); ++i) {
    if (buf_[i] == '\a') {  // xterm ends its colour replies with BEL as often as with ST
      used = i + 1;
      return Done;
    }
    if (buf_[i] == kEsc) {
      if (i + 1 == buf_.size() && !final) return NeedMore;
      // ST ends the string; any other Esc breaks it off and starts something new.
      used = i + 1 < buf_.size() && buf_[i + 1] == '\\' ? i + 2 : i;
      return Done;
    }
  }
  if (!final && buf_.size() < kMaxString) return NeedMore;
  used = buf_.size();  // unfinished when the wait ran out: dropped whole
  return Done;
}

TerminalInput::Result TerminalInput::decodeCsi(std::vector<TerminalEvent>& out, size_t& used) {
  uint8_t third = static_cast<uint8_t>(buf_[2]);
  if (third == 'M') {  // X10 mouse: three bytes, each offset by 32
    if (buf_.size() < 6) return NeedMore;
    used = 6;
    mouse(out, static_cast<uint8_t>(buf_[3]) - 32, static_cast<uint8_t>(buf_[4]) - 32,
          static_cast<uint8_t>(buf_[5]) - 32, false);
    return Done;
  }
  if (third == '[') {  // the Linux console's F1..F5
    if (buf_.size() < 4) return NeedMore;
    used = 4;
    char f = buf_[3];
    if (f >= 'A' && f <= 'E') out.push_back(Function(f - 'A' + 1, Mods{}));
    return Done;
  }
  size_t i = 2;
  while (i < buf_.size() && static_cast<uint8_t>(buf_[i]) >= 0x20 &&
         static_cast<uint8_t>(buf_[i]) <= 0x3F)
    ++i;
  if (i >= buf_.size()) return NeedMore;
  uint8_t f = static_cast<uint8_t>(buf_[i]);
  if (f < 0x40 || f > 0x7E) {  // broken off by a control character: drop the start
    used = i;
    return Done;
  }
  used = i + 1;
  std::string body = buf_.substr(2, i - 2);
  if (!body.empty() && body[0] == '<') {  // SGR mouse
    if (f != 'M' && f != 'm') return Done;
    std::vector<int> p = Params(body.substr(1));
    if (p.size() >= 3) mouse(out, Param(p, 0, 0), Param(p, 1, 1), Param(p, 2, 1), f == 'm');
    return Done;
  }
  if (!body.empty() && (body[0] < '0' || body[0] > ';')) return Done;  // replies, not keys
  std::vector<int> p = Params(body);
  // A cursor position report: a row other than 1 can't be a modified F3.
  if (f == 'R' && p.size() >= 2 && Param(p, 0, 1) != 1) return Done;
  // The modifier is the second parameter; older forms of the cursor keys give it alone.
  bool letter = f != '~';
  Mods m = ModsOf(p.size() == 1 && letter ? Param(p, 0, 1) : Param(p, 1, 1));
  if (LetterKey(static_cast<char>(f), m, out)) return Done;
  switch (f) {
    case '~':
      switch (Param(p, 0, 0)) {
        case 1:
        case 7:
          out.push_back(Nav(kHome, m));
          break;
        case 2:
          out.push_back(Nav(kIns, m));
          break;
        case 3:
          out.push_back(Nav(kDel, m));
          break;
        case 4:
        case 8:
          out.push_back(Nav(kEnd, m));
          break;
        case 5:
          out.push_back(Nav(kPgUp, m));
          break;
        case 6:
          out.push_back(Nav(kPgDn, m));
          break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
          out.push_back(Function(Param(p, 0, 0) - 10, m));
          break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
          out.push_back(Function(Param(p, 0, 0) - 11, m));
          break;
        case 23:
        case 24:
          out.push_back(Function(Param(p, 0, 0) - 12, m));
          break;
        default:
          break;
      }
      break;
    case 'Z':
      out.push_back(Extended(scan::ShiftTab));
      break;
    case 'a':
      out.push_back(Nav(kUp, Mods{}));
      break;  // rxvt's Shift-arrows
    case 'b':
      out.push_back(Nav(kDown, Mods{}));
      break;
    case 'c':
      out.push_back(Nav(kRight, Mods{}));
      break;
    case 'd':
      out.push_back(Nav(kLeft, Mods{}));
      break;
    case 'M':  // urxvt mouse: decimal, the button offset by 32
      if (p.size() >= 3) mouse(out, Param(p, 0, 32) - 32, Param(p, 1, 1), Param(p, 2, 1), false);
      break;
    default:
      break;
  }
  return Done;
}

void TerminalInput::mouse(std::vector<TerminalEvent>& out, int code, int x, int y, bool release) {
  // The wheel (64..) and the extra buttons (128..) are no buttons of the PC's mouse.
  if (code < 0 || (code & (64 | 128))) return;
  int button = code & 3;
  bool motion = code & 32;
  static constexpr int kBit[] = {1, 4, 2, 0};
  int bit = kBit[button];
  if (release || (button == 3 && !motion)) {
    // SGR says which button went up; the older encodings only that all are up.
    if (release && bit) {
      buttons_ &= ~bit;
    } else {
      buttons_ = 0;
    }
  } else if (!motion) {
    buttons_ |= bit;
  }
  TerminalEvent e;
  e.kind = TerminalEvent::Mouse;
  e.x = x;
  e.y = y;
  e.buttons = buttons_;
  out.push_back(e);
}

}  // namespace tolv
