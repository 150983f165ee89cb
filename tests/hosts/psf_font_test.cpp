// The console font reader and the code page 437 glyph set built from one or two fonts.
#include "hosts/window/psf_font.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/window/cp437_glyphs.hpp"
#include "platform/cp437.hpp"

namespace tolv {
namespace {

// A recognisable row for every glyph and line.
uint8_t Pattern(int glyph, int y) {
  return static_cast<uint8_t>(glyph * 7 + y * 13 + 1);
}

void PutLe16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void PutLe32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Handles code points below 0x10000 only, since a larger one would spill out of the three-byte
// lead. 0xC9 becomes C3 89, and 0x2554 becomes E2 95 94.
void PutUtf8(std::vector<uint8_t>& b, char32_t cp) {
  if (cp < 0x80) {
    b.push_back(static_cast<uint8_t>(cp));
  } else if (cp < 0x800) {
    b.push_back(static_cast<uint8_t>(0xC0 | (cp >> 6)));
    b.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  } else {
    b.push_back(static_cast<uint8_t>(0xE0 | (cp >> 12)));
    b.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
    b.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  }
}

// A PSF1 font of 256 8x16 glyphs. Glyph g is named by the code points in names[g]; without a
// name for a glyph it maps nothing. Glyph 66 also carries a combining sequence.
std::vector<uint8_t> MakePsf1(const std::vector<std::vector<char32_t>>& names, bool table = true) {
  // Two magic bytes, the mode byte whose bit 0x02 announces the Unicode table, and the glyph
  // height. With 256 glyphs of 16 bytes after it, the table starts at offset 4100.
  std::vector<uint8_t> b = {0x36, 0x04, static_cast<uint8_t>(table ? 0x02 : 0x00), 16};
  for (int g = 0; g < 256; ++g) {
    for (int y = 0; y < 16; ++y) b.push_back(Pattern(g, y));
  }
  if (!table) return b;
  for (int g = 0; g < 256; ++g) {
    // A list shorter than 256, even an empty one, is allowed: the glyphs past its end get an entry
    // with no names.
    if (g < static_cast<int>(names.size())) {
      for (char32_t cp : names[g]) PutLe16(b, static_cast<uint16_t>(cp));
    }
    // 0xFFFE opens a sequence, here A with a combining acute accent. It has to follow the plain
    // names and stand before the entry's end mark.
    if (g == 66) {
      PutLe16(b, 0xFFFE);
      PutLe16(b, 0x0041);
      PutLe16(b, 0x0301);
    }
    // An entry belongs to a glyph by its position alone, so a nameless glyph needs its end mark
    // too; without it every later name would move down by one glyph.
    PutLe16(b, 0xFFFF);
  }
  return b;
}

// A PSF2 font of `count` glyphs `width` x 16, glyph g named by names[g] (UTF-8 table).
std::vector<uint8_t> MakePsf2(int count, int width,
                              const std::vector<std::vector<char32_t>>& names) {
  // Rounds up to whole bytes: width 8 takes one byte, width 9 takes two. The bitmap loop writes at
  // most two bytes a row, so width must stay within 1 to 16.
  const int rowBytes = (width + 7) / 8;
  std::vector<uint8_t> b = {0x72, 0xB5, 0x4A, 0x86};
  // Seven little-endian words follow the magic: version, header size, flags (1 means a Unicode
  // table), glyph count, bytes per glyph, height and width. Together they fill the 32 bytes that
  // the header size states.
  PutLe32(b, 0);
  PutLe32(b, 32);
  PutLe32(b, 1);
  PutLe32(b, static_cast<uint32_t>(count));
  PutLe32(b, static_cast<uint32_t>(rowBytes * 16));
  PutLe32(b, 16);
  PutLe32(b, static_cast<uint32_t>(width));
  for (int g = 0; g < count; ++g) {
    for (int y = 0; y < 16; ++y) {
      b.push_back(Pattern(g, y));
      if (rowBytes == 2) b.push_back(y % 2 ? 0x80 : 0x00);  // column 8 on odd lines
    }
  }
  for (int g = 0; g < count; ++g) {
    if (g < static_cast<int>(names.size())) {
      for (char32_t cp : names[g]) PutUtf8(b, cp);
    }
    // 0xFF never occurs in UTF-8, so it can end an entry without being taken for part of a name.
    b.push_back(0xFF);
  }
  return b;
}

// Names every glyph after the code page 437 character of the same number, except `skip`.
std::vector<std::vector<char32_t>> Cp437Names(const std::vector<int>& skip = {}) {
  std::vector<std::vector<char32_t>> names(256);
  for (int ch = 1; ch < 256; ++ch) {
    // Glyph 0 and the skipped ones keep an empty list, so the font has a bitmap for them but no
    // character leads to it.
    if (std::find(skip.begin(), skip.end(), ch) == skip.end()) names[ch] = {Cp437ToUnicode[ch]};
  }
  // Glyph 32 answers to the plain space whatever the code page table holds for it, and even when
  // 32 is in `skip`.
  names[32].push_back(0x0020);
  return names;
}

// Gives each test a fresh directory of its own, so a font search there finds only what that test
// wrote.
class FontFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/tolv-psf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Only `gzip` decides the format, not the name. Tests rely on this to store damaged or plain
  // bytes under a .gz name.
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes, bool gzip) {
    const std::string path = dir_ + "/" + name;
    if (gzip) {
      gzFile f = gzopen(path.c_str(), "wb");
      gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
      // Closing writes out the remaining compressed data and the gzip trailer; before that the
      // file is incomplete.
      gzclose(f);
    } else {
      FILE* f = std::fopen(path.c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }

  std::string dir_;
};

TEST_F(FontFiles, ReadsAGzippedPsf1WithItsUnicodeTable) {
  std::vector<std::vector<char32_t>> names(256);
  names[1] = {0x263A};
  names[65] = {0x0041, 0x0391};  // A and Greek capital alpha share a glyph
  names[66] = {0x0042};
  PsfFont font;
  std::string error;
  ASSERT_TRUE(ReadPsfFont(write("one.psf.gz", MakePsf1(names), true), font, error)) << error;
  EXPECT_EQ(font.width, 8);
  EXPECT_EQ(font.height, 16);
  EXPECT_EQ(font.glyphCount, 256);
  EXPECT_TRUE(font.hasUnicodeTable);
  EXPECT_EQ(font.find(0x263A), 1);
  EXPECT_EQ(font.find(0x0041), 65);
  EXPECT_EQ(font.find(0x0391), 65);
  EXPECT_EQ(font.find(0x0042), 66);
  EXPECT_EQ(font.find(0x0301), -1);  // only inside a combining sequence
  EXPECT_EQ(font.find(0x263B), -1);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(font.pixel(65, x, 3), ((Pattern(65, 3) >> (7 - x)) & 1) != 0) << x;
  }
}

TEST_F(FontFiles, ReadsAPlainPsf2NineWide) {
  PsfFont font;
  std::string error;
  ASSERT_TRUE(ReadPsfFont(write("two.psfu", MakePsf2(3, 9, {{0x41}, {0x2554, 0xC9}, {}}), false),
                          font, error))
      << error;
  EXPECT_EQ(font.width, 9);
  EXPECT_EQ(font.bytesPerRow, 2);
  EXPECT_EQ(font.glyphCount, 3);
  EXPECT_EQ(font.find(0x2554), 1);  // three-byte UTF-8
  EXPECT_EQ(font.find(0xC9), 1);    // two-byte UTF-8
  EXPECT_EQ(font.find(0x41), 0);
  EXPECT_TRUE(font.pixel(2, 8, 1));
  EXPECT_FALSE(font.pixel(2, 8, 2));
  EXPECT_EQ(font.pixel(2, 0, 5), (Pattern(2, 5) & 0x80) != 0);
}

TEST_F(FontFiles, AFileThatCannotBeReadSaysWhyInWords) {
  std::vector<uint8_t> packed;
  {
    const std::string path = write("packed.psf.gz", MakePsf1(Cp437Names()), true);
    FILE* f = std::fopen(path.c_str(), "rb");
    uint8_t buf[65536];
    // One read takes the whole archive: the font is 5,130 bytes before packing, far below the
    // buffer's 65,536.
    packed.assign(buf, buf + std::fread(buf, 1, sizeof buf, f));
    std::fclose(f);
  }
  // The gzip header in front stays intact, so the file is still recognised as compressed and the
  // failure comes from unpacking. The last eight bytes, checksum and length, are left alone too.
  for (size_t at = 20; at < packed.size() - 8; ++at) packed[at] ^= 0x5A;  // the deflate data
  const std::string fifo = dir_ + "/fifo.psf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path, why;
  } cases[] = {
      {dir_, "cannot read it: Is a directory"},
      {dir_ + "/none.psf", "cannot open it: No such file or directory"},
      // Read, it would wait for a writer for ever, or never end.
      {fifo, "it is not a regular file"},
      {"/dev/zero", "it is not a regular file"},
      {write("damaged.psf.gz", packed, false), "cannot read it: invalid"},
  };
  for (const auto& c : cases) {
    PsfFont font;
    std::string error;
    EXPECT_FALSE(ReadPsfFont(c.path, font, error)) << c.path;
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves room for the library's own words after it.
    EXPECT_EQ(error.rfind(c.why, 0), 0u) << error;
  }
}

TEST(PsfFont, RejectsWhatIsNotAWholeFont) {
  const std::vector<uint8_t> psf1 = MakePsf1(Cp437Names());
  const std::vector<uint8_t> psf2 = MakePsf2(4, 8, {{0x41}});
  std::vector<uint8_t> badSize = psf2;
  // Offset 20 is the low byte of the sixth header word, the bytes per glyph, which was 16.
  badSize[20] = 17;  // glyph bytes that don't match 8 x 16
  std::vector<uint8_t> badUtf8 = psf2;
  // The table starts after the 32-byte header and four glyphs of 16 bytes, at offset 96. The byte
  // replaced there is glyph 0's only name, 0x41.
  badUtf8[32 + 4 * 16] = 0xC3;  // a lead byte followed by the table's end mark
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"another format", {'P', 'K', 3, 4, 0, 0}},
      {"PSF1 glyphs cut short", std::vector<uint8_t>(psf1.begin(), psf1.begin() + 1000)},
      {"PSF1 table cut short", std::vector<uint8_t>(psf1.begin(), psf1.end() - 3)},
      {"PSF2 header cut short", std::vector<uint8_t>(psf2.begin(), psf2.begin() + 20)},
      {"PSF2 table cut short", std::vector<uint8_t>(psf2.begin(), psf2.end() - 1)},
      {"PSF2 glyph size", badSize},
      {"PSF2 table not UTF-8", badUtf8},
  };
  for (const auto& c : cases) {
    PsfFont font;
    std::string error;
    EXPECT_FALSE(ParsePsfFont(c.bytes, font, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    // A font can fail as late as its table, after good glyph data; even then no glyphs may be left
    // for the caller to use.
    EXPECT_EQ(font.glyphCount, 0) << c.what;
  }
}

TEST_F(FontFiles, WidensLineDrawingCharactersOnlyAndMapsThroughTheCodePage) {
  // Glyph numbers differ from the code page: the table alone says which is which.
  std::vector<std::vector<char32_t>> names(256);
  names[10] = {Cp437ToUnicode[0xC4]};  // ─
  names[11] = {Cp437ToUnicode[0x41]};  // A
  names[12] = {Cp437ToUnicode[0x11]};  // ◄
  PsfFont font;
  std::string error;
  ASSERT_TRUE(ParsePsfFont(MakePsf1(names), font, error)) << error;
  Cp437Glyphs glyphs;
  std::array<bool, 256> found{};
  ASSERT_TRUE(GlyphsFromFont(font, glyphs, found, error)) << error;
  EXPECT_TRUE(found[0xC4]);
  EXPECT_TRUE(found[0x11]);
  EXPECT_FALSE(found[0x42]);
  for (int y = 0; y < 16; ++y) {
    const uint16_t row = glyphs.rows[0xC4][y];
    const bool col7 = (Pattern(10, y) & 0x01) != 0;
    EXPECT_EQ(((row >> 7) & 1) != 0, col7) << y;
    EXPECT_EQ(((row >> 8) & 1) != 0, col7) << "ninth column repeats the eighth, line " << y;
    EXPECT_EQ((glyphs.rows[0x41][y] >> 8) & 1, 0) << "a letter keeps a blank ninth column";
    EXPECT_EQ(glyphs.rows[0x41][y] & 1, (Pattern(11, y) >> 7) & 1) << "bit 0 is the left column";
  }
}

TEST_F(FontFiles, FillsMissingGlyphsFromASecondFontAndSaysWhich) {
  const std::string primary = write("mine.psf", MakePsf1(Cp437Names({1, 2, 0x7F})), false);
  // The second font, found by the search, has all but 0x7F; its glyphs differ from the first's.
  std::vector<std::vector<char32_t>> shifted(256);
  // Moving each character up one glyph makes a lookup by number give the wrong bitmap. The loop
  // stops at 254 to keep ch + 1 inside the 256 entries.
  for (int ch = 1; ch < 255; ++ch) shifted[ch + 1] = {Cp437ToUnicode[ch]};
  // U+2302 is character 0x7F, which the first font lacks as well, so it must end up in `missing`.
  for (auto& n : shifted) n.erase(std::remove(n.begin(), n.end(), U'\u2302'), n.end());
  write("default8x16.psf", MakePsf1(shifted), false);

  Cp437Glyphs glyphs;
  std::string error;
  ASSERT_TRUE(LoadCp437Glyphs(primary, {dir_}, glyphs, error)) << error;
  EXPECT_EQ(glyphs.primaryPath, primary);
  EXPECT_EQ(glyphs.fallbackPath, dir_ + "/default8x16.psf");
  EXPECT_EQ(glyphs.fromFallback, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(glyphs.missing, (std::vector<uint8_t>{0x7F}));
  for (int y = 0; y < 16; ++y) {
    uint16_t fromSecond = 0;
    for (int x = 0; x < 8; ++x) fromSecond |= ((Pattern(2, y) >> (7 - x)) & 1) << x;
    EXPECT_EQ(glyphs.rows[1][y], fromSecond) << "glyph 01 is the second font's glyph 2";
  }
  const std::string note = DescribeMissingGlyphs(glyphs);
  EXPECT_TRUE(note.starts_with("tolv: ")) << "as every line of the program";
  EXPECT_NE(note.find(primary), std::string::npos) << note;
  EXPECT_NE(note.find("01 \u263A, 02 \u263B"), std::string::npos) << note;
  EXPECT_NE(note.find(dir_ + "/default8x16.psf"), std::string::npos) << note;
  EXPECT_NE(note.find("7F \u2302"), std::string::npos) << note;
}

TEST_F(FontFiles, NamesThePackageAndThePlacesWhenNoFontIsFound) {
  write("default8x16.psf.gz", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}, false);
  Cp437Glyphs glyphs;
  std::string error;
  // An empty path means no font was named, so the directories are searched. The first holds a file
  // with a fitting name but no font in it, and the second doesn't exist.
  EXPECT_FALSE(LoadCp437Glyphs("", {dir_, dir_ + "/nowhere"}, glyphs, error));
  EXPECT_NE(error.find("console-data"), std::string::npos) << error;
  EXPECT_NE(error.find(dir_ + ", " + dir_ + "/nowhere"), std::string::npos) << error;
  EXPECT_NE(error.find("--font=PATH"), std::string::npos) << error;

  EXPECT_FALSE(LoadCp437Glyphs(dir_ + "/default8x16.psf.gz", {}, glyphs, error));
  EXPECT_NE(error.find(dir_ + "/default8x16.psf.gz"), std::string::npos) << error;

  const std::string small = write("small.psf", MakePsf2(256, 8, {}), false);
  std::vector<uint8_t> eightHigh = MakePsf1({}, false);
  eightHigh[3] = 8;
  // Cuts the bitmap to the 2,052 bytes that the new height calls for, so the file is a well-formed
  // font and is refused for its size alone.
  eightHigh.resize(4 + 256 * 8);
  EXPECT_FALSE(LoadCp437Glyphs(write("eight.psf", eightHigh, false), {}, glyphs, error));
  EXPECT_NE(error.find("8 x 8"), std::string::npos) << error;
  EXPECT_TRUE(LoadCp437Glyphs(small, {}, glyphs, error)) << error;  // 8 x 16, no table names
}

TEST_F(FontFiles, AFontWithoutUnicodeTableIsUsedOnlyWhenNamed) {
  const std::string plain = write("default8x16.psf", MakePsf1({}, false), false);
  Cp437Glyphs glyphs;
  std::string error;
  EXPECT_FALSE(LoadCp437Glyphs("", {dir_}, glyphs, error)) << "the search skips it";
  // Without a table, glyph n stands for character n, which leaves nothing missing.
  ASSERT_TRUE(LoadCp437Glyphs(plain, {dir_}, glyphs, error)) << error;
  EXPECT_TRUE(glyphs.missing.empty());
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ((glyphs.rows[0xC9][2] >> x) & 1, (Pattern(0xC9, 2) >> (7 - x)) & 1) << "in order";
  }
  EXPECT_NE(DescribeMissingGlyphs(glyphs).find("no Unicode table"), std::string::npos);
}

TEST(SystemFont, DefaultVgaFontCoversTheWholeCodePage) {
  const std::string path = "/usr/share/consolefonts/default8x16.psf.gz";
  struct stat st {};
  // The font belongs to the system, so a machine without it skips this test instead of failing.
  if (stat(path.c_str(), &st) != 0) GTEST_SKIP() << "console-data is not installed";
  Cp437Glyphs glyphs;
  std::string error;
  ASSERT_TRUE(LoadCp437Glyphs(path, {}, glyphs, error)) << error;
  EXPECT_TRUE(glyphs.fromFallback.empty()) << DescribeMissingGlyphs(glyphs);
  EXPECT_TRUE(glyphs.missing.empty()) << DescribeMissingGlyphs(glyphs);
  // ◄ points left: its widest line is filled from the far left column rightwards.
  bool leftmost = false;
  // Bit 0 is the left column, so a row counts when it has a pixel in column 0 or 1 and another in
  // column 6. One such row is enough.
  for (uint16_t row : glyphs.rows[0x11]) leftmost |= (row & 0x03) != 0 && (row & 0x40) != 0;
  EXPECT_TRUE(leftmost);
}

}  // namespace
}  // namespace tolv
