// Placement rules and points: matches against the neighbours on the board, the point table by
// round and matches, the board-filled bonus, and the centre label of a tolv on the board.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "rules/state.hpp"

namespace tolv {

// Arms 1..4 (index 0 unused): step to the neighbour the arm points at, and that neighbour's arm
// that faces back.
constexpr std::array<int8_t, 5> ArmRowStep{0, -1, 0, 1, 0};
constexpr std::array<int8_t, 5> ArmColStep{0, 0, 1, 0, -1};
constexpr std::array<uint8_t, 5> OppositeArm{0, 3, 4, 1, 2};

// PointTable[round][matches], rounds 1..3 (index 0 unused), matches 0..4.
constexpr std::array<std::array<int16_t, 5>, 4> PointTable{{
    {0, 0, 0, 0, 0},
    {0, 1, 3, 10, 30},
    {0, 2, 6, 20, 60},
    {0, 3, 9, 30, 90},
}};

// Rounds 1..3 (index 0 unused).
constexpr std::array<int16_t, 4> BoardFilledBonus{0, 50, 100, 150};

// -1 when an arm touches an arm of another colour, else the number of matching arms 0..4.
// Reads Board only; the hole (row, col) itself is not looked at.
int8_t CountMatches(uint8_t row, uint8_t col, const Tolv& t);

// The centre label of t at hole (row, col): PointTable[Round][m] right-aligned in two characters
// for 1..4 matches, else two blanks.
std::string TolvLabel(uint8_t row, uint8_t col, const Tolv& t);

// A number right-aligned in two characters (the count-up labels).
std::string Label2(int value);

}  // namespace tolv
