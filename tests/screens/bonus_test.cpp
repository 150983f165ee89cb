/*
 * Runs AnnounceBoardFilled on a scripted PC and checks what it shows, plays, scores and leaves
 * behind. Each test calls Prepare to set known scores on a patterned page, queues the script steps
 * that watch the box and close it, and only then starts the code, since the steps play out during
 * its waits. Afterwards the scores, the tone log or the clock are read. Two tests also compare
 * rows 1 to 24 with Expected, which needs the page that Prepare saved.
 */
#include "screens/bonus.hpp"

#include <gtest/gtest.h>

#include "pages.hpp"
#include "screens/scorecard.hpp"
#include "screens_fixture.hpp"
#include "ui/input.hpp"
#include "ui/palette.hpp"

namespace tolv {
namespace {

using test::At;
using test::Ch;
using test::Snapshot;
using test::Text;

struct BonusTest : test::ScreensTest {
  test::Page before;
  // Fast mode is forced on just for the drawing here, and the test's own setting is back before
  // its code runs. Total starts equal to the one round score, so the bonus shows as a plain sum:
  // 420 in round 1 must become 470.
  void Prepare(uint8_t round, int16_t roundScore) {
    OneSeat(13, round);  // light magenta: dark magenta box
    Seat(1).Name = "Zub";
    Seat(1).RoundScore = {0, 0, 0, 0};
    Seat(1).RoundScore[round] = roundScore;
    Seat(1).Total = roundScore;
    test::FillPattern(0, 4);
    const bool fast = Options.FastMode;
    Options.FastMode = true;
    DrawScorecard(true);
    Options.FastMode = fast;
    before = Snapshot(0);
  }
  // The screen as it was, with the scorecard showing the new scores.
  test::Page Expected() {
    // Page 0 is only borrowed: the present content goes back at the end. So the unordered
    // arguments of FirstDifference may take Snapshot(0) before or after this call. The scorecard
    // is drawn from the current scores, so call it after the run.
    const test::Page now = Snapshot(0);
    std::memcpy(test::PageBytes(0), before.data(), before.size());
    DrawScorecard(false);
    const test::Page want = Snapshot(0);
    std::memcpy(test::PageBytes(0), now.data(), now.size());
    return want;
  }
  void UntilCounted(int16_t total) {
    s.until([total] { return Seat(1).Total == total && LastKey == 0; }, "the bonus counted");
    s.wait(10);
  }
};

TEST_F(BonusTest, RoundOneCountsUpWithARisingToneAndRestoresTheBoard) {
  Prepare(1, 420);
  bool shown = false;
  s.untilText(12, "Board filled:").call([&] {
    shown = true;
    EXPECT_EQ(Text(12, 26, 30), "Board filled: 50 bonus points!");
    EXPECT_EQ(At(12, 26), MakeAttr(5, 15));
    EXPECT_EQ(Ch(11, 24), 0xDB);
    EXPECT_EQ(Ch(11, 30), 0xDF);
    EXPECT_EQ(Ch(13, 57), 0xDB);
    EXPECT_EQ(At(11, 57), MakeAttr(5, 15));
    EXPECT_EQ(At(14, 58), AttrShadow);
    EXPECT_EQ(At(12, 58), AttrShadow);
  });
  UntilCounted(470);
  s.call([] { EXPECT_EQ(Text(8, 68, 10), "Total: 470"); }).key(key::Enter);
  ASSERT_TRUE(s.runCode([] { AnnounceBoardFilled(BonusBoxRow, BonusBoxCol); })) << s.failure();
  EXPECT_TRUE(shown);
  EXPECT_EQ(Seat(1).RoundScore[1], 470);
  EXPECT_EQ(Seat(1).Total, 470);
  EXPECT_EQ(LastKey, 0);
  const auto& tones = s.speakerLog();
  // One tone for each bonus point, 2 Hz apart: the last is 942 + 2 * 49 = 1040.
  ASSERT_EQ(tones.size(), 50u);
  EXPECT_EQ(tones.front().hz, 942u);
  EXPECT_EQ(tones.back().hz, 1040u);
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].hz, 942u + 2 * i);
    EXPECT_EQ(tones[i].lengthMs, 60);
  }
  EXPECT_EQ(test::FirstDifference(Snapshot(0), Expected(), 24), "");
}

TEST_F(BonusTest, RoundThreeSilentlyTakesItsTime) {
  Options.SoundsOn = false;
  Prepare(3, 0);
  s.untilText(12, "Board filled:").call([] {
    EXPECT_EQ(Text(12, 26, 30), "Board filled:150 bonus points!");
  });
  UntilCounted(150);
  s.key(key::Enter);
  ASSERT_TRUE(s.runCode([] { AnnounceBoardFilled(BonusBoxRow, BonusBoxCol); })) << s.failure();
  EXPECT_TRUE(s.speakerLog().empty());
  // 150 points at 60 ms each make 9 s, so the count keeps its pace with the sounds off.
  EXPECT_GE(s.now(), 150 * 60);
  EXPECT_EQ(Seat(1).Total, 150);
}

TEST_F(BonusTest, FastModeAddsTheBonusAtOnce) {
  Options.FastMode = true;
  Prepare(2, 33);
  int64_t shownAt = -1;
  s.untilText(12, "Board filled:").call([&] {
    shownAt = s.now();
    EXPECT_EQ(Text(8, 68, 10), "Total: 133");
    EXPECT_EQ(Text(5, 67, 11), "Round2\x1A 133");
  });
  s.key(key::Enter);
  ASSERT_TRUE(s.runCode([] { AnnounceBoardFilled(BonusBoxRow, BonusBoxCol); })) << s.failure();
  EXPECT_LT(shownAt, 10);
  EXPECT_TRUE(s.speakerLog().empty());
  EXPECT_EQ(Seat(1).RoundScore[2], 133);
}

TEST_F(BonusTest, CommandKeysRunWhileTheBoxStaysAndAClickInsideCloses) {
  Options.FastMode = true;
  Prepare(1, 0);
  bool soundsAsked = false, exitAsked = false, stillOpen = false;
  // Rows 14 and 10 lie just below and above the box, so those two clicks must leave it open; (13,
  // 57) is its last corner cell and closes it.
  s.untilText(12, "Board filled:")
      .key('x')
      .key(key::Esc)
      .until([this] { return s.screenHas("Exit Tolv?"); }, "the exit question")
      .call([&] { exitAsked = true; })
      .key('n')
      .key('s')
      .untilText("Sounds on?")
      .call([&] { soundsAsked = true; })
      .key(key::Enter)
      .click(14, 40)
      .click(10, 40)
      .wait(50)
      .call([&] { stillOpen = Text(12, 26, 13) == "Board filled:"; })
      .click(13, 57);
  ASSERT_TRUE(s.runCode([] { AnnounceBoardFilled(BonusBoxRow, BonusBoxCol); })) << s.failure();
  EXPECT_FALSE(s.exited());
  EXPECT_TRUE(exitAsked);
  EXPECT_TRUE(soundsAsked);
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(Options.SoundsOn);
  EXPECT_EQ(test::FirstDifference(Snapshot(0), Expected(), 24), "");
}

}  // namespace
}  // namespace tolv
