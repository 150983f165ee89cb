// Code page 437: the PC's 256 glyphs as Unicode, the control range included (17 is U+25C4).
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace tolv {

extern const std::array<char32_t, 256> Cp437ToUnicode;
// One CP437 byte as UTF-8.
std::string Cp437Utf8(uint8_t ch);
// The code a typed character has: printable ASCII, or a glyph of 128..255; 0 when the code page
// lacks it (the control range's glyphs are no typed characters: 1 is Ctrl-A).
uint8_t Cp437OfTyped(char32_t cp);
// A UTF-8 text as CP437 bytes ('?' for what the code page lacks).
std::string Utf8ToCp437(const std::string& utf8);

}  // namespace tolv
