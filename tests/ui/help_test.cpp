/*
 * Checks the wording of the help topics and the behaviour of a help page opened with F1 from a
 * message wait. The fixture fills the screen with a pattern and takes a snapshot; each page test
 * queues its script first and then runs the wait, which plays it. Afterwards the screen must equal
 * the snapshot, so closing the page has to restore what it covered. The closing input must be used
 * up by the page, since a later 'q' is what ends the wait.
 */
#include "ui/help.hpp"

#include <gtest/gtest.h>

#include "platform/pc.hpp"
#include "rules/state.hpp"
#include "support/kit_scenario.hpp"
#include "ui/boxes.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/mouse.hpp"
#include "ui/page.hpp"
#include "ui/palette.hpp"

namespace tolv {
namespace {

using test::AttrOf;
using test::CharOf;
using test::FirstDifference;
using test::Page;
using test::PageZero;
using test::TextOf;

TEST(HelpTextTest, TitlesAndTheLinesWithQuotes) {
  const std::pair<const HelpTopic*, const char*> titles[] = {
      {&HelpAllScores, "All Scores"},
      {&HelpAnnounceBonus, "Announce Bonus"},
      {&HelpPlayKeyboard, "Play-Keyboard"},
      {&HelpPlayMouse, "Play-Mouse"},
      {&HelpYesNo, "Yes/No Question"},
      {&HelpTopTen, "Top Ten Scores"},
      {&HelpStatistics, "Statistics"},
      {&HelpProgramInfo, "Program Info"},
      {&HelpRoundPrompt, "Round Prompt"},
      {&HelpNextPlayer, "Next Player's Turn"},
      {&HelpPlayerNames, "Input Players' Names"},
      {&NoHelp, ""}};
  for (const auto& [topic, title] : titles) {
    EXPECT_EQ(topic->Title, title);
    // The box is 42 columns wide inside (20 to 61) and text starts at column 21, so 40 characters
    // leave one blank on each side.
    for (const std::string& line : topic->Lines) EXPECT_LE(line.size(), 40u) << title;
  }
  EXPECT_EQ(HelpAllScores.Lines[3], "It is shown when you enter the \"All");
  EXPECT_EQ(HelpAllScores.Lines[4], "Scores\" (A) command, and is also shown");
  EXPECT_EQ(HelpYesNo.Lines[3], "sing \"Y\" for yes, \"N\" for no.");
  EXPECT_EQ(HelpTopTen.Lines[4], "\"TopTen\" (T) command, and also is shown");
  EXPECT_EQ(HelpStatistics.Lines[5], "The statistics, for each player,  are:");
  EXPECT_EQ(HelpNextPlayer.Lines[7], "off.");
  EXPECT_EQ(HelpNextPlayer.Lines[8], "");
  EXPECT_EQ(HelpAnnounceBonus.Lines[1], "");
}

class ShowHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With true the pointer is shown during waits, which the showCount checks depend on.
    s.startKit(true);
    uint8_t* v = ThePc().video.data();
    // Only rows 1 to 24 are filled, as row 25 belongs to the key bar. Neither 26 nor 256 divides
    // 80, so adjacent rows differ: row 1 starts with 'a', row 2 with 'c' (80 % 26 = 2).
    for (int i = 0; i < 24 * 80; ++i) {
      v[2 * i] = static_cast<uint8_t>('a' + i % 26);
      v[2 * i + 1] = static_cast<uint8_t>(i % 256);
    }
    // The bar has to be drawn before the snapshot, because the wait leaves this same bar on row
    // 25.
    SetKeyBar(KeyBarMessage);
    before = PageZero();
    pointerBefore = ThePc().mouse.showCount;
  }
  // Opens the page with F1 from a message wait; the script closes it, then 'q' ends the wait.
  bool RunHelp(const HelpTopic& topic) {
    const bool ran = s.runCode([&] {
      WaitInput(topic, KeyBarMessage, false, AnyKeys);
      after = PageZero();
    });
    // Any other value means a key meant for the page leaked through and ended the wait.
    EXPECT_EQ(LastKey, 'q');
    EXPECT_EQ(FirstDifference(after, before), "");
    EXPECT_EQ(ThePc().mouse.showCount, pointerBefore);
    EXPECT_EQ(ScreenStackDepth(), 0);
    return ran;
  }
  KitScenario s;
  Page before{}, after{};
  int pointerBefore = 0;
};

TEST_F(ShowHelpTest, BoxTitleLinesAndBar) {
  // Set inside the callback, so the test cannot pass with its checks never run.
  bool checked = false;
  s.key(key::F1).untilText(6, "Help (").call([&] {
    checked = true;
    EXPECT_EQ(TextOf(6, 21, 21), " Help (Program Info) ");
    EXPECT_EQ(CharOf(6, 19), 0xDB);
    EXPECT_EQ(CharOf(6, 20), 0xDF);
    EXPECT_EQ(CharOf(6, 62), 0xDB);
    EXPECT_EQ(CharOf(19, 19), 0xDB);
    EXPECT_EQ(CharOf(19, 20), 0xDC);
    EXPECT_EQ(CharOf(19, 62), 0xDB);
    EXPECT_EQ(AttrOf(6, 20), AttrHelpFrame);
    EXPECT_EQ(AttrOf(6, 22), AttrHelpText);
    EXPECT_EQ(TextOf(8, 21, 34), "This shows some information on the");
    EXPECT_EQ(TextOf(9, 21, 38), "program.  It is displayed when you use");
    EXPECT_EQ(TextOf(10, 21, 16), "the (I) command.");
    // The topic's three lines fill rows 8 to 10; the other inner rows must be blank over the full
    // 42 columns.
    for (int r = 7; r <= 18; ++r) {
      if (r < 8 || r > 10) {
        EXPECT_EQ(TextOf(r, 20, 42), std::string(42, ' ')) << r;
      }
      EXPECT_EQ(AttrOf(r, 20), AttrHelpText);
      EXPECT_EQ(AttrOf(r, 61), AttrHelpText);
    }
    // The shadow lies one row below and one column right of the box, and starts one row down, so
    // column 63 keeps its old attribute on row 6.
    EXPECT_EQ(AttrOf(20, 20), AttrShadow);
    EXPECT_EQ(AttrOf(20, 63), AttrShadow);
    EXPECT_EQ(AttrOf(7, 63), AttrShadow);
    EXPECT_EQ(AttrOf(6, 63), before[(5 * 80 + 62) * 2 + 1]);
    EXPECT_EQ(TextOf(25, 1, 80),
              std::string(31, ' ') + EnterGlyph + "-Done with help" + std::string(32, ' '));
    EXPECT_EQ(ThePc().mouse.showCount, 0);  // the pointer shows while the page waits
  });
  // The second F1, Esc and PgDn must be ignored by the open page. Had one of them closed it, a
  // following key would have ended the wait before 'q'.
  s.key(key::F1).key(key::Esc).key(key::PgDn).key(key::Enter).key('q');
  ASSERT_TRUE(RunHelp(HelpProgramInfo)) << s.failure();
  EXPECT_TRUE(checked);
}

TEST_F(ShowHelpTest, ALeftClickInsideClosesOthersDoNothing) {
  // Sampled after the four clicks that must miss and before the one on the corner, which shows
  // that the frame counts as inside.
  bool stillOpen = false;
  s.key(key::F1)
      .untilText(6, "Help (")
      .click(20, 30)     // the shadow row, outside
      .click(10, 63)     // just right of the box
      .click(10, 30, 2)  // a right click inside
      .click(25, 10)     // the bar off its item
      .call([&] { stillOpen = s.screenHas("Help ("); })
      .click(19, 62)  // the bottom right corner of the box
      .key('q');
  ASSERT_TRUE(RunHelp(HelpYesNo)) << s.failure();
  EXPECT_TRUE(stillOpen);
}

TEST_F(ShowHelpTest, TheBarItemClosesItToo) {
  // The item covers columns 32 to 48 of the bar, so column 40 is within it.
  s.key(key::F1).untilText(6, "Help (").click(25, 40).key('q');
  ASSERT_TRUE(RunHelp(HelpTopTen)) << s.failure();
}

TEST_F(ShowHelpTest, DemoModeShowsTheBannerAndStillWaits) {
  Options.DemoMode = true;
  // Demo mode puts its banner on row 25, so the bar is redrawn and the snapshot from SetUp
  // replaced.
  SetKeyBar(KeyBarMessage);
  before = PageZero();
  bool banner = false, stillOpen = false;
  // In demo mode a wait polls only when a key is waiting, so F1 arrives before the wait starts.
  PcInput().keyEvent(0, key::F1 - 128);
  // Five seconds is well past the one second after which a demo wait answers itself, so a page
  // still open then is waiting for the player.
  s.untilText(6, "Help (")
      .call([&] { banner = TextOf(25, 31, 11) == "(Demo Mode)"; })
      .wait(5000)
      .call([&] { stillOpen = s.screenHas("Help ("); })
      .key(key::Enter)
      .call([] { PcInput().keyEvent('q', 0); });
  ASSERT_TRUE(s.runCode([&] {
    WaitInput(HelpAllScores, KeyBarMessage, false, AnyKeys);
    after = PageZero();
  })) << s.failure();
  EXPECT_TRUE(banner);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(FirstDifference(after, before), "");
}

}  // namespace
}  // namespace tolv
