/*
 * Plays a queued script against a blocking program on a virtual clock and keeps what the program
 * shows and sounds. The builder methods append steps; pump() feeds them to the input sink through
 * runSteps() and moves now_ forward; present() and speaker() record the output for the inspection
 * methods. pump() also grants quiet polls that pass without it, and settle() adds the ones taken
 * to now_, so code that reads the clock settles first. A run is ended by throwing ScenarioStop out
 * of pump(): at a stop step, a step timeout, or graceMs after the script ran out.
 */
#include "hosts/headless/headless_host.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/calendar.hpp"
#include "platform/cp437.hpp"
#include "platform/pc.hpp"

namespace tolv {

HeadlessHost::HeadlessHost() : screen_(kScreenCells * 2, 0) {
  for (size_t i = 0; i < screen_.size(); i += 2) screen_[i] = ' ', screen_[i + 1] = 0x07;
  frame_.cells = screen_.data();
}

HeadlessHost& HeadlessHost::add(Step s) {
  steps_.push_back(std::move(s));
  // A step added after the script ran dry cancels the grace countdown, which starts afresh when
  // the steps next run out.
  ranOut_ = false;
  ranOutAt_ = -1;
  return *this;
}

HeadlessHost& HeadlessHost::key(uint8_t code) {
  Step s(Step::Key);
  s.code = code;
  s.what = "key " + std::to_string(code);
  return add(std::move(s));
}

HeadlessHost& HeadlessHost::type(const std::string& text) {
  for (unsigned char c : text) key(c);
  return *this;
}

HeadlessHost& HeadlessHost::press(int row, int col, int button) {
  Step s(Step::Press);
  s.row = row, s.col = col, s.button = button;
  s.what = "press at row " + std::to_string(row) + ", column " + std::to_string(col);
  return add(std::move(s));
}

HeadlessHost& HeadlessHost::release() {
  Step s(Step::Release);
  s.what = "release";
  return add(std::move(s));
}

HeadlessHost& HeadlessHost::click(int row, int col, int button) {
  return press(row, col, button).release();
}

HeadlessHost& HeadlessHost::moveMouse(int row, int col) {
  Step s(Step::Move);
  s.row = row, s.col = col;
  s.what = "move";
  return add(std::move(s));
}

HeadlessHost& HeadlessHost::wait(int64_t ms) {
  Step s(Step::Wait);
  s.ms = ms;
  s.what = "wait " + std::to_string(ms) + " ms";
  return add(std::move(s));
}

HeadlessHost& HeadlessHost::untilText(int row, const std::string& text) {
  return until([this, row, text] { return rowText(row).find(text) != std::string::npos; },
               "row " + std::to_string(row) + " to show \"" + text + "\"");
}

HeadlessHost& HeadlessHost::untilText(const std::string& text) {
  return until([this, text] { return screenHas(text); }, "the screen to show \"" + text + "\"");
}

HeadlessHost& HeadlessHost::untilAt(int row, int col, const std::string& text) {
  return until([this, row, col,
                text] { return this->text(row, col, static_cast<int>(text.size())) == text; },
               "row " + std::to_string(row) + ", column " + std::to_string(col) + " to show \"" +
                   text + "\"");
}

HeadlessHost& HeadlessHost::until(std::function<bool()> condition, const std::string& what) {
  Step s(Step::Until);
  s.condition = std::move(condition);
  s.what = what;
  return add(std::move(s));
}

HeadlessHost& HeadlessHost::call(std::function<void()> action) {
  Step s(Step::Call);
  s.action = std::move(action);
  s.what = "call";
  return add(std::move(s));
}

HeadlessHost& HeadlessHost::quit(int exitCode) {
  Step s(Step::Quit);
  s.code = static_cast<uint8_t>(exitCode);
  s.what = "quit";
  return add(std::move(s));
}

HeadlessHost& HeadlessHost::stop() {
  return add(Step(Step::Stop));
}

std::string HeadlessHost::text(int row, int col, int length) const {
  std::string s;
  for (int i = 0; i < length; ++i) {
    // Rows and columns count from 1: row 2, column 3 is cell 82. A length past column 80 runs on
    // into the next row and ends at the last cell, giving a shorter string.
    const int cell = (row - 1) * 80 + (col - 1) + i;
    if (cell < 0 || cell >= kScreenCells) break;
    s += static_cast<char>(screen_[cell * 2]);
  }
  return s;
}

std::string HeadlessHost::rowText(int row) const {
  return text(row, 1, 80);
}

std::string HeadlessHost::rowUtf8(int row) const {
  std::string s;
  for (unsigned char c : rowText(row)) s += Cp437Utf8(c);
  return s;
}

bool HeadlessHost::screenHas(const std::string& t) const {
  for (int r = 1; r <= 25; ++r)
    if (rowText(r).find(t) != std::string::npos) return true;
  return false;
}

uint8_t HeadlessHost::charAt(int row, int col) const {
  // Unlike text(), this does no range check: row and column must lie on the screen.
  return screen_[((row - 1) * 80 + col - 1) * 2];
}
uint8_t HeadlessHost::attrAt(int row, int col) const {
  return screen_[((row - 1) * 80 + col - 1) * 2 + 1];
}

std::string HeadlessHost::dump() const {
  settle();
  std::string s = "screen at " + std::to_string(now_) + " ms:\n";
  for (int r = 1; r <= 25; ++r) {
    std::string n = std::to_string(r);
    s += std::string(2 - n.size(), ' ') + n + "|" + rowUtf8(r) + "|\n";
  }
  return s;
}

void HeadlessHost::present(const Frame& frame) {
  // A cellWrites of 0 says nothing about the page, so it is copied; an equal count other than 0
  // means the cells kept here still match.
  const bool same = frame.cellWrites != 0 && frame.cellWrites == frame_.cellWrites;
  // One copy of the page costs less than finding what differs in it.
  if (!same) std::memcpy(screen_.data(), frame.cells, kScreenCells * 2);
  frame_ = frame;
  // frame_ must point at the kept copy, or it would refer to the caller's cells after this
  // returns.
  frame_.cells = screen_.data();
}

// Runs steps from the front until one is not ready; that one stays, with its start time, for the
// next call. fed holds back a second key, press or release, so the program can react to each in
// turn.
bool HeadlessHost::runSteps(InputSink& in) {
  bool fed = false;
  while (!steps_.empty()) {
    Step& s = steps_.front();
    if (!stepStarted_) {
      stepStarted_ = true;
      stepStart_ = now_;
      // A wait of 500 begun at 1200 becomes 1700.
      if (s.kind == Step::Wait) s.ms += now_;  // from now on the absolute time to wait for
    }
    if (now_ - stepStart_ > stepTimeoutMs) {
      failure_ = "timed out waiting for " + s.what + "\n" + dump();
      steps_.clear();
      throw ScenarioStop{};
    }
    Pc& pc = ThePc();
    switch (s.kind) {
      case Step::Key:
        if (fed || !pc.keyBytes.empty()) return fed;
        // Code 200 goes in as scan code 72 with character 0.
        if (s.code >= 128)
          in.keyEvent(0, s.code - 128);
        else
          in.keyEvent(s.code, 0);
        fed = true;
        break;
      case Step::Press:
        if (fed) return fed;
        mouseRow_ = s.row, mouseCol_ = s.col, buttons_ = s.button;
        in.mouseEvent(mouseCol_, mouseRow_, buttons_);
        // The release is held until this count has changed, so the program reads the button as
        // down.
        pressReads_ = pc.mouse.reads;
        fed = true;
        break;
      case Step::Release:
        if (fed || pc.mouse.reads == pressReads_) return fed;
        buttons_ = 0;
        in.mouseEvent(mouseCol_, mouseRow_, 0);
        fed = true;
        break;
      case Step::Move:
        mouseRow_ = s.row, mouseCol_ = s.col;
        in.mouseEvent(mouseCol_, mouseRow_, buttons_);
        break;
      case Step::Wait:
        if (now_ < s.ms) return fed;
        break;
      case Step::Until:
        if (!s.condition()) return fed;
        break;
      case Step::Call:
        // An action may add steps: push_back on a deque leaves s valid, and this step is popped
        // afterwards.
        s.action();
        break;
      case Step::Quit:
        in.quitEvent(s.code);
        fed = true;
        break;
      case Step::Stop:
        steps_.clear();
        throw ScenarioStop{};
    }
    steps_.pop_front();
    stepStarted_ = false;
  }
  return fed;
}

void HeadlessHost::pump(InputSink& in, int64_t deadlineMs, bool untilEvent) {
  // Settled before quietPolls is zeroed: with 10 granted and 4 left this adds 6 ms, while zeroing
  // first would add all 10.
  settle();
  quietPolls.store(0, std::memory_order_relaxed);
  granted_ = 0;
  auto exhausted = [this] {
    if (!steps_.empty()) return;
    if (ranOutAt_ < 0) ranOutAt_ = now_;
    if (now_ - ranOutAt_ >= graceMs) {
      ranOut_ = true;
      throw ScenarioStop{};
    }
  };
  bool fed = runSteps(in);
  if (deadlineMs <= now_) {
    ++now_;  // an empty poll takes a millisecond
    // Called first because it sets ranOutAt_, without which quietAhead() grants nothing on an
    // empty script.
    exhausted();
    granted_ = quietAhead();
    quietPolls.store(granted_, std::memory_order_relaxed);
    return;
  }
  // The clock jumps instead of ticking: at 1000 with a deadline of 5000 and a wait due at 1700, it
  // goes to 1700, runs the ready steps, then goes on. With untilEvent false it lasts to the
  // deadline even when input was fed.
  while (!(untilEvent && fed) && now_ < deadlineMs) {
    int64_t next = deadlineMs;
    const bool waiting = !steps_.empty() && steps_.front().kind == Step::Wait && stepStarted_;
    if (waiting) next = std::min(next, std::max(now_ + 1, steps_.front().ms));
    now_ = next;
    if (untilEvent && waiting && now_ >= steps_.front().ms && steps_.size() > 1 &&
        (steps_[1].kind == Step::Until || steps_[1].kind == Step::Call)) {
      // A step that looks at the program after a scripted wait ends a wait for an event: the
      // program first takes in the time it slept through (the seconds it counts).
      steps_.pop_front();
      stepStarted_ = false;
      break;
    }
    fed = runSteps(in) || fed;
  }
  exhausted();
  granted_ = quietAhead();
  quietPolls.store(granted_, std::memory_order_relaxed);
}

// Each quiet poll costs 1 ms, so the grant is the distance to the first poll with work. If the
// script ran out just now at 100 and graceMs is 60000, until is 60099: 59999 polls are granted,
// and the pump after them steps to 60100 and ends the run.
int32_t HeadlessHost::quietAhead() const {
  int64_t until = 0;  // the time of the first poll that must be a pump
  if (steps_.empty()) {
    if (ranOutAt_ < 0) return 0;
    until = ranOutAt_ + graceMs - 1;  // the poll that ends the grace
  } else {
    if (!stepStarted_) return 0;
    until = stepStart_ + stepTimeoutMs + 1;  // the poll that times the step out
    const Step& s = steps_.front();
    const Pc& pc = ThePc();
    switch (s.kind) {
      case Step::Key:  // waits for the buffer to empty, which only a read does
        if (pc.keyBytes.empty()) return 0;
        break;
      case Step::Release:  // waits for the program to read the press
        if (pc.mouse.reads != pressReads_) return 0;
        break;
      case Step::Wait:
        until = std::min(until, s.ms);
        break;
      case Step::Until:  // false, and stays so while nothing changes
        break;
      default:
        return 0;
    }
  }
  return static_cast<int32_t>(std::clamp<int64_t>(until - now_, 0, INT32_MAX));
}

LocalTime HeadlessHost::localTime() {
  settle();
  return VirtualLocalTime(now_);
}

LocalTime VirtualLocalTime(int64_t virtualMs) {
  using namespace std::chrono;
  const int64_t startDay = sys_days{year{1991} / March / 5}.time_since_epoch().count();
  const int64_t startCs = (startDay * 24 + 10) * 360000;  // 10:00 on the start day
  // Milliseconds are cut to hundredths: 12345 gives 10:00:12.34.
  return CentisecondsToLocal(startCs + virtualMs / 10);
}

void HeadlessHost::speaker(unsigned hz) {
  settle();
  // A negative length marks the tone still sounding; a new request closes it, and 0 does no more
  // than that. Asking again for the same pitch makes a second record.
  if (!tones_.empty() && tones_.back().lengthMs < 0)
    tones_.back().lengthMs = now_ - tones_.back().startMs;
  if (hz != 0) tones_.push_back({now_, hz, -1});
}

}  // namespace tolv
