// Whole games through the real program, driven the way a person would: each decision is taken
// when the program waits, from what the screen shows.
#include <gtest/gtest.h>

#include <set>

#include "platform/pc.hpp"
#include "rules/scoring.hpp"
#include "session/top_ten.hpp"
#include "support/game_player.hpp"
#include "support/scenario.hpp"
#include "ui/input.hpp"

namespace tolv {
namespace {

int RoundSum(int seat) {
  const auto& r = Seat(seat).RoundScore;
  return r[1] + r[2] + r[3];
}

TEST(WholeGame, OnePlayerByKeys) {
  Scenario s{"F"};
  GamePlayer p{s, GamePlayer::Hands::Keys};
  p.start();
  ASSERT_TRUE(s.run()) << s.failure();
  ASSERT_TRUE(s.exited()) << s.dump();
  EXPECT_EQ(s.exitCode(), 0);
  EXPECT_EQ(GameState.PlayerCount, 1);
  EXPECT_EQ(Seat(1).Name, "Zub");
  EXPECT_GT(Seat(1).Total, 0);
  EXPECT_EQ(Seat(1).Total, RoundSum(1));
  EXPECT_EQ(GameState.GameNumber, 1);
  // One seat: no next-player prompts and no All Scores; statistics and the question follow.
  const std::vector<std::string>& seen = p.seen;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "next player"), 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "End Of Round 1"), 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "round prompt"), 3);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "end turn"), 3);
  auto stats = std::find(seen.begin(), seen.end(), "Stats after game");
  ASSERT_NE(stats, seen.end());
  EXPECT_EQ(*std::next(stats), "Play again?");
  EXPECT_TRUE(s.screenHas("Thanks you for playing Tolv!")) << s.dump();
  EXPECT_EQ(TopTenTable[1].Score, Seat(1).Total);
}

TEST(WholeGame, OnePlayerByMouse) {
  Scenario s{"F"};
  GamePlayer p{s, GamePlayer::Hands::Mouse};
  p.start();
  ASSERT_TRUE(s.run()) << s.failure();
  ASSERT_TRUE(s.exited()) << s.dump();
  EXPECT_EQ(Seat(1).Name, "ZUB");
  EXPECT_GT(Seat(1).Total, 0);
  EXPECT_EQ(Seat(1).Total, RoundSum(1));
  EXPECT_EQ(std::count(p.seen.begin(), p.seen.end(), "end turn"), 3);
  EXPECT_TRUE(s.screenHas("Thanks you for playing Tolv!"));
}

TEST(WholeGame, TwoPlayersSeeAllScoresAfterRoundsAndGame) {
  Scenario s{"F"};
  GamePlayer p{s, GamePlayer::Hands::Keys};
  p.againstPc = true;  // Zub and the PC
  p.gamesToPlay = 2;
  bool checkedHandArea = false;
  p.beforeMove = [&] {
    // Round 3's tall hand frame must not show around the short one of the next game.
    if (GameState.GameNumber != 2 || GameState.Round != 1 || checkedHandArea) return;
    checkedHandArea = true;
    for (int row : {1, 2, 4, 20, 21, 23})
      EXPECT_EQ(s.text(row, 1, 16), std::string(16, ' ')) << row;
  };
  p.start();
  ASSERT_TRUE(s.run()) << s.failure();
  ASSERT_TRUE(s.exited());
  EXPECT_EQ(GameState.PlayerCount, 2);
  EXPECT_EQ(Seat(2).Name, "PC");
  EXPECT_TRUE(Seat(2).IsComputer);
  for (int seat = 1; seat <= 2; ++seat) EXPECT_EQ(Seat(seat).Total, RoundSum(seat));
  EXPECT_EQ(GameState.GameNumber, 2) << "same players: the count goes on";
  EXPECT_TRUE(checkedHandArea);
  auto at = [&](const std::string& what) {
    return std::find(p.seen.begin(), p.seen.end(), what) - p.seen.begin();
  };
  const std::vector<std::string> order = {"End Of Round 1",   "End Of Round 2", "End Of Game  1",
                                          "Stats after game", "Play again?",    "Same players?",
                                          "End Of Game  2"};
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    EXPECT_LT(at(order[i]), at(order[i + 1])) << order[i] << " before " << order[i + 1];
    EXPECT_LT(at(order[i + 1]), static_cast<long>(p.seen.size())) << order[i + 1];
  }
  // The PC gets the next-player prompt but never the round prompt: two per round for two seats.
  EXPECT_EQ(std::count(p.seen.begin(), p.seen.end(), "round prompt"), 6);
}

TEST(WholeGame, FullBoardEarnsTheBonus) {
  Scenario s{"F"};
  GamePlayer p{s, GamePlayer::Hands::Keys};
  // Every tolv in hand all red: each placement after the first matches its placed neighbours.
  p.beforeMove = [] {
    for (int slot = 1; slot <= 5; ++slot) GameState.Hand[slot].Arm = {1, 1, 1, 1};
  };
  bool left = false;
  p.override = [&] {
    if (!left && s.screenHas("Board filled:")) {
      EXPECT_EQ(s.text(12, 26, 30), "Board filled: 50 bonus points!");
      EXPECT_EQ(Seat(1).RoundScore[1], 120 + 50) << "bonus counted before the wait";
      left = true;
      s.key(key::Enter)
          .untilText("to start your round #2")
          .key(key::Esc)
          .untilText("Exit Tolv?")
          .key('Y');
      return true;
    }
    return left;
  };
  p.start();
  ASSERT_TRUE(s.run()) << s.failure();
  EXPECT_TRUE(left) << s.dump();
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(Seat(1).RoundScore[1], 170);
  EXPECT_EQ(Seat(1).Total, 170);
  EXPECT_TRUE(s.screenHas("Thanks you for playing Tolv!"));
}

TEST(WholeGame, DemoModeCyclesTitlesFiveGamesAndTitlesAgain) {
  Scenario s{"DF"};
  bool titlesAgain = false;
  s.until([&] { return GameState.GameNumber == 1 && GameState.Round == 1; }, "demo game 1");
  s.call([&] {
    EXPECT_EQ(GameState.PlayerCount, 2);
    EXPECT_TRUE(Seat(1).IsComputer && Seat(2).IsComputer);
    EXPECT_NE(Seat(1).Name, Seat(2).Name);
  });
  s.until([&] { return GameState.GameNumber == 5 && GameState.Round == 3; }, "demo game 5");
  s.untilText("Play again?");
  // Its default is No after game 5: the next start-up cycle shows the titles again.
  s.until([&] { return !CreditTexts.Presenter.empty() && s.screenHas(CreditTexts.Presenter); },
          "the next title sequence");
  s.call([&] { titlesAgain = GameState.GameNumber == 5 && !s.screenHas("Play again?"); });
  s.until([&] { return GameState.GameNumber == 1; }, "a new demo series");
  s.stop();
  ASSERT_TRUE(s.run()) << s.failure();
  EXPECT_TRUE(titlesAgain);
  EXPECT_FALSE(s.exited());
}

TEST(WholeGame, ScreenSaverDuringAPromptRestoresIt) {
  Scenario s{"F"};
  std::vector<uint8_t> before;
  s.untilText(25, "AnyKey-Continue").key(' ');
  s.until([&] { return s.rowText(25).find("AnyKey-Continue") == std::string::npos; }, "titles")
      .untilText(25, "AnyKey-Continue")
      .key(' ');
  s.untilText(" Player Names ").type("Zub").key(key::Enter).key(key::Enter);
  s.untilText("Play against the PC?").key('N');
  s.untilText("Press \x11\xD9 to start your round #1");
  s.call([&] { before.assign(s.cells(), s.cells() + 4000); });
  s.wait(301000);
  s.call(
      [&] { EXPECT_FALSE(s.screenHas("to start your round")) << "the saver covers the screen"; });
  s.key(' ');
  s.wait(100);
  s.call([&] { EXPECT_TRUE(std::equal(before.begin(), before.end(), s.cells())) << s.dump(); });
  s.key(key::Enter).untilText(25, "PgDn-Turn").stop();
  ASSERT_TRUE(s.run()) << s.failure();
}

// The first board of a cycle reaches the screen by its reveal, which leaves the key bar's row
// alone: the next-player prompt's bar stays up until the round prompt's wait. Without pages the
// draw blanks the whole screen, bar and all, and the round prompt (the same layout) draws it
// again rather than leave the row blank.
TEST(WholeGame, TheFirstBoardLeavesTheKeyBarToTheNextWait) {
  for (const char* args : {"", "F"}) {
    SCOPED_TRACE(std::string("switches '") + args + "'");
    Scenario s{args};
    std::string bar;
    bool blankBeforeThePrompt = false;
    s.untilText(25, "AnyKey-Continue").key(' ');
    s.until([&] { return s.rowText(25).find("AnyKey-Continue") == std::string::npos; }, "titles")
        .untilText(25, "AnyKey-Continue")
        .key(' ');
    s.untilText(" Player Names ").type("Zub").key(key::Enter).key(key::Enter);
    s.untilText("Play against the PC?").key('Y');
    s.untilText("for Zub's turn.").untilText(25, "Esc-Exit");
    s.call([&] { bar = s.rowText(25); }).key(key::Enter);
    s.until(
        [&] {
          blankBeforeThePrompt |= s.rowText(25) == std::string(80, ' ');
          return s.screenHas("Game  1") && s.screenHas("to start your round #1");
        },
        "the round prompt over the board");
    s.untilText(25, "Esc-Exit").call([&] { EXPECT_EQ(s.rowText(25), bar); }).stop();
    ASSERT_TRUE(s.run()) << s.failure();
    if (std::string(args).empty()) {
      EXPECT_FALSE(blankBeforeThePrompt) << "the old bar stays up";
    }
  }
}

}  // namespace
}  // namespace tolv
