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
#include <thread>

#include "platform/console.hpp"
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

// The name must be longer than the ending, so a bare ".run" does not match.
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
  // The milliseconds are padded to three digits, 42 becoming ".042", because the names are
  // compared as text.
  const long ms =
      static_cast<long>(duration_cast<milliseconds>(wall.time_since_epoch()).count() % 1000);
  char full[80];
  std::snprintf(full, sizeof full, "%s.%03ld", name, ms);
  return full;
}

}  // namespace

// A relative value is passed over as if it were not set. Trailing slashes are dropped before the
// rest is added, so "/" gives "/tolv".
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

std::vector<std::string> Recordings(const std::string& dir) {
  struct Entry {
    std::string path;
    struct timespec written;
  };
  std::vector<Entry> entries;
  for (const std::string& name : Names(dir, ".journal")) {
    Entry e{dir + "/" + name, {}};
    struct stat st {};
    if (fstatat(FolderFd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) e.written = st.st_mtim;
    entries.push_back(e);
  }
  // The names of the two kinds do not sort by time among each other; the time written does.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.written.tv_sec != b.written.tv_sec) return a.written.tv_sec > b.written.tv_sec;
    if (a.written.tv_nsec != b.written.tv_nsec) return a.written.tv_nsec > b.written.tv_nsec;
    return a.path > b.path;
  });
  std::vector<std::string> out;
  for (Entry& e : entries) out.push_back(std::move(e.path));
  return out;
}

std::string NewestRecording(const std::string& dir) {
  const std::vector<std::string> all = Recordings(dir);
  return all.empty() ? "" : all.front();
}

void PruneRecordings(const std::string& dir) {
  const std::vector<std::string> all = Recordings(dir);
  for (size_t i = kRecordingsKept; i < all.size(); ++i)
    unlinkat(FolderFd(dir), NameOfPath(all[i]).c_str(), 0);
}

std::string RecordingName(int64_t startedAt, const std::vector<std::string>& players) {
  const std::time_t secs = static_cast<std::time_t>(startedAt);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d-%H%M", &tm);
  std::string name = date;
  for (const std::string& player : players) {
    // Letters and digits as they are; anything else, a space or a character of the code page
    // above ASCII, as one '_' between them.
    std::string part;
    for (const char c : player) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      if (plain) {
        part += c;
      } else if (!part.empty() && part.back() != '_') {
        part += '_';
      }
    }
    while (!part.empty() && part.back() == '_') part.pop_back();
    name += "-" + (part.empty() ? std::string("_") : part);
  }
  return name;
}

RunJournalFiles::~RunJournalFiles() {
  if (own_.fd >= 0) ::close(own_.fd);
  if (extra_.fd >= 0) ::close(extra_.fd);
}

bool RunJournalFiles::create(const std::string& dir, std::string& error) {
  dir_ = dir;
  const std::string base = StartName();
  for (int n = 1; n < 100; ++n) {
    const std::string name = base + (n > 1 ? "-" + std::to_string(n) : "") + ".run";
    own_.path = dir + "/" + name;
    own_.fd = openat(FolderFd(dir), name.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (own_.fd >= 0 || errno != EEXIST) break;
  }
  if (own_.fd < 0) {
    error = "cannot write the journal " + own_.path + ": " + std::strerror(errno);
    return false;
  }
  flock(own_.fd, LOCK_EX | LOCK_NB);
  return true;
}

bool WaitForLiveRuns(const std::string& dir, int patienceMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
  for (const std::string& name : Names(dir, ".run")) {
    const int fd =
        openat(FolderFd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    const bool ours = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    while (ours && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (std::chrono::steady_clock::now() >= until) {
        ::close(fd);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
  }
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
    own_.fd = fd;
    own_.path = path;
    own_.size = bytes.size();
    return true;
  }
  return false;
}

bool RunJournalFiles::alsoTo(const std::string& path, std::string& error) {
  extra_.fd = CreateNewFile(path, 0600);
  extra_.path = path;
  if (extra_.fd < 0) {
    error = "cannot record to " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void RunJournalFiles::continueAt(const std::vector<uint8_t>& bytes, size_t offset) {
  if (own_.fd >= 0 && (ftruncate(own_.fd, static_cast<off_t>(offset)) != 0 ||
                       lseek(own_.fd, static_cast<off_t>(offset), SEEK_SET) < 0)) {
    stop(own_, errno);
  }
  if (!own_.stopped) own_.size = offset;
  if (extra_.fd < 0) return;
  if (WriteAll(extra_.fd, bytes.data(), std::min(offset, bytes.size()))) {
    extra_.size = std::min(offset, bytes.size());
  } else {
    stop(extra_, errno);
  }
}

void RunJournalFiles::append(const uint8_t* data, size_t size) {
  for (File* f : {&own_, &extra_}) {
    if (f->fd < 0 || f->stopped) continue;
    if (!WriteAll(f->fd, data, size)) {
      stop(*f, errno);
      continue;
    }
    f->size += size;
  }
}

// A file that failed a write (a full disk, a file size limit) is written no more: it ends with
// the last whole record, and its descriptor, with the run's lock, stays open to the run's end.
void RunJournalFiles::stop(File& f, int error) {
  if (f.stopped) return;
  f.stopped = true;
  if (ftruncate(f.fd, static_cast<off_t>(f.size)) != 0) {
    // What was written of the last record is dropped as torn when the journal is read.
  }
  const std::string size = std::to_string(f.size);
  DeferMessage("tolv: " + std::string(&f == &own_ ? "this run's journal " : "the recording ") +
               f.path + " stopped at " + size + " bytes (" + std::strerror(error) +
               "): it keeps the run up to there");
}

void RunJournalFiles::close(bool finished, const std::string& name) {
  if (finished) keepAsRecording(name);
  if (own_.fd >= 0) ::close(own_.fd);
  own_.fd = -1;
}

void RunJournalFiles::keepAsRecording(const std::string& name) {
  std::string& path = own_.path;
  if (path.empty() || !EndsWith(path, ".run")) return;
  // Under its name, never over a recording of that name (two games begun in one minute): a
  // link made anew, then the run's own name gone.
  const int dir = FolderFd(dir_);
  bool named = false;
  for (int n = 1; !name.empty() && n < 100 && !named; ++n) {
    const std::string recording = name + (n > 1 ? "-" + std::to_string(n) : "") + ".journal";
    if (linkat(dir, NameOfPath(path).c_str(), dir, recording.c_str(), 0) == 0) {
      unlinkat(dir, NameOfPath(path).c_str(), 0);
      path = dir_ + "/" + recording;
      named = true;
    } else if (errno != EEXIST) {
      break;  // a file system without links: by the start time, as below
    }
  }
  const std::string recording = path.substr(0, path.size() - 4) + ".journal";
  if (!named && renameat(dir, NameOfPath(path).c_str(), dir, NameOfPath(recording).c_str()) == 0)
    path = recording;
  PruneRecordings(dir_);
}

}  // namespace tolv
