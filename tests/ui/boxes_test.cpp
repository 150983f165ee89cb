#include "ui/boxes.hpp"

#include <gtest/gtest.h>

#include "platform/pc.hpp"
#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "support/kit_scenario.hpp"
#include "ui/help.hpp"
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

// Something under the boxes that a sloppy restore would not bring back.
void DrawPattern() {
  uint8_t* v = ThePc().video.data();
  for (int i = 0; i < 24 * 80; ++i) {
    v[2 * i] = static_cast<uint8_t>('!' + i % 90);
    v[2 * i + 1] = static_cast<uint8_t>(i * 7 % 256);
  }
}

class AskYesNoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.startKit();
    DrawPattern();
    SetKeyBar(KeyBarYesNo);  // a question leaves its bar; with it current the page must match
    before = PageZero();
  }
  // Runs the question at the usual place and checks the page afterwards.
  bool Ask(bool defaultAnswer) {
    answer = !defaultAnswer;
    const bool ran =
        s.runCode([&] { AskYesNo(10, Centred, "Play again?", defaultAnswer, answer); });
    EXPECT_EQ(FirstDifference(PageZero(), before), "");
    EXPECT_EQ(LastKey, 0);
    EXPECT_EQ(ScreenStackDepth(), 0);
    return ran;
  }
  KitScenario s;
  Page before{};
  bool answer = false;
};

// "Play again?" has 11 characters: the box is at column CentreCol(15) = 33, Y = 38.
constexpr int kRow = 10, kCol = 33, kY = 38;

TEST_F(AskYesNoTest, LeftThenEnterAnswersYes) {
  s.key(key::Left).key(key::Enter);
  ASSERT_TRUE(Ask(false)) << s.failure();
  EXPECT_TRUE(answer);
}

TEST_F(AskYesNoTest, NAnswersNoAtOnceAndShowsTheChoiceForAMoment) {
  int64_t pressed = 0;
  bool barOnNo = false;
  s.untilText("Play again?").call([&] { pressed = s.now(); }).key('N');
  s.until([&] { return s.attrAt(kRow + 2, kY + 3) == AttrAnswerHot; }, "the bar on No").call([&] {
    barOnNo = true;
  });
  ASSERT_TRUE(Ask(true)) << s.failure();
  EXPECT_FALSE(answer);
  EXPECT_TRUE(barOnNo);
  EXPECT_GE(s.now() - pressed, 100);
  EXPECT_LE(s.now() - pressed, 110);
}

TEST_F(AskYesNoTest, EnterTakesTheDefaultWithoutPause) {
  int64_t pressed = 0;
  s.untilText("Play again?").call([&] { pressed = s.now(); }).key(key::Esc).key(key::Enter);
  ASSERT_TRUE(Ask(true)) << s.failure();
  EXPECT_TRUE(answer);
  EXPECT_LE(s.now() - pressed, 20);
}

TEST_F(AskYesNoTest, KeypadDigitsMoveTheHighlight) {
  s.key('6').key('4').key('6').key(key::Enter);
  ASSERT_TRUE(Ask(true)) << s.failure();
  EXPECT_FALSE(answer);
}

TEST_F(AskYesNoTest, LowerCaseYAnswersYes) {
  s.key('y');
  ASSERT_TRUE(Ask(false)) << s.failure();
  EXPECT_TRUE(answer);
}

TEST_F(AskYesNoTest, ClickOnYesAnswersYes) {
  s.untilText("Play again?").click(kRow + 2, kY - 2);
  ASSERT_TRUE(Ask(false)) << s.failure();
  EXPECT_TRUE(answer);
}

TEST_F(AskYesNoTest, ClickOnNoAnswersNoAndClicksElsewhereDoNothing) {
  s.untilText("Play again?")
      .click(kRow + 2, kY + 3, 2)  // right click on No
      .click(kRow + 1, kY)         // the question line
      .click(kRow + 2, kY + 7)     // just beyond No
      .click(kRow + 2, kY + 6);
  ASSERT_TRUE(Ask(true)) << s.failure();
  EXPECT_FALSE(answer);
}

TEST_F(AskYesNoTest, HelpInTheMiddleRestoresTheQuestionCellForCell) {
  Page question{}, afterHelp{};
  bool helpShown = false;
  s.untilText("Play again?")
      .call([&] { question = PageZero(); })
      .key(key::F1)
      .untilText(6, " Help (Yes/No Question) ")
      .call([&] {
        helpShown = TextOf(8, 21, 39) == "Answer the question by either using the" &&
                    TextOf(11, 21, 29) == "sing \"Y\" for yes, \"N\" for no." &&
                    TextOf(25, 32, 17) == EnterGlyph + "-Done with help";
      })
      .key(key::Enter)
      .until([&] { return !s.screenHas("Help ("); }, "the help page to close")
      .call([&] { afterHelp = PageZero(); })
      .key('Y');
  ASSERT_TRUE(Ask(false)) << s.failure();
  EXPECT_TRUE(helpShown);
  EXPECT_TRUE(answer);
  EXPECT_EQ(FirstDifference(afterHelp, question), "");
}

TEST_F(AskYesNoTest, DemoModeTakesTheDefaultAfterOneSecond) {
  Options.DemoMode = true;
  s.wait(60000);
  const int64_t start = s.now();
  SetKeyBar(KeyBarYesNo);  // the banner, then
  before = PageZero();
  ASSERT_TRUE(Ask(true)) << s.failure();
  EXPECT_TRUE(answer);
  EXPECT_GE(s.now() - start, 1000);
  EXPECT_LE(s.now() - start, 1010);
}

// A command key (D, Esc) that opened the question is still in LastKey, or a key the question
// ignores was pressed: in demo mode the question must still answer itself after a second.
TEST(AskYesNoDemoTest, PendingOrIgnoredKeysDoNotStopTheDefault) {
  struct Case {
    KeyCode pending;
    KeyCode pressed;  // 0: none
    bool defaultAnswer, answer;
  } const cases[] = {
      {'D', 0, true, true},
      {key::Esc, 0, false, false},
      {key::Left, 0, false, false},  // a pending Left is no answer of this question
      {0, key::Right, true, false},  // a real key moves the highlight, then Enter takes it
  };
  for (const Case& c : cases) {
    KitScenario s;
    s.startKit();
    Options.DemoMode = true;
    if (c.pressed) s.untilText("Play again?").key(c.pressed);
    bool answer = !c.defaultAnswer;
    int64_t start = 0;
    const bool ran = s.runCode([&] {
      LastKey = c.pending;
      start = s.now();
      AskYesNo(10, Centred, "Play again?", c.defaultAnswer, answer);
    });
    ASSERT_TRUE(ran) << int{c.pending} << "/" << int{c.pressed} << ": " << s.failure();
    EXPECT_EQ(answer, c.answer) << int{c.pending} << "/" << int{c.pressed};
    EXPECT_EQ(LastKey, 0);
    EXPECT_GE(s.now() - start, 1000);
    EXPECT_LE(s.now() - start, 1010);
  }
}

TEST(AskYesNoLayoutTest, BoxAnswerRowAndColours) {
  KitScenario s;
  s.startKit();
  bool answer = true;
  bool checked = false;
  // 29 characters: box 4 x 33 at (3, 27), Y = 41, "Yes  No" from column 40.
  s.untilText("Invalid move.")
      .call([&] {
        checked = true;
        EXPECT_EQ(TextOf(4, 29, 29), "Invalid move.  End your turn?");
        EXPECT_EQ(TextOf(5, 40, 7), "Yes  No");
        EXPECT_EQ(CharOf(3, 27), 0xDB);
        EXPECT_EQ(CharOf(3, 59), 0xDB);
        EXPECT_EQ(CharOf(6, 59), 0xDB);
        EXPECT_EQ(AttrOf(3, 27), AttrQuestionFrame);
        EXPECT_EQ(AttrOf(4, 28), AttrQuestionText);
        EXPECT_EQ(AttrOf(7, 28), AttrShadow);  // shadow row
        EXPECT_EQ(AttrOf(7, 60), AttrShadow);  // shadow corner
        EXPECT_EQ(AttrOf(4, 60), AttrShadow);  // shadow column
        EXPECT_EQ(AttrOf(3, 60), AttrScreen);  // not beside the top row
        EXPECT_EQ(AttrOf(7, 27), AttrScreen);  // not under the left edge
        // Default No: its bar (44-47 with the spaces) is black.
        const uint8_t expected[] = {AttrOtherAnswerHot, AttrOtherAnswerHot, AttrOtherAnswer,
                                    AttrOtherAnswer,    AttrOtherAnswer,    AttrAnswerHot,
                                    AttrAnswerHot,      AttrAnswer,         AttrAnswer};
        for (int i = 0; i < 9; ++i)
          EXPECT_EQ(AttrOf(5, 39 + i), expected[i]) << "column " << 39 + i;
      })
      .key(key::Enter);
  ASSERT_TRUE(s.runCode([&] { AskYesNo(3, 27, "Invalid move.  End your turn?", false, answer); }))
      << s.failure();
  EXPECT_TRUE(checked);
  EXPECT_FALSE(answer);
}

TEST(AskYesNoLayoutTest, CentredAndAnswerVariableAsDefault) {
  KitScenario s;
  s.startKit();
  bool option = true;
  s.untilText("Turn sounds off?").call([&] { EXPECT_EQ(CharOf(10, 30), 0xDB); }).key(key::Enter);
  ASSERT_TRUE(s.runCode([&] { AskYesNo(10, Centred, "Turn sounds off?!", option, option); }))
      << s.failure();
  EXPECT_TRUE(option);
}

// Centred boxes of odd and even text lengths: a prompt box on its width with the shadow,
// CentreCol(L + 5), a question on its width without, CentreCol(L + 4). Each length's parity
// shows a different one-column slip.
TEST(CentredBoxesTest, StandWhereTheirWidthIsCentredForEveryLength) {
  const struct {
    int length;
    int promptCol, questionCol;
  } cases[] = {{1, 38, 38}, {10, 33, 34}, {11, 33, 33}, {12, 32, 33}, {17, 30, 30}, {60, 8, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    const std::string text(static_cast<size_t>(c.length), 'q');
    KitScenario s;
    s.startKit();
    PromptBox(5, 255, 1, text, "");
    EXPECT_EQ(CharOf(5, c.promptCol), 0xDB);
    EXPECT_EQ(CharOf(5, c.promptCol - 1), ' ');
    EXPECT_EQ(TextOf(6, c.promptCol + 2, c.length), text);
    FillRect(1, 1, 25, 80, AttrScreen, ' ');
    s.untilText(text)
        .call([&] {
          EXPECT_EQ(CharOf(10, c.questionCol), 0xDB);
          EXPECT_EQ(CharOf(10, c.questionCol - 1), ' ');
          EXPECT_EQ(TextOf(11, c.questionCol + 2, c.length), text);
        })
        .key(key::Enter);
    bool answer = false;
    ASSERT_TRUE(s.runCode([&] { AskYesNo(10, Centred, text, true, answer); })) << s.failure();
  }
}

TEST(DrawBoxTest, EveryStyleFramesTheBox) {
  const uint8_t frames[8][6] = {
      // corners TL TR BL BR, top edge, bottom edge; the sides are the left edge character
      {0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4},
      {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD}, {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xCD},
      {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xC4}, {0xDB, 0xDB, 0xDB, 0xDB, 0xDF, 0xDC},
      {0xDC, 0xDC, 0xDF, 0xDF, 0xDC, 0xDF}, {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
  };
  const uint8_t sides[8] = {0x20, 0xB3, 0xBA, 0xB3, 0xBA, 0xDB, 0xDB, 0xDB};
  KitScenario s;
  s.startKit();
  for (uint8_t style = 0; style < 8; ++style) {
    DrawPattern();
    const Page under = PageZero();
    DrawBox(5, 10, 6, 20, style, 0x1E, 0x1F, 0x08, 0x4F, "Title");
    const uint8_t* f = frames[style];
    EXPECT_EQ(CharOf(5, 10), f[0]) << int(style);
    EXPECT_EQ(CharOf(5, 29), f[1]) << int(style);
    EXPECT_EQ(CharOf(10, 10), f[2]) << int(style);
    EXPECT_EQ(CharOf(10, 29), f[3]) << int(style);
    EXPECT_EQ(TextOf(5, 11, 1), std::string(1, char(f[4]))) << int(style);
    EXPECT_EQ(TextOf(5, 12, 7), " Title ") << int(style);
    EXPECT_EQ(TextOf(5, 19, 10), std::string(10, char(f[4]))) << int(style);
    EXPECT_EQ(TextOf(10, 11, 18), std::string(18, char(f[5]))) << int(style);
    for (int r = 6; r <= 9; ++r) {
      EXPECT_EQ(CharOf(r, 10), sides[style]) << int(style);
      EXPECT_EQ(CharOf(r, 29), sides[style]) << int(style);
      EXPECT_EQ(TextOf(r, 11, 18), std::string(18, ' '));
      EXPECT_EQ(AttrOf(r, 11), 0x1F);
      EXPECT_EQ(AttrOf(r, 10), 0x1E);
    }
    EXPECT_EQ(AttrOf(5, 12), 0x4F);  // title
    EXPECT_EQ(AttrOf(5, 19), 0x1E);
    // The shadow recolours what is there and keeps its characters.
    for (int c = 11; c <= 30; ++c) {
      EXPECT_EQ(AttrOf(11, c), 0x08);
      EXPECT_EQ(CharOf(11, c), under[((11 - 1) * 80 + c - 1) * 2]);
    }
    for (int r = 6; r <= 11; ++r) EXPECT_EQ(AttrOf(r, 30), 0x08);
    EXPECT_EQ(AttrOf(5, 30), under[((5 - 1) * 80 + 30 - 1) * 2 + 1]);
    EXPECT_EQ(AttrOf(11, 10), under[((11 - 1) * 80 + 10 - 1) * 2 + 1]);
  }
}

TEST(DrawBoxTest, NoShadowNoFillNoTitle) {
  KitScenario s;
  s.startKit();
  for (int16_t noShadow : {int16_t{255}, int16_t{-1}}) {
    DrawPattern();
    const Page under = PageZero();
    DrawBox(5, 10, 6, 20, 1, 0x1E, 255, noShadow, 0x4F, "");
    Page expected = under;
    // Only the frame changes: inside, shadow and the top edge keep what was there.
    for (int r = 5; r <= 10; ++r) {
      for (int c = 10; c <= 29; ++c) {
        if (r != 5 && r != 10 && c != 10 && c != 29) continue;
        const int i = ((r - 1) * 80 + c - 1) * 2;
        expected[i] = CharOf(r, c);
        expected[i + 1] = 0x1E;
      }
    }
    EXPECT_EQ(FirstDifference(PageZero(), expected), "") << noShadow;
    EXPECT_EQ(CharOf(5, 12), 0xC4);
  }
}

TEST(ScreenStackTest, SevenEntriesRestoreInOrderAndAnEighthIsIgnored) {
  KitScenario s;
  s.startKit();
  DrawPattern();
  const Page start = PageZero();
  std::vector<Page> pages;
  for (int i = 0; i < 8; ++i) {
    pages.push_back(PageZero());
    PushScreen(static_cast<uint8_t>(1 + i), 1, static_cast<uint8_t>(10), 80);
    FillRect(1, 1, 25, 80, static_cast<int16_t>(0x10 + i), static_cast<uint8_t>('0' + i));
  }
  EXPECT_EQ(ScreenStackDepth(), 7);
  // The eighth push saved nothing, so the first pop restores the seventh area (rows 7-16)
  // over the eighth fill.
  PopScreen();
  EXPECT_EQ(ScreenStackDepth(), 6);
  EXPECT_EQ(CharOf(7, 1), pages[6][(6 * 80) * 2]);
  EXPECT_EQ(CharOf(6, 1), '7');
  for (int i = 0; i < 6; ++i) PopScreen();
  EXPECT_EQ(ScreenStackDepth(), 0);
  // Rows 1-10 are the start again; rows below were never saved by the first push.
  for (int r = 1; r <= 10; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const int i = ((r - 1) * 80 + c - 1) * 2;
      ASSERT_EQ(CharOf(r, c), start[i]) << r << "," << c;
      ASSERT_EQ(AttrOf(r, c), start[i + 1]) << r << "," << c;
    }
  }
  PopScreen();  // on an empty stack: nothing
  EXPECT_EQ(ScreenStackDepth(), 0);
}

TEST(PromptBoxTest, PlacementAndColours) {
  KitScenario s;
  s.startKit();
  const std::string text75(75, 'x');
  PromptBox(5, 10, 1, text75, "");
  EXPECT_EQ(CharOf(5, 2), 0xDB);  // moved left to end at column 80
  EXPECT_EQ(CharOf(5, 80), 0xDB);
  EXPECT_EQ(TextOf(6, 4, 75), text75);
  EXPECT_EQ(AttrOf(5, 2), MakeAttr(1, 9));
  EXPECT_EQ(AttrOf(6, 4), MakeAttr(1, 15));

  FillRect(1, 1, 25, 80, AttrScreen, ' ');
  PromptBox(24, 255, 4, "Press Enter", "Zub");
  // Row 24 would leave the screen: row 23; centred on the width with shadow, CentreCol(16) = 33.
  EXPECT_EQ(CharOf(23, 33), 0xDB);
  EXPECT_EQ(CharOf(23, 47), 0xDB);
  EXPECT_EQ(TextOf(24, 35, 11), "Press Enter");
  EXPECT_EQ(TextOf(23, 35, 5), " Zub ");
  EXPECT_EQ(AttrOf(23, 35), MakeAttr(4, 15));
  EXPECT_EQ(AttrOf(23, 33), MakeAttr(4, 12));
  EXPECT_EQ(AttrOf(24, 48), AttrShadow);
  EXPECT_EQ(ScreenStackDepth(), 0);  // a prompt box saves nothing itself
}

TEST(SmallHelpersTest, IntToText) {
  struct Case {
    int16_t value;
    uint8_t width;
    bool extra;
    const char* text;
  };
  const Case cases[] = {{7, 2, false, " 7"},      {-5, 3, false, " -5"},
                        {512, 2, false, "512"},   {7, 2, true, "  7"},
                        {0, 1, false, "0"},       {-32768, 4, false, "-32768"},
                        {12, 9, false, "    12"}, {3, 0, false, "3"}};
  for (const Case& c : cases) {
    EXPECT_EQ(IntToText(c.value, c.width, c.extra), c.text) << c.value << " " << int(c.width);
  }
}

TEST(SmallHelpersTest, Possessive) {
  const std::pair<const char*, const char*> cases[] = {{"Boss", "Boss'"},
                                                       {"QUIRPS", "QUIRPS'"},
                                                       {"Zub", "Zub's"},
                                                       {"PC", "PC's"},
                                                       {"", "'s"},
                                                       {"Abcdefghij", "Abcdefghij's"},
                                                       {"Abcdefghis", "Abcdefghis'"}};
  for (const auto& [name, expected] : cases) {
    Seat(3).Name = name;
    EXPECT_EQ(Possessive(3), expected);
  }
}

TEST(SmallHelpersTest, ToneOnlyWithSoundsOn) {
  KitScenario s;
  s.startKit();
  ASSERT_TRUE(s.runCode([] { Tone(440, 50); })) << s.failure();
  ASSERT_EQ(s.speakerLog().size(), 1u);
  EXPECT_EQ(s.speakerLog()[0].hz, 440u);
  EXPECT_EQ(s.speakerLog()[0].lengthMs, 50);
  Options.SoundsOn = false;
  Options.FastMode = true;  // Tone doesn't look at it
  const int64_t t = s.now();
  ASSERT_TRUE(s.runCode([] { Tone(440, 50); })) << s.failure();
  EXPECT_EQ(s.speakerLog().size(), 1u);
  EXPECT_EQ(s.now(), t);
}

TEST(SmallHelpersTest, SetBorderOnlyOnColourScreens) {
  KitScenario s;
  s.startKit();
  SetBorder(5);
  EXPECT_EQ(ThePc().border, 5);
  Options.MonoPalette = true;
  SetBorder(2);
  EXPECT_EQ(ThePc().border, 5);
}

}  // namespace
}  // namespace tolv
