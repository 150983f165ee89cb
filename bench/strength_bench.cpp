// The computer's levels on the same seeded deals: one seat, three rounds a game, each turn played
// as the game's turn plays it in fast mode (the hand dealt, ComputerMove at each step, the
// placement scored, the emptied slot dealt again), so every level meets the same tolves in the
// same order.
//   strength_bench [--games=N] [--jobs=N] [--levels=normal,medium,hard] [--out=FILE]
// Prints, per level: the mean game total with its 95 % interval, the gain over the first level
// on the same games (paired), the share of turns that filled the board, and the time of a
// computer move that searches (ms of the thread's processor time: median, p99, max).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "game/computer.hpp"
#include "game/computer_levels.hpp"
#include "game/program.hpp"
#include "platform/console.hpp"
#include "platform/pc.hpp"
#include "platform/screen.hpp"
#include "platform/write_all.hpp"
#include "rules/pieces.hpp"
#include "rules/scoring.hpp"
#include "rules/state.hpp"
#include "support/seeded_game.hpp"

namespace {

using namespace tolv;

// The move's own processor time, so that another program taking the core meanwhile is not
// counted as the search's.
double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

using GameResult = test::SeededGameResult;

GameResult PlayGame(uint32_t seed, ComputerLevel level, std::vector<float>& moveMs,
                    std::vector<float>& moveWork) {
  return test::PlaySeededGame(seed, level, [&](const auto& step, const uint8_t& placed) {
    const double t0 = ThreadMs();
    step();
    if (placed > 0) {
      moveMs.push_back(static_cast<float>(ThreadMs() - t0));
      moveWork.push_back(static_cast<float>(LastLevelSearchWork()));
    }
  });
}

bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

struct LevelFigures {
  std::vector<GameResult> games;
  std::vector<float> moveMs, moveWork;
};

// One worker: games job, job + jobs, ...; its results go down the pipe once all are played (a
// pipe written while playing would hold a worker up until the parent reads it), per level the
// (game index, total, filled) records, an end record with the count of moves, then the moves'
// times and work.
void Worker(int fd, int games, int job, int jobs, const std::vector<ComputerLevel>& levels) {
  ResetAllState();
  DetectScreen();
  std::vector<char> out;
  const auto put = [&](const void* data, size_t size) {
    out.insert(out.end(), static_cast<const char*>(data), static_cast<const char*>(data) + size);
  };
  for (ComputerLevel level : levels) {
    std::vector<float> moveMs, moveWork;
    // One game first, not counted: the level's tables are made at its first search.
    PlayGame(0, level, moveMs, moveWork);
    moveMs.clear();
    moveWork.clear();
    for (int g = job; g < games; g += jobs) {
      const GameResult r = PlayGame(static_cast<uint32_t>(g + 1), level, moveMs, moveWork);
      const int32_t record[3] = {g, r.total, r.filled};
      put(record, sizeof record);
    }
    const int32_t end[3] = {-1, static_cast<int32_t>(moveMs.size()), 0};
    put(end, sizeof end);
    put(moveMs.data(), moveMs.size() * sizeof(float));
    put(moveWork.data(), moveWork.size() * sizeof(float));
  }
  WriteAll(fd, out.data(), out.size());
}

// The hard level where its work is greatest: round 3, one tolv on the board, five tolves that
// differ in every turn, so that nearly every placement is a zero and none stands out. Returns
// the slowest of a few runs, in ms, and the placements judged.
double WorstHardMove(int64_t& work) {
  ResetAllState();
  DetectScreen();
  GameState.Round = 3;
  GameState.PlayerCount = 1;
  GameState.CurrentPlayer = 1;
  Seat(1).IsComputer = true;
  PlayLevel = ComputerLevel::Hard;
  GameState.Board[4][4].Arm = {1, 2, 3, 4};
  const std::array<std::array<uint8_t, 4>, 5> hand{
      {{1, 2, 3, 5}, {2, 4, 1, 5}, {3, 1, 5, 4}, {5, 3, 2, 1}, {4, 5, 1, 3}}};
  double slowest = 0;
  for (int i = 0; i < 6; ++i) {  // the first makes the level's tables, and is not counted
    for (int s = 0; s < 5; ++s) GameState.Hand[s + 1].Arm = hand[s];
    uint8_t row, col, slot;
    const double t0 = ThreadMs();
    FindBestPlacement(row, col, slot);
    if (i > 0) slowest = std::max(slowest, ThreadMs() - t0);
  }
  work = LastLevelSearchWork();
  return slowest;
}

float Quantile(std::vector<float>& v, double q) {
  if (v.empty()) return 0;
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  int games = 2000, jobs = 4;
  std::string levelList = "normal,medium,hard";
  const char* outPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--games=", 8) == 0) games = std::max(1, std::atoi(argv[i] + 8));
    if (std::strncmp(argv[i], "--jobs=", 7) == 0) jobs = std::max(1, std::atoi(argv[i] + 7));
    if (std::strncmp(argv[i], "--levels=", 9) == 0) levelList = argv[i] + 9;
    if (std::strncmp(argv[i], "--out=", 6) == 0) outPath = argv[i] + 6;
  }
  std::vector<ComputerLevel> levels;
  for (size_t start = 0; start <= levelList.size();) {
    size_t comma = levelList.find(',', start);
    if (comma == std::string::npos) comma = levelList.size();
    ComputerLevel level;
    if (!ParseComputerLevel(levelList.substr(start, comma - start), level)) {
      std::fprintf(stderr, "strength_bench: unknown level in '%s'\n", levelList.c_str());
      return 2;
    }
    levels.push_back(level);
    start = comma + 1;
  }

  std::vector<int> fds;
  std::vector<pid_t> pids;
  for (int job = 0; job < jobs; ++job) {
    int p[2];
    if (pipe(p) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      Worker(p[1], games, job, jobs, levels);
      close(p[1]);
      _exit(0);
    }
    close(p[1]);
    fds.push_back(p[0]);
    pids.push_back(pid);
  }
  std::vector<LevelFigures> figures(levels.size());
  for (auto& f : figures) f.games.resize(static_cast<size_t>(games));
  for (int fd : fds) {
    for (auto& f : figures) {
      int32_t record[3];
      while (ReadAll(fd, record, sizeof record) && record[0] >= 0)
        f.games[static_cast<size_t>(record[0])] = {record[1], record[2]};
      std::vector<float> ms(static_cast<size_t>(record[1]));
      std::vector<float> work(ms.size());
      if (!ReadAll(fd, ms.data(), ms.size() * sizeof(float))) return 1;
      if (!ReadAll(fd, work.data(), work.size() * sizeof(float))) return 1;
      f.moveMs.insert(f.moveMs.end(), ms.begin(), ms.end());
      f.moveWork.insert(f.moveWork.end(), work.begin(), work.end());
    }
    close(fd);
  }
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);

  FILE* out = outPath ? std::fopen(outPath, "a") : nullptr;
  std::printf("%d games, one seat, three rounds each, seeds 1..%d\n", games, games);
  std::printf(
      "| Level | Mean total (95 %%) | Gain over %s (95 %%) | Board filled | ms a move: median / "
      "p99 / max |\n",
      ComputerLevelName(levels[0]));
  std::printf("|---|---|---|---|---|\n");
  const double n = games;
  for (size_t l = 0; l < levels.size(); ++l) {
    const auto& g = figures[l].games;
    const auto& base = figures[0].games;
    double sum = 0, sum2 = 0, dsum = 0, dsum2 = 0, baseSum = 0, filled = 0;
    for (size_t i = 0; i < g.size(); ++i) {
      sum += g[i].total;
      sum2 += double(g[i].total) * g[i].total;
      const double d = g[i].total - base[i].total;
      dsum += d;
      dsum2 += d * d;
      baseSum += base[i].total;
      filled += g[i].filled;
    }
    const double mean = sum / n, sd = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
    const double dmean = dsum / n, dsd = std::sqrt(std::max(0.0, dsum2 / n - dmean * dmean));
    const double baseMean = baseSum / n;
    auto& ms = figures[l].moveMs;
    auto& work = figures[l].moveWork;
    const float max = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    const float workMax = work.empty() ? 0 : *std::max_element(work.begin(), work.end());
    // The moves that judged the most, for the time a placement judged takes in a long search
    // (before the quantiles reorder the lists).
    double longMs = 0, longWork = 0;
    for (size_t i = 0; i < work.size(); ++i)
      if (work[i] >= workMax / 4) {
        longMs += ms[i];
        longWork += work[i];
      }
    const float median = Quantile(ms, 0.5), p99 = Quantile(ms, 0.99);
    const float workMedian = Quantile(work, 0.5);
    char line[400];
    std::snprintf(line, sizeof line,
                  "| %s | %.0f ± %.0f | %+.1f %% ± %.1f %% | %.1f %% | %.4f / %.3f / %.2f |",
                  ComputerLevelName(levels[l]), mean, 1.96 * sd / std::sqrt(n),
                  100 * dmean / baseMean, 100 * 1.96 * dsd / std::sqrt(n) / baseMean,
                  100 * filled / (3 * n), median, p99, max);
    std::printf("%s\n", line);
    if (workMax > 0) {
      std::printf(
          "  %s: placements judged a move, median %.0f, max %.0f; %.1f ns each in the "
          "moves that judged over a quarter of the max\n",
          ComputerLevelName(levels[l]), workMedian, workMax, 1e6 * longMs / longWork);
    }
    if (out)
      std::fprintf(out, "strength_%s %.0f mean total; %s\n", ComputerLevelName(levels[l]), mean,
                   line);
  }
  for (ComputerLevel level : levels) {
    if (level != ComputerLevel::Hard) continue;
    int64_t work = 0;
    const double ms = WorstHardMove(work);
    std::printf(
        "hard, the most work by construction (round 3, one tolv placed, five unlike "
        "tolves): %lld placements judged, %.1f ms\n",
        static_cast<long long>(work), ms);
    if (out)
      std::fprintf(out, "strength_hard_worst_ms %.1f ms for %lld placements judged\n", ms,
                   static_cast<long long>(work));
  }
  if (out) std::fclose(out);
  return 0;
}
