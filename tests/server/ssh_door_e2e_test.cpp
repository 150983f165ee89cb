// The door with OpenSSH's client in tmux, a stand-in program in place of the terminal client,
// and a stand-in for the server's rooms.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "e2e/tmux_pane.hpp"
#include "server/ssh_door.hpp"
#include "support/loopback.hpp"
#include "support/stand_in_rooms.hpp"

namespace tolv {
namespace {

using e2e::Shell;
using e2e::TmuxPane;

// Both have the shape of a token, so a bare one passes as an ssh user name.
constexpr const char* kPlay = "PPPPPPPPPPPPPPPPPPPPPA";
constexpr const char* kWatch = "WWWWWWWWWWWWWWWWWWWWWA";

// Each test gets its own door and a directory that starts empty. The name holds the process id, so
// test processes running side by side do not share it; within one process the destructor removes
// it before the next test takes the same name.
struct SshDoorE2e : ::testing::Test {
  std::string dir = "/tmp/tolv-ssh-e2e-" + std::to_string(getpid());
  SshDoorConfig config;
  SshDoorRooms rooms;
  SshDoor door;

  SshDoorE2e() {
    // On a directory that already exists mkdir -p leaves the mode as it is, so chmod sets it in
    // either case.
    Shell("mkdir -p " + dir + " && chmod 700 " + dir);
    config.hostKeyPath = dir + "/ssh_host_ed25519_key";
    config.sessionProgram = TOLV_SSH_PROGRAM;
    config.joinBase = "http://127.0.0.1:8080";
    config.publicBase = "http://127.0.0.1:8080";
    // The third value is the owner's secret. Tests look for it in the client's environment and
    // check that the greeting does not show it.
    rooms.makeRoom = [](SshDoorRooms::Made& m, std::string&) {
      m = {kPlay, kWatch, "OWNER"};
      return true;
    };
    test::StandInRooms(rooms, kPlay, kWatch, SSH_STAND_IN);
  }
  // The door stops before the directory goes, since its host key and its users file lie in there.
  ~SshDoorE2e() override {
    door.Stop();
    Shell("rm -rf " + dir);
  }
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, while the destructor still cleans up.
    if (!e2e::HaveTmux() || Shell("command -v ssh").empty()) GTEST_SKIP() << "no tmux or ssh";
  }
  // Kept out of the constructor so that a test can change config first, as those for
  // maxPerAddress, graceSeconds and usersPath do.
  void Start() {
    std::string error;
    ASSERT_TRUE(door.Start(config, rooms, error)) << error;
  }
  // Needs a started door for its port. The user's own ssh settings are shut out with -F /dev/null,
  // and accept-new takes the fresh host key without a question that nobody would answer.
  // SendEnv=LANG is what carries the language to the door.
  std::string Ssh(const std::string& user, const std::string& more = "") const {
    // The first value given counts in ssh: what a test adds comes before the defaults.
    return "ssh -F /dev/null " + more +
           " -o StrictHostKeyChecking=accept-new -o UserKnownHostsFile=" + dir +
           "/known_hosts -o LogLevel=ERROR -o SendEnv=LANG -p " + std::to_string(door.Port()) +
           " " + user + "@127.0.0.1";
  }
};

TEST_F(SshDoorE2e, ANewRoomShowsItsLinksThenRunsTheClientOnTheClientsTerminal) {
  Start();
  TmuxPane pane(Ssh("new"), 80, 25, "xterm-256color");
  ASSERT_TRUE(pane.waitFor("Press any key to go to the room.", 15000)) << pane.dump();
  const std::string port = std::to_string(door.Port());
  EXPECT_TRUE(pane.shows("Play in a browser:   http://127.0.0.1:8080/#play-" + std::string(kPlay)));
  EXPECT_TRUE(
      pane.shows("Watch in a browser:  http://127.0.0.1:8080/#watch-" + std::string(kWatch)));
  EXPECT_TRUE(pane.shows("ssh -p " + port + " " + kPlay + "@127.0.0.1")) << pane.dump();
  EXPECT_TRUE(pane.shows("ssh -p " + port + " watch-" + kWatch + "@127.0.0.1"));
  EXPECT_FALSE(pane.shows("OWNER"));
  pane.keys("x");
  ASSERT_TRUE(pane.waitFor("ready", 10000)) << pane.dump();
  EXPECT_TRUE(pane.shows("args --join=http://127.0.0.1:8080/#play-" + std::string(kPlay)));
  // The environment is ours, whole: the client's terminal type and language, and the secret.
  EXPECT_TRUE(pane.shows("env TERM=xterm-256color LANG=C.UTF-8 SECRET=OWNER")) << pane.dump();
  EXPECT_TRUE(pane.shows("controlling tty"));
  EXPECT_TRUE(pane.shows("size 80x25"));
  pane.resize(100, 30);
  // The new size travels from tmux through ssh to the client, so it is waited for and not read at
  // once.
  EXPECT_TRUE(pane.waitFor("size 100x30")) << pane.dump();
  pane.keys("a");
  EXPECT_TRUE(pane.waitFor("key 61"));
  pane.keys("q");
  EXPECT_EQ(pane.exitCode(10000), 3) << pane.dump();  // the client's exit code, through ssh
  EXPECT_FALSE(pane.shows("closed by remote host")) << pane.dump();
}

TEST_F(SshDoorE2e, AVt100WithLangCAndAWatchToken) {
  Start();
  // LANG is set for the ssh process, which sends it on; LC_ALL is dropped because it would
  // override LANG.
  TmuxPane pane("env -u LC_ALL LANG=C " + Ssh("watch-" + std::string(kWatch)), 80, 24, "vt100");
  ASSERT_TRUE(pane.waitFor("ready", 15000)) << pane.dump();
  EXPECT_TRUE(pane.shows("args --join=http://127.0.0.1:8080/#watch-" + std::string(kWatch)));
  EXPECT_TRUE(pane.shows("env TERM=vt100 LANG=C")) << pane.dump();
  // "LANG=C" is also how "LANG=C.UTF-8" begins, so the check above would pass for both; this one
  // rules the longer name out.
  EXPECT_FALSE(pane.shows("LANG=C.")) << pane.dump();
  EXPECT_FALSE(pane.shows("SECRET"));
  EXPECT_TRUE(pane.shows("size 80x24"));
}

// A terminal type that is missing becomes xterm-256color. A missing language keeps its kind of
// encoding: a UTF-8 one becomes C.UTF-8, another becomes C. The last case has both at hand and
// passes unchanged.
TEST_F(SshDoorE2e, ATerminalOrLanguageThisMachineLacksFallsBackToWhatItHas) {
  Start();
  const struct {
    std::string term, lang, shown;
  } cases[] = {
      {"xterm-kitty", "xx_YY.UTF-8", "env TERM=xterm-256color LANG=C.UTF-8"},
      {"xterm-256color", "xx_YY.ISO-8859-1", "env TERM=xterm-256color LANG=C"},
      {"vt220", "C.UTF-8", "env TERM=vt220 LANG=C.UTF-8"},
  };
  for (const auto& c : cases) {
    TmuxPane pane("env -u LC_ALL LANG=" + c.lang + " " + Ssh(kPlay), 80, 25, c.term);
    ASSERT_TRUE(pane.waitFor("ready", 15000)) << pane.dump();
    // Comparing the sizes makes the match cover the whole row; otherwise "LANG=C" would also be
    // found in "LANG=C.UTF-8".
    EXPECT_TRUE(pane.rowHas(2, c.shown) && pane.row(2).size() == c.shown.size()) << pane.dump();
  }
}

TEST_F(SshDoorE2e, AnUnknownTokenGetsOneLine) {
  Start();
  // One name is a well-formed token of no room, the other is no token at all; both get the same
  // line and the same exit code.
  for (const std::string user : {"QQQQQQQQQQQQQQQQQQQQQA", "root"}) {
    TmuxPane pane(Ssh(user));
    EXPECT_EQ(pane.exitCode(15000), 1) << pane.dump();
    EXPECT_TRUE(pane.shows("No such room")) << pane.dump();
    EXPECT_FALSE(pane.shows("ready"));
  }
}

TEST_F(SshDoorE2e, NothingButTheGameIsReached) {
  Start();
  // With -N alone ssh would warn about a refused -R and stay connected; ExitOnForwardFailure turns
  // the refusal into an exit status that can be checked.
  const struct {
    std::string more, user;
  } cases[] = {
      {"-T", "new id"},                                             // a command
      {"-s", "new sftp"},                                           // a subsystem
      {"-W 127.0.0.1:" + std::to_string(door.Port()), "new"},       // a connection to elsewhere
      {"-N -o ExitOnForwardFailure=yes -R 0:127.0.0.1:22", "new"},  // a port of ours
  };
  for (const auto& c : cases) {
    int status = 0;
    const std::string out =
        Shell("timeout 20 " + Ssh(c.user, c.more) + " </dev/null 2>&1", &status);
    EXPECT_NE(status, 0) << c.more << ": " << out;
    EXPECT_EQ(out.find("args"), std::string::npos) << out;
  }
  // Without a terminal there is no game, and it says so.
  int status = 0;
  // With -T ssh asks for no terminal. Status 1 comes from the door's side, since ssh reports its
  // own failures as 255.
  const std::string out = Shell("timeout 20 " + Ssh("new", "-T") + " </dev/null 2>&1", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("needs a terminal"), std::string::npos) << out;
}

TEST_F(SshDoorE2e, TheServerGoingAwaySaysHowToComeBack) {
  Start();
  TmuxPane pane(Ssh(kPlay));
  ASSERT_TRUE(pane.waitFor("ready", 15000)) << pane.dump();
  // Read before Stop(), so that the expected message does not depend on what Port() returns
  // afterwards.
  const int port = door.Port();
  door.Stop();
  EXPECT_EQ(pane.exitCode(15000), 75) << pane.dump();
  EXPECT_TRUE(pane.shows("tidy exit"));  // the client was let go first, its terminal tidied
  EXPECT_TRUE(pane.shows("The game server is going away for a moment; the room is kept."));
  EXPECT_TRUE(pane.shows("Come back in a moment with: ssh -p " + std::to_string(port) + " " +
                         kPlay + "@127.0.0.1"))
      << pane.dump();
  EXPECT_FALSE(pane.shows("closed by remote host")) << pane.dump();
}

TEST_F(SshDoorE2e, TooManyFromOneAddressAreToldSo) {
  config.maxPerAddress = 1;
  Start();
  TmuxPane pane(Ssh(kPlay));
  ASSERT_TRUE(pane.waitFor("ready", 15000)) << pane.dump();
  int status = 0;
  // Standard input is /dev/null, so -tt is needed to make ssh ask for a terminal all the same.
  // LogLevel=INFO stands before the ERROR that Ssh() adds and so wins, which lets more than errors
  // through.
  const std::string out =
      Shell("timeout 20 " + Ssh(kPlay, "-tt -o LogLevel=INFO") + " </dev/null 2>&1", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("Too many connections from your address"), std::string::npos) << out;
  pane.keys("q");
  ASSERT_EQ(pane.exitCode(10000), 3);
  // Its place is free again once the first connection's process has ended.
  ASSERT_TRUE(TmuxPane::WaitUntil(
      [] { return Shell("pgrep -x -P " + std::to_string(getpid()) + " tolv-ssh").empty(); },
      15000));
  TmuxPane again(Ssh(kPlay));
  EXPECT_TRUE(again.waitFor("ready", 15000)) << again.dump();
}

TEST_F(SshDoorE2e, AConnectionThatAsksForNothingIsLetGo) {
  config.graceSeconds = 1;
  Start();
  const int fd = test::ConnectLoopback(door.Port());
  ASSERT_GE(fd, 0);
  // If the door kept the connection, recv would give up after 30 seconds without data and return
  // -1, and the test would fail instead of hanging. An orderly close gives 0.
  timeval limit{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) got.append(buffer, n);
  EXPECT_EQ(n, 0) << "the door kept a silent connection";
  // The door speaks first: its version line arrives although this side has sent nothing.
  EXPECT_TRUE(got.starts_with("SSH-2.0-Tolv")) << got;
  close(fd);
}

// Resident memory of a process, from a line such as "VmRSS:   5120 kB": atol starts after the six
// characters of the label, skips the blanks and stops at the unit, giving 5120. Without such a
// line the result is -1.
long RssKiB(int pid) {
  std::stringstream status(e2e::ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  return -1;
}

TEST_F(SshDoorE2e, AClientThatReadsNothingHoldsNoMemoryOfOurs) {
  Start();
  TmuxPane pane(Ssh(kPlay));
  ASSERT_TRUE(pane.waitFor("ready", 15000)) << pane.dump();
  const int ssh = pane.pidOf("ssh");
  // -n picks the newest process of that name, which is the session just opened by the pane.
  const int session = std::atoi(Shell("pgrep -n -x tolv-ssh").c_str());
  ASSERT_GT(ssh, 0);
  ASSERT_GT(session, 0);
  const long before = RssKiB(session);
  kill(ssh, SIGSTOP);
  // The stand-in writes 64 MiB; with the client stopped, no more than the client's window and
  // the sockets' buffers may leave, and nothing of it may pile up in the session's process.
  Shell("printf f > /dev/null");
  pane.keys("f");  // tmux still reads the key into the stopped ssh's terminal
  // The client has to run for a moment to send the key. It is stopped again as soon as the first
  // output shows, while most of the flood is still to come.
  kill(ssh, SIGCONT);
  ASSERT_TRUE(pane.waitFor("xxxxxxxx", 10000));
  kill(ssh, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const long during = RssKiB(session);
  kill(ssh, SIGCONT);
  // The limit is 4 MiB, a sixteenth of the 64 MiB written, so ordinary growth passes and a stored
  // flood does not.
  EXPECT_LT(during - before, 4096) << before << " KiB before, " << during << " KiB during";
  // Once the client reads again the rest gets through: holding the writer back delays the output
  // but does not end the session.
  EXPECT_TRUE(pane.waitFor("flood done", 120000)) << pane.dump();
  pane.keys("q");
  EXPECT_EQ(pane.exitCode(10000), 3);
}

TEST_F(SshDoorE2e, WithAUsersFileOnlyItsKeysComeIn) {
  // Empty passphrases, so that ssh can use the keys without asking.
  Shell("ssh-keygen -q -t ed25519 -N '' -f " + dir +
        "/allowed && ssh-keygen -q -t ed25519 -N '' -f " + dir + "/other");
  Shell("(echo '# who may play'; cat " + dir + "/allowed.pub) > " + dir + "/users");
  config.usersPath = dir + "/users";
  Start();
  int status = 0;
  // IdentitiesOnly keeps ssh from offering keys of a running agent, so the key named with -i
  // decides. Status 255 is ssh's own: the login failed before there was a session.
  std::string out =
      Shell("timeout 20 " + Ssh(kPlay, "-T -o IdentitiesOnly=yes -i " + dir + "/other") +
                " </dev/null 2>&1",
            &status);
  EXPECT_EQ(status, 255);
  EXPECT_NE(out.find("Permission denied (publickey)"), std::string::npos) << out;
  TmuxPane pane(Ssh(kPlay, "-o IdentitiesOnly=yes -i " + dir + "/allowed"));
  EXPECT_TRUE(pane.waitFor("ready", 15000)) << pane.dump();
  // A users file that is no list of keys stops the door from starting.
  door.Stop();
  // Puts an option before the key, as an authorized_keys file may have it. The users file takes
  // bare keys, so Start() fails and names the line.
  Shell("echo 'command=\"/bin/sh\" ' $(cat " + dir + "/allowed.pub) > " + dir + "/users");
  SshDoor other;
  std::string error;
  EXPECT_FALSE(other.Start(config, rooms, error));
  EXPECT_NE(error.find("line 1"), std::string::npos) << error;
}

}  // namespace
}  // namespace tolv
