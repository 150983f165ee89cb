// The real program in tmux played by mouse alone: the titles, a name typed on the key bar's
// alphabet, the PC question, one placement by clicks on the hand and the board, and the way out
// through the key bar's Esc-Exit. Clicks reach the game as SGR mouse reports, as a terminal
// sends them; every step waits for what the screen shows.
#include <stdlib.h>

#include <array>
#include <map>

#include "game_pane.hpp"

namespace tolv::e2e {
namespace {

// A tolv as shown: the colours of its four arms, top, right, bottom, left.
using Arms = std::array<int, 4>;

class MouseInTmux : public GameInPane {
 protected:
  void SetUp() override {
    GameInPane::SetUp();
    if (SetUpDone()) Run(Game() + " f");
  }

  void Click(int col, int row, int button = 0) { pane().click(col, row, button); }

  bool RowHas(int r, const std::string& text) { return pane().rowHas(r, text); }
  bool WaitRow(int r, const std::string& text, int timeoutMs = 4000) {
    return pane().waitRow(r, text, timeoutMs);
  }
  PaneCell At(int row, int col) {
    std::vector<std::vector<PaneCell>> grid = PaneCells(pane().screen(true));
    if (row < 1 || row > static_cast<int>(grid.size())) return {};
    const std::vector<PaneCell>& cells = grid[row - 1];
    return col >= 1 && col <= static_cast<int>(cells.size()) ? cells[col - 1] : PaneCell{};
  }

  // The arms of the tolv whose 6 x 3 block starts at (row, col): the top and bottom arms in
  // its middle two columns, the side arms on its middle row. An arm's colour is the foreground
  // of its full blocks.
  Arms ArmsAt(int row, int col) {
    std::vector<std::vector<PaneCell>> grid = PaneCells(pane().screen(true));
    auto fg = [&](int r, int c) {
      if (r > static_cast<int>(grid.size()) || c > static_cast<int>(grid[r - 1].size())) return -2;
      const PaneCell& cell = grid[r - 1][c - 1];
      return cell.ch == "\u2588" ? cell.fg : -2;
    };
    return {fg(row, col + 2), fg(row + 1, col + 5), fg(row + 2, col + 3), fg(row + 1, col)};
  }
  // The selection mark of a block: the half blocks at the ends of its top arm.
  bool Marked(int row, int col) {
    return At(row, col + 1).ch == "\u2584" && At(row, col + 4).ch == "\u2584";
  }
};

// Hand slot s of round 1 starts at row 3 + 4s, column 6; board hole (r, c) at row 3r - 1,
// column 6c + 14 (the board's inside starts at row 2, column 20).
constexpr int kSlotCol = 6;
int SlotRow(int slot) {
  return 3 + 4 * slot;
}
int HoleRow(int r) {
  return 3 * r - 1;
}
int HoleCol(int c) {
  return 6 * c + 14;
}

TEST_F(MouseInTmux, TitlesNamesOnePlacementAndExitByClicks) {
  // The two title screens: a click anywhere goes on once the key bar shows.
  ASSERT_TRUE(pane().waitFor("Zentravox Software presents...", 6000)) << pane().dump();
  ASSERT_TRUE(WaitRow(25, "AnyKey-Continue", 6000)) << pane().dump();
  Click(40, 12);
  ASSERT_TRUE(pane().waitFor("Dedicated to everyone", 6000)) << pane().dump();
  ASSERT_TRUE(WaitRow(25, "AnyKey-Continue", 6000)) << pane().dump();
  Click(40, 12);

  // The name from the key bar's alphabet (A at column 32 .. Z at 57), then Done; an empty
  // second name, Done again, ends the list.
  ASSERT_TRUE(WaitRow(25, "F3-Redo ABCDEFGHIJKLMNOPQRSTUVWXYZ \u25c4\u2518-Done Esc-Exit"))
      << pane().dump();
  std::string typed;
  for (char letter : std::string("ANN")) {
    Click(32 + (letter - 'A'), 25);
    typed += letter;
    ASSERT_TRUE(pane().waitFor("1:" + typed + " ")) << pane().dump();
  }
  Click(60, 25);
  ASSERT_TRUE(pane().waitFor(" 2:")) << pane().dump();
  Click(60, 25);

  // The PC question next to the names box (row 9, column 42): Yes stands at row 11, column 51.
  ASSERT_TRUE(pane().waitFor("Play against the PC?")) << pane().dump();
  ASSERT_TRUE(WaitRow(11, "Yes  No")) << pane().dump();
  ASSERT_EQ(At(11, 51).ch, "Y") << pane().dump();
  Click(51, 11);

  // The next-player prompt at the top and the round prompt in the middle, each clicked.
  ASSERT_TRUE(pane().waitFor("Press \u25c4\u2518 for ANN's turn.")) << pane().dump();
  ASSERT_TRUE(WaitRow(25, "Esc-Exit")) << pane().dump();
  Click(40, 2);
  ASSERT_TRUE(pane().waitFor("Press \u25c4\u2518 to start your round #1")) << pane().dump();
  Click(40, 12);
  ASSERT_TRUE(WaitRow(25, "PgDn-Turn")) << pane().dump();
  ASSERT_FALSE(pane().shows("to start your round")) << pane().dump();

  // The first slot is marked and its tolv previewed in the first hole.
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return Marked(SlotRow(1), kSlotCol); })) << pane().dump();
  ASSERT_TRUE(Marked(HoleRow(1), HoleCol(1))) << pane().dump();
  // A click on slot 2 selects it: the mark moves there and the preview shows its tolv.
  Click(kSlotCol + 1, SlotRow(2) + 1);
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return Marked(SlotRow(2), kSlotCol); })) << pane().dump();
  Arms slot = ArmsAt(SlotRow(2), kSlotCol);
  for (int arm : slot) ASSERT_GE(arm, 0) << pane().dump();
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return ArmsAt(HoleRow(1), HoleCol(1)) == slot; }))
      << pane().dump();
  // A right click anywhere turns it clockwise: the left arm comes to the top.
  Click(30, 20, 2);
  Arms turned = {slot[3], slot[0], slot[1], slot[2]};
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return ArmsAt(SlotRow(2), kSlotCol) == turned; }))
      << pane().dump();
  // A click on hole (4, 4) moves the cursor and the preview there; a second click places it.
  Click(HoleCol(4) + 2, HoleRow(4) + 1);
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return Marked(HoleRow(4), HoleCol(4)); })) << pane().dump();
  EXPECT_EQ(ArmsAt(HoleRow(4), HoleCol(4)), turned) << pane().dump();
  EXPECT_EQ(At(HoleRow(1), HoleCol(1) + 2).ch, " ") << pane().dump();  // old preview gone
  Click(HoleCol(4) + 2, HoleRow(4) + 1);
  // Placed: the hole keeps the tolv without the mark, the cursor is back on the first hole.
  ASSERT_TRUE(TmuxPane::WaitUntil([&] {
    return !Marked(HoleRow(4), HoleCol(4)) && Marked(HoleRow(1), HoleCol(1));
  })) << pane().dump();
  EXPECT_EQ(ArmsAt(HoleRow(4), HoleCol(4)), turned) << pane().dump();
  EXPECT_TRUE(RowHas(4, "Round1\u2192   0")) << pane().dump();  // a first placement scores 0

  // Esc-Exit on the key bar (columns 37-44) asks; Yes (row 7, column 38) leaves.
  ASSERT_TRUE(WaitRow(25, "I Esc-Exit")) << pane().dump();
  Click(40, 25);
  ASSERT_TRUE(pane().waitFor("Exit Tolv?")) << pane().dump();
  ASSERT_TRUE(WaitRow(7, "Yes  No")) << pane().dump();
  ASSERT_EQ(At(7, 38).ch, "Y") << pane().dump();
  Click(38, 7);
  ASSERT_TRUE(pane().waitFor("Thanks you for playing Tolv!")) << pane().dump();
  EXPECT_EQ(ExitCode(), 0) << pane().dump();
  EXPECT_TRUE(pane().shows("Please share a copy of this game with friends!")) << pane().dump();
}

}  // namespace
}  // namespace tolv::e2e
