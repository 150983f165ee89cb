/*
 * Keeps the state of the emulated PC and answers the BIOS, DOS and mouse interrupts from it. Input
 * flows in from a host's pump through the sink, which fills the key queue and the mouse state; the
 * game takes it out again through the console calls and interrupt 33h. The picture flows the other
 * way, as CurrentFrame gathers video memory, cursor, border and pointer for the host to present.
 * The changes counter ties the two together: raising it makes KeyPressed stop answering from the
 * host's quiet polls.
 */
#include "platform/pc.hpp"

#include <algorithm>
#include <utility>

namespace tolv {

// ResetPc assigns a new value to this object instead of replacing it, so references to it stay
// valid across a reset.
Pc thePc;

namespace {

// Keys the BIOS buffer holds before it refuses more, as on a PC.
constexpr size_t kKeyBufferKeys = 15;

// Counts keys, not bytes: an extended key is a 0 followed by its scan code, so the bytes 65, 0, 72
// are two keys.
size_t KeysWaiting(const std::deque<uint8_t>& bytes) {
  size_t keys = 0;
  for (size_t i = 0; i < bytes.size(); ++i, ++keys)
    if (bytes[i] == 0) ++i;
  return keys;
}

class PcInputSink final : public InputSink {
 public:
  void keyEvent(uint8_t ch, uint8_t scan) override {
    Pc& pc = ThePc();
    // A key that finds the buffer full is dropped whole, so an extended key never leaves its 0
    // without a scan code.
    if (KeysWaiting(pc.keyBytes) >= kKeyBufferKeys) return;
    if (ch == 0) {
      pc.keyBytes.push_back(0);
      pc.keyBytes.push_back(scan);
    } else {
      pc.keyBytes.push_back(ch);
    }
    // Makes IdlePoll start its count of empty polls again, so the host is not put to sleep while
    // the game handles the key.
    pc.busy = true;
    ++pc.changes;
  }
  // Turns a 1-based cell into the driver's units of 8 per cell, so column 80 becomes 632, then
  // holds it inside the range the game has set.
  void mouseEvent(int col, int row, int buttons) override {
    MouseDriver& m = ThePc().mouse;
    m.x = std::clamp((col - 1) * 8, m.minX, m.maxX);
    m.y = std::clamp((row - 1) * 8, m.minY, m.maxY);
    const auto b = static_cast<uint16_t>(buttons);
    // Compares with the newest state known, queued or not. The state the game can read now may be
    // several changes behind.
    const uint16_t last = m.pendingButtons.empty() ? m.buttons : m.pendingButtons.back();
    for (int i = 0; i < 3; ++i) {
      // Picks the buttons that went down: from 1 to 3, 3 & ~1 leaves 2, so only the right button
      // counts a press.
      if ((b & ~last) & (1u << i)) {
        ++m.presses[i];
        m.pressX[i] = m.x;
        m.pressY[i] = m.y;
      }
    }
    if (b != last) {
      // While the game has not read the last change, further ones wait in line. A quick click
      // gives 1 and then queues 0, so two reads see the press and the release.
      if (m.unreadChange) {
        m.pendingButtons.push_back(b);
      } else {
        m.buttons = b;
        m.unreadChange = true;
      }
    }
    ThePc().busy = true;
    ++ThePc().changes;
  }
  void quitEvent(int exitCode) override {
    // The first request keeps its exit code; a negative value means none is pending. Pump acts on
    // it once the host's pump has returned.
    if (ThePc().pendingQuit < 0) ThePc().pendingQuit = exitCode;
    ++ThePc().changes;
  }
};

PcInputSink inputSink;

// A function the chosen adapter lacks leaves the registers as the caller set them, which is how a
// program probing for the adapter tells that nothing answered.
void VideoInterrupt(Registers& r) {
  Pc& pc = thePc;
  const bool ega = pc.adapter == Adapter::Ega || pc.adapter == Adapter::Vga;
  switch (r.ah()) {
    case 0x01:
      PokeBiosWord(bios::CursorShape, r.cx);
      break;
    case 0x02:
      // Each page has its own word, row in the high byte and column in the low one, both from 0:
      // row 4, column 9 is stored as 0x0409.
      if (r.bh() < kPages) PokeBiosWord(bios::CursorPos + 2 * r.bh(), (r.dh() << 8) | r.dl());
      break;
    case 0x03: {
      uint16_t pos = PeekBiosWord(bios::CursorPos + 2 * (r.bh() & 7));
      r.dx = pos;
      r.cx = PeekBiosWord(bios::CursorShape);
      break;
    }
    case 0x0B:
      if (r.bh() == 0) pc.border = r.bl() & 0x0F;
      break;
    case 0x0F:
      r.setAl(PeekBios(bios::VideoMode));
      r.setAh(static_cast<uint8_t>(PeekBiosWord(bios::Columns)));
      r.setBh(PeekBios(bios::ActivePage));
      break;
    case 0x12:
      if (!ega) break;
      if (r.bl() == 0x10) {
        r.setBh(pc.adapter == Adapter::Mda ? 1 : 0);
        r.setBl(3);  // 256 KiB
        r.cx = 0x0009;
      } else if (r.bl() == 0x34 && pc.adapter == Adapter::Vga) {
        r.setAl(0x12);  // cursor emulation set
      }
      break;
    case 0x1A:
      if (r.al() == 0 && pc.adapter == Adapter::Vga) {
        r.setAl(0x1A);
        r.bx = 0x0008;  // VGA with colour display, no second display
      }
      break;
    default:
      break;  // 15h (Convertible), 30h (third-party tables): not on this machine
  }
}

void MouseInterrupt(Registers& r) {
  MouseDriver& m = thePc.mouse;
  // AX keeps the 0 of a reset call, where an installed driver would answer 0xFFFF.
  if (!m.installed) return;  // an empty vector: nothing answers
  auto clampPos = [&] {
    m.x = std::clamp(m.x, m.minX, m.maxX);
    m.y = std::clamp(m.y, m.minY, m.maxY);
  };
  switch (r.ax) {
    case 0:
      r.ax = 0xFFFF;
      r.bx = 2;
      // The pointer shows only at 0, and showing never counts above that. From -1, one hide gives
      // -2, and it then takes two shows to bring the pointer back.
      m.showCount = -1;
      m.minX = 0, m.maxX = 639, m.minY = 0, m.maxY = 199;
      m.x = 320, m.y = 96;
      m.buttons = 0;
      m.unreadChange = false;
      m.pendingButtons.clear();
      m.presses = {};
      break;
    case 1:
      if (m.showCount < 0) ++m.showCount;
      break;
    case 2:
      --m.showCount;
      break;
    case 3:
      ++m.reads;
      r.bx = m.buttons;
      r.cx = static_cast<uint16_t>(m.x);
      r.dx = static_cast<uint16_t>(m.y);
      // The answer is already in the registers, so the next queued state can move up for the
      // following read. The position is not queued: a read gives the latest one even with an older
      // button state.
      m.unreadChange = !m.pendingButtons.empty();
      if (m.unreadChange) {
        m.buttons = m.pendingButtons.front();
        m.pendingButtons.pop_front();
      }
      break;
    case 4:
      m.x = static_cast<int16_t>(r.cx);
      m.y = static_cast<int16_t>(r.dx);
      clampPos();
      break;
    case 5:
      r.ax = m.buttons;
      if (r.bx < 3) {
        const int i = r.bx;
        // Reading the count of presses also clears it. This call reports the buttons without
        // moving the queue on.
        r.bx = std::exchange(m.presses[i], 0);
        r.cx = static_cast<uint16_t>(m.pressX[i]);
        r.dx = static_cast<uint16_t>(m.pressY[i]);
      }
      break;
    case 7:
      // The limits may come in either order and are signed. The pointer is pulled into the new
      // range at once.
      m.minX = std::min<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      m.maxX = std::max<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      clampPos();
      break;
    case 8:
      m.minY = std::min<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      m.maxY = std::max<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      clampPos();
      break;
    default:
      break;
  }
}

}  // namespace

// Matches lower case only, and leaves out untouched when the name is unknown.
bool ParseAdapter(const std::string& name, Adapter& out) {
  if (name == "vga")
    out = Adapter::Vga;
  else if (name == "ega")
    out = Adapter::Ega;
  else if (name == "cga")
    out = Adapter::Cga;
  else if (name == "mda")
    out = Adapter::Mda;
  else
    return false;
  return true;
}

// Puts the machine in its power-on state; only the host, the quit handler and the running count of
// video writes survive.
void ResetPc(Adapter adapter) {
  Host* host = thePc.host;
  auto quit = std::move(thePc.onQuitRequest);
  const uint64_t videoWrites = thePc.videoWrites;  // goes on counting: hosts compare it
  thePc = Pc{};
  // One more than before, so a host comparing counts sees that the cells have changed.
  thePc.videoWrites = videoWrites + 1;
  thePc.host = host;
  thePc.onQuitRequest = std::move(quit);
  thePc.adapter = adapter;
  for (size_t i = 0; i < thePc.video.size(); i += 2) {
    thePc.video[i] = ' ';
    thePc.video[i + 1] = 0x07;
  }
  const bool mono = adapter == Adapter::Mda;
  PokeBios(bios::VideoMode, mono ? 7 : 3);
  PokeBiosWord(bios::Columns, 80);
  PokeBiosWord(bios::PageSize, 0x1000);
  PokeBiosWord(bios::CursorShape, mono ? 0x0B0C : 0x0607);
  PokeBios(bios::ActivePage, 0);
  if (adapter == Adapter::Vga || adapter == Adapter::Ega) {
    PokeBios(bios::RowsMinusOne, 24);
    PokeBiosWord(bios::CharHeight, adapter == Adapter::Vga ? 16 : 14);
    PokeBios(bios::EgaInfo, 0x60);
  }
  // Dates the last pump a second back, so the first keyboard poll passes the one-millisecond test
  // and reaches the host.
  if (host) thePc.lastPumpMs = host->now() - 1000;
}

uint8_t PeekBios(uint16_t offset) {
  return offset < 256 ? thePc.biosData[offset] : 0;
}
uint16_t PeekBiosWord(uint16_t offset) {
  return static_cast<uint16_t>(PeekBios(offset) | (PeekBios(offset + 1) << 8));
}
// Offsets past the 256 bytes are ignored, though the call still counts as a change.
void PokeBios(uint16_t offset, uint8_t value) {
  if (offset < 256) thePc.biosData[offset] = value;
  ++thePc.changes;
}
void PokeBiosWord(uint16_t offset, uint16_t value) {
  PokeBios(offset, value & 0xFF);
  PokeBios(offset + 1, value >> 8);
}

// Maps a real-mode segment to video memory, 16 bytes per step: on a colour adapter 0xB900 gives
// offset 4096. Segments outside give nullptr. Handing out the pointer counts no write, so code
// that stores through it must raise videoWrites itself.
uint8_t* VideoAt(uint16_t segment) {
  const int base = thePc.adapter == Adapter::Mda ? 0xB000 : 0xB800;
  const long offset = (static_cast<long>(segment) - base) * 16;
  if (offset < 0 || offset >= static_cast<long>(thePc.video.size())) return nullptr;
  return thePc.video.data() + offset;
}

// The frame borrows the cells from the live machine instead of copying them, so later writes show
// through it.
Frame CurrentFrame() {
  Frame f;
  f.cells = thePc.video.data();
  f.cellWrites = thePc.videoWrites;
  const uint16_t pos = PeekBiosWord(bios::CursorPos);
  f.cursorRow = (pos >> 8) + 1;
  f.cursorCol = (pos & 0xFF) + 1;
  f.cursorShape = PeekBiosWord(bios::CursorShape);
  f.cursorVisible = (f.cursorShape & 0x2000) == 0;
  f.border = thePc.border;
  const MouseDriver& m = thePc.mouse;
  f.mouseVisible = m.installed && m.showCount >= 0;
  f.mouseCol = m.x / 8 + 1;
  f.mouseRow = m.y / 8 + 1;
  f.monochrome = thePc.adapter == Adapter::Mda;
  return f;
}

InputSink& PcInput() {
  return inputSink;
}

void PcInterrupt(uint8_t number, Registers& r) {
  // Counts every interrupt, even one that only reads, so the next KeyPressed goes on to
  // PollKeyboard.
  ++thePc.changes;
  switch (number) {
    case 0x10:
      VideoInterrupt(r);
      break;
    case 0x21:
      if (r.ah() == 0x30) {
        r.setAl(thePc.dosMajor);
        r.setAh(thePc.dosMinor);
      }
      break;
    case 0x33:
      MouseInterrupt(r);
      break;
    default:
      break;
  }
}

}  // namespace tolv
