// Whole fast demo games (switches D and F) on the headless host, as many as one core plays in
// a few seconds of wall time.
//   headless_bench [--seconds=S] [--out=FILE]
// Prints "headless_games <games per second> games/s".
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/program.hpp"
#include "hosts/headless/headless_host.hpp"
#include "platform/console.hpp"
#include "platform/pc.hpp"
#include "platform/screen.hpp"
#include "rules/state.hpp"

int main(int argc, char** argv) {
  using namespace tolv;
  using Clock = std::chrono::steady_clock;
  const char* outPath = nullptr;
  double seconds = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--out=", 6) == 0) outPath = argv[i] + 6;
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);
  }
  // The top-ten file goes into a folder of its own.
  std::string dir = (std::filesystem::temp_directory_path() / "tolv-bench-XXXXXX").string();
  if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) return 1;

  HeadlessHost host;
  ResetPc(Adapter::Vga);
  ThePc().host = &host;
  SetProgramArgs({"D", "F"});
  ResetAllState();
  DetectScreen();

  // Games are counted as they start; the one under way at the end is not counted.
  int started = 0, lastNumber = 0;
  Clock::time_point firstStart{}, lastStart{};
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(seconds));
  long checks = 0;
  host.until(
      [&] {
        if (GameState.GameNumber != lastNumber && GameState.Round == 1) {
          lastNumber = GameState.GameNumber;
          lastStart = Clock::now();
          if (started++ == 0) firstStart = lastStart;
        }
        return ++checks % 256 == 0 && Clock::now() >= end;
      },
      "the end of the measurement");
  host.stop();
  host.stepTimeoutMs = INT64_MAX / 4;
  try {
    RunProgram();
  } catch (const ScenarioStop&) {
  } catch (const ProgramExit&) {
  }
  ThePc().host = nullptr;
  std::filesystem::remove_all(dir);
  const double span = std::chrono::duration<double>(lastStart - firstStart).count();
  const int games = started - 1;
  FILE* out = outPath ? std::fopen(outPath, "a") : stdout;
  if (!out) return 1;
  if (games < 1 || span <= 0) {
    std::fprintf(out, "headless_games (fewer than two games in %.1f s)\n", seconds);
  } else {
    std::fprintf(out, "headless_games %.0f games/s (%d games in %.2f s)\n", games / span, games,
                 span);
  }
  if (out != stdout) std::fclose(out);
  return 0;
}
