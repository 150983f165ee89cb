// Writes the whole of a buffer to a descriptor, going on after a short write or a signal: the
// top-ten file, the journal and the asciicast all need every byte out or a failure to report.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace tolv {

inline bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // errno tells why; 0 bytes for a write of some is no progress
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace tolv
