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

// The file names kept beside the table's file, named after it: the lock, this process's
// temporary file, and backup number n (1: PATH.bak, n: PATH.bak.n).
std::string TopTenLockPath(const std::string& path);
std::string TopTenTemporaryPath(const std::string& path);
std::string TopTenBackupPath(const std::string& path, int n);

}  // namespace tolv
