#include "rules/state.hpp"

#include "rules/pieces.hpp"

namespace tolv {

void ResetRulesState() {
  GameState = GameStateRecord{};
  PlayerTable = {};
  Options = OptionsRecord{};
  CreditTexts = CreditTextsRecord{};
  EmptyTolv = Tolv{};
  ArmLook = ArmLookRecord{};
}

}  // namespace tolv
