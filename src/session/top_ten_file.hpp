// The top-ten file: ten records of 24 bytes, shared by every game started on it.
//
// Several games may run on one file at once, so a save takes a lock beside the file, reads the
// file again under it and writes this game's changes into what it finds there. A file that could
// not be read, is cut short or too long is never simply replaced: it is first kept as a backup
// beside it (PATH.bak, PATH.bak.2, ...), and when even that fails the save is refused.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_read.hpp"
#include "session/top_ten.hpp"
#include "session/top_ten_records.hpp"

namespace tolv {

// The lines as last read from the file (or written to it): what this game has seen of it.
inline TopTenLines TopTenSeen{};
// A damaged file is reported once a run, although demo mode loads the file every cycle.
inline bool TopTenDamageReported = false;
// How long a save waits for another game to finish its own, in real milliseconds.
constexpr int kTopTenLockWaitMs = 3000;
inline int TopTenLockWaitMs = kTopTenLockWaitMs;
// Told when a save starts waiting for another game's lock (true) and when it stops (false), so
// the player sees why the program does not end yet.
inline void (*TopTenLockWait)(bool waiting) = nullptr;

// What one read of the table's file found, as the system told it.
using TopTenFileRead = FileRead;
// The table's file read from the disk, its links followed as a save follows them.
TopTenFileRead ReadTopTenFileFromDisk(const std::string& path);

// The one seam through which the file's bytes come in (at the start and at the re-read of a
// save), installed by the program's start: a journal records each read, and a replay answers
// it and keeps every save off the disk.
class TopTenFileSeam {
 public:
  virtual TopTenFileRead read(const std::string& path, bool forSave) = 0;
  virtual bool writing() = 0;  // false: a save leaves the disk alone
  // A save wrote these; a replay answers with the bytes its run's save wrote (empty: unknown).
  virtual std::string written(const std::string& fileBytes) = 0;
  // A resumed run that goes on in a save its run was stopped in: that save's read. The save
  // made now leaves out what the file shows that save added.
  virtual bool stoppedSave(TopTenFileRead& read) {
    (void)read;
    return false;
  }

 protected:
  ~TopTenFileSeam() = default;
};
inline TopTenFileSeam* TopTenSeam = nullptr;

// A host that keeps the file elsewhere (the page's storage, shared by its tabs) holds its own
// lock from before a save reads the file again until after it is written, or has failed, and
// brings the file in when it takes it.
struct TopTenHostLock {
  void (*hold)() = nullptr;
  void (*release)() = nullptr;
};
inline TopTenHostLock TopTenSaveLock{};

// The file names kept beside the table's file, named after it: the lock, and backup number n
// (1: PATH.bak, n: PATH.bak.n). Temporary files are .NAME.tmp.PID.LETTERS and
// .NAME.bak.tmp.PID.LETTERS.
std::string TopTenLockPath(const std::string& path);
std::string TopTenBackupPath(const std::string& path, int n);

// A save that reached the disk before the run was stopped, given by the file's bytes: the game
// goes on as after it, its entries saved.
void TakeSavedTopTen(const std::string& fileBytes);

}  // namespace tolv
