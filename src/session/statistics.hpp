// Session statistics: lowest, average and highest game total and the games won, per player, for
// as long as the same players play.
#pragma once
#include <cstdint>

namespace tolv {

// GameNumber at the last update, shown in the box title; not reset by a new names entry.
inline int16_t StatsGame = 0;

// The highest Total of the game just played, never below 1 (nobody wins a game without points).
int16_t WinningTotal();
// Folds the game just played into the statistics of seats 1..PlayerCount.
void UpdateStats();
// The "Stats after game" box until Enter or a click inside it.
void ShowStats();

}  // namespace tolv
