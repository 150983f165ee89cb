// The console font's glyphs as the web build packs them: 256 characters of 16 rows, each row a
// little-endian 16-bit word whose bit x is pixel column x of the 9-pixel cell.
#pragma once
#include <string>

#include "hosts/window/cp437_glyphs.hpp"

namespace tolv {

constexpr size_t kGlyphFileBytes = 256 * kGlyphRows * 2;

bool WriteGlyphFile(const std::string& path, const Cp437Glyphs& glyphs, std::string& error);
bool ReadGlyphFile(const std::string& path, Cp437Glyphs& glyphs, std::string& error);

}  // namespace tolv
