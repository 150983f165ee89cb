// The top-ten table: the ten best game totals with name and date, kept in memory during the run
// and in a file between runs (ZNTOLV.SCR in the current directory unless another path is set).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tolv {

struct TopTenEntry {
  int16_t Score = 0;  // 0 marks an empty line
  std::string Name;   // at most 10 characters
  std::string Date;   // " 3/05/1991" form, at most 10 characters
};

// Lines 1..10, best first (index 0 unused).
inline std::array<TopTenEntry, 11> TopTenTable{};
// Set when a line is entered or the table is cleared: the file is written when the program leaves.
inline bool TopTenChanged = false;

inline const std::string TopTenFileName = "ZNTOLV.SCR";
inline const std::string TopTenBackupName = "ZNTOLV.SCR.bak";
// Where the table is read and written; TopTenFileName (the current directory) by default.
const std::string& TopTenFilePath();
// An empty path goes back to the default.
void SetTopTenFilePath(const std::string& path);
constexpr int kTopTenRecordBytes = 24;
constexpr int kTopTenFileBytes = 10 * kTopTenRecordBytes;

// The loaded file was damaged; the first save keeps it as ZNTOLV.SCR.bak before replacing it.
inline bool TopTenFileDamaged = false;
// The damage is reported once a run, although demo mode loads the file every cycle.
inline bool TopTenDamageReported = false;

void ClearTopTen();
// Reads the file; a missing file leaves the table empty. A short or unreadable file keeps its
// complete records and is reported on stderr once the terminal is given back.
void LoadTopTen();
// Writes the table through a temporary file renamed over the old one. A failure ends the program
// with the run-time error report and its number as the exit code.
void SaveTopTen();
// Offers the seat's Total to the table; when it enters, the table is shown with its line lit.
void EnterTopTen(int seat);
// Shows the table with line (1..10) lit, 0 for none, until Enter; Alt-C offers to clear it.
void ShowTopTen(uint8_t line);

// Month right-aligned in two, "/", day in two digits, "/", four-digit year: " 3/05/1991".
std::string DateText(uint16_t year, uint16_t month, uint16_t day);
// Today's date in that form.
std::string TodayText();

// The 240 bytes of the file for the table, and the table read back from file bytes (complete
// records only; returns how many there were).
std::array<uint8_t, kTopTenFileBytes> EncodeTopTen();
int DecodeTopTen(const uint8_t* bytes, size_t size);

}  // namespace tolv
