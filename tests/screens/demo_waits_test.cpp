// In demo mode every message screen and prompt answers itself with Enter after a second, also
// when a key is still in LastKey from what opened it, or when a key it ignores is pressed.
#include <gtest/gtest.h>

#include <functional>

#include "screens/all_scores.hpp"
#include "screens_fixture.hpp"
#include "session/info_exit.hpp"
#include "session/prompts.hpp"
#include "session/statistics.hpp"
#include "session/top_ten.hpp"
#include "ui/input.hpp"

namespace tolv {
namespace {

struct DemoWaitsTest : test::ScreensTest {};

TEST_F(DemoWaitsTest, StaleOrIgnoredKeysDoNotHoldTheScreen) {
  const struct {
    const char* what;
    std::function<void()> show;
  } screens[] = {
      {"All Scores", [] { ShowAllScores("All Scores"); }},
      {"statistics", [] { ShowStats(); }},
      {"top ten", [] { ShowTopTen(0); }},
      {"program info", [] { ShowProgramInfo(); }},
      {"next-player prompt", [] { NextPlayerPrompt(); }},
      {"round prompt", [] { RoundPrompt(); }},
  };
  OneSeat(9, 1);
  Seat(1).Name = "Zub";
  GameState.PlayerCount = 2;
  Seat(2).Name = "PC";
  for (const auto& screen : screens) {
    for (const bool typed : {false, true}) {
      SCOPED_TRACE(std::string(screen.what) + (typed ? ", x typed" : ", A left in LastKey"));
      Options.DemoMode = true;
      LastKey = typed ? 0 : 'A';
      if (typed) s.key('x');
      const int64_t start = s.now();
      ASSERT_TRUE(s.runCode(screen.show)) << s.failure();
      EXPECT_GE(s.now() - start, 1000);
      EXPECT_LT(s.now() - start, 2200);
      EXPECT_EQ(LastKey, 0);
    }
  }
}

}  // namespace
}  // namespace tolv
