/*
 * Plays one seat's turn in two nested loops. The outer loop makes one placement a pass, starting
 * at the first empty hole; the inner one redraws the hand and a preview, then asks ComputerMove or
 * HumanMove for one step until lock or turnDone is set. A lock puts the chosen tolv on the board,
 * scores it and refills its slot. Board, hand and scores are all shared through GameState.
 */
#include "game/turn.hpp"

#include "game/computer.hpp"
#include "game/human_move.hpp"
#include "platform/console.hpp"
#include "rules/pieces.hpp"
#include "rules/scoring.hpp"
#include "screens/board.hpp"
#include "screens/bonus.hpp"
#include "screens/scorecard.hpp"
#include "ui/input.hpp"
#include "ui/palette.hpp"

namespace tolv {

namespace {

constexpr uint16_t kStepMs = 60;
constexpr uint8_t kFirstDealDraws = 10;
constexpr uint8_t kRefillDraws = 5;
constexpr uint8_t kHoles = 49;

uint8_t SeatMarkAttr() {
  return MakeAttr(Current().Colour - 8, 15);
}

}  // namespace

bool ComputerPlayed() {
  return Options.DemoMode || Current().IsComputer;
}

// Each draw overwrites the slot, so only the last one stays. A first deal of 10 draws pauses 600
// ms a slot, a refill of 5 draws 300 ms.
void DealSlot(uint8_t slot, uint8_t draws) {
  uint8_t n = Options.FastMode ? 1 : draws;
  for (uint8_t i = 0; i < n; ++i) {
    RandomTolv(GameState.Hand[slot]);
    DrawHand(false, 0);
    if (!Options.FastMode) Delay(kStepMs);
  }
}

void FirstEmptyHole(uint8_t& row, uint8_t& col) {
  row = 1;
  col = 1;
  while (!IsEmpty(GameState.Board[row][col])) {
    if (col < 7) {
      ++col;
    } else if (row < 7) {
      col = 1;
      ++row;
    } else {
      return;  // a full board: callers never ask then
    }
  }
}

void ScorePlacement(uint8_t top, uint8_t left, uint8_t row, uint8_t col, const Tolv& t) {
  int8_t m = CountMatches(row, col, t);
  if (m < 0) m = 0;  // a locked placement is never invalid
  int16_t points = PointTable[GameState.Round][m];
  Player& p = Current();
  // From a round score of 40, 3 points pass 182, 184 and 186 to SpeakerOn while the hole's label
  // counts 1 to 3. Fast mode only adds; zero points skip the loop.
  for (int16_t k = 1; k <= points; ++k) {
    ++p.RoundScore[GameState.Round];
    ++p.Total;
    if (!Options.FastMode) {
      DrawScorecard(false);
      if (Options.SoundsOn)
        SpeakerOn(static_cast<uint16_t>(p.RoundScore[GameState.Round] * 2 + 100));
      DrawBoardTolv(top, left, row, col, Label2(k));
      Delay(kStepMs);
      SpeakerOff();
    }
  }
  DrawBoardTolv(top, left, row, col, TolvLabel(row, col, GameState.Board[row][col]));
  DrawScorecard(false);
  if (!Options.FastMode) Delay(kStepMs);
}

void PlayTurn(uint8_t top, uint8_t left) {
  auto& board = GameState.Board;
  auto& hand = GameState.Hand;
  for (uint8_t slot = 1; slot <= HandSize[GameState.Round]; ++slot) DealSlot(slot, kFirstDealDraws);

  uint8_t selected = 1, requested = 1, placed = 0;
  bool markPending = true, turnDone = false;
  while (!turnDone) {
    uint8_t row, col;
    FirstEmptyHole(row, col);
    uint8_t prevRow = row, prevCol = col;
    bool lock = false;
    while (!turnDone && !lock) {
      bool computer = ComputerPlayed();
      if (!computer && (requested != selected || markPending)) {
        UnmarkCell(HandSlotRow(selected), HandSlotCol, SeatMarkAttr());
        selected = requested;
        markPending = false;
      }
      DrawHand(false, selected);
      if (!computer) MarkBoardCell(top, left, row, col);
      if (IsEmpty(board[row][col])) {
        // The preview lives on the board only while it is drawn.
        board[row][col] = hand[selected];
        if (!computer) DrawBoardTolv(top, left, row, col, TolvLabel(row, col, board[row][col]));
        // Taken off again before the move is asked for, or the hole under the cursor would count
        // as filled.
        board[row][col] = EmptyTolv;
      }
      if (computer) {
        ComputerMove(row, col, selected, placed, lock, turnDone);
        if (selected == 0) {
          // Given up: the search left no hole or slot; keep the last real ones.
          row = prevRow;
          col = prevCol;
          selected = requested;
        }
        // Keeps the last real slot, which a later give-up with selected at 0 falls back to.
        requested = selected;
      } else {
        const WaitingFor seat(InputFor::Seat, GameState.CurrentPlayer, Current().Name);
        HumanMove(top, left, row, col, prevRow, prevCol, selected, requested, placed, turnDone,
                  lock);
      }
      if (row != prevRow || col != prevCol) {
        // Control may change hands during the step, so the redraw is skipped only if the computer
        // had it before and after.
        if (!ComputerPlayed() || !computer) {
          UnmarkBoardCell(top, left, prevRow, prevCol);
          if (IsEmpty(board[prevRow][prevCol])) DrawBoardHole(top, left, prevRow, prevCol);
        }
        Beep(600, 5);
        prevRow = row;
        prevCol = col;
      }
    }
    if (!ComputerPlayed()) UnmarkBoardCell(top, left, row, col);
    if (lock) {
      ++placed;
      // The board is written before ScorePlacement, whose final label reads it; the refill comes
      // later because t refers to this hand slot.
      board[row][col] = hand[selected];
      DrawEmptyHole(HandSlotRow(selected), HandSlotCol);
      UnmarkCell(HandSlotRow(selected), HandSlotCol, SeatMarkAttr());
      ScorePlacement(top, left, row, col, hand[selected]);
      if (placed == kHoles) {
        AnnounceBoardFilled(BonusBoxRow, BonusBoxCol);
        turnDone = true;
      }
    }
    // Without turnDone the inner loop can only have ended by a lock, so this slot was just played;
    // the 49th placement gets no refill.
    if (!turnDone) DealSlot(selected, kRefillDraws);
  }
  LastKey = 0;
}

}  // namespace tolv
