// One step of a human turn: a key or a click becomes a cursor move, a slot choice, a turn of the
// tolv, a placement attempt, the Hint, the lettered-display question or a command key.
#pragma once
#include <cstdint>

namespace tolv {

void HumanMove(uint8_t top, uint8_t left, uint8_t& cursorRow, uint8_t& cursorCol, uint8_t prevRow,
               uint8_t prevCol, uint8_t selectedSlot, uint8_t& requestedSlot, uint8_t placedCount,
               bool& turnDone, bool& lockRequest);
// A or a shows All Scores; every other key goes to the command dispatcher.
void ForwardCommandKey();
// The next (previous) empty hole in reading order; no wrap, stays when there is none.
void NextEmptyHole(uint8_t& row, uint8_t& col);
void PrevEmptyHole(uint8_t& row, uint8_t& col);
// The key bar of a turn.
void PlayKeyBar();

}  // namespace tolv
