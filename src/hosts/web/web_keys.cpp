#include "hosts/web/web_keys.hpp"

#include "platform/cp437.hpp"

namespace tolv {

namespace {

constexpr uint8_t kScanC = 46;  // for Alt-C

struct NavKey {
  const char* key;      // KeyboardEvent.key; the keypad's keys with Num Lock off give the same
  uint8_t plain, ctrl;  // ctrl 0: the game has no use for it with Ctrl
};

constexpr NavKey kNavKeys[] = {
    {"Home", 71, 0},         {"ArrowUp", 72, 0}, {"PageUp", 73, 0},    {"ArrowLeft", 75, 115},
    {"ArrowRight", 77, 116}, {"End", 79, 0},     {"ArrowDown", 80, 0}, {"PageDown", 81, 0},
    {"Insert", 82, 0},       {"Delete", 83, 0},
};

// Whether a key is the C key: the layout's letter, else its place on a US keyboard (Alt with a
// letter may type another character, as on a Mac).
bool IsLetterC(const std::string& code, const std::string& key) {
  if (key == "c" || key == "C") return true;
  return key.size() != 1 && code == "KeyC";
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

  // F1..F3 by their place, whatever the layout calls them.
  if (code == "F1" || code == "F2" || code == "F3") {
    if (shift || ctrl || alt) return false;
    scan = static_cast<uint8_t>(59 + (code[1] - '1'));
    return true;
  }
  for (const NavKey& k : kNavKeys) {
    if (key == k.key) {
      if (alt || (ctrl && k.ctrl == 0)) return false;  // Alt-Left is the browser's Back
      scan = ctrl ? k.ctrl : k.plain;
      return true;
    }
  }
  if (alt && !ctrl) {
    if (!shift && IsLetterC(code, key)) {
      scan = kScanC;
      return true;
    }
    return false;
  }
  if (ctrl || alt) return false;  // Ctrl-R, Ctrl-W, Ctrl-F...: the browser's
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
  // A typed character is a key value of one character: not "Shift", "Dead", "F11"...
  const std::string typed = Utf8ToCp437(key);
  if (typed.size() != 1 || (typed == "?" && key != "?")) return false;  // or one CP437 lacks
  ch = static_cast<uint8_t>(typed[0]);
  return ch >= 0x20;
}

}  // namespace tolv
