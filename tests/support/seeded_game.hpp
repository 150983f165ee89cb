// A game of one computer seat on a seeded deal: three rounds, each turn played as the game's turn
// plays it in fast mode (the hand dealt, ComputerMove at each step, the placement scored, the
// emptied slot dealt again), so that every level meets the same tolves in the same order. For
// the levels' tournament in the tests and the strength benchmark.
#pragma once
#include <algorithm>
#include <cstdint>

#include "game/computer.hpp"
#include "platform/pc.hpp"
#include "rules/pieces.hpp"
#include "rules/scoring.hpp"
#include "rules/state.hpp"

namespace tolv::test {

struct SeededGameResult {
  int32_t total = 0, filled = 0;
};

// move(step, placed) runs step (one ComputerMove); placed: the tolves placed this round.
template <typename Move>
SeededGameResult PlaySeededGame(uint32_t seed, ComputerLevel level, Move&& move) {
  GameState.PlayerCount = 1;
  GameState.CurrentPlayer = 1;
  Seat(1).IsComputer = true;
  Options.FastMode = true;
  Options.SoundsOn = false;
  PlayLevel = level;
  ThePc().random.seed(seed);
  SeededGameResult result;
  for (uint8_t round = 1; round <= 3; ++round) {
    GameState.Round = round;
    ClearBoard();
    EmptyHand();
    for (uint8_t slot = 1; slot <= HandSize[round]; ++slot) RandomTolv(GameState.Hand[slot]);
    uint8_t placed = 0, row = 1, col = 1, selected = 1;
    for (;;) {
      bool lock = false, done = false;
      move([&] { ComputerMove(row, col, selected, placed, lock, done); }, placed);
      if (done) break;
      const Tolv t = GameState.Hand[selected];
      GameState.Board[row][col] = t;
      result.total += PointTable[round][std::max<int8_t>(0, CountMatches(row, col, t))];
      if (++placed == 49) {
        result.total += BoardFilledBonus[round];
        ++result.filled;
        break;
      }
      RandomTolv(GameState.Hand[selected]);
    }
  }
  return result;
}

}  // namespace tolv::test
