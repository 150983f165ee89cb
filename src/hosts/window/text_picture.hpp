// The text screen as pixels: 80 x 25 cells of 9 x 16 from the console font's glyphs, the 16 PC
// colours, the border, blink, the cursor and the mouse driver's pointer. Free of any window
// system, so the window and the browser page draw the same picture.
#pragma once
#include <array>
#include <cstdint>

#include "hosts/window/cp437_glyphs.hpp"
#include "hosts/window/window_host.hpp"
#include "platform/host.hpp"

namespace tolv {

constexpr int kTextLeft = kBorderPixels;
constexpr int kTextTop = kBorderPixels;

// The colours an attribute gives a cell, on a colour or a monochrome screen.
struct CellColours {
  uint32_t fg, bg;
  bool underline = false;
  bool hidden = false;  // blinking, in its off phase
};
CellColours LookOf(uint8_t attr, bool monochrome, bool blinkOn);

// The pixel lines a BIOS cursor word covers in a 16-line cell; false when it shows none.
bool CursorLines(uint16_t shape, bool monochrome, int& first, int& last);

// Whether the frame's cursor is on the screen with a shape that shows.
bool CursorShows(const Frame& frame);

// One cell (0-based row and column) into `picture` (kPictureWidth x kPictureHeight, 0xRRGGBB);
// with cursorHere, the lines curFirst..curLast are the cursor's.
void DrawCellPixels(uint32_t* picture, int row, int col,
                    const std::array<uint16_t, kGlyphRows>& glyph, const CellColours& look,
                    bool cursorHere, int curFirst, int curLast);

}  // namespace tolv
