// Console services: keyboard, delays, speaker, random numbers, clock and calendar, current
// directory, arguments, exit, interrupts, and the plain console text of the DOS prompt.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc.hpp"

namespace tolv {

// Thrown by ExitProgram; main (and the test harness) catch it after the host is shut down.
struct ProgramExit {
  int code = 0;
};

// True while a key waits. Cheap when the host has promised quiet polls (see Host::quietPolls).
inline bool KeyPressed();
// Takes n keyboard polls at once when every one of them would find no key without asking the
// host (as n calls of KeyPressed would, with nothing done between them); takes none and is
// false when not.
inline bool TakeQuietPolls(int32_t n);
// The part of KeyPressed that may ask the host.
bool PollKeyboard();
uint8_t ReadKey();
void Delay(uint16_t ms);
void SpeakerOn(uint16_t hz);
void SpeakerOff();
void SeedRandom();
uint16_t RandomBelow(uint16_t n);
void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday);
void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
std::string GetCurrentDir();  // "C:\HOME\ZUB" form of the process's directory
// The process's directory as the system names it, and the name GetCurrentDir shows instead
// (a replay shows the recorded one; empty: the process's own).
std::string SystemCurrentDir();
void SetCurrentDirName(const std::string& path);
const std::vector<std::string>& ProgramArgs();
void SetProgramArgs(std::vector<std::string> args);
[[noreturn]] void ExitProgram(int code);
void CallInterrupt(uint8_t number, Registers& r);

// The BIOS shift and lock flags byte at 0040:0017.
uint8_t GetKeyboardFlags();
void SetKeyboardFlags(uint8_t flags);

// Console text: a teletype on page 0 with its own cursor and colours.
void ConsoleClear();
void ConsoleColours(uint8_t foreground, uint8_t background);
void ConsoleGotoXY(uint8_t col, uint8_t row);
void ConsoleWrite(const std::string& text);  // '\n' moves to column 1 of the next row, scrolling
std::string ConsoleReadLine();               // echoes; Backspace edits; Enter ends; 80 chars max

// A line for stderr, printed after the host has given the terminal back (a host or the game
// cannot print while the screen is theirs).
void DeferMessage(const std::string& line);
std::vector<std::string> TakeDeferredMessages();

// Shows page 0 now (the host skips it when nothing changed).
void PresentScreen();
// What a forced exit would lose, said on stderr should one come (see Host::forcedExitNote).
void SetForcedExitNote(const std::string& line);

// While this lives, the program's poll loop only counts the next `seconds` changes of the clock's
// seconds value, acting at the last of them or on input (0: it may act at any poll). An empty
// poll may then sleep through them in one pump; GetTime still hands out each second slept
// through, in order, before the input that came meanwhile.
class QuietSeconds {
 public:
  explicit QuietSeconds(int seconds = 0);
  ~QuietSeconds();
  QuietSeconds(const QuietSeconds&) = delete;
  QuietSeconds& operator=(const QuietSeconds&) = delete;
  void set(int seconds);

 private:
  int before_;
};

// Tells the host whose input the program waits for while this lives, and what it waited for
// before once it ends.
class WaitingFor {
 public:
  WaitingFor(InputFor kind, int seat = 0, const std::string& name = {});
  ~WaitingFor();
  WaitingFor(const WaitingFor&) = delete;
  WaitingFor& operator=(const WaitingFor&) = delete;

 private:
  InputFor kind_, before_;
  int seat_, seatBefore_;
  std::string name_, nameBefore_;
};

inline bool KeyPressed() {
  Pc& pc = ThePc();
  if (!pc.keyBytes.empty()) return true;
  Host* const host = pc.host;
  if (!host) return false;
  if (pc.changes == pc.changesAtPump) {
    const int32_t quiet = host->quietPolls.load(std::memory_order_relaxed);
    if (quiet > 0) {
      host->quietPolls.store(quiet - 1, std::memory_order_relaxed);
      return false;
    }
  }
  return PollKeyboard();
}

inline bool TakeQuietPolls(int32_t n) {
  Pc& pc = ThePc();
  if (!pc.keyBytes.empty()) return false;
  Host* const host = pc.host;
  if (!host) return true;
  if (pc.changes != pc.changesAtPump) return false;
  const int32_t quiet = host->quietPolls.load(std::memory_order_relaxed);
  if (quiet < n) return false;
  host->quietPolls.store(quiet - n, std::memory_order_relaxed);
  return true;
}

}  // namespace tolv
