// The round, the game loop and the outer loop of start-up cycles.
#pragma once
#include <cstdint>

namespace tolv {

// One round: every seat's turn, then All Scores when several seats play and rounds remain.
void PlayRound(uint8_t top, uint8_t left);
// One game: resets, names when needed, three rounds, the summaries and the two questions.
void PlayGame();
// One start-up cycle: titles, the top-ten file, and games while "Play again?" is yes.
void RunStartUpCycle();

}  // namespace tolv
