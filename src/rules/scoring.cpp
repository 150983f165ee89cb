/*
 * Turns match counts into point labels for display.
 */
#include "rules/scoring.hpp"

namespace tolv {

std::string Label2(int value) {
  std::string s = std::to_string(value);
  // Pads 5 to a space and 5; longer numbers stay whole.
  return s.size() >= 2 ? s : std::string(2 - s.size(), ' ') + s;
}

std::string TolvLabel(uint8_t row, uint8_t col, const Tolv& t) {
  int8_t m = CountMatches(row, col, t);
  if (m < 1 || GameState.Round < 1 || GameState.Round > 3) return "  ";
  return Label2(PointTable[GameState.Round][m]);
}

}  // namespace tolv
