/*
 * Checks a whole journal once, then gives its records out one at a time. open walks the records
 * and checks, cuts a torn tail off and finds where a resumed run takes over; next decodes the same
 * bytes again and passes over the checks without comparing them. Both rely on decode, which turns
 * one record into a JournalRecord and adds its time step to lastNow_ or lastLocal_. Those two
 * bases must start at 0 at the first record and move together with pos_, or later times come out
 * wrong. stateAt repeats the walk on a copy to rebuild what a writer needs to go on from an
 * offset.
 */
#include "hosts/journal/journal_reader.hpp"

#include <cstring>

#include "platform/calendar.hpp"

namespace tolv {

using namespace journal;

// Decodes the record at pos and moves pos past it only on success, so after a failure pos still
// marks the record's first byte. Failures are of two sorts: the bytes ran out (torn is set, error
// is left alone) or a value is out of its range (error is set). Checks are not decoded here; the
// callers step over them first.
bool JournalReader::decode(size_t& pos, JournalRecord& r, std::string& error, bool& torn) {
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
  // The step sits in the tag itself: kLocalSmall + 5 is a reading five hundredths of a second
  // after the last one.
  if (tag >= kLocalSmall) {
    lastLocal_ += tag - kLocalSmall;
    if (lastLocal_ > 25340230080000LL) return bad("a calendar record is damaged");
    r.kind = JournalRecord::Local;
    r.local = CentisecondsToLocal(lastLocal_);
  } else if (tag == kNowTwice) {
    r.kind = JournalRecord::Now;
    r.value = lastNow_;
    r.count = 2;
  } else if (tag == kNowSame) {
    uint64_t n;
    if (!c.varint(n)) return bad("a clock record is damaged");
    // One repeat is written as a step of 0 and two as kNowTwice, so a count below 3 in this form
    // is damage.
    if (n < 3 || n > kMostRepeats) return bad("a clock record is damaged");
    r.kind = JournalRecord::Now;
    r.value = lastNow_;
    r.count = static_cast<uint32_t>(n);
  } else if (tag < 0x80) {
    r.kind = JournalRecord::Now;
    if (!MoveClock(lastNow_, tag)) return bad("a clock record is damaged");
    r.value = lastNow_;
  } else if (tag >= kPumpEnd && tag <= kPumpEndLast) {
    r.kind = JournalRecord::PumpEnd;
    const int k = tag - kPumpEnd;
    if (k > 31) return bad("a record is damaged");
    // Undoes the writer's pumpEnd: k is 0 for no grant, otherwise one more than the exponent, so k
    // = 5 gives 1 << 4 = 16 and k = 31 gives 2^30.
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
        // The order is the one the writer uses: year, month, day, weekday, hour, minute, second,
        // hundredths.
        static constexpr int64_t kMost[8] = {65535, 12, 31, 6, 23, 59, 60, 99};
        int64_t v[8];
        for (int i = 0; i < 8; ++i) {
          if (!c.signedVarint(v[i])) return bad("a calendar record is damaged");
          if (v[i] < kLeast[i] || v[i] > kMost[i]) return bad("a calendar record is damaged");
        }
        // lastLocal_ stays as it was, as the writer's base does for this form: the next delta
        // counts from the last reading that was written as a step.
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
        // The fields come in the order JournalWriter::fileRead puts them.
        if (!c.byte(flags) || !c.varint(mode) || !c.varint(owner) || !c.varint(group) ||
            !c.signedVarint(size) || !c.text(f.bytes, 241)) {
          return bad("a top-ten record is damaged");
        }
        // Compared while still in 64 bits: narrowed first, an owner of 2^32 would wrap to 0 and
        // pass.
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
  // Compared before anything behind it is read, since the layout below is this version's alone.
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
  // ok carries the first failure through the rest of the start: each later step is skipped by its
  // &&, and the reason is chosen once at the end.
  bool ok = c.byte(tag) && tag == kStart && c.varint(n) && n <= 64;
  for (uint64_t i = 0; ok && i < n; ++i) {
    start_.args.emplace_back();
    ok = c.text(start_.args.back(), kMaxText);
  }
  ok = ok && c.byte(start_.adapter) && start_.adapter <= 3 && c.text(start_.currentDir, kMaxText) &&
       c.text(start_.scoresPath, kMaxText) && c.signedVarint(startedAt);
  start_.startedAt = ok ? startedAt : 0;
  uint32_t crc = 0;
  // From byte 0, so the start's sum covers the magic and the version too, as the writer sends them
  // out in one record with the start.
  size_t checkFrom = 0;
  // The start's own check.
  const auto check = [&](Cursor& k) {
    // k stands just past the check's tag, so the - 1 leaves that tag out of the sum. The four
    // bytes come lowest first: 78 56 34 12 is 0x12345678. False means a mismatch or too few bytes;
    // k.ranOut() tells which.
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
  // The writer leaves the level out when it is 0, so its tag is optional; either way tag must hold
  // the check's afterwards.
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
      // When the check itself was cut short, pos stays on its tag: the records before it are kept
      // and the partial check falls away.
      if (!check(k)) {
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
    const size_t at = pos;
    if (!decode(pos, r, error, torn)) {
      if (torn) break;
      error += " at byte " + std::to_string(at);
      return false;
    }
    // The writer puts a check after an end or a cut, and that one was passed above; a further
    // record is not allowed.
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
  // pos is now just behind the last whole record or check, so a torn tail can no longer be
  // reached.
  end_ = pos;
  // A run with its quit at byte 900 and its end at 910 is resumed at 900, so the old quit is not
  // met again. Without a quit the end record alone is left behind, and a journal with no end goes
  // on from its last whole record.
  resumeAt_ = !ended_ ? end_ : lastQuit != SIZE_MAX ? lastQuit : endAt;
  // A save after the point of resuming, whose lines the resumed run must take as saved.
  pos_ = first_;
  lastNow_ = lastLocal_ = 0;
  JournalRecord r;
  // A second walk, as resumeAt_ is known only now. pos_ is already past the record when it is
  // compared, so a save that begins exactly at resumeAt_ counts; a later save replaces an earlier
  // one.
  while (pos_ < end_ && next(r)) {
    if (r.kind == JournalRecord::FileWritten && pos_ > resumeAt_) savedAfter_ = r.file.bytes;
  }
  pos_ = first_;
  lastNow_ = lastLocal_ = 0;
  return true;
}

// Needs a successful open first. A record that does not decode counts as the end, which happens
// when endAt has put end_ inside a record.
bool JournalReader::next(JournalRecord& r) {
  const std::vector<uint8_t>& bytes_ = *data_;
  while (pos_ < end_) {
    if (bytes_[pos_] == kCheck) {
      // A check takes five bytes: its tag and the four of the sum that open has compared.
      pos_ += 5;
      continue;
    }
    std::string error;
    bool torn;
    // A cut ends the journal as its end does: nothing was recorded after it.
    if (!decode(pos_, r, error, torn) || r.kind == JournalRecord::Cut) {
      pos_ = end_;
      return false;
    }
    return true;
  }
  return false;
}

// Walks a copy, so this reader's own place does not move. Checks are stepped over here and not
// left to next, because the place of the last one matters: with a check ending at byte 1000 and an
// offset of 1040, the sum covers 40 bytes and sinceCheck is 40, and the writer's next check then
// covers old and new bytes together. The offset must lie between records.
JournalWriter::State JournalReader::stateAt(size_t offset) const {
  const std::vector<uint8_t>& bytes_ = *data_;
  JournalReader copy = *this;
  copy.pos_ = first_;
  copy.end_ = offset;
  copy.lastNow_ = copy.lastLocal_ = 0;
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
  s.crc = JournalCrc(0, bytes_.data() + lastCheckEnd, offset - lastCheckEnd);
  s.sinceCheck = offset - lastCheckEnd;
  s.lastNow = copy.lastNow_;
  s.lastLocal = copy.lastLocal_;
  return s;
}

}  // namespace tolv
