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
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The longest name kept beside the file: a backup's temporary file, "." NAME ".bak.tmp.", a
  // process number of up to 7 digits (Linux's highest is 4194304), "." and 8 random letters.
  constexpr size_t kBeside = 10 + 7 + 9;
  struct stat st;
  std::string why;
  std::string what = folder;
  if (stat(folder.c_str(), &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    why = "not a folder";
  } else {
    what = path;
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest > 0 && name.size() + kBeside > static_cast<size_t>(longest)) {
      why = "name too long: " + std::to_string(name.size()) + " characters where this folder " +
            "takes at most " + std::to_string(longest - static_cast<long>(kBeside)) +
            ", for the names kept beside the file";
    } else if (stat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) why = std::strerror(errno);  // a file not made yet is fine
    } else if (S_ISDIR(st.st_mode)) {
      why = "a folder, not a file";
    } else if (!S_ISREG(st.st_mode)) {
      why = "not a regular file";
    } else if (access(path.c_str(), R_OK) != 0) {
      why = std::strerror(errno);
    }
  }
  if (!why.empty()) error = "cannot keep the top ten in " + path + " (" + what + ": " + why + ")";
  return why.empty();
}

}  // namespace tolv
