#include "ui/input.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/pc.hpp"
#include "rules/state.hpp"
#include "support/kit_scenario.hpp"
#include "ui/mouse.hpp"
#include "ui/page.hpp"

namespace tolv {
namespace {

void Wait() {
  WaitInput(NoHelp, KeyBarMessage, false, AnyKeys);
}

TEST(InputTest, KeysArriveAsKeyCodes) {
  KitScenario s;
  s.startKit();
  const std::vector<KeyCode> keys = {
      'a',       'A',     '7',       key::Enter, key::Esc,       key::Backspace,
      key::Tab,  key::F1, key::F2,   key::AltC,  key::CtrlRight, key::ShiftTab,
      key::Home, key::Up, key::PgDn, key::Del};
  for (KeyCode k : keys) s.key(k);
  std::vector<KeyCode> seen;
  ASSERT_TRUE(s.runCode([&] {
    for (size_t i = 0; i < keys.size(); ++i) {
      Wait();  // NoHelp: F1 comes back like any key
      seen.push_back(LastKey);
    }
  })) << s.failure();
  EXPECT_EQ(seen, keys);
}

TEST(InputTest, F1WithATopicOpensItsPageAndTheWaitGoesOn) {
  KitScenario s;
  s.startKit();
  bool shown = false;
  s.key(key::F1)
      .untilText(6, " Help (Yes/No Question) ")
      .call([&] { shown = s.rowText(25).find("-Done with help") != std::string::npos; })
      .key(key::Enter)
      .key('q');
  ASSERT_TRUE(s.runCode([] { WaitInput(HelpYesNo, KeyBarYesNo, false, AnyKeys); })) << s.failure();
  EXPECT_TRUE(shown);
  EXPECT_EQ(LastKey, 'q');
  EXPECT_EQ(test::TextOf(25, 24, 7), "F1-Help");  // the wait's own bar is back
}

struct MouseCase {
  int row, col, button;
  KeyCode key;
  int16_t buttons;
};

TEST(InputTest, ClicksEndTheWait) {
  const MouseCase cases[] = {
      {25, 41, 1, 13, 1},  // Enter item of KeyBarMessage
      {25, 40, 1, 0, 1},   // the gap
      {25, 33, 2, 0, 2},   // a right click on an item
      {10, 10, 1, 0, 1},   // anywhere else
  };
  for (const MouseCase& c : cases) {
    KitScenario s;
    s.startKit();
    s.click(c.row, c.col, c.button);
    ASSERT_TRUE(s.runCode(Wait)) << s.failure();
    EXPECT_EQ(LastKey, c.key) << c.row << "," << c.col;
    EXPECT_EQ(MouseButtons, c.buttons) << c.row << "," << c.col;
    EXPECT_EQ(MouseRow, c.row);
    EXPECT_EQ(MouseCol, c.col);
  }
}

TEST(InputTest, NextPollWaitsForTheButtonRelease) {
  KitScenario s;
  s.startKit();
  // The button stays down for a while: the second wait must not see that click again.
  s.press(10, 10).wait(500).release().key('k');
  ASSERT_TRUE(s.runCode([] {
    Wait();
    EXPECT_EQ(MouseButtons, 1);
    Wait();
  })) << s.failure();
  EXPECT_EQ(LastKey, 'k');
  EXPECT_EQ(MouseButtons, 0);
}

TEST(InputTest, PointerShownOnlyDuringTheWait) {
  KitScenario s;
  s.startKit(true);
  bool visibleInWait = false;
  s.call([&] { visibleInWait = ThePc().mouse.showCount == 0; }).key('a');
  ASSERT_TRUE(s.runCode(Wait)) << s.failure();
  EXPECT_TRUE(visibleInWait);
  EXPECT_LT(ThePc().mouse.showCount, 0);

  // Before the first names entry the pointer stays hidden, but clicks are read.
  KitScenario t;
  t.startKit(false);
  t.call([&] { visibleInWait = ThePc().mouse.showCount == 0; }).click(3, 3);
  ASSERT_TRUE(t.runCode(Wait)) << t.failure();
  EXPECT_FALSE(visibleInWait);
  EXPECT_EQ(MouseButtons, 1);
}

TEST(InputTest, DemoModeAnswersEnterAfterOneSecond) {
  KitScenario s;
  s.startKit();
  Options.DemoMode = true;
  s.wait(60000);
  int64_t start = 0, end = 0;
  ASSERT_TRUE(s.runCode([&] {
    start = s.now();
    Wait();
    end = s.now();
  })) << s.failure();
  EXPECT_EQ(LastKey, key::Enter);
  EXPECT_GE(end - start, 1000);
  EXPECT_LE(end - start, 1010);

  Options.FastMode = true;
  ASSERT_TRUE(s.runCode([&] {
    start = s.now();
    Wait();
    end = s.now();
  })) << s.failure();
  EXPECT_EQ(LastKey, key::Enter);
  EXPECT_LE(end - start, 5);
}

TEST(InputTest, DemoModeStillReadsARealKey) {
  KitScenario s;
  s.startKit();
  Options.DemoMode = true;
  PcInput().keyEvent('z', 0);
  ASSERT_TRUE(s.runCode(Wait)) << s.failure();
  EXPECT_EQ(LastKey, 'z');
}

TEST(InputTest, DemoModeKeepsAPendingLastKey) {
  KitScenario s;
  s.startKit();
  Options.DemoMode = true;
  s.wait(60000);
  int64_t start = 0;
  ASSERT_TRUE(s.runCode([&] {
    LastKey = 'S';
    start = s.now();
    Wait();
  })) << s.failure();
  EXPECT_EQ(LastKey, 'S');
  EXPECT_LE(s.now() - start, 5);  // a few empty polls at most
}

// The second a demo wait takes to answer itself ends early with a key or a left click; the
// banner's Esc item gives Esc. A right click does not answer it.
TEST(InputTest, DemoWaitEndsEarlyWithAKeyOrALeftClick) {
  const struct {
    const char* what;
    std::function<void(KitScenario&)> script;
    KeyCode key;
    int16_t buttons;
    int64_t ms;
  } cases[] = {
      {"a key", [](KitScenario& s) { s.wait(300).key('x'); }, 'x', 0, 300},
      {"the banner's Esc", [](KitScenario& s) { s.wait(400).click(25, 45); }, key::Esc, 1, 400},
      {"its first column", [](KitScenario& s) { s.wait(400).click(25, 43); }, key::Esc, 1, 400},
      {"(Demo Mode)", [](KitScenario& s) { s.wait(400).click(25, 35); }, 0, 1, 400},
      {"a click off the bar", [](KitScenario& s) { s.wait(500).click(10, 10); }, 0, 1, 500},
      {"a right click", [](KitScenario& s) { s.wait(300).click(25, 45, 2); }, key::Enter, 0, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KitScenario s;
    s.startKit();
    Options.DemoMode = true;
    c.script(s);
    int64_t start = 0, end = 0;
    ASSERT_TRUE(s.runCode([&] {
      start = s.now();
      Wait();
      end = s.now();
    })) << s.failure();
    EXPECT_EQ(s.text(25, 31, 20), "(Demo Mode) Esc-Exit");
    EXPECT_EQ(LastKey, c.key);
    EXPECT_EQ(MouseButtons, c.buttons);
    EXPECT_GE(end - start, c.ms);
    EXPECT_LE(end - start, c.ms + 25);
  }
}

// A box the player opened himself waits for him in demo mode, fast or not, with its own key
// bar; the demo's next wait has the banner again, even with the same layout.
TEST(InputTest, DemoModeLeavesThePlayersOwnBoxToHim) {
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast mode" : "demo mode");
    KitScenario s;
    s.startKit();
    Options.DemoMode = true;
    Options.FastMode = fast;
    std::string bar;
    s.wait(5000).call([&] { bar = s.rowText(25); }).key('q');
    int64_t start = 0;
    ASSERT_TRUE(s.runCode([&] {
      start = s.now();
      const PlayerBox box;
      Wait();
    })) << s.failure();
    EXPECT_EQ(LastKey, 'q');
    EXPECT_GE(s.now() - start, 5000);
    EXPECT_NE(bar.find("F1-Help"), std::string::npos) << bar;
    EXPECT_EQ(bar.find("Demo Mode"), std::string::npos) << bar;

    LastKey = 0;  // as the box's caller leaves it
    s.wait(60000);
    ASSERT_TRUE(s.runCode(Wait)) << s.failure();
    EXPECT_EQ(LastKey, key::Enter);
    EXPECT_EQ(s.text(25, 31, 20), "(Demo Mode) Esc-Exit");
  }
}

// Esc at a wait that demo mode answers runs the installed exit question; the wait goes on.
TEST(InputTest, DemoEscRunsTheExitActionAndTheWaitGoesOn) {
  KitScenario s;
  s.startKit();
  Options.DemoMode = true;
  static int asked = 0;
  DemoEscAction = [] { ++asked; };
  s.key(key::Esc).wait(60000);
  ASSERT_TRUE(s.runCode(Wait)) << s.failure();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(LastKey, key::Enter);  // answered by the demo after the question
  // Not in a box the player opened: there Esc is his.
  s.key(key::Esc);
  ASSERT_TRUE(s.runCode([] {
    const PlayerBox box;
    Wait();
  })) << s.failure();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(LastKey, key::Esc);
}

TEST(InputTest, ComputerSeatWithEmptyKeysPollsOnce) {
  KitScenario s;
  s.startKit();
  Seat(1).IsComputer = true;
  GameState.CurrentPlayer = 1;
  s.wait(60000);
  int64_t start = 0;
  ASSERT_TRUE(s.runCode([&] {
    start = s.now();
    WaitInput(NoHelp, KeyBarNone, false, "");
  })) << s.failure();
  EXPECT_EQ(LastKey, 0);
  EXPECT_LE(s.now() - start, 5);  // a few empty polls at most

  // A waiting command key is taken.
  PcInput().keyEvent('S', 0);
  ASSERT_TRUE(s.runCode([] { WaitInput(NoHelp, KeyBarNone, false, ""); })) << s.failure();
  EXPECT_EQ(LastKey, 'S');
}

TEST(InputTest, IdleCountIsInSecondsAndKeysOrLeftClicksReset) {
  KitScenario s;
  s.startKit();
  std::vector<int> counts;
  const auto note = [&] { counts.push_back(IdleSeconds); };
  s.wait(100000).call(note).key('a');
  s.wait(250000).call(note).click(25, 2, 2);  // a right click: no reset
  s.wait(10000).call(note).click(3, 3, 1);    // a left click: reset
  s.wait(5000).call(note).key('b');
  ASSERT_TRUE(s.runCode([] {
    for (int i = 0; i < 4; ++i) Wait();
  })) << s.failure();
  ASSERT_EQ(counts.size(), 4u);
  EXPECT_NEAR(counts[0], 100, 1);
  EXPECT_NEAR(counts[1], 250, 1);
  EXPECT_NEAR(counts[2], 260, 1);
  EXPECT_NEAR(counts[3], 5, 1);
}

}  // namespace
}  // namespace tolv
