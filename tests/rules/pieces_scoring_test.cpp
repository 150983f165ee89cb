/*
 * Runs the rules on tolvs, matches, points, hands and arm looks directly against the global
 * GameState, Options and ArmLook, with no screen output to read back. The fixture resets the state
 * and sets round 1, player 1 and sound off, so a test must itself write whatever else its call
 * depends on, such as Board, Hand or a later round. Match counting is checked twice, first by a
 * table of hand-made boards and then by every mix of facing arms and tolv arms, which also checks
 * the count of four turns at once.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/pc.hpp"
#include "rules/pieces.hpp"
#include "rules/scoring.hpp"

namespace tolv {
namespace {

// Colours by letter, so boards read like the screen: T("RBYG") is up R, right B, down Y, left G.
Tolv T(const char* arms) {
  // A letter's place in "RBYGP" plus one is its colour number, so "RBYG" becomes 1, 2, 3, 4 and 0
  // stays free for an empty arm. The string needs four letters from that set: for another letter
  // strchr returns null and the subtraction has no meaning.
  Tolv t;
  for (int k = 0; k < 4; ++k) {
    const char* p = std::strchr("RBYGP", arms[k]);
    t.Arm[k] = static_cast<uint8_t>(p - "RBYGP" + 1);
  }
  return t;
}

class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPc(Adapter::Vga);
    ResetRulesState();
    GameState.Round = 1;
    GameState.CurrentPlayer = 1;
    // No tones reach a speaker in these tests: the tone checks run under a scripted host.
    Options.SoundsOn = false;
  }
};

// A neighbour is row, column and arms. The expected value is the number of matching arms, 0 to 4,
// or -1 as soon as one arm clashes.
struct MatchCase {
  const char* what;
  uint8_t row, col;
  const char* tolv;
  std::vector<std::tuple<uint8_t, uint8_t, const char*>> neighbours;
  int8_t expected;
};

TEST_F(RulesTest, CountMatchesJudgesEveryNeighbour) {
  // P fills the arms that should not matter. "PPRP" above the hole has R as its down arm, which
  // meets the up arm of "RBYG"; reading one of its other arms would find P, clash and give -1
  // instead of 1.
  const std::vector<MatchCase> cases = {
      {"empty board", 4, 4, "RBYG", {}, 0},
      {"one match above", 4, 4, "RBYG", {{3, 4, "PPRP"}}, 1},
      {"four matches",
       4,
       4,
       "RBYG",
       {{3, 4, "PPRP"}, {4, 5, "PPPB"}, {5, 4, "YPPP"}, {4, 3, "PGPP"}},
       4},
      {"three match, one clashes",
       4,
       4,
       "RBYG",
       {{3, 4, "PPRP"}, {4, 5, "PPPB"}, {5, 4, "YPPP"}, {4, 3, "PRPP"}},
       -1},
      {"clash checked before later matches", 4, 4, "RBYG", {{3, 4, "PPBP"}, {4, 5, "PPPB"}}, -1},
      {"neighbour's facing arm counts, not its other arms", 4, 4, "RRRR", {{3, 4, "RRBR"}}, -1},
      {"corner reads only two neighbours", 1, 1, "RBYG", {{1, 2, "PPPB"}, {2, 1, "YPPP"}}, 2},
      {"edge reads three", 1, 4, "RBYG", {{1, 5, "PPPB"}, {2, 4, "YPPP"}, {1, 3, "PGPP"}}, 3},
      {"bottom-right corner", 7, 7, "RBYG", {{6, 7, "PPRP"}, {7, 6, "PGPP"}}, 2},
      {"diagonal neighbours are not looked at", 4, 4, "RBYG", {{3, 3, "BBBB"}, {5, 5, "BBBB"}}, 0},
  };
  for (const auto& c : cases) {
    ClearBoard();
    for (auto [r, col, arms] : c.neighbours) GameState.Board[r][col] = T(arms);
    EXPECT_EQ(CountMatches(c.row, c.col, T(c.tolv)), c.expected) << c.what;
    // The hole itself is never read: the tolv placed there gives the same answer.
    GameState.Board[c.row][c.col] = T("PPPP");
    EXPECT_EQ(CountMatches(c.row, c.col, T(c.tolv)), c.expected) << c.what << " (occupied)";
  }
}

// The four arms are compared at once; every facing arm (none, or any colour) against every arm
// of the tolv must give what the rule says arm by arm, in each of the tolv's turns.
TEST_F(RulesTest, CountMatchesAgreesWithTheRuleForEveryArmCombination) {
  // Index k follows the arm order up, right, down, left around hole (4, 4), so f[k] and t.Arm[k]
  // are the two arms that touch.
  const std::array<std::pair<uint8_t, uint8_t>, 4> neighbourOf{{{3, 4}, {4, 5}, {5, 4}, {4, 3}}};
  int wrong = 0;
  // The counter is read as four base-6 digits, 0 for no neighbour and 1 to 5 for a colour. At 8
  // the digits are 2, 1, 0, 0: blue above, red to the right, nothing below or left.
  for (int facing = 0; facing < 6 * 6 * 6 * 6; ++facing) {
    ClearBoard();
    std::array<uint8_t, 4> f{};
    for (int k = 0, rest = facing; k < 4; ++k, rest /= 6) {
      f[k] = static_cast<uint8_t>(rest % 6);
      if (f[k] == 0) continue;
      Tolv n = T("PPPP");
      // The facing arm is the opposite one: the neighbour above (k = 0) shows its down arm 2, the
      // one to the left (k = 3) its right arm 1.
      n.Arm[(k + 2) % 4] = f[k];  // the neighbour's arm that faces the hole
      GameState.Board[neighbourOf[k].first][neighbourOf[k].second] = n;
    }
    for (int arms = 0; arms < 5 * 5 * 5 * 5; ++arms) {
      // Base 5 plus one here, because the tolv to be placed has a colour on all four arms.
      Tolv t;
      for (int k = 0, rest = arms; k < 4; ++k, rest /= 5)
        t.Arm[k] = static_cast<uint8_t>(1 + rest % 5);
      int matches = 0;
      bool clash = false;
      for (int k = 0; k < 4; ++k) {
        if (f[k] == 0) continue;
        if (f[k] == t.Arm[k])
          ++matches;
        else
          clash = true;
      }
      // The count goes up on each mismatch but only the first five are printed, so a broken rule
      // does not flood the log. The check of the turns below shares the counter.
      if (CountMatches(4, 4, t) != (clash ? -1 : matches) && ++wrong <= 5) {
        ADD_FAILURE() << "facing " << int(f[0]) << int(f[1]) << int(f[2]) << int(f[3]) << ", tolv "
                      << int(t.Arm[0]) << int(t.Arm[1]) << int(t.Arm[2]) << int(t.Arm[3]) << ": "
                      << int(CountMatches(4, 4, t));
      }
      // The search's count of all four turns at once: lane k is the tolv turned k times.
      const FourCounts turns = CountMatchesEveryTurn(EveryTurnBack(ArmsFacing(4, 4)), t);
      // Turned once after each comparison, so it stands at k turns when lane k is read; lane 0 is
      // the tolv as given.
      Tolv turned = t;
      for (int k = 0; k < 4; ++k) {
        if (turns[k] != CountMatches(4, 4, turned) && ++wrong <= 5) {
          ADD_FAILURE() << "facing " << int(f[0]) << int(f[1]) << int(f[2]) << int(f[3])
                        << ", tolv " << int(t.Arm[0]) << int(t.Arm[1]) << int(t.Arm[2])
                        << int(t.Arm[3]) << " turned " << k << " times: " << turns[k];
        }
        turned = TolvOfBits(TurnBitsClockwise(TolvBits(turned)));
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(RulesTest, PointTableAndLabelsByRound) {
  // Rounds count from 1, so row 0 is filler and is not compared. A round multiplies the points of
  // round 1: three matches give 10, 20, 30.
  const int16_t expected[4][5] = {{}, {0, 1, 3, 10, 30}, {0, 2, 6, 20, 60}, {0, 3, 9, 30, 90}};
  for (int round = 1; round <= 3; ++round)
    for (int m = 0; m <= 4; ++m) EXPECT_EQ(PointTable[round][m], expected[round][m]);
  EXPECT_EQ(BoardFilledBonus[1], 50);
  EXPECT_EQ(BoardFilledBonus[2], 100);
  EXPECT_EQ(BoardFilledBonus[3], 150);

  // Four like-coloured neighbours around the centre: the label is the round's 4-match points.
  ClearBoard();
  // Just the arm towards (4, 4) is R in each of these: down, left, up and right in turn.
  GameState.Board[3][4] = T("PPRP");
  GameState.Board[4][5] = T("PPPR");
  GameState.Board[5][4] = T("RPPP");
  GameState.Board[4][3] = T("PRPP");
  const char* labels[4] = {"", "30", "60", "90"};
  for (uint8_t round = 1; round <= 3; ++round) {
    GameState.Round = round;
    EXPECT_EQ(TolvLabel(4, 4, T("RRRR")), labels[round]);
  }
  GameState.Round = 1;
  EXPECT_EQ(TolvLabel(1, 1, T("RRRR")), "  ") << "no neighbours";
  // Hole (2, 4) touches one tolv, the one at (3, 4), whose up arm is P. A down arm B clashes and
  // leaves the label blank, as with no neighbours; a down arm P is one match, worth 1 in round 1.
  EXPECT_EQ(TolvLabel(2, 4, T("RRBR")), "  ") << "invalid";
  EXPECT_EQ(TolvLabel(2, 4, T("RRPR")), " 1") << "one match, right-aligned";
  EXPECT_EQ(Label2(7), " 7");
  EXPECT_EQ(Label2(42), "42");
}

TEST_F(RulesTest, RotationsMoveArmsRound) {
  Tolv t = T("RBYG");
  // Each arm moves to the next index and the last wraps round: the left G comes up, giving G, R,
  // B, Y.
  RotateClockwise(t);
  EXPECT_EQ(t, T("GRBY"));
  RotateAnticlockwise(t);
  EXPECT_EQ(t, T("RBYG"));
  RotateAnticlockwise(t);
  EXPECT_EQ(t, T("BYGR"));
  Tolv u = T("RBYG");
  for (int i = 0; i < 4; ++i) RotateClockwise(u);
  EXPECT_EQ(u, T("RBYG"));
}

TEST_F(RulesTest, RandomTolvUsesTheRoundsColours) {
  for (uint8_t round = 1; round <= 3; ++round) {
    GameState.Round = round;
    std::array<bool, 6> seen{};
    for (int i = 0; i < 400; ++i) {
      Tolv t;
      RandomTolv(t);
      for (uint8_t arm : t.Arm) {
        // ASSERT ends the test before an arm outside the round's colours is used as an index into
        // seen.
        ASSERT_GE(arm, 1);
        ASSERT_LE(arm, ColoursPerRound[round]) << "round " << int(round);
        seen[arm] = true;
      }
    }
    for (int c = 1; c <= ColoursPerRound[round]; ++c) EXPECT_TRUE(seen[c]) << "colour " << c;
  }
}

TEST_F(RulesTest, EmptyHandLeavesSlotsBeyondTheRound) {
  // Round 1 has slots 1 to 3, and what slots 4 and 5 held stays. A slot past the round's hand size
  // can therefore hold an old tolv.
  GameState.Round = 1;
  for (int i = 1; i <= 5; ++i) GameState.Hand[i] = T("RRRR");
  EmptyHand();
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(IsEmpty(GameState.Hand[i]));
  EXPECT_EQ(GameState.Hand[4], T("RRRR"));
  EXPECT_EQ(GameState.Hand[5], T("RRRR"));
}

TEST_F(RulesTest, ArmGlyphsAndColoursFollowTheOptions) {
  struct Case {
    bool picture, mono;
    std::array<uint8_t, 6> glyphs;
  };
  // In mono, colours 2 and 4 share 0xB2 and colours 3 and 5 share 0xDB. The foregrounds checked
  // below, 7 against 15, are what tells each pair apart.
  const Case cases[] = {
      {true, false, {0, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB}},
      {true, true, {0, 0xB0, 0xB2, 0xDB, 0xB2, 0xDB}},
      {false, false, {0, 'R', 'B', 'Y', 'G', 'P'}},
      {false, true, {0, 'R', 'B', 'Y', 'G', 'P'}},  // letters win over the shades
  };
  for (const auto& c : cases) {
    Options.PictureArms = c.picture;
    Options.MonoPalette = c.mono;
    SelectArmGlyphs();
    for (int colour = 1; colour <= 5; ++colour)
      EXPECT_EQ(ArmLook.ArmGlyphs[colour], c.glyphs[colour])
          << "picture " << c.picture << " mono " << c.mono << " colour " << colour;
  }
  Options.MonoPalette = false;
  SetupArmColours();
  EXPECT_EQ(ArmLook.ArmForeground, (std::array<uint8_t, 6>{0, 12, 9, 14, 10, 13}));
  Options.MonoPalette = true;
  SetupArmColours();
  EXPECT_EQ(ArmLook.ArmForeground, (std::array<uint8_t, 6>{0, 7, 7, 7, 15, 15}));
  EXPECT_EQ(ArmLook.ArmBackground, (std::array<uint8_t, 6>{}));
  for (int colour = 1; colour <= 5; ++colour) EXPECT_EQ(ArmLetters[colour], "RBYGP"[colour - 1]);
}

TEST_F(RulesTest, HandGeometryByRound) {
  // Slots lie four rows apart around row 11, and each further round adds one slot and starts two
  // rows higher: 7, 5, 3.
  const uint8_t rows[4][5] = {{}, {7, 11, 15}, {5, 9, 13, 17}, {3, 7, 11, 15, 19}};
  for (uint8_t round = 1; round <= 3; ++round) {
    GameState.Round = round;
    for (uint8_t slot = 1; slot <= HandSize[round]; ++slot)
      EXPECT_EQ(HandSlotRow(slot), rows[round][slot - 1]) << "round " << int(round);
  }
}

}  // namespace
}  // namespace tolv
