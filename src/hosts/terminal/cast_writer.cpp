#include "cast_writer.hpp"

#define NCURSES_NOMACROS
#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/terminal/terminal_caps.hpp"
#include "platform/file_write.hpp"
#include "platform/write_all.hpp"

namespace tolv {

namespace {

constexpr int kBlinkHalfPeriodMs = 500;  // as the terminal host blinks
// A player shows at most a monitor's rate: of the frames within one sample of the run's time
// only the last is written, at its own time.
constexpr int64_t kSamplesPerSecond = 60;
int64_t Sample(int64_t ms) {
  return ms * kSamplesPerSecond / 1000;
}

// How each byte stands in a JSON string: 0 as it is, 'u' as \u00XX, else after a backslash.
// JSON's short escapes where it has them: the moves' many CR, LF and BS take two bytes, not six.
constexpr std::array<char, 256> kJsonEscapes = [] {
  std::array<char, 256> e{};
  for (int c = 0; c < 0x20; ++c) e[c] = 'u';
  e[0x7F] = 'u';
  e['\b'] = 'b', e['\t'] = 't', e['\n'] = 'n', e['\f'] = 'f', e['\r'] = 'r';
  e['"'] = '"', e['\\'] = '\\';
  return e;
}();

void JsonString(const std::string& s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Written in place: no byte takes more than six.
  const size_t at = out.size();
  out.resize(at + 6 * s.size() + 2);
  char* o = out.data() + at;
  *o++ = '"';
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const char e = kJsonEscapes[c];
    if (!e) {
      *o++ = ch;
    } else if (e != 'u') {
      *o++ = '\\', *o++ = e;
    } else {
      *o++ = '\\', *o++ = 'u', *o++ = '0', *o++ = '0', *o++ = kHex[c >> 4], *o++ = kHex[c & 15];
    }
  }
  *o++ = '"';
  out.resize(static_cast<size_t>(o - out.data()));
}

}  // namespace

bool CastWriter::open(const std::string& path, int64_t startedAt, double idleLimit,
                      std::string& error) {
  path_ = path;
  int status = 0;
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool loaded = setupterm(const_cast<char*>("xterm-256color"), devNull, &status) == OK;
  if (devNull >= 0) ::close(devNull);
  if (!loaded) {
    error = "cannot write " + path + ": the terminal description xterm-256color is not there";
    return false;
  }
  screen_.caps = ReadTerminalCaps();
  screen_.caps.mode = ColourMode::Palette256;
  screen_.caps.utf8 = true;
  // A cast is what the terminal received: a player has no tty to add a carriage return to a
  // line feed.
  SetLineFeed(screen_.caps, false);
  screen_.setSize(TerminalRenderer::kRows, TerminalRenderer::kCols);
  // A new file, or a device such as /dev/null: anything else that is there (a FIFO would hang,
  // a file be lost) is refused.
  fd_ = CreateNewFileOrOpenDevice(path, 0644);
  if (fd_ < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  idleLimitMs_ = idleLimit * 1000;
  std::string header =
      "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": " + std::to_string(startedAt);
  if (idleLimit > 0) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", idleLimit);
    header += std::string(", \"idle_time_limit\": ") + limit;
  }
  header += ", \"env\": {\"TERM\": \"xterm-256color\"}}\n";
  if (!WriteAll(fd_, header.data(), header.size())) failed_ = true, err_ = errno;
  screen_.redraw(false);
  return true;
}

void CastWriter::event(int64_t ms) {
  if (screen_.out.empty() || failed_) {
    screen_.out.clear();
    return;
  }
  // The pause is the one between two events written: frames that changed nothing are no event.
  if (lastMs_ < 0) lastMs_ = ms;
  double gap = static_cast<double>(ms - lastMs_);
  if (idleLimitMs_ > 0) gap = std::min(gap, idleLimitMs_);
  castMs_ += std::max(0.0, gap);
  lastMs_ = ms;
  char time[32];
  std::snprintf(time, sizeof time, "[%.3f, \"o\", ", castMs_ / 1000);
  line_.append(time);
  JsonString(screen_.out, line_);
  line_ += "]\n";
  screen_.out.clear();
  if (line_.size() >= batch_) flush();
}

void CastWriter::flush() {
  if (!line_.empty() && !failed_ && !WriteAll(fd_, line_.data(), line_.size())) {
    failed_ = true, err_ = errno;
  }
  line_.clear();
}

void CastWriter::present(const Frame& frame) {
  const int64_t ms = now();
  // The cast starts at the first frame; the cleared screen it is drawn on goes with it.
  if (lastMs_ < 0) lastMs_ = ms;
  // A frame held is shown when the next one falls in a later sample, so the screen at each of
  // the cast's times is the replay's; a blink edge is a sample's start, so at the edges too.
  static_assert(kBlinkHalfPeriodMs * kSamplesPerSecond % 1000 == 0);
  if (held_ && Sample(ms) != Sample(heldMs_)) showHeld();
  std::memcpy(heldCells_.data(), frame.cells, heldCells_.size());
  heldFrame_ = frame;
  heldFrame_.cells = heldCells_.data();
  heldMs_ = ms;
  held_ = true;
}

void CastWriter::showHeld() {
  held_ = false;
  const int64_t ms = heldMs_;
  // Blinking cells change at each half period between frames, as on the terminal.
  if (screen_.blinking() && lastMs_ >= 0) {
    for (int64_t edge = (lastMs_ / kBlinkHalfPeriodMs + 1) * kBlinkHalfPeriodMs; edge <= ms;
         edge += kBlinkHalfPeriodMs) {
      screen_.blinkTo((edge / kBlinkHalfPeriodMs) & 1);
      event(edge);
      if (!screen_.blinking()) break;
    }
  }
  screen_.draw(heldFrame_, false, (ms / kBlinkHalfPeriodMs) & 1);
  event(ms);
}

bool CastWriter::close(std::string& error) {
  if (held_ && fd_ >= 0) showHeld();  // the final screen
  if (fd_ >= 0) {
    flush();
    if (::close(fd_) != 0 && !failed_) failed_ = true, err_ = errno;
    fd_ = -1;
  }
  if (failed_) {
    error = "cannot write " + path_ + ": " + std::strerror(err_);
    return false;
  }
  return true;
}

}  // namespace tolv
