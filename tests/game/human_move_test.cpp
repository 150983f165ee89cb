/*
 * Runs a human's turn one input at a time: each test scripts keys or clicks, calls HumanMove once
 * per step and checks the cursor, the requested slot and the flags it leaves. The input must be
 * queued before the call, together with the answer to any question that input opens. Board, hand
 * and options are globals that keep their changes between steps of a test, so later steps build on
 * earlier ones.
 */
#include "game/human_move.hpp"

#include <gtest/gtest.h>

#include "rules/pieces.hpp"
#include "support/kit_scenario.hpp"
#include "ui/input.hpp"

namespace tolv {
namespace {

class HumanMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.startKit(true);
    GameState.Round = 2;  // four slots
    GameState.PlayerCount = 1;
    GameState.CurrentPlayer = 1;
    Seat(1).Colour = 9;
    // Arms run up, right, down, left and 1 to 4 are red, blue, yellow, green. Four different arms
    // make every quarter turn visible in the hand.
    for (int slot = 1; slot <= 4; ++slot) GameState.Hand[slot].Arm = {1, 2, 3, 4};
  }
  // The defaults describe a turn with one tolv already placed; a test sets placed to 0 to get the
  // first placement, where a zero needs no yes.
  struct Step {
    uint8_t row = 4, col = 4, selected = 1, requested = 1, placed = 1;
    bool done = false, lock = false;
  };
  // One step of the turn with the input already scripted.
  void Move(Step& st) {
    // A failure here returns from Move alone, so the test goes on to its own checks.
    ASSERT_TRUE(s.runCode([&] {
      HumanMove(1, 18, st.row, st.col, st.row, st.col, st.selected, st.requested, st.placed,
                st.done, st.lock);
    })) << s.failure();
  }
  KitScenario s;
};

TEST_F(HumanMoveTest, CursorKeysStopAtEdgesAndSlotKeysWrap) {
  struct Case {
    const char* what;
    uint8_t key, row, col, selected;
    uint8_t wantRow, wantCol, wantRequested;
  };
  const Case cases[] = {
      {"up", key::Up, 4, 4, 1, 3, 4, 1},
      {"up at the top", key::Up, 1, 4, 1, 1, 4, 1},
      {"down at the bottom", key::Down, 7, 4, 1, 7, 4, 1},
      {"left at the edge", key::Left, 4, 1, 1, 4, 1, 1},
      {"right", key::Right, 4, 4, 1, 4, 5, 1},
      {"Home on slot 1 wraps to the last", key::Home, 4, 4, 1, 4, 4, 4},
      {"Home", key::Home, 4, 4, 3, 4, 4, 2},
      {"End on the last wraps to 1", key::End, 4, 4, 4, 4, 4, 1},
      {"End", key::End, 4, 4, 2, 4, 4, 3},
      {"an unknown key", 'X', 4, 4, 2, 4, 4, 2},
  };
  for (const auto& c : cases) {
    Step st;
    // The requested slot is the answer, so it starts equal to the selected one; a key that changes
    // no slot must leave it there.
    st.row = c.row, st.col = c.col, st.selected = c.selected, st.requested = c.selected;
    s.key(c.key);
    Move(st);
    EXPECT_EQ(st.row, c.wantRow) << c.what;
    EXPECT_EQ(st.col, c.wantCol) << c.what;
    EXPECT_EQ(st.requested, c.wantRequested) << c.what;
    EXPECT_FALSE(st.lock || st.done) << c.what;
  }
}

TEST_F(HumanMoveTest, TabMovesBetweenEmptyHolesWithoutWrapping) {
  for (int r = 1; r <= 7; ++r)
    for (int c = 1; c <= 7; ++c) GameState.Board[r][c].Arm = {1, 1, 1, 1};
  GameState.Board[2][3] = EmptyTolv;
  // The later hole has the smaller column, so only a scan row by row gets from (2, 3) to (6, 1).
  GameState.Board[6][1] = EmptyTolv;
  uint8_t row = 2, col = 3;
  NextEmptyHole(row, col);
  EXPECT_EQ(row, 6);
  EXPECT_EQ(col, 1);
  NextEmptyHole(row, col);  // the last empty hole: stays
  EXPECT_EQ(row, 6);
  EXPECT_EQ(col, 1);
  PrevEmptyHole(row, col);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 3);
  PrevEmptyHole(row, col);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 3);
}

TEST_F(HumanMoveTest, EnterAsksTheRightQuestions) {
  GameState.Board[4][5].Arm = {1, 1, 1, 2};  // left arm B faces the tolv's right arm B
  // Empty board around (1,1) after a first placement: a zero needs a yes.
  Step zero;
  zero.row = 1, zero.col = 1;
  s.key(key::Enter).untilText("No matches.  Take a zero?").key('N');
  Move(zero);
  EXPECT_FALSE(zero.lock);
  s.key(key::Enter).untilText("No matches.  Take a zero?").key('Y');
  Move(zero);
  EXPECT_TRUE(zero.lock);

  Step first;
  first.row = 1, first.col = 1, first.placed = 0;
  s.key(key::Enter);
  Move(first);
  EXPECT_TRUE(first.lock) << "the first placement takes a zero without a question";

  Step match;  // (4,4) right arm 2 meets (4,5) left arm 2
  s.key(key::Enter);
  Move(match);
  EXPECT_TRUE(match.lock);

  Step occupied;
  occupied.row = 4, occupied.col = 5;
  s.key(key::Enter).untilText("Invalid move.  End your turn?").key('N');
  Move(occupied);
  EXPECT_FALSE(occupied.done || occupied.lock);

  // Right arm 2 now faces left arm 3, so the empty hole (4, 4) is as invalid as an occupied one. A
  // yes ends the turn through done, with nothing locked.
  GameState.Board[4][5].Arm = {1, 1, 1, 3};  // now it clashes
  Step invalid;
  s.key(key::Enter).untilText("Invalid move.  End your turn?").key('Y');
  Move(invalid);
  EXPECT_TRUE(invalid.done);
  EXPECT_FALSE(invalid.lock);
}

TEST_F(HumanMoveTest, HintIsSilentAndRestoresSounds) {
  GameState.Board[4][4].Arm = {1, 1, 1, 1};
  // With sounds off beforehand, an empty speaker log would prove nothing.
  Options.SoundsOn = true;
  s.clearSpeakerLog();
  Step st;
  st.row = 1, st.col = 1;
  s.key('h');
  Move(st);
  EXPECT_TRUE(s.speakerLog().empty());
  EXPECT_TRUE(Options.SoundsOn);
  // Slot 1 (R,B,Y,G) fits above the red tolv once its down arm is red: two quarter turns.
  EXPECT_EQ(st.row, 3);
  EXPECT_EQ(st.col, 4);
  EXPECT_EQ(st.requested, 1);
  EXPECT_EQ(GameState.Hand[1].Arm, (std::array<uint8_t, 4>{3, 4, 1, 2}));
}

TEST_F(HumanMoveTest, MouseSelectsSlotsTurnsAndPlaces) {
  Step st;
  s.click(13, 8);  // round 2: slot 3 starts at row 13, column 6
  Move(st);
  EXPECT_EQ(st.requested, 3);

  s.wait(30).click(5, 30, 2);  // right button anywhere: a clockwise turn
  Move(st);
  // The click before asked for slot 3, but selected is still 1, so slot 1 turns.
  EXPECT_EQ(GameState.Hand[1].Arm, (std::array<uint8_t, 4>{4, 1, 2, 3}));

  // Holes are 3 rows by 6 columns from (2, 20), so this is row 6, column 35. Another hole only
  // moves the cursor.
  s.wait(30).click(2 + 3 * 1 + 1, 20 + 6 * 2 + 3);  // hole (2, 3)
  Move(st);
  EXPECT_EQ(st.row, 2);
  EXPECT_EQ(st.col, 3);
  EXPECT_FALSE(st.lock);

  // Hole (2, 3) has no neighbours, so this is a zero; as a first placement it locks without a
  // question.
  st.placed = 0;
  s.wait(30).click(5, 33);  // the cursor's own hole: Enter
  Move(st);
  EXPECT_TRUE(st.lock);
}

TEST_F(HumanMoveTest, LetteredQuestionSwitchesTheGlyphs) {
  Options.PictureArms = true;
  SelectArmGlyphs();
  Step st;
  s.key('p').untilText("Show \"lettered\" tolves (eg: RR=Red)").key('Y');
  Move(st);
  EXPECT_FALSE(Options.PictureArms);
  EXPECT_EQ(ArmLook.ArmGlyphs[1], 'R');
  // The default follows the option: letters are on by now, so Enter means yes and keeps them.
  s.key('P').untilText("Show \"lettered\" tolves").key(key::Enter);  // default: as now
  Move(st);
  EXPECT_FALSE(Options.PictureArms);
}

TEST_F(HumanMoveTest, PlayKeyBarItems) {
  Step st;
  // A key with no meaning here ends the step without changing it, leaving the bar to be read.
  s.key('X');
  Move(st);
  const std::string bar = s.rowText(25);
  EXPECT_EQ(bar.substr(3, 74),
            "F1-Help Sound AllScores f"
            "ast T I Esc-Exit \x18\x19\x1A\x1B-Move PgDn-Turn Hint "
            "\x11\xD9-Done");
}

}  // namespace
}  // namespace tolv
