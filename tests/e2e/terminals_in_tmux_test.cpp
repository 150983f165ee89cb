// The real program on older terminal types and in a plain (non-UTF-8) locale: nothing of the
// terminal library's padding shows as text, and the titles lead to a turn that can be played.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "e2e/tmux_pane.hpp"

namespace tolv::e2e {
namespace {

struct Terminal {
  const char* term;
  const char* locale;
};

void PrintTo(const Terminal& t, std::ostream* os) {
  *os << "TERM=" << t.term << " LC_ALL=" << t.locale;
}

class TerminalsInTmux : public ::testing::TestWithParam<Terminal> {};

TEST_P(TerminalsInTmux, ShowNoPaddingAndPlayATurn) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_FALSE(GameBinary().empty()) << "TOLV_BINARY is not set";
  const Terminal& t = GetParam();
  std::string inner =
      "cd \"$(mktemp -d)\" && LC_ALL=" + std::string(t.locale) + " exec " + Quote(GameBinary());
  TmuxPane pane("sh -c " + Quote(inner), 80, 25, t.term);
  auto clean = [&] {
    for (const std::string& r : pane.screen()) {
      if (r.find("$<") != std::string::npos) return false;
    }
    return true;
  };
  auto waitRow = [&](int row, const std::string& text) {
    return TmuxPane::WaitUntil([&] { return pane.row(row).find(text) != std::string::npos; }, 6000);
  };
  ASSERT_TRUE(pane.waitFor("Software presents...", 6000)) << pane.dump();
  ASSERT_TRUE(waitRow(25, "AnyKey-Continue")) << pane.dump();
  EXPECT_TRUE(clean()) << pane.dump();
  pane.keys("Space");
  ASSERT_TRUE(pane.waitFor("Dedicated to everyone", 6000)) << pane.dump();
  ASSERT_TRUE(waitRow(25, "AnyKey-Continue")) << pane.dump();
  EXPECT_TRUE(clean()) << pane.dump();
  pane.keys("Space");
  ASSERT_TRUE(pane.waitFor(" Player Names ")) << pane.dump();
  pane.literal("Ann");
  ASSERT_TRUE(pane.waitFor("1:Ann")) << pane.dump();
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor(" 2:")) << pane.dump();
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("Play against the PC?")) << pane.dump();
  pane.keys("y");
  ASSERT_TRUE(pane.waitFor("for Ann's turn.")) << pane.dump();
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("to start your round #1")) << pane.dump();
  pane.keys("Enter");
  ASSERT_TRUE(waitRow(25, "PgDn-Turn")) << pane.dump();
  EXPECT_TRUE(clean()) << pane.dump();
  // Tolves placed where the cursor stands until the turn ends and the PC's begins.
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
  EXPECT_TRUE(clean()) << pane.dump();
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalsInTmux,
                         ::testing::Values(Terminal{"vt100", "C.UTF-8"}, Terminal{"vt100", "C"},
                                           Terminal{"vt220", "C"}, Terminal{"vt102", "C.UTF-8"}),
                         [](const ::testing::TestParamInfo<Terminal>& info) {
                           std::string name = std::string(info.param.term) + "_" +
                                              (info.param.locale[1] ? "Utf8" : "PlainLocale");
                           return name;
                         });

}  // namespace
}  // namespace tolv::e2e
