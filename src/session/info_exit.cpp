#include "session/info_exit.hpp"

#include <string>

#include "platform/console.hpp"
#include "platform/pc.hpp"
#include "rules/state.hpp"
#include "session/top_ten.hpp"
#include "session/top_ten_file.hpp"
#include "ui/boxes.hpp"
#include "ui/help.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/mouse.hpp"
#include "ui/palette.hpp"

namespace tolv {

namespace {

constexpr uint8_t kInfoCol = 19, kInfoCols = 44;
constexpr uint16_t kNoCursor = 0x2000;
constexpr const char* kSavingText = "Saving the top ten: waiting for another game to save it...";

// While another game holds the file's lock, the key bar's row says why the program has not
// ended yet (the exit screen itself is only shown at the end).
void ShowLockWait(bool waiting) {
  FillRect(25, 1, 1, 80, AttrExitText, ' ');
  if (waiting) WriteCentred(25, 1, 80, AttrExitText, kSavingText);
  PresentScreen();
}

}  // namespace

void SaveTopTenIfNeeded() {
  if (!TopTenChanged || !Options.TopTenFile || Options.DemoMode) return;
  // Said on stderr should a second Ctrl-C end the program before the save is done.
  SetForcedExitNote("tolv: left at once during the save: the top ten was not saved");
  TopTenLockWait = ShowLockWait;
  struct Done {
    ~Done() {  // also when a failed save leaves the program
      TopTenLockWait = nullptr;
      SetForcedExitNote("");
    }
  } done;
  SaveTopTen();
}

void StartSession() {
  KeyboardFlags = GetKeyboardFlags();
  ThePc().onQuitRequest = [](int code) { ExitScreen(code); };
}

uint8_t ProgramInfoHeight() {
  int products = 0;
  for (const std::string& p : CreditTexts.Products) products += p.empty() ? 0 : 1;
  return static_cast<uint8_t>(13 + products + (products > 0 ? 2 : 0));
}

void ShowProgramInfo() {
  const uint8_t h = ProgramInfoHeight();
  const uint8_t top = CentreRow(h);
  PushScreen(top, kInfoCol, h + 1, kInfoCols + 1);
  DrawBox(top, kInfoCol, h, kInfoCols, 5, MakeAttr(7, 15), MakeAttr(7, 0), AttrShadow,
          MakeAttr(7, 0), "Program Info");
  const TextAttr blue = MakeAttr(7, 1), black = MakeAttr(7, 0);
  const auto line = [&](int k, TextAttr attr, const std::string& text) {
    WriteCentred(static_cast<uint8_t>(top + k), 21, 60, attr, text);
  };
  line(1, blue, CreditTexts.ProductName + " " + CreditTexts.Version + " was written and");
  line(2, blue, CreditTexts.Credit1);
  line(3, blue, CreditTexts.Credit2);
  line(5, blue, "Questions, comments, complaints,");
  line(6, blue, "suggestions and donations are all");
  line(7, blue, "appreciated, and should be addressed to:");
  line(9, black, CreditTexts.Author);
  line(10, black, CreditTexts.Address1);
  line(11, black, CreditTexts.Address2);
  // Empty product entries are skipped, so the lines shown follow each other inside the box.
  int k = 13;
  for (const std::string& p : CreditTexts.Products) {
    if (p.empty()) continue;
    if (k == 13) line(k, blue, "Also by the author:");
    line(++k, blue, p);
  }
  do {
    LastKey = 0;  // in demo mode a key left from the last pass would answer every wait at once
    WaitInput(HelpProgramInfo, KeyBarMessage, false,
              std::string{static_cast<char>(key::Esc), static_cast<char>(key::F1)});
    if (MouseButtons == 1 && MouseInRect(top, kInfoCol, h, kInfoCols)) LastKey = key::Enter;
  } while (LastKey != key::Enter);
  PopScreen();
  LastKey = 0;
}

void ExitScreen(int code) {
  SelectPage(0);  // a quit request may come while an effect draws on another page
  SetBorder(0);
  FillRect(1, 1, 25, 80, AttrExitText, ' ');
  RestoreRect(1, 6, kLogoRows, kLogoCols, SavedLogo);
  const auto line = [](uint8_t row, const std::string& text) {
    WriteCentred(row, 1, 80, AttrExitText, text);
  };
  line(9, "Thanks you for playing " + CreditTexts.ProductName + "!");
  line(11, "Feel free to give our BBS a call to find out more about us.");
  line(12, CreditTexts.Bulletin);
  line(14, "The author welcomes any comments, questions , or complaints:");
  line(15, CreditTexts.Author + " / " + CreditTexts.Address1 + " / " + CreditTexts.Address2);
  line(17, "Donations ($5 sugg) appreciated, but by no means required.");
  line(18, "A diskette containing all of my games is sent to donators.");
  line(20, "Please share a copy of this game with friends!");
  ConsoleGotoXY(1, 24);
  SaveTopTenIfNeeded();
  SetCursorShape(ScreenInfo.CursorInitial);
  SetCursorHidden(0);
  SetKeyboardFlags(KeyboardFlags);
  ExitProgram(code);
}

void QuickHide() {
  PushScreen(1, 1, 25, 80);
  SetBorder(0);
  ConsoleColours(7, 0);
  ConsoleClear();
  SetCursorShape(ScreenInfo.CursorInitial);
  const std::string dir = GetCurrentDir();
  ConsoleGotoXY(1, 2);
  std::string typed;
  do {
    ConsoleWrite(dir + ">");
    // Only printed back: what is typed here is never run or opened.
    typed = Cut(ConsoleReadLine(), 80);
    ConsoleWrite("Bad command or file name\n\n");
  } while (typed != "OK" && typed != "ok");
  SetBorder(ScreenBackground);
  PopScreen();
  SetCursorShape(kNoCursor);
  LastKey = 0;
}

}  // namespace tolv
