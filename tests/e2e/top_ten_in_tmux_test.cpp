// The top-ten file as the real program meets it in tmux: things that are not files where the
// file should be.
#include <signal.h>
#include <stdlib.h>

#include "tmux_pane.hpp"

namespace tolv::e2e {
namespace {

class TopTenInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    char templ[] = "/tmp/tolv-scores-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    if (!dir_.empty()) Shell("rm -rf " + Quote(dir_));
  }
  std::string dir_;
};

// Opening a FIFO used to wait for a writer forever, and Ctrl-C went unseen. Now the game reads
// past it, plays on, leaves on Ctrl-C through the exit path, and says afterwards what it found.
TEST_F(TopTenInTmux, AFifoNeitherHoldsUpTheGameNorCtrlC) {
  Shell("mkfifo " + Quote(dir_ + "/ZNTOLV.SCR"));
  TmuxPane pane("cd " + Quote(dir_) + " && " + Quote(GameBinary()) + " f", 80, 25);
  for (int title = 0; title < 2; ++title) {
    ASSERT_TRUE(pane.waitFor("AnyKey-Continue", 6000)) << pane.dump();
    pane.keys("Space");
    TmuxPane::WaitUntil([&] { return !pane.shows("AnyKey-Continue"); }, 2000);
  }
  ASSERT_TRUE(pane.waitFor("Player Names", 4000)) << pane.dump();
  // SIGINT as Ctrl-C sends it, to the game alone: the pane's shell must live on to tell the code.
  const int pid = pane.pidOf("tolv");
  ASSERT_GT(pid, 0);
  kill(pid, SIGINT);
  EXPECT_EQ(pane.exitCode(), 130) << pane.dump();
  EXPECT_TRUE(pane.modesRestored());
  EXPECT_TRUE(pane.shows("tolv: the top-ten file " + dir_ + "/ZNTOLV.SCR could not be read (not"))
      << pane.dump();
  EXPECT_EQ(Shell("test -p " + Quote(dir_ + "/ZNTOLV.SCR") + " && ls -A " + Quote(dir_)),
            "ZNTOLV.SCR\n");
}

}  // namespace
}  // namespace tolv::e2e
