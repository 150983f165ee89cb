// The board-filled announcement: a box over the board, the bonus counted up point by point on
// the scorecard with a rising tone, and a wait that also takes the command keys.
#pragma once
#include <cstdint>

namespace tolv {

// The play screen's place for the box.
constexpr uint8_t BonusBoxRow = 11;
constexpr uint8_t BonusBoxCol = 24;

// Adds BoardFilledBonus[Round] to the current player's round score and total, waits for Enter
// (or a click in the box), restores the screen. LastKey is 0 on return.
void AnnounceBoardFilled(uint8_t row, uint8_t col);

}  // namespace tolv
