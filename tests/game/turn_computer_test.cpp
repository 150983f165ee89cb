/*
 * Tests the computer's search and move, the turning tones, dealing and scoring, on boards and
 * hands set by hand. Game code runs inside the scenario through runCode, which supplies the
 * virtual clock, typed keys and a log of speaker tones; the tests then read the results from
 * GameState, that log and the screen. The search turns tolves in the hand itself, so its effect on
 * Hand is checked along with the slot, row and column it returns.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/computer.hpp"
#include "game/human_move.hpp"
#include "game/turn.hpp"
#include "one_seat_fixture.hpp"
#include "rules/pieces.hpp"
#include "rules/scoring.hpp"
#include "ui/input.hpp"

namespace tolv {
namespace {

using test::T;

class TurnTest : public test::OneSeatTest {
 protected:
  // Fills slots 1 to 3. A search may leave its winner turned, so a test that searches twice must
  // deal again in between.
  void SetHand(const char* a, const char* b, const char* c) {
    GameState.Hand[1] = T(a);
    GameState.Hand[2] = T(b);
    GameState.Hand[3] = T(c);
  }
  struct Found {
    // 9 is neither a slot nor a place on the board, nor the 0 that means nothing was found, so a
    // value the search didn't write shows up.
    uint8_t row = 9, col = 9, slot = 9;
  };
  Found Search() {
    Found f;
    EXPECT_TRUE(s.runCode([&] { FindBestPlacement(f.row, f.col, f.slot); })) << s.failure();
    return f;
  }
};

TEST_F(TurnTest, SearchPrefersLowerSlotThenRotationOrder) {
  GameState.Board[4][4] = T("RRRR");
  // Slot 2 fits above the red tolv after one quarter turn; slot 3 fits there as dealt but comes
  // later; slot 1 fits nowhere but scores 0 first.
  SetHand("BBBB", "BRBB", "RRRR");
  // BRBB has its red arm on the right; a clockwise quarter turn makes it BBRB, whose bottom arm
  // meets the red top of (4,4) from row 3.
  Found f = Search();
  EXPECT_EQ(f.slot, 2);
  EXPECT_EQ(f.row, 3);
  EXPECT_EQ(f.col, 4);
  EXPECT_EQ(GameState.Hand[2], T("BBRB")) << "left in the winning rotation";
  EXPECT_EQ(GameState.Hand[1], T("BBBB"));
  EXPECT_EQ(GameState.Hand[3], T("RRRR")) << "other slots keep their dealt rotation";
  EXPECT_TRUE(IsEmpty(GameState.Board[3][4])) << "the search leaves no tolv behind";
}

TEST_F(TurnTest, SearchTakesStrictlyMoreMatches) {
  GameState.Board[4][4] = T("RRRR");
  GameState.Board[3][5] = T("GGGG");
  // Hole (3,4) touches (4,4) below and (3,5) right: slot 3 as "BGRB" makes 2 there.
  SetHand("RRRR", "RRRR", "BGRB");
  // RRRR already makes one match beside the centre, for example at (4,3), so slot 3 wins only by
  // beating an earlier find, not by tying with it.
  Found f = Search();
  EXPECT_EQ(f.slot, 3);
  EXPECT_EQ(f.row, 3);
  EXPECT_EQ(f.col, 4);
  EXPECT_EQ(GameState.Hand[3], T("BGRB"));
}

TEST_F(TurnTest, SearchAmongEqualsTakesUpperRowThenLeftColumn) {
  GameState.Board[4][4] = T("RRRR");
  SetHand("RRRR", "RRRR", "RRRR");
  Found f = Search();
  // Every neighbour of the centre gives one match; (3,4) is first in reading order.
  EXPECT_EQ(f.slot, 1);
  EXPECT_EQ(f.row, 3);
  EXPECT_EQ(f.col, 4);
}

// Each candidate asks whether a key waits, and on the virtual clock each empty ask takes a
// millisecond, as a poll does; a key typed meanwhile is read by the search and handed on.
TEST_F(TurnTest, SearchAsksForAKeyAtEveryCandidate) {
  // Clockwise turns are silent for a computer seat, so no tone's length is mixed into the measured
  // time.
  Seat(1).IsComputer = true;
  GameState.Board[4][4] = T("RRRR");
  SetHand("BBBB", "BRBB", "RRRR");
  const int64_t start = s.now();
  Found f = Search();
  // Three slots, 48 free cells (49 less the centre) and four rotations; rotations that look the
  // same are not skipped.
  EXPECT_EQ(s.now() - start, 3 * 48 * 4) << "one millisecond for each of 576 candidates";
  EXPECT_EQ(f.slot, 2);

  SetHand("BBBB", "BRBB", "RRRR");
  // 100 ms falls well inside the 576 ms the search takes.
  s.wait(100).key('x');
  f = Search();
  EXPECT_TRUE(ThePc().keyBytes.empty()) << "the key was read during the search";
  EXPECT_EQ(f.slot, 2);
  EXPECT_EQ(f.row, 3);
  EXPECT_EQ(f.col, 4);
  EXPECT_EQ(GameState.Hand[1], T("BBBB")) << "the search went on in its order";
}

TEST_F(TurnTest, NothingLegalLeavesAllZeroAndTheHandAsDealt) {
  for (int r = 1; r <= 7; ++r)
    for (int c = 1; c <= 7; ++c) GameState.Board[r][c] = T("RRRR");
  // The one hole has red on all four sides and no tolv in the hand has a red arm, so no rotation
  // fits.
  GameState.Board[4][4] = EmptyTolv;
  SetHand("BBBB", "BYBY", "GBGB");
  Found f = Search();
  EXPECT_EQ(f.slot, 0);
  EXPECT_EQ(f.row, 0);
  EXPECT_EQ(f.col, 0);
  EXPECT_EQ(GameState.Hand[2], T("BYBY"));

  uint8_t row = 1, col = 2, slot = 1;
  bool lock = false, done = false;
  // With 48 tolves placed and no legal place, the move ends with done set and nothing to lock.
  ASSERT_TRUE(s.runCode([&] { ComputerMove(row, col, slot, 48, lock, done); }));
  EXPECT_TRUE(done);
  EXPECT_FALSE(lock);
}

TEST_F(TurnTest, FirstComputerPlacementIsTheCentreFromARandomSlot) {
  SetHand("RBYG", "BYGR", "YGRB");
  std::array<int, 4> seen{};
  for (int i = 0; i < 60; ++i) {
    uint8_t row = 1, col = 1, slot = 1;
    bool lock = false, done = false;
    // A count of 0 placed tolves selects the opening move; row and col start at 1, so the 4s must
    // come from the call.
    ASSERT_TRUE(s.runCode([&] { ComputerMove(row, col, slot, 0, lock, done); }));
    EXPECT_TRUE(lock);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(col, 4);
    ASSERT_GE(slot, 1);
    ASSERT_LE(slot, 3);
    ++seen[slot];
  }
  // If the slots are equally likely, 60 draws miss one of them about once in ten billion runs.
  for (int i = 1; i <= 3; ++i) EXPECT_GT(seen[i], 0) << "slot " << i;
  EXPECT_EQ(GameState.Hand[1], T("RBYG")) << "not turned";
}

TEST_F(TurnTest, TurningTonesBySeatAndOptions) {
  struct Case {
    const char* what;
    bool computer, demo, fast, sounds;
    std::vector<unsigned> tones;  // clockwise, then anticlockwise
  };
  const Case cases[] = {
      {"human", false, false, false, true, {200, 300}},
      {"computer seat: clockwise silent", true, false, false, true, {300}},
      {"demo mode: clockwise silent", false, true, false, true, {300}},
      {"fast mode", false, false, true, true, {}},
      {"sounds off", false, false, false, false, {}},
  };
  for (const auto& c : cases) {
    Seat(1).IsComputer = c.computer;
    Options.DemoMode = c.demo;
    Options.FastMode = c.fast;
    Options.SoundsOn = c.sounds;
    s.clearSpeakerLog();
    // The two turns are opposite and would cancel out anyway; only the tones tell the cases apart.
    Tolv t = T("RRRR");
    ASSERT_TRUE(s.runCode([&] {
      RotateClockwise(t);
      RotateAnticlockwise(t);
    }));
    std::vector<unsigned> hz;
    for (const auto& tone : s.speakerLog()) {
      hz.push_back(tone.hz);
      EXPECT_EQ(tone.lengthMs, 5) << c.what;
    }
    EXPECT_EQ(hz, c.tones) << c.what;
    EXPECT_EQ(t, T("RRRR")) << "one-colour tolv looks the same";
  }
}

TEST_F(TurnTest, DealDrawsTenTimesOrOnceInFastMode) {
  GameState.Hand[1] = EmptyTolv;
  int64_t start = s.now();
  ASSERT_TRUE(s.runCode([] { DealSlot(1, 10); }));
  // Ten draws take at least 600 ms, some 60 ms each; the single draw of fast mode must stay under
  // 60.
  EXPECT_GE(s.now() - start, 600);
  EXPECT_FALSE(IsEmpty(GameState.Hand[1]));
  for (uint8_t arm : GameState.Hand[1].Arm) EXPECT_LE(arm, 3);

  Options.FastMode = true;
  GameState.Hand[2] = EmptyTolv;
  start = s.now();
  ASSERT_TRUE(s.runCode([] { DealSlot(2, 10); }));
  EXPECT_LT(s.now() - start, 60);
  EXPECT_FALSE(IsEmpty(GameState.Hand[2]));
}

TEST_F(TurnTest, PointsCountUpWithARisingTone) {
  GameState.Round = 2;
  Seat(1).RoundScore[2] = 10;
  Seat(1).Total = 15;
  GameState.Board[3][4] = T("PPRP");
  GameState.Board[4][4] = T("RPPP");  // locked already, as the turn does before scoring
  GameState.Board[4][5] = T("PPPP");
  Tolv placed = T("RPPP");
  // The top arm meets the red bottom of (3,4) and the right arm the P of (4,5); the other two
  // neighbours are empty.
  ASSERT_EQ(CountMatches(4, 4, placed), 2);
  s.clearSpeakerLog();
  ASSERT_TRUE(s.runCode([&] { ScorePlacement(1, 18, 4, 4, placed); }));
  EXPECT_EQ(Seat(1).RoundScore[2], 16);
  EXPECT_EQ(Seat(1).Total, 21);
  std::vector<unsigned> hz;
  for (const auto& tone : s.speakerLog()) hz.push_back(tone.hz);
  // The pitch is 100 plus twice the round score reached, not the points of this placement: 11
  // gives 122 Hz and 16 gives 132.
  EXPECT_EQ(hz, (std::vector<unsigned>{122, 124, 126, 128, 130, 132}));
  for (const auto& tone : s.speakerLog()) EXPECT_EQ(tone.lengthMs, 60);
  // The centre shows the placement's label once counted: 6 points in round 2.
  EXPECT_EQ(s.text(12, 40, 2), " 6");
}

}  // namespace
}  // namespace tolv
