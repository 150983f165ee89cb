#include "game/computer_levels.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "game/computer.hpp"
#include "game/human_move.hpp"
#include "game/program.hpp"
#include "one_seat_fixture.hpp"
#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "rules/scoring.hpp"
#include "session/top_ten.hpp"
#include "support/seeded_game.hpp"
#include "ui/input.hpp"

namespace tolv {
namespace {

using test::T;

class LevelsTest : public test::OneSeatTest {
 protected:
  struct Found {
    uint8_t row = 9, col = 9, slot = 9;
    std::array<Tolv, 6> hand{};
    bool operator==(const Found&) const = default;
  };
  Found Search(ComputerLevel level) {
    PlayLevel = level;
    const auto hand = GameState.Hand;
    Found f;
    EXPECT_TRUE(s.runCode([&] { FindBestPlacement(f.row, f.col, f.slot); })) << s.failure();
    f.hand = GameState.Hand;
    GameState.Hand = hand;
    return f;
  }
  // Round 3, five tolves, some holes filled: a position that makes the hard level work.
  void BusyPosition() {
    GameState.Round = 3;
    const char* rows[] = {"RBYG", "GPRB", "YYPR", "BGGP", "PRBY"};
    int n = 0;
    for (int r = 3; r <= 5; ++r)
      for (int c = 3; c <= 5; ++c)
        if ((r + c) % 2 == 0) GameState.Board[r][c] = T(rows[n++ % 5]);
    for (uint8_t i = 1; i <= 5; ++i) GameState.Hand[i] = T(rows[(i + 2) % 5]);
  }
};

constexpr ComputerLevel kAbove[] = {ComputerLevel::Medium, ComputerLevel::Hard};

// Rows 1 and 2 filled, rows 3 to 7 empty. The hole (2, 4) faces red on three sides: a tolv
// with three red arms in a row fits it, one in nine. Every other arm facing a hole is yellow,
// and the hand holds one red arm and three blue: it makes no match, only zeros. The game's
// computer drops its zero in the first hole where one goes, (3, 4), as dealt, red arm up: now
// only the all-red tolv fits (2, 4), one in 81. A level above drops it where it spoils nothing:
// elsewhere, or there with a blue arm up, which leaves (2, 4) to one tolv in 20 for 30 points.
TEST_F(LevelsTest, AZeroGoesWhereItSpoilsNothing) {
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 7; ++c) GameState.Board[r][c] = T("YYYY");
  GameState.Board[2][4] = EmptyTolv;
  GameState.Board[1][4] = T("YYRY");  // down arm red
  GameState.Board[2][3] = T("YRYY");  // right arm red
  GameState.Board[2][5] = T("YYYR");  // left arm red
  for (uint8_t i = 1; i <= 3; ++i) GameState.Hand[i] = T("RBBB");
  const Found normal = Search(ComputerLevel::Normal);
  EXPECT_EQ(normal.row, 3);
  EXPECT_EQ(normal.col, 4);
  EXPECT_EQ(normal.hand[1], T("RBBB"));
  for (ComputerLevel level : kAbove) {
    SCOPED_TRACE(ComputerLevelName(level));
    const Found f = Search(level);
    ASSERT_NE(f.slot, 0);
    EXPECT_EQ(CountMatches(f.row, f.col, f.hand[f.slot]), 0);
    const Tolv kept = GameState.Board[f.row][f.col];
    GameState.Board[f.row][f.col] = f.hand[f.slot];
    Tolv t = T("RRRB");
    bool fits = false;
    for (int k = 0; k < 4; ++k, t = TolvOfBits(TurnBitsClockwise(TolvBits(t))))
      fits = fits || CountMatches(2, 4, t) >= 0;
    GameState.Board[f.row][f.col] = kept;
    EXPECT_TRUE(fits) << "(" << int(f.row) << ", " << int(f.col) << ") left (2, 4) to all-red";
  }
  // The game's own zero does spoil it.
  GameState.Board[3][4] = normal.hand[1];
  EXPECT_EQ(CountMatches(2, 4, T("RRRB")), -1);
}

// The hole (4, 4) faces red on three sides: a tolv with three red arms in a row fits it, one in
// nine, for 10 points. The hand's tolves (red, blue, yellow, blue) make three matches in two
// holes: (5, 4) below it, whose red arm up would leave (4, 4) to the all-red tolv alone, one in
// 81; and (7, 2) on the edge, which touches no other hole. The game's computer takes the first;
// a level above keeps the 3-match open for a likely refill.
TEST_F(LevelsTest, AThreeMatchIsKeptOpenForALikelyRefill) {
  for (int r = 1; r <= 7; ++r)
    for (int c = 1; c <= 7; ++c) GameState.Board[r][c] = T("BBBB");
  for (auto [r, c] : {std::pair{4, 4}, {5, 4}, {7, 2}}) GameState.Board[r][c] = EmptyTolv;
  GameState.Board[3][4] = T("BBRB");  // down arm red
  GameState.Board[4][3] = T("BRBB");  // right arm red
  GameState.Board[4][5] = T("BBBR");  // left arm red
  GameState.Board[6][4] = T("YBBB");  // up arm yellow
  GameState.Board[6][2] = T("BBYB");  // down arm yellow
  for (uint8_t i = 1; i <= 3; ++i) GameState.Hand[i] = T("RBYB");
  const Found normal = Search(ComputerLevel::Normal);
  EXPECT_EQ(normal.row, 5);
  EXPECT_EQ(normal.col, 4);
  for (ComputerLevel level : kAbove) {
    SCOPED_TRACE(ComputerLevelName(level));
    const Found f = Search(level);
    EXPECT_EQ(f.row, 7);
    EXPECT_EQ(f.col, 2);
    EXPECT_EQ(f.slot, 1);
    EXPECT_EQ(f.hand[1], T("YBRB")) << "left turned to its matches";
    EXPECT_EQ(f.hand[2], T("RBYB")) << "the other slots as dealt";
  }
  // A human's Hint searches as the computer of the level does.
  PlayLevel = ComputerLevel::Hard;
  uint8_t row = 1, col = 1, requested = 2;
  bool done = false, lock = false;
  s.key('h');
  ASSERT_TRUE(s.runCode([&] { HumanMove(1, 18, row, col, 1, 1, 2, requested, 5, done, lock); }));
  EXPECT_EQ(row, 7);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(requested, 1);
  EXPECT_EQ(GameState.Hand[1], T("YBRB"));
}

// Two holes alike, the whole board else red: the same four-match in either. Among equals every
// level takes the first in the game's own search order, as the game's computer does.
TEST_F(LevelsTest, AmongEqualPlacementsTheFirstInTheGamesOrderIsTaken) {
  for (int r = 1; r <= 7; ++r)
    for (int c = 1; c <= 7; ++c) GameState.Board[r][c] = T("RRRR");
  GameState.Board[4][2] = EmptyTolv;
  GameState.Board[4][6] = EmptyTolv;
  for (uint8_t i = 1; i <= 3; ++i) GameState.Hand[i] = T("RRRR");
  for (ComputerLevel level : {ComputerLevel::Normal, ComputerLevel::Medium, ComputerLevel::Hard}) {
    SCOPED_TRACE(ComputerLevelName(level));
    const Found f = Search(level);
    EXPECT_EQ(f.slot, 1);
    EXPECT_EQ(f.row, 4);
    EXPECT_EQ(f.col, 2);
  }
}

TEST_F(LevelsTest, AHandThatFitsNowhereGivesUpAtEveryLevel) {
  for (int r = 1; r <= 7; ++r)
    for (int c = 1; c <= 7; ++c) GameState.Board[r][c] = T("RRRR");
  GameState.Board[4][4] = EmptyTolv;
  for (uint8_t i = 1; i <= 3; ++i) GameState.Hand[i] = T("BYBY");
  for (ComputerLevel level : kAbove) {
    const Found f = Search(level);
    EXPECT_EQ(f.slot, 0);
    EXPECT_EQ(f.row, 0);
    EXPECT_EQ(f.col, 0);
    EXPECT_EQ(f.hand[1], T("BYBY"));
  }
}

// The search is bounded by its work: the same position gives the same move, with the same
// keyboard polls, however late the clock stands; no key is read during a human's Hint, but
// the polls are the same.
TEST_F(LevelsTest, TheSamePositionGivesTheSameMoveAndPolls) {
  BusyPosition();
  for (ComputerLevel level : kAbove) {
    SCOPED_TRACE(ComputerLevelName(level));
    int64_t t0 = s.now();
    const Found first = Search(level);
    const int64_t polls = s.now() - t0;
    const int64_t work = LastLevelSearchWork();
    ASSERT_TRUE(s.runCode([] { Delay(20000); })) << s.failure();
    t0 = s.now();
    const Found again = Search(level);
    EXPECT_EQ(again, first);
    EXPECT_EQ(s.now() - t0, polls) << "one empty poll a millisecond on this clock";
    EXPECT_EQ(LastLevelSearchWork(), work);
    EXPECT_EQ(polls, 1 + (work - 1) / kPollEvaluations)
        << "at the first placement and then by work";
    EXPECT_NE(first.slot, 0);
  }
}

TEST_F(LevelsTest, AKeyPressedDuringAHardMoveIsTakenWithinTheMove) {
  BusyPosition();
  Seat(1).IsComputer = true;
  const Found quiet = Search(ComputerLevel::Hard);
  ASSERT_GT(LastLevelSearchWork(), 20 * kPollEvaluations) << "a search long enough to poll";
  s.wait(10).key('x');
  const Found f = Search(ComputerLevel::Hard);
  EXPECT_TRUE(ThePc().keyBytes.empty()) << "read by the search";
  EXPECT_EQ(f, quiet) << "and the search went on to the same move";
}

TEST_F(LevelsTest, ComputerSeatNamesSayTheLevelInTheTopTen) {
  const struct {
    ComputerLevel level;
    const char* seat;
  } cases[] = {{ComputerLevel::Normal, "PC"},
               {ComputerLevel::Medium, "PC Medium"},
               {ComputerLevel::Hard, "PC Hard"}};
  for (const auto& c : cases) {
    PlayLevel = c.level;
    EXPECT_EQ(ComputerSeatName(), c.seat);
    EXPECT_LE(ComputerSeatName().size(), 10u) << "the file keeps 10 characters of a name";
  }
  // A demo seat's made-up name goes into the table only at the game's own level.
  for (const auto& c : cases) {
    PlayLevel = c.level;
    TopTenTable = {};
    Seat(1).Name = "Wimblest";
    Seat(1).IsComputer = true;
    Seat(1).Total = 500;
    s.untilText(4, "Top Ten Scores!").key(key::Enter);
    ASSERT_TRUE(s.runCode([] { EnterTopTen(1); })) << s.failure();
    EXPECT_EQ(TopTenTable[1].Name, c.level == ComputerLevel::Normal ? "Wimblest" : c.seat);
  }
  // A human's name is his own at every level.
  PlayLevel = ComputerLevel::Hard;
  TopTenTable = {};
  Seat(1).IsComputer = false;
  s.untilText(4, "Top Ten Scores!").key(key::Enter);
  ASSERT_TRUE(s.runCode([] { EnterTopTen(1); })) << s.failure();
  EXPECT_EQ(TopTenTable[1].Name, "Wimblest");
}

// The levels on the same seeded deals, game by game the same tolves: medium at least 30 % and
// hard at least 200 % above the game's own computer. Their weights, the refill's mean, the
// work bound, the bonus of a filled board and the order among equals all show in these means.
TEST(LevelsTournament, EachLevelGainsItsShareOverTheGamesOwnOnTheSameDeals) {
  ThePc().host = nullptr;
  ResetAllState();
  DetectScreen();
  const auto mean = [](ComputerLevel level, int games) {
    double sum = 0;
    for (int g = 1; g <= games; ++g)
      sum += test::PlaySeededGame(static_cast<uint32_t>(g), level,
                                  [](const auto& step, const uint8_t&) { step(); })
                 .total;
    return sum / games;
  };
  const struct {
    ComputerLevel level;
    int games;
    double least;  // the gain over the game's own computer on those games
  } levels[] = {{ComputerLevel::Medium, 300, 0.30}, {ComputerLevel::Hard, 20, 2.00}};
  for (const auto& l : levels) {
    SCOPED_TRACE(ComputerLevelName(l.level));
    const double normal = mean(ComputerLevel::Normal, l.games);
    const double above = mean(l.level, l.games);
    std::printf("%s: %.0f over %.0f on %d games (%+.0f %%)\n", ComputerLevelName(l.level), above,
                normal, l.games, 100 * (above / normal - 1));
    EXPECT_GE(above, normal * (1 + l.least));
  }
}

}  // namespace
}  // namespace tolv
