// libFuzzer target for a journal played back through the whole program, as every start does
// with a run left unfinished, to ask where it stopped. Whatever journal the reader takes, the
// program runs on it headless until the journal ends or no longer matches, without a fault
// (a replay writes no file: the top-ten file's seam leaves the disk alone).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/journal/journal_reader.hpp"
#include "start/journal_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tolv::JournalReader reader;
  std::string error;
  if (!reader.open(std::vector<uint8_t>(data, data + size), error)) return 0;
  tolv::ProbeUnfinished(reader);
  return 0;
}
