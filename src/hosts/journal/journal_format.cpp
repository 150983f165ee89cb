/*
 * Turns a run's inputs into journal bytes and back. Writer methods build a record in rec_; emit()
 * puts pending repeats of the clock before it, and emitNow() bounds the size, adds the CRC check
 * and hands the bytes to the sink. In the reader, open() checks the whole journal, drops a torn
 * tail and picks the point to resume, next() then hands out records, and stateAt() rebuilds the
 * writer's state at an offset for resumeFrom(). Clock and calendar are written as differences from
 * the last reading, so both sides must take the records in the same order from the same beginning.
 */
#include "hosts/journal/journal_format.hpp"

#include <array>
#include <chrono>
#include <cstring>

namespace tolv {

namespace {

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

// Leaves now as it was when it returns false. The first test keeps the sum from overflowing: d is
// at most 2^54 either way and now at most 2^53.
bool MoveClock(int64_t& now, int64_t d) {
  if (d < -2 * kClockRange || d > 2 * kClockRange) return false;
  const int64_t moved = now + d;
  if (moved < -kClockRange || moved > kClockRange) return false;
  now = moved;
  return true;
}

// The least gap, not the exact one: the check waits for a record that may carry it.
constexpr size_t kCheckEvery = 1024;
constexpr uint64_t kMostRepeats = 4095;  // two bytes of count
constexpr size_t kMaxText = 4096;        // a longer string in a journal is damage

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 is written as 0xAC
// 0x02, and 0 as one byte.
void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}
// Folds the sign into the lowest bit so small values of either sign stay short: 0, -1, 1, -2
// become 0, 1, 2, 3. Shifting as unsigned avoids signed overflow.
uint64_t Zigzag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
int64_t Unzigzag(uint64_t v) {
  return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}
void PutText(std::vector<uint8_t>& out, const std::string& s) {
  PutVarint(out, s.size());
  out.insert(out.end(), s.begin(), s.end());
}

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

// Reads from a journal's bytes; every failure says whether the bytes simply ran out.
class Cursor {
 public:
  // Keeps a reference to b, which must outlive the cursor; end may lie short of the vector's end
  // but not past it.
  Cursor(const std::vector<uint8_t>& b, size_t pos, size_t end) : b_(b), pos_(pos), end_(end) {}
  bool byte(uint8_t& v) {
    if (pos_ >= end_) return fail(true);
    v = b_[pos_++];
    return true;
  }
  bool varint(uint64_t& v) {
    v = 0;
    // Ten bytes at most, enough for 64 bits; a tenth byte that still asks for more is damage
    // rather than a short read.
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t c;
      if (!byte(c)) return false;
      v |= static_cast<uint64_t>(c & 0x7F) << shift;
      if (!(c & 0x80)) return true;
    }
    return fail(false);
  }
  bool small(int& v, uint64_t max) {
    uint64_t u;
    if (!varint(u)) return false;
    if (u > max) return fail(false);
    v = static_cast<int>(u);
    return true;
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
    // pos_ does not pass end_, so the subtraction cannot wrap. The test against max comes first,
    // so an absurd length counts as damage and not as missing bytes.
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

int64_t DaysFromCivil(int y, int m, int d) {
  using namespace std::chrono;
  return sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}}
      .time_since_epoch()
      .count();
}

}  // namespace

// The inversions at both ends let calls chain: the CRC of one piece passed in with the next piece
// gives the CRC of both together. The writer adds record by record this way, while the reader
// takes a whole stretch at once.
uint32_t JournalCrc(uint32_t crc, const uint8_t* data, size_t size) {
  const auto& t = CrcTable();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = t[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Succeeds for a moment that CentisecondsToLocal() would give back field for field, so a leap
// second, a wrong weekday or a year outside 1900 to 9999 is refused and cs is left alone.
bool LocalToCentiseconds(const LocalTime& t, int64_t& cs) {
  using namespace std::chrono;
  // The day is checked before it meets chrono's day, which keeps it in a byte (2075 is 27).
  if (t.year < 1900 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 ||
      t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59 ||
      t.hundredths < 0 || t.hundredths > 99) {
    return false;
  }
  const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)},
                           day{static_cast<unsigned>(t.day)}};
  if (!ymd.ok()) return false;
  const int64_t days = DaysFromCivil(t.year, t.month, t.day);
  if (weekday{sys_days{ymd}}.c_encoding() != static_cast<unsigned>(t.weekday)) return false;
  // One day and 1.05 seconds after the start of 1970 gives 8640000 + 105 = 8640105.
  cs = ((days * 24 + t.hour) * 60 + t.minute) * 6000 + t.second * 100 + t.hundredths;
  return true;
}

LocalTime CentisecondsToLocal(int64_t cs) {
  using namespace std::chrono;
  int64_t days = cs / 8640000, rest = cs % 8640000;
  // Division cuts toward zero, so a moment before 1970 is moved to the day below: -1 becomes day
  // -1 and 8639999, which is 23:59:59.99 on 31 December 1969.
  if (rest < 0) rest += 8640000, --days;
  const sys_days d{std::chrono::days{days}};
  const year_month_day ymd{d};
  LocalTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.weekday = static_cast<int>(weekday{d}.c_encoding());
  t.hour = static_cast<int>(rest / 360000);
  t.minute = static_cast<int>(rest / 6000 % 60);
  t.second = static_cast<int>(rest / 100 % 60);
  t.hundredths = static_cast<int>(rest % 100);
  return t;
}

// --- writer ---

void JournalWriter::flush() {
  // Writes the counted repeats in runs of at most kMostRepeats: 5000 go out as 4095 and 905. A
  // lone one is a step of 0 ms. After a cut the rest are dropped.
  while (repeats_ > 0 && !cut_) {
    const uint64_t n = std::min<uint64_t>(repeats_, kMostRepeats);
    repeats_ -= n;
    std::vector<uint8_t> rec;
    if (n == 1) {
      rec.push_back(0);
    } else if (n == 2) {
      rec.push_back(kNowTwice);
    } else {
      rec.push_back(kNowSame);
      PutVarint(rec, n);
    }
    emitNow(rec, false);
  }
  repeats_ = 0;
}

void JournalWriter::emit(std::vector<uint8_t>& rec, bool mayCheck) {
  // The repeats were read before this record, so they must stand before it.
  flush();
  emitNow(rec, mayCheck);
}

void JournalWriter::emitNow(std::vector<uint8_t>& rec, bool mayCheck) {
  if (cut_) return;
  // The record that would pass the limit is replaced by a Cut, with a check forced after it; those
  // few bytes may lie beyond the limit. Nothing more is written until resumeFrom().
  if (st_.size + rec.size() > kJournalLimit) {
    rec.clear();
    rec.push_back(kCut);
    cut_ = true;
    mayCheck = true;
    st_.sinceCheck = kCheckEvery;
  }
  // Taken before the check is added, so check bytes belong to no CRC.
  st_.crc = JournalCrc(st_.crc, rec.data(), rec.size());
  st_.sinceCheck += rec.size();
  // Clock, calendar, key and mouse records pass mayCheck as false and just lengthen the stretch,
  // which is closed by a later pump end, file or end record.
  if (mayCheck && st_.sinceCheck >= kCheckEvery) {
    // The check goes out with the record it follows: one write.
    const uint32_t crc = st_.crc;
    rec.push_back(kCheck);
    for (int i = 0; i < 4; ++i) rec.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    st_.crc = 0;
    st_.sinceCheck = 0;
  }
  st_.size += rec.size();
  sink_->append(rec.data(), rec.size());
  rec.clear();
}

void JournalWriter::resumeFrom(const State& s) {
  // The state must describe the bytes already in the sink, as stateAt() gives it; the differences
  // and the running CRC go on from there.
  st_ = s;
  cut_ = false;
  repeats_ = 0;
}

void JournalWriter::start(const JournalStart& s) {
  // Must be the first call on a fresh state: the reader expects the magic at byte 0 and checks the
  // CRC from there.
  rec_.assign(kJournalMagic, kJournalMagic + sizeof kJournalMagic);
  rec_.push_back(kJournalVersion);
  rec_.push_back(kStart);
  PutVarint(rec_, s.args.size());
  for (const std::string& a : s.args) PutText(rec_, a);
  rec_.push_back(s.adapter);
  PutText(rec_, s.currentDir);
  PutText(rec_, s.scoresPath);
  PutVarint(rec_, Zigzag(s.startedAt));
  if (s.level != 0) {
    rec_.push_back(kLevel);
    rec_.push_back(s.level);
  }
  // Forces a check right behind the start, without which open() refuses the journal.
  st_.sinceCheck = kCheckEvery;
  emit(rec_, true);
}

void JournalWriter::now(int64_t ms) {
  const int64_t d = ms - st_.lastNow;
  if (d == 0) {
    // Counted, and written with the next record or flush: the program acts on a repeated
    // reading only inside itself until it next shows, sounds or asks for something.
    ++repeats_;
    return;
  }
  st_.lastNow = ms;
  // Here d is not 0, which was counted above: from 1000 to 1016 is the single byte 0x10. A clock
  // set back or a longer step takes the varint form.
  if (d >= 0 && d < 0x80) {
    rec_.push_back(static_cast<uint8_t>(d));
  } else {
    rec_.push_back(kNowDelta);
    PutVarint(rec_, Zigzag(d));
  }
  emit(rec_, false);
}

void JournalWriter::localTime(const LocalTime& t) {
  int64_t cs;
  if (LocalToCentiseconds(t, cs)) {
    const int64_t d = cs - st_.lastLocal;
    if (d >= 0 && d < 64) {
      rec_.push_back(static_cast<uint8_t>(kLocalSmall + d));
    } else {
      rec_.push_back(kLocalDelta);
      PutVarint(rec_, Zigzag(d));
    }
    st_.lastLocal = cs;
  } else {
    // lastLocal_ is left alone, here and in decode(), so the next difference counts from the same
    // moment on both sides.
    rec_.push_back(kLocalFull);
    for (int v : {t.year, t.month, t.day, t.weekday, t.hour, t.minute, t.second, t.hundredths})
      PutVarint(rec_, Zigzag(v));
  }
  emit(rec_, false);
}

void JournalWriter::key(uint8_t ch, uint8_t scan) {
  rec_.push_back(kKey);
  rec_.push_back(ch);
  rec_.push_back(scan);
  emit(rec_, false);
}

void JournalWriter::mouse(int col, int row, int buttons) {
  rec_.push_back(kMouse);
  for (int v : {col, row, buttons}) PutVarint(rec_, Zigzag(v));
  emit(rec_, false);
}

void JournalWriter::quit(int code) {
  // The code has to be 0 to 255, the range decode() accepts.
  rec_.push_back(kQuit);
  PutVarint(rec_, Zigzag(code));
  emit(rec_, false);
}

void JournalWriter::pumpEnd(int32_t granted) {
  // Rounds down to a power of two: 100 gives k = 7, read back as 64, and 0 or less gives k = 0.
  // Stopping at 31 keeps the tag at or below kPumpEndLast.
  int k = 0;
  while (k < 31 && granted > 0 && (int32_t{1} << k) <= granted) ++k;
  rec_.push_back(static_cast<uint8_t>(kPumpEnd + k));
  emit(rec_, true);
}

void JournalWriter::fileRead(const JournalFileRead& r) {
  // The order of the fields must match the kFileRead case of decode().
  rec_.push_back(kFileRead);
  for (int v : {r.openError, r.statError, r.readError}) PutVarint(rec_, Zigzag(v));
  rec_.push_back(
      static_cast<uint8_t>((r.regular ? 1 : 0) | (r.directory ? 2 : 0) | (r.plantedLink ? 4 : 0)));
  PutVarint(rec_, r.mode);
  PutVarint(rec_, r.owner);
  PutVarint(rec_, r.group);
  PutVarint(rec_, Zigzag(r.statSize));
  PutText(rec_, r.bytes);
  emit(rec_, true);
}

void JournalWriter::fileWritten(const std::string& bytes) {
  rec_.push_back(kFileWritten);
  PutText(rec_, bytes);
  emit(rec_, true);
}

void JournalWriter::end(int code, bool finished) {
  // Flushed before cut_ is tested, because writing the repeats may itself cause the cut, and
  // open() refuses a record after a Cut.
  flush();
  if (cut_) return;
  rec_.push_back(kEnd);
  PutVarint(rec_, Zigzag(code));
  rec_.push_back(finished ? 1 : 0);
  st_.sinceCheck = kCheckEvery;
  emit(rec_, true);
}

// --- reader ---

bool JournalReader::decode(size_t& pos, JournalRecord& r, std::string& error, bool& torn,
                           uint32_t& repeats) {
  // pos moves on when a whole record was read. On failure torn tells bytes that ran out from
  // damage, and error is set for damage alone.
  Cursor c(*data_, pos, end_);
  torn = false;
  const auto bad = [&](const char* what) {
    torn = c.ranOut();
    if (!torn) error = what;
    return false;
  };
  uint8_t tag;
  if (!c.byte(tag)) return bad("");
  r = JournalRecord{};
  repeats = 0;
  if (tag >= kLocalSmall) {
    lastLocal_ += tag - kLocalSmall;
    if (lastLocal_ > 25340230080000LL) return bad("a calendar record is damaged");
    r.kind = JournalRecord::Local;
    r.local = CentisecondsToLocal(lastLocal_);
  } else if (tag == kNowTwice) {
    r.kind = JournalRecord::Now;
    r.value = lastNow_;
    repeats = 1;
  } else if (tag == kNowSame) {
    uint64_t n;
    if (!c.varint(n)) return bad("a clock record is damaged");
    // Runs of 1 and 2 have their own forms, so a smaller count is damage. A count of 5 gives this
    // reading and 4 more from next().
    if (n < 3 || n > kMostRepeats) return bad("a clock record is damaged");
    r.kind = JournalRecord::Now;
    r.value = lastNow_;
    repeats = static_cast<uint32_t>(n - 1);
  } else if (tag < 0x80) {
    r.kind = JournalRecord::Now;
    if (!MoveClock(lastNow_, tag)) return bad("a clock record is damaged");
    r.value = lastNow_;
  } else if (tag >= kPumpEnd && tag <= kPumpEndLast) {
    r.kind = JournalRecord::PumpEnd;
    const int k = tag - kPumpEnd;
    if (k > 31) return bad("a record is damaged");
    r.value = k == 0 ? 0 : int64_t{1} << (k - 1);
  } else {
    switch (tag) {
      case kNowDelta: {
        int64_t d;
        if (!c.signedVarint(d)) return bad("a clock record is damaged");
        r.kind = JournalRecord::Now;
        if (!MoveClock(lastNow_, d)) return bad("a clock record is damaged");
        r.value = lastNow_;
        break;
      }
      case kLocalDelta: {
        int64_t d;
        if (!c.signedVarint(d)) return bad("a calendar record is damaged");
        // d can be any 64-bit value, so the sum is checked for overflow and stored once it is in
        // range.
        int64_t cs;
        // Years 1900..9999.
        if (__builtin_add_overflow(lastLocal_, d, &cs) || cs < -220898880000LL ||
            cs > 25340230080000LL)
          return bad("a calendar record is damaged");
        lastLocal_ = cs;
        r.kind = JournalRecord::Local;
        r.local = CentisecondsToLocal(cs);
        break;
      }
      case kLocalFull: {
        // What a host's calendar can give (a leap second too), though not a moment the delta
        // form holds: a year outside it, or a day or weekday that does not fit the date. The
        // program computes with these fields, so a reading past them is damage.
        static constexpr int64_t kLeast[8] = {0, 1, 1, 0, 0, 0, 0, 0};
        static constexpr int64_t kMost[8] = {65535, 12, 31, 6, 23, 59, 60, 99};
        int64_t v[8];
        for (int i = 0; i < 8; ++i) {
          if (!c.signedVarint(v[i])) return bad("a calendar record is damaged");
          if (v[i] < kLeast[i] || v[i] > kMost[i]) return bad("a calendar record is damaged");
        }
        r.kind = JournalRecord::Local;
        r.local = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                   static_cast<int>(v[3]), static_cast<int>(v[4]), static_cast<int>(v[5]),
                   static_cast<int>(v[6]), static_cast<int>(v[7])};
        break;
      }
      case kKey: {
        uint8_t ch, scan;
        if (!c.byte(ch) || !c.byte(scan)) return bad("a key record is damaged");
        r.kind = JournalRecord::Key;
        r.a = ch, r.b = scan;
        break;
      }
      case kMouse: {
        int64_t v[3];
        for (int64_t& x : v) {
          if (!c.signedVarint(x)) return bad("a mouse record is damaged");
          if (x < -10000 || x > 10000) return bad("a mouse record is damaged");
        }
        r.kind = JournalRecord::Mouse;
        r.a = static_cast<int>(v[0]), r.b = static_cast<int>(v[1]), r.c = static_cast<int>(v[2]);
        break;
      }
      case kQuit:
      case kEnd: {
        int64_t code;
        if (!c.signedVarint(code) || code < 0 || code > 255)
          return bad("an exit record is damaged");
        r.kind = tag == kQuit ? JournalRecord::Quit : JournalRecord::End;
        r.a = static_cast<int>(code);
        if (tag == kEnd) {
          uint8_t f;
          if (!c.byte(f)) return bad("");
          if (f > 1) return bad("an exit record is damaged");
          r.b = f;
        }
        break;
      }
      case kFileRead: {
        JournalFileRead& f = r.file;
        int64_t e[3], size;
        for (int64_t& x : e) {
          if (!c.signedVarint(x)) return bad("a top-ten record is damaged");
          if (x < 0 || x > 4095) return bad("a top-ten record is damaged");
        }
        uint8_t flags;
        uint64_t mode, owner, group;
        if (!c.byte(flags) || !c.varint(mode) || !c.varint(owner) || !c.varint(group) ||
            !c.signedVarint(size) || !c.text(f.bytes, 241)) {
          return bad("a top-ten record is damaged");
        }
        if (flags > 7 || mode > 07777 || owner > UINT32_MAX || group > UINT32_MAX)
          return bad("a top-ten record is damaged");
        f.plantedLink = flags & 4;
        f.owner = static_cast<uint32_t>(owner);
        f.group = static_cast<uint32_t>(group);
        f.openError = static_cast<int32_t>(e[0]);
        f.statError = static_cast<int32_t>(e[1]);
        f.readError = static_cast<int32_t>(e[2]);
        f.regular = flags & 1;
        f.directory = flags & 2;
        f.mode = static_cast<uint32_t>(mode);
        f.statSize = size;
        r.kind = JournalRecord::FileRead;
        break;
      }
      case kFileWritten:
        if (!c.text(r.file.bytes, 240)) return bad("a top-ten record is damaged");
        r.kind = JournalRecord::FileWritten;
        break;
      case kCut:
        r.kind = JournalRecord::Cut;
        break;
      default:
        return bad("a record is damaged");
    }
  }
  // Left alone on failure, so open() can end the journal at the first byte of a torn record.
  pos = c.pos();
  return true;
}

bool JournalReader::open(std::vector<uint8_t> bytes, std::string& error) {
  data_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  const std::vector<uint8_t>& bytes_ = *data_;
  end_ = bytes_.size();
  if (bytes_.empty()) {
    error = "it is empty";
    return false;
  }
  if (bytes_.size() < sizeof kJournalMagic ||
      std::memcmp(bytes_.data(), kJournalMagic, sizeof kJournalMagic) != 0) {
    error = "it is not a journal of tolv";
    return false;
  }
  if (bytes_.size() == sizeof kJournalMagic) {
    error = "it ends before its start";
    return false;
  }
  if (const uint8_t made = bytes_[sizeof kJournalMagic]; made != kJournalVersion) {
    error = std::string("it was written by ") + (made > kJournalVersion ? "a newer" : "an older") +
            " version of tolv (journal format " + std::to_string(made) + ", this one reads " +
            std::to_string(kJournalVersion) + ")";
    return false;
  }
  // The start record.
  Cursor c(bytes_, sizeof kJournalMagic + 1, end_);
  uint8_t tag;
  uint64_t n;
  int64_t startedAt;
  bool ok = c.byte(tag) && tag == kStart && c.varint(n) && n <= 64;
  for (uint64_t i = 0; ok && i < n; ++i) {
    start_.args.emplace_back();
    ok = c.text(start_.args.back(), kMaxText);
  }
  ok = ok && c.byte(start_.adapter) && start_.adapter <= 3 && c.text(start_.currentDir, kMaxText) &&
       c.text(start_.scoresPath, kMaxText) && c.signedVarint(startedAt);
  start_.startedAt = ok ? startedAt : 0;
  uint32_t crc = 0;
  size_t checkFrom = 0;
  // The start's own check.
  const auto check = [&](Cursor& k) {
    // k stands just past the check's tag, so the 1 taken off leaves the tag out of the CRC.
    const uint32_t want = JournalCrc(crc, bytes_.data() + checkFrom, k.pos() - checkFrom - 1);
    uint32_t got = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b;
      if (!k.byte(b)) return false;
      got |= static_cast<uint32_t>(b) << (8 * i);
    }
    return got == want;
  };
  ok = ok && c.byte(tag);
  // An optional level pushes the check back by two bytes; tag is read again so that it holds the
  // check's.
  if (ok && tag == kLevel)
    ok = c.byte(start_.level) && start_.level >= 1 && start_.level <= 2 && c.byte(tag);
  ok = ok && tag == kCheck && check(c);
  if (!ok) {
    error = c.ranOut() ? "it ends before its start" : "its start is damaged";
    return false;
  }
  first_ = c.pos();
  checkFrom = first_;
  // The records, each check compared with the bytes before it.
  size_t pos = first_;
  size_t lastQuit = SIZE_MAX, endAt = SIZE_MAX;
  lastNow_ = lastLocal_ = 0;
  while (pos < end_) {
    if (bytes_[pos] == kCheck) {
      Cursor k(bytes_, pos + 1, end_);
      if (!check(k)) {
        // pos still stands at the check's tag, so a half-written check is left out of the journal.
        if (k.ranOut()) break;  // torn
        error =
            "its bytes are damaged (a check does not match at byte " + std::to_string(pos) + ")";
        return false;
      }
      pos = k.pos();
      checkFrom = pos;
      crc = 0;
      continue;
    }
    JournalRecord r;
    bool torn = false;
    uint32_t repeats = 0;
    const size_t at = pos;
    if (!decode(pos, r, error, torn, repeats)) {
      // A record cut short at the end is dropped without an error; the records before it stay
      // usable.
      if (torn) break;
      error += " at byte " + std::to_string(at);
      return false;
    }
    // Tested before the flags are set below, so the End or Cut itself passes; checks after it were
    // handled above.
    if (ended_ || cut_) {
      error = "there are records after its end (byte " + std::to_string(at) + ")";
      return false;
    }
    if (r.kind == JournalRecord::Quit) lastQuit = at;
    if (r.kind == JournalRecord::End) {
      ended_ = true;
      finished_ = r.b == 1;
      exitCode_ = r.a;
      endAt = at;
    }
    if (r.kind == JournalRecord::Cut) cut_ = true;
  }
  end_ = pos;
  // Without an end, the run goes on from the last whole record. With one, it goes back to before
  // the last quit request, or to before the End if there was none: a quit at byte 900 and an end
  // at 950 give 900.
  resumeAt_ = !ended_ ? end_ : lastQuit != SIZE_MAX ? lastQuit : endAt;
  // A save after the point of resuming, whose lines the resumed run must take as saved.
  pos_ = first_;
  // decode() works from the last readings, so each pass over the records must begin from 0.
  lastNow_ = lastLocal_ = 0;
  repeatLeft_ = 0;
  JournalRecord r;
  while (pos_ < end_ && next(r)) {
    // pos_ is already past the record, so this takes records that begin at resumeAt_ or later; the
    // last save wins.
    if (r.kind == JournalRecord::FileWritten && pos_ > resumeAt_) savedAfter_ = r.file.bytes;
  }
  pos_ = first_;
  lastNow_ = lastLocal_ = 0;
  repeatLeft_ = 0;
  return true;
}

bool JournalReader::next(JournalRecord& r) {
  const std::vector<uint8_t>& bytes_ = *data_;
  // A run stored as one record comes out as separate readings with the same value.
  if (repeatLeft_ > 0) {
    --repeatLeft_;
    r = JournalRecord{};
    r.kind = JournalRecord::Now;
    r.value = lastNow_;
    return true;
  }
  while (pos_ < end_) {
    if (bytes_[pos_] == kCheck) {
      pos_ += 5;
      continue;
    }
    std::string error;
    bool torn;
    if (!decode(pos_, r, error, torn, repeatLeft_)) {
      pos_ = end_;
      return false;
    }
    return true;
  }
  return false;
}

JournalWriter::State JournalReader::stateAt(size_t offset) const {
  const std::vector<uint8_t>& bytes_ = *data_;
  // offset must be where a record begins or ends, from first_ on. The walk is done on a copy, so
  // this reader's place is kept.
  JournalReader copy = *this;
  copy.pos_ = first_;
  copy.end_ = offset;
  copy.lastNow_ = copy.lastLocal_ = 0;
  copy.repeatLeft_ = 0;
  size_t lastCheckEnd = first_;
  while (copy.pos_ < offset) {
    if (bytes_[copy.pos_] == kCheck) {
      copy.pos_ += 5;
      lastCheckEnd = copy.pos_;
      continue;
    }
    JournalRecord r;
    if (!copy.next(r)) break;
  }
  JournalWriter::State s;
  s.size = offset;
  // The same value the writer's running CRC had there. With the last check ending at 1100 and an
  // offset of 1500, sinceCheck is 400.
  s.crc = JournalCrc(0, bytes_.data() + lastCheckEnd, offset - lastCheckEnd);
  s.sinceCheck = offset - lastCheckEnd;
  s.lastNow = copy.lastNow_;
  s.lastLocal = copy.lastLocal_;
  return s;
}

}  // namespace tolv
