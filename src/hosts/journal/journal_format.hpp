// The journal's bytes: what a run took in from outside, one record after another (FORMAT.md
// beside this file describes them). The writer encodes and hands each record to a sink at once;
// the reader checks a whole journal and then yields its records in order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_read.hpp"
#include "platform/host.hpp"

namespace tolv {

constexpr char kJournalMagic[6] = {'T', 'O', 'L', 'V', 'J', 'L'};
constexpr uint8_t kJournalVersion = 2;
// A journal is cut (a Cut record, then nothing) past this size: a demo run for hours stays
// bounded, and so do the recordings kept.
constexpr size_t kJournalLimit = 4u << 20;

// What the program started with: its switch letters, the adapter, the computer's level, the
// folder shown as the DOS prompt's, the top-ten file and when the run began (wall-clock
// seconds, for listings).
struct JournalStart {
  std::vector<std::string> args;
  uint8_t adapter = 0;
  uint8_t level = 0;  // ComputerLevel
  std::string currentDir;
  std::string scoresPath;
  int64_t startedAt = 0;
  bool operator==(const JournalStart&) const = default;
};

// One read of the top-ten file as the system told it (see TopTenFileRead).
using JournalFileRead = FileRead;

struct JournalRecord {
  enum Kind : uint8_t {
    Now,          // value: milliseconds
    Local,        // local
    Key,          // a = character, b = scan
    Mouse,        // a = column, b = row, c = buttons
    Quit,         // a = exit code
    PumpEnd,      // value: quiet polls granted
    FileRead,     // file
    FileWritten,  // file.bytes: the lines saved
    End,          // a = exit code, b = 1 when the player left by their own way
    Cut,          // journaling stopped at the size bound
  } kind = Now;
  int64_t value = 0;
  int a = 0, b = 0, c = 0;
  LocalTime local;
  JournalFileRead file;
};

// Where the journal's bytes go: a file descriptor for the terminal and the window, the page's
// storage in a browser. append is called once per record, before the program acts on it.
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
  // Writes the readings of now() that repeated the last one and are only counted so far.
  void flush();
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
  uint64_t repeats_ = 0;
  std::vector<uint8_t> rec_;
  State st_;
  bool cut_ = false;
};

// Reads a journal. open() checks it all: a torn last record is dropped; anything else wrong
// gives false and a reason for "tolv: cannot replay FILE: REASON".
class JournalReader {
 public:
  bool open(std::vector<uint8_t> bytes, std::string& error);
  const JournalStart& start() const { return start_; }
  // The next record (a run of equal clock readings gives one record each); false at the end.
  bool next(JournalRecord& r);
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
  bool decode(size_t& pos, JournalRecord& r, std::string& error, bool& torn, uint32_t& repeats);
  uint32_t repeatLeft_ = 0;  // readings of now() still to give from a run
  // Shared: a copy of the reader (to look ahead) copies only where it is.
  std::shared_ptr<const std::vector<uint8_t>> data_;
  JournalStart start_;
  size_t first_ = 0, pos_ = 0, end_ = 0, resumeAt_ = 0;
  int64_t lastNow_ = 0, lastLocal_ = 0;
  bool finished_ = false, ended_ = false, cut_ = false;
  int exitCode_ = 0;
  std::string savedAfter_;
};

// Centiseconds since 1 January 1970 for a calendar reading; false for one out of range.
bool LocalToCentiseconds(const LocalTime& t, int64_t& cs);
LocalTime CentisecondsToLocal(int64_t cs);

uint32_t JournalCrc(uint32_t crc, const uint8_t* data, size_t size);

}  // namespace tolv
