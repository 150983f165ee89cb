// libFuzzer target for a client's reader of what the server sends. The bytes are a string of
// messages, each a length byte and that many bytes (255: a full frame's size: 4,011 bytes), read in
// turn against the screen the client holds. Whatever they are: a refused message leaves the screen
// as it was, and a room's state taken is encoded again into one that reads back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "hosts/room/room_protocol.hpp"

using namespace tolv::room;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Screen screen;
  for (size_t i = 0; i < size;) {
    size_t n = data[i++];
    if (n == 255) n = 4011;
    n = std::min(n, size - i);
    const Screen before = screen;
    ServerMessage m;
    if (!DecodeServerMessage(data + i, n, screen, m)) {
      if (!(screen == before)) std::abort();
    } else if (auto* room = std::get_if<RoomState>(&m)) {
      const Bytes again = EncodeRoom(*room);
      Screen unused;
      ServerMessage back;
      if (!DecodeServerMessage(again.data(), again.size(), unused, back) ||
          !(std::get<RoomState>(back) == *room))
        std::abort();
    }
    i += n;
  }
  return 0;
}
