#include "journal_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/file_write.hpp"
#include "platform/write_all.hpp"

namespace tolv {

namespace {

// The state folder as PrepareJournalFolder opened it: every later step works in it by its
// descriptor, so that no folder on its path swapped for a link meanwhile sends the journal, or
// the pruning of old recordings, elsewhere.
struct OpenedFolder {
  std::string path;
  FileDescriptor fd;
};
OpenedFolder& Opened() {
  static OpenedFolder folder;
  return folder;
}

// dir's descriptor: the one PrepareJournalFolder opened, or opened now as OpenFolder opens it.
int FolderFd(const std::string& dir) {
  OpenedFolder& opened = Opened();
  if (!opened.fd.valid() || opened.path != dir) {
    opened.path = dir;
    FileDescriptor way(OpenFolder(dir, false, 0));
    opened.fd.reset(way.valid() ? openat(way.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
  }
  return opened.fd.get();
}

// A journal's bytes from an open file, as ReadJournalFile reads them.
bool ReadJournalFd(int fd, std::vector<uint8_t>& bytes, std::string& error) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
    return false;
  }
  const size_t most = kJournalLimit + 64 * 1024;
  bytes.clear();
  uint8_t buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
    if (bytes.size() > most) {
      error = "it is longer than a journal can be";
      return false;
    }
  }
  return true;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The names in dir that end so, oldest first (names are start times).
std::vector<std::string> Names(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> out;
  const int fd = FolderFd(dir);
  const int listFd = fd < 0 ? -1 : openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listFd < 0 ? nullptr : fdopendir(listFd);
  if (!d) {
    if (listFd >= 0) ::close(listFd);
    return out;
  }
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name[0] != '.' && EndsWith(name, suffix)) out.push_back(name);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

std::string StartName() {
  using namespace std::chrono;
  const auto wall = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(wall);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char name[64];
  std::strftime(name, sizeof name, "%Y%m%d-%H%M%S", &tm);
  const long ms =
      static_cast<long>(duration_cast<milliseconds>(wall.time_since_epoch()).count() % 1000);
  char full[80];
  std::snprintf(full, sizeof full, "%s.%03ld", name, ms);
  return full;
}

}  // namespace

std::string JournalFolder(const char* xdgStateHome, const char* home) {
  const auto base = [](std::string dir) {
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir;
  };
  if (xdgStateHome && xdgStateHome[0] == '/') return base(xdgStateHome) + "/tolv";
  if (home && home[0] == '/') return base(home) + "/.local/state/tolv";
  return "";
}

bool PrepareJournalFolder(std::string& dir, std::string& error) {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  dir = JournalFolder(std::getenv("XDG_STATE_HOME"), home);
  if (dir.empty()) {
    error = "cannot find the home folder for the journal (set HOME or XDG_STATE_HOME)";
    return false;
  }
  // Every folder on the way is opened by descriptor, never through a link it may not trust; the
  // last one holds what was typed: it must be the user's own, no link, and no one else's to read.
  const std::string parent = dir.rfind('/') == 0 ? "/" : dir.substr(0, dir.rfind('/'));
  const std::string name = NameOfPath(dir);
  const FileDescriptor up(OpenFolder(parent, true, 0700));
  if (!up.valid()) {
    error = "cannot make the folder " + dir + " for the journal (" + parent + ": " +
            std::strerror(errno) + ")";
    return false;
  }
  if (mkdirat(up.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make the folder " + dir + " for the journal (" + dir + ": " +
            std::strerror(errno) + ")";
    return false;
  }
  FileDescriptor folder(
      openat(up.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!folder.valid() || fstat(folder.get(), &st) != 0 || st.st_uid != geteuid()) {
    error = "the journal's folder " + dir + " is not a folder of this user's";
    return false;
  }
  if ((st.st_mode & 077) != 0 && fchmod(folder.get(), 0700) != 0) {
    error = "cannot make the journal's folder " + dir + " private: " + std::strerror(errno);
    return false;
  }
  Opened().path = dir;
  Opened().fd = std::move(folder);
  return true;
}

bool ReadJournalFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  // A recording in the state folder is opened there; any other file as the player named it.
  const OpenedFolder& opened = Opened();
  const bool inState = opened.fd.valid() && FolderOfPath(path) == opened.path + "/";
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const FileDescriptor fd(
      inState ? openat(opened.fd.get(), NameOfPath(path).c_str(), flags | O_NOFOLLOW)
              : open(path.c_str(), flags));
  if (!fd.valid()) {
    error = std::strerror(errno);
    return false;
  }
  return ReadJournalFd(fd.get(), bytes, error);
}

std::string NewestRecording(const std::string& dir) {
  const std::vector<std::string> names = Names(dir, ".journal");
  return names.empty() ? "" : dir + "/" + names.back();
}

void PruneRecordings(const std::string& dir) {
  const std::vector<std::string> names = Names(dir, ".journal");
  for (size_t i = 0; i + kRecordingsKept < names.size(); ++i)
    unlinkat(FolderFd(dir), names[i].c_str(), 0);
}

RunJournalFiles::~RunJournalFiles() {
  if (fd_ >= 0) ::close(fd_);
  if (extra_ >= 0) ::close(extra_);
}

bool RunJournalFiles::create(const std::string& dir, std::string& error) {
  dir_ = dir;
  const std::string base = StartName();
  for (int n = 1; n < 100; ++n) {
    const std::string name = base + (n > 1 ? "-" + std::to_string(n) : "") + ".run";
    path_ = dir + "/" + name;
    fd_ = openat(FolderFd(dir), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 0600);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error = "cannot write the journal " + path_ + ": " + std::strerror(errno);
    return false;
  }
  flock(fd_, LOCK_EX | LOCK_NB);
  return true;
}

bool RunJournalFiles::takeUnfinished(const std::string& dir, std::vector<uint8_t>& bytes) {
  dir_ = dir;
  std::vector<std::string> names = Names(dir, ".run");
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string path = dir + "/" + *it;
    const int fd = openat(FolderFd(dir), it->c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);  // another run's, alive
      continue;
    }
    std::string error;
    if (!ReadJournalFd(fd, bytes, error)) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    path_ = path;
    return true;
  }
  return false;
}

bool RunJournalFiles::alsoTo(const std::string& path, std::string& error) {
  extra_ = CreateNewFile(path, 0600);
  if (extra_ < 0) {
    error = "cannot record to " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void RunJournalFiles::continueAt(const std::vector<uint8_t>& bytes, size_t offset) {
  if (fd_ >= 0 && (ftruncate(fd_, static_cast<off_t>(offset)) != 0 ||
                   lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)) {
    ::close(fd_);
    fd_ = -1;
  }
  if (extra_ >= 0 && !WriteAll(extra_, bytes.data(), std::min(offset, bytes.size()))) {
    ::close(extra_);
    extra_ = -1;
  }
}

void RunJournalFiles::append(const uint8_t* data, size_t size) {
  for (int* fd : {&fd_, &extra_}) {
    if (*fd >= 0 && !WriteAll(*fd, data, size)) {
      ::close(*fd);
      *fd = -1;
    }
  }
}

void RunJournalFiles::close(bool finished) {
  if (finished) keepAsRecording();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RunJournalFiles::keepAsRecording() {
  if (path_.empty() || !EndsWith(path_, ".run")) return;
  const std::string recording = path_.substr(0, path_.size() - 4) + ".journal";
  const int dir = FolderFd(dir_);
  if (renameat(dir, NameOfPath(path_).c_str(), dir, NameOfPath(recording).c_str()) == 0)
    path_ = recording;
  PruneRecordings(dir_);
}

}  // namespace tolv
