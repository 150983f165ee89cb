// The journal's records and how they are written as bytes (FORMAT.md beside this file): the
// tags, varints, texts, checks and the calendar's centiseconds that the writer and the reader
// share.
#pragma once
#include <cstddef>
#include <cstdint>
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
  uint32_t count = 1;  // Now: readings of the clock in a row that gave value
  int a = 0, b = 0, c = 0;
  LocalTime local;
  JournalFileRead file;
};

uint32_t JournalCrc(uint32_t crc, const uint8_t* data, size_t size);

namespace journal {

// Record tags. 0x00..0x7F: now() moved on by that many milliseconds (the common case: one byte).
enum Tag : uint8_t {
  kNowDelta = 0x80,    // zigzag varint delta
  kLocalDelta = 0x81,  // zigzag varint delta in centiseconds
  kLocalFull = 0x82,   // eight varints
  kKey = 0x83,         // character, scan
  kMouse = 0x84,       // varints column, row, buttons
  kQuit = 0x85,        // varint code
  kFileRead = 0x86,
  kCheck = 0x87,  // four bytes: CRC-32 (little-endian) of the bytes since the last check
  kEnd = 0x88,    // varint code, finished byte
  kCut = 0x89,
  kFileWritten = 0x8A,  // varint length, bytes
  kStart = 0x8B,
  kNowSame = 0x8C,     // varint n: n readings of now() giving the last one's value again
  kNowTwice = 0x8D,    // two such readings
  kLocalSmall = 0xC0,  // 0xC0 + d: localTime() moved on by d centiseconds (d < 64)
  kLevel = 0x8E,       // in the start, only when the computer plays above the game's own level
  kPumpEnd = 0xA0,     // 0xA0 + k: pump returned, 0 (k = 0) or 2^(k-1) quiet polls granted
  kPumpEndLast = 0xBF,
};

// A host's clock counts milliseconds from some start: 2^53 of them are some 285,000 years. A
// reading past that is damage, and the program may add its waits to any reading it takes.
constexpr int64_t kClockRange = int64_t{1} << 53;

inline bool MoveClock(int64_t& now, int64_t d) {
  if (d < -2 * kClockRange || d > 2 * kClockRange) return false;
  const int64_t moved = now + d;
  if (moved < -kClockRange || moved > kClockRange) return false;
  now = moved;
  return true;
}

constexpr size_t kCheckEvery = 1024;
constexpr uint64_t kMostRepeats = 4095;  // two bytes of count
constexpr size_t kMaxText = 4096;        // a longer string in a journal is damage

inline void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}
inline uint64_t Zigzag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
inline int64_t Unzigzag(uint64_t v) {
  return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}
inline void PutText(std::vector<uint8_t>& out, const std::string& s) {
  PutVarint(out, s.size());
  out.insert(out.end(), s.begin(), s.end());
}

// Reads from a journal's bytes; every failure says whether the bytes simply ran out.
class Cursor {
 public:
  Cursor(const std::vector<uint8_t>& b, size_t pos, size_t end) : b_(b), pos_(pos), end_(end) {}
  bool byte(uint8_t& v) {
    if (pos_ >= end_) return fail(true);
    v = b_[pos_++];
    return true;
  }
  bool varint(uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t c;
      if (!byte(c)) return false;
      v |= static_cast<uint64_t>(c & 0x7F) << shift;
      if (!(c & 0x80)) return true;
    }
    return fail(false);
  }
  bool signedVarint(int64_t& v) {
    uint64_t u;
    if (!varint(u)) return false;
    v = Unzigzag(u);
    return true;
  }
  bool text(std::string& s, size_t max) {
    uint64_t n;
    if (!varint(n)) return false;
    if (n > max) return fail(false);
    if (end_ - pos_ < n) return fail(true);
    s.assign(reinterpret_cast<const char*>(b_.data() + pos_), n);
    pos_ += n;
    return true;
  }
  bool fail(bool ranOut) {
    ranOut_ = ranOut_ || ranOut;
    return false;
  }
  size_t pos() const { return pos_; }
  bool ranOut() const { return ranOut_; }

 private:
  const std::vector<uint8_t>& b_;
  size_t pos_, end_;
  bool ranOut_ = false;
};

}  // namespace journal

}  // namespace tolv
