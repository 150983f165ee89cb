// Transition effects: areas composed unseen on page 1 are brought onto the displayed page 0 by
// a spiral, four slides, or a double diagonal sweep. Every effect ends with Dst selected.
#pragma once
#include <cstdint>

#include "platform/screen.hpp"

namespace tolv {

// Scratch buffers, allocated once: a whole screen, and the strip entering during a slide.
inline CellBuffer EffectBuffer[kFullScreenBytes];
inline CellBuffer StripBuffer[1000];

// Areas are composed on page 1 and brought over by an effect: a second page and no fast mode.
bool Paged();

void CopyRect(uint8_t src, uint8_t dst, uint8_t row, uint8_t col, uint8_t rows, uint8_t cols,
              uint16_t delayMs);
// Cell by cell in a clockwise inward spiral from the top-left corner, waiting after each.
void SpiralReveal(uint8_t src, uint8_t dst, uint8_t row, uint8_t col, uint8_t rows, uint8_t cols,
                  uint16_t delayMs);
// The source enters at the top edge (its last row first) and pushes the old content down.
void SlideDown(uint8_t src, uint8_t dst, uint8_t row, uint8_t col, uint8_t rows, uint8_t cols,
               uint8_t step, uint16_t delayMs);
// Enters at the bottom edge (its first row first) and moves up.
void SlideUp(uint8_t src, uint8_t dst, uint8_t row, uint8_t col, uint8_t rows, uint8_t cols,
             uint8_t step, uint16_t delayMs);
// Enters at the left edge (its rightmost column first) and moves right.
void SlideRight(uint8_t src, uint8_t dst, uint8_t row, uint8_t col, uint8_t rows, uint8_t cols,
                uint8_t step, uint16_t delayMs);
// Enters at the right edge (its leftmost column first) and moves left.
void SlideLeft(uint8_t src, uint8_t dst, uint8_t row, uint8_t col, uint8_t rows, uint8_t cols,
               uint8_t step, uint16_t delayMs);
void CopyCell(uint8_t src, uint8_t dst, uint8_t row, uint8_t col);
// The cells of a straight line from (r0, c0) to (r1, c1) in whole-cell steps.
void CopyLine(uint8_t src, uint8_t dst, uint8_t r0, uint8_t c0, uint8_t r1, uint8_t c1);
// The whole screen by two lines turning about opposite corners.
void DiagonalSweep(uint8_t src, uint8_t dst);

}  // namespace tolv
