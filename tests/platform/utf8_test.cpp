// The one UTF-8 decoder, and code page 437 to and from Unicode through it.
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.hpp"

namespace tolv {
namespace {

TEST(Utf8, DecodesOneCharacterAndTellsWhatIsBroken) {
  struct Case {
    std::string bytes;
    Utf8Step::Status status;
    char32_t cp;
    size_t length;
  } cases[] = {
      {"A", Utf8Step::Ok, U'A', 1},
      {"\xc3\xa9x", Utf8Step::Ok, U'\u00e9', 2},
      {"\xe2\x96\x91", Utf8Step::Ok, U'\u2591', 3},
      {"\xf0\x9f\x98\x80", Utf8Step::Ok, U'\U0001F600', 4},
      {"\xf4\x8f\xbf\xbf", Utf8Step::Ok, U'\U0010FFFF', 4},
      {"\xc3", Utf8Step::Incomplete, 0, 1},
      {"\xf0\x9f\x98", Utf8Step::Incomplete, 0, 3},
      // Invalid: only the valid start goes, the byte that broke it is read again.
      {"\xc3"
       "a",
       Utf8Step::Invalid, 0, 1},
      {"\xe2\x96"
       "a",
       Utf8Step::Invalid, 0, 2},
      {"\x80", Utf8Step::Invalid, 0, 1},
      {"\xc0\xaf", Utf8Step::Invalid, 0, 1},          // overlong
      {"\xe0\x80\xaf", Utf8Step::Invalid, 0, 1},      // overlong
      {"\xed\xa0\x80", Utf8Step::Invalid, 0, 1},      // a surrogate
      {"\xf4\x90\x80\x80", Utf8Step::Invalid, 0, 1},  // above U+10FFFF
      {"\xff", Utf8Step::Invalid, 0, 1},
  };
  for (const Case& c : cases) {
    Utf8Step step = DecodeUtf8(c.bytes, 0);
    EXPECT_EQ(step.status, c.status) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(step.length, c.length) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(step.cp, c.cp) << ::testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, EveryCodePageGlyphGoesThereAndBack) {
  for (int ch = 0; ch < 256; ++ch) {
    std::string utf8 = Cp437Utf8(static_cast<uint8_t>(ch));
    Utf8Step step = DecodeUtf8(utf8, 0);
    ASSERT_EQ(step.status, Utf8Step::Ok) << ch;
    EXPECT_EQ(step.length, utf8.size()) << ch;
    EXPECT_EQ(step.cp, Cp437ToUnicode[ch]) << ch;
    // Typed, the control range's glyphs are no characters (1 would be Ctrl-A); 0 shows a space.
    const int typed = ch == 0 ? ' ' : ch >= 0x20 && ch != 0x7F ? ch : 0;
    EXPECT_EQ(Cp437OfTyped(step.cp), typed) << ch;
  }
  EXPECT_EQ(Utf8ToCp437("\xc3\xa9\xe2\x82\xac\xc3"
                        "a\xe2\x97\x84"),
            "\x82?"
            "?a\x11");
}

}  // namespace
}  // namespace tolv
