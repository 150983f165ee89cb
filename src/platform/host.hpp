// What a real machine provides to the emulated PC: a display for page 0, input, a clock and a
// speaker. The platform layer sees hosts only through this interface.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace tolv {

// What is shown: page 0 of video memory and the cursor, the border and the mouse pointer.
struct Frame {
  const uint8_t* cells = nullptr;  // 80 x 25 (character, attribute) pairs, row after row
  int cursorRow = 1;               // 1-based hardware cursor of page 0
  int cursorCol = 1;
  uint16_t cursorShape = 0x2000;  // BIOS cursor word; bit 13 hides it
  bool cursorVisible = false;     // derived from the shape, for convenience
  uint8_t border = 0;             // PC colour 0..15
  bool mouseVisible = false;      // driver's show counter is at 0
  int mouseRow = 1;               // pointer cell, 1-based
  int mouseCol = 1;
  bool monochrome = false;  // the adapter is monochrome (MDA look)
  // Counts the writes to video memory; when it is not 0 and the same as in the last frame, the
  // cells are as they were.
  uint64_t cellWrites = 0;
};

// Whether two frames show the same cursor, border, pointer and look, whatever their cells.
inline bool SameAroundTheCells(const Frame& a, const Frame& b) {
  return a.cursorRow == b.cursorRow && a.cursorCol == b.cursorCol &&
         a.cursorShape == b.cursorShape && a.cursorVisible == b.cursorVisible &&
         a.border == b.border && a.mouseVisible == b.mouseVisible && a.mouseRow == b.mouseRow &&
         a.mouseCol == b.mouseCol && a.monochrome == b.monochrome;
}

struct LocalTime {
  int year = 1991, month = 1, day = 1, weekday = 0;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The emulated PC receives input through this.
class InputSink {
 public:
  // An ordinary key: ch != 0 (scan may be 0). An extended key: ch == 0 and its scan code.
  virtual void keyEvent(uint8_t ch, uint8_t scan) = 0;
  // Pointer at a text cell (1-based) with the buttons now down (1 left, 2 right, 4 middle).
  virtual void mouseEvent(int col, int row, int buttons) = 0;
  // The window was closed or a signal asked the program to end.
  virtual void quitEvent(int exitCode) = 0;

 protected:
  ~InputSink() = default;
};

// Thrown by a host that has nothing more to give (a replay at its end, or stopped by the one
// watching it): the program ends where it is. reason: a line for stderr after "tolv: ", or
// empty.
struct HostStop {
  std::string reason;
};

// Whose input the program waits for: the players' as a whole, one seat's at its turn, or the
// names entry of a seat (whoever types the name takes the seat). Only a host that several people
// play on (a room) acts on it.
enum class InputFor : uint8_t { Nobody = 0, Everyone = 1, Seat = 2, NamesEntry = 3 };

class Host {
 public:
  virtual ~Host() = default;
  // Show the frame; cheap when nothing changed since the last call.
  virtual void present(const Frame& frame) = 0;
  // Read real input into `in` until `deadlineMs` (on now()'s clock). With untilEvent, return as
  // soon as some input arrived. A deadline in the past reads only what is already there.
  virtual void pump(InputSink& in, int64_t deadlineMs, bool untilEvent) = 0;
  // Monotonic milliseconds.
  virtual int64_t now() = 0;
  // Calendar date and clock time matching now().
  virtual LocalTime localTime() = 0;
  // 0 = silent.
  virtual void speaker(unsigned hz) = 0;
  // Give the terminal or window back. Called once, on every way out.
  virtual void shutdown() = 0;
  // The line for stderr should the program be forced out at once (a second quit signal) before
  // what it names is done; empty when nothing would be lost.
  virtual void forcedExitNote(const std::string& line) { (void)line; }
  // The program now waits for the input of `kind` (seat 1..7 and its name for a seat's wait).
  virtual void waitingFor(InputFor kind, int seat, const std::string& name) {
    (void)kind;
    (void)seat;
    (void)name;
  }

  // Keyboard polls that need not reach the host: while this is above 0 and nothing on the
  // machine changed since the last pump, KeyPressed with an empty buffer counts it down and
  // answers at once (the computer's search asks up to 980 times a move). A host sets it in a
  // pump to what it can promise, and may zero it at any time (another thread, a signal handler)
  // to be pumped at the next poll; a zero lost to a count-down costs only the polls left.
  std::atomic<int32_t> quietPolls{0};
};

}  // namespace tolv
