// libFuzzer target for a room's reader of what the server sends it. Whatever the bytes: a
// message taken is encoded again into one that reads back the same.
#include <cstddef>
#include <cstdint>

#include "fuzz/room_protocol_fuzz.hpp"
#include "hosts/room/room_protocol.hpp"

using namespace tolv::room;

namespace {

Bytes Again(const RoomInput& m) {
  if (auto* k = std::get_if<Key>(&m)) return EncodeKey(*k);
  if (auto* p = std::get_if<Mouse>(&m)) return EncodeMouse(*p);
  return EncodeQuit(std::get<Quit>(m));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckEncodedAgain<RoomInput>(data, size, DecodeRoomInput, Again);
  return 0;
}
