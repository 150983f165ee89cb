/*
 * Checks the art and credit texts as plain data, then plays the two opening screens, ShowPresents
 * and ShowTitle, and the slide from the title to the play layout. The script is queued before the
 * screen starts; its steps look at the page while the screen is up, and its keys or clicks end it.
 * Times are emulated milliseconds, so the tests can hold the moment of the "any key" offer and the
 * end of a screen to within 100 ms. SlideToPlayLayout works on what ShowTitle left behind, so its
 * test runs both in that order.
 */
#include "screens/titles.hpp"

#include <gtest/gtest.h>

#include "pages.hpp"
#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "screens/board.hpp"
#include "screens_fixture.hpp"
#include "session/info_exit.hpp"
#include "ui/input.hpp"
#include "ui/mouse.hpp"
#include "ui/palette.hpp"

namespace tolv {
namespace {

using test::At;
using test::Ch;
using test::Snapshot;
using test::Text;

bool ArtCharacter(char c) {
  // Space, full block, lower half and upper half in the PC character set. A plain char may be
  // signed, and then 219 would compare as a negative number.
  const auto u = static_cast<unsigned char>(c);
  return u == 32 || u == 219 || u == 220 || u == 223;
}

TEST(TitleArtTest, LogoAndLettersUseOnlyBlocksAndTheSpansMatchTheLetters) {
  for (std::string_view row : MakerLogo) {
    EXPECT_EQ(row.size(), 65u);
    for (char c : row) EXPECT_TRUE(ArtCharacter(c));
  }
  for (std::string_view row : ProductLetters) {
    EXPECT_EQ(row.size(), 12u);
    for (char c : row) EXPECT_TRUE(ArtCharacter(c));
  }
  for (int letter = 0; letter < 4; ++letter) {
    bool lit = false;
    // The letters are stacked four rows each, so letter 2 has rows 8 to 11. A letter made only of
    // spaces would pass the checks above.
    for (int r = 0; r < 4; ++r)
      lit |= ProductLetters[4 * letter + r].find_first_not_of(' ') != std::string_view::npos;
    EXPECT_TRUE(lit) << "letter " << letter;
  }
  // Art column a (0-based) is offset a + 2; a column is lit when any row has a block there.
  auto lit = [](int a) {
    for (std::string_view row : MakerLogo)
      if (row[a] != ' ') return true;
    return false;
  };
  std::vector<int> spanOf(65, -1);
  int previousEnd = 0;
  for (int i = 0; i < 9; ++i) {
    const LetterSpan sp = LogoLetterSpans[i];
    SCOPED_TRACE(i);
    // These two stop the test, because the span is used below to index the 65 columns. A span with
    // offset 2 and width 7 covers art columns 0 to 6.
    ASSERT_GE(sp.Offset, 2);
    ASSERT_LE(sp.Offset - 2 + sp.Width, 65);
    // The spans must run from left to right without overlap, though one may start right where the
    // one before it ends. previousEnd is one past the last column used.
    EXPECT_GT(sp.Offset - 2, previousEnd - 1);
    // Both edge columns must be lit, so a span cannot be wider than its letter; the last loop
    // finds spans that are too narrow.
    EXPECT_TRUE(lit(sp.Offset - 2));
    EXPECT_TRUE(lit(sp.Offset - 2 + sp.Width - 1));
    for (int a = sp.Offset - 2; a < sp.Offset - 2 + sp.Width; ++a) spanOf[a] = i;
    previousEnd = sp.Offset - 2 + sp.Width;
  }
  for (int a = 0; a < 65; ++a)
    if (spanOf[a] < 0) {
      EXPECT_FALSE(lit(a)) << "art column " << a << " lies outside every letter";
    }
}

TEST(TitleArtTest, CreditTextsKeepTheirLengths) {
  // This test has no fixture, so it resets the state and sets the texts itself.
  ResetRulesState();
  SetCreditTexts();
  const CreditTextsRecord& t = CreditTexts;
  EXPECT_EQ(t.ProductName, "Tolv");
  EXPECT_EQ(t.Version, "v1.0");
  // An exact length, since the name is read back as 30 columns from column 26; texts that are
  // centred on the screen only have an upper limit.
  EXPECT_EQ(t.Presenter.size(), 30u);
  EXPECT_LE(t.Dedication.size(), 69u);
  EXPECT_FALSE(t.Dedication.empty());
  EXPECT_LE(t.Rights.size(), 23u);
  EXPECT_FALSE(t.Rights.empty());
  EXPECT_LE(t.Author.size(), 13u);
  EXPECT_FALSE(t.Author.empty());
  EXPECT_LE(t.Address1.size(), 28u);
  EXPECT_LE(t.Address2.size(), 28u);
  for (const std::string& p : t.Products) EXPECT_LE(p.size(), 40u);
  EXPECT_LE(t.Credit1.size(), 40u);
  EXPECT_LE(t.Credit2.size(), 40u);
}

struct TitlesTest : test::ScreensTest {
  // -1 until the offer has been seen.
  int64_t anyKeyAt = -1;
  // Notes when the key bar first offers "any key".
  void WatchKeyBar() {
    // The step ends at the first sight of the offer, so whatever a test queues after it runs only
    // once the screen is complete and waiting. The time is noted inside the condition, the one
    // place that runs at that moment.
    s.until(
        [this] {
          if (anyKeyAt < 0 && Text(25, 1, 80).find("AnyKey") != std::string::npos)
            anyKeyAt = s.now();
          return anyKeyAt >= 0;
        },
        "the key bar");
  }
};

TEST_F(TitlesTest, PresentsScreenLayoutAndItsThirtySecondEnd) {
  bool checked = false;
  WatchKeyBar();
  s.call([&] {
    checked = true;
    EXPECT_EQ(Ch(2, 4), 0xDB);
    EXPECT_EQ(Ch(24, 77), 0xDB);
    EXPECT_EQ(Ch(2, 40), 0xDF);
    EXPECT_EQ(At(2, 4), MakeAttr(0, 15));
    EXPECT_EQ(Text(3, 5, 9), "Presents ");
    EXPECT_EQ(Text(4, 5, 9), "resents P");
    EXPECT_EQ(Text(5, 5, 18), "esents Presents Pr");
    // The word and its space repeat every 9 columns, and column 68 is 63 = 7 * 9 columns after
    // column 5, so both must show the same letters.
    EXPECT_EQ(Text(23, 68, 9), Text(23, 5, 9));
    // Each stripe is one colour from row 3 to row 23, light grey or a colour on black.
    for (int c = 5; c <= 76; ++c) {
      EXPECT_EQ(At(3, c), At(23, c)) << c;
      EXPECT_EQ(At(3, c) & 0xF0, 0) << c;
      EXPECT_NE(At(3, c) & 0x0F, 0) << c;
    }
    EXPECT_EQ(At(10, 6), MakeAttr(4, 9));
    EXPECT_EQ(At(16, 74), MakeAttr(4, 9));
    EXPECT_EQ(At(12, 7), MakeAttr(4, 15));
    EXPECT_EQ(At(17, 7), AttrShadow);
    EXPECT_EQ(At(17, 75), AttrShadow);
    EXPECT_EQ(At(11, 75), AttrShadow);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(Text(11 + r, 8, 65), std::string(MakerLogo[r]));
    const std::string name = CreditTexts.Presenter;
    EXPECT_EQ(Text(15, 26, 30), name);
    EXPECT_EQ(At(15, 26), MakeAttr(4, 15));
  });
  // No input comes in this minute, so the screen has to end by its own time limit.
  s.wait(60000);
  ASSERT_TRUE(s.runCode([] { ShowPresents(); })) << s.failure();
  EXPECT_TRUE(checked);
  // Ten strips of 25 moves at 10 ms, then the loop from about 2.5 s: "any key" at its second
  // change of second (4 s), the end at its 30th (32 s).
  EXPECT_GE(anyKeyAt, 4000);
  EXPECT_LT(anyKeyAt, 4100);
  EXPECT_GE(s.now(), 32000);
  EXPECT_LT(s.now(), 32100);
  EXPECT_EQ(Text(25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(CurrentKeyBar, &KeyBarNone);
}

TEST_F(TitlesTest, SavedLogoHoldsTheLogoBoxInYellowOnRed) {
  Options.FastMode = true;
  s.key(' ');
  ASSERT_TRUE(s.runCode([] { ShowPresents(); })) << s.failure();
  for (int r = 0; r < kLogoRows; ++r)
    for (int c = 0; c < kLogoCols; ++c) {
      const uint8_t ch = SavedLogo[(r * kLogoCols + c) * 2],
                    attr = SavedLogo[(r * kLogoCols + c) * 2 + 1];
      // The characters equal those on the screen, but the art is saved in yellow while the screen
      // shows white, so the attributes are checked by position instead.
      EXPECT_EQ(ch, Ch(10 + r, 6 + c)) << r << "," << c;
      const bool art = r >= 1 && r <= 4 && c >= 2 && c <= 66;
      const bool frame = r == 0 || r == 6 || c == 0 || c == 68;
      EXPECT_EQ(attr, art     ? MakeAttr(4, 14)
                      : frame ? MakeAttr(4, 9)
                              : MakeAttr(4, 15))
          << r << "," << c;
    }
}

TEST_F(TitlesTest, EndsOnlyFromTheSecondChangeOfSecond) {
  struct Case {
    const char* name;
    bool fast, demo, key, click;
    int64_t endFrom;  // the loop starts at 2.5 s when paged, at once in fast mode
  } cases[] = {
      {"key in the first second", false, false, true, false, 4000},
      {"demo mode", false, true, false, false, 4000},
      {"fast mode, no input", true, false, false, false, 30000},
      {"fast mode, key", true, false, true, false, 2000},
      {"fast mode, click", true, false, false, true, 2500},
      {"fast mode, early click", true, false, false, true, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A PC of its own for each case, so that the clock starts at 0 and no key or click is left
    // from the case before.
    KitScenario t;
    t.startKit(false);
    Options.FastMode = c.fast;
    Options.DemoMode = c.demo;
    Start();
    if (c.key) t.wait(c.fast ? 300 : 2800).key('q');
    // A key pressed too early is kept and ends the screen at the second change of second, but a
    // click at 0.3 s is lost, so that case runs the full 30 s. At 2.5 s a click works at once.
    if (c.click) t.wait(c.endFrom == 30000 ? 300 : 2500).click(12, 40);
    t.wait(60000);
    ASSERT_TRUE(t.runCode([] { ShowPresents(); })) << t.failure();
    EXPECT_GE(t.now(), c.endFrom);
    EXPECT_LT(t.now(), c.endFrom + 100);
    EXPECT_FALSE(KeyPressed());  // the key was read and goes no further
    if (c.key) {
      EXPECT_EQ(LastKey, 'q');
    }
  }
}

TEST_F(TitlesTest, TitleScreenLayoutRandomTolvsAndTheEnd) {
  // Both values are set so that a change shows: the title must replace the colour with 9, and must
  // turn the sounds off while it is up and on again at the end.
  Seat(1).Colour = 12;
  Options.SoundsOn = true;
  bool checked = false;
  WatchKeyBar();
  s.wait(3000).call([&] {
    checked = true;
    EXPECT_FALSE(Options.SoundsOn);
    EXPECT_EQ(At(2, 5), MakeAttr(1, 11));
    EXPECT_EQ(Ch(22, 26), 0xDB);
    EXPECT_EQ(At(10, 6), MakeAttr(1, 15));
    for (int r = 0; r < 16; ++r) EXPECT_EQ(Text(3 + r, 10, 12), std::string(ProductLetters[r]));
    auto centred = [](int row, const std::string& text) {
      // The middle of the box, rounded to the left: the 4 characters of "v1.0" give (31 - 4) / 2 +
      // 1 = 14, so columns 14 to 17.
      const int col = (5 + 27 - 1 - int(text.size())) / 2 + 1;
      EXPECT_EQ(Text(row, col, text.size()), text) << row;
      EXPECT_EQ(At(row, col), MakeAttr(1, 15));
    };
    centred(19, CreditTexts.Version);
    centred(20, CreditTexts.Rights);
    centred(21, CreditTexts.Author);
    EXPECT_EQ(Ch(1, 31), 0xDB);
    EXPECT_EQ(Ch(23, 76), 0xDB);
    EXPECT_EQ(At(1, 31), MakeAttr(1, 15));
    EXPECT_EQ(Text(1, 33, 3), "\xDF\xDF\xDF");  // no title
    // A full row of blanks with the text laid in, so stray characters on either side of it fail
    // too.
    std::string row24(80, ' ');
    const std::string d = CreditTexts.Dedication;
    row24.replace((80 - d.size()) / 2, d.size(), d);
    EXPECT_EQ(Text(24, 1, 80), row24);
    int tolves = 0;
    for (int r = 1; r <= 7; ++r)
      for (int c = 1; c <= 7; ++c) tolves += !IsEmpty(GameState.Board[r][c]);
    EXPECT_GT(tolves, 5);
  });
  s.wait(60000);
  ASSERT_TRUE(s.runCode([] { ShowTitle(); })) << s.failure();
  EXPECT_TRUE(checked);
  // The sweep takes half a second; "any key" from the loop's second change of second.
  EXPECT_GE(anyKeyAt, 2000);
  EXPECT_LT(anyKeyAt, 2100);
  EXPECT_GE(s.now(), 30000);
  EXPECT_LT(s.now(), 30100);
  EXPECT_TRUE(Options.SoundsOn);
  EXPECT_EQ(GameState.Round, 3);
  EXPECT_EQ(GameState.CurrentPlayer, 1);
  EXPECT_EQ(Seat(1).Colour, 9);
  for (int r = 3; r <= 18; ++r)
    for (int c = 10; c <= 21; ++c) EXPECT_EQ(At(r, c), MakeAttr(1, 14));
  EXPECT_NE(Text(25, 1, 80).find("AnyKey"), std::string::npos);
}

TEST_F(TitlesTest, TitleWithoutSecondPageKeepsTheDedicationAlone) {
  // A monochrome adapter in place of the fixture's PC; Start is repeated because the colours and
  // glyphs are set up for the PC that is running.
  KitScenario t({}, Adapter::Mda);
  t.startKit(false);
  Start();
  t.key(' ');
  ASSERT_TRUE(t.runCode([] { ShowTitle(); })) << t.failure();
  std::string row24(80, ' ');
  const std::string d = CreditTexts.Dedication;
  row24.replace((80 - d.size()) / 2, d.size(), d);
  EXPECT_EQ(Text(24, 1, 80), row24);
  EXPECT_EQ(Ch(1, 31), 0xDB);
  EXPECT_LT(t.now(), 2100);
}

TEST_F(TitlesTest, SlideToPlayLayoutMovesTheBoardAndClearsTheLeft) {
  s.key(' ');
  ASSERT_TRUE(s.runCode([] { ShowTitle(); })) << s.failure();
  // Kept as the source for the comparison, since the slide overwrites page 0.
  const test::Page title = Snapshot(0);
  const int64_t start = s.now();
  ASSERT_TRUE(s.runCode([] { SlideToPlayLayout(); })) << s.failure();
  EXPECT_EQ(s.now() - start, 28 * 10);
  for (int r = 1; r <= 23; ++r) {
    for (int c = 18; c <= 63; ++c) {
      // The board moves 13 columns to the left, so column 18 must hold what the title had in
      // column 31, and column 63 what it had in 76.
      const int i = ((r - 1) * 80 + c + 13 - 1) * 2;
      EXPECT_EQ(Ch(r, c), title[i]) << r << "," << c;
      EXPECT_EQ(At(r, c), title[i + 1]) << r << "," << c;
    }
    EXPECT_EQ(Text(r, 1, 17), std::string(17, ' ')) << r;
    EXPECT_EQ(Text(r, 64, 17), std::string(17, ' ')) << r;
  }
  std::string row24(80, ' ');
  const std::string credit = CreditLine();
  row24.replace((80 - credit.size()) / 2, credit.size(), credit);
  EXPECT_EQ(Text(24, 1, 80), row24);
  // The offset in the string counts from 0 and screen columns from 1, hence the + 1.
  EXPECT_EQ(At(24, (80 - credit.size()) / 2 + 1), MakeAttr(ScreenBackground, 15));
}

}  // namespace
}  // namespace tolv
