/*
 * Replaces the running process with a sibling executable, found from the path of this program's
 * own file. A successful exec never comes back, so returning to the caller is itself the failure,
 * explained in error.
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

std::string OwnProgramPath(std::string& error) {
  char self[PATH_MAX];
  // readlink adds no closing zero, so one byte of the buffer is held back for it.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    error = std::string("cannot find this program's own file: ") + std::strerror(errno);
    return "";
  }
  self[n] = 0;
  return self;
}

void StartProgramBeside(const std::string& name, char** argv, std::string& error) {
  // The program's own file, not argv[0] nor the working directory: nothing from outside picks
  // what runs.
  std::string dir = OwnProgramPath(error);
  if (dir.empty()) return;
  if (size_t slash = dir.rfind('/'); slash != std::string::npos) dir.resize(slash);
  std::string installed = TOLV_WINDOW_DIR;
  if (installed.empty() || installed[0] != '/') installed = dir + "/" + installed;
  std::vector<std::string> tried;
  int why = ENOENT;
  // By default, /usr/bin/tolv gives the tries /usr/bin/NAME and then
  // /usr/bin/../libexec/tolv/NAME.
  for (const std::string& path : {dir + "/" + name, installed + "/" + name}) {
    execv(path.c_str(), argv);
    tried.push_back(path);
    // A failure other than a missing file says more, so a later ENOENT doesn't replace it.
    if (errno != ENOENT) why = errno;
  }
  error = "cannot start " + tried.back() + ": " + std::strerror(why);
}

void StartWindowProgram(char** argv, std::string& error) {
  StartProgramBeside("tolv-window", argv, error);
}

}  // namespace tolv
