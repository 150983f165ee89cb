#include "game/computer.hpp"

#include <array>

#include "game/computer_levels.hpp"
#include "game/human_move.hpp"
#include "game/turn.hpp"
#include "platform/console.hpp"
#include "rules/pieces.hpp"
#include "rules/scoring.hpp"
#include "ui/help.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/mouse.hpp"

namespace tolv {

namespace {

// A command key, or a click, taken while the computer plays its move.
void TakeCommand() {
  WaitInput(NoHelp, KeyBarNone, false, "");
  ForwardCommandKey();
  SetKeyBar(KeyBarNone);
}

// The levels' search asks for a key at points set by its work done.
void PollDuringSearch() {
  if (KeyPressed() && ComputerPlayed()) TakeCommand();
}

}  // namespace

void FindBestPlacement(uint8_t& row, uint8_t& col, uint8_t& slot) {
  SetKeyBar(KeyBarNone);
  // A click on the key bar since the last move counts too: demo mode's Esc-Exit must not wait
  // for the end of the turn. Once a move, as the search asks for keys too often for it.
  if (ComputerPlayed() && KeyBarPressed()) TakeCommand();
  if (PlayLevel != ComputerLevel::Normal) {
    FindLevelPlacement(PlayLevel, row, col, slot, PollDuringSearch);
    return;
  }
  slot = 0;
  row = 0;
  col = 0;
  int8_t best = -1;
  Tolv bestTolv{};
  // The empty holes in search order, with the arms facing each. A tolv stands in a hole only
  // for its count, which does not look at the hole itself, and neither the search nor a command
  // key it hands on places one: so this holds for the whole search, and the holes stay empty
  // for whatever reads the board meanwhile.
  struct Hole {
    uint8_t row, col;
    FacingTurns facing;
  };
  std::array<Hole, 49> holes;
  int holeCount = 0;
  for (uint8_t r = 1; r <= 7; ++r) {
    for (uint8_t c = 1; c <= 7; ++c) {
      if (IsEmpty(GameState.Board[r][c]))
        holes[holeCount++] = {r, c, EveryTurnBack(ArmsFacing(r, c))};
    }
  }
  // Whether the turns sound: only a command key read meanwhile, or a tone's own wait, can
  // change what it depends on.
  bool tone = ClockwiseToneDue();
  for (uint8_t i = 1; i <= HandSize[GameState.Round]; ++i) {
    Tolv& t = GameState.Hand[i];
    for (int h = 0; h < holeCount; ++h) {
      Tolv here = t;  // the slot's tolv as the turns leave it, kept out of memory
      // The counts of here and its next turns, worked out together; k is here's lane.
      FourCounts counts = CountMatchesEveryTurn(holes[h].facing, here);
      if (!tone && TakeQuietPolls(4)) {
        // The four turns' key checks all find nothing and nothing else happens between them:
        // they are taken at once, and four turns leave the slot's tolv as it was.
        for (int turn = 0; turn < 4; ++turn) {
          if (counts[turn] > best) {
            slot = i;
            row = holes[h].row;
            col = holes[h].col;
            bestTolv = here;
            best = static_cast<int8_t>(counts[turn]);
          }
          here = TolvOfBits(TurnBitsClockwise(TolvBits(here)));
        }
        continue;
      }
      int k = 0;
      for (int turn = 0; turn < 4; ++turn) {
        // Command keys work while the computer thinks (not during a human's Hint).
        if (KeyPressed() && ComputerPlayed()) {
          TakeCommand();
          here = t;
          tone = ClockwiseToneDue();
          counts = CountMatchesEveryTurn(holes[h].facing, here);
          k = 0;
        }
        const int8_t m = static_cast<int8_t>(counts[k++]);
        if (m > best) {
          slot = i;
          row = holes[h].row;
          col = holes[h].col;
          bestTolv = here;
          best = m;
        }
        // RotateClockwise(t), turned from the copy, which t equals here.
        here = TolvOfBits(TurnBitsClockwise(TolvBits(here)));
        t = here;
        if (tone) {
          Beep(200, 5);
          tone = ClockwiseToneDue();
        }
      }
    }
  }
  if (slot != 0) GameState.Hand[slot] = bestTolv;
}

void ComputerMove(uint8_t& row, uint8_t& col, uint8_t& selectedSlot, uint8_t placedCount,
                  bool& lockRequest, bool& turnDone) {
  if (placedCount == 0) {
    row = 4;
    col = 4;
    selectedSlot = static_cast<uint8_t>(RandomBelow(HandSize[GameState.Round]) + 1);
  } else {
    FindBestPlacement(row, col, selectedSlot);
  }
  if (selectedSlot != 0)
    lockRequest = true;
  else
    turnDone = true;
}

}  // namespace tolv
