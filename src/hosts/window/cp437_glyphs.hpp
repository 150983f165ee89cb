// The 256 glyphs of code page 437 taken from the system's console fonts: one font first, a
// second one glyph by glyph for what the first lacks.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/window/psf_font.hpp"

namespace tolv {

constexpr int kGlyphRows = 16;

struct Cp437Glyphs {
  int width = 9;  // cell width: 9 for 8-pixel fonts (VGA text), or the font's own 9
  // Row bits of each glyph, bit x = pixel column x from the left.
  std::array<std::array<uint16_t, kGlyphRows>, 256> rows{};
  std::string primaryPath;
  bool withoutTable = false;          // the first font had no Unicode table
  std::string fallbackPath;           // empty when no second font was needed or found
  std::vector<uint8_t> fromFallback;  // characters drawn from the second font
  std::vector<uint8_t> missing;       // characters no font has: drawn as an empty box
};

// Where console fonts are looked for, in order (Debian, then other distributions).
const std::vector<std::string>& ConsoleFontDirs();
// The font files tried in each of those directories, in order of preference.
const std::vector<std::string>& ConsoleFontNames();

// Builds the glyphs of one font as cells of 8 or 9 x 16 (false when the font has another size).
// With a Unicode table each character goes through Cp437ToUnicode; without one the font is taken
// to be laid out in code page order. `found[ch]` tells whether the font had the character.
bool GlyphsFromFont(const PsfFont& font, Cp437Glyphs& glyphs, std::array<bool, 256>& found,
                    std::string& error);

// Loads `fontPath` (or, when empty, the first usable font of the search) and completes what it
// lacks from the next usable one in `dirs`. The error names the package and where it looked.
bool LoadCp437Glyphs(const std::string& fontPath, const std::vector<std::string>& dirs,
                     Cp437Glyphs& glyphs, std::string& error);

// One line saying which glyphs came from the second font or are missing; empty when none.
std::string DescribeMissingGlyphs(const Cp437Glyphs& glyphs);

}  // namespace tolv
