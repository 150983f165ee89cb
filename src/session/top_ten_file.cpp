#include "session/top_ten_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/console.hpp"
#include "platform/file_write.hpp"
#include "rules/state.hpp"
#include "session/top_ten_disk.hpp"

namespace tolv {

namespace {

std::string& PathSetting() {
  static std::string path = TopTenFileName;
  return path;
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

const SaveError kPlantedLink{5, "another user's link, not followed"};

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

// What one read found, in the table's terms.
FileContents ContentsOf(const TopTenFileRead& r) {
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

// A read of the table through the seam, when one is installed.
FileContents ReadTopTenFile(const TableFile& table, bool forSave) {
  return ContentsOf(TopTenSeam ? TopTenSeam->read(TopTenFilePath(), forSave)
                               : ReadTableFile(table));
}

// Whether the file holds every line a save that read `was` would have added to it: that save,
// stopped before its end was recorded, reached the disk.
bool HoldsWhatASaveAdded(const TopTenLines& was, const TopTenLines& wouldWrite,
                         const TopTenLines& file) {
  std::vector<TopTenEntry> left(file.begin() + 1, file.end());
  std::vector<TopTenEntry> before(was.begin() + 1, was.end());
  for (int i = 1; i <= 10; ++i) {
    if (wouldWrite[i].Empty()) continue;
    TopTenEntry line = wouldWrite[i];
    line.Entered = false;
    const auto old = std::find(before.begin(), before.end(), line);
    if (old != before.end()) {
      before.erase(old);  // there already
      continue;
    }
    const auto added = std::find(left.begin(), left.end(), line);
    if (added == left.end()) return false;
    left.erase(added);
  }
  return true;
}

std::string WithSeparators(uint64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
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

}  // namespace

TopTenFileRead ReadTopTenFileFromDisk(const std::string& path) {
  return ReadTableFile(ResolveTableFile(path));
}

const std::string& TopTenFilePath() {
  return PathSetting();
}

void SetTopTenFilePath(const std::string& path) {
  PathSetting() = path.empty() ? TopTenFileName : path;
}

std::string TopTenLockPath(const std::string& path) {
  return FolderOfPath(path) + "." + NameOfPath(path) + ".lock";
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

void TakeSavedTopTen(const std::string& fileBytes) {
  if (fileBytes.size() != kTopTenFileBytes) return;
  TopTenLines lines{};
  DecodeTopTen(reinterpret_cast<const uint8_t*>(fileBytes.data()), fileBytes.size(), lines);
  TopTenTable = lines;
  TopTenSeen = lines;
}

void SaveTopTen() {
  if (TopTenSeam && !TopTenSeam->writing()) {
    // A replay: the save's read as it was, nothing written, and the table as the run's save left
    // it (as its journal has it, where it did).
    const FileContents now = ReadTopTenFile(TableFile{TopTenFilePath()}, true);
    TopTenLines merged = MergeTopTen(TopTenSeen, TopTenTable, now.lines);
    for (TopTenEntry& e : merged) e.Entered = false;
    TopTenTable = merged;
    TopTenSeen = merged;
    const auto bytes = EncodeTopTen(merged);
    TakeSavedTopTen(TopTenSeam->written(std::string(bytes.begin(), bytes.end())));
    return;
  }
  const TableFile table = ResolveTableFile(TopTenFilePath());
  const std::string& path = table.path;
  const std::string name = NameOfPath(path);
  const auto refuseUnreadable = [&path](const FileContents& f) {
    SaveFailed(path, f.error, "reading",
               "it could not be read (" + f.error.reason + "), so it was left as it is");
  };
  // Before any lock is made beside it.
  if (table.plantedLink) refuseUnreadable(ReadTopTenFile(table, true));
  const HostLock hostLock;
  // Every step from here on works in the folder opened now, whatever happens to its path.
  const FileDescriptor dir(OpenFolderOf(path));
  if (!dir.valid()) {
    const SaveError e = SystemError(errno, true);
    SaveFailed(path, e, "creating", e.reason);
  }
  const std::string lockPath = TopTenLockPath(path);
  const TopTenFileLock lock(dir.get(), NameOfPath(lockPath), TopTenLockWaitMs, TopTenLockWait);
  if (lock.held()) RemoveStaleTopTenTemporaries(dir.get(), name);
  // Read again: another game may have saved since this one read the file.
  const FileContents now = ReadTopTenFile(table, true);
  // A file the player may not write is not the player's to replace, even where the folder would
  // let the rename do it.
  if (now.regular && faccessat(dir.get(), name.c_str(), W_OK, 0) != 0) {
    const SaveError e = SystemError(errno, true);
    SaveFailed(path, e, "writing", e.reason);
  }
  if (now.kind == FileContents::Unreadable || now.kind == FileContents::Damaged) {
    // What is not a regular file is never copied, nor replaced.
    if (!now.regular) refuseUnreadable(now);
    int err = 0;
    bool cut = false;
    const std::string backup = KeepTopTenBackup(dir.get(), name, err, cut);
    if (backup.empty()) {
      // Never replace what could not be read, nor a damaged file that could not be kept.
      if (now.kind == FileContents::Unreadable) refuseUnreadable(now);
      const SaveError e = err == EINVAL ? kNotAFile : SystemError(err, true);
      SaveFailed(path, e, "keeping",
                 "it is damaged and could not be kept as a backup (" + e.reason +
                     "), so it was left as it is");
    }
    const std::string kept = Shown(FolderOfPath(path) + backup);
    DeferMessage("tolv: the top-ten file " + Shown(path) + " " +
                 (now.kind == FileContents::Damaged
                      ? DamageOf(now, false)
                      : "was not readable (" + now.error.reason + ")") +
                 (cut ? "; its first " + WithSeparators(kTopTenFileBytes + kTopTenBackupSlack) +
                            " bytes were kept as " + kept + " (the rest was not copied)"
                      : "; it was kept as " + kept) +
                 " before the table was saved.");
  }
  // A run resumed in a save it was stopped in: when the file shows that save, it is not made
  // twice.
  TopTenFileRead stopped;
  if (TopTenSeam && TopTenSeam->stoppedSave(stopped)) {
    const TopTenLines was = ContentsOf(stopped).lines;
    if (HoldsWhatASaveAdded(was, MergeTopTen(TopTenSeen, TopTenTable, was), now.lines)) {
      TopTenSeen = now.lines;
      TopTenTable = now.lines;
    }
  }
  TopTenLines merged = MergeTopTen(TopTenSeen, TopTenTable, now.lines);
  const auto bytes = EncodeTopTen(merged);
  if (const int err = ReplaceTopTenFile(dir.get(), name, bytes.data(), bytes.size(), now.regular,
                                        now.mode, now.owner, now.group)) {
    const SaveError e = SystemError(err, true);
    SaveFailed(path, e, "writing", e.reason);
  }
  if (TopTenSeam) TopTenSeam->written(std::string(bytes.begin(), bytes.end()));
  if (lock.waitedOut()) {
    const std::string wait = TopTenLockWaitMs % 1000 == 0
                                 ? std::to_string(TopTenLockWaitMs / 1000) + " seconds"
                                 : std::to_string(TopTenLockWaitMs) + " ms";
    DeferMessage("tolv: another game kept " + Shown(lockPath) + " locked for " + wait +
                 "; the top ten was saved without waiting longer");
  } else if (lock.openError() != 0) {
    // Another user's lock file that the player may not open: games saving at this moment could
    // each miss what the other saved.
    DeferMessage("tolv: the top ten's lock " + Shown(lockPath) + " could not be opened (" +
                 std::strerror(lock.openError()) + "); the top ten was saved without it");
  }
  for (TopTenEntry& e : merged) e.Entered = false;
  TopTenTable = merged;
  TopTenSeen = merged;
}

}  // namespace tolv
