// A program in a tmux pane of its own (a private tmux server per test), with its screen read
// back as text or with colours, keys sent to it, and its exit code and terminal modes after it.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tolv::e2e {

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command; its standard output.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

inline bool HaveTmux() {
  int status = -1;
  Shell("tmux -V >/dev/null 2>&1", &status);
  return status == 0;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The built programs: the game (set by CTest) and the host's test card beside it.
inline std::string GameBinary() {
  const char* b = std::getenv("TOLV_BINARY");
  return b ? b : "";
}
inline std::string TestCardBinary() {
  std::string game = GameBinary();
  size_t slash = game.rfind('/');
  return slash == std::string::npos ? "tolv_test_card"
                                    : game.substr(0, slash + 1) + "tolv_test_card";
}

// A row of the screen holds the text.
inline bool Has(const std::vector<std::string>& screen, const std::string& text) {
  for (const std::string& r : screen)
    if (r.find(text) != std::string::npos) return true;
  return false;
}

// One cell of the pane: its character (one UTF-8 character, all one column wide) and its
// 256-colour numbers (-1 for the terminal's default).
struct PaneCell {
  std::string ch = " ";
  int fg = -1, bg = -1;
};

// The pane as cells, from a capture with escapes (which gives only the changes of colour from
// cell to cell, also across the ends of rows).
inline std::vector<std::vector<PaneCell>> PaneCells(const std::vector<std::string>& rows) {
  std::vector<std::vector<PaneCell>> grid;
  int fg = -1, bg = -1;
  for (const std::string& line : rows) {
    std::vector<PaneCell>& cells = grid.emplace_back();
    for (size_t i = 0; i < line.size();) {
      if (line[i] == '\033' && i + 1 < line.size() && line[i + 1] == '[') {
        size_t end = line.find_first_of("ABCDEFGHJKmsu", i + 2);
        if (end == std::string::npos) break;
        if (line[end] == 'm') {
          std::vector<int> p;
          std::stringstream params(line.substr(i + 2, end - i - 2));
          for (std::string n; std::getline(params, n, ';');)
            p.push_back(n.empty() ? 0 : std::stoi(n));
          if (p.empty()) p.push_back(0);
          for (size_t k = 0; k < p.size(); ++k) {
            if ((p[k] == 38 || p[k] == 48) && k + 2 < p.size() && p[k + 1] == 5) {
              (p[k] == 38 ? fg : bg) = p[k + 2];
              k += 2;
            } else if (p[k] == 0) {
              fg = bg = -1;
            } else if (p[k] == 39) {
              fg = -1;
            } else if (p[k] == 49) {
              bg = -1;
            }
          }
        }
        i = end + 1;
        continue;
      }
      if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80 && !cells.empty())
        cells.back().ch += line[i];
      else
        cells.push_back({std::string(1, line[i]), fg, bg});
      ++i;
    }
  }
  return grid;
}

// How much longer than its nominal time a wait may take: the tests share the machine with other
// work, and a wait ends as soon as what it waits for shows. TOLV_E2E_PATIENCE sets it (4).
inline int Patience() {
  const char* p = std::getenv("TOLV_E2E_PATIENCE");
  const int n = p ? std::atoi(p) : 0;
  return n > 0 ? n : 4;
}

// Whether a process sleeps (waits for input or a time) and has used no processor time since
// the last reading, kept in ticks: a program still drawing, or waiting for a processor on a
// loaded machine, is not idle.
inline bool ProcessIdle(int pid, long& ticks) {
  if (pid <= 0) return true;
  const std::string stat =
      ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return true;  // it has ended
  std::stringstream fields(stat.substr(close + 2));
  std::string state, skip;
  fields >> state;
  for (int i = 0; i < 10; ++i) fields >> skip;  // to utime, the 14th field
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  const long now = utime + stime;
  const bool idle = state == "S" && now == ticks;
  ticks = now;
  return idle;
}

class TmuxPane {
 public:
  // Starts command in a pane of cols x rows with the given TERM. The shell around it records
  // the terminal modes before and after and prints "exit=<code>" when it ends.
  TmuxPane(const std::string& command, int cols = 80, int rows = 25,
           const std::string& term = "tmux-256color") {
    static int count = 0;
    dir_ = "/tmp/tolv-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    socket_ = "tolv-e2e-" + std::to_string(getpid()) + "-" + std::to_string(count);
    Shell("mkdir -p " + dir_);
    // Each pane's runs keep their journals in a state folder of their own: a run another test
    // left unfinished is never offered here.
    std::string script = "stty -g > " + dir_ + "/before; export XDG_STATE_HOME=" + dir_ +
                         "/state; TERM=" + term + " LC_ALL=C.UTF-8 " + command +
                         "; echo exit=$?; stty -g > " + dir_ + "/after; sleep 60";
    Shell(tmux() + " -f /dev/null new-session -d -s e2e -x " + std::to_string(cols) + " -y " +
          std::to_string(rows) + " " + Quote("sh -c " + Quote(script)));
    Shell(tmux() + " set-option -g status off");
  }
  ~TmuxPane() {
    Shell(tmux() + " kill-server 2>/dev/null");
    Shell("rm -rf " + dir_);
  }

  const std::string& dir() const { return dir_; }
  std::string tmux() const { return "tmux -L " + socket_; }

  // The pane's text, row after row (escapes: with its colours as SGR sequences).
  std::vector<std::string> screen(bool escapes = false) const {
    std::string text = Shell(tmux() + " capture-pane -p" + (escapes ? " -e" : "") + " -t e2e");
    std::vector<std::string> rows;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) rows.push_back(line);
    return rows;
  }
  std::string row(int r, bool escapes = false) const {
    std::vector<std::string> rows = screen(escapes);
    return r >= 1 && r <= static_cast<int>(rows.size()) ? rows[r - 1] : "";
  }
  bool shows(const std::string& text) const { return Has(screen(), text); }
  std::string dump() const {
    std::string d;
    for (const std::string& r : screen()) d += "|" + r + "\n";
    return d;
  }
  std::string format(const std::string& f) const {
    std::string v = Shell(tmux() + " display-message -p -t e2e " + Quote(f));
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  }

  void keys(const std::string& names) { Shell(tmux() + " send-keys -t e2e " + names); }
  void literal(const std::string& bytes) { Shell(tmux() + " send-keys -t e2e -l " + Quote(bytes)); }
  // A left (button 0) or right (button 2) click at a 1-based column and row, pressed and
  // released, as a terminal reports it in SGR mode.
  void click(int col, int row, int button = 0) {
    const std::string at =
        std::to_string(button) + ";" + std::to_string(col) + ";" + std::to_string(row);
    literal("\033[<" + at + "M");
    literal("\033[<" + at + "m");
  }
  void resize(int cols, int rows) {
    Shell(tmux() + " resize-window -t e2e -x " + std::to_string(cols) + " -y " +
          std::to_string(rows));
  }

  // Waits up to timeoutMs (times the patience) for the condition.
  static bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 4000) {
    auto end = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(static_cast<int64_t>(timeoutMs) * Patience());
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
  }
  // The screen once it has stopped changing: two captures gapMs apart (and the poll's pause)
  // that agree while the game (when it runs) sleeps and used no processor time between them, or
  // the last one after timeoutMs.
  std::vector<std::string> settled(int gapMs = 0, int timeoutMs = 2000) const {
    const int pid = findPid("tolv");
    long ticks = -1;
    ProcessIdle(pid, ticks);
    std::vector<std::string> last = screen(), now;
    WaitUntil(
        [&] {
          if (gapMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
          const bool idle = ProcessIdle(pid, ticks);
          now = screen();
          const bool same = now == last && idle && ProcessIdle(pid, ticks);
          last = now;
          return same;
        },
        timeoutMs);
    return last;
  }
  bool waitFor(const std::string& text, int timeoutMs = 4000) const {
    return WaitUntil([&] { return shows(text); }, timeoutMs);
  }
  bool rowHas(int r, const std::string& text) const {
    return row(r).find(text) != std::string::npos;
  }
  bool waitRow(int r, const std::string& text, int timeoutMs = 4000) const {
    return WaitUntil([&] { return rowHas(r, text); }, timeoutMs);
  }
  // The program's exit code once it has ended, or -1.
  int exitCode(int timeoutMs = 4000) const {
    int code = -1;
    WaitUntil(
        [&] {
          for (const std::string& r : screen()) {
            size_t at = r.find("exit=");
            if (at != std::string::npos) {
              code = std::atoi(r.c_str() + at + 5);
              return true;
            }
          }
          return false;
        },
        timeoutMs);
    return code;
  }
  // How many bytes typed into the pane wait unread in its terminal's input.
  int typedAhead() const {
    const int fd = open(format("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    int n = -1;
    if (ioctl(fd, FIONREAD, &n) != 0) n = -1;
    close(fd);
    return n;
  }
  // The process of that name below the pane's shells (however many shells and wrappers stand
  // between), once it runs, or 0.
  int pidOf(const std::string& name) const {
    int found = 0;
    WaitUntil([&] { return (found = findPid(name)) > 0; });
    return found;
  }
  // The process of that name below the pane's shell now, or 0.
  int findPid(const std::string& name) const {
    std::vector<std::string> pids{format("#{pane_pid}")};
    while (!pids.empty()) {
      const std::string pid = pids.back();
      pids.pop_back();
      if (ReadFile("/proc/" + pid + "/comm") == name + "\n") return std::atoi(pid.c_str());
      std::stringstream children(ReadFile("/proc/" + pid + "/task/" + pid + "/children"));
      for (std::string c; children >> c;) pids.push_back(c);
    }
    return 0;
  }
  // The terminal modes after the program are those before it.
  bool modesRestored() const {
    WaitUntil([&] { return !ReadFile(dir_ + "/after").empty(); }, 2000);
    std::string before = ReadFile(dir_ + "/before"), after = ReadFile(dir_ + "/after");
    return !before.empty() && before == after;
  }

 private:
  std::string socket_, dir_;
};

// How a test plays from the start to the first turn.
struct FirstTurn {
  std::string name = "Ann";
  // The prompts show the Enter key's arrow as Unicode draws it; a plain locale draws it otherwise,
  // and the prompts are then matched from their words on.
  bool unicode = true;
  int keyBarMs = 4000;                  // how long the names' and the turn's key bars may take
  std::function<void()> check = [] {};  // at each title's key bar, and as the turn begins
};

// The two title screens, the one name against the PC, and the round's prompts, as a player
// answers them, up to the first turn's key bar.
inline void PlayToFirstTurn(TmuxPane& pane, const FirstTurn& how) {
  // The first title screen: the logo box over the stripes; its key bar after two seconds.
  ASSERT_TRUE(pane.waitFor("Zentravox Software presents...", 6000)) << pane.dump();
  ASSERT_TRUE(pane.waitRow(25, "AnyKey-Continue", 6000)) << pane.dump();
  how.check();
  pane.keys("Space");
  // The second: the product letters and the dedication line.
  ASSERT_TRUE(pane.waitFor("Dedicated to everyone", 6000)) << pane.dump();
  ASSERT_FALSE(pane.shows("Zentravox Software presents...")) << pane.dump();
  ASSERT_TRUE(pane.waitRow(25, "AnyKey-Continue", 6000)) << pane.dump();
  how.check();
  pane.keys("Space");
  ASSERT_TRUE(pane.waitFor(" Player Names ")) << pane.dump();
  ASSERT_TRUE(pane.waitRow(25, "F2-Color", how.keyBarMs)) << pane.dump();
  pane.literal(how.name);
  ASSERT_TRUE(pane.waitFor("1:" + how.name)) << pane.dump();
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor(" 2:")) << pane.dump();  // an empty name ends the list
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor("Play against the PC?")) << pane.dump();
  pane.keys("y");
  const std::string press = how.unicode ? "Press \u25c4\u2518 " : "";
  ASSERT_TRUE(pane.waitFor(press + "for " + how.name + "'s turn.")) << pane.dump();
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitFor(press + "to start your round #1")) << pane.dump();
  pane.keys("Enter");
  ASSERT_TRUE(pane.waitRow(25, "PgDn-Turn", how.keyBarMs)) << pane.dump();
  how.check();
}

// Leaves as a player does: Esc, then Yes to the question.
inline void ExitByEscYes(TmuxPane& pane) {
  pane.keys("Escape");
  ASSERT_TRUE(pane.waitFor("Exit Tolv?")) << pane.dump();
  pane.keys("y");
}

}  // namespace tolv::e2e
