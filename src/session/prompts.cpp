#include "session/prompts.hpp"

#include "rules/state.hpp"
#include "session/command_keys.hpp"
#include "ui/boxes.hpp"
#include "ui/help.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/mouse.hpp"

namespace tolv {

namespace {
constexpr uint8_t kRoundRow = 11, kRoundWidth = 36;

// Waits at a prompt until Enter (or a click on its box); the command keys work meanwhile.
void WaitAtPrompt(const HelpTopic& topic, uint8_t row, uint8_t col, uint8_t rows, uint8_t cols) {
  do {
    LastKey = 0;  // in demo mode a key left from the last pass would answer every wait at once
    WaitInput(topic, KeyBarCommands, false, AnyKeys);
    if (MouseButtons == 1 && MouseInRect(row, col, rows, cols)) LastKey = key::Enter;
    DoCommandKey();
  } while (LastKey != key::Enter);
  LastKey = 0;
  PopScreen();
}
}  // namespace

std::string NextPlayerText(int seat) {
  return "Press " + EnterGlyph + " for " + Possessive(seat) + " turn.";
}

std::string RoundText(int round) {
  return "Press " + EnterGlyph + " to start your round #" + std::to_string(round % 10);
}

void NextPlayerPrompt() {
  const int seat = GameState.CurrentPlayer;
  const auto w = static_cast<uint8_t>(Seat(seat).Name.size() + 25);
  const uint8_t c = CentreCol(w);
  PushScreen(1, c, 4, static_cast<uint8_t>(w + 5));
  PromptBox(1, c, static_cast<uint8_t>(Seat(seat).Colour - 8), NextPlayerText(seat), "");
  WaitAtPrompt(HelpNextPlayer, 1, c, 3, w);
}

void RoundPrompt() {
  const uint8_t c = CentreCol(kRoundWidth);
  PushScreen(kRoundRow, c, 4, kRoundWidth);
  PromptBox(kRoundRow, c, static_cast<uint8_t>(Current().Colour - 8), RoundText(GameState.Round),
            "");
  WaitAtPrompt(HelpRoundPrompt, kRoundRow, c, 3, kRoundWidth - 1);
}

}  // namespace tolv
