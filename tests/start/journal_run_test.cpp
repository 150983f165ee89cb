// The question at start for a run left unfinished names its round and whose turn it was, with
// the game's own possessive.
#include "start/journal_run.hpp"

#include <gtest/gtest.h>

namespace tolv {
namespace {

TEST(GoOnQuestion, NamesTheRoundAndTheTurnAsTheGameWritesThem) {
  const struct {
    int round;
    const char* player;
    const char* question;
  } cases[] = {
      {1, "Boss", "Go on with the unfinished game (round 1, Boss' turn)?"},
      {2, "Ann", "Go on with the unfinished game (round 2, Ann's turn)?"},
      {3, "CHRIS", "Go on with the unfinished game (round 3, CHRIS' turn)?"},
      {1, "PC Hard", "Go on with the unfinished game (round 1, PC Hard's turn)?"},
  };
  for (const auto& c : cases) {
    UnfinishedRun u;
    u.round = c.round;
    u.player = c.player;
    u.inGame = true;
    EXPECT_EQ(GoOnQuestion(u), c.question);
  }
}

}  // namespace
}  // namespace tolv
