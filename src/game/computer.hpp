// The computer player: a greedy, exhaustive search for the placement with the most matches.
#pragma once
#include <cstdint>

namespace tolv {

// Either sets lockRequest with (row, col) and selectedSlot naming the placement, or turnDone.
void ComputerMove(uint8_t& row, uint8_t& col, uint8_t& selectedSlot, uint8_t placedCount,
                  bool& lockRequest, bool& turnDone);
// The best placement of the hand, the winning slot's tolv left in its best rotation; all three
// 0 and the hand unchanged when nothing is legal.
void FindBestPlacement(uint8_t& row, uint8_t& col, uint8_t& slot);

}  // namespace tolv
