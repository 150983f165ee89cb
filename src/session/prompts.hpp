// The prompts between turns, in the player's colour, at which the command keys work.
#pragma once
#include <string>

namespace tolv {

// "Press ◄┘ for Zub's turn." at the top of the screen, for CurrentPlayer.
void NextPlayerPrompt();
// "Press ◄┘ to start your round #n" in the middle, for CurrentPlayer and Round.
void RoundPrompt();

std::string NextPlayerText(int seat);
std::string RoundText(int round);

}  // namespace tolv
