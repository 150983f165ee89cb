#include "screens/bonus.hpp"

#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "rules/scoring.hpp"
#include "rules/state.hpp"
#include "screens/scorecard.hpp"
#include "session/command_keys.hpp"
#include "ui/boxes.hpp"
#include "ui/help.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/mouse.hpp"
#include "ui/palette.hpp"

namespace tolv {

void AnnounceBoardFilled(uint8_t row, uint8_t col) {
  const uint8_t round = GameState.Round;
  if (round < 1 || round > 3) return;  // a bonus belongs to a round
  const uint8_t a = MakeAttr(Current().Colour - 8, 15);
  const int16_t bonus = BoardFilledBonus[round];

  PushScreen(row, col, 4, 35);
  DrawBox(row, col, 3, 34, 5, a, a, AttrShadow, a, "");
  WriteAt(row + 1, col + 2, a, "Board filled:" + IntToText(bonus, 3, false) + " bonus points!");

  // Counted one point at a time, the tone rising with the round score.
  Player& p = Current();
  for (int k = 1; k <= bonus; ++k) {
    ++p.RoundScore[round];
    ++p.Total;
    if (!Options.FastMode) {
      DrawScorecard(false);
      if (Options.SoundsOn) SpeakerOn(uint16_t(p.RoundScore[round] * 2 + 100));
      Delay(60);
      SpeakerOff();
    }
  }
  DrawScorecard(false);

  do {
    LastKey = 0;  // in demo mode a key left from the last pass would answer every wait at once
    WaitInput(HelpAnnounceBonus, KeyBarCommands, false, "\x0D");
    if (MouseButtons == 1 && MouseInRect(row, col, 3, 34)) LastKey = 13;
    DoCommandKey();
  } while (LastKey != 13);

  LastKey = 0;
  PopScreen();
}

}  // namespace tolv
