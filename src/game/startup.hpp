// Start-up settings: the option switches of the command line, the re-initialisation of each
// start-up cycle, and the per-game and per-turn resets of the game record.
#pragma once
#include <string>
#include <vector>

#include "rules/state.hpp"  // ClearBoard

namespace tolv {

// Options to their defaults, then every switch letter of the command line toggles its flag.
void ApplyOptionSwitches();
// The same on a given argument list (the letters of the first 20 characters of each).
void ApplySwitchLetters(const std::vector<std::string>& args);
// Seed, display, screen stack, mouse, colours and glyphs, texts, top-ten table, loop answers.
void StartUpCycle();
// RoundScore := 0 for seats 1..7, rounds 1..3.
void ClearRoundScores();
// Total := 0 for seats 1..7; Round := 0.
void ResetGameTotals();

}  // namespace tolv
