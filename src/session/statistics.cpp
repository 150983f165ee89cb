/*
 * Adds each game's totals to running figures kept in the seats' Player records and shows them in a
 * box. UpdateStats must run once per game, while the totals still stand and GameNumber already
 * counts that game, because a second call would add the same totals again. ShowStats calculates
 * nothing and only reads what was stored.
 */
#include "session/statistics.hpp"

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
constexpr uint8_t kBoxRow = 6, kBoxCols = 34;
}  // namespace

int16_t WinningTotal() {
  int16_t best = 1;
  for (int p = 1; p <= GameState.PlayerCount; ++p) {
    if (Seat(p).Total > best) best = Seat(p).Total;
  }
  return best;
}

void UpdateStats() {
  const int16_t winning = WinningTotal();
  for (int p = 1; p <= GameState.PlayerCount; ++p) {
    Player& pl = Seat(p);
    const int16_t t = pl.Total;
    pl.StatSum += t;
    // Before the first game there is nothing to divide by, so the average stays as it was.
    if (GameState.GameNumber > 0) {
      pl.StatAverage = static_cast<int16_t>(pl.StatSum / GameState.GameNumber);
    }
    // A low of 0 counts as not set yet, so a first total of 85 becomes the low.
    if (t < pl.StatLow || pl.StatLow == 0) pl.StatLow = t;
    if (t > pl.StatHigh) pl.StatHigh = t;
    // Tied seats each get a win: totals 120, 120 and 90 add two.
    if (t == winning) ++pl.StatWins;
  }
  StatsGame = GameState.GameNumber;
}

void ShowStats() {
  const uint8_t n = GameState.PlayerCount;
  const uint8_t c = CentreCol(kBoxCols);
  // Two frame rows, the heading and a line per player: 4 players make 7.
  const auto rows = static_cast<uint8_t>(n + 3);
  PushScreen(kBoxRow, c, rows + 1, kBoxCols + 1);
  DrawBox(kBoxRow, c, rows, kBoxCols, 2, AttrStatsFrame, AttrStatsText, AttrShadow, AttrStatsText,
          "Stats after game " + IntToText(StatsGame, 2, false));
  WriteAt(kBoxRow + 1, c + 2, MakeAttr(StatsBackground, 15), "Player      Low  Avg High Wins");
  for (int p = 1; p <= n; ++p) {
    const Player& pl = Seat(p);
    const auto row = static_cast<uint8_t>(kBoxRow + 1 + p);
    const TextAttr attr = MakeAttr(StatsBackground, pl.Colour);
    WriteAt(row, c + 2, attr, pl.Name);
    WriteAt(row, c + 14, attr, IntToText(pl.StatLow, 3, false));
    WriteAt(row, c + 19, attr, IntToText(pl.StatAverage, 3, false));
    WriteAt(row, c + 24, attr, IntToText(pl.StatHigh, 3, false));
    WriteAt(row, c + 29, attr, IntToText(pl.StatWins, 3, false));
  }
  do {
    LastKey = 0;  // in demo mode a key left from the last pass would answer every wait at once
    WaitInput(HelpStatistics, KeyBarMessage, false, AnyKeys);
    if (MouseButtons == 1 && MouseInRect(kBoxRow, c, rows, kBoxCols)) LastKey = key::Enter;
  } while (LastKey != key::Enter);
  PopScreen();
  LastKey = 0;
}

}  // namespace tolv
