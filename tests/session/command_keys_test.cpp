#include "session/command_keys.hpp"

#include "session/info_exit.hpp"
#include "session/top_ten.hpp"
#include "session_fixture.hpp"

namespace tolv {
namespace {

class CommandKeysTest : public SessionTest {
 protected:
  // Presses key at a "prompt" and answers the question that must appear at (6, col).
  void Ask(uint8_t key, const std::string& question, int col, uint8_t answer) {
    s.untilAt(6, col, question).key(answer);
    LastKey = key;
    Run([] { DoCommandKey(); });
  }
};

struct Toggle {
  uint8_t key;
  std::string question;
  int col;  // where the box of AskYesNo at row 5, centred, puts it
  bool OptionsRecord::*option;
};

TEST_F(CommandKeysTest, EveryToggleAsksItsQuestionWithTheOptionAsDefault) {
  const std::vector<Toggle> toggles = {
      {'D', "  Demo mode on?  ", 32, &OptionsRecord::DemoMode},
      {'F', "  Fast mode on?  ", 32, &OptionsRecord::FastMode},
      {'S', "   Sounds on?   ", 33, &OptionsRecord::SoundsOn},
      {'R', "  \"Press \x11\xD9 to start round\" messages?", 22, &OptionsRecord::RoundPrompts},
      {'N', "  \"Press \x11\xD9 for next player's turn\" messages?", 18,
       &OptionsRecord::NextPlayerPrompts},
  };
  for (const Toggle& t : toggles) {
    SCOPED_TRACE(t.question);
    bool& option = Options.*t.option;
    if (t.option == &OptionsRecord::DemoMode) {
      // Demo mode on answers waits by itself (and one entered with a key already in LastKey
      // takes it again and again), so it is only asked from off here.
      Ask('d', t.question, t.col, key::Enter);
      EXPECT_FALSE(option);
      Ask('D', t.question, t.col, 'y');
      EXPECT_TRUE(option);
      option = false;
      ExpectCoveredRowsBack();
      continue;
    }
    option = true;
    Ask(t.key, t.question, t.col, key::Enter);  // Enter keeps it
    EXPECT_TRUE(option);
    Ask(static_cast<uint8_t>(t.key + 32), t.question, t.col, 'n');  // lower case alike
    EXPECT_FALSE(option);
    Ask(t.key, t.question, t.col, key::Enter);
    EXPECT_FALSE(option);
    Ask(t.key, t.question, t.col, 'y');
    EXPECT_TRUE(option);
    ExpectCoveredRowsBack();
  }
  EXPECT_EQ(QuestionRoundPrompts.size(), 37u);
  EXPECT_EQ(QuestionNextPlayerPrompts.size(), 45u);
}

TEST_F(CommandKeysTest, EscAnsweredNoChangesNothing) {
  Ask(key::Esc, "Exit Tolv?", 36, 'n');
  EXPECT_FALSE(s.exited());
  ExpectCoveredRowsBack();
  EXPECT_EQ(LastKey, 0);
}

TEST_F(CommandKeysTest, EscAnsweredYesEndsThroughTheExitScreen) {
  Ask(key::Esc, "Exit Tolv?", 36, 'y');
  ASSERT_TRUE(s.exited());
  EXPECT_EQ(s.exitCode(), 0);
  EXPECT_NE(s.rowText(9).find("Thanks you for playing Tolv!"), std::string::npos);
}

TEST_F(CommandKeysTest, OtherKeysDoNothing) {
  for (uint8_t k : {uint8_t{'X'}, uint8_t{'x'}, uint8_t{'1'}, key::Enter, key::F2, uint8_t{0}}) {
    LastKey = k;
    Run([] { DoCommandKey(); });  // no script: nothing may wait
    EXPECT_EQ(LastKey, k);        // and the key is left for the caller
  }
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(Options.SoundsOn, OptionsRecord{}.SoundsOn);
}

TEST_F(CommandKeysTest, TheScreenKeysOpenTheirScreens) {
  GameState.PlayerCount = 1;
  Seat(1).Name = "Zub";
  int allScores = 0;
  AllScoresAction = [] { LastKey = 0; };
  struct Case {
    uint8_t key;
    std::string shows;
  };
  for (const Case& c : std::vector<Case>{
           {'t', "ZNTOLV Top Ten Scores!"}, {'W', "Stats after game"}, {'i', "Program Info"}}) {
    SCOPED_TRACE(c.shows);
    s.untilText(c.shows).key(key::Enter);
    LastKey = c.key;
    Run([] { DoCommandKey(); });
    EXPECT_TRUE(s.scriptDone());
    EXPECT_EQ(LastKey, 0);
  }
  static int* counter = &allScores;
  AllScoresAction = [] { ++*counter; };
  LastKey = 'a';
  Run([] { DoCommandKey(); });
  LastKey = 'A';
  Run([] { DoCommandKey(); });
  EXPECT_EQ(allScores, 2);
  s.untilText(2, ">").type("ok").key(key::Enter);
  LastKey = 'b';
  Run([] { DoCommandKey(); });
  EXPECT_TRUE(s.scriptDone());
  ExpectCoveredRowsBack();
}

}  // namespace
}  // namespace tolv
