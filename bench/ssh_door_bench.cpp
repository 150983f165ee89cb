// The game server's SSH door, measured from outside with OpenSSH's client on pseudo-terminals:
//   ssh_door_bench [--binary=PATH] [--runs=N] [--watchers=N] [--seconds=S] [--out=FILE]
//   ssh_first_title_ms    from starting ssh for a room's play token to the room's first title
//                         frame on its terminal (the median of N runs, a new room each)
//   join_first_title_ms   the same with tolv --join on the same machine, for comparison
//   ssh_bytes_ratio       what an SSH watcher's terminal gets, against a local tolv --join
//                         watching the same demo game over the same S seconds; wire_bytes_ratio
//                         the same for the SSH connection's bytes on the wire (through a counting
//                         relay)
//   key_frame_ms_*        a player's key (a turn of the tolv, PgUp) to its frame on his
//                         terminal: median and p99, with no watchers and with N SSH watchers
// The server is the real one (tolv-server, started as tolv --serve starts it), on loopback ports
// of its own, in fast mode; its state folder is a scratch one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.hpp"
#include "support/pty_child.hpp"

namespace {

namespace test = tolv::test;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Child {
  pid_t pid = -1;
  int master = -1;
  std::string seen;  // what it wrote, from the last Clear()
  size_t bytes = 0;
};

Child Start(const std::vector<std::string>& args, const std::string& env = "") {
  Child c;
  const test::PtyChild pty = test::StartOnPty(args, [&] {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    if (!env.empty()) putenv(const_cast<char*>(env.c_str()));
    return true;
  });
  c.pid = pty.pid;
  c.master = pty.master;
  return c;
}

// Reads until the text shows (true) or ms pass (false).
bool ReadUntil(Child& c, const std::string& text, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  char buf[65536];
  while (c.seen.find(text) == std::string::npos) {
    const int left = static_cast<int>(Ms(end - Clock::now()));
    if (left <= 0) return false;
    pollfd p{c.master, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    const ssize_t n = read(c.master, buf, sizeof buf);
    if (n <= 0) return false;
    c.seen.append(buf, static_cast<size_t>(n));
    c.bytes += static_cast<size_t>(n);
    if (c.seen.size() > (1 << 20)) c.seen.erase(0, c.seen.size() - 4096);
  }
  return true;
}

void Stop(Child& c) {
  if (c.pid <= 0) return;
  kill(c.pid, SIGKILL);
  waitpid(c.pid, nullptr, 0);
  close(c.master);
  c.pid = -1;
}

// POST /rooms on the server: the play and watch links.
bool MakeRoom(int port, std::string& play, std::string& watch) {
  const test::MadeRoom made = test::MakeRoom(port);
  play = made.play;
  watch = made.watch;
  return !play.empty() && !watch.empty();
}

std::string TokenOf(const std::string& link) {
  return link.substr(link.find('#') + 1);
}

struct Server {
  pid_t pid = -1;
  int web = 0, ssh = 0;
  std::string dir;
};

Server StartServer(const std::string& binary, const std::string& dir,
                   const std::vector<std::string>& gameArgs) {
  Server s;
  s.dir = dir;
  mkdir(dir.c_str(), 0700);
  s.web = test::FreePort();
  s.ssh = test::FreePort();
  const std::string server = binary.substr(0, binary.rfind('/') + 1) + "tolv-server";
  std::vector<std::string> args = {server,
                                   "--program=" + binary,
                                   "--listen=127.0.0.1:" + std::to_string(s.web),
                                   "--ssh=" + std::to_string(s.ssh),
                                   "--max-per-address=2000",
                                   "--"};
  args.insert(args.end(), gameArgs.begin(), gameArgs.end());
  s.pid = fork();
  if (s.pid == 0) {
    setenv("XDG_STATE_HOME", dir.c_str(), 1);
    if (!freopen((dir + "/server.log").c_str(), "a", stderr)) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  for (int i = 0; i < 200; ++i) {
    std::ifstream log(dir + "/server.log");
    std::string text((std::istreambuf_iterator<char>(log)), {});
    if (text.find("listening for SSH") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return s;
}

void StopServer(Server& s) {
  kill(s.pid, SIGTERM);
  waitpid(s.pid, nullptr, 0);
}

std::vector<std::string> Ssh(const Server& s, const std::string& user, int port = 0) {
  return {"ssh",
          "-F",
          "/dev/null",
          "-o",
          "StrictHostKeyChecking=no",
          "-o",
          "UserKnownHostsFile=/dev/null",
          "-o",
          "LogLevel=ERROR",
          "-o",
          "SendEnv=LANG",
          "-p",
          std::to_string(port ? port : s.ssh),
          user + "@127.0.0.1"};
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double P99(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

// A relay on a port of its own to the SSH port, counting the bytes from the server.
struct CountingRelay {
  int port = 0, listener = -1;
  std::atomic<size_t> bytes{0};
  std::atomic<bool> stop{false};
  std::thread thread;
  void Start(int to) {
    listener = test::BindLoopback(port);
    listen(listener, 1);
    thread = std::thread([this, to] {
      const int client = accept(listener, nullptr, nullptr);
      const int server = test::ConnectLoopback(to);
      char buf[65536];
      while (!stop) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(p, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
          if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
          const ssize_t got = read(p[i].fd, buf, sizeof buf);
          if (got <= 0) return;
          if (i == 1) bytes += static_cast<size_t>(got);
          (void)!write(i == 0 ? server : client, buf, static_cast<size_t>(got));
        }
      }
      close(client);
      close(server);
    });
  }
  void Stop() {
    stop = true;
    if (thread.joinable()) thread.join();
    close(listener);
  }
};

// Reads every watcher's terminal so that none of them stalls, until stopped.
struct Drain {
  std::vector<Child>* watchers = nullptr;
  std::atomic<bool> stop{false};
  std::thread thread;
  void Start(std::vector<Child>& w) {
    watchers = &w;
    thread = std::thread([this] {
      char buf[65536];
      std::vector<pollfd> p;
      while (!stop) {
        p.clear();
        for (const Child& c : *watchers) p.push_back({c.master, POLLIN, 0});
        if (poll(p.data(), p.size(), 100) <= 0) continue;
        for (size_t i = 0; i < p.size(); ++i)
          if (p[i].revents & POLLIN)
            (*watchers)[i].bytes += std::max<ssize_t>(0, read(p[i].fd, buf, sizeof buf));
      }
    });
  }
  void Stop() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string binary, out, only;  // only: title, bytes or keys
  int runs = 10, watchers = 200, seconds = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.starts_with("--binary=")) binary = a.substr(9);
    if (a.starts_with("--runs=")) runs = std::atoi(a.c_str() + 7);
    if (a.starts_with("--watchers=")) watchers = std::atoi(a.c_str() + 11);
    if (a.starts_with("--seconds=")) seconds = std::atoi(a.c_str() + 10);
    if (a.starts_with("--out=")) out = a.substr(6);
    if (a.starts_with("--only=")) only = a.substr(7);
  }
  if (binary.empty()) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    binary = std::string(self, n > 0 ? static_cast<size_t>(n) : 0);
    binary = binary.substr(0, binary.rfind('/') + 1) + "tolv";
  }
  signal(SIGPIPE, SIG_IGN);
  char scratch[] = "/tmp/tolv-ssh-bench-XXXXXX";
  if (!mkdtemp(scratch)) return 1;
  std::vector<std::string> figures;
  const auto figure = [&](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    figures.push_back(line);
  };
  char text[256];

  // Start to the first title frame: over SSH, and with the terminal client itself.
  if (only.empty() || only == "title") {
    Server s = StartServer(binary, std::string(scratch) + "/a", {"f"});
    std::vector<double> viaSsh, viaJoin;
    for (int i = 0; i < runs; ++i) {
      std::string play, watch;
      if (!MakeRoom(s.web, play, watch)) break;
      auto t0 = Clock::now();
      Child c = Start(Ssh(s, TokenOf(play).substr(5)));
      if (ReadUntil(c, "presents...", 10000)) viaSsh.push_back(Ms(Clock::now() - t0));
      Stop(c);
      if (!MakeRoom(s.web, play, watch)) break;
      t0 = Clock::now();
      Child j = Start({binary, "--join=" + play});
      if (ReadUntil(j, "presents...", 10000)) viaJoin.push_back(Ms(Clock::now() - t0));
      Stop(j);
    }
    std::snprintf(text, sizeof text, "ssh_first_title_ms %.1f ms, median of %zu", Median(viaSsh),
                  viaSsh.size());
    figure(text);
    std::snprintf(text, sizeof text, "join_first_title_ms %.1f ms, median of %zu", Median(viaJoin),
                  viaJoin.size());
    figure(text);
    StopServer(s);
  }

  // The same demo game watched over SSH and by the terminal client on this machine.
  if (only.empty() || only == "bytes") {
    Server s = StartServer(binary, std::string(scratch) + "/b", {"d", "f"});
    std::string play, watch;
    if (MakeRoom(s.web, play, watch)) {
      CountingRelay relay;
      relay.Start(s.ssh);
      Child viaSsh = Start(Ssh(s, TokenOf(watch), relay.port));
      Child local = Start({binary, "--join=" + watch});
      ReadUntil(viaSsh, "\033[", 10000);
      ReadUntil(local, "\033[", 10000);
      const size_t wire0 = relay.bytes, ssh0 = viaSsh.bytes, local0 = local.bytes;
      const auto end = Clock::now() + std::chrono::seconds(seconds);
      while (Clock::now() < end) {
        ReadUntil(viaSsh, "\x01\x02never", 5);
        ReadUntil(local, "\x01\x02never", 5);
      }
      const double l = static_cast<double>(local.bytes - local0);
      std::snprintf(text, sizeof text,
                    "ssh_bytes_ratio %.3f (ssh terminal %zu bytes, local %zu bytes over %d s of "
                    "demo games)",
                    static_cast<double>(viaSsh.bytes - ssh0) / l, viaSsh.bytes - ssh0,
                    local.bytes - local0, seconds);
      figure(text);
      std::snprintf(text, sizeof text, "wire_bytes_ratio %.3f (%zu bytes on the wire)",
                    static_cast<double>(relay.bytes - wire0) / l, relay.bytes - wire0);
      figure(text);
      Stop(viaSsh);
      Stop(local);
      relay.Stop();
    }
    StopServer(s);
  }

  // A player's key to frame, without watchers and with N SSH watchers of his room.
  if (only.empty() || only == "keys") {
    Server s = StartServer(binary, std::string(scratch) + "/c", {"f"});
    std::string play, watch;
    if (MakeRoom(s.web, play, watch)) {
      Child ann = Start({binary, "--join=" + play});
      const auto keyUntil = [&](const char* key, const std::string& what) {
        for (int i = 0; i < 100; ++i) {
          ann.seen.clear();
          (void)!write(ann.master, key, std::strlen(key));
          if (ReadUntil(ann, what, 300)) return true;
        }
        return false;
      };
      // The titles, one name, no PC, and the prompts, up to the first turn.
      bool ok = keyUntil(" ", "Player Names");
      std::fprintf(stderr, "names entry: %d\n", ok);
      if (ok) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)!write(ann.master, "\b\b\b\bAnn\r", 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ok = keyUntil("\r", "against the PC?");
        std::fprintf(stderr, "against the PC: %d\n", ok);
        ann.seen.clear();
        (void)!write(ann.master, "n", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ok = ok && keyUntil("\r", "PgDn");
        std::fprintf(stderr, "a turn: %d\n", ok);
      }
      const auto measure = [&](const char* name, int n) {
        std::vector<double> times;
        for (int i = 0; i < n; ++i) {
          char drain[65536];
          while (read(ann.master, drain, sizeof drain) > 0) {
          }
          ann.seen.clear();
          const auto t0 = Clock::now();
          (void)!write(ann.master, "\033[5~", 4);  // PgUp turns the tolv
          if (ReadUntil(ann, "\033[", 2000)) times.push_back(Ms(Clock::now() - t0));
          std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        std::snprintf(text, sizeof text, "key_frame_ms_%s median %.2f ms, p99 %.2f ms, %zu keys",
                      name, Median(times), P99(times), times.size());
        figure(text);
      };
      if (ok) {
        measure("alone", 200);
        std::vector<Child> all;
        for (int i = 0; i < watchers; ++i) {
          all.push_back(Start(Ssh(s, TokenOf(watch))));
          if (i % 20 == 19) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        Drain drain;
        drain.Start(all);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        size_t watching = 0;
        for (const Child& c : all) watching += c.bytes > 1000;
        measure(("with_" + std::to_string(watching) + "_ssh_watchers").c_str(), 200);
        drain.Stop();
        for (Child& c : all) Stop(c);
      } else {
        figure("key_frame_ms not measured: the player never reached a turn");
      }
      Stop(ann);
    }
    StopServer(s);
  }

  if (!out.empty()) {
    std::ofstream f(out, std::ios::app);
    for (const std::string& line : figures) f << line << "\n";
  }
  std::string rm = std::string("rm -rf ") + scratch;
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}
