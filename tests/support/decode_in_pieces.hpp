// Terminal bytes decoded as they would arrive in reads cut at the given offsets, then after the
// Esc delay: what the decoder's tests and its fuzz target compare with the bytes read whole.
#pragma once
#include <string>
#include <vector>

#include "hosts/terminal/terminal_input.hpp"

namespace tolv {

inline std::vector<TerminalEvent> DecodeInPieces(TerminalInput& input, const std::string& bytes,
                                                 const std::vector<size_t>& cuts) {
  std::vector<TerminalEvent> events;
  size_t from = 0;
  for (size_t cut : cuts) {
    input.feed(bytes.data() + from, cut - from);
    input.decode(events);
    from = cut;
  }
  input.feed(bytes.data() + from, bytes.size() - from);
  input.decode(events);
  input.flush(events);
  return events;
}

}  // namespace tolv
