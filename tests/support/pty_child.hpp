// A program started on a fresh 80 x 25 pseudo-terminal of its own, for measuring it from outside.
#pragma once
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace tolv::test {

struct PtyChild {
  pid_t pid = -1;
  int master = -1;  // non-blocking
};

// Runs args[0] (found on PATH unless it holds a '/') with args; inChild runs first in the child,
// for its environment and directory, and returns false to give up (exit 126).
inline PtyChild StartOnPty(const std::vector<std::string>& args,
                           const std::function<bool()>& inChild = {}) {
  PtyChild c;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  c.pid = forkpty(&c.master, nullptr, nullptr, &ws);
  if (c.pid == 0) {
    if (inChild && !inChild()) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (c.pid > 0) {
    fcntl(c.master, F_SETFL, O_NONBLOCK);
    fcntl(c.master, F_SETFD, FD_CLOEXEC);
  }
  return c;
}

}  // namespace tolv::test
