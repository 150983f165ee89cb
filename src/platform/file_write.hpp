// How the program makes and replaces files, for every file it writes: never through a link it may
// not trust, never over a file it was not asked to replace, with temporary names that cannot be
// guessed, and copies no longer than asked nor more readable than their file. Errors come back
// as errno values, for the caller to word.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolv {

// The folder part of a path with its slash ("" for a bare name), and the name after it.
std::string FolderOfPath(const std::string& path);
std::string NameOfPath(const std::string& path);

// A descriptor closed when the object goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& o) noexcept : fd_(o.release()) {}
  FileDescriptor& operator=(FileDescriptor&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Whether a new file may be made at path: nothing is there (not a file, a link, a folder nor a
// FIFO), and its folder is. 0, or the errno that making it would meet (EEXIST when something is
// there). With devices, a character device (/dev/null) is fine as well.
int CheckNewFile(const std::string& path, bool devices = false);

// A new file at path, or in the folder dirFd at name: made by this call (O_EXCL), never through
// a link, never a terminal. -1 with errno.
int CreateNewFile(const std::string& path, mode_t mode);
// As CreateNewFile, or the character device that is at path, opened for writing.
int CreateNewFileOrOpenDevice(const std::string& path, mode_t mode);
int CreateNewFileAt(int dirFd, const std::string& name, mode_t mode);

// A new file in the folder dirFd whose name is prefix and random letters that nobody can guess;
// tried again with other letters when a name is taken. name gets the name made. -1 with errno.
int CreateTemporaryAt(int dirFd, const std::string& prefix, std::string& name, mode_t mode);

// The folder of path, opened for working in by descriptor (its last link followed only when it
// is trusted, as OpenFolder does). -1 with errno.
int OpenFolderOf(const std::string& path);

// A folder opened one component at a time from the root (or the current folder for a relative
// path): a component that is a link is followed only when it lies in a folder that no one but
// its owner, the player and root may change, or when the player or root owns the link. With
// make, missing components are made with mode. -1 with errno (ELOOP for a link not followed).
int OpenFolder(const std::string& path, bool make, mode_t mode);

// Whether the link at name in the folder dirFd may be followed: the player's or root's, or in a
// folder that only its owner, the player and root may change.
bool TrustedLinkAt(int dirFd, const std::string& name);

// bytes made a file at path in one go: written to a new temporary file beside it, synced, and
// renamed over path. With replace false nothing that is at path is replaced (EEXIST); with it,
// only a regular file the player may write is (a folder, a FIFO, or another's file: EACCES, or
// what the system says). mode: the new file's, before the umask.
int WriteFileReplacing(const std::string& path, const void* bytes, size_t size, mode_t mode,
                       bool replace);

// Copies at most most bytes from in (at its offset) to out; cut tells that more was there.
// 0, or the errno of the read or write that failed.
int CopyAtMost(int in, int out, uint64_t most, bool& cut);

// The mode for a copy this player makes of a file (owner, group, mode as fstat gave them) in the
// open file fd: the copy keeps the file's owner and group where the system allows it, and is
// never open to more users than the file is. A copy in another group gives that group no more
// than the file gives everyone.
mode_t ModeOfCopy(int fd, mode_t mode, uid_t owner, gid_t group);

// Syncs the folder dirFd (as OpenFolder gives it), so that a rename in it lasts.
void SyncFolder(int dirFd);

}  // namespace tolv
