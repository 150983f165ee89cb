#include "session/top_ten_disk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <vector>

#include "platform/file_write.hpp"
#include "platform/write_all.hpp"
#include "session/top_ten_file.hpp"
#include "session/top_ten_records.hpp"

namespace tolv {

namespace {

constexpr int kMaxBackups = 999;

// Temporary files are hidden, carry the number of the process that made them (so that a save
// can tell which ones a game left behind when it died) and end in letters nobody can guess.
std::string TemporaryPrefix(const std::string& name) {
  return "." + name + ".tmp.";
}
std::string BackupTemporaryPrefix(const std::string& name) {
  return "." + name + ".bak.tmp.";
}
std::string OwnTemporaryPrefix(const std::string& prefix) {
  return prefix + std::to_string(getpid()) + ".";
}

bool Digits(const std::string& s) {
  return !s.empty() && s.size() <= 9 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Without O_NONBLOCK opening a FIFO waits for a writer, and no quit request gets through. The
// path is the table's file with its links followed already: one that is a link now is refused.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;

}  // namespace

TableFile ResolveTableFile(const std::string& path) {
  std::string file = path;
  std::string strange;  // the first link of another user's on the way
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {
    }, folder{};
    if (lstat(file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      if (strange.empty()) return {file};
      // Only a table of the right length: never one of the player's other files, nor a new one.
      struct stat st {};
      const bool table =
          stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == kTopTenFileBytes;
      return table ? TableFile{file} : TableFile{strange, true};
    }
    const std::string dir = FolderOfPath(file);
    // Unknown: the link is opened as it is, which refuses it (O_NOFOLLOW).
    if (stat(dir.empty() ? "." : dir.c_str(), &folder) != 0) return {file};
    const bool others = link.st_uid != geteuid() && link.st_uid != 0;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && others &&
        link.st_uid != folder.st_uid) {
      return {file, true};
    }
    if (others && strange.empty()) strange = file;
    std::vector<char> target(static_cast<size_t>(link.st_size > 0 ? link.st_size : 255) + 1);
    const ssize_t n = readlink(file.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return {file};
    const std::string to(target.data(), static_cast<size_t>(n));
    // A relative link counts from its own folder, not from the current one.
    file = to[0] == '/' ? to : dir + to;
  }
  return {path};  // a loop of links: reading it fails, and says so
}

FileRead ReadTableFile(const TableFile& table) {
  FileRead r;
  if (table.plantedLink) {
    r.plantedLink = true;
    return r;
  }
  const FileDescriptor fd(open(table.path.c_str(), kReadFlags));
  if (!fd.valid()) {
    r.openError = errno;
    return r;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) {
    r.statError = errno;
    return r;
  }
  r.regular = S_ISREG(st.st_mode);
  r.directory = S_ISDIR(st.st_mode);
  r.mode = st.st_mode & 07777;
  r.owner = st.st_uid;
  r.group = st.st_gid;
  r.statSize = st.st_size;
  if (r.regular) {
    // One byte more than a whole file tells a file that is too long; the rest is never read.
    uint8_t bytes[kTopTenFileBytes + 1];
    size_t got = 0;
    while (got < sizeof bytes) {
      const ssize_t n = read(fd.get(), bytes + got, sizeof bytes - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) r.readError = errno;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    r.bytes.assign(reinterpret_cast<const char*>(bytes), got);
  }
  return r;
}

TopTenFileLock::TopTenFileLock(int dirFd, const std::string& lockName, int waitMs,
                               void (*wait)(bool)) {
  const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
  fd_ = openat(dirFd, lockName.c_str(), O_RDWR | O_CREAT | flags, 0666);
  // Another player's lock file in a shared folder: reading is enough for the lock.
  if (fd_ < 0 && errno == EACCES) fd_ = openat(dirFd, lockName.c_str(), O_RDONLY | flags);
  if (fd_ < 0) {
    openError_ = errno;
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  bool told = false;
  for (;;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      break;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;  // no locks on this file system
    if (!told && wait) wait(true);
    told = true;
    if (std::chrono::steady_clock::now() >= deadline) {
      waitedOut_ = true;
      break;
    }
    // Short naps, never a blocking flock: the wait stays bounded whatever signal comes.
    const timespec nap{0, 10 * 1000 * 1000};
    nanosleep(&nap, nullptr);
  }
  if (told && wait) wait(false);
}

TopTenFileLock::~TopTenFileLock() {
  if (fd_ >= 0) close(fd_);  // and the lock with it
}

void RemoveStaleTopTenTemporaries(int dirFd, const std::string& name) {
  const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return;
  }
  const std::string prefixes[] = {TemporaryPrefix(name), BackupTemporaryPrefix(name)};
  while (const dirent* e = readdir(dir)) {
    const std::string entry = e->d_name;
    for (const std::string& prefix : prefixes) {
      if (entry.compare(0, prefix.size(), prefix) != 0) continue;
      // The process number, then the letters (none in names of older versions).
      const std::string rest = entry.substr(prefix.size());
      const std::string digits = rest.substr(0, rest.find('.'));
      if (!Digits(digits)) continue;
      const auto pid = static_cast<pid_t>(std::stol(digits));
      if (pid <= 0 || pid == getpid()) continue;
      if (kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to ask
      unlinkat(dirFd, entry.c_str(), 0);
    }
  }
  closedir(dir);
}

std::string KeepTopTenBackup(int dirFd, const std::string& name, int& err, bool& cut) {
  cut = false;
  const FileDescriptor in(openat(dirFd, name.c_str(), kReadFlags));
  if (!in.valid()) {
    err = errno;
    return "";
  }
  struct stat st {};
  if (fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return "";
  }
  std::string temp;
  FileDescriptor out(
      CreateTemporaryAt(dirFd, OwnTemporaryPrefix(BackupTemporaryPrefix(name)), temp, 0600));
  if (!out.valid()) {
    err = errno;
    return "";
  }
  err = CopyAtMost(in.get(), out.get(), kTopTenFileBytes + kTopTenBackupSlack, cut);
  if (err == 0 &&
      (fchmod(out.get(), ModeOfCopy(out.get(), st.st_mode, st.st_uid, st.st_gid)) != 0 ||
       fsync(out.get()) != 0)) {
    err = errno;
  }
  if (close(out.release()) != 0 && err == 0) err = errno;
  std::string backup;
  for (int n = 1; err == 0 && backup.empty(); ++n) {
    if (n > kMaxBackups) {
      err = EEXIST;
      break;
    }
    const std::string candidate = TopTenBackupPath(name, n);
    if (linkat(dirFd, temp.c_str(), dirFd, candidate.c_str(), 0) == 0) {
      backup = candidate;
    } else if (errno != EEXIST) {
#ifdef RENAME_NOREPLACE
      // A file system without hard links: a rename that refuses to replace does the same.
      if (renameat2(dirFd, temp.c_str(), dirFd, candidate.c_str(), RENAME_NOREPLACE) == 0) {
        backup = candidate;
      } else if (errno != EEXIST) {
        err = errno;
      }
#else
      err = errno;
#endif
    }
  }
  unlinkat(dirFd, temp.c_str(), 0);
  if (!backup.empty()) SyncFolder(dirFd);
  return backup;
}

int ReplaceTopTenFile(int dirFd, const std::string& name, const void* bytes, size_t size,
                      bool regular, mode_t mode, uid_t owner, gid_t group) {
  std::string temp;
  FileDescriptor fd(
      CreateTemporaryAt(dirFd, OwnTemporaryPrefix(TemporaryPrefix(name)), temp, 0600));
  if (!fd.valid()) return errno;
  // The temporary file is private at first; the table gets the old file's owner, group and mode
  // where it can, or the mode a plain create would give (0664 under umask 002, for a table
  // shared by a group).
  if (regular) {
    mode = ModeOfCopy(fd.get(), mode, owner, group);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  int err = 0;
  if (fchmod(fd.get(), mode) != 0 || !WriteAll(fd.get(), bytes, size) || fsync(fd.get()) != 0)
    err = errno;
  if (close(fd.release()) != 0 && err == 0) err = errno;
  if (err == 0 && renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) err = errno;
  if (err != 0) {
    unlinkat(dirFd, temp.c_str(), 0);
    return err;
  }
  // The rename itself lasts only once the folder is on disk too.
  SyncFolder(dirFd);
  return 0;
}

}  // namespace tolv
