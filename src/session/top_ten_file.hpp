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

namespace tolv {

constexpr int kTopTenRecordBytes = 24;
constexpr int kTopTenFileBytes = 10 * kTopTenRecordBytes;

// The lines as last read from the file (or written to it): what this game has seen of it.
inline TopTenLines TopTenSeen{};
// A damaged file is reported once a run, although demo mode loads the file every cycle.
inline bool TopTenDamageReported = false;
// How long a save waits for another game to finish its own, in real milliseconds.
constexpr int kTopTenLockWaitMs = 3000;
inline int TopTenLockWaitMs = kTopTenLockWaitMs;

// The 240 bytes of the file for lines, and lines read back from file bytes (complete records
// only, at most ten; returns how many there were). Entries read are not Entered.
std::array<uint8_t, kTopTenFileBytes> EncodeTopTen(const TopTenLines& lines = TopTenTable);
int DecodeTopTen(const uint8_t* bytes, size_t size, TopTenLines& lines = TopTenTable);

// What a save writes when this game read `seen` from the file, holds `mine` now and finds `file`
// there: the lines of `file` without those this game has dropped since it read them (cleared, or
// pushed below line ten), with the lines this game entered placed in as EnterTopTen places them.
TopTenLines MergeTopTen(const TopTenLines& seen, const TopTenLines& mine, const TopTenLines& file);

// The file names kept beside the table's file, named after it: the lock, this process's
// temporary file, and backup number n (1: PATH.bak, n: PATH.bak.n).
std::string TopTenLockPath(const std::string& path);
std::string TopTenTemporaryPath(const std::string& path);
std::string TopTenBackupPath(const std::string& path, int n);

}  // namespace tolv
