// libFuzzer target for the server's reader of what a room's process sends. The bytes are a
// string of messages, each a length byte and that many bytes, read in turn against one screen as
// the server holds it. Whatever they are: a refused message leaves the screen as it was, and
// after each frame taken, the delta from the screen before and the full frame both read back to
// the screen after.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/room_protocol_fuzz.hpp"
#include "hosts/room/room_protocol.hpp"

using namespace tolv::room;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Screen screen;
  screen.cells[0] = 'A';
  fuzz::ForEachMessage(data, size, [&](const uint8_t* message, size_t n) {
    const Screen before = screen;
    RoomOutput m;
    if (!DecodeRoomOutput(message, n, screen, m)) {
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
  });
  return 0;
}
