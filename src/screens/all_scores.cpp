#include "screens/all_scores.hpp"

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
constexpr uint8_t BoxCols = 44;
const std::string Heading = "Player     Round1  Round2  Round3  Total";
const std::string LeaderArrow = "\x1B";
}  // namespace

void ShowAllScores(const std::string& title) {
  const uint8_t n = GameState.PlayerCount <= 7 ? GameState.PlayerCount : 7;
  const uint8_t top = (25 - (n + 3)) / 2 + 1;
  const uint8_t left = (80 - BoxCols) / 2 + 1;

  // Best starts at 1, so nobody is marked while every total is 0.
  int16_t best = 1;
  for (int p = 1; p <= n; ++p)
    if (Seat(p).Total > best) best = Seat(p).Total;

  PushScreen(top, left, n + 4, BoxCols + 1);
  DrawBox(top, left, n + 3, BoxCols, 5, MakeAttr(0, 7), MakeAttr(0, 15), AttrShadow, MakeAttr(0, 7),
          Cut(title, 20));
  WriteAt(top + 1, left + 2, MakeAttr(0, 15), Heading);
  for (int p = 1; p <= n; ++p) {
    const Player& s = Seat(p);
    const uint8_t row = top + 1 + p;
    const uint8_t attr = MakeAttr(0, s.Colour);
    WriteAt(row, left + 2, attr, Cut(s.Name, 10));
    for (int j = 1; j <= 3; ++j)
      WriteAt(row, left + 6 + 8 * j, attr, IntToText(s.RoundScore[j], 4, false));
    WriteAt(row, left + 37, attr, IntToText(s.Total, 4, false));
    if (s.Total == best) WriteNext(MakeAttr(0, s.Colour + 16), LeaderArrow);
  }

  do {
    LastKey = 0;  // in demo mode a key left from the last pass would answer every wait at once
    WaitInput(HelpAllScores, KeyBarMessage, false, AnyKeys);
    // The click area reaches three columns past the box.
    if (MouseButtons == 1 && MouseInRect(top, left, n + 3, BoxCols + 3)) LastKey = 13;
  } while (LastKey != 13);

  PopScreen();
  LastKey = 0;
}

void AllScoresCommand() {
  ShowAllScores("All Scores");
}

}  // namespace tolv
