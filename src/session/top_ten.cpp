#include "session/top_ten.hpp"

#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "ui/boxes.hpp"
#include "ui/help.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/mouse.hpp"
#include "ui/palette.hpp"

namespace tolv {

namespace {

constexpr uint8_t kBoxRow = 4, kBoxRows = 13, kBoxCols = 39;

uint8_t BoxCol() {
  return CentreCol(kBoxCols);
}

// The lines of the table inside the box (steps 2 to 4 of showing it).
void DrawTopTen() {
  const uint8_t c = BoxCol();
  DrawBox(kBoxRow, c, kBoxRows, kBoxCols, 5, AttrTopTenFrame, AttrTopTenText, AttrShadow,
          AttrTopTenText, CreditTexts.CodeName + " Top Ten Scores!");
  WriteAt(kBoxRow + 1, c + 1, AttrTopTenHeading, "      Score  Player         Date    ");
  for (int i = 1; i <= 10; ++i) {
    const auto row = static_cast<uint8_t>(kBoxRow + 1 + i);
    const TopTenEntry& e = TopTenTable[i];
    WriteAt(row, c + 3, AttrTopTenHeading, IntToText(static_cast<int16_t>(i), 2, false));
    WriteAt(row, c + 8, AttrTopTenText, IntToText(e.Score, 3, false));
    WriteAt(row, c + 14, AttrTopTenText, e.Name);
    WriteAt(row, c + 26, AttrTopTenText, e.Date);
  }
}

}  // namespace

void ClearTopTen() {
  for (TopTenEntry& e : TopTenTable) e = TopTenEntry{};
}

int PlaceInTopTen(TopTenLines& lines, const TopTenEntry& entry) {
  int place = 0;
  for (int i = 1; i <= 10 && place == 0; ++i) {
    if (lines[i].Score == 0 || lines[i].Score <= entry.Score) place = i;
  }
  if (place == 0) return 0;
  for (int i = 10; i > place; --i) lines[i] = lines[i - 1];
  lines[place] = entry;
  return place;
}

std::string DateText(uint16_t year, uint16_t month, uint16_t day) {
  std::string d = std::to_string(day % 100);
  if (d.size() < 2) d = "0" + d;
  return Cut(
      IntToText(static_cast<int16_t>(month), 2, false) + "/" + d + "/" + std::to_string(year), 10);
}

std::string TodayText() {
  uint16_t year, month, day, weekday;
  GetDate(year, month, day, weekday);
  return DateText(year, month, day);
}

void EnterTopTen(int seat) {
  // A computer stronger than the game's own enters under a name that says so, so that the table
  // shows which computer pushed a line out; a demo seat's made-up name would hide it.
  const bool stronger = Seat(seat).IsComputer && PlayLevel != ComputerLevel::Normal;
  const std::string name = stronger ? ComputerSeatName() : Seat(seat).Name;
  const TopTenEntry entry{Seat(seat).Total, Cut(name, 10), TodayText(), true};
  const int place = PlaceInTopTen(TopTenTable, entry);
  if (place == 0) return;
  TopTenChanged = true;
  ShowTopTen(static_cast<uint8_t>(place));
}

void ShowTopTen(uint8_t line) {
  const uint8_t c = BoxCol();
  PushScreen(kBoxRow, c, kBoxRows + 1, kBoxCols + 1);
  DrawTopTen();
  if (line >= 1 && line <= 10) PaintRect(kBoxRow + 1 + line, c + 1, 1, 37, MakeAttr(0, 15));
  do {
    LastKey = 0;  // in demo mode a key left from the last pass would answer every wait at once
    WaitInput(HelpTopTen, KeyBarMessage, false, AnyKeys);
    if (MouseButtons == 1 && MouseInRect(kBoxRow, c, kBoxRows, kBoxCols)) LastKey = key::Enter;
    if (LastKey == key::AltC) {
      bool clear = false;
      AskYesNo(18, Centred, "Clear TopTenScores?", false, clear);
      if (clear) {
        ClearTopTen();
        TopTenChanged = true;
        DrawTopTen();
      }
    }
  } while (LastKey != key::Enter);
  PopScreen();
  LastKey = 0;
}

}  // namespace tolv
