// The computer's levels above the game's own greedy search: a placement is judged by its points
// and by what it does to the promise of the holes around it; at the hard level the placements
// are judged again, best first, by the best next move over every refill of the emptied slot.
#pragma once
#include <cstdint>

#include "rules/state.hpp"

namespace tolv {

// FindBestPlacement at a level above Normal, with the same results. At its first placement
// judged and then at every kPollEvaluations more (a count of work, never of time) it calls
// poll, which may read a key.
constexpr int32_t kPollEvaluations = 2048;
void FindLevelPlacement(ComputerLevel level, uint8_t& row, uint8_t& col, uint8_t& slot,
                        void (*poll)());
// The placements judged by the last FindLevelPlacement: the measure its search is bounded by.
int64_t LastLevelSearchWork();

}  // namespace tolv
