// The journal's host: wraps the real host and appends to the run's journal every answer the
// program takes from outside, or answers from a journal instead (a replay), and may go on from
// a replay's end with the real host (a resumed run).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "hosts/journal/journal_reader.hpp"
#include "hosts/journal/journal_writer.hpp"
#include "platform/host.hpp"
#include "platform/pc.hpp"

namespace tolv {

// How a replay being watched keeps to the recorded times: waits, in real time and at its speed,
// until the journal's clock reaches a time.
class ReplayPacer {
 public:
  virtual ~ReplayPacer() = default;
  virtual void waitUntil(int64_t journalMs) = 0;
  // The program reads its input here, on the screen as it waits.
  virtual void atPump() {}
  // The journal has ended: the last frame stays until the viewer leaves.
  virtual void atEnd() {}
};

class JournalHost : public Host {
 public:
  // live: the real host (nullptr for a replay only); writer: where the answers are recorded
  // (nullptr: nothing is recorded).
  JournalHost(Host* live, JournalWriter* writer) : live_(live), writer_(writer) {}

  // Answers from reader first (which must stay alive): at its end the run goes on with the live
  // host, or, without one, stops (HostStop).
  void replay(JournalReader* reader, std::string name);
  // While replaying, frames and tones go here (nullptr: nowhere).
  void setDisplay(Host* display) { display_ = display; }
  void setPacer(ReplayPacer* pacer) { pacer_ = pacer; }
  // What the live host shows is shown here too (an asciicast of the run being played).
  void setLiveCopy(Host* copy) { liveCopy_ = copy; }
  // Called once when a replay has caught up and the live host takes over, with the journal's
  // offset there (where the writer goes on).
  std::function<void(size_t offset)> onCaughtUp;
  // A save the live host made inside a pump (the page keeps a changed top ten at once): a replay
  // meets its read among the pump's input and makes the same save there, through this.
  std::function<void()> onSaveInPump;
  // A save that the run made as it was stopped, carried over into its journal by the resume
  // that went on after it: a replay meets the lines it wrote among the pump's input.
  std::function<void(const std::string& bytes)> onCarriedSave;
  // A test hook: a line for every frame presented that differs from the last ("frame HASH")
  // and every tone ("tone MS HZ", on the program's clock), written to fd.
  void setFrameLog(int fd) { frameLog_ = fd; }

  bool replaying() const { return reader_ != nullptr; }
  // The program asked for something the journal does not have there: the replay stopped.
  bool mismatched() const { return mismatched_; }
  // The program's clock as it last read it.
  int64_t clock() const { return lastNow_; }
  // The last quit request came from a signal (an exit code of 128 and up), not the player.
  bool quitBySignal() const { return quitBySignal_; }
  // Appends the end of the run.
  void finish(int code, bool finished);

  // The top-ten file's seam: a read (real() reads the disk), whether a save may write, and the
  // lines a save wrote (a replay answers with the journal's, or empty). stoppedSave: the read of
  // the save the run was stopped in, once, when the live host went on in it.
  JournalFileRead fileRead(const std::function<JournalFileRead()>& real);
  bool fileWriting();
  std::string fileWritten(const std::string& bytes);
  bool stoppedSave(JournalFileRead& read);

  void present(const Frame& frame) override;
  void pump(InputSink& in, int64_t deadlineMs, bool untilEvent) override;
  int64_t now() override;
  LocalTime localTime() override;
  void speaker(unsigned hz) override;
  void shutdown() override;
  void forcedExitNote(const std::string& line) override;
  void waitingFor(InputFor kind, int seat, const std::string& name) override;

 private:
  friend class RecordingSink;
  // The next record, which must be of kind; false at the journal's end (the live host has then
  // taken over).
  bool take(JournalRecord::Kind kind, JournalRecord& r);
  bool peek(JournalRecord& r) const;
  void goLive();
  // Shows the display the frame held back from it, if any.
  void showHeld();
  [[noreturn]] void mismatch(const char* wanted);
  // Gives the live host what is left of its promise of quiet polls (see Host::quietPolls).
  void syncLive();
  void logLine(const std::string& line);

  Host* live_;
  JournalWriter* writer_;
  JournalReader* reader_ = nullptr;
  std::string name_;
  Host* display_ = nullptr;
  ReplayPacer* pacer_ = nullptr;
  Host* liveCopy_ = nullptr;
  int frameLog_ = -1;
  uint64_t lastFrameHash_ = 0;
  Frame lastShown_;  // the last frame the live host showed
  Frame held_;       // a replay's last frame, not yet shown on the display
  std::array<uint8_t, kScreenCells * 2> heldCells_{};
  bool holding_ = false;
  int64_t lastNow_ = 0;   // the program's clock as last read
  uint32_t nowLeft_ = 0;  // readings of the clock the replay's last clock record still holds
  int64_t offset_ = 0;    // program's clock minus the live host's
  int32_t liveGrant_ = 0, myGrant_ = 0;
  bool quitBySignal_ = false;
  bool mismatched_ = false;
  bool stoppedInSave_ = false;
  JournalFileRead stoppedRead_;
  bool shut_ = false;
};

// A hash of everything a frame shows (cells, cursor, border, pointer, look).
uint64_t FrameHash(const Frame& f);

}  // namespace tolv
