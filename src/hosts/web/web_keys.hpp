// A browser's key event as the PC's (character, scan) pair. Pure, so every key of the table can
// be tested without a browser.
#pragma once
#include <cstdint>
#include <string>

namespace tolv {

// Modifier bits of a browser key event.
namespace browser_mod {
constexpr int Shift = 1, Ctrl = 2, Alt = 4, Meta = 8, AltGraph = 16;
}  // namespace browser_mod

// `code` and `key` are KeyboardEvent.code and .key; `mods` the browser_mod bits. The keys of the
// game's table (F1..F3, the cursor and editing keys, Ctrl-Left and Ctrl-Right, Tab and Shift-Tab,
// Backspace, Enter, Esc, Alt-C) and typed characters are taken; false for the rest, which the
// browser keeps (F5, Ctrl-R, Alt-Left, modifier keys alone, dead keys, Meta combinations).
bool BrowserKey(const std::string& code, const std::string& key, int mods, uint8_t& ch,
                uint8_t& scan);

}  // namespace tolv
