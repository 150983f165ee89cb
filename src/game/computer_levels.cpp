#include "game/computer_levels.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "rules/pieces.hpp"
#include "rules/scoring.hpp"

namespace tolv {

namespace {

// The evaluation, in thousandths of a point so that a share of tolves times points stays an
// integer: every decision is made on whole numbers and comes out the same on every machine.
constexpr int32_t kPoint = 1000;

// The promise of an empty hole: the points it would give filled now (by its filled neighbours),
// times the share of the round's random tolves that fit it in some turn, times a weight in
// thousandths by the number of filled neighbours. A hole stays open for many deals, so one
// deal's share undervalues the holes that few tolves fit: the weights grow with the
// neighbours. The medium level, which looks no further than its move, needs them steeper than
// the hard one, whose look at the next move sees part of that itself. Both rows were chosen by
// playing the levels on the same seeded deals (bench/strength_bench.cpp).
constexpr std::array<std::array<int32_t, 5>, 3> kPromiseWeight{{
    {0, 0, 0, 0, 0},              // normal: not used
    {0, 1000, 2000, 4000, 8000},  // medium
    {0, 1000, 1300, 2000, 2600},  // hard
}};
// An empty hole with no filled neighbour promises no points, but it takes a zero that keeps the
// turn going, and it can become any of the holes above.
constexpr int32_t kOpenHolePromise = 150;

// The hard level judges its placements again, best first by the promise, each by the mean over
// every refill of the emptied slot of the best next move, until this many placements have been
// judged in all (about 25 ms on one core of a server of the 2020s; the median move judges
// some 108,000, the most seen in 2,000 games 2,150,000).
// A count of work, never of time, so that every machine makes the same choice.
constexpr int64_t kHardWork = 4'000'000;
// A candidate's survey of the board after it costs about this many placements judged.
constexpr int32_t kSurveyWork = 200;

// The board framed by walls: hole (r, c) is cell r * 9 + c. Arms 1..4 (here 0..3) point up,
// right, down, left; the neighbour's arm facing back is (d + 2) % 4.
constexpr int kSide = 9;
constexpr int kCells = kSide * kSide;
constexpr std::array<int, 4> kStep{-kSide, 1, kSide, -1};
// The arms facing a hole, 0 where none, as one base-6 number.
constexpr std::array<int, 4> kDigit{216, 36, 6, 1};
constexpr int kPatterns = 1296;

using Arms = std::array<uint8_t, 4>;

Arms Turned(const Arms& a, int turns) {
  // A quarter turn clockwise moves each arm to the next one.
  Arms t{};
  for (int d = 0; d < 4; ++d) t[(d + turns) % 4] = a[d];
  return t;
}

// The tables of a round: the promise of every facing pattern, and the refills (every tolv the
// round deals, one of each set of turns of one another, with how many tolves it stands for).
struct RoundTables {
  int colours = 0, tolves = 0;
  std::array<int32_t, kPatterns> promise{};
  std::vector<std::pair<Arms, int32_t>> refills;
};

RoundTables MakeTables(ComputerLevel level, uint8_t round) {
  RoundTables t;
  const int n = ColoursPerRound[round];
  t.colours = n;
  t.tolves = n * n * n * n;
  std::vector<Arms> all;
  for (int i = 0; i < t.tolves; ++i)
    all.push_back(Arms{static_cast<uint8_t>(i / (n * n * n) + 1),
                       static_cast<uint8_t>(i / (n * n) % n + 1),
                       static_cast<uint8_t>(i / n % n + 1), static_cast<uint8_t>(i % n + 1)});
  for (const Arms& a : all) {
    bool first = true;  // the set's representative is its smallest member
    for (int k = 1; k < 4; ++k) first = first && !(Turned(a, k) < a);
    if (!first) continue;
    int32_t count = 0;
    for (const Arms& b : all)
      for (int k = 0; k < 4; ++k)
        if (Turned(a, k) == b) {
          ++count;
          break;
        }
    t.refills.push_back({a, count});
  }
  for (int p = 0; p < kPatterns; ++p) {
    const Arms facing{static_cast<uint8_t>(p / 216), static_cast<uint8_t>(p / 36 % 6),
                      static_cast<uint8_t>(p / 6 % 6), static_cast<uint8_t>(p % 6)};
    int filled = 0;
    bool inRound = true;
    for (uint8_t f : facing) {
      filled += f != 0;
      inRound = inRound && f <= n;
    }
    if (!inRound) continue;
    if (filled == 0) {
      t.promise[p] = kOpenHolePromise;
      continue;
    }
    int32_t fit = 0;
    for (const Arms& a : all) {
      for (int k = 0; k < 4; ++k) {
        const Arms b = Turned(a, k);
        bool ok = true;
        for (int d = 0; d < 4; ++d) ok = ok && (facing[d] == 0 || facing[d] == b[d]);
        if (ok) {
          ++fit;
          break;
        }
      }
    }
    t.promise[p] = static_cast<int32_t>(int64_t{kPoint} * PointTable[round][filled] *
                                        kPromiseWeight[static_cast<int>(level)][filled] / 1000 *
                                        fit / t.tolves);
  }
  return t;
}

// Made at the first search of a level, for its three rounds.
const RoundTables& Tables(ComputerLevel level, uint8_t round) {
  static const std::array<RoundTables, 4> medium{
      RoundTables{}, MakeTables(ComputerLevel::Medium, 1), MakeTables(ComputerLevel::Medium, 2),
      MakeTables(ComputerLevel::Medium, 3)};
  if (level == ComputerLevel::Medium) return medium[round];
  static const std::array<RoundTables, 4> hard{RoundTables{}, MakeTables(ComputerLevel::Hard, 1),
                                               MakeTables(ComputerLevel::Hard, 2),
                                               MakeTables(ComputerLevel::Hard, 3)};
  return hard[round];
}

// A board in the search's terms, with what the evaluation needs of each empty hole: its facing
// pattern, the promise it gives up when filled, and for each arm the change in promise of the
// empty neighbour that arm points at, by the arm's colour.
struct Position {
  std::array<Arms, kCells> cell{};
  std::array<bool, kCells> wall{};
  std::array<uint8_t, 49> holes{};
  int holeCount = 0;
  std::array<Arms, kCells> facing{};
  std::array<int32_t, kCells> loss{};
  std::array<std::array<std::array<int32_t, 6>, 4>, kCells> gain{};
  // The most a tolv could be worth in each hole, and the holes by that, most first: a search
  // for the best value stops at the first hole that cannot beat what it has.
  std::array<int32_t, kCells> bound{};
  std::array<uint8_t, 49> byBound{};
  int32_t totalPromise = 0;
};

int PatternOf(const Arms& facing) {
  int p = 0;
  for (int d = 0; d < 4; ++d) p += facing[d] * kDigit[d];
  return p;
}

void Survey(Position& pos, const RoundTables& tables, uint8_t round) {
  pos.holeCount = 0;
  pos.totalPromise = 0;
  for (int r = 1; r <= 7; ++r)
    for (int c = 1; c <= 7; ++c) {
      const int i = r * kSide + c;
      if (pos.cell[i][0] != 0) continue;
      pos.holes[pos.holeCount++] = static_cast<uint8_t>(i);
      for (int d = 0; d < 4; ++d) pos.facing[i][d] = pos.cell[i + kStep[d]][(d + 2) % 4];
    }
  for (int h = 0; h < pos.holeCount; ++h) {
    const int i = pos.holes[h];
    const int32_t mine = tables.promise[PatternOf(pos.facing[i])];
    pos.loss[i] = mine;
    pos.totalPromise += mine;
    for (int d = 0; d < 4; ++d) {
      const int n = i + kStep[d];
      auto& g = pos.gain[i][d];
      g.fill(0);
      if (pos.wall[n] || pos.cell[n][0] != 0) continue;
      const int base = PatternOf(pos.facing[n]);
      const int32_t was = tables.promise[base];
      // The arm pointing at n is the one n sees from the opposite side.
      for (int x = 1; x <= tables.colours; ++x)
        g[x] = tables.promise[base + x * kDigit[(d + 2) % 4]] - was;
    }
  }
  const int32_t bonus = pos.holeCount == 1 ? BoardFilledBonus[round] : 0;
  for (int h = 0; h < pos.holeCount; ++h) {
    const int i = pos.holes[h];
    int filled = 0;
    int32_t b = -pos.loss[i];
    for (int d = 0; d < 4; ++d) {
      filled += pos.facing[i][d] != 0;
      const auto& g = pos.gain[i][d];
      b += *std::max_element(g.begin() + 1, g.begin() + 1 + tables.colours);
    }
    pos.bound[i] = b + kPoint * (PointTable[round][filled] + bonus);
  }
  pos.byBound = pos.holes;
  std::sort(pos.byBound.begin(), pos.byBound.begin() + pos.holeCount, [&](uint8_t a, uint8_t b) {
    return pos.bound[a] != pos.bound[b] ? pos.bound[a] > pos.bound[b] : a < b;
  });
}

constexpr int32_t kIllegal = INT32_MIN;

// The value of a tolv turned as `a` in the empty hole i: its points and the change in promise,
// or kIllegal when an arm touches another colour.
int32_t Value(const Position& pos, uint8_t round, int i, const Arms& a) {
  const Arms& f = pos.facing[i];
  int m = 0;
  for (int d = 0; d < 4; ++d) {
    if (f[d] == 0) continue;
    if (f[d] != a[d]) return kIllegal;
    ++m;
  }
  int32_t points = PointTable[round][m];
  if (pos.holeCount == 1) points += BoardFilledBonus[round];
  const auto& g = pos.gain[i];
  return kPoint * points - pos.loss[i] + g[0][a[0]] + g[1][a[1]] + g[2][a[2]] + g[3][a[3]];
}

// Counts the placements judged and calls the poll at the first and then at every
// kPollEvaluations of them, so that even a short search reads a waiting key.
struct Work {
  void (*poll)() = nullptr;
  int32_t sincePoll = kPollEvaluations - 1;
  int64_t done = 0;
  void add(int32_t n) {
    done += n;
    sincePoll += n;
    while (sincePoll >= kPollEvaluations) {
      sincePoll -= kPollEvaluations;
      if (poll) poll();
    }
  }
};

// The best value of a tolv anywhere in the position in any turn, or floor when none is better
// (kIllegal: it fits nowhere).
int32_t BestValue(const Position& pos, uint8_t round, const Arms& tolv, int32_t floor, Work& work) {
  std::array<Arms, 4> turns;
  for (int k = 0; k < 4; ++k) turns[k] = Turned(tolv, k);
  int32_t best = floor;
  int h = 0;
  for (; h < pos.holeCount; ++h) {
    const int i = pos.byBound[h];
    if (pos.bound[i] <= best) break;
    for (const Arms& a : turns) best = std::max(best, Value(pos, round, i, a));
  }
  work.add(h * 4);
  return best;
}

struct Candidate {
  int32_t value;
  int order;  // in the game's search order: slot, row, column, turns
  uint8_t slot, hole, turns;
};

Arms ArmsOf(const Tolv& t) {
  return t.Arm;
}

int64_t lastWork = 0;

}  // namespace

int64_t LastLevelSearchWork() {
  return lastWork;
}

void FindLevelPlacement(ComputerLevel level, uint8_t& row, uint8_t& col, uint8_t& slot,
                        void (*poll)()) {
  const uint8_t round = GameState.Round;
  const RoundTables& tables = Tables(level, round);
  const uint8_t handSize = HandSize[round];
  Work work{poll};

  Position pos;
  for (int i = 0; i < kCells; ++i) {
    const int r = i / kSide, c = i % kSide;
    pos.wall[i] = r < 1 || r > 7 || c < 1 || c > 7;
    if (!pos.wall[i]) pos.cell[i] = ArmsOf(GameState.Board[r][c]);
  }
  Survey(pos, tables, round);

  std::vector<Candidate> candidates;
  for (uint8_t s = 1; s <= handSize; ++s) {
    const Arms tolv = ArmsOf(GameState.Hand[s]);
    // A tolv that an earlier slot holds in some turn, or a turn that gives one already tried,
    // makes the same placements again: they are left out.
    bool again = false;
    for (uint8_t e = 1; e < s; ++e)
      for (int k = 0; k < 4; ++k) again = again || Turned(ArmsOf(GameState.Hand[e]), k) == tolv;
    if (again) continue;
    std::array<bool, 4> repeat{};
    for (int k = 1; k < 4; ++k)
      for (int j = 0; j < k; ++j) repeat[k] = repeat[k] || Turned(tolv, k) == Turned(tolv, j);
    for (int h = 0; h < pos.holeCount; ++h) {
      for (uint8_t k = 0; k < 4; ++k) {
        if (repeat[k]) continue;
        const int32_t v = Value(pos, round, pos.holes[h], Turned(tolv, k));
        if (v == kIllegal) continue;
        const int order = (s * 49 + h) * 4 + k;
        candidates.push_back({v, order, s, pos.holes[h], k});
      }
    }
    work.add(pos.holeCount * 4);
  }
  slot = 0;
  row = 0;
  col = 0;
  lastWork = work.done;
  if (candidates.empty()) return;
  // Best first; among equals the first in the game's own search order.
  const auto better = [](const Candidate& a, const Candidate& b) {
    return a.value != b.value ? a.value > b.value : a.order < b.order;
  };
  Candidate chosen = *std::min_element(candidates.begin(), candidates.end(), better);

  if (level == ComputerLevel::Hard) {
    std::sort(candidates.begin(), candidates.end(), better);
    int64_t bestScore = INT64_MIN;
    // One board for every candidate's look ahead: a survey writes what it reads of each hole.
    Position next;
    for (const Candidate& cand : candidates) {
      if (work.done >= kHardWork) break;
      work.add(kSurveyWork);
      next.cell = pos.cell;
      next.wall = pos.wall;
      next.cell[cand.hole] = Turned(ArmsOf(GameState.Hand[cand.slot]), cand.turns);
      Survey(next, tables, round);
      // What the rest of the hand can do next, whatever the refill.
      int32_t kept = kIllegal;
      for (uint8_t s = 1; s <= handSize; ++s)
        if (s != cand.slot) kept = BestValue(next, round, ArmsOf(GameState.Hand[s]), kept, work);
      // A hand that fits nowhere ends the turn, and the promise of the board is lost.
      const int32_t ended = -next.totalPromise;
      int64_t sum = 0;
      if (next.holeCount == 0) {
        sum = 0;
      } else {
        for (const auto& [refill, weight] : tables.refills) {
          const int32_t v = BestValue(next, round, refill, kept, work);
          sum += int64_t{weight} * (v == kIllegal ? ended : v);
        }
      }
      // The move's own value and the mean of the next, both over the round's count of tolves.
      const int64_t score = int64_t{cand.value} * tables.tolves + sum;
      if (score > bestScore) {
        bestScore = score;
        chosen = cand;
      }
    }
  }

  lastWork = work.done;
  slot = chosen.slot;
  row = static_cast<uint8_t>(chosen.hole / kSide);
  col = static_cast<uint8_t>(chosen.hole % kSide);
  GameState.Hand[slot] = Tolv{Turned(ArmsOf(GameState.Hand[slot]), chosen.turns)};
}

}  // namespace tolv
