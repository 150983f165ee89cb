// What Debian's emscripten (3.1.6) lacks of the C++20 library and of Linux that the game uses,
// made from what it has. Included ahead of every file of the browser build only.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if !defined(RENAME_NOREPLACE)
#define RENAME_NOREPLACE (1 << 0)
// Linux's rename that may refuse to replace. The page's program is the only one using its file
// system, so looking first and renaming then is as good as one step.
inline int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  struct stat st;
  if ((flags & RENAME_NOREPLACE) && fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return renameat(fromDir, from, toDir, to);
}
#endif
