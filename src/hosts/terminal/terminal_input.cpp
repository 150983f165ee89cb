#include "hosts/terminal/terminal_input.hpp"

#include <cstdlib>

#include "hosts/terminal/terminal_keys.hpp"
#include "platform/cp437.hpp"
#include "platform/utf8.hpp"

namespace tolv {

using namespace keys;

namespace {

constexpr char kEsc = 0x1B;
constexpr size_t kMaxSequence = 32;  // longer "sequences" are noise, not keys
constexpr size_t kMaxString = 4096;  // a reply string longer than this is noise too

// Esc and these open a string the terminal sends back (OSC colour replies, DCS version and
// setting replies, APC, PM, SOS), which runs to ST or BEL.
bool IsStringStart(uint8_t c) {
  return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

// The parameters of a CSI sequence, -1 for an empty one. Of a parameter with sub-parameters
// (after ':') only the first counts: kitty's key codes may carry the shifted key there.
std::vector<int> Params(const std::string& s) {
  std::vector<int> out;
  int value = -1;
  bool sub = false;
  for (char c : s) {
    if (c == ';') {
      out.push_back(value);
      value = -1;
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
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
  size_t at = 0;
  while (at < buf_.size()) {
    size_t used = 0;
    if (decodeOne(out, at, used, false) == NeedMore) break;
    at += used;
  }
  buf_.erase(0, at);
}

void TerminalInput::flush(std::vector<TerminalEvent>& out) {
  size_t at = 0;
  while (at < buf_.size()) {
    size_t used = 0;
    decodeOne(out, at, used, true);
    at += used ? used : buf_.size() - at;
  }
  buf_.clear();
  skip_ = Skip::None;  // the terminal fell silent: what comes next is new
}

namespace {

bool IsFinal(uint8_t c) {
  return c >= 0x40 && c <= 0x7E;
}
bool IsParameter(uint8_t c) {
  return c >= 0x20 && c <= 0x3F;
}

}  // namespace

TerminalInput::Result TerminalInput::skipRest(size_t at, size_t& used, bool final) {
  used = 0;
  size_t i = at;
  if (skip_ == Skip::Sequence) {
    while (i < buf_.size() && IsParameter(static_cast<uint8_t>(buf_[i]))) ++i;
    if (i == buf_.size()) {
      used = i - at;
      return used ? Done : NeedMore;
    }
    skip_ = Skip::None;
    // Its final byte goes with it; anything else broke it off and is read on its own.
    used = i - at + (IsFinal(static_cast<uint8_t>(buf_[i])) ? 1 : 0);
    return Done;
  }
  for (; i < buf_.size(); ++i) {
    if (buf_[i] == '\a') {
      skip_ = Skip::None;
      used = i + 1 - at;
      return Done;
    }
    if (buf_[i] == kEsc) {
      if (i + 1 == buf_.size() && !final) {
        used = i - at;
        return used ? Done : NeedMore;
      }
      skip_ = Skip::None;
      used = i - at + (i + 1 < buf_.size() && buf_[i + 1] == '\\' ? 2 : 0);
      return Done;
    }
  }
  used = i - at;
  return Done;
}

TerminalInput::Result TerminalInput::decodeOne(std::vector<TerminalEvent>& out, size_t at,
                                               size_t& used, bool final) {
  if (skip_ != Skip::None) {
    Result r = skipRest(at, used, final);
    if (r == NeedMore || used) return r;
  }
  uint8_t c = static_cast<uint8_t>(buf_[at]);
  if (c == kEsc) return decodeEscape(out, at, used, final);
  used = 1;
  // A sequence from the terminal's description that starts with a control character (kbs ^H).
  for (const auto& [bytes, key] : table_) {
    if (bytes.size() == 1 && static_cast<uint8_t>(bytes[0]) == c) {
      out.push_back(KeyOf(key.first, key.second));
      return Done;
    }
  }
  if (c >= 0x80) {
    if (!utf8_) {  // Latin-1: the byte is the code point
      if (uint8_t ch = Cp437OfTyped(c)) out.push_back(KeyOf(ch));
      return Done;
    }
    Utf8Step step = DecodeUtf8(buf_, at);
    if (step.status == Utf8Step::Incomplete && !final) return NeedMore;
    // A broken character goes alone: the byte that broke it is a key of its own.
    used = step.length;
    if (step.status == Utf8Step::Ok) {
      if (uint8_t ch = Cp437OfTyped(step.cp)) out.push_back(KeyOf(ch));
    }
    return Done;
  }
  out.push_back(PlainKey(c));
  return Done;
}

TerminalInput::Result TerminalInput::decodeEscape(std::vector<TerminalEvent>& out, size_t at,
                                                  size_t& used, bool final) {
  const size_t avail = buf_.size() - at;
  // The terminal's own key sequences first: the longest complete one, unless a longer one may
  // still be arriving.
  size_t best = 0;
  std::pair<uint8_t, uint8_t> bestKey{};
  bool prefix = false;
  for (const auto& [bytes, key] : table_) {
    if (bytes.size() < 2 || bytes[0] != kEsc) continue;
    if (buf_.compare(at, bytes.size(), bytes) == 0) {
      if (bytes.size() > best) {
        best = bytes.size();
        bestKey = key;
      }
    } else if (bytes.size() > avail && bytes.compare(0, avail, buf_, at, avail) == 0) {
      prefix = true;
    }
  }
  if (prefix && !final) return NeedMore;
  if (best) {
    used = best;
    out.push_back(KeyOf(bestKey.first, bestKey.second));
    return Done;
  }

  if (avail == 1) {
    if (!final) return NeedMore;
    used = 1;
    out.push_back(KeyOf(27));
    return Done;
  }
  uint8_t second = static_cast<uint8_t>(buf_[at + 1]);
  if (IsStringStart(second)) {
    Result r = decodeString(at, used, final);
    if (r == NeedMore || used) return r;
    // Esc and an upper-case P or X alone: Alt and Shift with that key.
  }
  if (second == '[' || (second == 'O' && (avail > 2 || !final))) {
    if (avail == 2 && !final) return NeedMore;
    Result r = NeedMore;
    if (avail > 2) r = second == '[' ? decodeCsi(out, at, used) : decodeSs3(out, at, used);
    if (r == NeedMore) {
      if (!final) return NeedMore;
      used = avail;  // an unfinished sequence: nothing a user typed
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

TerminalInput::Result TerminalInput::decodeSs3(std::vector<TerminalEvent>& out, size_t at,
                                               size_t& used) {
  // SS3: an optional modifier, then the key's letter.
  size_t i = at + 2;
  while (i < buf_.size() && buf_[i] >= '0' && buf_[i] <= '9') {
    if (++i - at == kMaxSequence) {
      used = kMaxSequence;  // noise: dropped up to its end
      skip_ = Skip::Sequence;
      return Done;
    }
  }
  if (i >= buf_.size()) return NeedMore;
  const char f = buf_[i];
  if (!IsFinal(static_cast<uint8_t>(f))) {
    used = i - at;  // broken off: the byte that broke it is read on its own
    return Done;
  }
  used = i + 1 - at;
  Mods m = ModsOf(i > at + 2 ? std::atoi(buf_.substr(at + 2, i - at - 2).c_str()) : 1);
  if (LetterKey(f, m, out)) return Done;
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
  return Done;
}

TerminalInput::Result TerminalInput::decodeString(size_t at, size_t& used, bool final) {
  used = 0;
  const size_t avail = buf_.size() - at;
  if (avail == 2) {
    if (!final) return NeedMore;
    if (buf_[at + 1] == 'P' || buf_[at + 1] == 'X') return Done;
    used = 2;
    return Done;
  }
  for (size_t i = 2; i < avail; ++i) {
    if (i == kMaxString) {
      used = kMaxString;  // noise: dropped up to its end
      skip_ = Skip::String;
      return Done;
    }
    const char c = buf_[at + i];
    if (c == '\a') {  // xterm ends its colour replies with BEL as often as with ST
      used = i + 1;
      return Done;
    }
    if (c == kEsc) {
      if (i + 1 == avail && !final) return NeedMore;
      // ST ends the string; any other Esc breaks it off and starts something new.
      used = i + 1 < avail && buf_[at + i + 1] == '\\' ? i + 2 : i;
      return Done;
    }
  }
  if (!final) return NeedMore;
  used = avail;  // unfinished when the wait ran out: dropped whole
  return Done;
}

TerminalInput::Result TerminalInput::decodeCsi(std::vector<TerminalEvent>& out, size_t at,
                                               size_t& used) {
  const size_t avail = buf_.size() - at;
  uint8_t third = static_cast<uint8_t>(buf_[at + 2]);
  if (third == 'M') {  // X10 mouse: three bytes, each offset by 32
    if (avail < 6) return NeedMore;
    used = 6;
    mouse(out, static_cast<uint8_t>(buf_[at + 3]) - 32, static_cast<uint8_t>(buf_[at + 4]) - 32,
          static_cast<uint8_t>(buf_[at + 5]) - 32, false);
    return Done;
  }
  if (third == '[') {  // the Linux console's F1..F5
    if (avail < 4) return NeedMore;
    char f = buf_[at + 3];
    if (!IsFinal(static_cast<uint8_t>(f))) {
      used = 3;
      return Done;
    }
    used = 4;
    if (f >= 'A' && f <= 'E') out.push_back(Function(f - 'A' + 1, Mods{}));
    return Done;
  }
  size_t i = 2;
  while (i < avail && IsParameter(static_cast<uint8_t>(buf_[at + i]))) {
    if (++i == kMaxSequence) {
      used = kMaxSequence;  // noise: dropped up to its end
      skip_ = Skip::Sequence;
      return Done;
    }
  }
  if (i >= avail) return NeedMore;
  uint8_t f = static_cast<uint8_t>(buf_[at + i]);
  if (!IsFinal(f)) {  // broken off by a control character: drop the start
    used = i;
    return Done;
  }
  used = i + 1;
  std::string body = buf_.substr(at + 2, i - 2);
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
    case 'u':  // CSI-u: the key's code point and its modifiers
      TypedKey(Param(p, 0, -1), ModsOf(Param(p, 1, 1)), out);
      break;
    case '~':
      switch (Param(p, 0, 0)) {
        case 27:  // xterm's modifyOtherKeys: the modifiers, then the key's code point
          TypedKey(Param(p, 2, -1), ModsOf(Param(p, 1, 1)), out);
          break;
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
