/*
 * Replaces this process with another executable found from the program's own location. The path
 * behind /proc/self/exe gives a directory, two candidate paths are built from it, and execv tries
 * them in order. Since execv returns only on failure, reaching the end of the function means that
 * neither started.
 */
#include "window_program.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#ifndef TOLV_WINDOW_DIR
#define TOLV_WINDOW_DIR "../libexec/tolv"
#endif

namespace tolv {

void StartWindowProgram(char** argv, std::string& error) {
  // The program's own file, not argv[0] nor the working directory: nothing from outside picks
  // what runs.
  char self[PATH_MAX];
  // readlink writes no terminator, so one byte stays free for the zero added below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    error = std::string("cannot find the window program: ") + std::strerror(errno);
    return;
  }
  self[n] = 0;
  std::string dir = self;
  if (size_t slash = dir.rfind('/'); slash != std::string::npos) dir.resize(slash);
  std::string installed = TOLV_WINDOW_DIR;
  if (installed.empty() || installed[0] != '/') installed = dir + "/" + installed;
  std::vector<std::string> tried;
  int why = ENOENT;
  for (const std::string& path : {dir + "/tolv-window", installed + "/tolv-window"}) {
    execv(path.c_str(), argv);
    tried.push_back(path);
    // A file missing from one place is ordinary, so another reason, such as EACCES, is kept over
    // ENOENT.
    if (errno != ENOENT) why = errno;
  }
  error = "cannot start the window program " + tried.back() + ": " + std::strerror(why);
}

}  // namespace tolv
