/*
 * Works out how a text cell looks and paints it into the picture. LookOf turns the attribute into
 * colours, CursorLines turns the cursor word into pixel lines, and DrawCellPixels combines both
 * with the glyph. No state is kept between calls.
 */
#include "hosts/window/text_picture.hpp"

#include <algorithm>

namespace tolv {

CellColours LookOf(uint8_t attr, bool monochrome, bool blinkOn) {
  CellColours look{};
  const bool blinks = attr & 0x80;
  if (!monochrome) {
    look.fg = kPcColours[attr & 0x0F];
    // Bit 7 is blink, which leaves three bits for the background: 1Fh is colour 15 on colour 1.
    look.bg = kPcColours[(attr >> 4) & 0x07];
  } else {
    // The monochrome adapter: black, normal and bright only; 70h is inverse, x1h underlined.
    constexpr uint32_t kNormal = 0xAAAAAA, kBright = 0xFFFFFF, kBlack = 0x000000;
    const int fore = attr & 0x07, back = (attr >> 4) & 0x07;
    const bool bright = attr & 0x08;
    if (back == 7 && fore == 0) {
      look.fg = kBlack;
      look.bg = kNormal;
    } else if (fore == 0) {
      // Foreground 0 on any other background is invisible, black on black.
      look.fg = look.bg = kBlack;
    } else {
      look.fg = bright ? kBright : kNormal;
      look.bg = kBlack;
      look.underline = fore == 1;
    }
  }
  look.hidden = blinks && !blinkOn;
  return look;
}

bool CursorLines(uint16_t shape, bool monochrome, int& first, int& last) {
  if (shape & 0x2000) return false;
  int start = (shape >> 8) & 0x1F;
  int end = shape & 0x1F;
  if (monochrome) {
    // Shapes of the 14-line monochrome cell.
    start = start * kCellHeight / 14;
    end = end * kCellHeight / 14;
  } else if (start < 8 && end < 8) {
    // Shapes of the 8-line colour cell, stretched as the VGA's cursor emulation does: the
    // underline 0607h becomes lines 13-14, the half block 0407h lines 8-14.
    const int newEnd = end * 2;
    // A two-line cursor stays two lines thick: 0607h gives 13 and 14, where doubling the start
    // would give 12.
    start = (start == end - 1) ? newEnd - 1 : start * 2;
    end = newEnd;
  }
  if (start > end || start >= kCellHeight) return false;
  first = start;
  last = std::min(end, kCellHeight - 1);
  return true;
}

bool CursorShows(const Frame& frame) {
  // Only the answer counts here; the lines are dropped.
  int a = 0, b = 0;
  return frame.cursorVisible && frame.cursorRow >= 1 && frame.cursorRow <= 25 &&
         frame.cursorCol >= 1 && frame.cursorCol <= 80 &&
         CursorLines(frame.cursorShape, frame.monochrome, a, b);
}

void DrawCellPixels(uint32_t* picture, int row, int col,
                    const std::array<uint16_t, kGlyphRows>& glyph, const CellColours& look,
                    bool cursorHere, int curFirst, int curLast) {
  for (int y = 0; y < kCellHeight; ++y) {
    uint16_t bits = look.hidden ? 0 : glyph[y];
    if (look.underline && !look.hidden && y == kCellHeight - 2) bits = 0x1FF;
    // Comes last, so the cursor shows over a blinked-out character too.
    if (cursorHere && y >= curFirst && y <= curLast) bits = 0x1FF;
    uint32_t* out =
        &picture[(kTextTop + row * kCellHeight + y) * kPictureWidth + kTextLeft + col * kCellWidth];
    for (int x = 0; x < kCellWidth; ++x) out[x] = (bits >> x) & 1 ? look.fg : look.bg;
  }
}

}  // namespace tolv
