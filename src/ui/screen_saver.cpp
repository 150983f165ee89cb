#include "ui/screen_saver.hpp"

#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "ui/boxes.hpp"
#include "ui/input.hpp"
#include "ui/mouse.hpp"
#include "ui/palette.hpp"

namespace tolv {

void ScreenSaver() {
  const bool pointer = MousePresent && MouseCursorOn;
  if (pointer) HideMouse();
  PushScreen(1, 1, 25, 80);
  SetBorder(0);
  SetCursorHidden(0x2000);
  const std::string& name = CreditTexts.ProductName;
  const std::string line = name + " screen save mode.  Press any key to return";
  bool stop = false;
  uint16_t lastSeen = 0xFFFF;  // nothing seen yet: the first count may pass at once
  QuietSeconds quiet;
  while (!KeyPressed() && !stop) {
    FillRect(1, 1, 25, 80, MakeAttr(0, 7), ' ');
    const uint8_t row = static_cast<uint8_t>(RandomBelow(25) + 1);
    const int span = 37 - static_cast<int>(name.size());
    const uint8_t col =
        static_cast<uint8_t>(RandomBelow(static_cast<uint16_t>(span > 1 ? span : 1)) + 1);
    WriteAt(row, col, MakeAttr(0, 7), line);
    // The line moves after five changes of the clock's seconds.
    for (int i = 1; i <= 5; ++i) {
      if (stop || KeyPressed()) break;  // the remaining counts pass at once
      // Until the line moves, at the fifth change, the changes are only counted.
      quiet.set(lastSeen == 0xFFFF ? 0 : 6 - i);
      uint16_t hour, minute, second, hundredths;
      for (;;) {
        GetTime(hour, minute, second, hundredths);
        if (MousePresent) {
          ReadMouse(MouseButtons, MouseCol, MouseRow);
          if (MouseButtons > 0) stop = true;
        }
        if (second != lastSeen || stop || KeyPressed()) break;
      }
      lastSeen = second;
    }
  }
  quiet.set(0);                    // what follows waits for a release, not for seconds
  while (KeyPressed()) ReadKey();  // the key that ended the saver does nothing else
  IdleSeconds = 0;
  SetBorder(ScreenBackground);
  PopScreen();
  LastKey = 0;
  if (MousePresent) {
    do {
      ReadMouse(MouseButtons, MouseCol, MouseRow);
    } while (MouseButtons > 0);
  }
  if (pointer) ShowMouse();
}

}  // namespace tolv
