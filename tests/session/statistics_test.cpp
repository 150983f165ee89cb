/*
 * Feeds finished games into the statistics and checks the running low, high, average and win count
 * of each seat, then the box that displays them. The figures build up over successive calls within
 * a test, so the order of the games matters. The display test repeats the arithmetic with known
 * totals and compares whole rows of the screen.
 */
#include "session/statistics.hpp"

#include "session_fixture.hpp"

namespace tolv {
namespace {

class StatisticsTest : public SessionTest {
 protected:
  // Plays one game with these totals for seats 1..n.
  void Game(std::vector<int16_t> totals) {
    // UpdateStats works from the player count, the game number and the totals, so these are set
    // before it is called.
    GameState.PlayerCount = static_cast<uint8_t>(totals.size());
    ++GameState.GameNumber;
    for (size_t i = 0; i < totals.size(); ++i) Seat(static_cast<int>(i + 1)).Total = totals[i];
    UpdateStats();
  }
};

TEST_F(StatisticsTest, LowAverageHighAndWins) {
  Game({40, 10});
  Game({25, 25});
  Game({31, 50});
  EXPECT_EQ(Seat(1).StatLow, 25);
  EXPECT_EQ(Seat(1).StatHigh, 40);
  EXPECT_EQ(Seat(1).StatAverage, 32);  // 96 / 3
  EXPECT_EQ(Seat(1).StatWins, 2);      // the tie of game 2 counts for both
  EXPECT_EQ(Seat(2).StatWins, 2);
  EXPECT_EQ(StatsGame, 3);
}

// The average drops its fraction: 97 / 2 is 48. A stored low of 0 does not hold against a later
// total, so 12 replaces it although it is higher.
TEST_F(StatisticsTest, AverageTruncatesAndAZeroLowIsReplaced) {
  Game({40});
  Game({57});
  EXPECT_EQ(Seat(1).StatAverage, 48);  // 97 / 2
  GameState.GameNumber = 0;
  // The seat is cleared together with the game number; otherwise the lows and sums of the first
  // two games would carry over.
  Seat(1) = Player{};
  Game({0});
  EXPECT_EQ(Seat(1).StatLow, 0);
  Game({12});
  EXPECT_EQ(Seat(1).StatLow, 12);
}

// The winning total never falls below 1 here, so a table of zeros has no winner instead of a tie
// for all.
TEST_F(StatisticsTest, NobodyWinsWithoutPoints) {
  Game({0, 0});
  EXPECT_EQ(WinningTotal(), 1);
  EXPECT_EQ(Seat(1).StatWins, 0);
  EXPECT_EQ(Seat(2).StatWins, 0);
}

// Seat 1 has 96 / 3 = 32 and two wins, seat 2 has (7 + 107 + 3) / 3 = 39 and one. The click at row
// 10, column 57 hits the frame's last cell, as the shadow starts at column 58.
TEST_F(StatisticsTest, TheBox) {
  Game({40, 7});
  Game({25, 107});
  Game({31, 3});
  Seat(1).Name = "Zub";
  Seat(2).Name = "Wimblest";
  std::vector<uint8_t> shown;
  s.untilText(6, "Stats after game").call([&] { shown = Screen(); }).click(10, 57);
  Run([] { ShowStats(); });
  EXPECT_EQ(LastKey, 0);
  ExpectCoveredRowsBack();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(TextIn(shown, 6, 24, 24), "\xC9\xCD Stats after game  3 \xCD");
  EXPECT_EQ(TextIn(shown, 7, 26, 30), "Player      Low  Avg High Wins");
  EXPECT_EQ(AttrIn(shown, 7, 26), 0x7F);
  EXPECT_EQ(TextIn(shown, 8, 26, 30), "Zub          25   32   40    2");
  EXPECT_EQ(AttrIn(shown, 8, 26), 0x79);  // seat colour 9 on light grey
  EXPECT_EQ(TextIn(shown, 9, 26, 30), "Wimblest      3   39  107    1");
  EXPECT_EQ(AttrIn(shown, 9, 30), 0x7C);
  EXPECT_EQ(TextIn(shown, 10, 24, 1), "\xC8");  // 2 + 3 rows: bottom frame on row 10
  EXPECT_EQ(AttrIn(shown, 11, 25), 0x08);
  EXPECT_EQ(AttrIn(shown, 7, 58), 0x08);
}

}  // namespace
}  // namespace tolv
