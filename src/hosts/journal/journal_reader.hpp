// Reads a journal: checks it whole, then yields its records in order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/journal/journal_codec.hpp"
#include "hosts/journal/journal_writer.hpp"

namespace tolv {

// Reads a journal. open() checks it all: a torn last record is dropped; anything else wrong
// gives false and a reason for "tolv: cannot replay FILE: REASON".
class JournalReader {
 public:
  bool open(std::vector<uint8_t> bytes, std::string& error);
  const JournalStart& start() const { return start_; }
  // The next record; false at the end. A run of readings of the clock that gave the same value
  // is one record with their count.
  bool next(JournalRecord& r);
  // Where the reader is, to come back to after looking ahead.
  struct Place {
    size_t pos = 0;
    int64_t lastNow = 0, lastLocal = 0;
  };
  Place place() const { return {pos_, lastNow_, lastLocal_}; }
  void seek(const Place& p) { pos_ = p.pos, lastNow_ = p.lastNow, lastLocal_ = p.lastLocal; }
  // Records from here on are not given: the journal ends there (for a resume).
  void endAt(size_t offset) { end_ = offset; }
  size_t offset() const { return pos_; }
  size_t end() const { return end_; }
  // Facts the check found.
  bool finished() const { return finished_; }  // an End record says the player left
  bool ended() const { return ended_; }        // an End record is there
  bool wasCut() const { return cut_; }
  int exitCode() const { return exitCode_; }
  // Where a resumed run takes over: before the quit request and the end of an unfinished run.
  size_t resumeOffset() const { return resumeAt_; }
  // The writer's state at resumeOffset(): bytes after the last check before it, time bases.
  JournalWriter::State stateAt(size_t offset) const;
  // The lines of the last save that lies after resumeOffset() (empty when none).
  const std::string& savedAfterResume() const { return savedAfter_; }

 private:
  bool decode(size_t& pos, JournalRecord& r, std::string& error, bool& torn);
  // Shared: a copy of the reader (to look ahead) copies only where it is.
  std::shared_ptr<const std::vector<uint8_t>> data_;
  JournalStart start_;
  size_t first_ = 0, pos_ = 0, end_ = 0, resumeAt_ = 0;
  int64_t lastNow_ = 0, lastLocal_ = 0;
  bool finished_ = false, ended_ = false, cut_ = false;
  int exitCode_ = 0;
  std::string savedAfter_;
};

}  // namespace tolv
