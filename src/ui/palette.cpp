/*
 * Turns colour pairs into text attribute bytes and fills the global palette with them. MakeAttr
 * reads Options.MonoPalette on each call, so that option must be settled before SetupPalette runs;
 * changing it later leaves the stored entries as they were.
 */
#include "ui/palette.hpp"

#include "rules/state.hpp"

namespace tolv {

TextAttr MakeAttr(uint8_t background, uint8_t foreground) {
  if (!Options.MonoPalette) {
    unsigned bg = background, fg = foreground;
    // Blink is bit 7, reached by adding 8 to the background: foreground 30 on background 1 becomes
    // 14 on 9, or 14 + 16 * 9 = 0x9E.
    if (fg > 15) {  // 16..31 are the blinking forms
      fg -= 16;
      bg += 8;
    }
    return static_cast<TextAttr>((fg + 16 * bg) & 0xFF);
  }
  // A monochrome screen keeps only light background (inverse), bright and blink.
  const bool inverse = background == 3 || background == 7;
  if (inverse) return foreground < 16 ? 0x70 : 0xF0;
  if (foreground < 8) return 0x07;
  if (foreground < 16) return 0x0F;
  if (foreground < 24) return 0x87;
  return 0x8F;
}

void SetupPalette() {
  // Both background numbers come first because the entries below are built from them.
  ScreenBackground = 0;
  StatsBackground = 7;
  AttrScreen = MakeAttr(ScreenBackground, 15);
  AttrPlayerBox = MakeAttr(ScreenBackground, 15);
  AttrExitText = MakeAttr(0, 15);
  AttrStatsFrame = MakeAttr(StatsBackground, 15);
  AttrStatsText = MakeAttr(StatsBackground, 0);
  AttrTopTenFrame = MakeAttr(7, 15);
  AttrTopTenText = MakeAttr(7, 0);
  AttrTopTenHeading = MakeAttr(7, 14);
  AttrAnswerHot = MakeAttr(0, 15);
  AttrAnswer = MakeAttr(0, 14);
  AttrOtherAnswerHot = MakeAttr(7, 15);
  AttrOtherAnswer = MakeAttr(7, 14);
  AttrQuestionFrame = MakeAttr(7, 14);
  AttrQuestionText = MakeAttr(7, 0);
  AttrHelpFrame = MakeAttr(1, 14);
  AttrHelpText = MakeAttr(1, 15);
  AttrTolvLabel = MakeAttr(0, 15);
  if (Options.MonoPalette) {
    // Foreground 7 gives the plain 0x07 here; the colour set's 8 would map to bright 0x0F.
    AttrShadow = MakeAttr(0, 7);
    // Seats share one colour, as MakeAttr would reduce the different bright ones to the same 0x0F
    // on black.
    for (int seat = 1; seat <= 7; ++seat) Seat(seat).Colour = 14;
    AttrKeyBarText = MakeAttr(7, 0);
    AttrKeyBarKey = MakeAttr(7, 0);
  } else {
    // Seats count from 1, so entry 0 is only a filler.
    static constexpr uint8_t kSeatColours[8] = {0, 9, 12, 11, 13, 14, 10, 15};
    AttrShadow = MakeAttr(0, 8);
    for (int seat = 1; seat <= 7; ++seat) Seat(seat).Colour = kSeatColours[seat];
    AttrKeyBarText = MakeAttr(1, 7);
    AttrKeyBarKey = MakeAttr(1, 14);
  }
}

}  // namespace tolv
