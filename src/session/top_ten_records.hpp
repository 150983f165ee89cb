// The top-ten file's records, 24 bytes a line and ten lines, and how a save merges this game's
// table into the file as another game may have left it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "session/top_ten.hpp"

namespace tolv {

constexpr int kTopTenRecordBytes = 24;
constexpr int kTopTenFileBytes = 10 * kTopTenRecordBytes;

// The 240 bytes of the file for lines, and lines read back from file bytes (complete records
// only, at most ten; returns how many there were). Entries read are not Entered.
std::array<uint8_t, kTopTenFileBytes> EncodeTopTen(const TopTenLines& lines = TopTenTable);
int DecodeTopTen(const uint8_t* bytes, size_t size, TopTenLines& lines = TopTenTable);

// What a save writes when this game read `seen` from the file, holds `mine` now and finds `file`
// there: the lines of `file` without those this game has dropped since it read them (cleared, or
// pushed below line ten), with the lines this game entered placed in as EnterTopTen places them.
TopTenLines MergeTopTen(const TopTenLines& seen, const TopTenLines& mine, const TopTenLines& file);

}  // namespace tolv
