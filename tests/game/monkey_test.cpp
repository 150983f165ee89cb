// The whole program fed random input on the virtual clock: every key code, letters and the
// command keys, clicks anywhere with either button, long idle spells, and "OK" typed whenever
// the quick-hide prompt is up. After every poll the game's state must still hold together.
//
// TOLV_MONKEY_STEPS sets the number of inputs (scripts/soak runs a million), TOLV_MONKEY_SEED
// the random seed, so that a failure can be run again exactly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <thread>

#include "game/program.hpp"
#include "platform/console.hpp"
#include "platform/pc.hpp"
#include "rules/pieces.hpp"
#include "rules/scoring.hpp"
#include "support/scenario.hpp"

namespace tolv {
namespace {

constexpr int64_t kDefaultSteps = 50000;

int64_t FromEnvironment(const char* name, int64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoll(v, nullptr, 10) : fallback;
}

class Monkey : public Scenario {
 public:
  Monkey(uint64_t seed, int64_t steps) : random_(seed), seed_(seed), limit_(steps) {}

  // Plays until the steps are done; a program that leaves is started again.
  void play() {
    while (inputs_ < limit_ && failure_.empty()) {
      restart();
      run();
      if (exited_) {
        ++exits_;
        if (exitCode_ != 0) fail("the program left with exit code " + std::to_string(exitCode_));
        for (const std::string& m : TakeDeferredMessages()) {
          if (m.find("Runtime error") != std::string::npos) fail("it said: " + m);
        }
      }
    }
  }
  int64_t inputs() const { return inputs_; }
  int exits() const { return exits_; }

  // The screen is read from video memory; it is copied out only for a failure's dump.
  void present(const Frame&) override {}

  void pump(InputSink& in, int64_t deadlineMs, bool untilEvent) override {
    check();
    bool fed = false;
    if (now() >= nextInputAt_ && readyForInput()) {
      if (inputs_ >= limit_) throw ScenarioStop{};
      feed(in);
      fed = true;
    }
    if (deadlineMs <= now()) {
      setTime(now() + 1);  // an empty poll takes a millisecond
    } else if (!(untilEvent && fed)) {
      const int64_t wake = untilEvent ? std::min(deadlineMs, nextInputAt_) : deadlineMs;
      setTime(std::max(now() + 1, wake));
    }
  }

 private:
  void restart() {
    exited_ = false;
    exitCode_ = -1;
    ThePc().onQuitRequest = nullptr;
    ResetPc(Adapter::Vga);
    ThePc().host = this;
    SetProgramArgs({});
    ResetAllState();
    keyWaitingSince_ = -1;
    pressed_ = false;
  }

  // The program has taken the last input: keys are read, a press has been polled.
  bool readyForInput() {
    const Pc& pc = ThePc();
    if (!pc.keyBytes.empty()) return false;
    // Screens that read only keys (the quick-hide prompt) never poll the mouse.
    return !pressed_ || pc.mouse.reads != pressReads_ || now() - pressedAt_ >= 200;
  }

  void feed(InputSink& in) {
    ++inputs_;
    // A click is a press and, once the program has seen it, its release.
    if (pressed_) {
      pressed_ = false;
      in.mouseEvent(col_, row_, 0);
      note("release");
      nextInputAt_ = now() + Pick(0, 40);
      return;
    }
    if (queued_.empty() && QuickHideUp() && Pick(0, 2) == 0) {
      for (const char k : {'O', 'K', '\r'}) queued_.push_back(static_cast<uint8_t>(k));
      ++quickHidesLeft;
    }
    if (!queued_.empty()) {
      const uint8_t k = queued_.front();
      queued_.pop_front();
      key(in, k);
    } else if (Options.DemoMode && Pick(0, 4) == 0) {
      // Demo mode plays by itself: leave it soon ("Demo mode?" answered before it answers
      // itself yes), to play by hand again.
      key(in, 'd');
      queued_.push_back('n');
    } else {
      const int what = Pick(0, 99);
      if (what < 30) {
        key(in, static_cast<uint8_t>(Pick(1, 255)));  // any key code at all
      } else if (what < 55) {
        static const std::string kLetters =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ynYNFfBbDdTtIiWwAa";
        key(in, static_cast<uint8_t>(kLetters[Pick(0, static_cast<int>(kLetters.size()) - 1)]));
      } else if (what < 75) {
        static const uint8_t kKeys[] = {13,  13,  13,  27,  9,   143, 199, 207, 200, 208,
                                        203, 205, 201, 209, 187, 174, 8,   32,  13,  13};
        key(in, kKeys[Pick(0, static_cast<int>(sizeof kKeys) - 1)]);
      } else {
        row_ = Pick(1, 25);
        col_ = Pick(1, 80);
        const int button = Pick(1, 4) == 4 ? 2 : 1;
        in.mouseEvent(col_, row_, button);
        pressed_ = true;
        pressReads_ = ThePc().mouse.reads;
        pressedAt_ = now();
        note("press " + std::to_string(button) + " at " + std::to_string(row_) + "," +
             std::to_string(col_));
      }
    }
    // Most inputs come quickly, some after a pause, a few after the screen saver's five idle
    // minutes (not in demo mode, which is never idle: it would only play on for five minutes).
    const int gap = Pick(0, 999);
    nextInputAt_ = now() + (gap < 900                       ? Pick(0, 60)
                            : gap < 998 || Options.DemoMode ? Pick(60, 2000)
                                                            : 5 * 60 * 1000 + Pick(0, 3000));
  }

  void key(InputSink& in, uint8_t code) {
    if (code >= 128)
      in.keyEvent(0, code - 128);
    else
      in.keyEvent(code, 0);
    keyWaitingSince_ = now();
    note("key " + std::to_string(code));
  }

  // The quick-hide prompt: a row of the shown page that starts with the DOS drive.
  static bool QuickHideUp() {
    const uint8_t* page = ThePc().video.data();
    for (int row = 0; row < 25; ++row) {
      const uint8_t* cell = page + row * 160;
      if (cell[0] == 'C' && cell[2] == ':' && cell[4] == '\\') return true;
    }
    return false;
  }

  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

  void note(const std::string& what) {
    recent_.push_back(std::to_string(inputs_) + ": " + what);
    if (recent_.size() > 12) recent_.pop_front();
  }

  void fail(const std::string& what) {
    if (!failure_.empty()) return;
    failure_ = what + "\nseed " + std::to_string(seed_) + ", step " + std::to_string(inputs_) +
               ", the last inputs:\n";
    for (const std::string& r : recent_) failure_ += "  " + r + "\n";
    HeadlessHost::present(CurrentFrame());
    failure_ += dump();
  }

  // What must hold whenever the program polls.
  void check() {
    const auto& g = GameState;
    for (int seat = 1; seat <= 7; ++seat) {
      const Player& p = Seat(seat);
      const int sum = g.Round == 0 ? 0 : p.RoundScore[1] + p.RoundScore[2] + p.RoundScore[3];
      if (p.Total != sum) {
        fail("seat " + std::to_string(seat) + " has a total of " + std::to_string(p.Total) +
             " but round scores adding up to " + std::to_string(sum));
      }
    }
    if (g.CurrentPlayer < 1 || g.CurrentPlayer > 7 ||
        (g.BoardDrawnOnce && g.Round >= 1 && g.CurrentPlayer > g.PlayerCount)) {
      fail("CurrentPlayer is " + std::to_string(g.CurrentPlayer) + " of " +
           std::to_string(g.PlayerCount) + " seats");
    }
    // The title screens scatter random tolves; from the first play screen on every tolv on the
    // board was placed by the rules.
    // Judged again only when the board changed; the computer's search polls 980 times a move.
    if (g.BoardDrawnOnce && std::memcmp(&g.Board, &lastBoard_, sizeof lastBoard_) != 0) {
      std::memcpy(&lastBoard_, &g.Board, sizeof lastBoard_);
      int placed = 0;
      for (uint8_t r = 1; r <= 7; ++r) {
        for (uint8_t c = 1; c <= 7; ++c) {
          const Tolv& t = g.Board[r][c];
          if (IsEmpty(t)) continue;
          ++placed;
          for (uint8_t arm : t.Arm) {
            if (arm < 1 || arm > 5) fail("a tolv with an arm of colour " + std::to_string(arm));
          }
          if (CountMatches(r, c, t) < 0) {
            fail("the tolv at row " + std::to_string(r) + ", column " + std::to_string(c) +
                 " touches an arm of another colour");
          }
        }
      }
      if (placed > 49) fail("more than 49 tolves on the board");
    }
    // The clock moves and the program keeps reading what is typed.
    if (now() < lastPollAt_) fail("the virtual clock went back");
    pollsAtThisTime_ = now() == lastPollAt_ ? pollsAtThisTime_ + 1 : 0;
    if (pollsAtThisTime_ > 100000) fail("the virtual clock stood still for 100,000 polls");
    lastPollAt_ = now();
    ++polls_;
    ++(Options.DemoMode ? demoPolls : Options.FastMode ? fastPolls : slowPolls);
    if (!ThePc().keyBytes.empty() && keyWaitingSince_ >= 0 &&
        now() - keyWaitingSince_ > 10 * 60 * 1000) {
      fail("a key has waited ten minutes unread");
    }
    if (ThePc().keyBytes.empty()) keyWaitingSince_ = -1;
    if (!failure_.empty()) throw ScenarioStop{};
  }

  std::mt19937_64 random_;
  uint64_t seed_;
  int64_t limit_;
  std::atomic<int64_t> inputs_{0};
  int exits_ = 0;
  int64_t nextInputAt_ = 0;
  int64_t lastPollAt_ = -1;
  int64_t pollsAtThisTime_ = 0;
  BoardGrid lastBoard_{};

 public:
  std::atomic<int64_t> polls_{0};
  // What the run went through, so that a change of the game that starves a part shows.
  int64_t fastPolls = 0, slowPolls = 0, demoPolls = 0;
  int quickHidesLeft = 0;

 private:
  int64_t keyWaitingSince_ = -1;
  bool pressed_ = false;
  int pressReads_ = 0;
  int64_t pressedAt_ = 0;
  int row_ = 1, col_ = 1;
  std::deque<uint8_t> queued_;
  std::deque<std::string> recent_;
};

TEST(Monkey, RandomInputNeverBreaksTheGamesState) {
  const auto seed = static_cast<uint64_t>(FromEnvironment("TOLV_MONKEY_SEED", 1991));
  const int64_t steps = FromEnvironment("TOLV_MONKEY_STEPS", kDefaultSteps);
  Monkey monkey(seed, steps);
  // A program that stops polling altogether hangs the test: say where, and stop it.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    int64_t last = -1;
    for (int still = 0; !done; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
      const int64_t polls = monkey.polls_;
      still = polls == last ? still + 1 : 0;
      last = polls;
      if (still == 300) {
        std::fprintf(stderr, "monkey: no poll for 30 seconds (seed %llu, input %lld)\n",
                     static_cast<unsigned long long>(seed),
                     static_cast<long long>(monkey.inputs()));
        std::abort();
      }
    }
  });
  monkey.play();
  done = true;
  watchdog.join();
  ASSERT_TRUE(monkey.failure().empty()) << monkey.failure();
  EXPECT_EQ(monkey.inputs(), steps);
  std::printf(
      "monkey: %lld inputs, seed %llu, %lld virtual minutes, %lld polls (%lld fast, %lld slow, "
      "%lld demo), %d quick-hides left, %d times the program left\n",
      static_cast<long long>(monkey.inputs()), static_cast<unsigned long long>(seed),
      static_cast<long long>(monkey.now() / 60000), static_cast<long long>(monkey.polls_.load()),
      static_cast<long long>(monkey.fastPolls), static_cast<long long>(monkey.slowPolls),
      static_cast<long long>(monkey.demoPolls), monkey.quickHidesLeft, monkey.exits());
  if (steps >= 10000) {
    EXPECT_GT(monkey.fastPolls, 0);
    EXPECT_GT(monkey.slowPolls, 0);
    EXPECT_GT(monkey.quickHidesLeft, 0);
  }
}

}  // namespace
}  // namespace tolv
