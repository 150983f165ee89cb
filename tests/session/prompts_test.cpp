/*
 * Checks the two prompts that wait for a player, one at the top of the screen before a turn and
 * one in the middle before a round. A test names the current player, queues the script and runs
 * the prompt. Probes taken during the wait verify position and colours, and the covered rows are
 * compared once the prompt has closed.
 */
#include "session/prompts.hpp"

#include "session_fixture.hpp"

namespace tolv {
namespace {

class PromptsTest : public SessionTest {
 protected:
  void Next(int seat, const std::string& name) {
    GameState.CurrentPlayer = static_cast<uint8_t>(seat);
    Seat(seat).Name = name;
  }
};

TEST_F(PromptsTest, NextPlayerPromptUsesThePossessive) {
  struct Case {
    std::string name, text;
    int col;  // of the text: CentreCol(length of name + 25) + 2
  };
  // The box is as wide as the name plus 25 even where only an apostrophe follows the name. Boss
  // gives 29, so the box starts at (80 - 29) / 2 + 1 = 26 and the text two columns further, at 28.
  for (const Case& c :
       std::vector<Case>{{"Zub", "Press " + kEnter + " for Zub's turn.", 29},
                         {"Boss", "Press " + kEnter + " for Boss' turn.", 28},
                         {"bus", "Press " + kEnter + " for bus' turn.", 29},
                         {"Wimblest", "Press " + kEnter + " for Wimblest's turn.", 26}}) {
    SCOPED_TRACE(c.name);
    Next(2, c.name);
    EXPECT_EQ(NextPlayerText(2), c.text);
    bool seen = false;
    s.untilAt(2, c.col, c.text).call([&] {
      seen = s.attrAt(2, c.col) == 0x4F && s.charAt(1, c.col - 2) == 0xDB &&
             s.attrAt(1, c.col - 2) == 0x4C;  // seat 2: light red, so red behind white
    });
    s.key(key::Enter);
    Run([] { NextPlayerPrompt(); });
    EXPECT_TRUE(seen) << s.dump();
    EXPECT_EQ(LastKey, 0);
    ExpectCoveredRowsBack();
  }
}

TEST_F(PromptsTest, CommandKeysWorkWhileThePromptWaits) {
  Next(1, "Zub");
  Options.SoundsOn = true;
  // The prompt has to reappear after the question: its text is awaited a second time before Enter.
  s.untilText(2, "Zub's turn.").key('s').untilText(6, "Sounds on?").key('n');
  s.untilText(25, "sound").key('x');  // ignored
  s.untilText(2, "Zub's turn.").key(key::Enter);
  Run([] { NextPlayerPrompt(); });
  EXPECT_TRUE(s.scriptDone());
  EXPECT_FALSE(Options.SoundsOn);
  ExpectCoveredRowsBack();
}

TEST_F(PromptsTest, RoundPromptInTheMiddleAndAClickOnItsBox) {
  Next(1, "Zub");
  GameState.Round = 2;
  const std::string text = "Press " + kEnter + " to start your round #2";
  bool seen = false;
  // The text has 31 characters and the box 35, which puts it on columns 23 to 57 and rows 11 to
  // 13, with the shadow one cell lower and to the right.
  s.untilAt(12, 25, text).call([&] {
    seen = s.attrAt(12, 25) == 0x1F && s.charAt(11, 23) == 0xDB && s.charAt(13, 57) == 0xDB &&
           s.attrAt(14, 58) == 0x08;
  });
  s.click(14, 40);  // the shadow row: not the box
  s.click(13, 57);  // the box's last cell
  Run([] { RoundPrompt(); });
  EXPECT_TRUE(seen) << s.dump();
  EXPECT_EQ(LastKey, 0);
  ExpectCoveredRowsBack();
}

// Switching these messages off while one is showing does not dismiss it; the same prompt is
// awaited again and closed with Enter.
TEST_F(PromptsTest, TurningTheRoundPromptOffStillNeedsEnter) {
  Next(1, "Zub");
  GameState.Round = 1;
  s.untilText(12, "round #1").key('r').untilText(6, "messages?").key('n');
  s.untilText(12, "round #1").key(key::Enter);
  Run([] { RoundPrompt(); });
  EXPECT_TRUE(s.scriptDone());
  EXPECT_FALSE(Options.RoundPrompts);
}

}  // namespace
}  // namespace tolv
