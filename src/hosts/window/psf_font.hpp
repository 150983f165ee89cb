// Linux console fonts (PSF1 and PSF2, plain or gzip-packed) with their Unicode tables.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolv {

struct PsfFont {
  int width = 0;
  int height = 0;
  int glyphCount = 0;
  int bytesPerRow = 0;           // (width + 7) / 8
  std::vector<uint8_t> bitmaps;  // glyphCount glyphs of height rows, bytesPerRow each, MSB left
  bool hasUnicodeTable = false;
  std::unordered_map<char32_t, int> glyphOf;  // code point -> glyph index (single code points)

  bool pixel(int glyph, int x, int y) const {
    const uint8_t row = bitmaps[(static_cast<size_t>(glyph) * height + y) * bytesPerRow + x / 8];
    return (row >> (7 - x % 8)) & 1;
  }
  // The glyph for a code point; -1 when the table has none. A font without a table counts as
  // laid out in code page order, so the caller handles that case.
  int find(char32_t cp) const {
    auto it = glyphOf.find(cp);
    return it == glyphOf.end() ? -1 : it->second;
  }
};

// Parses a PSF1 or PSF2 font held in memory (already unpacked).
bool ParsePsfFont(const std::vector<uint8_t>& bytes, PsfFont& font, std::string& error);
// Reads a font file, gzip-packed or not.
bool ReadPsfFont(const std::string& path, PsfFont& font, std::string& error);

}  // namespace tolv
