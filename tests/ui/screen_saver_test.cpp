#include "ui/screen_saver.hpp"

#include <gtest/gtest.h>

#include "platform/console.hpp"
#include "platform/pc.hpp"
#include "rules/state.hpp"
#include "support/kit_scenario.hpp"
#include "ui/boxes.hpp"
#include "ui/help.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/mouse.hpp"
#include "ui/page.hpp"
#include "ui/palette.hpp"

namespace tolv {
namespace {

using test::FirstDifference;
using test::Page;
using test::PageZero;

const std::string kLine = "Tolv screen save mode.  Press any key to return";

// When ok is true, row and col are where the line starts. After a failed check of a cell they
// point to that cell, and why names the check.
struct SaverLook {
  bool ok = false;
  int row = 0, col = 0;
  std::string why;
};

// The saver's screen: blank light grey on black but for the one line.
SaverLook LookAtSaver() {
  SaverLook look;
  const Page p = PageZero();
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const int i = ((r - 1) * 80 + c - 1) * 2;
      if (p[i + 1] != 0x07) return {false, r, c, "attribute"};
      // A row of 0 means the line has not been found yet. The first character that is not blank
      // must begin it, and one found after it is a stray.
      if (p[i] != ' ' && look.row == 0) {
        look.row = r;
        look.col = c;
        if (test::TextOf(r, c, static_cast<int>(kLine.size())) != kLine)
          return {false, r, c, "line"};
        // Moves to the last cell of the line, so that the loop goes on behind it and does not take
        // its letters for strays.
        c += static_cast<int>(kLine.size()) - 1;
      } else if (p[i] != ' ') {
        return {false, r, c, "stray character"};
      }
    }
  }
  // The line has 47 characters, so a start at column 33 ends at column 79. On a blank screen row
  // is still 0 and the check fails.
  look.ok = look.row >= 1 && look.col >= 1 && look.col <= 33;
  if (!look.ok) look.why = "no line where expected";
  return look;
}

TEST(ScreenSaverTest, StartsAfterFiveIdleMinutesAndRestoresAnOpenHelpPage) {
  KitScenario s;
  s.startKit(true);
  // A border other than the saver's 0, so that both the change and the return to 3 can be seen.
  ScreenBackground = 3;
  SetBorder(ScreenBackground);
  uint8_t* v = ThePc().video.data();
  // Fills rows 1 to 24 with changing characters and attributes, so that a cell restored from the
  // wrong place would differ. Row 25 is left to the key bar, which is drawn before the snapshot
  // and so takes part in the last comparison.
  for (int i = 0; i < 24 * 80; ++i) v[2 * i] = 'A' + i % 26, v[2 * i + 1] = static_cast<uint8_t>(i);
  SetKeyBar(KeyBarYesNo);
  const Page before = PageZero();
  Page question{}, help{}, helpAgain{}, questionAgain{};
  SaverLook look;
  int64_t helpAt = 0, saverAt = 0;
  uint8_t borderDuring = 99;
  int pointerDuring = 99;
  bool answer = false;
  // The steps run in this order while AskYesNo waits. The help page is opened over the question
  // and left idle until the saver covers it. The blank ends the saver, Enter closes the help page
  // and 'Y' answers, with a snapshot after each return to compare with the earlier one.
  s.untilText("Play again?")
      .call([&] { question = PageZero(); })
      .key(key::F1)
      .untilText(6, "Help (")
      .call([&] {
        help = PageZero();
        helpAt = s.now();
      })
      .untilText("screen save mode")
      .call([&] {
        saverAt = s.now();
        look = LookAtSaver();
        borderDuring = ThePc().border;
        pointerDuring = ThePc().mouse.showCount;
      })
      .key(' ')
      .untilText(6, "Help (")
      .call([&] { helpAgain = PageZero(); })
      .key(key::Enter)
      .until([&] { return !s.screenHas("Help ("); }, "the help page to close")
      .call([&] { questionAgain = PageZero(); })
      .key('Y');
  ASSERT_TRUE(s.runCode([&] { AskYesNo(12, Centred, "Play again?", false, answer); }))
      << s.failure();
  EXPECT_TRUE(look.ok) << look.why << " at " << look.row << "," << look.col;
  // Five minutes in milliseconds. The count follows second changes, so the start can come up to
  // about a second early.
  EXPECT_NEAR(static_cast<double>(saverAt - helpAt), 300000.0, 1500.0);
  EXPECT_EQ(borderDuring, 0);
  EXPECT_LT(pointerDuring, 0);
  EXPECT_EQ(FirstDifference(helpAgain, help), "");
  EXPECT_EQ(FirstDifference(questionAgain, question), "");
  EXPECT_EQ(FirstDifference(PageZero(), before), "");
  EXPECT_TRUE(answer);
  EXPECT_EQ(ThePc().border, 3);
  EXPECT_EQ(ThePc().mouse.showCount, -1);  // hidden again after the wait, as before it
  EXPECT_EQ(IdleSeconds, 0);
}

// Asks "Play again?" with the idle count at 0 from the second now shown; firstChange: when the
// clock's next second begins.
bool AskFromAFreshIdleCount(KitScenario& s, bool& answer, int64_t& firstChange) {
  return s.runCode([&] {
    uint16_t hour, minute, second, hundredths;
    GetTime(hour, minute, second, hundredths);
    LastSecond = second;
    IdleSeconds = 0;
    firstChange = (s.now() / 1000 + 1) * 1000;  // the virtual clock's seconds start at 0 ms
    AskYesNo(12, Centred, "Play again?", false, answer);
  });
}

// The idle count goes up at each change of the clock's second; the saver starts at the change
// that makes it IdleLimit, not at the one after.
TEST(ScreenSaverTest, StartsAtTheSecondChangeThatReachesTheLimit) {
  KitScenario s;
  s.startKit(true);
  int64_t firstChange = 0, saverAt = 0;
  bool answer = false;
  s.untilText("screen save mode").call([&] { saverAt = s.now(); }).key(' ');
  s.untilText("Play again?").key('Y');
  ASSERT_TRUE(AskFromAFreshIdleCount(s, answer, firstChange)) << s.failure();
  // The 300th change comes 299 seconds after the first; the poll sees it within milliseconds.
  EXPECT_GE(saverAt - firstChange, 299000);
  EXPECT_LT(saverAt - firstChange, 299100);
}

// A kit that counts the pumps that may wait: a wait that only counts seconds sleeps through
// them instead of waking at each.
class CountingKit : public KitScenario {
 public:
  void pump(InputSink& in, int64_t deadlineMs, bool untilEvent) override {
    if (deadlineMs > now()) ++waits;
    KitScenario::pump(in, deadlineMs, untilEvent);
  }
  int waits = 0;
};

TEST(ScreenSaverTest, AnIdleWaitSleepsThroughTheSecondsItCountsAndStartsTheSaverOnTime) {
  CountingKit s;
  s.startKit(true);
  int64_t firstChange = 0, saverAt = 0;
  int waitsToSaver = 0, waitsInSaver = 0;
  bool answer = false;
  s.untilText("screen save mode").call([&] {
    saverAt = s.now();
    waitsToSaver = s.waits;
  });
  s.wait(60000).call([&] { waitsInSaver = s.waits - waitsToSaver; }).key(' ');
  s.untilText("Play again?").key('Y');
  ASSERT_TRUE(AskFromAFreshIdleCount(s, answer, firstChange)) << s.failure();
  EXPECT_GE(saverAt - firstChange, 299000);
  EXPECT_LT(saverAt - firstChange, 299100);
  // A wake a second would be 300 and 60.
  EXPECT_LE(waitsToSaver, 12);
  EXPECT_LE(waitsInSaver, 15);
  EXPECT_TRUE(answer);
}

// A key or a click that comes while the wait sleeps through its seconds comes after the seconds
// before it, as on a machine that never slept: the next wait counts its five minutes from it.
TEST(ScreenSaverTest, InputDuringALongSleepComesAfterTheSecondsBeforeIt) {
  for (const bool click : {false, true}) {
    SCOPED_TRACE(click ? "a left click" : "a key");
    CountingKit s;
    s.startKit(true);
    const int64_t inputAt = 100500;  // 10:01:40.50 on the virtual clock
    s.wait(inputAt);
    if (click) {
      s.click(3, 3, 1);
    } else {
      s.key('a');
    }
    int64_t saverAt = 0, firstWaitEnd = 0;
    uint16_t secondSeen = 0, idleAtInput = 99;
    s.untilText("screen save mode").call([&] { saverAt = s.now(); }).key(' ').wait(50).key('k');
    ASSERT_TRUE(s.runCode([&] {
      WaitInput(NoHelp, KeyBarMessage, false, AnyKeys);
      firstWaitEnd = s.now();
      secondSeen = LastSecond;
      idleAtInput = IdleSeconds;
      WaitInput(NoHelp, KeyBarMessage, false, AnyKeys);
    })) << s.failure();
    EXPECT_LT(firstWaitEnd - inputAt, 50);
    EXPECT_EQ(secondSeen, 40);  // the second the input came in was seen before it
    EXPECT_EQ(idleAtInput, 0);
    // The first change after the input counts one; the 300th is 299 seconds later.
    EXPECT_GE(saverAt - 101000, 299000);
    EXPECT_LT(saverAt - 101000, 299100);
    EXPECT_EQ(LastKey, 'k');
  }
}

TEST(ScreenSaverTest, LineMovesEveryFiveSecondChanges) {
  KitScenario s;
  s.startKit();
  std::vector<std::pair<int64_t, std::pair<int, int>>> moves;
  const auto where = [] {
    const SaverLook l = LookAtSaver();
    return std::make_pair(l.row, l.col);
  };
  s.untilText("screen save mode").call([&] { moves.push_back({s.now(), where()}); });
  for (int i = 0; i < 4; ++i) {
    // The look must be ok before positions are compared, so that a partly drawn screen is not
    // taken for a move. The step queued above has stored the first position by then, so back() has
    // an element.
    s.until([&] { return LookAtSaver().ok && where() != moves.back().second; }, "the line to move")
        .call([&] {
          EXPECT_TRUE(LookAtSaver().ok);
          moves.push_back({s.now(), where()});
        });
  }
  s.key('x').wait(50).key('k');
  ASSERT_TRUE(s.runCode([] { WaitInput(NoHelp, KeyBarMessage, false, AnyKeys); })) << s.failure();
  EXPECT_EQ(LastKey, 'k');  // the key that ended the saver was swallowed
  ASSERT_EQ(moves.size(), 5u);
  // Starts at 2 because moves[0] is the first appearance, not a move. Five second changes can lie
  // within little more than 4 seconds, which sets the lower bound.
  for (size_t i = 2; i < moves.size(); ++i) {
    const int64_t gap = moves[i].first - moves[i - 1].first;
    EXPECT_GE(gap, 4000) << i;
    EXPECT_LE(gap, 5100) << i;
  }
}

TEST(ScreenSaverTest, AnyClickEndsItUnseenByTheWait) {
  for (int button : {1, 2}) {
    KitScenario s;
    s.startKit(true);
    SetKeyBar(KeyBarMessage);
    const Page before = PageZero();
    // Column 41 is the Enter item of this bar, so a click that got through to the wait would end
    // it with code 13 instead of 'k'.
    s.untilText("screen save mode").click(25, 41, button).wait(50).key('k');
    ASSERT_TRUE(s.runCode([] { WaitInput(NoHelp, KeyBarMessage, false, AnyKeys); })) << s.failure();
    EXPECT_EQ(LastKey, 'k') << button;
    EXPECT_EQ(MouseButtons, 0);
    EXPECT_EQ(FirstDifference(PageZero(), before), "");
  }
}

TEST(ScreenSaverTest, MonoLeavesTheBorderAlone) {
  KitScenario s;
  Options.MonoPalette = true;
  s.startKit();
  // Set after start-up to a value of its own. In colour the saver turns the border to 0; in mono
  // it must stay 6 throughout.
  ThePc().border = 6;
  uint8_t during = 0;
  s.untilText("screen save mode").call([&] { during = ThePc().border; }).key('x').wait(50).key('k');
  ASSERT_TRUE(s.runCode([] { WaitInput(NoHelp, KeyBarMessage, false, AnyKeys); })) << s.failure();
  EXPECT_EQ(during, 6);
  EXPECT_EQ(ThePc().border, 6);
}

TEST(ScreenSaverTest, NeverInDemoMode) {
  KitScenario s;
  s.startKit();
  Options.DemoMode = true;
  // Starts as true, so the test also fails if the step that looks at the screen never runs.
  bool blank = true;
  uint16_t idle = 0;
  s.wait(400000)
      .call([&] {
        blank = s.screenHas("screen save mode");
        idle = IdleSeconds;
      })
      .key('x');
  ASSERT_TRUE(s.runCode([] { PollInput(false, AnyKeys); })) << s.failure();
  EXPECT_FALSE(blank);
  // Idle seconds are still counted in demo mode. The 400 seconds contain at least 399 changes,
  // well past the 300 that start the saver elsewhere.
  EXPECT_GE(idle, 399);
  EXPECT_EQ(LastKey, 'x');
}

TEST(ScreenSaverTest, IdleLimitOf999SwitchesItOff) {
  KitScenario s;
  s.startKit();
  IdleLimit = 999;
  bool shown = true;
  // Waits 400 seconds, past the 300 changes after which the saver starts in the tests above. The
  // key then ends the wait and sets the idle count back to 0.
  s.wait(400000).call([&] { shown = s.screenHas("screen save mode"); }).key('x');
  ASSERT_TRUE(s.runCode([] { WaitInput(NoHelp, KeyBarMessage, false, AnyKeys); })) << s.failure();
  EXPECT_FALSE(shown);
  EXPECT_EQ(IdleSeconds, 0);
}

}  // namespace
}  // namespace tolv
