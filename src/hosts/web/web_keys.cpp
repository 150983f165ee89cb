#include "hosts/web/web_keys.hpp"

#include <cstdlib>

#include "platform/cp437.hpp"

namespace tolv {

namespace {

// PC scan codes of the letter keys, for Alt and Ctrl combinations.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct NavKey {
  const char* key;  // KeyboardEvent.key; the keypad's keys with Num Lock off give the same
  uint8_t plain, ctrl, alt;
};

constexpr NavKey kNavKeys[] = {
    {"Home", 71, 119, 151},      {"ArrowUp", 72, 141, 152},    {"PageUp", 73, 132, 153},
    {"ArrowLeft", 75, 115, 155}, {"ArrowRight", 77, 116, 157}, {"End", 79, 117, 159},
    {"ArrowDown", 80, 145, 160}, {"PageDown", 81, 118, 161},   {"Insert", 82, 146, 162},
    {"Delete", 83, 147, 163},
};

// The letter a key stands for: the layout's letter, else the key's place on a US keyboard (Alt
// with a letter may type another character, as on a Mac). -1 for none.
int LetterOf(const std::string& code, const std::string& key) {
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
  }
  if (code.size() == 4 && code.compare(0, 3, "Key") == 0 && code[3] >= 'A' && code[3] <= 'Z') {
    return code[3] - 'A';
  }
  return -1;
}

}  // namespace

bool BrowserKey(const std::string& code, const std::string& key, int mods, uint8_t& ch,
                uint8_t& scan) {
  using namespace browser_mod;
  const bool altGraph = mods & AltGraph;
  const bool shift = mods & Shift;
  const bool ctrl = (mods & Ctrl) && !altGraph;
  const bool alt = (mods & Alt) && !altGraph;
  ch = 0, scan = 0;
  if (mods & Meta) return false;  // the system's own shortcuts

  // F1..F10 by their place, whatever the layout calls them.
  if (code.size() >= 2 && code[0] == 'F' && code[1] >= '1' && code[1] <= '9') {
    const int n = std::atoi(code.c_str() + 1);
    if (n < 1 || n > 10 || code.size() > (n == 10 ? 3u : 2u)) return false;
    scan = static_cast<uint8_t>((alt ? 104 : ctrl ? 94 : shift ? 84 : 59) + n - 1);
    return true;
  }
  for (const NavKey& k : kNavKeys) {
    if (key == k.key) {
      scan = alt ? k.alt : ctrl ? k.ctrl : k.plain;
      return true;
    }
  }
  if (key == "Backspace") {
    ch = 8, scan = 14;
    return true;
  }
  if (key == "Tab") {
    if (!shift) ch = 9;
    scan = 15;
    return true;
  }
  if (key == "Enter") {
    ch = 13, scan = 28;
    return true;
  }
  if (key == "Escape") {
    ch = 27, scan = 1;
    return true;
  }
  if (alt || ctrl) {
    const int letter = LetterOf(code, key);
    if (letter >= 0) {
      scan = kLetterScan[letter];
      if (!alt) ch = static_cast<uint8_t>(letter + 1);  // Ctrl-A is 1, as on the PC
      return true;
    }
    if (alt && code.size() == 6 && code.compare(0, 5, "Digit") == 0) {
      const char d = code[5];
      scan = static_cast<uint8_t>(d == '0' ? 129 : 120 + (d - '1'));
      return true;
    }
    return false;
  }
  // A typed character is a key value of one character: not "Shift", "Dead", "F11"...
  const std::string typed = Utf8ToCp437(key);
  if (typed.size() != 1 || (typed == "?" && key != "?")) return false;  // or one CP437 lacks
  ch = static_cast<uint8_t>(typed[0]);
  return ch >= 0x20;
}

}  // namespace tolv
