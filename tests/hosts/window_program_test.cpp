// The program itself with --window on a virtual X server: it opens its window, F12 saves the
// screen, a quit request leaves through the exit path; and without a display it says so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_pane.hpp"
#include "hosts/window/window_host.hpp"
#include "hosts/window_test_support.hpp"

namespace tolv {
namespace {

std::string Binary() {
  const char* b = std::getenv("TOLV_BINARY");
  return b ? b : "";
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Runs a shell command, returning its exit code and its output.
int RunShell(const std::string& command, std::string& output) {
  output.clear();
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) output += buf;
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class WindowProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Binary().empty() || !Exists(Binary())) GTEST_SKIP() << "TOLV_BINARY is not set";
    char pattern[] = "/tmp/tolv-winprog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    display_.stop();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // The program with --window and `args` on the test's own display, its window focused.
  void start(const std::vector<std::string>& args) {
    std::string why;
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    if (display_.display().empty() && !display_.start(why)) GTEST_SKIP() << why;
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(126);
      setenv("DISPLAY", display_.display().c_str(), 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      std::vector<char*> argv{const_cast<char*>("tolv"), const_cast<char*>("--window")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(Binary().c_str(), argv.data());
      _exit(127);
    }
    std::string out;
    // The title is the game's, or in a replay the game's and its status line.
    ASSERT_EQ(RunShell(xdo() + "search --sync --name '^Tolv( - .*)?$' windowfocus --sync", out), 0)
        << out;
  }
  std::string xdo() const { return "DISPLAY=" + display_.display() + " timeout 10 xdotool "; }
  // The exit code, once the program has left (within 5 s); -1 when it did not exit by itself.
  int waitForExit() {
    int status = -1;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!WIFEXITED(status)) return -1;
    pid_ = -1;
    return WEXITSTATUS(status);
  }

  // Waits until the game has drawn and then stopped drawing (it waits for input): frames is
  // the log of its frames' hashes.
  static bool settled(const std::string& frames) {
    size_t last = 0;
    int still = 0;
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const size_t now = e2e::ReadFile(frames).size();
      still = now == last && now > 0 ? still + 1 : 0;
      last = now;
      if (still == 10) return true;
    }
    return false;
  }

  std::string dir_;
  VirtualDisplay display_;
  pid_t pid_ = -1;
};

TEST_F(WindowProgram, OpensSavesTheScreenOnF12AndLeavesOnAQuitRequest) {
  const std::string png = dir_ + "/shot.png";
  start({"--screenshot=" + png});
  if (IsSkipped() || HasFatalFailure()) return;
  std::string out;
  // Each F12 writes the picture anew; a slow machine may still be starting the title screen at
  // the first one, so ask again until the screen has something on it.
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  size_t lit = 0;
  bool read = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (lit <= 1000 && std::chrono::steady_clock::now() < end) {
    RunShell(xdo() + "key F12", out);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!Exists(png) || !ReadPng(png, w, h, pixels)) continue;
    read = true;
    lit = 0;
    for (uint32_t p : pixels) lit += p != 0;
  }
  ASSERT_TRUE(read);
  EXPECT_EQ(w, kPictureWidth);
  EXPECT_EQ(h, kPictureHeight);
  EXPECT_GT(lit, 1000u) << "the title screen is on its way";

  // A kill leaves through the exit, with 0 as the close button.
  kill(pid_, SIGTERM);
  EXPECT_EQ(waitForExit(), 0);
}

// Closing the terminal the window was started from hangs it up, a pipe's reader may go, a
// supervisor may send USR1: each leaves through the exit screen, which saves the top ten, as
// the close button does (a signal's own ending would show as no exit code).
TEST_F(WindowProgram, QuitSignalsLeaveThroughTheExit) {
  for (const int sig : {SIGHUP, SIGPIPE, SIGUSR1}) {
    SCOPED_TRACE(strsignal(sig));
    start({});
    if (IsSkipped() || HasFatalFailure()) return;
    kill(pid_, sig);
    EXPECT_EQ(waitForExit(), 0);
  }
}

// A kill, Ctrl-C in the terminal it came from or a hang-up ends the window's game through the
// exit screen with 0, as the close button does; but only the close button is the player's own
// way out: after a signal the next start offers to go on, after the close button it does not.
TEST_F(WindowProgram, ASignalLeavesTheGameToGoOnWithAndTheCloseButtonDoesNot) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string state = dir_ + "/state", frames = dir_ + "/frames.log";
  const std::string runs = "ls '" + state + "/tolv' | grep -c 'run$'";
  const auto terminal = [&] {
    return std::make_unique<e2e::TmuxPane>(
        "sh -c " + e2e::Quote("cd " + e2e::Quote(dir_) + " && XDG_STATE_HOME=" + e2e::Quote(state) +
                              " exec " + e2e::Quote(Binary()) + " f"));
  };
  // A game begun in the terminal, killed at its first turn.
  {
    auto pane = terminal();
    e2e::PlayToFirstTurn(*pane, {});
    if (HasFatalFailure()) return;
    const int pid = std::atoi(pane->format("#{pane_pid}").c_str());
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
    ASSERT_TRUE(e2e::TmuxPane::WaitUntil([&] { return !Exists("/proc/" + std::to_string(pid)); }));
  }
  std::string out;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, 0}) {
    SCOPED_TRACE(sig ? strsignal(sig) : "the close button");
    std::remove(frames.c_str());
    setenv("TOLV_TEST_FRAME_LOG", frames.c_str(), 1);
    start({});
    unsetenv("TOLV_TEST_FRAME_LOG");
    if (IsSkipped() || HasFatalFailure()) return;
    // Yes to going on, and on at the turn (the titles would never stop drawing).
    RunShell(xdo() + "key y", out);
    ASSERT_TRUE(settled(frames)) << "the window did not go on with the game";
    if (sig) {
      kill(pid_, sig);
    } else {
      ASSERT_EQ(RunShell(xdo() + "search --name '^Tolv$'", out), 0) << out;
      ASSERT_TRUE(PressCloseButton(display_.display(), std::stoul(out)));
    }
    EXPECT_EQ(waitForExit(), 0);
    RunShell(runs, out);
    EXPECT_EQ(out, sig ? "1\n" : "0\n");
  }
  // Closed: a recording, not offered.
  auto pane = terminal();
  EXPECT_TRUE(pane->waitFor("Zentravox Software presents...", 6000)) << pane->dump();
  EXPECT_FALSE(pane->shows("unfinished")) << pane->dump();
}

// A journal recorded in the terminal replays in the window to the very frames and tones the
// terminal showed and sounded.
TEST_F(WindowProgram, ATerminalJournalReplaysToTheSameFrames) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string journal = dir_ + "/run.journal", recorded = dir_ + "/rec.log";
  {
    e2e::TmuxPane pane("sh -c " + e2e::Quote("cd " + e2e::Quote(dir_) + " && TOLV_TEST_FRAME_LOG=" +
                                             e2e::Quote(recorded) + " " + e2e::Quote(Binary()) +
                                             " f --record=" + e2e::Quote(journal) + "; sleep 30"));
    ASSERT_TRUE(pane.waitRow(25, "AnyKey-Continue", 6000)) << pane.dump();
    pane.keys("Space");
    ASSERT_TRUE(pane.waitFor("Dedicated to everyone", 6000)) << pane.dump();
    ASSERT_TRUE(pane.waitRow(25, "AnyKey-Continue", 6000)) << pane.dump();
    pane.keys("Space");
    ASSERT_TRUE(pane.waitRow(25, "F2-Color")) << pane.dump();
    pane.literal("Ann");
    ASSERT_TRUE(pane.waitFor("1:Ann")) << pane.dump();
    pane.keys("Escape");
    ASSERT_TRUE(pane.waitFor("Exit Tolv?")) << pane.dump();
    pane.keys("y");
    ASSERT_TRUE(pane.waitFor("Thanks you for playing Tolv!")) << pane.dump();
  }
  const std::string replayed = dir_ + "/rep.log";
  setenv("TOLV_TEST_FRAME_LOG", replayed.c_str(), 1);
  start({"--replay=" + journal});
  unsetenv("TOLV_TEST_FRAME_LOG");
  if (IsSkipped() || HasFatalFailure()) return;
  std::string out;
  // The window says where the replay is and its keys, as the terminal's line does.
  EXPECT_EQ(RunShell(xdo() + "search --sync --name '^Tolv - Replay [0-9]+:[0-9]+ of [0-9:]+  x1  "
                             "Space pause, N/P turn, \\+/- Right/Left speed, Esc/Q stop$'",
                     out),
            0)
      << out;
  RunShell(xdo() + "key Right Right Right Right Right Right Right", out);  // as fast as it goes
  const std::string want = e2e::ReadFile(recorded);
  ASSERT_GT(want.size(), 100u);
  std::string got;
  e2e::TmuxPane::WaitUntil([&] { return (got = e2e::ReadFile(replayed)) == want; }, 8000);
  // The window keeps the last screen until it is closed.
  kill(pid_, SIGTERM);
  EXPECT_EQ(waitForExit(), 0);
  EXPECT_TRUE(got == want) << "the window's frames or tones differ from the terminal's ("
                           << got.size() << " and " << want.size() << " bytes)";
}

TEST_F(WindowProgram, NoDisplayIsAMessageAndExitCodeOne) {
  std::string out;
  const int code = RunShell(
      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" + Binary() + "' --window </dev/null",
      out);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("no display"), std::string::npos) << out;
  const int badFont = RunShell(
      "env -u WAYLAND_DISPLAY '" + Binary() + "' --window --font=/nonexistent/x.psf </dev/null",
      out);
  EXPECT_EQ(badFont, 1) << out;
  EXPECT_EQ(out,
            "tolv: cannot use the font /nonexistent/x.psf: cannot open it: No such file or "
            "directory\n");
  // A FIFO as the font is refused at once, where reading it would wait for a writer for ever.
  const std::string fifo = dir_ + "/font.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(RunShell("timeout 10 '" + Binary() + "' --window --font=" + fifo + " </dev/null", out),
            1)
      << out;
  EXPECT_EQ(out, "tolv: cannot use the font " + fifo + ": it is not a regular file\n");
}

}  // namespace
}  // namespace tolv
