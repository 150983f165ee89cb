// A run written as an asciicast v2 file through the terminal renderer: a replay's, or the one
// being played.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "hosts/terminal/terminal_renderer.hpp"
#include "platform/host.hpp"

namespace tolv {

// A host that only shows: the screen becomes the terminal stream of xterm-256color, written as
// output events at the journal's times. A player shows at most a monitor's rate, so of the
// frames within one sixtieth of a second of the run only the last is written (the last before a
// pause and the final screen always are); the terminal's screen at each event's time is exactly
// the replay's.
class CastWriter final : public Host {
 public:
  bool open(const std::string& path, int64_t startedAt, double idleLimit, std::string& error);
  void setClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
  bool close(std::string& error);
  // Events written in pieces of about this many bytes rather than each at once (a replay's
  // cast: no one waits for its events).
  void writeInPieces(size_t bytes) { batch_ = bytes; }

  void present(const Frame& frame) override;
  void pump(InputSink&, int64_t, bool) override {}
  int64_t now() override { return clock_ ? clock_() : 0; }
  LocalTime localTime() override { return {}; }
  void speaker(unsigned) override {}
  void shutdown() override {}

 private:
  void event(int64_t ms);
  void showHeld();
  void flush();
  int fd_ = -1;
  bool failed_ = false;
  int err_ = 0;
  std::function<int64_t()> clock_;
  TerminalRenderer screen_;
  double idleLimitMs_ = 0;
  int64_t lastMs_ = -1;
  double castMs_ = 0;
  std::string path_;
  std::string line_;  // the events' lines not yet written, the buffer kept
  size_t batch_ = 0;
  // The last frame presented, not yet written.
  bool held_ = false;
  Frame heldFrame_;
  std::array<uint8_t, TerminalRenderer::kCols * TerminalRenderer::kRows * 2> heldCells_{};
  int64_t heldMs_ = 0;
};

}  // namespace tolv
