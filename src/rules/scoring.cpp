#include "rules/scoring.hpp"

namespace tolv {

int8_t CountMatches(uint8_t row, uint8_t col, const Tolv& t) {
  bool invalid = false;
  int8_t matches = 0;
  for (int k = 1; k <= 4; ++k) {
    int r = row + ArmRowStep[k];
    int c = col + ArmColStep[k];
    if (r < 1 || r > 7 || c < 1 || c > 7) continue;
    uint8_t n = GameState.Board[r][c].Arm[OppositeArm[k] - 1];
    if (n == 0) continue;
    if (n == t.Arm[k - 1])
      ++matches;
    else
      invalid = true;
  }
  return invalid ? -1 : matches;
}

std::string Label2(int value) {
  std::string s = std::to_string(value);
  return s.size() >= 2 ? s : std::string(2 - s.size(), ' ') + s;
}

std::string TolvLabel(uint8_t row, uint8_t col, const Tolv& t) {
  int8_t m = CountMatches(row, col, t);
  if (m < 1 || GameState.Round < 1 || GameState.Round > 3) return "  ";
  return Label2(PointTable[GameState.Round][m]);
}

}  // namespace tolv
