#include "rules/state.hpp"

#include "rules/pieces.hpp"

namespace tolv {

void ClearBoard() {
  for (auto& row : GameState.Board)
    for (auto& hole : row) hole = EmptyTolv;
}

void ResetRulesState() {
  GameState = GameStateRecord{};
  PlayerTable = {};
  Options = OptionsRecord{};
  PlayLevel = ComputerLevel::Normal;
  CreditTexts = CreditTextsRecord{};
  EmptyTolv = Tolv{};
  ArmLook = ArmLookRecord{};
}

}  // namespace tolv
