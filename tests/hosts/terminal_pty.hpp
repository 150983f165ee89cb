// Runs a piece of code in a child process on a pseudo-terminal of its own, so that the terminal
// host can be driven and its output read back byte for byte. The child and the test talk in
// lines over two pipes; what the child writes to the terminal is collected meanwhile.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace tolv::testing {

class PtyRun {
 public:
  PtyRun(int rows, int cols, const std::string& term, const std::function<void(PtyRun&)>& body) {
    if (pipe(toChild_) != 0 || pipe(fromChild_) != 0) return;
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      close(toChild_[1]);
      close(fromChild_[0]);
      setenv("TERM", term.c_str(), 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      unsetenv("NO_COLOR");
      unsetenv("ESCDELAY");
      // Every signal as a fresh program has it, whatever the test runner ignores.
      for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
      body(*this);
      _exit(0);
    }
    close(toChild_[0]);
    close(fromChild_[1]);
    if (pid_ > 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  ~PtyRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    close(toChild_[1]);
    close(fromChild_[0]);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // --- in the child ---
  void say(const std::string& line) {
    std::string l = line + "\n";
    ssize_t r = write(fromChild_[1], l.data(), l.size());
    (void)r;
  }
  // The next line from the test; with wait false only one that is already there.
  bool hear(std::string& line, bool wait = true) {
    for (;;) {
      size_t nl = heard_.find('\n');
      if (nl != std::string::npos) {
        line = heard_.substr(0, nl);
        heard_.erase(0, nl + 1);
        return true;
      }
      struct pollfd p {
        toChild_[0], POLLIN, 0
      };
      if (poll(&p, 1, wait ? -1 : 0) <= 0) return false;
      char buf[256];
      ssize_t n = read(toChild_[0], buf, sizeof buf);
      if (n <= 0) return false;
      heard_.append(buf, static_cast<size_t>(n));
    }
  }

  // --- in the test ---
  void tell(const std::string& line) {
    std::string l = line + "\n";
    ssize_t r = write(toChild_[1], l.data(), l.size());
    (void)r;
  }
  void type(const std::string& bytes) {
    ssize_t r = write(master_, bytes.data(), bytes.size());
    (void)r;
  }
  // The terminal changes size: the child gets SIGWINCH.
  void resize(int rows, int cols) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  // The child's next line ("" after the time-out); the terminal's output is kept meanwhile.
  std::string next(int timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t nl = said_.find('\n');
      if (nl != std::string::npos) {
        std::string line = said_.substr(0, nl);
        said_.erase(0, nl + 1);
        return line;
      }
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0) return "";
      struct pollfd p[2] = {{master_, POLLIN, 0}, {fromChild_[0], POLLIN, 0}};
      if (poll(p, 2, left) <= 0) continue;
      if (p[0].revents) readOutput();
      if (p[1].revents & (POLLIN | POLLHUP)) {
        char buf[256];
        ssize_t n = read(fromChild_[0], buf, sizeof buf);
        if (n <= 0) return "";
        said_.append(buf, static_cast<size_t>(n));
      }
    }
  }
  // Everything written to the terminal since the last call.
  std::string takeOutput() {
    settle();
    std::string out;
    out.swap(output_);
    return out;
  }
  // Waits for the child to end: its exit status, or 128 + the signal that ended it.
  int exitStatus(int timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      readOutput();
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        readOutput();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      usleep(2000);
    }
  }

 private:
  void readOutput() {
    char buf[4096];
    for (;;) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      output_.append(buf, static_cast<size_t>(n));
    }
  }
  // Output written just before a line from the child may still be on its way.
  void settle() {
    for (;;) {
      struct pollfd p {
        master_, POLLIN, 0
      };
      if (poll(&p, 1, 30) <= 0 || !(p.revents & POLLIN)) return;
      readOutput();
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int toChild_[2] = {-1, -1}, fromChild_[2] = {-1, -1};
  std::string heard_, said_, output_;
  bool reaped_ = false;
};

}  // namespace tolv::testing
