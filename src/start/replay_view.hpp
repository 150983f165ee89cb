// How a replay is shown: watched at its recorded times with the viewer's keys, or written as an
// asciicast v2 file through the terminal renderer.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "hosts/journal/journal_host.hpp"
#include "hosts/terminal/terminal_renderer.hpp"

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

// A host that only shows: each frame becomes the terminal stream of xterm-256color, written as
// an output event at the journal's time.
class CastWriter final : public Host {
 public:
  bool open(const std::string& path, int64_t startedAt, double idleLimit, std::string& error);
  void setClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
  bool close(std::string& error);

  void present(const Frame& frame) override;
  void pump(InputSink&, int64_t, bool) override {}
  int64_t now() override { return clock_ ? clock_() : 0; }
  LocalTime localTime() override { return {}; }
  void speaker(unsigned) override {}
  void shutdown() override {}

 private:
  void event(int64_t ms);
  int fd_ = -1;
  bool failed_ = false;
  int err_ = 0;
  std::function<int64_t()> clock_;
  TerminalRenderer screen_;
  double idleLimitMs_ = 0;
  int64_t lastMs_ = -1;
  double castMs_ = 0;
  std::string path_;
};

}  // namespace tolv
