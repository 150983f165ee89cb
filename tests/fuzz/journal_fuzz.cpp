// libFuzzer target for the journal's reader. Whatever the bytes: the reader refuses them or
// takes them; what it takes, record by record, written again by the writer reads back as the
// same records, and the writer's state at the point a resumed run takes over goes on to a
// journal the reader takes too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hosts/journal/journal_reader.hpp"
#include "hosts/journal/journal_writer.hpp"
#include "support/journal_bytes.hpp"

namespace {

using namespace tolv;

using Bytes = test::JournalBytes;

void Write(JournalWriter& w, const JournalRecord& r) {
  switch (r.kind) {
    case JournalRecord::Now:
      for (uint32_t i = 0; i < r.count; ++i) w.now(r.value);
      break;
    case JournalRecord::Local:
      w.localTime(r.local);
      break;
    case JournalRecord::Key:
      w.key(static_cast<uint8_t>(r.a), static_cast<uint8_t>(r.b));
      break;
    case JournalRecord::Mouse:
      w.mouse(r.a, r.b, r.c);
      break;
    case JournalRecord::Quit:
      w.quit(r.a);
      break;
    case JournalRecord::PumpEnd:
      w.pumpEnd(static_cast<int32_t>(r.value));
      break;
    case JournalRecord::FileRead:
      w.fileRead(r.file);
      break;
    case JournalRecord::FileWritten:
      w.fileWritten(r.file.bytes);
      break;
    case JournalRecord::End:
      w.end(r.a, r.b == 1);
      break;
    case JournalRecord::Cut:
      break;
  }
}

bool Same(const JournalRecord& a, const JournalRecord& b) {
  const auto sameLocal = [](const LocalTime& x, const LocalTime& y) {
    return x.year == y.year && x.month == y.month && x.day == y.day && x.weekday == y.weekday &&
           x.hour == y.hour && x.minute == y.minute && x.second == y.second &&
           x.hundredths == y.hundredths;
  };
  return a.kind == b.kind && a.value == b.value && a.count == b.count && a.a == b.a && a.b == b.b &&
         a.c == b.c && sameLocal(a.local, b.local) && a.file == b.file;
}

// The records in order, each run of clock readings that gave one value as one record: the
// writer may count a run otherwise than the bytes it was read from did.
class Runs {
 public:
  explicit Runs(JournalReader& reader) : reader_(reader) {}
  bool next(JournalRecord& r) {
    if (!have_ && !(have_ = reader_.next(ahead_))) return false;
    r = ahead_;
    have_ = false;
    while (r.kind == JournalRecord::Now && (have_ = reader_.next(ahead_)) &&
           ahead_.kind == JournalRecord::Now && ahead_.value == r.value) {
      r.count += ahead_.count;
      have_ = false;
    }
    return true;
  }

 private:
  JournalReader& reader_;
  JournalRecord ahead_;
  bool have_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JournalReader reader;
  std::string error;
  if (!reader.open(std::vector<uint8_t>(data, data + size), error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (reader.resumeOffset() > reader.end()) std::abort();
  Bytes out;
  JournalWriter writer(out);
  writer.start(reader.start());
  std::vector<JournalRecord> records;
  JournalReader all = reader;
  Runs runs(all);
  for (JournalRecord r; runs.next(r);) {
    records.push_back(r);
    if (r.kind == JournalRecord::Cut) break;
    Write(writer, r);
  }
  writer.flush();  // repeated clock readings are counted until something follows them
  JournalReader again;
  if (!again.open(out.bytes, error)) std::abort();
  if (!(again.start() == reader.start())) std::abort();
  size_t i = 0;
  Runs readBack(again);
  for (JournalRecord r; readBack.next(r); ++i) {
    if (i >= records.size() || !Same(r, records[i])) std::abort();
  }
  const size_t expected = !records.empty() && records.back().kind == JournalRecord::Cut
                              ? records.size() - 1
                              : records.size();
  if (i != expected) std::abort();

  // A resumed run appends after resumeOffset(): what it writes must read back.
  if (!reader.wasCut() && !reader.finished()) {
    Bytes resumed;
    const size_t at = reader.resumeOffset();
    JournalReader before = reader;
    JournalRecord r;
    // The bytes up to the offset, then one more record and the end.
    resumed.bytes.assign(data, data + at);
    JournalWriter more(resumed);
    more.resumeFrom(reader.stateAt(at));
    // The clock moves on, or back where it stands at the top of a journal clock's range.
    const int64_t last = reader.stateAt(at).lastNow;
    more.now(last == int64_t{1} << 53 ? last - 1 : last + 1);
    more.end(0, true);
    JournalReader third;
    if (!third.open(resumed.bytes, error) || !third.finished()) std::abort();
    (void)before;
    (void)r;
  }
  return 0;
}
