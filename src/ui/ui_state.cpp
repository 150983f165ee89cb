/*
 * Puts the UI's shared globals back to fixed start values, without calling the mouse driver or
 * redrawing. The attributes are written as plain bytes for the colour set, whatever
 * Options.MonoPalette says, so a monochrome screen needs SetupPalette afterwards.
 */
#include "ui/ui_state.hpp"

#include "ui/boxes.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/mouse.hpp"
#include "ui/palette.hpp"

namespace tolv {

void ResetUiState() {
  ScreenBackground = 0;
  StatsBackground = 7;
  AttrScreen = 0x0F;
  AttrPlayerBox = 0x0F;
  AttrTolvLabel = 0x0F;
  AttrExitText = 0x0F;
  // Same byte as MakeAttr(1, 14) in colour: 14 + 16 * 1.
  AttrKeyBarKey = 0x1E;
  AttrKeyBarText = 0x17;
  AttrHelpFrame = 0x1E;
  AttrHelpText = 0x1F;
  AttrTopTenFrame = 0x7F;
  AttrTopTenText = 0x70;
  AttrTopTenHeading = 0x7E;
  AttrStatsFrame = 0x7F;
  AttrStatsText = 0x70;
  AttrQuestionFrame = 0x7E;
  AttrQuestionText = 0x70;
  AttrShadow = 0x08;
  AttrAnswerHot = 0x0F;
  AttrAnswer = 0x0E;
  AttrOtherAnswerHot = 0x7F;
  AttrOtherAnswer = 0x7E;

  KeyBarCol = 0;
  KeyBarHit.fill(0);
  CurrentKeyBar = KeyBarCleared;
  KeyBarBanner = false;
  PlayerBoxes = 0;

  LastKey = 0;
  DemoEscAction = nullptr;
  IdleSeconds = 0;
  IdleLimit = 300;
  LastSecond = 0;

  // With this false, KeyBarPressed returns without calling the driver until InitMouse detects one
  // again.
  MousePresent = false;
  MouseCursorOn = false;
  MouseButtons = 0;
  MouseRow = 1;
  MouseCol = 1;

  ClearScreenStack();
}

}  // namespace tolv
