// A journal kept in memory, for tests, benchmarks and the fuzz target: what the writer
// appends, and how many writes it took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hosts/journal/journal_writer.hpp"

namespace tolv::test {

class JournalBytes final : public JournalSink {
 public:
  void append(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    ++writes;
  }
  std::vector<uint8_t> bytes;
  int writes = 0;
};

}  // namespace tolv::test
