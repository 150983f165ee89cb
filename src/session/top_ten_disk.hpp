// The top-ten file on the disk: where a save finds it through links, what one read of it finds,
// the lock beside it, the backup of a damaged file, and how a new table replaces it. Every step
// works in the table's folder, opened once; the wording of what went wrong is the caller's.
#pragma once
#include <sys/types.h>

#include <string>

#include "platform/file_read.hpp"
#include "session/top_ten.hpp"

namespace tolv {

// A backup copies no more than a table and this much of a file too long: a sparse file of a
// terabyte would otherwise fill the disk.
constexpr int kTopTenBackupSlack = 64 * 1024;

// Where the table is kept, its links followed as far as they may be (see ResolveTableFile).
struct TableFile {
  std::string path;
  bool plantedLink = false;  // not to be opened: refused as unreadable
};

// A table that is a symbolic link (how one table is shared by several folders) is read and saved
// in the file the link names, even one not made yet, and its lock, temporary file and backups lie
// beside that file. Another user's link is followed only to a file of a table's length: in a
// sticky folder anyone may write it is not followed at all unless it is the folder owner's, and
// wherever it is, what it names that is not a table (any file of the player's) is never read,
// moved nor replaced.
TableFile ResolveTableFile(const std::string& path);

// The file's bytes (up to one more than a table) and what fstat said of it.
FileRead ReadTableFile(const TableFile& table);

// An exclusive lock on the lock file beside the table's, held while the object lives, waited for
// at most waitMs (told through wait(true) and wait(false)).
class TopTenFileLock {
 public:
  TopTenFileLock(int dirFd, const std::string& lockName, int waitMs, void (*wait)(bool));
  ~TopTenFileLock();
  TopTenFileLock(const TopTenFileLock&) = delete;
  TopTenFileLock& operator=(const TopTenFileLock&) = delete;
  bool held() const { return held_; }
  bool waitedOut() const { return waitedOut_; }  // another game held it all the wait
  int openError() const { return openError_; }   // the lock file could not be opened: why

 private:
  int fd_ = -1;
  bool held_ = false, waitedOut_ = false;
  int openError_ = 0;
};

// Removes temporary files of games that died between making and renaming them. Only under the
// lock, when no other game's save is between those two steps.
void RemoveStaleTopTenTemporaries(int dirFd, const std::string& name);

// Copies the file name (in dirFd) to the first free backup name beside it, at most a table and
// kTopTenBackupSlack bytes (cut tells that it is shorter than the file), through a temporary
// file so that no backup is half written, and by a link so that no earlier one is replaced.
// The backup's name, or empty with err (errno; EISDIR or EINVAL for what is no regular file).
std::string KeepTopTenBackup(int dirFd, const std::string& name, int& err, bool& cut);

// Writes bytes through a new temporary file renamed over name: with the old file's owner, group
// and mode where it can (regular: there was one), or a plain create's mode. 0 or the errno.
int ReplaceTopTenFile(int dirFd, const std::string& name, const void* bytes, size_t size,
                      bool regular, mode_t mode, uid_t owner, gid_t group);

}  // namespace tolv
