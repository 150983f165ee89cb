// The PC's key codes for the keys a terminal tells: plain bytes, keys with xterm's modifiers,
// and keys given by their code point. The decoder in terminal_input finds them in the bytes.
#pragma once
#include <cstdint>
#include <vector>

namespace tolv {

struct TerminalEvent {
  enum Kind { Key, Mouse } kind = Key;
  uint8_t ch = 0;    // Key: the character, or 0 for an extended key
  uint8_t scan = 0;  // Key: the scan code of an extended key
  int x = 1, y = 1;  // Mouse: terminal cell, 1-based
  int buttons = 0;   // Mouse: buttons down after this event (1 left, 2 right, 4 middle)
};

// PC scan codes of the extended keys the terminal can send.
namespace scan {
constexpr uint8_t ShiftTab = 15, AltC = 46, F1 = 59, F2 = 60, F3 = 61, F10 = 68, Home = 71, Up = 72,
                  PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80, PgDn = 81, Ins = 82,
                  Del = 83, CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118,
                  CtrlHome = 119, CtrlPgUp = 132, F11 = 133, F12 = 134;
}  // namespace scan

// Alt plus a letter or digit: the PC's scan code for it, or 0.
uint8_t AltScanCode(char c);

// The decoder's helpers, by the names the key forms go by.
namespace keys {

TerminalEvent KeyOf(uint8_t ch, uint8_t scan = 0);
TerminalEvent Extended(uint8_t scan);

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl).
struct Mods {
  bool shift = false, alt = false, ctrl = false;
};
Mods ModsOf(int param);

// Cursor and editing keys with the PC's codes for their Ctrl and Alt forms (0 = same as plain).
struct NavKey {
  uint8_t plain, ctrl, alt;
};
inline constexpr NavKey kUp{scan::Up, 141, 152}, kDown{scan::Down, 145, 160},
    kLeft{scan::Left, scan::CtrlLeft, 155}, kRight{scan::Right, scan::CtrlRight, 157},
    kHome{scan::Home, scan::CtrlHome, 151}, kEnd{scan::End, scan::CtrlEnd, 159},
    kPgUp{scan::PgUp, scan::CtrlPgUp, 153}, kPgDn{scan::PgDn, scan::CtrlPgDn, 161},
    kIns{scan::Ins, 146, 162}, kDel{scan::Del, 147, 163};

TerminalEvent Nav(const NavKey& k, Mods m);
// F1..F12 (n = 1..12) with their Shift, Ctrl and Alt scan codes.
TerminalEvent Function(int n, Mods m);
// The final letters SS3 and CSI share: the cursor keys, Home, End and F1..F4. False for any other.
bool LetterKey(char f, Mods m, std::vector<TerminalEvent>& out);
// A key that arrives as one byte of its own.
TerminalEvent PlainKey(uint8_t c);
// A key told by its code point and modifiers (CSI-u, modifyOtherKeys): the keys it would give in
// the plain form, where Ctrl makes a control character and Alt sends Esc before the key.
void TypedKey(int cp, Mods m, std::vector<TerminalEvent>& out);

}  // namespace keys

}  // namespace tolv
