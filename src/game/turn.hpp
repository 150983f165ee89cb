// One seat's turn: dealing, the step loop asking the human or the computer, locking, scoring and
// refilling.
#pragma once
#include <cstdint>

#include "rules/state.hpp"

namespace tolv {

// A new random tolv into hand slot `slot`, flickering through `draws` draws (one in fast mode).
void DealSlot(uint8_t slot, uint8_t draws);
// The turn of CurrentPlayer on the board at (top, left). On return LastKey is 0.
void PlayTurn(uint8_t top, uint8_t left);
// The first empty hole in reading order; called only while one exists.
void FirstEmptyHole(uint8_t& row, uint8_t& col);
// Scores the tolv just locked at (row, col): points one by one, then its label.
void ScorePlacement(uint8_t top, uint8_t left, uint8_t row, uint8_t col, const Tolv& t);
// Whether the current step belongs to the computer (demo mode, or a computer seat).
bool ComputerPlayed();

}  // namespace tolv
