// Every signal that would end the real program gives the terminal back: its modes as they were,
// the sequences that undo the game's modes last in what it wrote, and the exit it should have.
// All the programs run at once, each on a pseudo-terminal of its own.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tmux_pane.hpp"

namespace tolv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The terminal's modes as stty tells them.
std::string Stty(const std::string& tty) {
  int status = -1;
  return Shell("stty -g -F " + Quote(tty) + " 2>&1", &status);
}

// The game on a pty of its own, with every signal as a fresh program has it.
class PtyGame {
 public:
  bool start(const std::string& dir) {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    char name[64];
    if (openpty(&master_, &slave_, name, nullptr, &ws) != 0) return false;
    tty_ = name;
    before_ = Stty(tty_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
      for (int fd = 3; fd < 256; ++fd) close(fd);
      for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      struct rlimit noCore {};
      setrlimit(RLIMIT_CORE, &noCore);
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      // A sanitizer's own report for a crash signal would end the program in its own way.
      const char* asan = std::getenv("ASAN_OPTIONS");
      const std::string options = std::string(asan ? asan : "") +
                                  ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0"
                                  ":handle_abort=0:detect_leaks=0";
      setenv("ASAN_OPTIONS", options.c_str(), 1);
      execl(GameBinary().c_str(), "tolv", "s", static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    return pid_ > 0;
  }

  ~PtyGame() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  // Reads what the game wrote: true once it has taken the terminal and drawn for a while.
  bool ready() {
    read();
    if (took_ == Clock::time_point{} && out_.find("\033[?1006h") != std::string::npos)
      took_ = Clock::now();
    return took_ != Clock::time_point{} && Clock::now() - took_ > std::chrono::milliseconds(300);
  }

  // Reads what the game wrote: true once it has ended (its wait status in status).
  bool ended(int& status) {
    read();
    if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
      reaped_ = true;
      read();
    }
    status = status_;
    return reaped_;
  }

  pid_t pid() const { return pid_; }
  const std::string& output() const { return out_; }
  bool modesRestored() const { return !before_.empty() && Stty(tty_) == before_; }

 private:
  void read() {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return;
      out_.append(buf, static_cast<size_t>(n));
    }
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  Clock::time_point took_{};
  std::string tty_, before_, out_;
};

// The sequences that undo a mode come after the last that set it.
void ExpectModesUndoneLast(const std::string& out, const std::string& what) {
  const struct {
    const char *on, *off;
  } modes[] = {
      {"\033[?1049h", "\033[?1049l"},  // the alternate screen
      {"\033[?1000h", "\033[?1000l"},  // mouse reports
      {"\033[?1003h", "\033[?1003l"}, {"\033[?1006h", "\033[?1006l"},
      {"\033[?1h", "\033[?1l"},    // the keypad's keys
      {"\033[?25l", "\033[?25h"},  // the cursor hidden
  };
  for (const auto& m : modes) {
    size_t on = out.rfind(m.on), off = out.rfind(m.off);
    ASSERT_NE(on, std::string::npos) << what << ": " << ::testing::PrintToString(m.on);
    EXPECT_TRUE(off != std::string::npos && off > on)
        << what << ": " << ::testing::PrintToString(m.off) << " is not after the last "
        << ::testing::PrintToString(m.on);
  }
}

TEST(Signals, EveryOneThatWouldEndTheProgramGivesTheTerminalBack) {
  ASSERT_FALSE(GameBinary().empty()) << "TOLV_BINARY is not set";
  char templ[] = "/tmp/tolv-signals-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string dir = templ;
  // quit: through the exit path, with the exit screen and 128 + the signal; otherwise the
  // program gives the terminal back and goes on to the signal's own end (killed by it).
  const struct {
    int sig;
    bool quit;
  } cases[] = {
      {SIGINT, true},  {SIGTERM, true}, {SIGHUP, true},   {SIGPIPE, true},   {SIGALRM, true},
      {SIGUSR1, true}, {SIGUSR2, true}, {SIGXCPU, true},  {SIGVTALRM, true}, {SIGPROF, true},
      {SIGPOLL, true}, {SIGPWR, true},  {SIGQUIT, false}, {SIGABRT, false},  {SIGSEGV, false},
      {SIGBUS, false}, {SIGFPE, false}, {SIGILL, false},  {SIGTRAP, false},  {SIGSYS, false},
  };
  constexpr size_t kCount = sizeof cases / sizeof cases[0];
  std::vector<std::unique_ptr<PtyGame>> games;
  for (size_t i = 0; i < kCount; ++i) {
    const std::string sub = dir + "/" + std::to_string(i);
    mkdir(sub.c_str(), 0700);
    games.push_back(std::make_unique<PtyGame>());
    ASSERT_TRUE(games.back()->start(sub));
  }
  // Every game is read all the time, so that none waits for its terminal to take its output.
  std::vector<bool> signalled(kCount), ended(kCount);
  std::vector<int> statuses(kCount);
  const auto end = Clock::now() + std::chrono::seconds(20);
  for (size_t left = kCount; left > 0 && Clock::now() < end; usleep(2000)) {
    for (size_t i = 0; i < kCount; ++i) {
      if (!signalled[i] && games[i]->ready()) {
        kill(games[i]->pid(), cases[i].sig);
        signalled[i] = true;
      } else if (signalled[i] && !ended[i] && games[i]->ended(statuses[i])) {
        ended[i] = true;
        --left;
      }
    }
  }
  for (size_t i = 0; i < kCount; ++i) {
    const std::string name = strsignal(cases[i].sig);
    PtyGame& g = *games[i];
    ASSERT_TRUE(ended[i]) << name << (signalled[i] ? ": still running" : ": never started");
    const int status = statuses[i];
    if (cases[i].quit) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + cases[i].sig)
          << name << ": status " << status;
      // Back on the normal screen, the exit screen was printed there.
      const size_t left = g.output().rfind("\033[?1049l");
      EXPECT_NE(g.output().find("Thanks you for playing Tolv!", left), std::string::npos) << name;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == cases[i].sig)
          << name << ": status " << status;
      // Written from the handler: the restore sequences and nothing after them.
      const size_t restore = g.output().rfind("\033[?1003l\033[?1006l\033[?1000l");
      EXPECT_NE(restore, std::string::npos) << name;
      EXPECT_LT(g.output().size() - restore, 80u) << name;
      EXPECT_TRUE(g.output().ends_with("\r\n")) << name;
    }
    ExpectModesUndoneLast(g.output(), name);
    EXPECT_TRUE(g.modesRestored()) << name;
  }
  games.clear();
  Shell("rm -rf " + Quote(dir));
}

}  // namespace
}  // namespace tolv::e2e
