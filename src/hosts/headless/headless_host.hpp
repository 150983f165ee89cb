// The headless host: a virtual clock, scripted input and inspection of the screen and speaker.
// The game is one blocking program, so the script is consumed from inside pump(): at every poll
// or delay the next step's condition is checked and at most one input is fed.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.hpp"

namespace tolv {

// Thrown from pump() when the script has ended (or a step timed out) and the program still runs.
struct ScenarioStop {};

class HeadlessHost : public Host {
 public:
  HeadlessHost();

  // --- script (each returns *this so steps chain) ---
  // A KeyCode: below 128 a character; 128 and above an extended key with scan code - 128.
  HeadlessHost& key(uint8_t code);
  HeadlessHost& type(const std::string& text);            // one key per character
  HeadlessHost& click(int row, int col, int button = 1);  // press, seen by the program, release
  HeadlessHost& press(int row, int col, int button = 1);
  HeadlessHost& release();
  HeadlessHost& moveMouse(int row, int col);
  // Virtual milliseconds. An until or call right after it runs once the program has taken in
  // the time waited (a wait for input may sleep through many seconds in one pump).
  HeadlessHost& wait(int64_t ms);
  HeadlessHost& untilText(int row, const std::string& text);  // the row contains text (CP437)
  HeadlessHost& untilText(const std::string& text);           // any row contains text
  HeadlessHost& untilAt(int row, int col, const std::string& text);
  // The condition is looked at in pumps: again after anything on the machine changed, or when
  // the clock reaches the next thing the script waits for.
  HeadlessHost& until(std::function<bool()> condition, const std::string& what);
  HeadlessHost& call(std::function<void()> action);  // runs when reached
  HeadlessHost& quit(int exitCode);                  // a quit request (window closed)
  // Ends the run as soon as it is reached.
  HeadlessHost& stop();

  // --- inspection of the last presented page 0 (also valid after the run) ---
  std::string text(int row, int col, int length) const;  // raw CP437 bytes
  std::string rowText(int row) const;                    // all 80 characters
  std::string rowUtf8(int row) const;
  bool screenHas(const std::string& text) const;
  uint8_t charAt(int row, int col) const;
  uint8_t attrAt(int row, int col) const;
  std::string dump() const;  // the screen as UTF-8 text, for failure messages
  const Frame& frame() const { return frame_; }
  const uint8_t* cells() const { return screen_.data(); }

  struct ToneRecord {
    int64_t startMs;
    unsigned hz;
    int64_t lengthMs;  // -1 while still sounding
  };
  const std::vector<ToneRecord>& speakerLog() const { return tones_; }
  void clearSpeakerLog() { tones_.clear(); }

  bool scriptDone() const { return steps_.empty(); }
  // True when the run ended because the script had run out (after graceMs of virtual time).
  bool scriptRanOut() const { return ranOut_; }
  int64_t graceMs = 60 * 1000;
  const std::string& failure() const { return failure_; }  // empty when all went well
  int64_t stepTimeoutMs = 20 * 60 * 1000;                  // virtual time one step may take
  void setTime(int64_t ms) {
    settle();
    now_ = ms;
  }

  // --- Host ---
  void present(const Frame& frame) override;
  void pump(InputSink& in, int64_t deadlineMs, bool untilEvent) override;
  int64_t now() override {
    settle();
    return now_;
  }
  LocalTime localTime() override;  // 5 March 1991, 10:00:00 at virtual time 0
  void speaker(unsigned hz) override;
  void shutdown() override { shutDown_ = true; }
  bool wasShutDown() const { return shutDown_; }

 protected:
  std::string failure_;

 private:
  struct Step {
    enum Kind { Key, Press, Release, Move, Wait, Until, Call, Quit, Stop } kind;
    explicit Step(Kind k) : kind(k) {}
    uint8_t code = 0;
    int row = 0, col = 0, button = 0;
    int64_t ms = 0;
    std::function<bool()> condition;
    std::function<void()> action;
    std::string what;
  };
  HeadlessHost& add(Step s);
  // Runs ready steps; true when an input was fed.
  bool runSteps(InputSink& in);
  // How many of the next empty polls would find nothing to do, the machine left as it is: they
  // are answered without a pump (quietPolls), each still taking its millisecond.
  int32_t quietAhead() const;
  // Adds the quiet polls taken since the last pump to the clock.
  void settle() const {
    const int32_t left = quietPolls.load(std::memory_order_relaxed);
    now_ += granted_ - left;
    granted_ = left;
  }

  std::deque<Step> steps_;
  int64_t stepStart_ = 0;
  bool stepStarted_ = false;
  std::vector<uint8_t> screen_;
  Frame frame_;
  // The clock; quiet polls taken since the last pump are added when it is next read.
  mutable int64_t now_ = 0;
  mutable int32_t granted_ = 0;  // quietPolls as last set or settled
  std::vector<ToneRecord> tones_;
  bool shutDown_ = false;
  bool ranOut_ = false;
  int64_t ranOutAt_ = -1;
  int pressReads_ = 0;
  int mouseRow_ = 1, mouseCol_ = 1, buttons_ = 0;
};

// The calendar of a virtual clock: 5 March 1991, 10:00:00 at 0 ms.
LocalTime VirtualLocalTime(int64_t virtualMs);

}  // namespace tolv
