// A headless PC with the kit started and the game's colours, glyphs and texts set, for the game
// screens' tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "rules/pieces.hpp"
#include "rules/state.hpp"
#include "screens/screens_state.hpp"
#include "screens/titles.hpp"
#include "support/kit_scenario.hpp"
#include "ui/palette.hpp"

namespace tolv::test {

struct ScreensTest : ::testing::Test {
  KitScenario s;
  std::function<void()> onWait;

  void SetUp() override {
    ResetScreensState();
    s.startKit(false);
    Start();
  }
  // Colours, glyphs and texts as a start-up cycle sets them (again after a change of options).
  void Start() {
    SetupPalette();
    SetupArmColours();
    SelectArmGlyphs();
    SetCreditTexts();
  }
  // From now on onWait runs at every wait of the code; no later script step is reached.
  void HookWaits() {
    s.until(
        [this] {
          if (onWait) onWait();
          return false;
        },
        "the end of the code");
  }
  // One seat in the given colour, its turn, in the given round.
  static void OneSeat(uint8_t colour, uint8_t round) {
    GameState.PlayerCount = 1;
    GameState.CurrentPlayer = 1;
    GameState.Round = round;
    Seat(1).Colour = colour;
  }
};

}  // namespace tolv::test
