// Colour attributes: every colour is a (background, foreground) pair through MakeAttr, which also
// maps it for a monochrome screen. The palette entries are set once per start-up cycle.
#pragma once
#include <cstdint>

namespace tolv {

using TextAttr = uint8_t;

TextAttr MakeAttr(uint8_t background, uint8_t foreground);
// Every palette entry and the seat colours for the colour set in force (MonoPalette).
void SetupPalette();

inline uint8_t ScreenBackground = 0;  // a colour number, also the border colour
inline uint8_t StatsBackground = 7;   // a colour number
inline TextAttr AttrScreen = 0x0F;
inline TextAttr AttrPlayerBox = 0x0F;
inline TextAttr AttrTolvLabel = 0x0F;
inline TextAttr AttrExitText = 0x0F;
inline TextAttr AttrKeyBarKey = 0x1E;
inline TextAttr AttrKeyBarText = 0x17;
inline TextAttr AttrHelpFrame = 0x1E;
inline TextAttr AttrHelpText = 0x1F;
inline TextAttr AttrTopTenFrame = 0x7F;
inline TextAttr AttrTopTenText = 0x70;
inline TextAttr AttrTopTenHeading = 0x7E;
inline TextAttr AttrStatsFrame = 0x7F;
inline TextAttr AttrStatsText = 0x70;
inline TextAttr AttrQuestionFrame = 0x7E;
inline TextAttr AttrQuestionText = 0x70;
inline TextAttr AttrShadow = 0x08;
inline TextAttr AttrAnswerHot = 0x0F;
inline TextAttr AttrAnswer = 0x0E;
inline TextAttr AttrOtherAnswerHot = 0x7F;
inline TextAttr AttrOtherAnswer = 0x7E;

}  // namespace tolv
