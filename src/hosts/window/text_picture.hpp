// The text screen as pixels: 80 x 25 cells of 9 x 16 from the console font's glyphs, the 16 PC
// colours, the border, blink, the cursor and the mouse driver's pointer. Free of any window
// system, so every host that draws pixels shows the same picture.
#pragma once
#include <cstdint>

#include "hosts/window/cp437_glyphs.hpp"
#include "hosts/window/window_host.hpp"
#include "platform/host.hpp"

namespace tolv {

// The pixel lines a BIOS cursor word covers in a 16-line cell; false when it shows none.
bool CursorLines(uint16_t shape, bool monochrome, int& first, int& last);

// Whether the frame's cursor is on the screen with a shape that shows.
bool CursorShows(const Frame& frame);

// Draws `cells` (80 x 25 pairs) with the frame's cursor, border and pointer into `picture`
// (kPictureWidth x kPictureHeight, 0xRRGGBB). blinkOn: blinking characters show; cursorOn: the
// cursor's phase.
void DrawTextPicture(const uint8_t* cells, const Frame& frame, const Cp437Glyphs& glyphs,
                     bool blinkOn, bool cursorOn, uint32_t* picture);

}  // namespace tolv
