// Entry of the player names in a growing "Player Names" box, with colours, the PC player and
// the demo players.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace tolv {

constexpr std::array<std::string_view, 6> DemoNames = {"Zub",   "Tarko",  "Wimblest",
                                                       "Orsel", "Fandro", "Quirp"};

// Box top-left corner at (row, col); the game passes 8, 22. Starts the statistics afresh.
void EnterPlayerNames(uint8_t row, uint8_t col);

}  // namespace tolv
