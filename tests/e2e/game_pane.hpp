// The game in a tmux pane, run in a folder of the test's own: the set-up of the tests that play
// the real program.
#pragma once
#include <stdlib.h>

#include <memory>
#include <string>

#include "tmux_pane.hpp"

namespace tolv::e2e {

class GameInPane : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(GameBinary().empty()) << "TOLV_BINARY is not set";
    char templ[] = "/tmp/tolv-game-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    pane_.reset();  // ends the tmux server before its folder goes
    if (!dir_.empty()) Shell("rm -rf " + Quote(dir_));
  }
  // False where SetUp skipped or failed: a derived SetUp then does nothing more.
  bool SetUpDone() const { return !IsSkipped() && !HasFatalFailure(); }

  // The game binary as a word of a shell command.
  static std::string Game() { return Quote(GameBinary()); }

  // Runs a shell command in the test's folder in a new pane of cols x rows with that TERM. After
  // it, the pane's shell runs the commands `after`, keeps the exit code in the file code and
  // waits without writing anything, so that the pane shows what the program left and where it
  // left the cursor.
  void Run(const std::string& command, const std::string& after = "", int cols = 80, int rows = 25,
           const std::string& term = "tmux-256color") {
    pane_.reset();
    Shell("rm -f " + Quote(dir_ + "/code"));  // the code of a run before this one
    const std::string inner = "cd " + Quote(dir_) + " && " + command + "; code=$?; " + after +
                              "echo $code > code; sleep 30";
    pane_ = std::make_unique<TmuxPane>("sh -c " + Quote(inner), cols, rows, term);
  }
  TmuxPane& pane() { return *pane_; }

  // The exit code of the command once it has ended, or -1.
  int ExitCode(int timeoutMs = 8000) {
    std::string code;
    TmuxPane::WaitUntil(
        [&] {
          code = ReadFile(dir_ + "/code");
          return !code.empty();
        },
        timeoutMs);
    return code.empty() ? -1 : std::atoi(code.c_str());
  }
  // The game's process, below the pane's shells.
  int GamePid() { return pane().pidOf("tolv"); }

  // Removes everything in the test's folder, hidden files too, for a run of a test's own.
  void EmptyTheFolder() { Shell("rm -rf " + Quote(dir_) + "/* " + Quote(dir_) + "/.[!.]*"); }

  std::string dir_;
  std::unique_ptr<TmuxPane> pane_;
};

}  // namespace tolv::e2e
