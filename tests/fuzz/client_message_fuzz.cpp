// libFuzzer target for the server's reader of a client's messages. Whatever the bytes: a message
// taken is encoded again into one that reads back the same, within the client's size.
#include <cstddef>
#include <cstdint>

#include "fuzz/room_protocol_fuzz.hpp"
#include "hosts/room/room_protocol.hpp"

using namespace tolv::room;

namespace {

Bytes Again(const ClientMessage& m) {
  if (auto* h = std::get_if<Hello>(&m)) return EncodeHello(*h);
  if (auto* k = std::get_if<Key>(&m)) return EncodeKey(*k);
  if (auto* p = std::get_if<Mouse>(&m)) return EncodeMouse(*p);
  return EncodePing(std::get<Ping>(m));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckEncodedAgain<ClientMessage>(data, size, DecodeClientMessage, Again, kMaxClientMessage);
  return 0;
}
