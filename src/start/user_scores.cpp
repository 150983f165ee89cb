#include "user_scores.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tolv {

namespace {

// Makes every missing folder of dir, one level at a time.
bool MakeFolders(const std::string& dir, std::string& error) {
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string part = dir.substr(0, end);
    struct stat st;
    const char* why = nullptr;
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      why = std::strerror(errno);
    } else if (stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      why = "not a folder";
    }
    if (why) {
      error = "cannot make the folder " + dir + " for the top-ten file (" + part + ": " + why + ")";
      return false;
    }
    if (end == std::string::npos) return true;
  }
}

}  // namespace

std::string UserScoresFile(const char* xdgDataHome, const char* home) {
  // Without its trailing slashes, so "/" gives "" and the folders below it join with one.
  const auto base = [](std::string dir) {
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir;
  };
  std::string data;
  if (xdgDataHome && xdgDataHome[0] == '/') {
    data = base(xdgDataHome);
  } else if (home && home[0] == '/') {
    data = base(home) + "/.local/share";
  } else {
    return "";
  }
  return data + "/tolv/ZNTOLV.SCR";
}

bool PrepareUserScoresFile(std::string& path, std::string& error) {
  // A relative HOME would put the file under whatever folder the game was started in.
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  path = UserScoresFile(std::getenv("XDG_DATA_HOME"), home);
  if (path.empty()) {
    error = "cannot find the home folder for the user's top-ten file (set HOME or XDG_DATA_HOME)";
    return false;
  }
  return MakeFolders(path.substr(0, path.rfind('/')), error);
}

bool CheckScoresFile(const std::string& path, std::string& error) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  struct stat st;
  const char* why = nullptr;
  std::string what = folder;
  if (stat(folder.c_str(), &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    why = "not a folder";
  } else if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    what = path;
    why = "a folder, not a file";
  }
  if (why) error = "cannot keep the top ten in " + path + " (" + what + ": " + why + ")";
  return !why;
}

}  // namespace tolv
