// Stands in for the terminal client on the door's pseudo-terminal: it tells what it was given
// (arguments, environment, terminal size, whether the pty is its controlling terminal), each
// resize, and each key; 'q' leaves with code 3, 'f' writes 64 MiB as fast as the pty takes it.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

namespace {
volatile sig_atomic_t g_resized = 0, g_term = 0;

void Say(const std::string& s) {
  std::string line = s + "\r\n";
  (void)!write(1, line.data(), line.size());
}

void SaySize() {
  winsize w{};
  ioctl(0, TIOCGWINSZ, &w);
  Say("size " + std::to_string(w.ws_col) + "x" + std::to_string(w.ws_row));
}
}  // namespace

int main(int argc, char** argv) {
  std::string args = "args";
  for (int i = 1; i < argc; ++i) args += std::string(" ") + argv[i];
  Say(args);
  std::string env = "env";
  for (char** e = environ; *e; ++e) env += std::string(" ") + *e;
  Say(env);
  Say(tcgetpgrp(0) == getpgrp() ? "controlling tty" : "no controlling tty");
  SaySize();
  termios t{};
  tcgetattr(0, &t);
  cfmakeraw(&t);
  tcsetattr(0, TCSANOW, &t);
  struct sigaction sa {};
  sa.sa_handler = [](int) { g_resized = 1; };
  sigaction(SIGWINCH, &sa, nullptr);
  sa.sa_handler = [](int) { g_term = 1; };
  sigaction(SIGTERM, &sa, nullptr);
  Say("ready");
  for (;;) {
    unsigned char c = 0;
    const ssize_t n = read(0, &c, 1);
    if (g_term) {
      Say("tidy exit");
      return 0;
    }
    if (g_resized) {
      g_resized = 0;
      SaySize();
    }
    if (n < 0) continue;
    if (n == 0) return 1;
    if (c == 'q') return 3;
    if (c == 'f') {
      static char block[65536];
      std::memset(block, 'x', sizeof block);
      for (int i = 0; i < 1024 && !g_term; ++i) (void)!write(1, block, sizeof block);
      Say("flood done");
      continue;
    }
    char text[16];
    std::snprintf(text, sizeof text, "key %02x", c);
    Say(text);
  }
}
