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

// In demo mode, fast or not, what a command key opens waits for the player however long he
// takes, with its own key bar instead of the demo's banner.
TEST_F(CommandKeysTest, InDemoModeWhatAKeyOpensWaitsForThePlayer) {
  GameState.PlayerCount = 1;
  Seat(1).Name = "Zub";
  AllScoresAction = [] {  // stands in for the table, which lives above this layer
    LastKey = 0;
    WaitInput(HelpAllScores, KeyBarMessage, false, AnyKeys);
  };
  const struct {
    uint8_t key;
    const char* shows;
    const char* answer;
  } cases[] = {
      {key::Esc, "Exit Tolv?", "n"},
      {'d', "  Demo mode on?  ", "\r"},
      {'F', "  Fast mode on?  ", "\r"},
      {'s', "   Sounds on?   ", "\r"},
      {'R', "to start round\" messages?", "\r"},
      {'n', "for next player's turn\" messages?", "\r"},
      {'T', "ZNTOLV Top Ten Scores!", "\r"},
      {'w', "Stats after game", "\r"},
      {'I', "Program Info", "\r"},
      {'a', "-Done", "\r"},
      {'B', ">", "ok\r"},
  };
  for (const bool fast : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.shows) + (fast ? ", fast mode" : ""));
      Options.DemoMode = true;
      Options.FastMode = fast;
      bool open = false;
      std::string bar;
      s.untilText(c.shows).wait(5000).call([&] {
        open = s.screenHas(c.shows);
        bar = s.rowText(25);
      });
      s.type(c.answer);
      LastKey = c.key;
      const int64_t start = s.now();
      Run([] { DoCommandKey(); });
      EXPECT_TRUE(s.scriptDone());
      EXPECT_TRUE(open);
      EXPECT_GE(s.now() - start, 5000);
      EXPECT_EQ(bar.find("Demo Mode"), std::string::npos) << bar;
      EXPECT_TRUE(Options.DemoMode);  // Enter keeps every option as it was
      EXPECT_EQ(Options.FastMode, fast);
      ExpectCoveredRowsBack();
    }
  }
  // D answered No ends demo mode.
  Options.DemoMode = true;
  Ask('D', "  Demo mode on?  ", 32, 'n');
  EXPECT_FALSE(Options.DemoMode);
}

}  // namespace
}  // namespace tolv
