// Figures of the terminal host with the emulated PC on top, run inside a terminal (scripts/bench
// starts it in tmux). Each mode writes "name value unit" lines to the --out file:
//   idle        CPU used over 10 s by the game's busy poll for a key with nothing happening
//   delay       1,058 Delay(1) calls with a cell change before each
//   keypressed  KeyPressed with nothing waiting, per call
//   bytes       bytes written to the terminal for a one-cell change (runs its own pseudo-terminals)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "../tests/hosts/terminal_pty.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "platform/console.hpp"
#include "platform/pc.hpp"

namespace {

using namespace tolv;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Text(int row, int col, const char* s, uint8_t attr) {
  uint8_t* v = ThePc().video.data();
  for (int i = 0; s[i]; ++i) {
    v[((row - 1) * 80 + col - 1 + i) * 2] = static_cast<uint8_t>(s[i]);
    v[((row - 1) * 80 + col - 1 + i) * 2 + 1] = attr;
  }
}

// The input loop's poll: keyboard, mouse, clock, over and over.
void Idle(FILE* out, double seconds) {
  Text(12, 30, "waiting for a key", 0x1E);
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  double cpu0 = CpuSeconds();
  auto t0 = Clock::now();
  long polls = 0;
  while (Clock::now() < end) {
    if (KeyPressed()) ReadKey();
    Registers r;
    r.ax = 3;
    CallInterrupt(0x33, r);
    uint16_t h, m, s, hs;
    GetTime(h, m, s, hs);
    ++polls;
  }
  double wall = Seconds(Clock::now() - t0), cpu = CpuSeconds() - cpu0;
  std::fprintf(out, "idle_cpu %.3f %% of a core over %.1f s (%ld polls)\n", 100 * cpu / wall, wall,
               polls);
}

void Delays(FILE* out) {
  auto t0 = Clock::now();
  for (int i = 0; i < 1058; ++i) {
    uint8_t* v = ThePc().video.data();
    int cell = (i * 7) % 2000;
    v[cell * 2] = static_cast<uint8_t>('A' + i % 26);
    v[cell * 2 + 1] = static_cast<uint8_t>(1 + i % 15);
    Delay(1);
  }
  std::fprintf(out, "delay_1058 %.3f s\n", Seconds(Clock::now() - t0));
}

void Keys(FILE* out) {
  constexpr long kCalls = 20'000'000;
  long hits = 0;
  auto t0 = Clock::now();
  for (long i = 0; i < kCalls; ++i) hits += KeyPressed();
  double ns = Seconds(Clock::now() - t0) * 1e9 / kCalls;
  std::fprintf(out, "keypressed %.1f ns per call (%ld keys)\n", ns, hits);
}

// One host on a pseudo-terminal: the bytes of a one-cell change after a full screen.
void Bytes(FILE* out) {
  for (const char* term : {"xterm-256color", "tmux-256color", "screen-256color", "linux"}) {
    testing::PtyRun run(25, 80, term, [](testing::PtyRun& child) {
      std::string error;
      auto host = CreateTerminalHost({}, error);
      if (!host) return child.say("error " + error);
      uint8_t cells[4000];
      for (int i = 0; i < 2000; ++i) cells[2 * i] = 'a' + i % 26, cells[2 * i + 1] = i % 127;
      Frame f;
      f.cells = cells;
      host->present(f);
      child.say("full");
      std::string line;
      child.hear(line);
      cells[2 * 1000] = 'X';
      cells[2 * 1000 + 1] = 0x1A;  // both colours differ from the last cell drawn
      host->present(f);
      child.say("one");
      child.hear(line);
      host->shutdown();
    });
    if (run.next() != "full") continue;
    run.takeOutput();
    run.tell("go");
    run.next();
    size_t bytes = run.takeOutput().size();
    run.tell("go");
    std::fprintf(out, "one_cell_bytes %zu bytes (TERM=%s)\n", bytes, term);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  const char* outPath = nullptr;
  double seconds = 10;
  for (int i = 2; i < argc; ++i) {
    if (std::strncmp(argv[i], "--out=", 6) == 0) outPath = argv[i] + 6;
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);
  }
  FILE* out = outPath ? std::fopen(outPath, "a") : stdout;
  if (!out) return 1;
  if (mode == "bytes") {
    Bytes(out);
    return 0;
  }
  std::string error;
  std::unique_ptr<TerminalHost> host = CreateTerminalHost({}, error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  ResetPc(Adapter::Vga);
  ThePc().host = host.get();
  Text(1, 1, "terminal bench", 0x1F);
  PresentScreen();
  if (mode == "idle") Idle(out, seconds);
  if (mode == "delay") Delays(out);
  if (mode == "keypressed") Keys(out);
  host->shutdown();
  ThePc().host = nullptr;
  if (out != stdout) std::fclose(out);
  return 0;
}
