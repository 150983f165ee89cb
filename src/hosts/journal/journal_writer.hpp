// Writes a journal: encodes each record and hands what has gathered to a sink when asked to.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/journal/journal_codec.hpp"

namespace tolv {

// Where the journal's bytes go: a file descriptor for the terminal and the window, the page's
// storage in a browser. append gets whole records, before anything the program did on them leaves
// the process.
class JournalSink {
 public:
  virtual ~JournalSink() = default;
  virtual void append(const uint8_t* data, size_t size) = 0;
};

// Encodes records. Deltas of time are taken from the last record of their kind; a check (CRC-32
// of the bytes since the last one) follows at a pump's end once enough bytes have gone by.
class JournalWriter {
 public:
  explicit JournalWriter(JournalSink& sink) : sink_(&sink) {}
  void start(const JournalStart& s);
  void now(int64_t ms);
  void localTime(const LocalTime& t);
  void key(uint8_t ch, uint8_t scan);
  void mouse(int col, int row, int buttons);
  void quit(int code);
  void pumpEnd(int32_t granted);  // granted: 0 or a power of two up to 2^30
  void fileRead(const JournalFileRead& r);
  void fileWritten(const std::string& bytes);
  void end(int code, bool finished);
  // Hands the sink the records gathered so far (with the readings of now() that repeated the
  // last one and are only counted), in one append. The start, the top-ten file's records and the
  // end go out at once; the rest wait for this.
  void flush();
  // Whether what is gathered may stay gathered through a wait at clock nowMs: only the clock's
  // and the pumps' records, the first of them taken less than a minute before. Held, they cost
  // a waiting run no write at each of its wakes; a run stopped in the wait resumes at its screen.
  bool mayHoldThroughAWait(int64_t nowMs) const;
  size_t size() const { return st_.size; }
  bool cut() const { return cut_; }

  // Goes on after what a reader has checked (a resumed run appends to its journal).
  struct State {
    size_t size = 0;
    uint32_t crc = 0;  // of the bytes since the last check, not yet finalised
    size_t sinceCheck = 0;
    int64_t lastNow = 0;
    int64_t lastLocal = 0;
  };
  void resumeFrom(const State& s);

 private:
  void emit(std::vector<uint8_t>& rec, bool mayCheck);
  void emitNow(std::vector<uint8_t>& rec, bool mayCheck);
  JournalSink* sink_;
  // Counts the repeated readings into pending_.
  void putRepeats();
  uint64_t repeats_ = 0;
  std::vector<uint8_t> rec_;
  std::vector<uint8_t> pending_;  // whole records not yet appended
  bool pendingInput_ = false;     // a key, a click or a quit request is among them
  int64_t pendingSince_ = 0;      // the clock when the first of them was taken
  State st_;
  bool cut_ = false;
};

}  // namespace tolv
