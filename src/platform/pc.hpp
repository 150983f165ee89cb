// The emulated PC: what a real machine would hold for the game. Video memory, the BIOS data
// area and video services, the keyboard buffer, the mouse driver, the speaker, the clock and the
// random generator. Hosts feed it input and show its page 0.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <string>

#include "platform/host.hpp"

namespace tolv {

enum class Adapter { Vga, Ega, Cga, Mda };

// Parses "vga", "ega", "cga", "mda"; false for anything else.
bool ParseAdapter(const std::string& name, Adapter& out);

// 8086 register set for CallInterrupt.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0;
  uint8_t al() const { return ax & 0xFF; }
  uint8_t ah() const { return ax >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  void setAl(uint8_t v) { ax = (ax & 0xFF00) | v; }
  void setAh(uint8_t v) { ax = (ax & 0x00FF) | (v << 8); }
  void setBl(uint8_t v) { bx = (bx & 0xFF00) | v; }
  void setBh(uint8_t v) { bx = (bx & 0x00FF) | (v << 8); }
};

// BIOS data area offsets (segment 0040h) that the game reads or sets.
namespace bios {
constexpr uint16_t KeyboardFlags = 0x17;
constexpr uint16_t VideoMode = 0x49;
constexpr uint16_t Columns = 0x4A;      // word
constexpr uint16_t PageSize = 0x4C;     // word, bytes per page
constexpr uint16_t CursorPos = 0x50;    // 8 words: column (low), row (high)
constexpr uint16_t CursorShape = 0x60;  // word
constexpr uint16_t ActivePage = 0x62;
constexpr uint16_t RowsMinusOne = 0x84;
constexpr uint16_t CharHeight = 0x85;  // word
constexpr uint16_t EgaInfo = 0x87;
}  // namespace bios

constexpr int kPageBytes = 4096;
constexpr int kPages = 8;
constexpr int kScreenCells = 80 * 25;

struct MouseDriver {
  bool installed = true;
  int showCount = -1;  // the pointer shows while this is 0
  int x = 0, y = 0;    // virtual pixels, 8 per cell
  uint16_t buttons = 0;
  int minX = 0, maxX = 639, minY = 0, maxY = 199;
  int reads = 0;  // function 3 calls, so a scripted release can wait until a press was seen
  // The program only polls the buttons, so a change it has not read yet holds back the next
  // ones: a press and its release arriving together (a quick click) are read one after the other.
  bool unreadChange = false;
  std::deque<uint16_t> pendingButtons;
  // Function 5: presses of each button (left, right, middle) since it was last asked, and where
  // the last one was.
  std::array<uint16_t, 3> presses{};
  std::array<int, 3> pressX{}, pressY{};
};

struct Pc {
  Adapter adapter = Adapter::Vga;
  std::array<uint8_t, kPages * kPageBytes> video{};  // page 0 first; page p at p * 4096
  std::array<uint8_t, 256> biosData{};
  uint8_t machineId = 0xFC;  // PC/AT class
  uint8_t border = 0;
  uint8_t dosMajor = 6, dosMinor = 22;

  std::deque<uint8_t> keyBytes;  // console bytes: a character, or 0 then the scan code
  MouseDriver mouse;
  unsigned speakerHz = 0;
  std::mt19937 random{12345};

  Host* host = nullptr;
  // Called for a quit request from the host (window closed, signal). Installed by the session
  // so that leaving still saves what must be saved; default: ExitProgram(code).
  std::function<void(int)> onQuitRequest;

  // Bookkeeping of the console services.
  int64_t lastPumpMs = -1000;
  int64_t delayDeadlineMs = 0;
  int idlePolls = 0;
  bool busy = false;  // something happened since the last empty poll
  // Counts every change to the machine (screen, BIOS data, keys, mouse, speaker, time): when it
  // has not moved since the host last saw the machine (a pump, or a poll that showed the
  // screen), a poll may be answered without the host (KeyPressed).
  uint64_t changes = 1;
  uint64_t changesAtPump = 0;
  uint64_t videoWrites = 1;  // counts the writes to video memory (Frame::cellWrites)
  int pendingQuit = -1;      // a quit request from the host, handled after its pump returns

  // The program's clock after a long sleep at an empty poll (see GetTime): it hands out every
  // second slept through, one reading each, then the host's own, and only then the input that
  // came meanwhile, as a poll that never slept would have seen them.
  int quietSeconds = 0;    // changes of the seconds the waiting program would only count
  bool shownTime = false;  // `shown` holds the last reading handed out
  LocalTime shown;
  int lagReadings = 0;  // readings still owed, the host's own (lagLast) the last of them
  LocalTime lagLast;
  int lagPolls = 0;  // polls since the last reading of the clock while catching up
  struct HeldInput {
    bool key;
    int a, b, c;  // character and scan; or column, row and buttons
  };
  std::deque<HeldInput> heldInput;
};

// The one machine.
extern Pc thePc;
inline Pc& ThePc() {
  return thePc;
}
// Power-on state for the given adapter profile (video memory blanked, BIOS data set up, mouse
// driver installed, keyboard empty). Keeps the host and the quit handler.
void ResetPc(Adapter adapter);

uint8_t PeekBios(uint16_t offset);
uint16_t PeekBiosWord(uint16_t offset);
void PokeBios(uint16_t offset, uint8_t value);
void PokeBiosWord(uint16_t offset, uint16_t value);

// Video memory for a segment (B000h/B800h plus page steps); nullptr outside the 32 KiB.
uint8_t* VideoAt(uint16_t segment);

// The frame a host should show now.
Frame CurrentFrame();

// Where the host's input arrives.
InputSink& PcInput();

// The machine's software interrupts: INT 10h (video), INT 21h AX=3000h (DOS version),
// INT 33h functions 0, 1, 2, 3, 4, 5, 7, 8 (mouse). Anything else leaves the registers alone.
void PcInterrupt(uint8_t number, Registers& r);

}  // namespace tolv
