#include "hosts/journal/journal_host.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/pc.hpp"

namespace tolv {

namespace {

// Largest power of two not above n, or 0 for n <= 0: 100 gives 64. Comparing with n / 2 keeps p
// from overflowing, as p doubles only when the result still fits within n.
int32_t FloorPowerOfTwo(int32_t n) {
  if (n <= 0) return 0;
  int32_t p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}

}  // namespace

// The hash depends on the order of the values mixed in, and the frame log prints it, so a changed
// order or constant makes new logs differ from old ones.
uint64_t FrameHash(const Frame& f) {
  uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (int i = 0; i < kScreenCells * 2; ++i) mix(f.cells[i]);
  for (int v : {f.cursorRow, f.cursorCol, int{f.cursorShape}, int{f.cursorVisible}, int{f.border},
                int{f.mouseVisible}, f.mouseRow, f.mouseCol, int{f.monochrome}}) {
    mix(static_cast<uint64_t>(v) + 0x100);
  }
  return h;
}

// Records each input as the live host hands it to the PC, before the PC sees it.
class RecordingSink final : public InputSink {
 public:
  RecordingSink(JournalHost& host, InputSink& in) : host_(host), in_(in) {}
  void keyEvent(uint8_t ch, uint8_t scan) override {
    if (host_.writer_) host_.writer_->key(ch, scan);
    in_.keyEvent(ch, scan);
  }
  void mouseEvent(int col, int row, int buttons) override {
    if (host_.writer_) host_.writer_->mouse(col, row, buttons);
    in_.mouseEvent(col, row, buttons);
  }
  void quitEvent(int exitCode) override {
    if (host_.writer_) host_.writer_->quit(exitCode);
    host_.quitBySignal_ = exitCode >= 128;
    in_.quitEvent(exitCode);
  }

 private:
  JournalHost& host_;
  InputSink& in_;
};

void JournalHost::replay(JournalReader* reader, std::string name) {
  reader_ = reader;
  name_ = std::move(name);
}

void JournalHost::logLine(const std::string& line) {
  if (frameLog_ < 0) return;
  const char* p = line.data();
  size_t n = line.size();
  // write may take only part of the line, so the loop goes on from there. An interrupted call is
  // retried; on another error the rest of the line is dropped and the run continues.
  while (n > 0) {
    const ssize_t w = write(frameLog_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void JournalHost::mismatch(const char* wanted) {
  mismatched_ = true;
  showHeld();
  throw HostStop{"cannot replay " + name_ + ": the program asked for " + wanted +
                 " where the journal has something else (byte " +
                 std::to_string(reader_->offset()) + "); it was written by another build"};
}

bool JournalHost::peek(JournalRecord& r) const {
  if (nowLeft_ > 0) {
    r = JournalRecord{};
    r.value = lastNow_;
    return true;
  }
  const JournalReader::Place at = reader_->place();
  const bool any = reader_->next(r);
  reader_->seek(at);
  return any;
}

bool JournalHost::take(JournalRecord::Kind kind, JournalRecord& r) {
  if (!reader_) return false;
  if (nowLeft_ == 0 && !reader_->next(r)) {
    goLive();
    return false;
  }
  if (nowLeft_ > 0 || r.kind != kind) {
    static const char* const kNames[] = {
        "the clock", "the calendar",     "input",  "input",   "input",
        "input",     "the top-ten file", "a save", "the end", "the end"};
    mismatch(kNames[kind]);
  }
  return true;
}

void JournalHost::showHeld() {
  if (!holding_) return;
  holding_ = false;
  display_->present(held_);
}

void JournalHost::goLive() {
  showHeld();
  JournalReader* reader = reader_;
  reader_ = nullptr;
  if (!live_) {
    if (pacer_) pacer_->atEnd();
    throw HostStop{};
  }
  offset_ = lastNow_ - live_->now();
  if (onCaughtUp) onCaughtUp(reader->offset());
  live_->present(CurrentFrame());
  if (liveCopy_) liveCopy_->present(CurrentFrame());
  live_->speaker(ThePc().speakerHz);
  liveGrant_ = myGrant_ = 0;
  quietPolls.store(0, std::memory_order_relaxed);
}

void JournalHost::syncLive() {
  // With a live grant of 100, 64 passed on and 60 left, 4 were used and the live host gets 96
  // back. Both grants stay as they are, so calling this again before the next pump does not
  // subtract twice.
  const int32_t used = myGrant_ - quietPolls.load(std::memory_order_relaxed);
  live_->quietPolls.store(std::max(0, liveGrant_ - used), std::memory_order_relaxed);
}

void JournalHost::present(const Frame& frame) {
  if (frameLog_ >= 0) {
    const uint64_t h = FrameHash(frame);
    if (h != lastFrameHash_) {
      lastFrameHash_ = h;
      logLine("frame " + std::to_string(h) + "\n");
    }
  }
  if (reader_) {
    // Shown when the clock moves on: of the frames in one millisecond only the last is seen.
    if (display_) {
      std::memcpy(heldCells_.data(), frame.cells, heldCells_.size());
      held_ = frame;
      held_.cells = heldCells_.data();
      holding_ = true;
    }
    return;
  }
  if (!live_ || shut_) return;
  // What is shown rests on the journal: the clock readings only counted so far go out first.
  if (writer_ && (frame.cellWrites == 0 || frame.cellWrites != lastShown_.cellWrites ||
                  !SameAroundTheCells(frame, lastShown_))) {
    writer_->flush();
  }
  lastShown_ = frame;
  syncLive();
  live_->present(frame);
  if (liveCopy_) liveCopy_->present(frame);
}

void JournalHost::pump(InputSink& in, int64_t deadlineMs, bool untilEvent) {
  if (reader_) {
    // The readings of the clock this pump's journal record has are not all taken yet.
    if (nowLeft_ > 0) mismatch("input");
    if (pacer_) {
      // The inputs of this pump came when the recorded pump returned: at the next clock reading.
      const JournalReader::Place at = reader_->place();
      JournalRecord r;
      while (reader_->next(r) && r.kind != JournalRecord::Now) {
      }
      reader_->seek(at);
      showHeld();
      pacer_->atPump();
      if (r.kind == JournalRecord::Now) pacer_->waitUntil(r.value);
    }
    JournalRecord r;
    for (;;) {
      const JournalReader::Place before = reader_->place();
      if (!reader_->next(r)) {
        goLive();
        break;
      }
      switch (r.kind) {
        case JournalRecord::FileRead: {
          // The live host saved in its pump: the save is made here again, and takes its read.
          reader_->seek(before);
          if (!onSaveInPump) mismatch("input");
          onSaveInPump();
          if (!reader_) break;  // the run stopped in that save, which went on live
          if (reader_->offset() == before.pos) mismatch("input");
          continue;
        }
        case JournalRecord::Key:
          in.keyEvent(static_cast<uint8_t>(r.a), static_cast<uint8_t>(r.b));
          continue;
        case JournalRecord::Mouse:
          in.mouseEvent(r.a, r.b, r.c);
          continue;
        case JournalRecord::Quit:
          quitBySignal_ = r.a >= 128;
          in.quitEvent(r.a);
          continue;
        case JournalRecord::FileWritten:
          if (!onCarriedSave) mismatch("input");
          onCarriedSave(r.file.bytes);
          continue;
        case JournalRecord::PumpEnd:
          quietPolls.store(static_cast<int32_t>(r.value), std::memory_order_relaxed);
          return;
        default:
          mismatch("input");
      }
      break;  // live from here on
    }
  }
  if (!live_) return;
  // A pump that may wait leaves no input gathered behind it, nor readings of the clock older than
  // a minute: a run stopped while it waits has on the disk all but the last of a quiet wait.
  if (writer_ && deadlineMs > lastNow_ && !writer_->mayHoldThroughAWait(lastNow_)) writer_->flush();
  syncLive();
  RecordingSink sink(*this, in);
  live_->pump(sink, deadlineMs - offset_, untilEvent);
  liveGrant_ = std::max(0, live_->quietPolls.load(std::memory_order_relaxed));
  myGrant_ = FloorPowerOfTwo(liveGrant_);
  if (writer_) writer_->pumpEnd(myGrant_);
  quietPolls.store(myGrant_, std::memory_order_relaxed);
}

int64_t JournalHost::now() {
  // A run of equal readings is one record: the ones after its first cost nothing here.
  if (nowLeft_ > 0) {
    --nowLeft_;
    return lastNow_;
  }
  JournalRecord r;
  if (take(JournalRecord::Now, r)) {
    if (r.value != lastNow_) {
      showHeld();
      if (pacer_) pacer_->waitUntil(r.value);
    }
    nowLeft_ = r.count - 1;
    return lastNow_ = r.value;
  }
  if (!live_) return lastNow_;
  syncLive();
  lastNow_ = live_->now() + offset_;
  if (writer_) writer_->now(lastNow_);
  return lastNow_;
}

LocalTime JournalHost::localTime() {
  JournalRecord r;
  if (take(JournalRecord::Local, r)) return r.local;
  if (!live_) return LocalTime{};
  syncLive();
  const LocalTime t = live_->localTime();
  if (writer_) writer_->localTime(t);
  return t;
}

void JournalHost::speaker(unsigned hz) {
  if (frameLog_ >= 0) logLine("tone " + std::to_string(lastNow_) + " " + std::to_string(hz) + "\n");
  if (reader_) {
    showHeld();
    if (display_) display_->speaker(hz);
    return;
  }
  if (!live_ || shut_) return;
  if (writer_) writer_->flush();
  syncLive();
  live_->speaker(hz);
}

void JournalHost::shutdown() {
  if (shut_) return;
  shut_ = true;
  showHeld();
  if (live_) live_->shutdown();
  if (display_ && display_ != live_) display_->shutdown();
}

void JournalHost::forcedExitNote(const std::string& line) {
  if (!reader_ && live_) live_->forcedExitNote(line);
}

// Not an answer from outside, so nothing is journaled; told while replaying too, so that a resumed
// run's live host knows what the program waits for once it takes over.
void JournalHost::waitingFor(InputFor kind, int seat, const std::string& name) {
  if (!live_) return;
  // A room's host tells its server: that rests on the journal too.
  if (writer_ && !reader_ && !shut_) writer_->flush();
  live_->waitingFor(kind, seat, name);
}

void JournalHost::finish(int code, bool finished) {
  if (writer_ && !reader_) writer_->end(code, finished);
}

JournalFileRead JournalHost::fileRead(const std::function<JournalFileRead()>& real) {
  JournalRecord r;
  if (take(JournalRecord::FileRead, r)) return r.file;
  JournalFileRead f = real();
  if (writer_) writer_->fileRead(f);
  return f;
}

bool JournalHost::fileWriting() {
  if (!reader_) return true;
  // A save whose write the journal does not have: the run stopped in it. A resumed run then
  // saves for real, from a fresh read, never from the old one.
  if (live_ && nowLeft_ == 0) {
    const JournalReader::Place at = reader_->place();
    JournalRecord r;
    bool stoppedHere = reader_->next(r) && r.kind == JournalRecord::FileRead;
    const JournalFileRead read = r.file;
    stoppedHere = stoppedHere && !reader_->next(r);
    reader_->seek(at);
    if (stoppedHere) {
      stoppedInSave_ = true;
      stoppedRead_ = read;
      goLive();
      return true;
    }
  }
  return false;
}

std::string JournalHost::fileWritten(const std::string& bytes) {
  if (reader_) {
    JournalRecord r;
    if (peek(r) && r.kind == JournalRecord::FileWritten) {
      reader_->next(r);
      return r.file.bytes;
    }
    return "";
  }
  if (writer_) writer_->fileWritten(bytes);
  return "";
}

bool JournalHost::stoppedSave(JournalFileRead& read) {
  if (!stoppedInSave_) return false;
  stoppedInSave_ = false;
  read = stoppedRead_;
  return true;
}

}  // namespace tolv
