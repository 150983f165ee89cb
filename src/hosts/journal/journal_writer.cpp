/*
 * Turns a run's answers into the byte records that JournalReader reads back. Each record method
 * fills rec_ and passes it to emit, which first writes the clock repeats counted so far and then,
 * through emitNow, adds the bytes to the sum, the size and pending_; flush hands pending_ to the
 * sink. st_ holds the sum and the time bases the next record is encoded against, so records must
 * come in the order the answers were taken. When a record would pass the size limit, a cut mark
 * ends the journal and later records are dropped.
 */
#include "hosts/journal/journal_writer.hpp"

#include <algorithm>

#include "platform/calendar.hpp"

namespace tolv {

using namespace journal;

namespace {

// How long a wait's readings of the clock may stay gathered at most.
constexpr int64_t kHeldAtMostMs = 60'000;

}  // namespace

void JournalWriter::flush() {
  putRepeats();
  if (pending_.empty()) return;
  sink_->append(pending_.data(), pending_.size());
  pending_.clear();
  pendingInput_ = false;
}

// With the first record gathered at clock 5000, a wait at 64999 may still hold it and one at 65000
// may not.
bool JournalWriter::mayHoldThroughAWait(int64_t nowMs) const {
  if (pending_.empty() && repeats_ == 0) return true;
  return !pendingInput_ && nowMs - pendingSince_ < kHeldAtMostMs;
}

void JournalWriter::putRepeats() {
  while (repeats_ > 0 && !cut_) {
    const uint64_t n = std::min<uint64_t>(repeats_, kMostRepeats);
    repeats_ -= n;
    // Not rec_: emit calls this while rec_ already holds the record that must follow the repeats.
    std::vector<uint8_t> rec;
    if (n == 1) {
      rec.push_back(0);
    } else if (n == 2) {
      rec.push_back(kNowTwice);
    } else {
      rec.push_back(kNowSame);
      PutVarint(rec, n);
    }
    // Through emitNow, since emit would come back here.
    emitNow(rec, false);
  }
  repeats_ = 0;
}

void JournalWriter::emit(std::vector<uint8_t>& rec, bool mayCheck) {
  putRepeats();
  emitNow(rec, mayCheck);
}

void JournalWriter::emitNow(std::vector<uint8_t>& rec, bool mayCheck) {
  if (cut_) return;
  // The record that does not fit is replaced by the cut mark, and raising sinceCheck makes a check
  // follow the mark at once.
  if (st_.size + rec.size() > kJournalLimit) {
    rec.clear();
    rec.push_back(kCut);
    cut_ = true;
    mayCheck = true;
    st_.sinceCheck = kCheckEvery;
  }
  st_.crc = JournalCrc(st_.crc, rec.data(), rec.size());
  st_.sinceCheck += rec.size();
  if (mayCheck && st_.sinceCheck >= kCheckEvery) {
    // The check goes out with the record it follows: one write.
    const uint32_t crc = st_.crc;
    // The sum includes the record just added but not the check's own five bytes; counting starts
    // again behind them, where the reader starts too.
    rec.push_back(kCheck);
    for (int i = 0; i < 4; ++i) rec.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    st_.crc = 0;
    st_.sinceCheck = 0;
  }
  st_.size += rec.size();
  if (pending_.empty()) pendingSince_ = st_.lastNow;
  pending_.insert(pending_.end(), rec.begin(), rec.end());
  rec.clear();
}

// s describes the journal's bytes up to s.size; whatever was gathered before the call is not part
// of them and is dropped.
void JournalWriter::resumeFrom(const State& s) {
  st_ = s;
  cut_ = false;
  repeats_ = 0;
  pending_.clear();
  pendingInput_ = false;
}

void JournalWriter::start(const JournalStart& s) {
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
  // Forces a check out now: the reader refuses a start without one right behind it.
  st_.sinceCheck = kCheckEvery;
  emit(rec_, true);
  flush();
}

void JournalWriter::now(int64_t ms) {
  const int64_t d = ms - st_.lastNow;
  if (d == 0) {
    // Counted, and written with the next record or flush: the program acts on a repeated
    // reading only inside itself until it next shows, sounds or asks for something.
    ++repeats_;
    return;
  }
  // The base may move before emit writes the earlier repeats, because a repeat is written as no
  // step and does not use it.
  st_.lastNow = ms;
  // A step of 127 ms still fits in the tag; 128 ms, or a clock that went back, takes the longer
  // form.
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
    rec_.push_back(kLocalFull);
    for (int v : {t.year, t.month, t.day, t.weekday, t.hour, t.minute, t.second, t.hundredths})
      PutVarint(rec_, Zigzag(v));
  }
  emit(rec_, false);
}

// Marks input as gathered, so mayHoldThroughAWait refuses until a flush has handed it over.
void JournalWriter::key(uint8_t ch, uint8_t scan) {
  pendingInput_ = true;
  rec_.push_back(kKey);
  rec_.push_back(ch);
  rec_.push_back(scan);
  emit(rec_, false);
}

void JournalWriter::mouse(int col, int row, int buttons) {
  pendingInput_ = true;
  rec_.push_back(kMouse);
  for (int v : {col, row, buttons}) PutVarint(rec_, Zigzag(v));
  emit(rec_, false);
}

void JournalWriter::quit(int code) {
  pendingInput_ = true;
  rec_.push_back(kQuit);
  PutVarint(rec_, Zigzag(code));
  emit(rec_, false);
}

void JournalWriter::pumpEnd(int32_t granted) {
  int k = 0;
  while (k < 31 && granted > 0 && (int32_t{1} << k) <= granted) ++k;
  // For a grant of 16 the loop stops at k = 5, as 1 << 5 is above it. Stopping at 31 keeps the
  // shift within int32_t.
  rec_.push_back(static_cast<uint8_t>(kPumpEnd + k));
  emit(rec_, true);
}

void JournalWriter::fileRead(const JournalFileRead& r) {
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
  flush();  // a save's write follows: the read it rests on is on the disk first
}

void JournalWriter::fileWritten(const std::string& bytes) {
  rec_.push_back(kFileWritten);
  PutText(rec_, bytes);
  emit(rec_, true);
  flush();
}

void JournalWriter::end(int code, bool finished) {
  // The repeats go first because writing them may itself meet the limit; after a cut mark no end
  // record may follow.
  putRepeats();
  if (!cut_) {
    rec_.push_back(kEnd);
    PutVarint(rec_, Zigzag(code));
    rec_.push_back(finished ? 1 : 0);
    st_.sinceCheck = kCheckEvery;
    emit(rec_, true);
  }
  flush();
}

}  // namespace tolv
