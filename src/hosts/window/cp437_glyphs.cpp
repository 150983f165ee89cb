/*
 * Turns console fonts into the 256 cells of code page 437, each row a word whose bit 0 is the
 * leftmost pixel. LoadCp437Glyphs takes the font named by its caller, or else the first fit one
 * FindFonts meets, and GlyphsFromFont converts it and marks which characters it had. Gaps are then
 * filled from one further font of the search, and what that lacks too becomes a drawn box. The
 * result records these choices, and DescribeMissingGlyphs words them, so it is of use only after a
 * load.
 */
#include "hosts/window/cp437_glyphs.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "platform/cp437.hpp"

namespace tolv {

namespace {

// Characters that are blank by nature: a font need not have them.
bool BlankByNature(int ch) {
  // When the font lacks one of these, its rows stay zero and it draws as a blank; without this
  // test it would be shown as a missing-glyph box.
  return ch == 0 || ch == 32 || ch == 255;
}

bool IsFile(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a font file counts; a path that does not exist is
  // simply false.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An 8-pixel glyph in a 9-pixel cell: the line-drawing characters 0xC0-0xDF repeat their eighth
// column in the ninth, as a VGA does, so frames join up; the rest leave it blank.
uint16_t WidenRow(uint16_t row, int ch, int fontWidth) {
  // A 9-pixel font brings its own ninth column, which must not be overwritten.
  if (fontWidth == 9) return row;
  if (ch >= 0xC0 && ch <= 0xDF && (row & (1u << 7))) row |= 1u << 8;
  return row;
}

std::array<uint16_t, kGlyphRows> BoxGlyph() {
  std::array<uint16_t, kGlyphRows> rows{};
  // 0x7E sets columns 1 to 6 and 0x42 only columns 1 and 6: a hollow frame, 11 rows high, that
  // keeps clear of the cell's edges so neighbouring boxes stay apart.
  for (int y = 3; y <= 13; ++y) rows[y] = (y == 3 || y == 13) ? 0x7E : 0x42;
  return rows;
}

struct Candidate {
  std::string path;
  PsfFont font;
};

// The usable fonts of the search, in order; stops after `want` of them.
std::vector<Candidate> FindFonts(const std::vector<std::string>& dirs, size_t want,
                                 const std::string& skip) {
  std::vector<Candidate> out;
  for (const std::string& dir : dirs) {
    // Directories are the outer loop, so a less preferred name in an earlier directory wins over a
    // better one in a later directory.
    for (const std::string& name : ConsoleFontNames()) {
      const std::string path = dir + "/" + name;
      if (path == skip || !IsFile(path)) continue;
      Candidate c{path, {}};
      std::string error;
      // A font that cannot be read is passed over and its message dropped; the search goes on.
      if (!ReadPsfFont(path, c.font, error)) continue;
      // Without a Unicode table nobody knows which glyph is which: such a font is used only
      // when asked for by name.
      if ((c.font.width != 8 && c.font.width != 9) || c.font.height != kGlyphRows ||
          !c.font.hasUnicodeTable) {
        continue;
      }
      out.push_back(std::move(c));
      if (out.size() >= want) return out;
    }
  }
  return out;
}

std::string JoinDirs(const std::vector<std::string>& dirs) {
  std::string s;
  for (const std::string& d : dirs) s += (s.empty() ? "" : ", ") + d;
  return s;
}

}  // namespace

const std::vector<std::string>& ConsoleFontDirs() {
  static const std::vector<std::string> dirs = {
      "/usr/share/consolefonts", "/usr/share/kbd/consolefonts", "/usr/lib/kbd/consolefonts",
      "/lib/kbd/consolefonts"};
  return dirs;
}

// Must not be empty: LoadCp437Glyphs quotes the first name in its error.
const std::vector<std::string>& ConsoleFontNames() {
  // default8x16 is the VGA font itself; the others are common 8x16 fonts with most of it.
  static const std::vector<std::string> names = {
      "default8x16.psf.gz", "default8x16.psfu.gz",  "default8x16.psf",    "Lat15-VGA16.psf.gz",
      "Uni2-VGA16.psf.gz",  "lat9w-16.psfu.gz",     "lat1-16.psfu.gz",    "cp850-8x16.psf.gz",
      "alt-8x16.psf.gz",    "Lat15-Fixed16.psf.gz", "Uni2-Fixed16.psf.gz"};
  return names;
}

bool GlyphsFromFont(const PsfFont& font, Cp437Glyphs& glyphs, std::array<bool, 256>& found,
                    std::string& error) {
  if ((font.width != 8 && font.width != 9) || font.height != kGlyphRows) {
    error = "its glyphs are " + std::to_string(font.width) + " x " + std::to_string(font.height) +
            " pixels; 8 or 9 x 16 are needed";
    return false;
  }
  for (int ch = 0; ch < 256; ++ch) {
    int glyph = -1;
    if (font.hasUnicodeTable) {
      // A font with a table is looked up only by code point, whatever its glyph order; the index
      // is the character itself only for a font without one.
      glyph = font.find(Cp437ToUnicode[ch]);
    } else if (ch < font.glyphCount) {
      glyph = ch;
    }
    found[ch] = glyph >= 0;
    // The rows are left as they were, so the caller passes cleared glyphs if a gap is to read as
    // blank.
    if (glyph < 0) continue;
    for (int y = 0; y < kGlyphRows; ++y) {
      uint16_t row = 0;
      for (int x = 0; x < font.width; ++x) {
        // The font keeps its left pixel in the highest bit, the cell in bit 0, so each row is
        // mirrored: a font byte 0x80 becomes 0x01.
        if (font.pixel(glyph, x, y)) row |= 1u << x;
      }
      glyphs.rows[ch][y] = WidenRow(row, ch, font.width);
    }
  }
  return true;
}

bool LoadCp437Glyphs(const std::string& fontPath, const std::vector<std::string>& dirs,
                     Cp437Glyphs& glyphs, std::string& error) {
  glyphs = Cp437Glyphs{};
  Candidate primary;
  if (!fontPath.empty()) {
    std::string why;
    primary.path = fontPath;
    // A font asked for by name is not replaced by a searched one when it fails; the load ends
    // here.
    if (!ReadPsfFont(fontPath, primary.font, why)) {
      error = "cannot use the font " + fontPath + ": " + why;
      return false;
    }
  } else {
    std::vector<Candidate> found = FindFonts(dirs, 1, "");
    if (found.empty()) {
      error = "no usable console font (8 or 9 x 16 pixels, PSF) was found: looked for " +
              ConsoleFontNames().front() + " and others in " + JoinDirs(dirs) +
              ". Install the package console-data (apt-get install console-data), or pick a "
              "font with --font=PATH";
      return false;
    }
    primary = std::move(found.front());
  }
  std::array<bool, 256> have{};
  std::string why;
  // Fonts from the search have passed the size test already; this catches a named font of another
  // size.
  if (!GlyphsFromFont(primary.font, glyphs, have, why)) {
    error = "cannot use the font " + primary.path + ": " + why;
    return false;
  }
  glyphs.primaryPath = primary.path;
  glyphs.withoutTable = !primary.font.hasUnicodeTable;

  std::vector<uint8_t> lacking;
  for (int ch = 0; ch < 256; ++ch) {
    if (!have[ch] && !BlankByNature(ch)) lacking.push_back(static_cast<uint8_t>(ch));
  }
  if (lacking.empty()) return true;

  // The first font is skipped by its path, as it could only lack the same characters again.
  std::vector<Candidate> second = FindFonts(dirs, 1, primary.path);
  std::array<bool, 256> haveSecond{};
  Cp437Glyphs secondGlyphs;
  // Converted into a separate set, so that the second font cannot replace characters the first one
  // has. Without a second font haveSecond stays all false and the loop below draws boxes.
  if (!second.empty() && GlyphsFromFont(second.front().font, secondGlyphs, haveSecond, why)) {
    glyphs.fallbackPath = second.front().path;
  }
  for (uint8_t ch : lacking) {
    if (haveSecond[ch]) {
      glyphs.rows[ch] = secondGlyphs.rows[ch];
      glyphs.fromFallback.push_back(ch);
    } else {
      glyphs.rows[ch] = BoxGlyph();
      glyphs.missing.push_back(ch);
    }
  }
  // A second font that supplied nothing is not reported as used.
  if (glyphs.fromFallback.empty()) glyphs.fallbackPath.clear();
  return true;
}

std::string DescribeMissingGlyphs(const Cp437Glyphs& glyphs) {
  auto list = [](const std::vector<uint8_t>& chars) {
    std::string s;
    for (uint8_t ch : chars) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X ", ch);
      if (!s.empty()) s += ", ";
      s += hex;
      s += Cp437Utf8(ch);
    }
    return s;
  };
  // The first part that applies brings the "tolv: " prefix and later ones are joined with "; ", so
  // the line stays empty when there is nothing to tell.
  std::string line;
  if (glyphs.withoutTable) {
    line = "tolv: " + glyphs.primaryPath +
           " has no Unicode table: its glyphs are taken in code page 437 order";
  }
  if (!glyphs.fromFallback.empty()) {
    line += std::string(line.empty() ? "tolv: " : "; ") + glyphs.primaryPath + " lacks " +
            std::to_string(glyphs.fromFallback.size()) + " glyphs of code page 437 (" +
            list(glyphs.fromFallback) + "), taken from " + glyphs.fallbackPath;
  }
  if (!glyphs.missing.empty()) {
    line += std::string(line.empty() ? "tolv: " : "; ") + "no font has " +
            std::to_string(glyphs.missing.size()) + " glyphs (" + list(glyphs.missing) +
            "), drawn as empty boxes";
  }
  return line;
}

}  // namespace tolv
