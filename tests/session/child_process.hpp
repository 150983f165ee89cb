// Runs a piece of the program in a child process of its own: for what only shows with several
// processes, a user without root's rights, or a call that might hang (it is killed after a
// time-out). The child's deferred stderr lines and its exit code come back to the test.
#pragma once
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.hpp"

namespace tolv::testing {

struct ChildResult {
  bool timedOut = false;
  int exitCode = -1;                  // the ProgramExit code, or 0 when the code returned
  std::vector<std::string> messages;  // the deferred stderr lines, in order
};

// Starts `code` in a child; `Finish` waits for it. With unprivileged set, a child of root runs as
// the user "nobody", so that file permissions count.
class Child {
 public:
  explicit Child(const std::function<void()>& code, bool unprivileged = false) {
    if (pipe(pipe_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipe_[0]);
      int exitCode = 0;
      TakeDeferredMessages();
      if (unprivileged && geteuid() == 0 &&
          (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
        _exit(125);
      }
      try {
        code();
      } catch (const ProgramExit& e) {
        exitCode = e.code;
      }
      std::string out;
      for (const std::string& m : TakeDeferredMessages()) out += m + "\n";
      for (size_t done = 0; done < out.size();) {
        const ssize_t n = write(pipe_[1], out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      _exit(exitCode);
    }
    close(pipe_[1]);
    pipe_[1] = -1;
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (pipe_[0] >= 0) close(pipe_[0]);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  ChildResult Finish(int timeoutMs = 10000) {
    ChildResult r;
    if (pid_ <= 0) return r;
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      pollfd p{pipe_[0], POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
        r.timedOut = true;
        kill(pid_, SIGKILL);
        break;
      }
      char buf[512];
      const ssize_t n = read(pipe_[0], buf, sizeof buf);
      if (n <= 0) break;  // the child has finished
      out.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    if (!r.timedOut && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) {
      r.messages.push_back(out.substr(at, nl - at));
    }
    return r;
  }

 private:
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool reaped_ = false;
};

inline ChildResult RunInChild(const std::function<void()>& code, bool unprivileged = false,
                              int timeoutMs = 10000) {
  Child child(code, unprivileged);
  return child.Finish(timeoutMs);
}

}  // namespace tolv::testing
