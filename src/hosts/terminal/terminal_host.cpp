#include "hosts/terminal/terminal_host.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
  int mouseRow = 1, mouseCol = 1, mouseButtons = 0;  // as last given to the PC

  HostSpeaker speaker;

  static int64_t Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  static bool BlinkOffAt(int64_t ms) { return (ms / kBlinkHalfPeriodMs) & 1; }

  void layout() {
    int lines = 0, columns = 0;
    ReadTerminalSize(lines, columns);
    screen.setSize(lines, columns);
  }

  void draw(const Frame& f) {
    screen.draw(f, false, BlinkOffAt(Now()));
    WriteOut(screen.out);
  }

  // A resize, or the program continued after a stop: take the terminal again, redraw all.
  void retake() {
    EnterProgramModes(modes, screen);
    layout();
    screen.redraw(BlinkOffAt(Now()));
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
      struct pollfd p[2] = {{inputClosed ? -1 : STDIN_FILENO, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
      poll(p, 2, static_cast<int>(std::min<int64_t>(wait, 60000)));
      if (p[1].revents & POLLIN) DrainWake();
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
  if (impl_->shut) return;
  impl_->pump(in, deadlineMs, untilEvent);
}

int64_t TerminalHost::now() {
  return Impl::Now();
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
