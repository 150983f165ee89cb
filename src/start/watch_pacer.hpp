// A replay watched on a host at its recorded times, with the viewer's keys.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "hosts/journal/journal_host.hpp"

namespace tolv {

// Keeps a replay to its recorded times at the viewer's speed. Space pauses and goes on, Right
// or + doubles the speed (up to as fast as it goes), Left or - halves it, Esc or Q stops.
class WatchPacer final : public ReplayPacer {
 public:
  WatchPacer(Host& display, const JournalReader& reader,
             std::function<void(const std::string&)> status);
  void waitUntil(int64_t journalMs) override;
  void atEnd() override;

  static constexpr int kSlowest = -4, kFastest = 6;  // speed 2^k; above kFastest: no waits

 private:
  class Controls;
  void take(int key);  // a key of the viewer's
  void rebase(int64_t journalMs);
  void showStatus(int64_t journalMs, bool force);

  Host& display_;
  std::function<void(const std::string&)> status_;
  int64_t first_ = -1, last_ = 0;  // the journal's first and last clock readings
  int64_t baseReal_ = 0, baseJournal_ = 0, lastJournal_ = 0, lastPoll_ = -1;
  int speed_ = 0;
  bool paused_ = false;
  std::string shown_;
};

}  // namespace tolv
