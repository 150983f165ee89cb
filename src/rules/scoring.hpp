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

// Bit 7 of each byte set where that byte is not 0.
constexpr uint32_t NonZeroBytes(uint32_t x) {
  return (((x & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | x) & 0x80808080u;
}

// The arms of the four neighbours of a hole that face it, in arm order (up, right, down, left),
// one byte each as a Tolv is held, 0 where there is no neighbour or it is empty; and which of
// them there are.
struct FacingArms {
  uint32_t arms = 0, present = 0;
};
inline FacingArms ArmsFacing(uint8_t row, uint8_t col) {
  Tolv facing{};
  for (int k = 1; k <= 4; ++k) {
    const int r = row + ArmRowStep[k];
    const int c = col + ArmColStep[k];
    if (r >= 1 && r <= 7 && c >= 1 && c <= 7)
      facing.Arm[k - 1] = GameState.Board[r][c].Arm[OppositeArm[k] - 1];
  }
  const uint32_t arms = TolvBits(facing);
  return FacingArms{arms, NonZeroBytes(arms)};
}

// CountMatches against the arms facing a hole. The computer's search asks this for every
// candidate, so the four arms are compared at once, without branches on the colours.
inline int8_t CountMatchesFacing(const FacingArms& facing, const Tolv& t) {
  const uint32_t differs = NonZeroBytes(facing.arms ^ TolvBits(t));
  // The marks of the matching arms, summed into the top byte.
  const int matches = static_cast<int>((((facing.present & ~differs) >> 7) * 0x01010101u) >> 24);
  return static_cast<int8_t>((facing.present & differs) != 0 ? -1 : matches);
}

// CountMatchesFacing for a tolv in each of its four turns at once, for the computer's search:
// lane k is the count for the tolv turned clockwise k times. Turning the tolv k times against
// the arms facing a hole counts the same as the tolv against those arms turned back k times,
// so each hole keeps its arms in the four turns back.
using FourCounts = int32_t __attribute__((vector_size(16)));
struct FacingTurns {
  using Lanes = uint32_t __attribute__((vector_size(16)));
  Lanes arms{}, present{};
};
inline FacingTurns EveryTurnBack(const FacingArms& facing) {
  FacingTurns turns;
  uint32_t arms = facing.arms, present = facing.present;
  for (int k = 0; k < 4; ++k) {
    turns.arms[k] = arms;
    turns.present[k] = present;
    // One turn back is three turns on.
    for (int i = 0; i < 3; ++i) {
      arms = TurnBitsClockwise(arms);
      present = TurnBitsClockwise(present);
    }
  }
  return turns;
}
inline FourCounts CountMatchesEveryTurn(const FacingTurns& turns, const Tolv& t) {
  using Lanes = FacingTurns::Lanes;
  const Lanes x = turns.arms ^ TolvBits(t);
  const Lanes differs = (((x & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | x) & 0x80808080u;
  // One bit per matching arm at the bottom of its byte, the four bytes summed.
  Lanes matches = (turns.present & ~differs) >> 7;
  matches += matches >> 16;
  matches = (matches + (matches >> 8)) & 0xFF;
  // Where an arm touches another colour the lane's mask is all ones: -1.
  return reinterpret_cast<FourCounts>(matches) | ((turns.present & differs) != 0);
}

// -1 when an arm touches an arm of another colour, else the number of matching arms 0..4.
// Reads Board only; the hole (row, col) itself is not looked at.
inline int8_t CountMatches(uint8_t row, uint8_t col, const Tolv& t) {
  return CountMatchesFacing(ArmsFacing(row, col), t);
}

// The centre label of t at hole (row, col): PointTable[Round][m] right-aligned in two characters
// for 1..4 matches, else two blanks.
std::string TolvLabel(uint8_t row, uint8_t col, const Tolv& t);

// A number right-aligned in two characters (the count-up labels).
std::string Label2(int value);

}  // namespace tolv
