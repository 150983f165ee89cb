/*
 * Writes the glyph rows to a headerless file of fixed size and reads them back, both in the same
 * order, so the two loops must change together.
 */
#include "hosts/web/glyph_file.hpp"

#include <cstdio>
#include <vector>

namespace tolv {

bool WriteGlyphFile(const std::string& path, const Cp437Glyphs& glyphs, std::string& error) {
  std::vector<uint8_t> bytes;
  bytes.reserve(kGlyphFileBytes);
  for (const auto& rows : glyphs.rows) {
    for (uint16_t row : rows) {
      bytes.push_back(static_cast<uint8_t>(row & 0xFF));
      bytes.push_back(static_cast<uint8_t>(row >> 8));
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot create " + path;
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first in the test: it must happen even after a short write, and buffered bytes
  // may fail only here.
  if (std::fclose(f) != 0 || !ok) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool ReadGlyphFile(const std::string& path, Cp437Glyphs& glyphs, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open the font's glyphs " + path;
    return false;
  }
  // The spare byte makes a file that is too long give a wrong count too.
  std::vector<uint8_t> bytes(kGlyphFileBytes + 1);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  if (got != kGlyphFileBytes) {
    error = "the font's glyphs " + path + " are not " + std::to_string(kGlyphFileBytes) + " bytes";
    return false;
  }
  // Reached only with the right size, so a failed read leaves the caller's glyphs as they were.
  glyphs = Cp437Glyphs{};
  size_t at = 0;
  for (auto& rows : glyphs.rows) {
    for (uint16_t& row : rows) {
      // Low byte first: 0x80, 0x01 give 0x0180.
      row = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
      at += 2;
    }
  }
  return true;
}

}  // namespace tolv
