// The real program in tmux: on older terminal types and in a plain (non-UTF-8) locale nothing of
// the terminal library's padding shows as text and a turn can be played; and SDL is mapped
// only once the first tone sounds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "e2e/game_pane.hpp"

namespace tolv::e2e {
namespace {

// The titles, the name Ann against the PC, and Ann's first turn played (tolves placed where the
// cursor stands) until the PC's turn is offered. check runs at the titles and as the turn
// begins, before anything has sounded.
void PlayToThePcsTurn(TmuxPane& pane, const std::function<void()>& check) {
  PlayToFirstTurn(pane, {.unicode = false, .keyBarMs = 6000, .check = check});
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(TmuxPane::WaitUntil(
      [&] {
        if (pane.shows("for PC's turn.")) return true;
        if (pane.shows("End your turn?") || pane.shows("Take a zero?")) {
          pane.keys("y");
        } else if (pane.row(25).find("PgDn-Turn") != std::string::npos) {
          pane.keys("Enter");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return false;
      },
      20000))
      << pane.dump();
}

struct Terminal {
  const char* term;
  const char* locale;
};

void PrintTo(const Terminal& t, std::ostream* os) {
  *os << "TERM=" << t.term << " LC_ALL=" << t.locale;
}

class TerminalsInTmux : public GameInPane, public ::testing::WithParamInterface<Terminal> {};

TEST_P(TerminalsInTmux, ShowNoPaddingAndPlayATurn) {
  const Terminal& t = GetParam();
  Run("LC_ALL=" + std::string(t.locale) + " " + Game(), "", 80, 25, t.term);
  auto noPadding = [&] {
    for (const std::string& r : pane().screen()) {
      ASSERT_EQ(r.find("$<"), std::string::npos) << pane().dump();
    }
  };
  PlayToThePcsTurn(pane(), noPadding);
  if (HasFatalFailure()) return;
  noPadding();
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalsInTmux,
                         ::testing::Values(Terminal{"vt100", "C.UTF-8"}, Terminal{"vt100", "C"},
                                           Terminal{"vt220", "C"}, Terminal{"vt102", "C.UTF-8"}),
                         [](const ::testing::TestParamInfo<Terminal>& info) {
                           std::string name = std::string(info.param.term) + "_" +
                                              (info.param.locale[1] ? "Utf8" : "PlainLocale");
                           return name;
                         });

bool MapsSdl(int pid) {
  return ReadFile("/proc/" + std::to_string(pid) + "/maps").find("libSDL2") != std::string::npos;
}

// With the sounds on SDL comes in with the PC's first turn, whose search clicks; with them
// off ("s") never. SDL's disk driver stands in for a sound card.
class SpeakerInTmux : public GameInPane, public ::testing::WithParamInterface<bool> {};

TEST_P(SpeakerInTmux, SdlIsLoadedOnlyWhenTheFirstToneSounds) {
  const bool sounds = GetParam();
  Run("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null " + Game() + (sounds ? "" : " s"));
  PlayToThePcsTurn(pane(), [&] {
    int pid = GamePid();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(MapsSdl(pid)) << "before any tone";
  });
  if (HasFatalFailure()) return;
  pane().keys("Enter");
  int pid = GamePid();
  if (sounds) {
    // The PC's search clicks at its first candidate.
    EXPECT_TRUE(TmuxPane::WaitUntil([&] { return MapsSdl(pid); }, 10000)) << pane().dump();
  } else {
    EXPECT_TRUE(pane().waitFor("     PC      ")) << pane().dump();  // the PC's scorecard: it plays
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_FALSE(MapsSdl(pid)) << pane().dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Sounds, SpeakerInTmux, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "On" : "Off");
                         });

}  // namespace
}  // namespace tolv::e2e
