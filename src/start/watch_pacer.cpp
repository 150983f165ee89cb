/*
 * Holds a replay back until each recorded clock reading is due on the display's clock. The
 * constructor scans the journal for its first and last readings; waitUntil then maps journal time
 * to real time from a base pair of moments, pumping the display for keys meanwhile. A key changes
 * speed or pause and moves that base; Esc, Q or a quit event leaves by throwing HostStop.
 */
#include "watch_pacer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tolv {

namespace {

constexpr int kRightScan = 0x4D, kLeftScan = 0x4B;

// Whole seconds, rounded down, with hours only when needed: 3599999 gives "59:59", 3600000 gives
// "1:00:00". Negative times show as 0:00.
std::string Clock(int64_t ms) {
  const int64_t s = std::max<int64_t>(0, ms) / 1000;
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
  }
  return text;
}

}  // namespace

// The viewer's keys, taken from the display's pump.
class WatchPacer::Controls final : public InputSink {
 public:
  // Keys without a character get bit 0x100, so Right (0x14D) is not mistaken for the letter M
  // (0x4D).
  void keyEvent(uint8_t ch, uint8_t scan) override { keys.push_back(ch != 0 ? ch : 0x100 | scan); }
  void mouseEvent(int, int, int) override {}
  void quitEvent(int) override { quit = true; }
  std::vector<int> keys;
  bool quit = false;
};

WatchPacer::WatchPacer(Host& display, const JournalReader& reader,
                       std::function<void(const std::string&)> status)
    : display_(display), status_(std::move(status)) {
  JournalReader all = reader;
  JournalRecord r;
  while (all.next(r)) {
    if (r.kind != JournalRecord::Now) continue;
    if (first_ < 0) first_ = r.value;
    last_ = r.value;
  }
  baseReal_ = display_.now();
  baseJournal_ = lastJournal_ = std::max<int64_t>(first_, 0);
}

// Both halves move together; otherwise a new speed would also rescale the time already played, and
// the replay would jump or stall.
void WatchPacer::rebase(int64_t journalMs) {
  baseReal_ = display_.now();
  baseJournal_ = journalMs;
}

void WatchPacer::take(int key) {
  if (key == ' ') {
    paused_ = !paused_;
  } else if (key == '+' || key == (0x100 | kRightScan)) {
    speed_ = std::min(speed_ + 1, kFastest + 1);
  } else if (key == '-' || key == (0x100 | kLeftScan)) {
    speed_ = std::max(speed_ - 1, kSlowest);
  } else if (key == 27 || key == 'q' || key == 'Q') {
    throw HostStop{};
  }
  // The base becomes the reading now waited for, so after a key it is due at once.
  rebase(lastJournal_);
}

void WatchPacer::showStatus(int64_t journalMs, bool force) {
  if (!status_) return;
  std::string speed = speed_ > kFastest ? "as fast as it goes"
                      : speed_ >= 0     ? "x" + std::to_string(1 << speed_)
                                        : "x1/" + std::to_string(1 << -speed_);
  std::string line = "Replay " + Clock(journalMs - first_) + " of " + Clock(last_ - first_) +
                     (paused_ ? "  paused" : "  " + speed) +
                     "  (Space pause, Right/Left speed, Esc stop)";
  if (force || line != shown_) {
    shown_ = line;
    status_(line);
  }
}

void WatchPacer::waitUntil(int64_t journalMs) {
  lastJournal_ = journalMs;
  Controls c;
  for (;;) {
    const int64_t real = display_.now();
    const bool fastest = speed_ > kFastest;
    int64_t target = real;
    if (!fastest) {
      // At speed 1 a gap of 1000 ms takes 500, at -2 it takes 4000; rounding up keeps a reading
      // from coming early.
      const double scale = std::ldexp(1.0, -speed_);
      target = baseReal_ + static_cast<int64_t>(std::ceil((journalMs - baseJournal_) * scale));
    }
    if (!paused_ && real >= target) {
      // As fast as it goes: the keys are still read, about once a millisecond.
      if (real != lastPoll_) {
        lastPoll_ = real;
        display_.pump(c, real, false);
      }
    } else {
      display_.pump(c, paused_ ? real + 1000 : target, true);
    }
    if (c.quit) throw HostStop{};
    const bool any = !c.keys.empty();
    for (int key : c.keys) take(key);
    c.keys.clear();
    showStatus(journalMs, false);
    // After a key the target is out of date, so the loop works it out again before returning.
    if (!paused_ && display_.now() >= target && !any) return;
  }
}

void WatchPacer::atEnd() {
  Controls c;
  if (status_) status_("Replay ended at " + Clock(last_ - first_) + "  (any key leaves)");
  for (;;) {
    display_.pump(c, display_.now() + 1000, true);
    if (c.quit || !c.keys.empty()) return;
  }
}

}  // namespace tolv
