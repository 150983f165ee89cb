/*
 * Makes, clears and turns tolves, and sets how their arms look and sound from the current round
 * and options.
 */
#include "rules/pieces.hpp"

#include "platform/console.hpp"

namespace tolv {

void RandomTolv(Tolv& t) {
  // A round below 1 borrows the colour count of round 1.
  uint8_t colours = ColoursPerRound[GameState.Round < 1 ? 1 : GameState.Round];
  for (auto& arm : t.Arm) arm = static_cast<uint8_t>(RandomBelow(colours) + 1);
}

void EmptyHand() {
  for (int i = 1; i <= HandSize[GameState.Round]; ++i) GameState.Hand[i] = EmptyTolv;
}

void RotateAnticlockwise(Tolv& t) {
  // Arms 1 2 3 4 become 2 3 4 1; the new array is complete before it replaces the old.
  t.Arm = {t.Arm[1], t.Arm[2], t.Arm[3], t.Arm[0]};
  Beep(300, 5);
}

void SetupArmColours() {
  ArmLook.ArmForeground = Options.MonoPalette ? ArmForegroundMono : ArmForegroundColour;
  ArmLook.ArmBackground = {};
}

// Reads both options, so call it again after either changes. Shades repeat in mono, where the
// foreground separates them.
void SelectArmGlyphs() {
  static constexpr std::array<uint8_t, 6> kLetters{0, 'R', 'B', 'Y', 'G', 'P'};
  static constexpr std::array<uint8_t, 6> kShades{0, 0xB0, 0xB2, 0xDB, 0xB2, 0xDB};
  static constexpr std::array<uint8_t, 6> kBlocks{0, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB};
  if (!Options.PictureArms)
    ArmLook.ArmGlyphs = kLetters;
  else if (Options.MonoPalette)
    ArmLook.ArmGlyphs = kShades;
  else
    ArmLook.ArmGlyphs = kBlocks;
}

void Beep(uint16_t hz, uint16_t ms) {
  if (!Options.SoundsOn || Options.FastMode) return;
  SpeakerOn(hz);
  Delay(ms);
  SpeakerOff();
}

}  // namespace tolv
