#include "hosts/terminal/terminal_keys.hpp"

#include <cctype>

#include "platform/cp437.hpp"

namespace tolv {
namespace keys {

TerminalEvent KeyOf(uint8_t ch, uint8_t scan) {
  TerminalEvent e;
  e.ch = ch;
  e.scan = scan;
  return e;
}

TerminalEvent Extended(uint8_t scan) {
  return KeyOf(0, scan);
}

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

// A key that arrives as one byte of its own.
TerminalEvent PlainKey(uint8_t c) {
  switch (c) {
    case 127:  // most terminals send DEL for Backspace
      return KeyOf(8);
    case '\n':  // Enter arrives as LF while the terminal maps CR to NL
      return KeyOf(13);
    case 0:  // Ctrl-@ is an extended key on the PC
      return Extended(3);
    default:
      return KeyOf(c);
  }
}

// A key told by its code point and modifiers (CSI-u, modifyOtherKeys): the keys it would give in
// the plain form, where Ctrl makes a control character and Alt sends Esc before the key.
void TypedKey(int cp, Mods m, std::vector<TerminalEvent>& out) {
  if (cp < 0) return;
  if (cp == 9 && m.shift) {
    out.push_back(Extended(scan::ShiftTab));
    return;
  }
  if (m.shift && cp >= 'a' && cp <= 'z') cp -= 'a' - 'A';
  if (m.ctrl && cp >= 0x40 && cp < 0x80) cp &= 0x1F;
  if (cp < 0x80) {
    if (m.alt) {
      if (uint8_t altScan = cp >= 0x20 ? AltScanCode(static_cast<char>(cp)) : 0) {
        out.push_back(Extended(altScan));
        return;
      }
      out.push_back(KeyOf(27));
    }
    out.push_back(PlainKey(static_cast<uint8_t>(cp)));
    return;
  }
  if (m.alt) out.push_back(KeyOf(27));
  if (uint8_t ch = Cp437OfTyped(static_cast<char32_t>(cp))) out.push_back(KeyOf(ch));
}

}  // namespace keys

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

}  // namespace tolv
