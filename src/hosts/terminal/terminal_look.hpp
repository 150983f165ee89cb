// How a PC cell looks on a terminal: its colours, or the attributes a terminal without colours
// uses instead. Pure, so the choices can be tested without a terminal.
#pragma once
#include <cstdint>

namespace tolv {

// What the terminal can show, best first.
enum class ColourMode { Direct, Palette256, Sixteen, Eight, Mono };

struct CellLook {
  uint8_t fg = 7, bg = 0;  // PC colours (bg may be 8..15 only for the border)
  bool bold = false;       // bright foreground on an 8-colour terminal, or intensity without colour
  bool underline = false;
  bool reverse = false;  // without colours only
  bool blank = false;    // nothing of the character shows
};

// The look of an attribute byte. mdaAdapter: the PC has the monochrome adapter, so the byte
// means normal, bright, underlined, reverse or invisible. blinkOff: the blink phase in which
// blinking characters are hidden.
CellLook LookOf(uint8_t attr, bool mdaAdapter, ColourMode mode, bool blinkOff);

// A PC colour as the terminal's colour number: an ANSI index (8 or 16 colours), the nearest
// entry of the 256-colour cube and grey ramp, or 0xRRGGBB for direct colour.
int TerminalColour(int pc, ColourMode mode);

// A glyph for a terminal without Unicode: a line-drawing character of the terminal's alternate
// set (its VT100 name), or else an ASCII look-alike.
struct Fallback {
  char acs;  // 0: none
  char ascii;
};
Fallback FallbackGlyph(uint8_t ch);

// The colour mode for a terminal with `colours` colours (its description's count), rgb when
// the description says it takes 24-bit colours (RGB or Tc), hasSetColour when it can set
// them at all; colorTerm and noColor are those variables of the environment (or nullptr).
ColourMode ChooseColourMode(int colours, bool rgb, bool hasSetColour, const char* colorTerm,
                            const char* noColor);

// The PC's 16 colours as 0xRRGGBB.
constexpr uint32_t kPcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace tolv
