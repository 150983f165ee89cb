/*
 * Puts the shared game records back to their start values and turns computer levels into names and
 * back.
 */
#include "rules/state.hpp"

#include "rules/pieces.hpp"

namespace tolv {

void ClearBoard() {
  for (auto& row : GameState.Board)
    for (auto& hole : row) hole = EmptyTolv;
}

void ResetRulesState() {
  // A fresh record already holds an empty board, so ClearBoard is not needed here.
  GameState = GameStateRecord{};
  PlayerTable = {};
  Options = OptionsRecord{};
  PlayLevel = ComputerLevel::Normal;
  CreditTexts = CreditTextsRecord{};
  EmptyTolv = Tolv{};
  ArmLook = ArmLookRecord{};
}

// Names are compared through ComputerLevelName, so both directions share one spelling; on failure
// level keeps its old value.
bool ParseComputerLevel(std::string_view name, ComputerLevel& level) {
  for (ComputerLevel l : {ComputerLevel::Normal, ComputerLevel::Medium, ComputerLevel::Hard}) {
    if (name == ComputerLevelName(l)) {
      level = l;
      return true;
    }
  }
  return false;
}

const char* ComputerLevelName(ComputerLevel level) {
  switch (level) {
    case ComputerLevel::Medium:
      return "medium";
    case ComputerLevel::Hard:
      return "hard";
    default:
      return "normal";
  }
}

std::string ComputerSeatName() {
  switch (PlayLevel) {
    case ComputerLevel::Medium:
      return "PC Medium";
    case ComputerLevel::Hard:
      return "PC Hard";
    default:
      return "PC";
  }
}

}  // namespace tolv
