#include "game/computer.hpp"

#include "game/human_move.hpp"
#include "game/turn.hpp"
#include "platform/console.hpp"
#include "rules/pieces.hpp"
#include "rules/scoring.hpp"
#include "ui/help.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"

namespace tolv {

void FindBestPlacement(uint8_t& row, uint8_t& col, uint8_t& slot) {
  SetKeyBar(KeyBarNone);
  slot = 0;
  row = 0;
  col = 0;
  int8_t best = -1;
  Tolv bestTolv{};
  auto& board = GameState.Board;
  for (uint8_t i = 1; i <= HandSize[GameState.Round]; ++i) {
    Tolv& t = GameState.Hand[i];
    for (uint8_t r = 1; r <= 7; ++r) {
      for (uint8_t c = 1; c <= 7; ++c) {
        if (!IsEmpty(board[r][c])) continue;
        for (int turn = 0; turn < 4; ++turn) {
          // Command keys work while the computer thinks (not during a human's Hint).
          if (KeyPressed() && ComputerPlayed()) {
            WaitInput(NoHelp, KeyBarNone, false, "");
            ForwardCommandKey();
            SetKeyBar(KeyBarNone);
          }
          board[r][c] = t;
          int8_t m = CountMatches(r, c, t);
          if (m > best) {
            slot = i;
            row = r;
            col = c;
            bestTolv = t;
            best = m;
          }
          board[r][c] = EmptyTolv;
          RotateClockwise(t);
        }
      }
    }
  }
  if (slot != 0) GameState.Hand[slot] = bestTolv;
}

void ComputerMove(uint8_t& row, uint8_t& col, uint8_t& selectedSlot, uint8_t placedCount,
                  bool& lockRequest, bool& turnDone) {
  if (placedCount == 0) {
    row = 4;
    col = 4;
    selectedSlot = static_cast<uint8_t>(RandomBelow(HandSize[GameState.Round]) + 1);
  } else {
    FindBestPlacement(row, col, selectedSlot);
  }
  if (selectedSlot != 0)
    lockRequest = true;
  else
    turnDone = true;
}

}  // namespace tolv
