/*
 * Makes new files and replaces old ones by way of open folder descriptors. A path is split into
 * folder and name, the folder is walked one component at a time, and later steps act relative to
 * the descriptor reached, so renaming a folder above it meanwhile does not redirect them.
 * Replacing a file goes through a temporary one in the same folder, and copying is split into a
 * bounded byte copy and a separate choice of mode. Failures travel in errno or as its value, so it
 * is taken before any cleanup call that could change it.
 */
#include "platform/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <random>
#include <vector>

#include "platform/write_all.hpp"

namespace tolv {

namespace {

// O_EXCL makes the system test for the name and create it in one step, so a name taken after an
// earlier check still fails with EEXIST.
constexpr int kFlagsNew = O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
// Folders are opened to work in, not to list: a folder the player may only pass through (mode
// 0711) is opened as well.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
// Counted over a whole walk, not per component: a link to itself puts its own name back in front
// each time, and this count ends that loop.
constexpr int kMaxLinks = 40;

// Letters for temporary names: 8 of 62 give 2^47 names, too many to plant.
std::string RandomLetters(int n) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::random_device device;
  // Both ends are included: 0..61 covers the 62 letters and leaves out the string's closing zero.
  std::uniform_int_distribution<int> pick(0, 61);
  std::string s;
  for (int i = 0; i < n; ++i) s += kLetters[pick(device)];
  return s;
}

// Empty parts and "." are dropped, so "/a//./b/" gives a, b. ".." stays, for the walk to resolve
// against the folder really reached.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < path.size()) {
    const size_t slash = path.find('/', at);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at && path.compare(at, end - at, ".") != 0) out.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

int OpenRoot(bool absolute) {
  return open(absolute ? "/" : ".", kFolderFlags);
}

}  // namespace

// A negative descriptor closes nothing, which lets the destructor run after release().
void FileDescriptor::reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string NameOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool TrustedLinkAt(int dirFd, const std::string& name) {
  struct stat link {
  }, folder{};
  // The link itself is examined, not its target, along with the folder that holds it.
  if (fstatat(dirFd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || fstat(dirFd, &folder) != 0)
    return false;
  if (link.st_uid == geteuid() || link.st_uid == 0) return true;
  // Another's link in a folder that others may change may have been planted there.
  return (folder.st_mode & 0022) == 0 && link.st_uid == folder.st_uid;
}

int OpenFolder(const std::string& path, bool make, mode_t mode) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  FileDescriptor dir(OpenRoot(path[0] == '/'));
  if (!dir.valid()) return -1;
  const std::vector<std::string> first = Components(path);
  // Components still to walk; a link's target is put in front of them.
  std::deque<std::string> left(first.begin(), first.end());
  int links = 0;
  while (!left.empty()) {
    const std::string part = left.front();
    left.pop_front();
    struct stat st {};
    if (fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !make) return -1;
      // EEXIST means someone else made the component since the look above. It is then looked at
      // again, since it may be a link.
      if (mkdirat(dir.get(), part.c_str(), mode) != 0 && errno != EEXIST) return -1;
      if (fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks || !TrustedLinkAt(dir.get(), part)) {
        errno = ELOOP;
        return -1;
      }
      // One byte more than the reported length: a full buffer means the target grew and may be cut
      // short. Some file systems report 0 for a link, hence the 255.
      std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
      const ssize_t n = readlinkat(dir.get(), part.c_str(), target.data(), target.size());
      if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
        errno = n == 0 ? ENOENT : ELOOP;
        return -1;
      }
      const std::string to(target.data(), static_cast<size_t>(n));
      // The target's own components are walked the same way, from where the link lies.
      const std::vector<std::string> parts = Components(to);
      // With l in /x linking to "../z", walking /x/l/y leaves "..", "z", "y" to do from /x, and
      // ends in /z/y.
      left.insert(left.begin(), parts.begin(), parts.end());
      if (to[0] == '/') {
        dir.reset(OpenRoot(true));
        if (!dir.valid()) return -1;
      }
      continue;
    }
    // If a link has taken the component's place since fstatat, O_NOFOLLOW makes this fail instead
    // of following it.
    const int next = openat(dir.get(), part.c_str(), kFolderFlags | O_NOFOLLOW);
    if (next < 0) return -1;
    dir.reset(next);
  }
  return dir.release();
}

int OpenFolderOf(const std::string& path) {
  const std::string folder = FolderOfPath(path);
  // "/f" has the folder "/", so an empty one means only a bare name, looked up in the current
  // folder.
  return folder.empty() ? OpenRoot(false) : OpenFolder(folder, false, 0);
}

namespace {

// What stands at a path, seen from its folder without following a link there.
struct InFolder {
  FileDescriptor dir;
  std::string name;
  bool found = false;  // st holds what stands there
  struct stat st {};
};

// 0, or the errno of opening the path's folder or looking in it; EISDIR where the path names no
// file in a folder.
int LookInFolder(const std::string& path, InFolder& at) {
  at.dir.reset(OpenFolderOf(path));
  if (!at.dir.valid()) return errno;
  at.name = NameOfPath(path);
  if (at.name.empty()) return EISDIR;
  at.found = fstatat(at.dir.get(), at.name.c_str(), &at.st, AT_SYMLINK_NOFOLLOW) == 0;
  // A missing name is a good answer here, told by found; other errors are passed on.
  return at.found || errno == ENOENT ? 0 : errno;
}

}  // namespace

int CheckNewFile(const std::string& path, bool devices) {
  InFolder at;
  if (const int err = LookInFolder(path, at)) return err;
  if (at.found) {
    if (!devices || !S_ISCHR(at.st.st_mode)) return EEXIST;
    return faccessat(at.dir.get(), at.name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
  }
  // Adding a name needs both write and search permission on the folder, judged by the effective
  // user.
  return faccessat(at.dir.get(), ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int CreateNewFile(const std::string& path, mode_t mode) {
  return open(path.c_str(), O_WRONLY | kFlagsNew, mode);
}

int CreateNewFileOrOpenDevice(const std::string& path, mode_t mode) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return CreateNewFile(path, mode);
  const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  // The path may have changed between lstat and open, so the file actually opened is tested again.
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))) {
    close(fd);
    errno = EEXIST;
    return -1;
  }
  return fd;
}

int CreateNewFileAt(int dirFd, const std::string& name, mode_t mode) {
  return openat(dirFd, name.c_str(), O_WRONLY | kFlagsNew, mode);
}

int CreateTemporaryAt(int dirFd, const std::string& prefix, std::string& name, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = prefix + RandomLetters(8);
    const int fd = CreateNewFileAt(dirFd, name, mode);
    // Only a taken name is worth new letters; other errors would come back each time.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int WriteFileReplacing(const std::string& path, const void* bytes, size_t size, mode_t mode,
                       bool replace) {
  InFolder at;
  if (const int err = LookInFolder(path, at)) return err;
  const FileDescriptor& dir = at.dir;
  const std::string& name = at.name;
  if (at.found) {
    if (!replace) return EEXIST;
    if (S_ISDIR(at.st.st_mode)) return EISDIR;
    if (S_ISLNK(at.st.st_mode)) return ELOOP;
    if (!S_ISREG(at.st.st_mode)) return EACCES;
    // Not the player's to write, even where the folder would let the rename replace it.
    if (faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  }
  std::string temp;
  FileDescriptor out(CreateTemporaryAt(dir.get(), "." + name + ".", temp, mode));
  if (!out.valid()) return errno;
  int err = 0;
  // Synced before it gets its final name, so a crash should not leave that name on half-written
  // contents.
  if (!WriteAll(out.get(), bytes, size) || fsync(out.get()) != 0) err = errno;
  // release() gives up ownership first, so the destructor does not close the number a second time.
  if (close(out.release()) != 0 && err == 0) err = errno;
  if (err == 0) {
    if (replace) {
      if (renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) err = errno;
    } else if (linkat(dir.get(), temp.c_str(), dir.get(), name.c_str(), 0) != 0) {
      err = errno;  // a link never replaces: what came meanwhile stays
    }
  }
  // After linkat this drops the second name, and after a failure the leftover; after a rename
  // nothing is left to remove.
  unlinkat(dir.get(), temp.c_str(), 0);
  if (err == 0) SyncFolder(dir.get());
  return err;
}

int CopyAtMost(int in, int out, uint64_t most, bool& cut) {
  cut = false;
  uint8_t buf[65536];
  uint64_t copied = 0;
  for (;;) {
    // Asks for one byte past the limit to learn whether more follows. With most 10, reading 11
    // bytes sets cut and writes 10; reading 10 leads to a read of 1, which finds the end.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, most - copied + 1));
    const ssize_t n = read(in, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    size_t take = static_cast<size_t>(n);
    if (copied + take > most) {
      cut = true;
      take = static_cast<size_t>(most - copied);
    }
    if (take > 0 && !WriteAll(out, buf, take)) return errno;
    copied += take;
    if (cut) return 0;
  }
}

mode_t ModeOfCopy(int fd, mode_t mode, uid_t owner, gid_t group) {
  mode &= 0777;
  // Without privileges giving the owner away usually fails, so the group alone is tried next.
  if (fchown(fd, owner, group) != 0 && fchown(fd, static_cast<uid_t>(-1), group) != 0) {
    // Not allowed: the group bits are narrowed below.
  }
  struct stat now {};
  // With the group unknown, only the owner's bits are kept.
  if (fstat(fd, &now) != 0) return mode & 0700;
  // Group bits stay only where others have them too: 0640 becomes 0600, and 0664 becomes 0644.
  if (now.st_gid != group) mode = (mode & ~mode_t{070}) | (mode & ((mode & 07) << 3));
  return mode;
}

void SyncFolder(int dirFd) {
  // Opened anew for reading, because fsync refuses an O_PATH descriptor. A folder that may not be
  // read is left unsynced, without an error.
  const int dir = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

}  // namespace tolv
