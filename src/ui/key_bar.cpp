/*
 * Draws the legend on row 25 and fills the table that turns a click there into a key. SetKeyBar
 * clears both and runs a layout, which appends items from left to right through the shared
 * KeyBarCol; PollInput later looks up the clicked column in KeyBarHit. WaitInput redraws the row
 * only when the layout or the demo banner state differs from what is recorded here.
 */
#include "ui/key_bar.hpp"

#include <cctype>

#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "ui/mouse.hpp"
#include "ui/palette.hpp"

namespace tolv {

// Only its address matters: in CurrentKeyBar it marks a wiped row, and it differs from KeyBarNone
// although both are empty, so the next wait with another layout redraws.
void KeyBarCleared() {}

bool DemoAnswersWaits() {
  return Options.DemoMode && PlayerBoxes == 0;
}

void ClearKeyBar() {
  FillRect(KeyBarRow, 1, 1, 80, AttrScreen, ' ');
  KeyBarHit.fill(0);
  CurrentKeyBar = KeyBarCleared;
  KeyBarBanner = false;
}

// KeyBarCol is the first free column, so a gap of 1 leaves one blank and 0 joins the items. Code 0
// shows an item that gives no key when clicked.
void AddKeyBarItem(uint8_t gap, std::string_view key, std::string_view label, KeyCode code) {
  const std::string_view k = key.substr(0, 15), l = label.substr(0, 15);  // counted texts
  KeyBarCol = static_cast<uint8_t>(KeyBarCol + gap);
  const int last = KeyBarCol + static_cast<int>(k.size() + l.size()) - 1;
  // Layouts are meant to end by column 80; the click table must not be overrun when one doesn't.
  for (int c = KeyBarCol; c <= last && c <= 80; ++c) {
    if (c >= 1) KeyBarHit[c] = code;
  }
  WriteAt(KeyBarRow, KeyBarCol, AttrKeyBarKey, k);
  KeyBarCol = static_cast<uint8_t>(KeyBarCol + k.size());
  WriteAt(KeyBarRow, KeyBarCol, AttrKeyBarText, l);
  KeyBarCol = static_cast<uint8_t>(KeyBarCol + l.size());
}

void SetKeyBar(KeyBarLayout layout) {
  ClearKeyBar();
  // From 0, the first item's gap is its column: KeyBarHelp's 17 characters start at 32 and end at
  // 48.
  KeyBarCol = 0;
  if (DemoAnswersWaits()) {
    AddKeyBarItem(CentreCol(20), "", "(Demo Mode)", 0);
    AddKeyBarItem(1, "Esc", "-Exit", 27);
  } else {
    layout();
  }
  // Must follow ClearKeyBar, which resets both values. The layout is recorded even when the banner
  // was drawn in its place, and KeyBarBanner tells the two apart.
  CurrentKeyBar = layout;
  KeyBarBanner = DemoAnswersWaits();
}

// An odd remainder goes to the right: width 33 starts at column 24, with 23 columns free before it
// and 24 after.
uint8_t CentreCol(uint8_t width) {
  return width >= 80 ? 1 : static_cast<uint8_t>((80 - width) / 2 + 1);
}

uint8_t CentreRow(uint8_t height) {
  return height >= 25 ? 1 : static_cast<uint8_t>((25 - height) / 2 + 1);
}

char UpCaseIf(bool flag, char ch) {
  return flag ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
}

void KeyBarNone() {}

void KeyBarHelp() {
  AddKeyBarItem(CentreCol(17), EnterGlyph, "-Done with help", 13);
}

void KeyBarYesNo() {
  // Codes above 128 are extended keys as PollInput makes them, scan code plus 128: F1 is 59 + 128
  // = 187.
  AddKeyBarItem(CentreCol(33), "F1", "-Help", 187);
  AddKeyBarItem(1, "Y", "es", 'Y');
  AddKeyBarItem(1, "N", "o", 'N');
  AddKeyBarItem(1, ArrowsGlyph, "-Point", 0);
  AddKeyBarItem(1, EnterGlyph, "-Select", 0);
}

void KeyBarMessage() {
  AddKeyBarItem(CentreCol(15), "F1", "-Help", 187);
  AddKeyBarItem(1, EnterGlyph, "-Done", 13);
}

void KeyBarNames() {
  if (MousePresent) {
    AddKeyBarItem(CentreCol(67), "F1", "-Help", 187);
    AddKeyBarItem(1, "F2", "-Color", 188);
    AddKeyBarItem(1, "F3", "-Redo", 189);
    // A clickable alphabet that types into the name.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      // Only A has a gap, so the letters stand together and each is one column wide to click.
      AddKeyBarItem(letter == 'A' ? 1 : 0, std::string(1, letter), "",
                    static_cast<KeyCode>(letter));
    }
    AddKeyBarItem(1, EnterGlyph, "-Done", 13);
    AddKeyBarItem(1, "Esc", "-Exit", 27);
  } else {
    AddKeyBarItem(CentreCol(52), "F1", "-Help", 187);
    AddKeyBarItem(1, "F2", "-Color", 188);
    AddKeyBarItem(1, "F3", "-Redo", 189);
    AddKeyBarItem(1, EnterGlyph, "-Done", 0);
    AddKeyBarItem(1, "Esc", "-Exit", 27);
  }
}

void KeyBarAnyKey() {
  AddKeyBarItem(CentreCol(15), "AnyKey", "-Continue", 0);
}

void KeyBarCommands() {
  AddKeyBarItem(CentreCol(74), "F1", "-Help", 187);
  AddKeyBarItem(1, EnterGlyph, "-Continue", 13);
  // The capital shows that the option is on; a click gives the capital letter either way.
  AddKeyBarItem(1, std::string(1, UpCaseIf(Options.SoundsOn, 's')), "ound", 'S');
  AddKeyBarItem(1, std::string(1, UpCaseIf(Options.FastMode, 'f')), "ast", 'F');
  AddKeyBarItem(1, "T", "opTen", 'T');
  AddKeyBarItem(1, "I", "nfo", 'I');
  AddKeyBarItem(1, "W", "in/Loss", 'W');
  AddKeyBarItem(1, "A", "llScores", 'A');
  AddKeyBarItem(1, std::string(1, UpCaseIf(Options.RoundPrompts, 'r')), "", 'R');
  AddKeyBarItem(1, std::string(1, UpCaseIf(Options.NextPlayerPrompts, 'n')), "", 'N');
  AddKeyBarItem(1, "Esc", "-Exit", 27);
}

}  // namespace tolv
