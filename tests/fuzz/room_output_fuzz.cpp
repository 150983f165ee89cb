// libFuzzer target for the server's reader of what a room's process sends. The bytes are a
// string of messages, each a length byte and that many bytes, read in turn against one screen as
// the server holds it. Whatever they are: a refused message leaves the screen as it was, and
// after each frame taken, the delta from the screen before and the full frame both read back to
// the screen after.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "hosts/room/room_protocol.hpp"

using namespace tolv::room;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Screen screen;
  screen.cells[0] = 'A';
  for (size_t i = 0; i < size;) {
    // A length of 255 stands for a full frame's size, so the fuzzer reaches whole screens.
    size_t n = data[i++];
    if (n == 255) n = 4011;
    n = std::min(n, size - i);
    const Screen before = screen;
    RoomOutput m;
    if (!DecodeRoomOutput(data + i, n, screen, m)) {
      if (!(screen == before)) std::abort();
    } else if (std::holds_alternative<FrameApplied>(m)) {
      for (const Screen* held : {&before, static_cast<const Screen*>(nullptr)}) {
        const Bytes again = EncodeFrame(screen, held);
        Screen copy = held ? before : Screen{};
        RoomOutput back;
        if (again.size() > kMaxServerMessage ||
            !DecodeRoomOutput(again.data(), again.size(), copy, back) || !(copy == screen))
          std::abort();
      }
    } else if (auto* w = std::get_if<WaitingFor>(&m)) {
      const Bytes again = EncodeWaiting(*w);
      RoomOutput back;
      if (!DecodeRoomOutput(again.data(), again.size(), screen, back) ||
          !(std::get<WaitingFor>(back) == *w))
        std::abort();
    }
    i += n;
  }
  return 0;
}
