/*
 * Sets options and game state to their starting values at three scales. The command line is
 * applied once per run, StartUpCycle prepares each cycle, and the two score resets run for each
 * game. SetupPalette and the seat colours follow the options, so the switches must be applied
 * before the first cycle.
 */
#include "game/startup.hpp"

#include <cctype>

#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "rules/pieces.hpp"
#include "screens/titles.hpp"
#include "session/top_ten.hpp"
#include "ui/boxes.hpp"
#include "ui/mouse.hpp"
#include "ui/palette.hpp"

namespace tolv {

namespace {

// The flag each switch letter toggles.
bool* SwitchFlag(char letter) {
  // Other characters give nullptr and are skipped by the caller, so a leading dash or slash does
  // no harm.
  switch (letter) {
    case 'S':
      return &Options.SoundsOn;
    case 'N':
      return &Options.NextPlayerPrompts;
    case 'R':
      return &Options.RoundPrompts;
    case 'F':
      return &Options.FastMode;
    case 'D':
      return &Options.DemoMode;
    case 'B':
      return &Options.MonoPalette;
    case 'T':
      return &Options.TopTenFile;
    case 'M':
      return &Options.NoMouse;
    case 'P':
      return &Options.PictureArms;
    default:
      return nullptr;
  }
}

constexpr std::size_t kSwitchArgLength = 20;

}  // namespace

// Switches toggle rather than set, so a letter given twice cancels itself. On display type 1
// MonoPalette starts out true, and a B then turns it off.
void ApplySwitchLetters(const std::vector<std::string>& args) {
  Options = OptionsRecord{};
  Options.MonoPalette = ScreenInfo.DisplayType == 1;
  for (const std::string& arg : args) {
    std::string head = Cut(arg, kSwitchArgLength);
    for (char ch : head) {
      bool* flag = SwitchFlag(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
      if (flag) *flag = !*flag;
    }
  }
}

void ApplyOptionSwitches() {
  ApplySwitchLetters(ProgramArgs());
}

void StartUpCycle() {
  DetectScreen();
  SeedRandom();
  ClearScreenStack();
  GameState.PlayAgainstPC = true;
  GameState.BoardDrawnOnce = false;
  InitMouse();
  EmptyTolv = Tolv{};
  SetupPalette();
  SetupArmColours();
  // Indexed by seat number from 1; entry 0 is a filler.
  static constexpr uint8_t kSeatColours[8] = {0, 9, 12, 11, 13, 14, 10, 15};
  for (int seat = 1; seat <= 7; ++seat)
    Seat(seat).Colour = Options.MonoPalette ? 14 : kSeatColours[seat];
  SelectArmGlyphs();
  SetCreditTexts();
  ClearTopTen();
  TopTenChanged = false;
  GameState.PlayAgain = false;
  GameState.SamePlayers = false;
  SetCursorHidden(0x2000);
  MouseButtons = 0;
}

void ClearRoundScores() {
  for (int seat = 1; seat <= 7; ++seat) Seat(seat).RoundScore = {};
}

// Round must be 0 here because PlayRound raises it before use and PlayGame loops while it is below
// 3.
void ResetGameTotals() {
  for (int seat = 1; seat <= 7; ++seat) Seat(seat).Total = 0;
  GameState.Round = 0;
  // The loop over the seats leaves the counter at the last seat.
  GameState.CurrentPlayer = 7;
}

}  // namespace tolv
