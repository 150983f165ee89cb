// The top-ten table: the ten best game totals with name and date, kept in memory during the run
// and in a file between runs (ZNTOLV.SCR in the current directory unless another path is set).
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace tolv {

struct TopTenEntry {
  int16_t Score = 0;  // 0 marks an empty line
  std::string Name;   // at most 10 characters
  std::string Date;   // " 3/05/1991" form, at most 10 characters
  // Entered during this run, not read from the file: what a save adds to the file as it is then.
  bool Entered = false;

  bool operator==(const TopTenEntry& o) const {
    return Score == o.Score && Name == o.Name && Date == o.Date;
  }
  bool Empty() const { return Score == 0 && Name.empty() && Date.empty(); }
};

// Lines 1..10, best first (index 0 unused).
using TopTenLines = std::array<TopTenEntry, 11>;
inline TopTenLines TopTenTable{};
// Set when a line is entered or the table is cleared: the file is written when the program leaves.
inline bool TopTenChanged = false;

inline const std::string TopTenFileName = "ZNTOLV.SCR";
// Where the table is read and written; TopTenFileName (the current directory) by default.
const std::string& TopTenFilePath();
// An empty path goes back to the default.
void SetTopTenFilePath(const std::string& path);

void ClearTopTen();
// Reads the file (top_ten_file.hpp says how odd files are met).
void LoadTopTen();
// Merges the table into the file as it is now and writes it; a failure ends the program with the
// run-time error report and its number as the exit code.
void SaveTopTen();
// Puts an entry into lines where EnterTopTen puts a total: above the first line whose Score is 0
// or not greater, line 10 dropped. Returns the line, 0 when it did not enter.
int PlaceInTopTen(TopTenLines& lines, const TopTenEntry& entry);
// Offers the seat's Total to the table; when it enters, the table is shown with its line lit.
void EnterTopTen(int seat);
// Shows the table with line (1..10) lit, 0 for none, until Enter; Alt-C offers to clear it.
void ShowTopTen(uint8_t line);

// Month right-aligned in two, "/", day in two digits, "/", four-digit year: " 3/05/1991".
std::string DateText(uint16_t year, uint16_t month, uint16_t day);
// Today's date in that form.
std::string TodayText();

}  // namespace tolv
