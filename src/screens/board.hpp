// The play screen of one turn: the board frame and its 49 holes, tolves with their point labels,
// the Hand with its slots, the selection marks, and the credit line on row 24.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "rules/state.hpp"

namespace tolv {

// Where the play screen puts the board frame's top-left corner.
constexpr uint8_t PlayTop = 1;
constexpr uint8_t PlayLeft = 18;

// Every hole and hand slot is a block of 3 rows by 6 columns holding a cross.
constexpr uint8_t CellBlockRows = 3;
constexpr uint8_t CellBlockCols = 6;

// Top-left cell of hole (r, c) for a board frame at (top, left).
constexpr uint8_t HoleRow(uint8_t top, uint8_t r) {
  return top + 1 + 3 * (r - 1);
}
constexpr uint8_t HoleCol(uint8_t left, uint8_t c) {
  return left + 2 + 6 * (c - 1);
}

// The 49 holes as (row, column), outer ring first, clockwise from the top-left corner, inwards
// to the centre.
struct HolePos {
  uint8_t R, C;
};
constexpr std::array<HolePos, 49> SpiralOrder = [] {
  std::array<HolePos, 49> order{};
  int n = 0, top = 1, left = 1, bottom = 7, right = 7;
  while (top <= bottom && left <= right) {
    for (int c = left; c <= right; ++c) order[n++] = {uint8_t(top), uint8_t(c)};
    for (int r = top + 1; r <= bottom; ++r) order[n++] = {uint8_t(r), uint8_t(right)};
    if (top < bottom)
      for (int c = right - 1; c >= left; --c) order[n++] = {uint8_t(bottom), uint8_t(c)};
    if (left < right)
      for (int r = bottom - 1; r > top; --r) order[n++] = {uint8_t(r), uint8_t(left)};
    ++top, ++left, --bottom, --right;
  }
  return order;
}();

// Product name, version, rights notice and author, as row 24 shows them during play.
std::string CreditLine();

// The board frame titled title (up to 10 characters), all holes and the credit line. keepScreen
// false blanks the whole write page first; the board is revealed by the spiral when paged,
// unless keepScreen and (noReveal or one seat).
void DrawPlayScreen(uint8_t top, uint8_t left, const std::string& title, bool keepScreen,
                    bool noReveal);
// Every hole of Board, empty or with its tolv and its label, row by row.
void DrawBoard(uint8_t top, uint8_t left);
// Hole (r, c) drawn empty whatever Board holds there.
void DrawBoardHole(uint8_t top, uint8_t left, uint8_t r, uint8_t c);
// Board[r][c] drawn at hole (r, c) with label in its centre.
void DrawBoardTolv(uint8_t top, uint8_t left, uint8_t r, uint8_t c, const std::string& label);
// An empty cross in the block whose top-left cell is (row, col).
void DrawEmptyHole(uint8_t row, uint8_t col);
// The tolv's cross with label in its centre in the block at (row, col).
void DrawTolvAt(uint8_t row, uint8_t col, const Tolv& t, const std::string& label);
// The four selection marks of the block at (row, col).
void MarkCell(uint8_t row, uint8_t col, uint8_t attr);
// The four mark places of the block blanked in attr.
void UnmarkCell(uint8_t row, uint8_t col, uint8_t attr);
// The cursor marks at hole (r, c), blinking when the hole is occupied.
void MarkBoardCell(uint8_t top, uint8_t left, uint8_t r, uint8_t c);
void UnmarkBoardCell(uint8_t top, uint8_t left, uint8_t r, uint8_t c);
// The Hand frame (when framed, through the slides when paged), every slot, the mark of the
// selected slot (0 = none).
void DrawHand(bool framed, uint8_t selected);
// Every hole drawn empty in spiral order (5 ms each unless fast), then ClearBoard.
void SpiralClearBoard(uint8_t top, uint8_t left);

}  // namespace tolv
