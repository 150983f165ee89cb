#include "ui/input.hpp"

#include <climits>

#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "ui/mouse.hpp"
#include "ui/screen_saver.hpp"

namespace tolv {

namespace {

constexpr int kDemoAnswerMs = 1000, kDemoSliceMs = 20;

// Demo mode answers a wait with Enter after a second (at once in fast mode), unless a key or a
// left click comes first: the banner's Esc item and the command keys must reach the game.
void AnswerDemoWait(bool showCursor) {
  const int slices = Options.FastMode ? 1 : kDemoAnswerMs / kDemoSliceMs;
  for (int i = 0; i < slices; ++i) {
    Delay(Options.FastMode ? 0 : kDemoSliceMs);
    PollInput(showCursor, "");
    if (LastKey != 0 || MouseButtons == 1) return;
  }
  LastKey = key::Enter;
}

// The changes of the clock's seconds a wait that goes on until input only counts, the saver
// starting at the last of them; with the count off, or in demo mode, it only counts them.
int CountedSeconds(bool untilInput) {
  if (!untilInput) return 0;  // a single pass: the caller acts between polls
  if (IdleLimit >= 999 || Options.DemoMode) return INT_MAX;
  return IdleLimit > IdleSeconds ? IdleLimit - IdleSeconds : 0;
}

// PollInput; untilInput: it, or its caller, polls again until a key or a click comes.
void Poll(bool showCursor, const std::string& keys, bool untilInput);

}  // namespace

void WaitInput(const HelpTopic& topic, KeyBarLayout layout, bool showCursor,
               const std::string& keys) {
  const std::string k = Cut(keys, 80);
  if (layout != CurrentKeyBar || KeyBarBanner != DemoAnswersWaits()) SetKeyBar(layout);
  if (MousePresent && MouseCursorOn) ShowMouse();
  do {
    if (DemoAnswersWaits()) {
      // A key typed meanwhile is read; one left in LastKey answers at once.
      if (KeyPressed()) PollInput(showCursor, "");
      if (LastKey == 0) AnswerDemoWait(showCursor);
      if (LastKey == key::Esc && DemoEscAction) {
        DemoEscAction();
        LastKey = 0;
      }
    } else {
      // Empty keys make single passes, but this loop goes on until input all the same.
      Poll(showCursor, k, !k.empty() || !Current().IsComputer);
    }
    if (LastKey == key::F1 && !topic.Title.empty()) {
      ShowHelp(topic);
      // The click that closed the page must not count here.
      if (MousePresent) {
        do {
          ReadMouse(MouseButtons, MouseCol, MouseRow);
        } while (MouseButtons > 0);
      }
    }
  } while (LastKey == 0 && MouseButtons <= 0 && !Current().IsComputer);
  if (MousePresent && MouseCursorOn) HideMouse();
}

void PollInput(bool showCursor, const std::string& keys) {
  Poll(showCursor, keys, !keys.empty());
}

namespace {

void Poll(bool showCursor, const std::string& keys, bool untilInput) {
  // One click is seen once: wait for the last one to be released.
  if (MousePresent) {
    while (MouseButtons > 0) ReadMouse(MouseButtons, MouseCol, MouseRow);
  }
  LastKey = 0;
  SetCursorHidden(showCursor ? 0 : 0x2000);
  QuietSeconds quiet;
  do {
    quiet.set(CountedSeconds(untilInput));
    if (KeyPressed()) {
      IdleSeconds = 0;
      const uint8_t c = ReadKey();
      LastKey = c;
      if (c == 0 && KeyPressed()) LastKey = static_cast<KeyCode>(ReadKey() + 128);
    } else {
      uint16_t hour, minute, second, hundredths;
      GetTime(hour, minute, second, hundredths);
      if (IdleLimit < 999 && second != LastSecond) {
        ++IdleSeconds;
        LastSecond = second;
      }
      if (IdleLimit < 999 && IdleSeconds >= IdleLimit && !Options.DemoMode) ScreenSaver();
      quiet.set(CountedSeconds(untilInput));
    }
    if (LastKey == 0 && MousePresent) {
      ReadMouse(MouseButtons, MouseCol, MouseRow);
      if (MouseButtons == 1) {
        if (MouseInRect(KeyBarRow, 1, 1, 80) && MouseCol >= 1 && MouseCol <= 80) {
          LastKey = KeyBarHit[MouseCol];
        }
        IdleSeconds = 0;
      }
    }
  } while (LastKey == 0 && MouseButtons <= 0 && !keys.empty());
}

}  // namespace

}  // namespace tolv
