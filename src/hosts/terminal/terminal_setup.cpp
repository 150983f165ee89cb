#include "hosts/terminal/terminal_setup.hpp"

#define NCURSES_NOMACROS
#include <curses.h>  // the terminal database: tigetstr, tigetnum, tigetflag
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "hosts/terminal/terminal_host.hpp"
#include "hosts/terminal/terminal_input.hpp"
#include "hosts/terminal/terminal_probe.hpp"
#include "platform/console.hpp"

namespace tolv {

namespace {

constexpr int kDefaultEscDelayMs = 25;
constexpr const char* kMouseOn = "\033[?1000h\033[?1003h\033[?1006h";
constexpr const char* kMouseOff = "\033[?1003l\033[?1006l\033[?1000l";

// --- what the signal handlers share with the host (one terminal per process) ---
volatile sig_atomic_t gQuitSignal = 0;
volatile sig_atomic_t gQuitDelivered = 0;
volatile sig_atomic_t gResized = 0;
int gWakeFd[2] = {-1, -1};
struct termios gSavedTermios;
bool gHaveTermios = false;
char gRestore[512];  // bytes that give the terminal back, written from a handler
size_t gRestoreLen = 0;
char gForcedLine[256];  // said on stderr by a forced exit; its length is 0 while it changes
volatile sig_atomic_t gForcedLineLen = 0;

// Signals whose default ends the program. The quit signals leave through the exit path, as
// Esc then Yes does (the second one at once); the crash signals give the terminal back with
// async-signal-safe calls only and go on to what they did before (a core dump, a sanitizer).
constexpr int kQuitSignals[] = {SIGINT,   SIGTERM, SIGHUP,  SIGPIPE,   SIGALRM, SIGUSR1,
                                SIGUSR2,  SIGXCPU, SIGPOLL, SIGVTALRM, SIGPROF, SIGPWR,
#ifdef SIGSTKFLT
                                SIGSTKFLT
#endif
};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
                                 SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
struct sigaction gOldActions[NSIG];
bool gInstalled[NSIG];

// A stack for the crash handler, so that even a stack overflow gives the terminal back.
alignas(16) char gAltStack[64 * 1024];

void Wake() {
  if (gWakeFd[1] >= 0) {
    char c = 0;
    ssize_t r = write(gWakeFd[1], &c, 1);
    (void)r;
  }
}

void EmergencyRestore() {
  if (gRestoreLen) {
    ssize_t r = write(STDOUT_FILENO, gRestore, gRestoreLen);
    (void)r;
  }
  if (gHaveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
  // Keys typed while the program could not read them (a save waiting for the lock) are the
  // program's, never the shell's.
  tcflush(STDIN_FILENO, TCIFLUSH);
}

void OnQuitSignal(int sig) {
  int saved = errno;
  const bool asked = gQuitSignal || gQuitDelivered;
  // Asked twice: the program did not get round to leaving, so leave now. Not for a hang-up,
  // which comes more than once when a terminal closes (from the terminal's program, and from
  // the kernel as the shell leading the session goes, or as the input ends): leaving then would
  // cut the exit's save short.
  if (asked && sig != SIGHUP) {
    EmergencyRestore();
    if (const sig_atomic_t n = gForcedLineLen; n > 0) {
      ssize_t r = write(STDERR_FILENO, gForcedLine, static_cast<size_t>(n));
      (void)r;
    }
    _exit(128 + sig);
  }
  if (!asked) {
    gQuitSignal = sig;
    Wake();
  }
  errno = saved;
}

void OnResize(int) {
  int saved = errno;
  gResized = 1;
  Wake();
  errno = saved;
}

void OnStop(int) {
  int saved = errno;
  EmergencyRestore();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until continued
  sigaction(SIGTSTP, &ours, nullptr);
  gResized = 1;  // take the terminal again and redraw everything
  Wake();
  errno = saved;
}

void OnCrash(int sig) {
  EmergencyRestore();
  gRestoreLen = 0;
  // Hand the signal to whoever had it before (the default: a core dump or a sanitizer report).
  // It is blocked in here: it comes again, or the fault does, once the handler returns.
  sigaction(sig, &gOldActions[sig], nullptr);
  raise(sig);
}

// A signal ignored when the program started (nohup, a background job of a shell without job
// control) stays ignored; a quit signal with a handler of its own keeps it.
void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  if (handler == OnQuitSignal && old.sa_handler != SIG_DFL) return;
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = flags;
  sigaction(sig, &act, &gOldActions[sig]);
  gInstalled[sig] = true;
}

void InstallHandlers() {
  // Quit signals without SA_RESTART: a blocking call they interrupt returns, and the program
  // goes on to the next wait, where the request is seen, instead of staying blocked.
  for (int sig : kQuitSignals) Install(sig, OnQuitSignal, 0);
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t ours{};
    ours.ss_sp = gAltStack;
    ours.ss_size = sizeof gAltStack;
    sigaltstack(&ours, nullptr);
  }
  for (int sig : kCrashSignals) Install(sig, OnCrash, SA_RESTART | SA_ONSTACK);
  Install(SIGWINCH, OnResize, SA_RESTART);
  Install(SIGTSTP, OnStop, SA_RESTART);
}

bool SameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

void RestoreHandlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (gInstalled[sig]) sigaction(sig, &gOldActions[sig], nullptr);
    gInstalled[sig] = false;
  }
}

}  // namespace

void EnterProgramModes(const TerminalModes& modes, TerminalRenderer& r) {
  if (gHaveTermios) {
    termios prog = gSavedTermios;
    prog.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    prog.c_iflag &= ~(IXON | ISTRIP | INPCK);
    prog.c_cc[VMIN] = 1;
    prog.c_cc[VTIME] = 0;
    // A line feed that goes straight down is the shortest move there (the shell's output mode
    // comes back with the rest).
    if (SameTerminal(STDIN_FILENO, STDOUT_FILENO)) prog.c_oflag &= ~ONLCR;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &prog);
  }
  if (termios out{}; tcgetattr(STDOUT_FILENO, &out) == 0) {
    SetLineFeed(r.caps, (out.c_oflag & OPOST) && (out.c_oflag & ONLCR));
  }
  AppendCap(r.out, modes.smcup.c_str());
  AppendCap(r.out, modes.smkx.c_str());
  // Without it a VT100's shift-out picks a character set that has no line drawing.
  AppendCap(r.out, modes.enacs.c_str());
  r.out += modes.mouseOn;
  r.forget();
}

void GiveTerminalBack(const TerminalModes& modes, TerminalRenderer& r) {
  r.out += kMouseOff;
  AppendCap(r.out, modes.cursorReset.c_str());
  AppendCap(r.out, modes.rmkx.c_str());
  r.resetPen();
  AppendCap(r.out, r.caps.cnorm.c_str());
  if (!modes.smcup.empty()) {
    AppendCap(r.out, modes.rmcup.c_str());
    if (r.haveFrame() && r.columns() >= TerminalRenderer::kCols) r.printLastFrame();
  } else if (r.haveFrame() && !r.tooSmall()) {
    // The frame is still on the screen: the shell goes on below it.
    int row = r.rowAfterLastFrame();
    if (row == 24 && r.lineOf(24) < 0) row = 25;  // left out on 24 lines, and 25 is blank too
    if (row <= TerminalRenderer::kRows && r.lineOf(row) >= 0) {
      r.placeCursorAt(r.lineOf(row), 0);
    } else if (r.lineOf(TerminalRenderer::kRows) + 1 < r.lines()) {
      r.placeCursorAt(r.lineOf(TerminalRenderer::kRows) + 1, 0);
    } else {
      r.placeCursorAt(r.lineOf(TerminalRenderer::kRows), 0);
      r.out += "\r\n";  // a new line at the foot of the terminal, whatever the output adds
    }
  } else {
    r.placeCursorAt(std::max(0, r.lines() - 1), 0);
  }
  WriteOut(r.out);
  // TCSAFLUSH: what was typed but not read goes too, so it never reaches the shell.
  if (gHaveTermios) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTermios);
  RestoreHandlers();
  gRestoreLen = 0;
  for (int& fd : gWakeFd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void WriteOut(std::string& out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd p {
        STDOUT_FILENO, POLLOUT, 0
      };
      poll(&p, 1, 100);
    } else {
      break;  // the terminal is gone
    }
  }
  out.clear();
}

void ReadTerminalSize(int& lines, int& columns) {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    lines = ws.ws_row;
    columns = ws.ws_col;
  } else {
    lines = std::max(0, tigetnum(const_cast<char*>("lines")));
    columns = std::max(0, tigetnum(const_cast<char*>("cols")));
  }
}

int TakeQuitSignal() {
  if (!gQuitSignal || gQuitDelivered) return 0;
  int sig = gQuitSignal;
  gQuitDelivered = 1;
  gQuitSignal = 0;
  return sig;
}

bool QuitSignalPending() {
  return gQuitSignal && !gQuitDelivered;
}

bool TakeResize() {
  if (!gResized) return false;
  gResized = 0;
  return true;
}

void NoteInputClosed() {
  if (!gQuitSignal && !gQuitDelivered) gQuitSignal = SIGHUP;
}

int WakeFd() {
  return gWakeFd[0];
}

void DrainWake() {
  char drain[64];
  while (read(gWakeFd[0], drain, sizeof drain) > 0) {
  }
}

std::unique_ptr<TerminalHost> CreateTerminalHost(const TerminalOptions& options,
                                                 std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "tolv: needs a terminal: run it with stdin and stdout on a terminal (or use --window)";
    return nullptr;
  }
  if (gWakeFd[0] >= 0) {
    error = "tolv: the terminal is already in use";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (!term || !*term) {
    error = "tolv: TERM is not set; set it to your terminal's type (for example xterm-256color)";
    return nullptr;
  }
  std::setlocale(LC_CTYPE, "");
  if (!LoadTerminalType(error)) return nullptr;

  TerminalCaps caps;
  TerminalModes modes;
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  TerminalInput input(utf8);
  int escDelayMs = kDefaultEscDelayMs;
  if (const char* e = std::getenv("ESCDELAY")) {
    int v = std::atoi(e);
    if (v > 0 && v <= 1000) escDelayMs = v;
  }

  caps = ReadTerminalCaps();
  caps.utf8 = utf8;
  modes.smcup = CapOr("smcup", "");
  modes.rmcup = CapOr("rmcup", "");
  modes.smkx = CapOr("smkx", "");
  modes.rmkx = CapOr("rmkx", "");
  modes.enacs = CapOr("enacs", "");
  if (options.mouse) modes.mouseOn = kMouseOn;
  if (!caps.cursorStyle.empty()) modes.cursorReset = CapOr("Se", "\033[0 q");

  // The terminal's own key sequences; the common forms are understood without them.
  struct KeyCap {
    const char* name;
    uint8_t ch, scan;
  };
  static constexpr KeyCap kKeys[] = {
      {"kf1", 0, scan::F1},
      {"kf2", 0, scan::F2},
      {"kf3", 0, scan::F3},
      {"kf4", 0, 62},
      {"kf5", 0, 63},
      {"kf6", 0, 64},
      {"kf7", 0, 65},
      {"kf8", 0, 66},
      {"kf9", 0, 67},
      {"kf10", 0, scan::F10},
      {"kf11", 0, scan::F11},
      {"kf12", 0, scan::F12},
      {"khome", 0, scan::Home},
      {"kend", 0, scan::End},
      {"kpp", 0, scan::PgUp},
      {"knp", 0, scan::PgDn},
      {"kich1", 0, scan::Ins},
      {"kdch1", 0, scan::Del},
      {"kcuu1", 0, scan::Up},
      {"kcud1", 0, scan::Down},
      {"kcub1", 0, scan::Left},
      {"kcuf1", 0, scan::Right},
      {"kcbt", 0, scan::ShiftTab},
      {"kLFT5", 0, scan::CtrlLeft},
      {"kRIT5", 0, scan::CtrlRight},
      {"kHOM5", 0, scan::CtrlHome},
      {"kEND5", 0, scan::CtrlEnd},
      {"kPRV5", 0, scan::CtrlPgUp},
      {"kNXT5", 0, scan::CtrlPgDn},
      {"kbs", 8, 0},
      {"kent", 13, 0},
  };
  for (const KeyCap& k : kKeys) {
    if (const char* s = CapString(k.name)) input.addSequence(s, k.ch, k.scan);
  }

  gHaveTermios = tcgetattr(STDIN_FILENO, &gSavedTermios) == 0;
  if (pipe(gWakeFd) == 0) {
    for (int fd : gWakeFd) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  gQuitSignal = 0;
  gQuitDelivered = 0;
  gResized = 0;

  // What a handler writes to give the terminal back if the program dies.
  std::string restore = kMouseOff;
  restore +=
      modes.cursorReset + modes.rmkx + caps.rmacs + caps.sgr0 + caps.cnorm + modes.rmcup + "\r\n";
  gRestoreLen = std::min(restore.size(), sizeof gRestore);
  std::memcpy(gRestore, restore.data(), gRestoreLen);
  InstallHandlers();

  std::unique_ptr<TerminalHost> host(new TerminalHost());
  host->start(options, std::move(caps), modes, std::move(input), escDelayMs);
  return host;
}

void SetForcedExitLine(const std::string& line) {
  gForcedLineLen = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const size_t n = std::min(line.size(), sizeof gForcedLine - 1);
  std::memcpy(gForcedLine, line.data(), n);
  gForcedLine[n] = '\n';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gForcedLineLen = line.empty() ? 0 : static_cast<sig_atomic_t>(n + 1);
}

}  // namespace tolv
