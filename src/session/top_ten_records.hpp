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

// The highest total a game can reach, so that a record above it is no game's. Of the 84 pairs of
// neighbouring holes on the 7 x 7 board each makes at most one match, counted for the later of
// its two tolves. A tolv with 4 matches (30 points a round) has all its neighbours placed before
// it, so no two of them are side by side: at most 13 of the 25 inner holes; the other matches
// score at most 10 points for 3. The best turn fills the board, with every arm matching, in the
// two colours of a chessboard: first the 24 holes of one colour with no match, then the 25 of the
// other, 13 inner ones with 4 matches, 8 on the edges with 3 and the 4 corners with 2:
// 13 x 30 + 8 x 10 + 4 x 3 = 482 points times the round. Three rounds, 482 x (1 + 2 + 3) = 2892,
// and the bonuses for three filled boards, 50 + 100 + 150.
constexpr int kMaxGameScore = 482 * (1 + 2 + 3) + 50 + 100 + 150;

// Whether the 24 bytes of a record are a line some game can have written: a score of 0 to
// kMaxGameScore, a name and a date of at most 10 characters, and a date as DateText writes it
// for a day of the calendar, or none (an empty line has none).
bool SoundTopTenRecord(const uint8_t* record);

// The 240 bytes of the file for lines, and lines read back from file bytes (complete records
// only, at most ten; returns how many there were). Records that are not sound are left out, the
// lines after them moving up, and counted in unsound. Entries read are not Entered.
std::array<uint8_t, kTopTenFileBytes> EncodeTopTen(const TopTenLines& lines = TopTenTable);
int DecodeTopTen(const uint8_t* bytes, size_t size, TopTenLines& lines = TopTenTable,
                 int* unsound = nullptr);

// What a save writes when this game read `seen` from the file, holds `mine` now and finds `file`
// there: the lines of `file` without those this game has dropped since it read them (cleared, or
// pushed below line ten), with the lines this game entered placed in as EnterTopTen places them.
TopTenLines MergeTopTen(const TopTenLines& seen, const TopTenLines& mine, const TopTenLines& file);

}  // namespace tolv
