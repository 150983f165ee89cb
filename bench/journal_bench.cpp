// The journal of a whole two-player game against the PC (Zub and the PC, three rounds, at the
// game's own pace, played by keys on the headless host), and how long its replay takes on one
// core: the replay a resumed run makes before it goes on.
//   journal_bench [--out=FILE]
// Prints "journal_game_bytes N" and "journal_replay_ms M" (the best of several replays).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/program.hpp"
#include "hosts/journal/journal_host.hpp"
#include "platform/console.hpp"
#include "start/journal_seam.hpp"
#include "support/game_player.hpp"
#include "support/journal_bytes.hpp"

namespace {

using namespace tolv;

using MemorySink = test::JournalBytes;

std::vector<uint8_t> RecordGame() {
  Scenario s{""};
  GamePlayer p{s, GamePlayer::Hands::Keys};
  p.againstPc = true;
  p.start();
  MemorySink sink;
  JournalWriter writer(sink);
  writer.start(JournalStart{});
  JournalHost host(&s, &writer);
  JournalTopTenSeam seam(host);
  InstalledSeam installed(&seam);
  ThePc().host = &host;
  int code = -1;
  try {
    RunProgram();
  } catch (const ScenarioStop&) {
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  host.finish(code, code == 0);
  ThePc().host = &s;
  return code == 0 ? sink.bytes : std::vector<uint8_t>{};
}

// One replay from the program's start to the journal's end; false when it did not match.
bool Replay(const JournalReader& journal) {
  JournalReader reader = journal;
  ThePc().host = nullptr;
  ResetPc(Adapter::Vga);
  ResetAllState();
  SetProgramArgs(reader.start().args);
  JournalHost host(nullptr, nullptr);
  host.replay(&reader, "bench");
  JournalTopTenSeam seam(host);
  InstalledSeam installed(&seam);
  ThePc().host = &host;
  try {
    RunProgram();
  } catch (const HostStop&) {
  } catch (const ProgramExit&) {
  }
  ThePc().host = nullptr;
  return !host.mismatched();
}

}  // namespace

int main(int argc, char** argv) {
  const char* outPath = nullptr;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--out=", 6) == 0) outPath = argv[i] + 6;
  const std::vector<uint8_t> bytes = RecordGame();
  FILE* out = outPath ? std::fopen(outPath, "a") : stdout;
  if (!out) return 1;
  JournalReader reader;
  std::string error;
  if (bytes.empty() || !reader.open(bytes, error)) {
    std::fprintf(out, "journal_game_bytes (the game could not be recorded: %s)\n", error.c_str());
    return 0;
  }
  std::fprintf(out, "journal_game_bytes %zu\n", bytes.size());
  double best = 1e9;
  for (int i = 0; i < 7; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!Replay(reader)) {
      std::fprintf(out, "journal_replay_ms (the replay did not match)\n");
      return 0;
    }
    best = std::min(
        best,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::fprintf(out, "journal_replay_ms %.1f\n", best);
  if (out != stdout) std::fclose(out);
  return 0;
}
