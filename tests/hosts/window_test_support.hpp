// What the window tests share: a virtual X server of their own, and reading back screenshots.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tolv {

// Tries each colon-separated entry of PATH in turn and stops at the first with an executable entry
// of that name. The loop runs while start <= size so that the last entry, which has no colon after
// it, is tried too: for "/a:/b" start goes 0, 3, 6, and 6 is past the size of 5.
inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// An Xvfb of its own for the test program, on a display number it picks itself.
class VirtualDisplay {
 public:
  // Blocks until the server reports its display number through the pipe, so once this returns true
  // clients can connect to display().
  bool start(std::string& why) {
    if (!OnPath("Xvfb")) {
      why = "Xvfb is not installed (Debian package xvfb)";
      return false;
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The parent's copy of the write end has to go, or a child that dies early would never show as
    // end of file and the read below would wait out its timeout.
    close(fds[1]);
    std::string number;
    // The number comes as digits and a newline. The 10 s limit applies to each byte; a timeout or
    // end of file before the first digit leaves number empty, which counts as a failed start.
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      why = "Xvfb did not start";
      stop();
      return false;
    }
    display_ = ":" + number;
    return true;
  }
  // Waits for the server to end, so no zombie is left. Resetting pid_ makes a second call do
  // nothing.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Sends the window on display the close button's message (window_close_button.cpp).
bool PressCloseButton(const std::string& display, unsigned long window);

// Reads back a PNG of our own writer (8-bit RGB as 0xRRGGBB, or RGBA as 0xAARRGGBB; no
// filters).
inline bool ReadPng(const std::string& path, int& w, int& h, std::vector<uint32_t>& pixels) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> file;
  uint8_t buf[65536];
  size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) file.insert(file.end(), buf, buf + got);
  std::fclose(f);
  auto be32 = [&](size_t at) {
    return (uint32_t{file[at]} << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
  };
  if (file.size() < 8 || file[1] != 'P') return false;
  std::vector<uint8_t> packed;
  int channels = 3;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence data at at + 8 and
  // a step of 12 + len.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t len = be32(at);
    const std::string type(file.begin() + at + 4, file.begin() + at + 8);
    if (type == "IHDR") {
      w = static_cast<int>(be32(at + 8));
      h = static_cast<int>(be32(at + 12));
      if (file[at + 17] == 6) channels = 4;
    } else if (type == "IDAT") {
      // The IDAT chunks together hold one zlib stream, so they are joined before unpacking.
      packed.insert(packed.end(), file.begin() + at + 8, file.begin() + at + 8 + len);
    }
    at += 12 + len;
  }
  // Each row starts with a filter byte: an RGB picture 640 wide has rows of 1 + 3 * 640 = 1921
  // bytes.
  const size_t stride = 1 + static_cast<size_t>(channels) * w;
  std::vector<uint8_t> raw(static_cast<size_t>(h) * stride);
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, packed.data(), packed.size()) != Z_OK) return false;
  pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &raw[y * stride];
    if (row[0] != 0) return false;
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = row + 1 + channels * x;
      // RGB pixels keep a zero top byte, so black reads as 0; opaque black from an RGBA file is
      // 0xFF000000.
      const uint32_t alpha = channels == 4 ? uint32_t{p[3]} << 24 : 0;
      pixels[y * w + x] = alpha | (p[0] << 16) | (p[1] << 8) | p[2];
    }
  }
  return true;
}

}  // namespace tolv
