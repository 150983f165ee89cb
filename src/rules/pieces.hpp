// Tolves, their colours and glyphs, the per-round hand tables, random tolves, turning, and the
// shared tone. Dealing a hand slot (DealSlot) draws the hand, so it lives with the turn in game/.
#pragma once
#include <array>
#include <cstdint>

#include "rules/state.hpp"

namespace tolv {

// Rounds 1..3 (index 0 unused).
constexpr std::array<uint8_t, 4> HandSize{0, 3, 4, 5};
constexpr std::array<uint8_t, 4> ColoursPerRound{0, 3, 4, 5};
constexpr std::array<uint8_t, 4> HandTop{0, 5, 3, 1};

// Colours 1..5 (index 0 unused): R, B, Y, G, P.
constexpr std::array<char, 6> ArmLetters{' ', 'R', 'B', 'Y', 'G', 'P'};

// Text colours of the arms, colour set and monochrome set; the background is black in both.
constexpr std::array<uint8_t, 6> ArmForegroundColour{0, 12, 9, 14, 10, 13};
constexpr std::array<uint8_t, 6> ArmForegroundMono{0, 7, 7, 7, 15, 15};

// The arm colours in force (set by SetupArmColours from MonoPalette) and the glyph drawn twice
// for an arm of each colour (set by SelectArmGlyphs). Colours 1..5, index 0 unused.
struct ArmLookRecord {
  std::array<uint8_t, 6> ArmForeground{0, 12, 9, 14, 10, 13};
  std::array<uint8_t, 6> ArmBackground{};
  std::array<uint8_t, 6> ArmGlyphs{0, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB};
};
inline ArmLookRecord ArmLook;

// Hand slot i (1..HandSize[Round]) block: top row and left column.
inline uint8_t HandSlotRow(uint8_t slot) {
  return HandTop[GameState.Round] + 2 + 4 * (slot - 1);
}
constexpr uint8_t HandSlotCol = 6;

// A new random tolv for the current Round.
void RandomTolv(Tolv& t);
// Slots 1..HandSize[Round] := EmptyTolv; slots beyond stay as they were.
void EmptyHand();
// A tone when SoundsOn and not FastMode; nothing otherwise.
void Beep(uint16_t hz, uint16_t ms);
// Whether a quarter turn clockwise sounds its tone: only for a human seat outside demo mode. The
// computer's search turns tolves clockwise too, and must stay silent.
inline bool ClockwiseToneDue() {
  return !Current().IsComputer && !Options.DemoMode;
}
// A quarter turn clockwise, with its tone. Inline: the computer's search turns every tolv four
// times in every hole.
inline void RotateClockwise(Tolv& t) {
  t = TolvOfBits(TurnBitsClockwise(TolvBits(t)));
  if (ClockwiseToneDue()) Beep(200, 5);
}
// A quarter turn anticlockwise; 300 Hz tone for every seat.
void RotateAnticlockwise(Tolv& t);
// ArmForeground/ArmBackground for MonoPalette on or off.
void SetupArmColours();
// ArmGlyphs from PictureArms and MonoPalette.
void SelectArmGlyphs();

}  // namespace tolv
