// Leaving demo mode in the whole program: the exit question that Esc or the banner's Esc item
// opens waits for the player, and so does the demo-mode question, in fast mode too.
#include <gtest/gtest.h>

#include <functional>

#include "rules/state.hpp"
#include "support/scenario.hpp"
#include "ui/input.hpp"

namespace tolv {
namespace {

const char* const kDemoSwitches[] = {"D", "DF"};

void UntilDemoGame(Scenario& s) {
  s.stepTimeoutMs = 5 * 60 * 1000;
  s.until([] { return GameState.GameNumber == 1 && GameState.Round == 1; }, "demo game 1");
}

// Esc, or a click on the banner's Esc item, wherever the demo is: in a game, on the titles, at
// its own questions.
TEST(DemoMode, EscThenYesLeavesThroughTheExitScreen) {
  const struct {
    const char* moment;
    std::function<void(Scenario&)> until;
  } moments[] = {
      {"a prompt", UntilDemoGame},
      {"a computer turn",
       [](Scenario& s) {
         UntilDemoGame(s);
         // The first point of the first turn: its thinking and counting go on for a while.
         s.until([] { return Seat(1).Total > 0; }, "the first point");
       }},
      {"the titles", [](Scenario& s) { s.untilText("Zentravox Software presents..."); }},
      {"the second title", [](Scenario& s) { s.untilText(24, "Dedicated to everyone"); }},
      {"Play again?",
       [](Scenario& s) {
         s.stepTimeoutMs = 30 * 60 * 1000;
         s.untilAt(4, 29, "Play again?");
       }},
  };
  for (const char* switches : kDemoSwitches) {
    for (const auto& moment : moments) {
      for (const bool click : {false, true}) {
        SCOPED_TRACE(std::string(switches) + ", " + moment.moment +
                     (click ? ", the banner's Esc clicked" : ", Esc"));
        Scenario s{switches};
        moment.until(s);
        int64_t pressed = 0, asked = 0;
        if (click) s.untilAt(25, 31, "(Demo Mode) Esc-Exit");
        s.call([&] { pressed = s.now(); });
        if (click) {
          s.click(25, 46);
        } else {
          s.key(key::Esc);
        }
        bool waited = false;
        std::string bar;
        s.untilText("Exit Tolv?").call([&] { asked = s.now(); }).wait(5000).call([&] {
          waited = s.screenHas("Exit Tolv?");
          bar = s.rowText(25);
        });
        s.key('y');
        ASSERT_TRUE(s.run()) << s.failure();
        EXPECT_TRUE(waited);
        // Within the turn, not at its end; a title takes its first two seconds first.
        EXPECT_LT(asked - pressed, 3000);
        EXPECT_NE(bar.find("F1-Help Yes No"), std::string::npos) << bar;
        ASSERT_TRUE(s.exited()) << s.dump();
        EXPECT_EQ(s.exitCode(), 0);
        EXPECT_NE(s.rowText(9).find("Thanks you for playing Tolv!"), std::string::npos) << s.dump();
      }
    }
  }
}

TEST(DemoMode, DThenNoEndsItAndTheNextWaitIsThePlayers) {
  for (const char* switches : kDemoSwitches) {
    SCOPED_TRACE(switches);
    Scenario s{switches};
    UntilDemoGame(s);
    bool asked = false, waited = false;
    std::string bar;
    s.key('d').untilText("  Demo mode on?  ").wait(3000).call([&] {
      asked = s.screenHas("  Demo mode on?  ");
    });
    s.key('n');
    // The computer still plays the demo's seats; the prompts before their turns wait.
    s.untilText(2, "Press \x11\xD9 for ").wait(10000).call([&] {
      waited = s.rowText(2).find("Press \x11\xD9 for ") != std::string::npos;
      bar = s.rowText(25);
    });
    s.key(key::Enter);
    s.until([&] { return s.rowText(2).find("Press \x11\xD9 for ") == std::string::npos; },
            "the prompt answered");
    s.untilText(2, "Press \x11\xD9 for ").stop();
    ASSERT_TRUE(s.run()) << s.failure();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(Options.DemoMode);
    EXPECT_TRUE(waited) << s.dump();
    EXPECT_NE(bar.find("-Continue"), std::string::npos) << bar;
    EXPECT_EQ(bar.find("Demo Mode"), std::string::npos) << bar;
    EXPECT_FALSE(s.exited());
  }
}

}  // namespace
}  // namespace tolv
