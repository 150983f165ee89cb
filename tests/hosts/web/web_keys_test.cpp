// Browser key events as the PC's keys: every key of the game's table from KeyboardEvent.code
// and .key, and the keys the browser keeps.
#include "hosts/web/web_keys.hpp"

#include <gtest/gtest.h>

namespace tolv {
namespace {

using namespace browser_mod;

struct Case {
  const char* code;
  const char* key;
  int mods;
  bool taken;
  int ch, scan;
};

TEST(BrowserKey, MapsTheGamesKeysToThePcsPairs) {
  const Case cases[] = {
      {"F1", "F1", 0, true, 0, 59},
      {"F2", "F2", 0, true, 0, 60},
      {"F3", "F3", 0, true, 0, 61},
      {"Home", "Home", 0, true, 0, 71},
      {"End", "End", 0, true, 0, 79},
      {"PageUp", "PageUp", 0, true, 0, 73},
      {"PageDown", "PageDown", 0, true, 0, 81},
      {"ArrowUp", "ArrowUp", 0, true, 0, 72},
      {"ArrowDown", "ArrowDown", 0, true, 0, 80},
      {"ArrowLeft", "ArrowLeft", 0, true, 0, 75},
      {"ArrowRight", "ArrowRight", 0, true, 0, 77},
      {"ArrowUp", "ArrowUp", Shift, true, 0, 72},
      {"ArrowLeft", "ArrowLeft", Ctrl, true, 0, 115},
      {"ArrowRight", "ArrowRight", Ctrl, true, 0, 116},
      {"Insert", "Insert", 0, true, 0, 82},
      {"Delete", "Delete", 0, true, 0, 83},
      // The keypad with Num Lock off names the cursor keys; with it on it types digits.
      {"Numpad7", "Home", 0, true, 0, 71},
      {"Numpad2", "ArrowDown", 0, true, 0, 80},
      {"Numpad7", "7", 0, true, '7', 0},
      {"NumpadEnter", "Enter", 0, true, 13, 28},
      {"Tab", "Tab", 0, true, 9, 15},
      {"Tab", "Tab", Shift, true, 0, 15},
      {"Backspace", "Backspace", 0, true, 8, 14},
      {"Enter", "Enter", 0, true, 13, 28},
      {"Escape", "Escape", 0, true, 27, 1},
      {"KeyC", "c", Alt, true, 0, 46},
      {"KeyC", "\xc3\xa7", Alt, true, 0, 46},  // a Mac's Option-C types a letter of its own
      {"KeyI", "c", Alt, true, 0, 46},         // a Dvorak layout's C
      {"KeyS", "s", 0, true, 's', 0},
      {"KeyS", "S", Shift, true, 'S', 0},
      {"Space", " ", 0, true, ' ', 0},
      {"KeyE", "\xc3\xa9", 0, true, 0x82, 0},  // é is in the code page
      {"Digit2", "@", Ctrl | Alt | AltGraph, true, '@', 0},
      // The browser keeps the keys the game has no use for.
      {"KeyE", "\xe2\x82\xac", AltGraph, false, 0, 0},  // € is not in the code page
      {"F5", "F5", 0, false, 0, 0},
      {"F1", "F1", Shift, false, 0, 0},
      {"F11", "F11", 0, false, 0, 0},
      {"KeyR", "r", Ctrl, false, 0, 0},
      {"KeyW", "w", Ctrl, false, 0, 0},
      {"ArrowLeft", "ArrowLeft", Alt, false, 0, 0},
      {"Home", "Home", Ctrl, false, 0, 0},
      {"KeyF", "f", Alt, false, 0, 0},
      {"Digit1", "1", Alt, false, 0, 0},
      {"ShiftLeft", "Shift", Shift, false, 0, 0},
      {"Quote", "Dead", 0, false, 0, 0},
      {"KeyC", "c", Meta, false, 0, 0},
  };
  for (const Case& c : cases) {
    uint8_t ch = 0xEE, scan = 0xEE;
    const bool taken = BrowserKey(c.code, c.key, c.mods, ch, scan);
    EXPECT_EQ(taken, c.taken) << c.code << " " << c.key << " mods " << c.mods;
    if (!taken || !c.taken) continue;
    EXPECT_EQ(ch, c.ch) << c.code << " " << c.key << " mods " << c.mods;
    EXPECT_EQ(scan, c.scan) << c.code << " " << c.key << " mods " << c.mods;
  }
}

}  // namespace
}  // namespace tolv
