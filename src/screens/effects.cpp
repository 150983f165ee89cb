/*
 * Carries character cells from one screen page to another through memory, since saving and
 * restoring act on the selected page. A copy therefore selects Src, saves, selects Dst and
 * restores. The slides share SlideMove and differ in the rectangles they hand it; the spiral and
 * the sweep go cell by cell. EffectBuffer and StripBuffer are shared scratch space, overwritten by
 * the next copy or slide move.
 */
#include "screens/effects.hpp"

#include <cstdlib>

#include "platform/console.hpp"
#include "rules/state.hpp"

namespace tolv {

namespace {

CellBuffer OneCell[2];

// Pace of the diagonal sweep per pair of lines: the copies themselves take no time here, and
// about half a second keeps the sweep visible.
constexpr uint16_t SweepPaceMs = 20;

// One move of a slide: the part of Dst that stays in view moves by the step, the entering band
// of Src is put at the edge it comes in from.
struct Rect {
  int Row, Col, Rows, Cols;
};

// Both saves come before both restores: on Dst, keepTo and bandTo can overlap keep, whose cells
// would otherwise be overwritten before they were read.
void SlideMove(uint8_t src, uint8_t dst, Rect keep, Rect keepTo, Rect band, Rect bandTo) {
  SelectPage(dst);
  SaveRect(keep.Row, keep.Col, keep.Rows, keep.Cols, EffectBuffer);
  SelectPage(src);
  SaveRect(band.Row, band.Col, band.Rows, band.Cols, StripBuffer);
  SelectPage(dst);
  RestoreRect(keepTo.Row, keepTo.Col, keepTo.Rows, keepTo.Cols, EffectBuffer);
  RestoreRect(bandTo.Row, bandTo.Col, bandTo.Rows, bandTo.Cols, StripBuffer);
}

// A slide whose band would not fit the strip buffer, or that has nothing to move, is ignored.
bool SlideFits(uint8_t rows, uint8_t cols, int bandCells, uint8_t step) {
  // A cell takes two buffer entries, character and attribute, hence the doubling.
  return rows > 0 && cols > 0 && step > 0 && bandCells * 2 <= int(sizeof StripBuffer);
}

}  // namespace

bool Paged() {
  return ScreenInfo.MaxPage > 0 && !Options.FastMode;
}

void CopyRect(uint8_t src, uint8_t dst, uint8_t row, uint8_t col, uint8_t rows, uint8_t cols,
              uint16_t delayMs) {
  SelectPage(src);
  SaveRect(row, col, rows, cols, EffectBuffer);
  SelectPage(dst);
  RestoreRect(row, col, rows, cols, EffectBuffer);
  Delay(delayMs);
}

void SpiralReveal(uint8_t src, uint8_t dst, uint8_t row, uint8_t col, uint8_t rows, uint8_t cols,
                  uint16_t delayMs) {
  int top = row, left = col, bottom = row + rows - 1, right = col + cols - 1;
  while (top <= bottom && left <= right) {
    for (int c = left; c <= right; ++c) CopyRect(src, dst, top, c, 1, 1, delayMs);
    ++top;
    // The edges are checked again after each side: with a single row left, the bottom pass would
    // otherwise copy it a second time, backwards.
    if (top <= bottom && left <= right)
      for (int r = top; r <= bottom; ++r) CopyRect(src, dst, r, right, 1, 1, delayMs);
    --right;
    if (top <= bottom && left <= right)
      for (int c = right; c >= left; --c) CopyRect(src, dst, bottom, c, 1, 1, delayMs);
    --bottom;
    if (top <= bottom && left <= right)
      for (int r = bottom; r >= top; --r) CopyRect(src, dst, r, left, 1, 1, delayMs);
    ++left;
  }
  // For an empty area the loop copies nothing, so Dst still has to be selected here.
  SelectPage(dst);
}

void SlideDown(uint8_t src, uint8_t dst, uint8_t row, uint8_t col, uint8_t rows, uint8_t cols,
               uint8_t step, uint16_t delayMs) {
  if (!SlideFits(rows, cols, step * cols, step)) return;
  const int bottom = row + rows - 1;
  for (int k = 1; k <= rows / step; ++k) {
    // With row 1, 4 rows and step 2, the bands are source rows 3-4, then 1-2, both entering at row
    // 1.
    SlideMove(src, dst, {row, col, rows - step, cols}, {row + step, col, rows - step, cols},
              {bottom + 1 - k * step, col, step, cols}, {row, col, step, cols});
    Delay(delayMs);
  }
}

void SlideUp(uint8_t src, uint8_t dst, uint8_t row, uint8_t col, uint8_t rows, uint8_t cols,
             uint8_t step, uint16_t delayMs) {
  if (!SlideFits(rows, cols, step * cols, step)) return;
  const int bottom = row + rows - 1;
  for (int k = 1; k <= rows / step; ++k) {
    SlideMove(src, dst, {row + step, col, rows - step, cols}, {row, col, rows - step, cols},
              {row + (k - 1) * step, col, step, cols}, {bottom - step + 1, col, step, cols});
    Delay(delayMs);
  }
}

void SlideRight(uint8_t src, uint8_t dst, uint8_t row, uint8_t col, uint8_t rows, uint8_t cols,
                uint8_t step, uint16_t delayMs) {
  if (!SlideFits(rows, cols, step * rows, step)) return;
  const int right = col + cols - 1;
  // Whole steps only: cols should be a multiple of step, or the last cols % step source columns do
  // not enter.
  for (int k = 1; k <= cols / step; ++k) {
    SlideMove(src, dst, {row, col, rows, cols - step}, {row, col + step, rows, cols - step},
              {row, right + 1 - k * step, rows, step}, {row, col, rows, step});
    Delay(delayMs);
  }
}

void SlideLeft(uint8_t src, uint8_t dst, uint8_t row, uint8_t col, uint8_t rows, uint8_t cols,
               uint8_t step, uint16_t delayMs) {
  if (!SlideFits(rows, cols, step * rows, step)) return;
  const int right = col + cols - 1;
  for (int k = 1; k <= cols / step; ++k) {
    SlideMove(src, dst, {row, col + step, rows, cols - step}, {row, col, rows, cols - step},
              {row, col + (k - 1) * step, rows, step}, {row, right - step + 1, rows, step});
    Delay(delayMs);
  }
}

void CopyCell(uint8_t src, uint8_t dst, uint8_t row, uint8_t col) {
  SelectPage(src);
  SaveRect(row, col, 1, 1, OneCell);
  SelectPage(dst);
  RestoreRect(row, col, 1, 1, OneCell);
}

// The longer leg m sets the pace, and each axis moves when its error drops below 0. From (1,1) to
// (2,4), m is 3: the first pass moves neither axis, then come (1,2), (1,3) and (2,4). Equal ends
// copy one cell.
void CopyLine(uint8_t src, uint8_t dst, uint8_t r0, uint8_t c0, uint8_t r1, uint8_t c1) {
  const int dR = std::abs(r1 - r0), sR = r1 > r0 ? 1 : -1;
  const int dC = std::abs(c1 - c0), sC = c1 > c0 ? 1 : -1;
  const int m = dR > dC ? dR : dC;
  int eR = m, eC = m, r = r0, c = c0;
  CopyCell(src, dst, r, c);
  while (!(c == c1 && r == r1)) {
    eC -= dC;
    if (eC < 0) c += sC, eC += m;
    eR -= dR;
    if (eR < 0) r += sR, eR += m;
    CopyCell(src, dst, r, c);
  }
}

void DiagonalSweep(uint8_t src, uint8_t dst) {
  for (int r = 25; r >= 1; --r) {
    // At r = 25 both lines lie on the diagonal between (1,1) and (25,80). As r falls, the first
    // turns up to row 1 and the second down to row 25, covering one triangle each.
    CopyLine(src, dst, 1, 1, r, 80);
    CopyLine(src, dst, 25, 80, 26 - r, 1);
    Delay(SweepPaceMs);
  }
  SelectPage(dst);
}

}  // namespace tolv
