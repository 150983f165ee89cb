/*
 * Plays the entry of player names from a script and then checks the seats and the game state it
 * leaves. The box is opened at a fixed position, so each wait for a name finds its label by row,
 * and keys typed after that wait go to that player's field. The script has to be complete before
 * Enter is called, as that call runs the whole dialogue. The cases cover the ways the list can
 * end: a blank name, seven names, leaving the program, and demo mode, which needs no input.
 */
#include "session/player_names.hpp"

#include "session_fixture.hpp"
#include "ui/mouse.hpp"

namespace tolv {
namespace {

class PlayerNamesTest : public SessionTest {
 protected:
  // The waits in AtName depend on this position: the box's top is row 8 and its left edge column
  // 22, so player p's label starts at row 8 + p, column 23.
  void Enter() {
    Run([] { EnterPlayerNames(8, 22); });
  }
  // The wait for player p's name (its label is on the box).
  HeadlessHost& AtName(int p) { return s.untilAt(8 + p, 23, " " + std::to_string(p) + ":"); }
};

TEST_F(PlayerNamesTest, NamesThenThePcAsAFurtherPlayer) {
  // Leftovers of an earlier set of games, given here so that the zeros checked after the entry
  // prove a reset.
  Seat(2).StatWins = 4;
  Seat(2).StatSum = 99;
  GameState.GameNumber = 6;
  std::vector<uint8_t> first;
  // The screen is copied before the first key, while the box holds one empty line and nothing has
  // been typed.
  AtName(1).call([&] { first = Screen(); }).type("Zub").key(key::Enter);
  // The blanks around the name must be trimmed before it is stored.
  AtName(2).type("  Tarko ").key(key::Enter);
  AtName(3).key(key::Enter);  // a blank name ends the list
  s.untilAt(10, 44, "Play against the PC?").key('y');
  Enter();

  ASSERT_FALSE(first.empty());
  EXPECT_EQ(TextIn(first, 8, 22, 16), "\xDA Player Names \xBF");
  EXPECT_EQ(AttrIn(first, 8, 23), 0x70);
  EXPECT_EQ(AttrIn(first, 8, 22), 0x7E);
  EXPECT_EQ(TextIn(first, 9, 22, 16), "\xB3 1:           \xB3");
  EXPECT_EQ(AttrIn(first, 9, 26), 0x1F);  // white on the seat's colour 9 - 8
  EXPECT_EQ(AttrIn(first, 9, 35), 0x1F);
  EXPECT_EQ(AttrIn(first, 9, 36), 0x70);
  EXPECT_EQ(TextIn(first, 10, 22, 16),
            "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(AttrIn(first, 11, 23), 0x08);  // shadow

  EXPECT_EQ(GameState.PlayerCount, 3);
  EXPECT_EQ(Seat(1).Name, "Zub");
  EXPECT_EQ(Seat(2).Name, "Tarko");
  EXPECT_FALSE(Seat(1).IsComputer);
  EXPECT_EQ(Seat(3).Name, "PC");
  EXPECT_TRUE(Seat(3).IsComputer);
  // The PC takes the seat after the last name and that seat's own colour, 8 + 3.
  EXPECT_EQ(Seat(3).Colour, 11);
  EXPECT_TRUE(GameState.PlayAgainstPC);
  EXPECT_EQ(GameState.GameNumber, 0);
  EXPECT_EQ(Seat(2).StatWins, 0);
  EXPECT_EQ(Seat(2).StatSum, 0);
  EXPECT_EQ(GameState.CurrentPlayer, 1);
  EXPECT_TRUE(MouseCursorOn);
  EXPECT_EQ(LastKey, 0);
  EXPECT_EQ(Screen(), before);  // the key bar is cleared as well
}

// For the first player an empty name cannot end the list, so the label for player 1 is awaited
// three times. F3 empties the field but stays in it, and Orsel is typed only after the field is
// seen blank.
TEST_F(PlayerNamesTest, AnEmptyOrBlankFirstNameStartsAgainAndF3EmptiesTheName) {
  AtName(1).key(key::Enter);
  AtName(1).type("   ").key(key::Enter);
  AtName(1).type("Zub").key(key::F3).until([this] { return s.text(9, 26, 3) == "   "; }, "empty");
  s.type("Orsel").key(key::Enter);
  AtName(2).key(key::Enter);
  s.untilText("Play against the PC?").key('n');
  Enter();
  EXPECT_EQ(GameState.PlayerCount, 1);
  EXPECT_EQ(Seat(1).Name, "Orsel");
  EXPECT_FALSE(GameState.PlayAgainstPC);
}

// Starting at 15, outside the cycle, the first F2 must land on 8. The eighth press goes from 14
// back to 8, which is the colour stored at the end.
TEST_F(PlayerNamesTest, F2StepsTheColourThroughEightToFourteen) {
  Seat(1).Colour = 15;
  AtName(1);
  for (int c : {8, 9, 10, 11, 12, 13, 14, 8}) {
    // The condition is tested later, while Enter runs and this loop is over, so c is captured by
    // value. The field is white on the dark partner of the seat's colour: for colour 12 the
    // background is 4.
    s.key(key::F2).until([this, c] { return s.attrAt(9, 26) == MakeAttr(c - 8, 15); },
                         "field in colour " + std::to_string(c));
  }
  s.type("Zub").key(key::Enter);
  AtName(2).key(key::Enter);
  s.untilText("Play against the PC?").key('n');
  Enter();
  EXPECT_EQ(Seat(1).Colour, 8);
}

TEST_F(PlayerNamesTest, SevenNamesAskNoPcQuestion) {
  for (int p = 1; p <= 7; ++p) AtName(p).type("P" + std::to_string(p)).key(key::Enter);
  // Set to true so that the false expected at the end must have been written by the name entry. A
  // PC question would find no answer in the script.
  GameState.PlayAgainstPC = true;
  Enter();
  EXPECT_TRUE(s.scriptDone());
  EXPECT_EQ(GameState.PlayerCount, 7);
  EXPECT_EQ(Seat(7).Name, "P7");
  EXPECT_FALSE(Seat(7).IsComputer);
  EXPECT_FALSE(GameState.PlayAgainstPC);  // the next default
}

// The blank seventh name leaves one seat free, so the question still appears, and a plain Enter
// accepts the PC for that seat.
TEST_F(PlayerNamesTest, SixNamesAndThePcMakeSeven) {
  for (int p = 1; p <= 6; ++p) AtName(p).type("P" + std::to_string(p)).key(key::Enter);
  AtName(7).key(key::Enter);
  s.untilText("Play against the PC?").key(key::Enter);  // default yes
  Enter();
  EXPECT_EQ(GameState.PlayerCount, 7);
  EXPECT_EQ(Seat(7).Name, "PC");
  EXPECT_TRUE(Seat(7).IsComputer);
}

TEST_F(PlayerNamesTest, EscAsksTheExitQuestion) {
  // After the answer No the name already typed is still in the field, so Enter alone is enough to
  // accept Zub.
  AtName(1).type("Zub").key(key::Esc).untilText(6, "Exit Tolv?").key('n');
  AtName(1).key(key::Enter);  // editing went on with the name kept
  AtName(2).key(key::Esc).untilText(6, "Exit Tolv?").key('y');
  Enter();
  ASSERT_TRUE(s.exited());
  EXPECT_EQ(s.exitCode(), 0);
  // Names are stored as they are accepted, so the first one is in its seat although the entry was
  // broken off at the second.
  EXPECT_EQ(Seat(1).Name, "Zub");
  EXPECT_NE(s.rowText(9).find("Thanks you for playing Tolv!"), std::string::npos);
}

// No script is queued: both seats must be filled without waiting for a key. The second round
// starts from the seats the first one left and must give the same kind of result.
TEST_F(PlayerNamesTest, DemoModeEntersTwoDifferentDemoPlayers) {
  for (bool fast : {true, false}) {
    Options.DemoMode = true;
    Options.FastMode = fast;
    Enter();
    EXPECT_EQ(GameState.PlayerCount, 2);
    EXPECT_NE(Seat(1).Name, Seat(2).Name);
    for (int p = 1; p <= 2; ++p) {
      EXPECT_TRUE(Seat(p).IsComputer);
      EXPECT_NE(std::find(DemoNames.begin(), DemoNames.end(), Seat(p).Name), DemoNames.end())
          << Seat(p).Name;
    }
    EXPECT_FALSE(GameState.PlayAgainstPC);
    // Two computer players must not spill over into a third seat or count as playing against the
    // PC.
    EXPECT_FALSE(Seat(3).IsComputer);
  }
}

}  // namespace
}  // namespace tolv
