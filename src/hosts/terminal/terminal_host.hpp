// The terminal host: page 0 on a text terminal through ncursesw, keys and the mouse from it.
#pragma once
#include <memory>
#include <string>

#include "platform/host.hpp"

namespace tolv {

struct TerminalCaps;
struct TerminalModes;
class TerminalInput;

struct TerminalOptions {
  int volume = 30;  // speaker loudness 0..100; 0 never opens the sound device
  // Mouse reports on; off (the game's M switch), the mouse stays the terminal's, for selecting
  // and pasting.
  bool mouse = true;
};

class TerminalHost : public Host {
 public:
  ~TerminalHost() override;

  void present(const Frame& frame) override;
  void pump(InputSink& in, int64_t deadlineMs, bool untilEvent) override;
  int64_t now() override;
  LocalTime localTime() override;
  void speaker(unsigned hz) override;
  void shutdown() override;
  void forcedExitNote(const std::string& line) override;

  // The terminal shows no colours (or NO_COLOR asks for none): the game should take it for a
  // monochrome screen.
  bool monochrome() const;
  // A line beside the game's screen where the terminal has room for it (a replay's place and
  // speed), kept through redraws; empty removes nothing already shown but stops redrawing it.
  void setStatusLine(const std::string& text);
  // A pump also returns when fd is readable (-1: none), as when input came: a client of a room
  // waits on its network this way. The caller reads fd.
  void alsoWakeOn(int fd);

  struct Impl;

 private:
  friend std::unique_ptr<TerminalHost> CreateTerminalHost(const TerminalOptions&, std::string&);
  TerminalHost();
  // Takes the terminal, once the signal handlers that give it back are in place.
  void start(const TerminalOptions& options, TerminalCaps caps, const TerminalModes& modes,
             TerminalInput input, int escDelayMs);
  std::unique_ptr<Impl> impl_;
};

// Takes over the terminal on stdin and stdout. On failure returns nullptr and sets error to
// one line for stderr (the terminal then is untouched).
std::unique_ptr<TerminalHost> CreateTerminalHost(const TerminalOptions& options,
                                                 std::string& error);

}  // namespace tolv
