// The computer's search on a fixed position: five tolves in the hand, 24 of the 49 holes filled
// (500 candidates, each with its check for a waiting key), on each kind of host.
//   search_bench none|headless|terminal|window [--out=FILE]
// "terminal" takes the terminal it runs in (scripts/bench starts it in an 80 x 25 tmux pane);
// "window" opens a window on $DISPLAY.
// Prints "search_<host> <µs> us per FindBestPlacement".
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "game/computer.hpp"
#include "game/program.hpp"
#include "hosts/headless/headless_host.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "hosts/window/window_host.hpp"
#include "platform/console.hpp"
#include "platform/pc.hpp"
#include "platform/screen.hpp"
#include "rules/state.hpp"

namespace {

using namespace tolv;
using Clock = std::chrono::steady_clock;

// Round 3 with the PC's seat current; 24 holes filled in a fixed pattern with random tolves.
void SetUpPosition() {
  ResetAllState();
  DetectScreen();
  GameState.Round = 3;
  GameState.PlayerCount = 1;
  GameState.CurrentPlayer = 1;
  Seat(1).Name = "PC";
  Seat(1).IsComputer = true;
  Options.SoundsOn = false;
  std::mt19937 random(1991);
  std::uniform_int_distribution<int> colour(1, 5);
  const auto randomTolv = [&] {
    Tolv t;
    for (uint8_t& arm : t.Arm) arm = static_cast<uint8_t>(colour(random));
    return t;
  };
  int filled = 0;
  for (int hole = 0; hole < 49 && filled < 24; ++hole) {
    const int r = hole / 7 + 1, c = hole % 7 + 1;
    if ((r + c) % 2 == 0 || hole % 5 == 0) {
      GameState.Board[r][c] = randomTolv();
      ++filled;
    }
  }
  for (int slot = 1; slot <= 5; ++slot) GameState.Hand[slot] = randomTolv();
}

double MicrosecondsPerSearch() {
  uint8_t row = 0, col = 0, slot = 0;
  const auto run = [&](int n) {
    const auto hand = GameState.Hand;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
      FindBestPlacement(row, col, slot);
      GameState.Hand = hand;  // the search leaves the winner turned; start each from the same hand
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
  };
  run(2000);  // warm up
  double best = 1e9;
  for (int i = 0; i < 5; ++i) best = std::min(best, run(20000));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "none";
  const char* outPath = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strncmp(argv[i], "--out=", 6) == 0) outPath = argv[i] + 6;
  }
  ResetPc(Adapter::Vga);
  HeadlessHost headless;
  std::unique_ptr<Host> real;  // a terminal or a window
  if (mode == "headless") {
    headless.graceMs = INT64_MAX / 4;  // no script: the run must not end for want of one
    ThePc().host = &headless;
  } else if (mode == "terminal" || mode == "window") {
    std::string error;
    if (mode == "terminal") {
      real = CreateTerminalHost({}, error);
    } else {
      WindowOptions options;
      options.volume = 0;
      real = CreateWindowHost(options, error);
    }
    if (!real) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    ThePc().host = real.get();
  } else if (mode != "none") {
    std::fprintf(stderr, "usage: search_bench none|headless|terminal|window [--out=FILE]\n");
    return 2;
  }
  SetUpPosition();
  PresentScreen();
  const double us = MicrosecondsPerSearch();
  if (real) real->shutdown();
  ThePc().host = nullptr;
  FILE* out = outPath ? std::fopen(outPath, "a") : stdout;
  if (!out) return 1;
  std::fprintf(out, "search_%s %.2f us per FindBestPlacement\n", mode.c_str(), us);
  if (out != stdout) std::fclose(out);
  return 0;
}
