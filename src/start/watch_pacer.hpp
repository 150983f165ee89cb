// A replay watched on a host at its recorded times, with the viewer's keys.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/journal/journal_host.hpp"

namespace tolv {

// The viewer asked to go back: the replay starts again from the journal's beginning and goes
// on, shown, from the start of turn number `turn` (0: the beginning itself).
struct ReplayFromTurn {
  int turn = 0;
};

// Keeps a replay to its recorded times at the viewer's speed. Space pauses and goes on; while
// paused S steps to the next frame that changes; N jumps to the start of the next turn, P back
// to the start of this one (or, in its first two seconds, of the one before: ReplayFromTurn);
// Right or + doubles the speed (up to as fast as it goes), Left or - halves it; Esc or Q stops.
// The replay's frames and tones go through display() to the viewer's host.
class WatchPacer final : public ReplayPacer {
 public:
  WatchPacer(Host& display, const JournalReader& reader,
             std::function<void(const std::string&)> status);
  void waitUntil(int64_t journalMs) override;
  void atPump() override;
  void atEnd() override;
  // Where the replay's frames go: the viewer's host, but for those passed over on the way to a
  // turn or a step.
  Host& display() { return shown_; }
  // Goes on from the start of that turn (shown from there), keeping the viewer's speed and
  // pause.
  void seekTurn(int turn, int speed, bool paused);
  int speed() const { return speed_; }
  bool paused() const { return paused_; }

  static constexpr int kSlowest = -4, kFastest = 6;  // speed 2^k; above kFastest: no waits
  static constexpr int64_t kBackToThisTurnMs = 2000;

 private:
  class Controls;
  // The viewer's host, shown what the replay shows unless it is on its way somewhere.
  class Shown final : public Host {
   public:
    explicit Shown(WatchPacer& pacer) : pacer_(pacer) {}
    void present(const Frame& frame) override;
    void pump(InputSink& in, int64_t deadline, bool untilEvent) override {
      pacer_.display_.pump(in, deadline, untilEvent);
    }
    int64_t now() override { return pacer_.display_.now(); }
    LocalTime localTime() override { return pacer_.display_.localTime(); }
    void speaker(unsigned hz) override;
    void shutdown() override { pacer_.display_.shutdown(); }

   private:
    WatchPacer& pacer_;
  };

  void take(int key);  // a key of the viewer's
  void rebase(int64_t journalMs);
  void showStatus(int64_t journalMs, bool force);
  void noteTurn();  // a new turn begins when the seat or round at the board changes

  Host& display_;
  Shown shown_{*this};
  std::function<void(const std::string&)> status_;
  int64_t first_ = -1, last_ = 0;  // the journal's first and last clock readings
  int64_t baseReal_ = 0, baseJournal_ = 0, lastJournal_ = 0, lastPoll_ = -1;
  int speed_ = 0;
  bool paused_ = false;
  bool stepping_ = false;  // on to the next frame that changes, then paused again
  int seekTurn_ = -1;      // on to the start of that turn, unshown
  int turn_ = 0;           // turns begun so far
  int64_t turnStartMs_ = 0;
  uint32_t turnKey_ = 0;
  uint64_t lastShownHash_ = 0;
  unsigned hz_ = 0;  // the speaker as the replay has it
  std::string shownStatus_;
};

}  // namespace tolv
