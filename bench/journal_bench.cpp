// Journals and how long their replays take on one core: the replay a resumed run makes before it
// goes on, headless, from the program's start to the journal's end.
//   journal_bench [--out=FILE] [--journal=FILE ...] [--save=FOLDER]
// The journals: a whole two-player game against the PC (Zub and the PC, three rounds, at the
// game's own pace, played by keys on the headless host); an hour at a human's turn; fast demo
// games until the journal is cut at its bound; a journal made by hand of one clock reading
// repeated as often as the bound holds. --journal adds a file (a real run's) to them.
// --save writes the journals made here to FOLDER/NAME.journal.
// Prints "journal_NAME_bytes N" and "journal_NAME_replay_ms M" (the best of several replays);
// but for the crafted one, "journal_NAME_cast_ms M" and "journal_NAME_cast_bytes N": the cast
// written from the journal (tolv --replay=F --cast=OUT, to a new file).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/program.hpp"
#include "hosts/journal/journal_codec.hpp"
#include "hosts/journal/journal_host.hpp"
#include "platform/console.hpp"
#include "start/journal_files.hpp"
#include "start/journal_run.hpp"
#include "start/journal_seam.hpp"
#include "support/game_player.hpp"
#include "support/journal_bytes.hpp"

namespace {

using namespace tolv;

using MemorySink = test::JournalBytes;

// Runs the program on the scenario with a journal; the journal's bytes (empty when the run did
// not get to its end or its bound).
std::vector<uint8_t> Record(Scenario& s, bool toTheBound) {
  MemorySink sink;
  JournalWriter writer(sink);
  JournalStart start;
  start.args = ProgramArgs();
  writer.start(start);
  if (toTheBound) s.until([&writer] { return writer.cut(); }, "the bound").stop();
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
  if (code >= 0) host.finish(code, code == 0);  // else left unfinished, as if killed
  ThePc().host = &s;
  if (toTheBound) return writer.cut() ? sink.bytes : std::vector<uint8_t>{};
  return code == 0 || s.scriptDone() ? sink.bytes : std::vector<uint8_t>{};
}

std::vector<uint8_t> WholeGame() {
  Scenario s{""};
  GamePlayer p{s, GamePlayer::Hands::Keys};
  p.againstPc = true;
  p.start();
  return Record(s, false);
}

// Two players, no computer: the first one's turn waits an hour.
std::vector<uint8_t> AnHourAtATurn() {
  Scenario s{""};
  s.stepTimeoutMs = 2 * 3600 * 1000;
  s.untilText(25, "AnyKey-Continue").key(' ');
  s.untilText(25, "AnyKey-Continue").key(' ');
  s.untilText(" Player Names ").type("Zub").key(13).type("Ann").key(13).key(13);
  s.untilText("Play against the PC?").type("n");
  s.untilText("turn.").key(13);
  s.wait(3600 * 1000).stop();
  return Record(s, false);
}

// Fast demo games, sounds off, until the journal reaches its bound.
std::vector<uint8_t> DemoToTheBound() {
  Scenario s{"D S F"};
  s.stepTimeoutMs = int64_t{1} << 40;
  return Record(s, true);
}

// A start, one clock reading, then that reading repeated in the longest counts the format has,
// up to the bound.
std::vector<uint8_t> RepeatedClock() {
  MemorySink sink;
  JournalWriter writer(sink);
  writer.start(JournalStart{});
  writer.now(1000);
  while (sink.bytes.size() + 3 < kJournalLimit) {
    sink.bytes.push_back(journal::kNowSame);
    journal::PutVarint(sink.bytes, journal::kMostRepeats);
  }
  return sink.bytes;
}

// One replay from the program's start to the journal's end; false when it did not match.
bool Replay(const JournalReader& journal) {
  JournalReader reader = journal;
  ThePc().host = nullptr;
  ResetPc(static_cast<Adapter>(reader.start().adapter));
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

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

// The journal's best cast into a new file (as tolv --replay=F --cast=OUT writes it) and the
// cast's size.
void MeasureCast(FILE* out, const std::string& name, const JournalReader& journal) {
  char folder[] = "/tmp/tolv-cast-bench-XXXXXX";
  if (!mkdtemp(folder)) return;
  const std::string path = std::string(folder) + "/bench.cast";
  double best = 1e9;
  long long bytes = -1;
  std::string error;
  for (int i = 0; i < 5 && !(best > 5000 && best < 1e9); ++i) {  // slow ones once
    unlink(path.c_str());
    JournalReader reader = journal;
    const auto t0 = std::chrono::steady_clock::now();
    const bool written = WriteCast(reader, "bench", path, 0, error);
    const double ms = Ms(t0);
    if (!written && !error.empty()) break;
    best = std::min(best, ms);
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fseek(f, 0, SEEK_END);
      bytes = std::ftell(f);
      std::fclose(f);
    }
  }
  unlink(path.c_str());
  rmdir(folder);
  if (bytes < 0) {
    std::fprintf(out, "journal_%s_cast_ms (not written: %s)\n", name.c_str(), error.c_str());
    return;
  }
  std::fprintf(out, "journal_%s_cast_ms %.1f\njournal_%s_cast_bytes %lld\n", name.c_str(), best,
               name.c_str(), bytes);
  std::fflush(out);
}

const char* saveTo = nullptr;

// The journal's size and its best replay (reading and checking it included).
void Measure(FILE* out, const std::string& name, const std::vector<uint8_t>& bytes,
             bool cast = true) {
  if (saveTo) {
    if (FILE* f = std::fopen((std::string(saveTo) + "/" + name + ".journal").c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  if (bytes.empty()) {
    std::fprintf(out, "journal_%s_bytes (the run could not be recorded)\n", name.c_str());
    return;
  }
  std::fprintf(out, "journal_%s_bytes %zu\n", name.c_str(), bytes.size());
  double best = 1e9;
  bool matched = true;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    JournalReader reader;
    std::string error;
    if (!reader.open(bytes, error)) {
      std::fprintf(out, "journal_%s_replay_ms (refused: %s)\n", name.c_str(), error.c_str());
      return;
    }
    // A crafted journal does not match the program: it counts as far as it goes.
    matched = Replay(reader);
    best = std::min(best, Ms(t0));
    if (best > 10000) break;  // slow enough to tell at once
  }
  std::fprintf(out, "journal_%s_replay_ms %.1f%s\n", name.c_str(), best,
               matched ? "" : " (up to where it did not match)");
  std::fflush(out);
  if (cast) {
    JournalReader reader;
    std::string error;
    if (reader.open(bytes, error)) MeasureCast(out, name, reader);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* outPath = nullptr;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--out=", 6) == 0) outPath = argv[i] + 6;
    if (std::strncmp(argv[i], "--journal=", 10) == 0) files.emplace_back(argv[i] + 10);
    if (std::strncmp(argv[i], "--save=", 7) == 0) saveTo = argv[i] + 7;
  }
  FILE* out = outPath ? std::fopen(outPath, "a") : stdout;
  if (!out) return 1;
  if (files.empty()) {
    Measure(out, "game", WholeGame());
    Measure(out, "hour_at_a_turn", AnHourAtATurn());
    Measure(out, "demo_to_the_bound", DemoToTheBound());
    Measure(out, "repeated_clock", RepeatedClock(), false);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadJournalFile(files[i], bytes, error)) {
      std::fprintf(out, "journal_file%zu_bytes (%s: %s)\n", i + 1, files[i].c_str(), error.c_str());
      continue;
    }
    Measure(out, "file" + std::to_string(i + 1), bytes);
  }
  if (out != stdout) std::fclose(out);
  return 0;
}
