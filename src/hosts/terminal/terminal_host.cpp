#include "hosts/terminal/terminal_host.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <utility>
#include <vector>

#include "hosts/audio/host_speaker.hpp"
#include "hosts/system_time.hpp"
#include "hosts/terminal/terminal_input.hpp"
#include "hosts/terminal/terminal_renderer.hpp"
#include "hosts/terminal/terminal_setup.hpp"

namespace tolv {

namespace {

constexpr int kCols = TerminalRenderer::kCols;
constexpr int kBlinkHalfPeriodMs = 500;

// The host's milliseconds. The game asks for the time at every keyboard poll, so between pumps
// the steady clock is read again only when the coarse clock (a word the kernel keeps up to date)
// has moved on; a pump reads it in full, so the game's delays stay to the millisecond.
class HostClock {
 public:
  int64_t read() {
    using namespace std::chrono;
    cachedMs_ = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse_);
    return cachedMs_;
  }
  int64_t cheap() {
    timespec c;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &c);
    if (c.tv_nsec != coarse_.tv_nsec || c.tv_sec != coarse_.tv_sec) return read();
    return cachedMs_;
  }

 private:
  int64_t cachedMs_ = 0;
  timespec coarse_{};
};

// How many keyboard polls may go without the host (Host::quietPolls): about as many as the game
// makes in a millisecond, as measured from one pump to the next, so the terminal is read about
// once a millisecond however tight the game's loop is.
class QuietPolls {
 public:
  // At a pump: the polls since the last one (left: what was not used of the promise).
  int32_t measure(int32_t left) {
    int64_t now = NowNs();
    int64_t polls = static_cast<int64_t>(promised_ - std::max(left, 0)) + clockReads;
    int64_t elapsed = now - lastNs_;
    if (lastNs_ > 0 && elapsed > 0) {
      rate_ = std::clamp<int64_t>(polls * 1'000'000 / elapsed, 0, kMaxPolls);
    }
    return static_cast<int32_t>(rate_);
  }
  void promise(int32_t polls) {
    promised_ = polls;
    clockReads = 0;
    lastNs_ = NowNs();
  }
  int64_t clockReads = 0;  // polls that asked the clock instead

 private:
  // A bound for a loop that slows down all at once: about half a millisecond of the search.
  static constexpr int64_t kMaxPolls = 1 << 18;
  static int64_t NowNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
  }
  int32_t promised_ = 0;
  int64_t lastNs_ = 0, rate_ = 0;
};

}  // namespace

struct TerminalHost::Impl {
  TerminalOptions options;
  TerminalModes modes;
  TerminalRenderer screen;
  bool shut = false;
  int escDelayMs = 0;

  TerminalInput input;
  std::vector<TerminalEvent> events;
  int64_t escDeadline = 0;
  bool inputClosed = false;
  int extraFd = -1;
  int mouseRow = 1, mouseCol = 1, mouseButtons = 0;  // as last given to the PC

  HostSpeaker speaker;
  QuietPolls quiet;
  std::string status;

  HostClock clock;
  int64_t Now() { return clock.read(); }
  static bool BlinkOffAt(int64_t ms) { return (ms / kBlinkHalfPeriodMs) & 1; }

  void layout() {
    int lines = 0, columns = 0;
    ReadTerminalSize(lines, columns);
    screen.setSize(lines, columns);
  }

  void draw(const Frame& f) {
    const int clears = screen.clears();
    screen.draw(f, false, BlinkOffAt(Now()));
    if (screen.clears() != clears && !status.empty()) screen.drawStatusLine(status);
    WriteOut(screen.out);
  }

  // A resize, or the program continued after a stop: take the terminal again, redraw all.
  void retake() {
    EnterProgramModes(modes, screen);
    layout();
    screen.redraw(BlinkOffAt(Now()));
    if (!status.empty()) screen.drawStatusLine(status);
    WriteOut(screen.out);
  }

  void readInput() {
    if (inputClosed) return;
    char buf[4096];
    for (;;) {
      struct pollfd p {
        STDIN_FILENO, POLLIN, 0
      };
      if (poll(&p, 1, 0) <= 0) return;
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0) {
        input.feed(buf, static_cast<size_t>(n));
        escDeadline = Now() + escDelayMs;
        if (n < static_cast<ssize_t>(sizeof buf)) return;
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
      // The terminal went away: as good as a hang-up.
      inputClosed = true;
      NoteInputClosed();
      return;
    }
  }

  // Hands decoded input to the PC; true when anything went. The PC reads the buttons as they
  // are now, so a press and its release in one batch (a quick click) would cancel out unseen:
  // after one change of the buttons the rest waits for the next pump (held is then set).
  bool deliver(InputSink& in, bool& held) {
    bool any = false;
    bool changed = false;
    size_t i = 0;
    for (; i < events.size(); ++i) {
      const TerminalEvent& e = events[i];
      if (screen.tooSmall()) continue;  // nothing can be seen: nothing is typed blind
      if (e.kind == TerminalEvent::Key) {
        in.keyEvent(e.ch, e.scan);
        any = true;
        continue;
      }
      int row = screen.rowOfLine(e.y - 1);
      int col = e.x - screen.offCol();
      bool inside = row >= 1 && col >= 1 && col <= kCols;
      if (!inside) {
        // Off the screen only a release counts, so that the buttons are let go.
        if (e.buttons != 0 || mouseButtons == 0) continue;
        row = mouseRow;
        col = mouseCol;
      }
      if (e.buttons != mouseButtons) {
        if (changed) {
          held = true;
          break;
        }
        changed = true;
      }
      mouseRow = row;
      mouseCol = col;
      mouseButtons = e.buttons;
      in.mouseEvent(col, row, e.buttons);
      any = true;
    }
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(i));
    return any;
  }

  void pump(InputSink& in, int64_t deadline, bool untilEvent) {
    bool held = false;  // input kept back for the next pump, after the PC has looked
    for (;;) {
      if (int sig = TakeQuitSignal()) {
        in.quitEvent(128 + sig);
        return;
      }
      if (TakeResize()) retake();
      readInput();
      input.decode(events);
      int64_t now = Now();
      if (input.pending() && now >= escDeadline) input.flush(events);
      bool got = !held && deliver(in, held);
      if ((untilEvent && got) || now >= deadline) return;
      if (QuitSignalPending()) continue;

      int64_t wait = deadline - now;
      if (screen.blinking()) {
        int64_t next = (now / kBlinkHalfPeriodMs + 1) * kBlinkHalfPeriodMs;
        wait = std::min(wait, next - now);
      }
      if (input.pending()) wait = std::min(wait, std::max<int64_t>(0, escDeadline - now));
      struct pollfd p[3] = {{inputClosed ? -1 : STDIN_FILENO, POLLIN, 0},
                            {WakeFd(), POLLIN, 0},
                            {extraFd, POLLIN, 0}};
      poll(p, 3, static_cast<int>(std::min<int64_t>(wait, 60000)));
      if (p[1].revents & POLLIN) DrainWake();
      if (p[2].revents & (POLLIN | POLLHUP)) return;
      screen.blinkTo(BlinkOffAt(Now()));
      WriteOut(screen.out);
    }
  }

  void shutdown() {
    if (shut) return;
    shut = true;
    speaker.close();
    GiveTerminalBack(modes, screen);
  }
};

TerminalHost::TerminalHost() : impl_(std::make_unique<Impl>()) {}

TerminalHost::~TerminalHost() {
  shutdown();
}

void TerminalHost::present(const Frame& frame) {
  if (impl_->shut) return;
  if (TakeResize()) impl_->retake();
  impl_->draw(frame);
}

void TerminalHost::pump(InputSink& in, int64_t deadlineMs, bool untilEvent) {
  Impl& d = *impl_;
  int32_t granted = d.quiet.measure(quietPolls.exchange(0, std::memory_order_relaxed));
  if (d.shut) return;
  d.pump(in, deadlineMs, untilEvent);
  // Nothing is promised while input waits to be handed over.
  if (!d.events.empty() || d.input.pending()) granted = 0;
  d.quiet.promise(granted);
  d.clock.read();
  quietPolls.store(granted, std::memory_order_relaxed);
}

int64_t TerminalHost::now() {
  ++impl_->quiet.clockReads;
  return impl_->clock.cheap();
}

LocalTime TerminalHost::localTime() {
  return SystemLocalTime();
}

void TerminalHost::speaker(unsigned hz) {
  Impl& d = *impl_;
  if (!d.shut) d.speaker.tone(hz, d.options.volume);
}

void TerminalHost::shutdown() {
  impl_->shutdown();
}

void TerminalHost::forcedExitNote(const std::string& line) {
  SetForcedExitLine(line);
}

void TerminalHost::setStatusLine(const std::string& text) {
  Impl& d = *impl_;
  if (d.shut || text == d.status) return;
  d.status = text;
  if (text.empty()) return;
  d.screen.drawStatusLine(text);
  WriteOut(d.screen.out);
}

void TerminalHost::alsoWakeOn(int fd) {
  impl_->extraFd = fd;
}

bool TerminalHost::monochrome() const {
  return impl_->screen.caps.mode == ColourMode::Mono;
}

void TerminalHost::start(const TerminalOptions& options, TerminalCaps caps,
                         const TerminalModes& modes, TerminalInput input, int escDelayMs) {
  Impl& d = *impl_;
  d.options = options;
  d.screen.caps = std::move(caps);
  d.modes = modes;
  d.input = std::move(input);
  d.escDelayMs = escDelayMs;
  d.retake();
}

}  // namespace tolv
