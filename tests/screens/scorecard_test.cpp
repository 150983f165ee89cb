/*
 * Draws the scorecard and the round panel for one seat with known scores and reads the characters
 * and attributes back from page 0. SetUp turns fast mode on, so most tests look at the finished
 * panel at once; the last test turns it off and checks the slides from page 1 and their timing.
 * Each test changes the seat or GameState first and then draws, because the panels take their
 * numbers from there.
 */
#include "screens/scorecard.hpp"

#include <gtest/gtest.h>

#include "pages.hpp"
#include "platform/screen.hpp"
#include "screens_fixture.hpp"
#include "ui/palette.hpp"

namespace tolv {
namespace {

using test::At;
using test::Ch;
using test::Snapshot;
using test::Text;

struct ScorecardTest : test::ScreensTest {
  void SetUp() override {
    // The base SetUp resets the state and starts the kit, so it has to run before the options and
    // the seat are set.
    ScreensTest::SetUp();
    Options.FastMode = true;
    OneSeat(10, 2);  // light green: dark green panels
    Seat(1).Name = "Zub";
    // Indexed by round, with entry 0 left at zero; 120 + 7 gives the total of 127.
    Seat(1).RoundScore = {0, 120, 7, 0};
    Seat(1).Total = 127;
  }
};

TEST_F(ScorecardTest, ScorecardLinesWithTheArrowAtTheCurrentRound) {
  ASSERT_TRUE(s.runCode([] { DrawScorecard(true); }));
  const uint8_t label = MakeAttr(2, 15), value = MakeAttr(2, 14);
  EXPECT_EQ(Text(2, 65, 15), "\xDB\xDF Scorecard \xDF\xDB");
  EXPECT_EQ(Ch(9, 65), 0xDB);
  EXPECT_EQ(Ch(9, 70), 0xDC);
  EXPECT_EQ(At(10, 66), AttrShadow);
  EXPECT_EQ(At(3, 80), AttrShadow);
  EXPECT_EQ(Text(3, 71, 3), "Zub");
  EXPECT_EQ(At(3, 71), value);
  EXPECT_EQ(Text(4, 67, 11), "Round1: 120");
  // In the current round the arrow takes the place of the colon, so the numbers stay in line.
  EXPECT_EQ(Text(5, 67, 11), "Round2\x1A   7");
  EXPECT_EQ(Text(6, 67, 11), "Round3:   0");
  EXPECT_EQ(At(4, 67), label);
  EXPECT_EQ(At(5, 73), label);
  EXPECT_EQ(At(5, 77), value);
  EXPECT_EQ(Text(7, 66, 13), std::string(13, ' '));
  EXPECT_EQ(Text(8, 68, 10), "Total: 127");
  // The total has a field of four columns from 74, so this cell is the blank before 127 and still
  // has the value colour. 1234 fills the field.
  EXPECT_EQ(At(8, 74), value);
}

TEST_F(ScorecardTest, NamesCentredAndLargeTotals) {
  // Names are centred in the 13 columns 66 to 78, with an odd spare column going to the right: ten
  // letters leave 3, so one blank comes first and the name starts at 67.
  struct Case {
    const char* name;
    int col;
  } cases[] = {{"Quirpsmelt", 67}, {"Q", 72}};
  for (const Case& c : cases) {
    Seat(1).Name = c.name;
    Seat(1).Total = 1234;
    ASSERT_TRUE(s.runCode([] { DrawScorecard(true); }));
    EXPECT_EQ(Text(3, c.col, std::string(c.name).size()), c.name);
    EXPECT_EQ(Ch(3, c.col - 1), ' ');
    EXPECT_EQ(Text(8, 74, 4), "1234");
  }
}

TEST_F(ScorecardTest, PartialRedrawRewritesOnlyTheNameRoundsAndTotal) {
  ASSERT_TRUE(s.runCode([] { DrawScorecard(true); }));
  // The whole panel is overwritten with x, so each x that survives marks a cell the partial redraw
  // leaves alone.
  FillRect(2, 65, 8, 15, MakeAttr(0, 7), 'x');
  Seat(1).RoundScore[2] = 8;
  Seat(1).Total = 128;
  ASSERT_TRUE(s.runCode([] { DrawScorecard(false); }));
  EXPECT_EQ(Text(2, 65, 15), std::string(15, 'x'));
  EXPECT_EQ(Text(7, 65, 15), std::string(15, 'x'));
  EXPECT_EQ(Text(9, 65, 15), std::string(15, 'x'));
  EXPECT_EQ(Text(3, 65, 6), "xxxxxx");  // the name is written, not its row
  EXPECT_EQ(Text(3, 71, 3), "Zub");
  EXPECT_EQ(Text(5, 67, 11), "Round2\x1A   8");
  EXPECT_EQ(Text(8, 68, 10), "Total: 128");
  EXPECT_EQ(Text(8, 65, 3), "xxx");
}

TEST_F(ScorecardTest, RoundPanelForEachRound) {
  struct Case {
    uint8_t round;
    // The strings include the padding to two or three columns. Match points and bonus are the
    // round-1 values times the round: 30 * 3 = 90 and 50 * 3 = 150.
    const char *colours, *m1, *m2, *m3, *m4, *bonus;
  } cases[] = {{1, " 3", " 1", " 3", "10", "30", " 50"},
               {2, " 4", " 2", " 6", "20", "60", "100"},
               {3, " 5", " 3", " 9", "30", "90", "150"}};
  for (const Case& c : cases) {
    // Without the cast a uint8_t would be printed as a control character.
    SCOPED_TRACE(int(c.round));
    GameState.Round = c.round;
    ASSERT_TRUE(s.runCode([] { DrawRoundPanel(); }));
    EXPECT_EQ(Text(12, 69, 9), "Round:  " + std::to_string(c.round));
    EXPECT_EQ(Text(14, 68, 10), std::string("Colors: ") + c.colours);
    EXPECT_EQ(Text(16, 67, 11), std::string("Match 1: ") + c.m1);
    EXPECT_EQ(Text(17, 67, 11), std::string("Match 2: ") + c.m2);
    EXPECT_EQ(Text(18, 67, 11), std::string("Match 3: ") + c.m3);
    EXPECT_EQ(Text(19, 67, 11), std::string("Match 4: ") + c.m4);
    EXPECT_EQ(Text(21, 69, 9), std::string("Bonus:") + c.bonus);
    EXPECT_EQ(At(21, 69), MakeAttr(2, 15));
    EXPECT_EQ(At(21, 77), MakeAttr(2, 14));
    EXPECT_EQ(Text(13, 66, 13), std::string(13, ' '));
    EXPECT_EQ(Ch(11, 65), 0xDB);
    EXPECT_EQ(Ch(11, 70), 0xDF);  // no title
    EXPECT_EQ(Ch(22, 79), 0xDB);
    EXPECT_EQ(At(23, 70), AttrShadow);
  }
}

TEST_F(ScorecardTest, PagedPanelsArriveBySlides) {
  Options.FastMode = false;
  test::FillPattern(0, 3);
  const test::Page before = Snapshot(0);
  ASSERT_TRUE(s.runCode([] { DrawScorecard(true); }));
  // 18 moves of 10 ms, so 180 ms.
  EXPECT_EQ(s.now(), (10 + 8) * 10);
  EXPECT_EQ(ScreenInfo.WritePage, 0);
  for (int r = 2; r <= 9; ++r)
    for (int c = 65; c <= 79; ++c) EXPECT_TRUE(test::SameCell(0, 1, r, c)) << r << "," << c;
  EXPECT_EQ(Text(5, 67, 11), "Round2\x1A   7");
  // Columns 64 and 80 border the panel; the shadow in column 80 begins only at row 3, so both
  // cells keep the pattern.
  EXPECT_TRUE(test::SameCell(Snapshot(0), before, 2, 64));
  EXPECT_TRUE(test::SameCell(Snapshot(0), before, 2, 80));

  ASSERT_TRUE(s.runCode([] { DrawRoundPanel(); }));
  // The clock runs on from the scorecard, so the round panel itself accounts for 30 moves, or 300
  // ms.
  EXPECT_EQ(s.now(), (10 + 8 + 15 + 15) * 10);
  for (int r = 11; r <= 22; ++r)
    for (int c = 65; c <= 79; ++c) EXPECT_TRUE(test::SameCell(0, 1, r, c)) << r << "," << c;
  EXPECT_EQ(Text(21, 69, 9), "Bonus:100");
}

}  // namespace
}  // namespace tolv
