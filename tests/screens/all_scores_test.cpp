/*
 * Opens the score table under a scripted host and looks at it while it is up. The steps queued on
 * s (wait for the heading, check cells, press or click) play out once runCode starts
 * ShowAllScores, so they must be queued first and end with something that closes the table, except
 * in demo mode. Page 0 is filled with a pattern beforehand, and comparing it afterwards shows
 * whether the table put back what it covered.
 */
#include "screens/all_scores.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "pages.hpp"
#include "screens_fixture.hpp"
#include "ui/boxes.hpp"
#include "ui/input.hpp"
#include "ui/palette.hpp"

namespace tolv {
namespace {

using test::At;
using test::Ch;
using test::Snapshot;
using test::Text;

struct AllScoresTest : test::ScreensTest {
  void Seats(const std::vector<int16_t>& totals) {
    GameState.PlayerCount = totals.size();
    for (size_t i = 0; i < totals.size(); ++i) {
      Player& p = Seat(i + 1);
      p.Name = "P" + std::to_string(i + 1);
      p.Total = totals[i];
      // The total is split over rounds 1 and 2 so that the columns add up: 75 gives 37 and 38, and
      // -3 gives -1 and -2, as division cuts towards zero. Round 3 stays 0.
      p.RoundScore = {0, int16_t(totals[i] / 2), int16_t(totals[i] - totals[i] / 2), 0};
    }
  }
  test::Page Under() {
    test::FillPattern(0, 5);
    return Snapshot(0);
  }
};

TEST_F(AllScoresTest, EveryLeaderGetsTheBlinkingArrow) {
  // Everyone on the highest total gets an arrow, ties included, but a highest total of 0 gives
  // none.
  struct Case {
    std::vector<int16_t> totals;
    std::vector<bool> arrows;
  } cases[] = {{{40, 75, 75}, {false, true, true}},
               {{0, 0}, {false, false}},
               {{1, 0, 0, 0}, {true, false, false, false}},
               {{-3, 7, 2, 7, 0, 6, 1}, {false, true, false, true, false, false, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.totals));
    Seats(c.totals);
    const test::Page under = Under();
    // The box takes n + 3 rows (title, heading, n seats, bottom edge) centred on 25: three seats
    // give (25 - 6) / 2 + 1 = 10. Seat p is then on row top + 1 + p.
    const int n = c.totals.size(), top = (25 - (n + 3)) / 2 + 1;
    s.until([this, top] { return s.text(top + 1, 21, 6) == "Player"; }, "the table");
    s.call([&] {
      for (int p = 1; p <= n; ++p) {
        const int row = top + 1 + p;
        const uint8_t colour = Seat(p).Colour;
        EXPECT_EQ(Text(row, 21, 2), "P" + std::to_string(p));
        EXPECT_EQ(At(row, 21), MakeAttr(0, colour));
        EXPECT_EQ(Text(row, 33, 4), IntToText(Seat(p).RoundScore[1], 4, false));
        EXPECT_EQ(Text(row, 41, 4), IntToText(Seat(p).RoundScore[2], 4, false));
        EXPECT_EQ(Text(row, 49, 4), "   0");
        EXPECT_EQ(Text(row, 56, 4), IntToText(c.totals[p - 1], 4, false));
        EXPECT_EQ(At(row, 59), MakeAttr(0, colour));
        if (c.arrows[p - 1]) {
          EXPECT_EQ(Ch(row, 60), 0x1B) << "seat " << p;
          // Adding 16 to the foreground sets the blink bit of the attribute, 0x80, which the next
          // line checks directly.
          EXPECT_EQ(At(row, 60), MakeAttr(0, colour + 16));
          EXPECT_TRUE(At(row, 60) & 0x80);
        } else {
          EXPECT_EQ(Ch(row, 60), ' ') << "seat " << p;
        }
      }
    });
    // Queued after the checks, so the table is still open while they read it.
    s.key(key::Enter);
    ASSERT_TRUE(s.runCode([] { ShowAllScores("All Scores"); })) << s.failure();
    EXPECT_EQ(test::FirstDifference(Snapshot(0), under, 24), "");
    EXPECT_EQ(LastKey, 0);
  }
}

TEST_F(AllScoresTest, BoxGeometryHeadingAndTitle) {
  // The halving drops the remainder, so seat counts 1 and 2, 3 and 4, 5 and 6 share a top row.
  struct Case {
    int seats, top;
  } cases[] = {{1, 11}, {2, 11}, {3, 10}, {4, 10}, {5, 9}, {6, 9}, {7, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seats);
    Seats(std::vector<int16_t>(c.seats, 5));
    Under();
    const int bottom = c.top + c.seats + 2;
    s.until([this, c] { return s.text(c.top + 1, 21, 6) == "Player"; }, "the table");
    s.call([&] {
      EXPECT_EQ(Text(c.top, 19, 20), "\xDB\xDF End Of Game  3 \xDF\xDF");
      EXPECT_EQ(At(c.top, 21), MakeAttr(0, 7));
      EXPECT_EQ(Text(c.top + 1, 21, 40), "Player     Round1  Round2  Round3  Total");
      EXPECT_EQ(At(c.top + 1, 21), MakeAttr(0, 15));
      EXPECT_EQ(Ch(bottom, 19), 0xDB);
      EXPECT_EQ(Ch(bottom, 20), 0xDC);
      EXPECT_EQ(Ch(bottom, 62), 0xDB);
      EXPECT_NE(Ch(bottom + 1, 19), 0xDC);
      // The shadow lies one row down and one column right of the box, so it starts at column 20
      // under the left edge and fills column 63 beside the right one.
      EXPECT_EQ(At(bottom + 1, 20), AttrShadow);
      EXPECT_EQ(At(c.top + 1, 63), AttrShadow);
    });
    s.key(key::Enter);
    ASSERT_TRUE(s.runCode([] { ShowAllScores("End Of Game  3"); })) << s.failure();
  }
}

TEST_F(AllScoresTest, OnlyEnterOrAClickInsideCloses) {
  Seats({12, 30});
  const test::Page under = Under();
  // Read after the input that must be ignored and before the last click, at (15, 65), the far
  // corner of the click area. Without it a table closed too early by Esc could not be told from
  // one closed by that click.
  bool stillOpen = false;
  // The box is rows 11..15, columns 19..62; the click area reaches column 65.
  s.until([this] { return s.text(12, 21, 6) == "Player"; }, "the table")
      .key(key::Esc)
      .key(key::F2)
      .key('x')
      .click(12, 66)
      .click(16, 40)
      .click(10, 40)
      .click(13, 40, 2)
      .wait(100)
      .call([&] { stillOpen = Text(12, 21, 6) == "Player"; })
      .click(15, 65);
  ASSERT_TRUE(s.runCode([] { ShowAllScores("All Scores"); })) << s.failure();
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(test::FirstDifference(Snapshot(0), under, 24), "");
  EXPECT_EQ(LastKey, 0);
}

TEST_F(AllScoresTest, DemoModeClosesByItself) {
  Seats({12});
  Options.DemoMode = true;
  ASSERT_TRUE(s.runCode([] { AllScoresCommand(); })) << s.failure();
  // No key or click is queued, so the table has to end its own wait within this span of the host's
  // clock.
  EXPECT_GE(s.now(), 1000);
  EXPECT_LT(s.now(), 1500);
}

}  // namespace
}  // namespace tolv
