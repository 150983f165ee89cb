// The terminal program's start and memory, measured from outside on a pseudo-terminal:
//   terminal_start_bench [--binary=PATH] [--runs=N] [--seconds=S] [--out=FILE]
//   first_frame_ms   from the start of the process to its first frame on the terminal: the
//                    terminal taken and cleared, nothing drawn yet (the median of N runs)
//   first_title_ms   from the start of the process to the first title frame drawn, the first
//                    thing a player sees (the median of the same runs)
//   peak_rss_demo_*  the most memory the program held (VmHWM) over S seconds of fast demo
//                    games with the sounds off, and with them on (fast mode sounds no tone)
//   peak_rss_tone    the most memory, and the threads, of demo games at normal speed once a
//                    first tone has sounded and SDL's audio is loaded (S seconds after it)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/pty_child.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid = -1;
  int master = -1;
};

// The program on a fresh 80 x 25 pseudo-terminal, in a scratch directory.
Child Start(const std::string& binary, const std::vector<std::string>& args,
            const std::string& dir) {
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), args.begin(), args.end());
  const tolv::test::PtyChild pty = tolv::test::StartOnPty(argv, [&] {
    if (chdir(dir.c_str()) != 0) return false;
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);  // no sound card needed, should a tone sound
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    return true;
  });
  return {pty.pid, pty.master};
}

// Reads what the program writes until `until` (when given) has been seen or ms have passed.
bool Read(Child& c, std::string& seen, const char* until, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  char buf[65536];
  while (Clock::now() < end) {
    pollfd p{c.master, POLLIN, 0};
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (poll(&p, 1, std::max(left, 0)) <= 0) continue;
    ssize_t n = read(c.master, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
    if (until && seen.find(until) != std::string::npos) return true;
  }
  return until == nullptr;
}

// A number from the process's status: "VmHWM:" (kB), "Threads:".
long Status(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + std::strlen(name));
  }
  return -1;
}

long PeakKb(pid_t pid) {
  return Status(pid, "VmHWM:");
}

bool MapsSdl(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream s;
  s << in.rdbuf();
  return s.str().find("libSDL2") != std::string::npos;
}

void Stop(Child& c) {
  kill(c.pid, SIGKILL);
  int status = 0;
  waitpid(c.pid, &status, 0);
  close(c.master);
}

}  // namespace

int main(int argc, char** argv) {
  std::string self = argv[0];
  std::string binary = self.substr(0, self.rfind('/') + 1) + "tolv";
  int runs = 15;
  double seconds = 8;
  const char* outPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--binary=", 9) == 0) binary = argv[i] + 9;
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::atoi(argv[i] + 7);
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);
    if (std::strncmp(argv[i], "--out=", 6) == 0) outPath = argv[i] + 6;
  }
  FILE* out = outPath ? std::fopen(outPath, "a") : stdout;
  if (!out) return 1;
  char dirTemplate[] = "/tmp/tolv-startup-XXXXXX";
  if (!mkdtemp(dirTemplate)) return 1;
  std::string dir = dirTemplate;

  if (char* full = realpath(binary.c_str(), nullptr)) {
    binary = full;  // the child runs in the scratch directory
    std::free(full);
  }
  // The game's first frame is black: the terminal taken and cleared. The first title frame
  // drawn (the first full block of its stripes) follows the title's own 10 ms delay.
  const char* kCleared = "\033[2J";
  const char* kFirstTitle = "\xe2\x96\x88";
  std::vector<double> cleared, titles;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    Child c = Start(binary, {"s"}, dir);
    std::string seen;
    if (Read(c, seen, kCleared, 5000)) {
      cleared.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (Read(c, seen, kFirstTitle, 5000)) {
        titles.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    }
    Stop(c);
  }
  if (cleared.empty() || titles.empty()) {
    std::fprintf(out, "first_frame_ms none: the program showed no title (%s)\n", binary.c_str());
  } else {
    std::sort(cleared.begin(), cleared.end());
    std::sort(titles.begin(), titles.end());
    std::fprintf(out,
                 "first_frame_ms %.1f ms (median of %zu on a pty: the terminal taken and "
                 "cleared, nothing drawn yet)\n",
                 cleared[cleared.size() / 2], cleared.size());
    std::fprintf(out,
                 "first_title_ms %.1f ms (median of %zu on a pty: the first title frame drawn, "
                 "after the title's own 10 ms)\n",
                 titles[titles.size() / 2], titles.size());
  }

  // Fast demo games: with the sounds off for the whole time; with them on up to the first tone.
  for (bool sounds : {false, true}) {
    Child c = Start(binary, {sounds ? "df" : "dfs"}, dir);
    std::string seen;
    long peak = 0;
    Read(c, seen, kCleared, 5000);
    bool sdlAtStart = MapsSdl(c.pid), sdlLater = false;
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      Read(c, seen, nullptr, 20);
      seen.clear();
      if (sounds && !sdlAtStart && MapsSdl(c.pid)) {
        sdlLater = true;  // a tone sounded: what SDL brings is not counted
        break;
      }
      peak = std::max(peak, PeakKb(c.pid));
    }
    Stop(c);
    std::fprintf(out, "peak_rss_demo_%s %.1f MB (VmHWM over %.0f s of fast demo games%s)\n",
                 sounds ? "sounds_on" : "sounds_off", peak / 1024.0, seconds,
                 sdlAtStart ? "; SDL mapped from the start"
                 : sdlLater ? ", up to the first tone"
                            : "");
  }
  // Demo games at normal speed, which sound tones: memory and threads once the first one has
  // loaded SDL's audio, as a player has them.
  {
    Child c = Start(binary, {"d"}, dir);
    std::string seen;
    Read(c, seen, kCleared, 5000);
    bool toned = false;
    const auto giveUp = Clock::now() + std::chrono::seconds(90);
    while (!toned && Clock::now() < giveUp) {
      Read(c, seen, nullptr, 50);
      seen.clear();
      toned = MapsSdl(c.pid);
    }
    long peak = 0, threads = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (toned && Clock::now() < end) {
      Read(c, seen, nullptr, 20);
      seen.clear();
      peak = std::max(peak, PeakKb(c.pid));
      threads = std::max(threads, Status(c.pid, "Threads:"));
    }
    Stop(c);
    if (toned) {
      std::fprintf(out,
                   "peak_rss_tone %.1f MB, %ld threads (VmHWM over %.0f s of demo games from "
                   "the first tone on)\n",
                   peak / 1024.0, threads, seconds);
    } else {
      std::fprintf(out, "peak_rss_tone none: no tone in 90 s of demo games\n");
    }
  }
  if (out != stdout) std::fclose(out);
  std::string rm = "rm -rf '" + dir + "'";
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}
