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

// `code` and `key` are KeyboardEvent.code and .key; `mods` the browser_mod bits. False for keys
// the PC has no code for (modifier keys alone, dead keys, F11, F12, Meta combinations): the
// browser keeps those.
bool BrowserKey(const std::string& code, const std::string& key, int mods, uint8_t& ch,
                uint8_t& scan);

}  // namespace tolv
