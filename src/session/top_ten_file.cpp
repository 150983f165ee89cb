#include "session/top_ten_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/console.hpp"
#include "platform/write_all.hpp"
#include "rules/state.hpp"

namespace tolv {

namespace {

constexpr int kMaxBackups = 999;

std::string& PathSetting() {
  static std::string path = TopTenFileName;
  return path;
}

// The folder part of a path with its slash ("" for a bare name), and the name after it.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files are hidden and end in the number of the process that made them, so that a
// save can tell which ones a game left behind when it died.
std::string TemporaryPrefix(const std::string& path) {
  return "." + NameOf(path) + ".tmp.";
}
std::string BackupTemporaryPrefix(const std::string& path) {
  return "." + NameOf(path) + ".bak.tmp.";
}

// The path as the player would find it, for messages.
std::string Shown(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.string();
}

// The DOS error numbers of the run-time error report for what the system said.
int IoErrorNumber(int err, bool writing) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
      return 5;
    case EROFS:
      return 150;
    default:
      return writing ? 101 : 100;
  }
}

// Why a save could not go on: the report's error number and the reason in words.
struct SaveError {
  int number = 0;
  std::string reason;
};
SaveError SystemError(int err, bool writing) {
  return {IoErrorNumber(err, writing), std::strerror(err)};
}
// Something that is not a file (a FIFO, a device) is refused as access to it would be.
const SaveError kNotAFile{5, "not a regular file"};

// A failed save ends the program, as every file failure did, and says which file and why.
[[noreturn]] void SaveFailed(const std::string& path, const SaveError& e, const char* step,
                             const std::string& why) {
  DeferMessage("Runtime error " + std::to_string(e.number) + " in SaveTopTen (" + step + " " +
               path + "): " + e.reason);
  DeferMessage("tolv: cannot save the top ten to " + Shown(path) + ": " + why);
  ExitProgram(e.number);
}

// Where the table is kept. A table that is a symbolic link (how one table is shared by several
// folders) is read and saved in the file the link names, even one not made yet, and its lock,
// temporary file and backups lie beside that file; renaming over the link would cut it off. As
// the kernel's protection of shared folders has it, a link in a sticky folder that others may
// write is followed only when it is the player's or the folder owner's: another user's link
// there could otherwise point the game at any of the player's files, to read them into a backup
// in the shared folder or to write over them. Such a link is not a table: never read, backed up
// nor replaced.
struct TableFile {
  std::string path;
  bool plantedLink = false;
};

TableFile ResolveTableFile(const std::string& path) {
  std::string file = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {
    }, folder{};
    if (lstat(file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return {file};
    const std::string dir = FolderOf(file);
    // Unknown: the link is opened as it is, which refuses it (O_NOFOLLOW).
    if (stat(dir.empty() ? "." : dir.c_str(), &folder) != 0) return {file};
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && link.st_uid != geteuid() &&
        link.st_uid != folder.st_uid) {
      return {file, true};
    }
    std::vector<char> target(static_cast<size_t>(link.st_size > 0 ? link.st_size : 255) + 1);
    const ssize_t n = readlink(file.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return {file};
    const std::string to(target.data(), static_cast<size_t>(n));
    // A relative link counts from its own folder, not from the current one.
    file = to[0] == '/' ? to : dir + to;
  }
  return {path};  // a loop of links: reading it fails, and says so
}

const SaveError kPlantedLink{5, "another user's link in a shared folder, not followed"};

// Without O_NONBLOCK opening a FIFO waits for a writer, and no quit request gets through. The
// path is the table's file with its links followed already: one that is a link now is refused.
int OpenForReading(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
}

void SyncFolder(const std::string& path) {
  const std::string folder = FolderOf(path);
  const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

// What the file held when it was read.
struct FileContents {
  enum Kind { Missing, Whole, Damaged, Unreadable } kind = Missing;
  bool opened = false;  // something is there (a planted link is there, unopened)
  bool regular = false;
  TopTenLines lines{};
  int records = 0;  // complete ones, at most ten
  int unsound = 0;  // of those, left out
  off_t size = 0;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  SaveError error;  // Unreadable: why
};

// The file's bytes and what fstat said of it, as the system gave them.
TopTenFileRead ReadResolved(const TableFile& table) {
  TopTenFileRead r;
  if (table.plantedLink) {
    r.plantedLink = true;
    return r;
  }
  const int fd = OpenForReading(table.path);
  if (fd < 0) {
    r.openError = errno;
    return r;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    r.statError = errno;
    close(fd);
    return r;
  }
  r.regular = S_ISREG(st.st_mode);
  r.directory = S_ISDIR(st.st_mode);
  r.mode = st.st_mode & 07777;
  r.owner = st.st_uid;
  r.group = st.st_gid;
  r.statSize = st.st_size;
  if (r.regular) {
    // One byte more than a whole file tells a file that is too long.
    uint8_t bytes[kTopTenFileBytes + 1];
    size_t got = 0;
    while (got < sizeof bytes) {
      const ssize_t n = read(fd, bytes + got, sizeof bytes - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) r.readError = errno;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    r.bytes.assign(reinterpret_cast<const char*>(bytes), got);
  }
  close(fd);
  return r;
}

// A read of the table through the seam, when one is installed.
FileContents ReadTopTenFile(const TableFile& table, bool forSave) {
  const TopTenFileRead r =
      TopTenSeam ? TopTenSeam->read(TopTenFilePath(), forSave) : ReadResolved(table);
  FileContents f;
  if (r.plantedLink) {
    f.opened = true;
    f.kind = FileContents::Unreadable;
    f.error = kPlantedLink;
    return f;
  }
  if (r.openError != 0) {
    if (r.openError != ENOENT) {
      f.kind = FileContents::Unreadable;
      f.error = SystemError(r.openError, false);
    }
    return f;
  }
  f.opened = true;
  if (r.statError != 0) {
    f.kind = FileContents::Unreadable;
    f.error = SystemError(r.statError, false);
    return f;
  }
  f.regular = r.regular;
  f.mode = static_cast<mode_t>(r.mode);
  f.owner = static_cast<uid_t>(r.owner);
  f.group = static_cast<gid_t>(r.group);
  if (!f.regular) {
    f.kind = FileContents::Unreadable;
    f.error = r.directory ? SystemError(EISDIR, false) : kNotAFile;
    return f;
  }
  const size_t got = std::min<size_t>(r.bytes.size(), kTopTenFileBytes + 1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(r.bytes.data());
  if (r.readError != 0) f.error = SystemError(r.readError, false);
  f.records = DecodeTopTen(bytes, std::min<size_t>(got, kTopTenFileBytes), f.lines, &f.unsound);
  f.size = got > kTopTenFileBytes ? std::max<off_t>(r.statSize, static_cast<off_t>(got))
                                  : static_cast<off_t>(got);
  f.kind = r.readError != 0                            ? FileContents::Unreadable
           : got == kTopTenFileBytes && f.unsound == 0 ? FileContents::Whole
                                                       : FileContents::Damaged;
  return f;
}

std::string Count(int n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// What makes a file damaged: its length, records no game writes, or both; as the load tells it
// ("is ...") or the save ("was ...").
std::string DamageOf(const FileContents& f, bool atLoad) {
  const std::string damaged = Count(f.unsound, "damaged record");
  if (f.size == kTopTenFileBytes) return (atLoad ? "has " : "had ") + damaged;
  const std::string length = std::to_string(f.size) + " bytes long";
  if (!atLoad) return "was " + length + (f.unsound > 0 ? " with " + damaged : "");
  return "is " + length + ", not " + std::to_string(kTopTenFileBytes) +
         (f.unsound > 0 ? ", and has " + damaged : "");
}

// An exclusive lock on the lock file beside the table's, held while the object lives. Another
// game's save takes well under a second, so a lock still held after the wait belongs to a game
// that hangs: this save goes on without it rather than lose its entries.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    const std::string lockPath = TopTenLockPath(path);
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | flags, 0666);
    // Another player's lock file in a shared folder: reading is enough for the lock.
    if (fd_ < 0 && errno == EACCES) fd_ = open(lockPath.c_str(), O_RDONLY | flags);
    // No lock file (a folder that can't be written): the save reports its own failure.
    if (fd_ < 0) return;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(TopTenLockWaitMs);
    bool told = false;
    const auto waited = [&] {
      if (told && TopTenLockWait) TopTenLockWait(false);
    };
    for (;;) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        waited();
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {  // no locks on this file system
        waited();
        return;
      }
      if (!told && TopTenLockWait) TopTenLockWait(true);
      told = true;
      if (std::chrono::steady_clock::now() >= deadline) break;
      // Short naps, never a blocking flock: the wait stays bounded whatever signal comes.
      const timespec nap{0, 10 * 1000 * 1000};
      nanosleep(&nap, nullptr);
    }
    waited();
    const std::string wait = TopTenLockWaitMs % 1000 == 0
                                 ? std::to_string(TopTenLockWaitMs / 1000) + " seconds"
                                 : std::to_string(TopTenLockWaitMs) + " ms";
    DeferMessage("tolv: another game kept " + Shown(lockPath) + " locked for " + wait +
                 "; the top ten was saved without waiting longer");
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // and the lock with it
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The host's lock, when it has one, for as long as the object lives.
class HostLock {
 public:
  HostLock() {
    if (TopTenSaveLock.hold) TopTenSaveLock.hold();
  }
  ~HostLock() {
    if (TopTenSaveLock.release) TopTenSaveLock.release();
  }
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;
};

// Removes temporary files of games that died between making and renaming them. Only under the
// lock, when no other game's save is between those two steps; one that saved without the lock is
// still alive and keeps its file.
void RemoveStaleTemporaries(const std::string& path) {
  const std::string folder = FolderOf(path);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const std::string prefixes[] = {TemporaryPrefix(path), BackupTemporaryPrefix(path)};
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    for (const std::string& prefix : prefixes) {
      if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 ||
          name.compare(0, prefix.size(), prefix) != 0) {
        continue;
      }
      const std::string digits = name.substr(prefix.size());
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      const auto pid = static_cast<pid_t>(std::stol(digits));
      if (pid <= 0 || pid == getpid()) continue;
      if (kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to ask
      unlinkat(dirfd(dir), name.c_str(), 0);
    }
  }
  closedir(dir);
}

// This process's temporary file beside the table's. One of the same name is left over from a
// dead process that had this number, or from this one's failed try: it is replaced.
int CreateTemporary(const std::string& temp) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
    unlink(temp.c_str());
  }
  errno = EEXIST;
  return -1;
}

// The mode for a copy this player makes of a file: the copy keeps the file's owner and group
// where the system allows it (root; a player in the file's group), and is never open to more
// users than the file is. A copy in another group (the player's own, or a set-group-ID folder's)
// gives that group no more than the file gives everyone.
mode_t ModeOfCopy(int fd, mode_t mode, uid_t owner, gid_t group) {
  mode &= 0777;
  if (fchown(fd, owner, group) != 0 && fchown(fd, static_cast<uid_t>(-1), group) != 0) {
    // Not allowed: the group bits are narrowed below.
  }
  struct stat now {};
  if (fstat(fd, &now) != 0) return mode & 0700;
  if (now.st_gid != group) mode = (mode & ~mode_t{070}) | (mode & ((mode & 07) << 3));
  return mode;
}

// Copies the file as it is to the first free backup name, through a temporary file so that no
// backup is ever half written, and by a link so that no earlier backup is ever replaced. Returns
// the backup's path, or empty with the error.
std::string KeepBackup(const std::string& path, SaveError& error) {
  const int in = OpenForReading(path);
  if (in < 0) {
    error = SystemError(errno, false);
    return "";
  }
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? SystemError(EISDIR, false) : kNotAFile;
    close(in);
    return "";
  }
  const std::string temp = FolderOf(path) + BackupTemporaryPrefix(path) + std::to_string(getpid());
  const int out = CreateTemporary(temp);
  bool ok = out >= 0;
  if (!ok) error = SystemError(errno, true);
  uint8_t buf[4096];
  while (ok) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    if (n < 0) {
      error = SystemError(errno, false);  // a backup that is not the whole file is none
      ok = false;
    } else if (!WriteAll(out, buf, static_cast<size_t>(n))) {
      error = SystemError(errno, true);
      ok = false;
    }
  }
  if (ok &&
      (fchmod(out, ModeOfCopy(out, st.st_mode, st.st_uid, st.st_gid)) != 0 || fsync(out) != 0)) {
    error = SystemError(errno, true);
    ok = false;
  }
  close(in);
  if (out >= 0 && close(out) != 0 && ok) {
    error = SystemError(errno, true);
    ok = false;
  }
  std::string backup;
  for (int n = 1; ok && backup.empty(); ++n) {
    if (n > kMaxBackups) {
      error = SystemError(EEXIST, true);
      ok = false;
      break;
    }
    const std::string name = TopTenBackupPath(path, n);
    if (link(temp.c_str(), name.c_str()) == 0) {
      backup = name;
    } else if (errno != EEXIST) {
#ifdef RENAME_NOREPLACE
      // A file system without hard links: a rename that refuses to replace does the same.
      if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
        backup = name;
      } else if (errno != EEXIST) {
        error = SystemError(errno, true);
        ok = false;
      }
#else
      error = SystemError(errno, true);
      ok = false;
#endif
    }
  }
  if (out >= 0) unlink(temp.c_str());
  if (!backup.empty()) SyncFolder(path);
  return backup;
}

// Writes lines through this process's temporary file renamed over the table's file.
void WriteTopTenFile(const std::string& path, const TopTenLines& lines, const FileContents& old) {
  const auto bytes = EncodeTopTen(lines);
  const std::string temp = TopTenTemporaryPath(path);
  const int fd = CreateTemporary(temp);
  if (fd < 0) {
    const SaveError e = SystemError(errno, true);
    SaveFailed(path, e, "creating", e.reason);
  }
  // The temporary file is private at first; the table gets the old file's owner, group and mode
  // where it can, or the mode a plain create would give (0664 under umask 002, for a table
  // shared by a group).
  mode_t mode;
  if (old.regular) {
    mode = ModeOfCopy(fd, old.mode, old.owner, old.group);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  int err = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    const SaveError e = SystemError(err, true);
    SaveFailed(path, e, "writing", e.reason);
  }
  // The rename itself lasts only once the folder is on disk too.
  SyncFolder(path);
}

}  // namespace

TopTenFileRead ReadTopTenFileFromDisk(const std::string& path) {
  return ReadResolved(ResolveTableFile(path));
}

const std::string& TopTenFilePath() {
  return PathSetting();
}

void SetTopTenFilePath(const std::string& path) {
  PathSetting() = path.empty() ? TopTenFileName : path;
}

std::string TopTenLockPath(const std::string& path) {
  return FolderOf(path) + "." + NameOf(path) + ".lock";
}

std::string TopTenTemporaryPath(const std::string& path) {
  return FolderOf(path) + TemporaryPrefix(path) + std::to_string(getpid());
}

std::string TopTenBackupPath(const std::string& path, int n) {
  return path + ".bak" + (n > 1 ? "." + std::to_string(n) : "");
}

void LoadTopTen() {
  const std::string& path = TopTenFilePath();
  const FileContents f = ReadTopTenFile(ResolveTableFile(path), false);
  TopTenSeen = TopTenLines{};
  // Missing, or not even opened: an empty table, as on a first run; a save will not replace it.
  if (!f.opened) return;
  TopTenTable = f.lines;
  TopTenSeen = f.lines;
  if (f.kind == FileContents::Whole || TopTenDamageReported) return;
  TopTenDamageReported = true;
  const std::string sound = std::to_string(f.records - f.unsound);
  std::string what;
  if (f.kind == FileContents::Unreadable && !f.regular) {
    what = "could not be read (" + f.error.reason + "); the table starts empty, and nothing " +
           "is saved over it.";
  } else if (f.kind == FileContents::Unreadable) {
    what = "could not be read (" + f.error.reason + "); its " + sound +
           " complete records were kept, the rest left empty, and it is never saved over " +
           "unless a backup of it can be made first.";
  } else {
    std::string kept;
    if (f.unsound > 0) {
      kept = "its " + sound + " sound records" +
             (f.size > kTopTenFileBytes ? " of the first 10" : "") +
             " were kept, the rest left empty";
    } else if (f.size > kTopTenFileBytes) {
      kept = "its first 10 records were kept";
    } else {
      kept = "its " + sound + " complete records were kept, the rest left empty";
    }
    what = DamageOf(f, true) +
           (f.unsound > 0 ? " (a score, name or date that no game writes)" : "") + "; " + kept +
           ", and the file is kept as a backup beside it when the table is saved.";
  }
  DeferMessage("tolv: the top-ten file " + Shown(path) + " " + what);
}

void SaveTopTen() {
  if (TopTenSeam && !TopTenSeam->writing()) {
    // A replay: the save's read as it was, and nothing written.
    const FileContents now = ReadTopTenFile(TableFile{TopTenFilePath()}, true);
    TopTenLines merged = MergeTopTen(TopTenSeen, TopTenTable, now.lines);
    for (TopTenEntry& e : merged) e.Entered = false;
    TopTenTable = merged;
    TopTenSeen = merged;
    const auto bytes = EncodeTopTen(merged);
    TopTenSeam->written(std::string(bytes.begin(), bytes.end()));
    return;
  }
  const TableFile table = ResolveTableFile(TopTenFilePath());
  const std::string& path = table.path;
  const auto refuseUnreadable = [&path](const FileContents& f) {
    SaveFailed(path, f.error, "reading",
               "it could not be read (" + f.error.reason + "), so it was left as it is");
  };
  // Before any lock is made beside it in the shared folder.
  if (table.plantedLink) refuseUnreadable(ReadTopTenFile(table, true));
  const HostLock hostLock;
  const FileLock lock(path);
  if (lock.held()) RemoveStaleTemporaries(path);
  // Read again: another game may have saved since this one read the file.
  const FileContents now = ReadTopTenFile(table, true);
  // A file the player may not write is not the player's to replace, even where the folder would
  // let the rename do it.
  if (now.regular && access(path.c_str(), W_OK) != 0) {
    const SaveError e = SystemError(errno, true);
    SaveFailed(path, e, "writing", e.reason);
  }
  if (now.kind == FileContents::Unreadable || now.kind == FileContents::Damaged) {
    // What is not a regular file is never copied, nor replaced.
    if (!now.regular) refuseUnreadable(now);
    SaveError e;
    const std::string backup = KeepBackup(path, e);
    if (backup.empty()) {
      // Never replace what could not be read, nor a damaged file that could not be kept.
      if (now.kind == FileContents::Unreadable) refuseUnreadable(now);
      SaveFailed(path, e, "keeping",
                 "it is damaged and could not be kept as a backup (" + e.reason +
                     "), so it was left as it is");
    }
    DeferMessage("tolv: the top-ten file " + Shown(path) + " " +
                 (now.kind == FileContents::Damaged
                      ? DamageOf(now, false)
                      : "was not readable (" + now.error.reason + ")") +
                 "; it was kept as " + Shown(backup) + " before the table was saved.");
  }
  TopTenLines merged = MergeTopTen(TopTenSeen, TopTenTable, now.lines);
  WriteTopTenFile(path, merged, now);
  if (TopTenSeam) {
    const auto bytes = EncodeTopTen(merged);
    TopTenSeam->written(std::string(bytes.begin(), bytes.end()));
  }
  for (TopTenEntry& e : merged) e.Entered = false;
  TopTenTable = merged;
  TopTenSeen = merged;
}

}  // namespace tolv
