#include "watch_pacer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/pc.hpp"
#include "rules/state.hpp"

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
  baseJournal_ = lastJournal_ = turnStartMs_ = std::max<int64_t>(first_, 0);
}

void WatchPacer::seekTurn(int turn, int speed, bool paused) {
  seekTurn_ = turn;
  speed_ = speed;
  paused_ = paused;
}

// Both halves move together; otherwise a new speed would also rescale the time already played, and
// the replay would jump or stall.
void WatchPacer::rebase(int64_t journalMs) {
  baseReal_ = display_.now();
  baseJournal_ = journalMs;
}

void WatchPacer::noteTurn() {
  // No turn is on before a game's names are in (the count of games is 0 until then) nor on the
  // title that sets a round of its own.
  const bool inGame = GameState.GameNumber > 0 && GameState.Round != 0 &&
                      GameState.PlayerCount > 0 && !Current().Name.empty();
  const uint32_t key = inGame ? (static_cast<uint32_t>(GameState.GameNumber & 0xFFFF) << 16) |
                                    (GameState.Round << 8) | GameState.CurrentPlayer
                              : 0;
  if (key != 0 && key != turnKey_) {
    ++turn_;
    turnStartMs_ = lastJournal_;
  }
  turnKey_ = key;
}

void WatchPacer::Shown::present(const Frame& frame) {
  WatchPacer& p = pacer_;
  p.noteTurn();
  if (p.seekTurn_ >= 0) return;
  const uint64_t hash = FrameHash(frame);
  if (p.stepping_ && hash != p.lastShownHash_) p.stepping_ = false;
  p.lastShownHash_ = hash;
  p.display_.present(frame);
}

void WatchPacer::atPump() {
  // A turn's first screen is the one its program reads input on: drawn whole by then.
  if (seekTurn_ < 0 || turn_ < seekTurn_) return;
  seekTurn_ = -1;
  rebase(lastJournal_);
  const Frame frame = CurrentFrame();
  lastShownHash_ = FrameHash(frame);
  display_.present(frame);
  display_.speaker(hz_);
}

void WatchPacer::Shown::speaker(unsigned hz) {
  pacer_.hz_ = hz;
  if (pacer_.seekTurn_ < 0) pacer_.display_.speaker(hz);
}

void WatchPacer::take(int key) {
  if (key == ' ') {
    paused_ = !paused_;
    stepping_ = false;
  } else if ((key == 's' || key == 'S') && paused_) {
    stepping_ = true;
  } else if (key == 'n' || key == 'N') {
    seekTurn_ = turn_ + 1;
    stepping_ = false;
  } else if (key == 'p' || key == 'P') {
    const int back = lastJournal_ - turnStartMs_ >= kBackToThisTurnMs ? turn_ : turn_ - 1;
    throw ReplayFromTurn{std::max(0, back)};
  } else if (key == '+' || key == (0x100 | kRightScan)) {
    speed_ = std::min(speed_ + 1, kFastest + 1);
  } else if (key == '-' || key == (0x100 | kLeftScan)) {
    speed_ = std::max(speed_ - 1, kSlowest);
  } else if (key == 27 || key == 'q' || key == 'Q') {
    throw HostStop{};
  }
  rebase(lastJournal_);
}

void WatchPacer::showStatus(int64_t journalMs, bool force) {
  if (!status_) return;
  const std::string speed = paused_             ? "paused"
                            : speed_ > kFastest ? "fastest"
                            : speed_ >= 0       ? "x" + std::to_string(1 << speed_)
                                                : "x1/" + std::to_string(1 << -speed_);
  const std::string keys = std::string(paused_ ? "Space play, S step" : "Space pause") +
                           ", N/P turn, +/- Right/Left speed, Esc/Q stop";
  const std::string now = Clock(journalMs - first_), all = Clock(last_ - first_);
  // Every key is named: where the line is short of room, the clock is said shorter.
  std::string line;
  for (const std::string& where : {"Replay " + now + " of " + all + " ", now + "/" + all, now}) {
    line = where + " " + speed + "  " + keys;
    if (line.size() <= 80) break;
  }
  if (force || line != shownStatus_) {
    shownStatus_ = line;
    status_(line);
  }
}

void WatchPacer::waitUntil(int64_t journalMs) {
  lastJournal_ = journalMs;
  Controls c;
  // On the way to a turn or the next frame: as fast as it goes, the keys still read.
  if (seekTurn_ >= 0 || stepping_) {
    const int64_t real = display_.now();
    if (real != lastPoll_) {
      lastPoll_ = real;
      display_.pump(c, real, false);
    }
    if (c.quit) throw HostStop{};
    for (int key : c.keys) take(key);
    showStatus(journalMs, false);
    if (seekTurn_ >= 0 || stepping_) return;
  }
  for (;;) {
    const int64_t real = display_.now();
    const bool fastest = speed_ > kFastest;
    int64_t target = real;
    if (!fastest) {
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
    if (stepping_ || seekTurn_ >= 0) return;
    if (!paused_ && display_.now() >= target && !any) return;
  }
}

void WatchPacer::atEnd() {
  // The journal ended on the way to a turn or a frame: its last screen is the one to show.
  if (seekTurn_ >= 0 || stepping_) {
    seekTurn_ = -1;
    stepping_ = false;
    display_.present(CurrentFrame());
  }
  Controls c;
  if (status_) status_("Replay ended at " + Clock(last_ - first_) + "  (any key leaves)");
  for (;;) {
    display_.pump(c, display_.now() + 1000, true);
    if (c.quit || !c.keys.empty()) return;
  }
}

}  // namespace tolv
