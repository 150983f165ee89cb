// What the room protocol's fuzz targets share: the fuzzer's bytes as a string of messages, and
// the check that a message read is encoded again into one that reads back the same.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace tolv::room::fuzz {

// Each message of the bytes in turn: a length byte and that many bytes (fewer at the end). A
// length of 255 stands for a full frame's size (4,011 bytes), so the fuzzer reaches whole
// screens.
template <typename Each>
void ForEachMessage(const uint8_t* data, size_t size, Each each) {
  for (size_t i = 0; i < size;) {
    size_t n = data[i++];
    if (n == 255) n = 4011;
    n = std::min(n, size - i);
    each(data + i, n);
    i += n;
  }
}

// Aborts unless the message that decode took from the bytes (if any) is encoded again into one
// of at most `most` bytes that decode reads back to the same encoding.
template <typename Message, typename Decode, typename Encode>
void CheckEncodedAgain(const uint8_t* data, size_t size, Decode decode, Encode again,
                       size_t most = SIZE_MAX) {
  Message m;
  if (!decode(data, size, m)) return;
  const auto bytes = again(m);
  Message back;
  if (bytes.size() > most || !decode(bytes.data(), bytes.size(), back) || again(back) != bytes)
    std::abort();
}

}  // namespace tolv::room::fuzz
