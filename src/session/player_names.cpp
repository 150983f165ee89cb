#include "session/player_names.hpp"

#include <string>

#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "session/command_keys.hpp"
#include "ui/boxes.hpp"
#include "ui/help.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/line_editor.hpp"
#include "ui/mouse.hpp"
#include "ui/palette.hpp"

namespace tolv {

void EnterPlayerNames(uint8_t row, uint8_t col) {
  GameState.PlayerCount = 0;
  GameState.GameNumber = 0;
  for (int p = 1; p <= 7; ++p) {
    Player& pl = Seat(p);
    pl.IsComputer = false;
    pl.StatSum = 0;
    pl.StatAverage = 0;
    pl.StatLow = 0;
    pl.StatHigh = 0;
    pl.StatWins = 0;
  }
  GameState.CurrentPlayer = 1;
  MouseCursorOn = true;

  if (ScreenInfo.MaxPage > 0 && !Options.FastMode) SelectPage(0);
  PushScreen(1, 1, 25, 80);
  std::array<bool, DemoNames.size()> taken{};

  int p = 1;
  bool ended = false;
  while (!ended && p <= 7) {
    std::string name;
    // The box grows by a line per player; its inside keeps the lines already entered.
    DrawBox(row, col, static_cast<uint8_t>(p + 2), 16, 1, MakeAttr(7, 14), 255, AttrShadow,
            MakeAttr(7, 15), "");
    WriteAt(row, col + 1, MakeAttr(7, 0), " Player Names ");
    if (Options.DemoMode && p <= 2) {
      int k;
      do {
        k = RandomBelow(6) + 1;
      } while (taken[k - 1]);
      taken[k - 1] = true;
      name = DemoNames[k - 1];
    }
    LastKey = 0;
    const auto line = static_cast<uint8_t>(row + p);
    WriteAt(line, col + 1, MakeAttr(7, 0), " " + std::to_string(p) + ":");
    const WaitingFor typist(InputFor::NamesEntry, p);
    do {
      WriteAt(line, col + 14, MakeAttr(7, 0), " ");
      Player& pl = Seat(p);
      EditLine(line, col + 4, 10, MakeAttr(static_cast<uint8_t>(pl.Colour - 8), 15), 'X', true,
               true, name, name, HelpPlayerNames, KeyBarNames);
      if (LastKey == key::Esc) {
        AskExit();
      } else if (LastKey == key::F2) {
        int colour = pl.Colour;
        StepUp(colour, 1, 8, 14, true);
        pl.Colour = static_cast<uint8_t>(colour);
      } else if (LastKey == key::F3) {
        name.clear();
      }
    } while (LastKey != key::Enter);

    if (!name.empty()) {
      Player& pl = Seat(p);
      pl.Name = Cut(name, 10);
      pl.IsComputer = Options.DemoMode;
      GameState.PlayerCount = static_cast<uint8_t>(p);
      ++p;
    } else if (p > 1) {
      ended = true;
    }
  }

  if (!Options.DemoMode && GameState.PlayerCount < 7) {
    AskYesNo(row + 1, col + 20, "Play against the PC?", GameState.PlayAgainstPC,
             GameState.PlayAgainstPC);
  } else {
    GameState.PlayAgainstPC = false;
  }
  if (GameState.PlayAgainstPC) {
    const int pc = GameState.PlayerCount + 1;
    Seat(pc).IsComputer = true;
    Seat(pc).Name = ComputerSeatName();
    GameState.PlayerCount = static_cast<uint8_t>(pc);
  }

  PopScreen();
  ClearKeyBar();
  LastKey = 0;
  GameState.CurrentPlayer = 1;
}

}  // namespace tolv
