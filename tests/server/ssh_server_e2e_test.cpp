// The game server's SSH door with the real server, its rooms' games and its terminal client, and
// OpenSSH's client in tmux: a room made over SSH and played by two SSH players, watched by a
// third, on their own terminals; the server killed and started again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "e2e/tmux_pane.hpp"
#include "support/loopback.hpp"

namespace tolv {
namespace {

using e2e::Has;
using e2e::Shell;
using e2e::TmuxPane;

using test::FreePort;

class SshServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveTmux() || Shell("command -v ssh").empty()) GTEST_SKIP() << "no tmux or ssh";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    start();
  }
  void TearDown() override {
    stop(SIGTERM);
    panes_.clear();
    std::filesystem::remove_all(dir_);
  }
  void start() {
    pid_ = fork();
    if (pid_ == 0) {
      freopen((dir_ + "/server.log").c_str(), "a", stderr);
      setenv("XDG_STATE_HOME", dir_.c_str(), 1);
      const std::string tolv = e2e::GameBinary();
      execl(tolv.c_str(), "tolv", "--serve", ("--listen=127.0.0.1:" + std::to_string(web_)).c_str(),
            ("--ssh=" + std::to_string(ssh_)).c_str(), "f", nullptr);
      _exit(127);
    }
    ASSERT_TRUE(TmuxPane::WaitUntil(
        [&] {
          return e2e::ReadFile(dir_ + "/server.log")
                     .find("listening for SSH on 127.0.0.1:" + std::to_string(ssh_) + "\n",
                           logSeen_) != std::string::npos;
        },
        20000))
        << e2e::ReadFile(dir_ + "/server.log");
    logSeen_ = e2e::ReadFile(dir_ + "/server.log").size();
  }
  void stop(int sig) {
    if (pid_ <= 0) return;
    kill(pid_, sig);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string ssh(const std::string& user) const {
    return "ssh -F /dev/null -o StrictHostKeyChecking=accept-new -o UserKnownHostsFile=" + dir_ +
           "/known_hosts -o LogLevel=ERROR -o SendEnv=LANG -p " + std::to_string(ssh_) + " " +
           user + "@127.0.0.1";
  }
  TmuxPane& pane(const std::string& command, const std::string& term = "xterm-256color") {
    return *panes_.emplace_back(std::make_unique<TmuxPane>(command, 80, 25, term));
  }
  // Presses keys until the screen shows the text (a key the game takes only once it waits).
  static bool PressUntil(TmuxPane& p, const std::string& keys, const std::string& text) {
    return TmuxPane::WaitUntil(
        [&] {
          if (p.shows(text)) return true;
          p.keys(keys);
          std::this_thread::sleep_for(std::chrono::milliseconds(150));
          return p.shows(text);
        },
        20000);
  }
  // A room made over SSH: its owner's pane past the links, and the tokens they showed.
  TmuxPane& newRoom(std::string& play, std::string& watch) {
    TmuxPane& owner = pane(ssh("new"));
    EXPECT_TRUE(owner.waitFor("Press any key to go to the room.", 20000)) << owner.dump();
    for (const std::string& row : owner.screen()) {
      const size_t at = row.find("ssh -p " + std::to_string(ssh_) + " ");
      if (at == std::string::npos) continue;
      std::string user = row.substr(at + 8 + std::to_string(ssh_).size());
      user = user.substr(0, user.find('@'));
      (user.starts_with("watch-") ? watch : play) = user;
    }
    owner.keys("Space");
    return owner;
  }

  std::string dir_ = "/tmp/tolv-ssh-server-" + std::to_string(getpid());
  int web_ = FreePort(), ssh_ = FreePort();
  pid_t pid_ = -1;
  size_t logSeen_ = 0;
  std::vector<std::unique_ptr<TmuxPane>> panes_;
};

// Plays one turn of the seat whose turn it is from its own pane, answering its questions, until
// the prompt for the next seat shows.
bool PlayTurn(TmuxPane& seat, const std::string& until) {
  return TmuxPane::WaitUntil(
      [&] {
        const std::vector<std::string> screen = seat.settled(100);
        if (Has(screen, until)) return true;
        const std::string bar = screen.size() == 25 ? screen[24] : "";
        if (Has(screen, "Take a zero?") || Has(screen, "End your turn?")) {
          seat.keys("y");
        } else if (bar.find("PgDn-Turn") != std::string::npos) {
          seat.keys("Enter");
        }
        return false;
      },
      30000);
}

TEST_F(SshServer, ARoomMadeOverSshIsPlayedAndWatchedOverSsh) {
  std::string play, watch;
  TmuxPane& ann = newRoom(play, watch);
  ASSERT_EQ(play.size(), 22u) << ann.dump();
  ASSERT_EQ(watch.size(), 6 + 22u);
  EXPECT_EQ(e2e::ReadFile(dir_ + "/server.log").find(play), std::string::npos);  // never logged
  ASSERT_TRUE(ann.waitFor("AnyKey-Continue", 20000)) << ann.dump();
  // Bob comes with the play link, on a vt100 in the C locale: no colours and no UTF-8, and
  // still the whole game.
  TmuxPane& bob = pane("env -u LC_ALL LANG=C " + ssh(play), "vt100");
  ASSERT_TRUE(bob.waitFor("AnyKey-Continue", 20000)) << bob.dump();
  // No command line on the machine, which any user may read, holds the room's token.
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::string cmdline = e2e::ReadFile(e.path().string() + "/cmdline");
    if (cmdline.find("ssh") != std::string::npos && cmdline.find("@127.0.0.1") != std::string::npos)
      continue;  // the players' own ssh commands
    EXPECT_EQ(cmdline.find(play), std::string::npos) << e.path() << ": " << cmdline;
  }
  ASSERT_TRUE(PressUntil(ann, "Space", "Player Names")) << ann.dump();
  ann.literal("Ann");
  ann.keys("Enter");
  ASSERT_TRUE(ann.waitFor("2:", 10000)) << ann.dump();
  bob.literal("Bob");
  bob.keys("Enter");
  ASSERT_TRUE(ann.waitFor("3:", 10000)) << ann.dump();
  ann.keys("Enter");
  ASSERT_TRUE(ann.waitFor("Play against the PC?", 10000));
  ann.keys("n");
  // The room's prompts are its owner's; each turn is its seat's.
  ASSERT_TRUE(PressUntil(ann, "Enter", "PgDn-Turn")) << ann.dump();
  ASSERT_TRUE(PlayTurn(ann, "for Bob's turn.")) << ann.dump();
  TmuxPane& wat = pane(ssh(watch));
  ASSERT_TRUE(PressUntil(ann, "Enter", "PgDn-Turn")) << ann.dump();
  ASSERT_TRUE(PlayTurn(bob, "End Of Round 1")) << bob.dump();
  // The watcher sees the very screen the players see.
  EXPECT_TRUE(TmuxPane::WaitUntil([&] { return wat.settled(100) == ann.settled(100); }, 10000))
      << wat.dump() << ann.dump();
  EXPECT_TRUE(bob.shows("End Of Round 1"));
  std::string colours;
  for (const std::string& r : bob.screen(true)) colours += r;
  // Bold and reverse, as on a monochrome screen, and no colour at all.
  const std::regex colour("\033\\[([0-9]+;)*(3[0-7]|4[0-7]|38|48)[;m]");
  EXPECT_FALSE(std::regex_search(colours, colour)) << "colours on a vt100";
  EXPECT_NE(colours.find("\033[7m"), std::string::npos);
  colours.clear();
  for (const std::string& r : ann.screen(true)) colours += r;
  EXPECT_TRUE(std::regex_search(colours, colour)) << "no colours on xterm-256color";
  std::string bobText;
  for (const std::string& r : bob.screen()) bobText += r;
  EXPECT_EQ(bobText.find("\xe2\x96\x88"), std::string::npos) << "UTF-8 blocks in the C locale";
  // Ann's terminal grows: the screen is centred in it.
  const std::string bar = ann.row(25);
  ASSERT_FALSE(bar.empty()) << ann.dump();
  ann.resize(100, 31);
  EXPECT_TRUE(TmuxPane::WaitUntil([&] { return ann.row(28) == std::string(10, ' ') + bar; }))
      << ann.dump();
}

TEST_F(SshServer, TheServersRestartIsSeenAndTheRoomGoesOn) {
  std::string play, watch;
  TmuxPane& ann = newRoom(play, watch);
  ASSERT_TRUE(PressUntil(ann, "Space", "Player Names")) << ann.dump();
  const std::vector<std::string> screen = ann.settled(200);
  stop(SIGKILL);
  const std::string back =
      "Come back in a moment with: ssh -p " + std::to_string(ssh_) + " " + play + "@127.0.0.1";
  ASSERT_TRUE(ann.waitFor(back, 20000)) << ann.dump();
  EXPECT_TRUE(ann.shows("The game server is going away for a moment; the room is kept."));
  EXPECT_EQ(ann.exitCode(10000), 75) << ann.dump();
  start();
  TmuxPane& again = pane(ssh(play));
  EXPECT_TRUE(again.waitFor("Player Names", 20000)) << again.dump();
  EXPECT_TRUE(TmuxPane::WaitUntil([&] { return again.settled(100) == screen; }, 10000))
      << again.dump();
  // A token of no room: one line, and the connection ends.
  TmuxPane& none = pane(ssh("AAAAAAAAAAAAAAAAAAAAAA"));
  EXPECT_EQ(none.exitCode(20000), 1) << none.dump();
  EXPECT_TRUE(none.shows("No such room: it has ended, or the link is not whole."));
}

}  // namespace
}  // namespace tolv
