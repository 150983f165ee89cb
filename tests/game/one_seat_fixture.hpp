// A headless PC with the kit started and one seat in round 1, for tests of turns and the
// computer's search on boards set by hand.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "rules/pieces.hpp"
#include "rules/state.hpp"
#include "support/kit_scenario.hpp"

namespace tolv::test {

// A tolv from its arms' colour letters, top, right, bottom, left: T("RBYG").
inline Tolv T(const char* arms) {
  Tolv t;
  for (int k = 0; k < 4; ++k)
    t.Arm[k] = static_cast<uint8_t>(std::strchr("RBYGP", arms[k]) - "RBYGP" + 1);
  return t;
}

struct OneSeatTest : ::testing::Test {
  KitScenario s;

  void SetUp() override {
    s.startKit(false);
    GameState.Round = 1;
    GameState.PlayerCount = 1;
    GameState.CurrentPlayer = 1;
    Seat(1).Name = "Zub";
    Seat(1).Colour = 9;
  }
};

}  // namespace tolv::test
