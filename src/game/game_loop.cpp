#include "game/game_loop.hpp"

#include "game/startup.hpp"
#include "game/turn.hpp"
#include "platform/screen.hpp"
#include "rules/pieces.hpp"
#include "screens/all_scores.hpp"
#include "screens/board.hpp"
#include "screens/effects.hpp"
#include "screens/scorecard.hpp"
#include "screens/titles.hpp"
#include "session/command_keys.hpp"
#include "session/player_names.hpp"
#include "session/prompts.hpp"
#include "session/statistics.hpp"
#include "session/top_ten.hpp"
#include "ui/boxes.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/palette.hpp"

namespace tolv {

namespace {

constexpr uint8_t kNamesRow = 8;
constexpr uint8_t kNamesCol = 22;
constexpr int16_t kDemoGames = 5;
// The hand area that the sliding clear empties: rows 1..23, columns 1..16.
constexpr uint8_t kHandAreaCols = 16;

std::string GameTitle() {
  return "Game " + IntToText(GameState.GameNumber, 2, false);
}

// A title screen ends on any key; in demo mode its banner offers Esc-Exit, so Esc asks.
void OfferDemoExit() {
  if (Options.DemoMode && LastKey == key::Esc) {
    LastKey = 0;
    AskExit();
  }
}

}  // namespace

void PlayRound(uint8_t top, uint8_t left) {
  ++GameState.Round;
  for (GameState.CurrentPlayer = 1; GameState.CurrentPlayer <= GameState.PlayerCount;
       ++GameState.CurrentPlayer) {
    if (GameState.PlayerCount > 1 && Options.NextPlayerPrompts) NextPlayerPrompt();
    ClearBoard();
    const bool keepScreen = GameState.BoardDrawnOnce;
    DrawPlayScreen(top, left, GameTitle(), keepScreen, false);
    // Drawn straight on the shown page (no pages, or fast mode), a full-screen draw also wipes
    // the key bar: make the next wait draw its bar again instead of trusting the one it thinks
    // is up. With pages only the board is revealed, and the old bar stays until the next wait.
    if (!keepScreen && !Paged()) ClearKeyBar();
    SpiralClearBoard(top, left);
    GameState.BoardDrawnOnce = true;
    DrawRoundPanel();
    EmptyHand();
    DrawScorecard(true);
    // Without the sliding clear, the blanks must reach the frame's right edge (column 15), or a
    // taller frame of the round before leaves its corners standing.
    if (Options.FastMode) FillRect(1, 1, 23, kHandAreaCols, AttrScreen, ' ');
    DrawHand(true, 0);
    if (Options.RoundPrompts && !Current().IsComputer) RoundPrompt();
    PlayTurn(top, left);
    if (GameState.Round == 3) EnterTopTen(GameState.CurrentPlayer);
  }
  // The loop leaves the counter one past the last seat; the last seat is what stays current.
  GameState.CurrentPlayer = GameState.PlayerCount;
  if (GameState.PlayerCount > 1 && GameState.Round < 3)
    ShowAllScores("End Of Round " + IntToText(GameState.Round, 1, false));
}

void PlayGame() {
  ResetGameTotals();
  if (!GameState.SamePlayers) {
    EnterPlayerNames(kNamesRow, kNamesCol);
    if (!GameState.NamesEnteredOnce) {
      SlideToPlayLayout();
      GameState.NamesEnteredOnce = true;
    }
  }
  ClearRoundScores();
  ++GameState.GameNumber;
  while (GameState.Round < 3) PlayRound(PlayTop, PlayLeft);
  if (GameState.PlayerCount > 1)
    ShowAllScores("End Of Game " + IntToText(GameState.GameNumber, 2, false));
  UpdateStats();
  ShowStats();
  bool again = !(Options.DemoMode && GameState.GameNumber == kDemoGames);
  AskYesNo(3, 27, "Play again?", again, GameState.PlayAgain);
  if (GameState.PlayAgain) AskYesNo(5, 37, "Same players?", true, GameState.SamePlayers);
}

void RunStartUpCycle() {
  StartUpCycle();
  ShowPresents();
  OfferDemoExit();
  ShowTitle();
  OfferDemoExit();
  if (Options.TopTenFile) LoadTopTen();
  GameState.NamesEnteredOnce = false;
  // The game loop runs at least once: PlayAgain is false after the start-up cycle.
  do {
    PlayGame();
  } while (GameState.PlayAgain);
}

}  // namespace tolv
