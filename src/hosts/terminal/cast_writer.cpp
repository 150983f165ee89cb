#include "cast_writer.hpp"

#define NCURSES_NOMACROS
#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/terminal/terminal_caps.hpp"
#include "platform/file_write.hpp"
#include "platform/write_all.hpp"

namespace tolv {

namespace {

constexpr int kBlinkHalfPeriodMs = 500;  // as the terminal host blinks

void JsonString(const std::string& s, std::string& out) {
  out += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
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
  std::string line = time;
  JsonString(screen_.out, line);
  line += "]\n";
  screen_.out.clear();
  if (!WriteAll(fd_, line.data(), line.size())) failed_ = true, err_ = errno;
}

void CastWriter::present(const Frame& frame) {
  const int64_t ms = now();
  if (lastMs_ < 0) event(ms);  // the cleared screen the first frame is drawn on
  // Blinking cells change at each half period between frames, as on the terminal.
  if (screen_.blinking() && lastMs_ >= 0) {
    for (int64_t edge = (lastMs_ / kBlinkHalfPeriodMs + 1) * kBlinkHalfPeriodMs; edge <= ms;
         edge += kBlinkHalfPeriodMs) {
      screen_.blinkTo((edge / kBlinkHalfPeriodMs) & 1);
      event(edge);
      if (!screen_.blinking()) break;
    }
  }
  screen_.draw(frame, false, (ms / kBlinkHalfPeriodMs) & 1);
  event(ms);
}

bool CastWriter::close(std::string& error) {
  if (fd_ >= 0) {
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
