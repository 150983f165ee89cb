/*
 * Draws framed boxes on the 80 by 25 text screen and asks yes/no questions in them. Covered areas
 * are kept on one fixed stack shared by all callers, so they come back in the reverse order of
 * saving. DrawBox does the framing for both PromptBox and AskYesNo; the question saves and
 * restores what it covers, while a prompt leaves that to its caller. Number text, tones,
 * possessives and the border colour are separate helpers.
 */
#include "ui/boxes.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "ui/help.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/mouse.hpp"
#include "ui/palette.hpp"

namespace tolv {

namespace {

// A saved rectangle and its place. Every entry has room for a full screen, so saving never
// allocates.
struct SavedArea {
  uint8_t Row = 0, Col = 0, Rows = 0, Cols = 0;
  std::array<CellBuffer, kFullScreenBytes> Cells{};
};
constexpr int kStackEntries = 7;
// Allocated once; entry d (1..7) is ScreenStack[d - 1].
std::array<SavedArea, kStackEntries> ScreenStack;
// Entries in use, and so also the index of the next free one.
uint8_t StackDepth = 0;

// Corners (top-left, top-right, bottom-left, bottom-right), edges (top, bottom, left, right),
// then the junctions, which boxes don't use.
constexpr uint8_t BoxStyle[8][13] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3, 0xB4, 0xC3, 0xC1, 0xC2, 0xC5},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA, 0xB9, 0xCC, 0xCA, 0xCB, 0xCE},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xCD, 0xB3, 0xB3, 0xB5, 0xC6, 0xCF, 0xD1, 0xD8},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xC4, 0xBA, 0xBA, 0xB6, 0xC7, 0xD0, 0xD2, 0xD7},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDF, 0xDC, 0xDB, 0xDB, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xDC, 0xDC, 0xDF, 0xDF, 0xDC, 0xDF, 0xDB, 0xDB, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0x20, 0x20, 0x20, 0x20, 0x20},
};

std::string Glyph(uint8_t ch) {
  return std::string(1, static_cast<char>(ch));
}

}  // namespace

// With all seven entries taken the push is dropped silently, so pushes and pops pair up only while
// the nesting stays within seven.
void PushScreen(uint8_t row, uint8_t col, uint8_t rows, uint8_t cols) {
  if (StackDepth >= kStackEntries) return;
  SavedArea& area = ScreenStack[StackDepth++];
  SaveRect(row, col, rows, cols, area.Cells.data());
  area.Row = row;
  area.Col = col;
  area.Rows = rows;
  area.Cols = cols;
}

// Puts the latest saved rectangle back where it came from; does nothing on an empty stack.
void PopScreen() {
  if (StackDepth == 0) return;
  const SavedArea& area = ScreenStack[--StackDepth];
  RestoreRect(area.Row, area.Col, area.Rows, area.Cols, area.Cells.data());
}

uint8_t ScreenStackDepth() {
  return StackDepth;
}
// Forgets the saved areas without restoring them: the screen stays as it is.
void ClearScreenStack() {
  StackDepth = 0;
}

// rows and cols include the frame but not the shadow, which takes one more row and column. Both
// must be at least 2, as the inner sizes subtract 2 and would wrap round in a byte.
void DrawBox(uint8_t top, uint8_t left, uint8_t rows, uint8_t cols, uint8_t style,
             int16_t frameAttr, int16_t fillAttr, int16_t shadowAttr, int16_t titleAttr,
             const std::string& title) {
  // The mask keeps the index inside the table: style 9 draws as style 1.
  const uint8_t* s = BoxStyle[style & 7];
  const auto at = [](int v) { return static_cast<uint8_t>(v); };
  // The shadow is the box moved one cell down and right: 4 rows by 20 columns at row 5, column 10
  // shade row 9 from column 11 to 30, and column 30 from row 6 to 9.
  if (shadowAttr != 255) {
    PaintRect(at(top + rows), at(left + 1), 1, cols, shadowAttr);
    PaintRect(at(top + 1), at(left + cols), rows, 1, shadowAttr);
  }
  WriteAt(top, left, frameAttr, Glyph(s[0]));
  WriteAt(top, at(left + cols - 1), frameAttr, Glyph(s[1]));
  WriteAt(at(top + rows - 1), left, frameAttr, Glyph(s[2]));
  WriteAt(at(top + rows - 1), at(left + cols - 1), frameAttr, Glyph(s[3]));
  FillRect(top, at(left + 1), 1, at(cols - 2), frameAttr, s[4]);
  FillRect(at(top + rows - 1), at(left + 1), 1, at(cols - 2), frameAttr, s[5]);
  FillRect(at(top + 1), left, at(rows - 2), 1, frameAttr, s[6]);
  FillRect(at(top + 1), at(left + cols - 1), at(rows - 2), 1, frameAttr, s[6]);
  if (fillAttr != 255)
    FillRect(at(top + 1), at(left + 1), at(rows - 2), at(cols - 2), fillAttr, ' ');
  // Written last, since it replaces part of the top edge.
  if (!title.empty()) WriteAt(top, at(left + 2), titleAttr, " " + Cut(title, 70) + " ");
}

// A three-row box around one line of text, moved left or up where it would leave the screen;
// column 255 centres it. What it covers is not saved here.
void PromptBox(uint8_t row, uint8_t col, uint8_t colour, const std::string& text,
               const std::string& title) {
  const std::string t = Cut(text, 76);
  const int len = static_cast<int>(t.size());
  int c = col, r = row;
  if (c == 255) c = CentreCol(static_cast<uint8_t>(len + 5));  // the width counts the shadow
  // The frame is len + 4 wide, so the longest text, 76 characters, starts at column 1 and fills
  // the row.
  if (c + 3 + len > 80) c = 80 - (len + 3);                    // end at column 80
  if (r + 2 > 25) r = 23;
  const TextAttr text_attr = MakeAttr(colour, 15);
  DrawBox(static_cast<uint8_t>(r), static_cast<uint8_t>(c), 3, static_cast<uint8_t>(len + 4), 5,
          MakeAttr(colour, static_cast<uint8_t>(colour + 8)), text_attr, AttrShadow, text_attr,
          title);
  WriteAt(static_cast<uint8_t>(r + 1), static_cast<uint8_t>(c + 2), text_attr, t);
}

namespace {

// The chosen answer stands as a black bar; the other stays on the box's grey.
void ShowYesNoChoice(uint8_t row, int y, bool answer) {
  const auto col = [](int v) { return static_cast<uint8_t>(v); };
  const TextAttr yesHot = answer ? AttrAnswerHot : AttrOtherAnswerHot;
  const TextAttr yesRest = answer ? AttrAnswer : AttrOtherAnswer;
  const TextAttr noHot = answer ? AttrOtherAnswerHot : AttrAnswerHot;
  const TextAttr noRest = answer ? AttrOtherAnswer : AttrAnswer;
  // With y = 40 the Yes bar covers columns 38 to 42 and the No bar 43 to 46, each word with a
  // blank on either side.
  PaintRect(row, col(y - 2), 1, 2, yesHot);
  PaintRect(row, col(y), 1, 3, yesRest);
  PaintRect(row, col(y + 3), 1, 2, noHot);
  PaintRect(row, col(y + 5), 1, 2, noRest);
}

}  // namespace

// Waits until a letter, a click or Enter settles the question; the arrows only move the bar.
// answer follows the bar throughout, so Enter takes whatever it shows, at first the default.
void AskYesNo(uint8_t row, uint8_t col, const std::string& question, bool defaultAnswer,
              bool& answer) {
  const std::string q = Cut(question, 60);
  const int len = static_cast<int>(q.size());
  if (col == Centred) col = CentreCol(static_cast<uint8_t>(len + 4));
  // One row and one column more than the box, so that its shadow is restored too.
  PushScreen(row, col, 5, static_cast<uint8_t>(len + 5));
  const int y = col + len / 2;  // the "e" of Yes
  const uint8_t answerRow = static_cast<uint8_t>(row + 2);
  answer = defaultAnswer;
  DrawBox(row, col, 4, static_cast<uint8_t>(len + 4), 5, AttrQuestionFrame, AttrQuestionText,
          AttrShadow, 255, "");
  WriteAt(static_cast<uint8_t>(row + 1), static_cast<uint8_t>(col + 2), AttrQuestionText, q);
  WriteAt(answerRow, static_cast<uint8_t>(y - 1), AttrQuestionText, "Yes  No");
  ShowYesNoChoice(answerRow, y, answer);
  static const std::string keys = std::string("YNyn") + static_cast<char>(key::Enter) +
                                  static_cast<char>(key::Left) + static_cast<char>(key::Right);
  const auto isLetter = [] {
    return LastKey == 'Y' || LastKey == 'y' || LastKey == 'N' || LastKey == 'n';
  };
  do {
    // In demo mode a wait returns a pending key at once; a key from before the question (the
    // command that opened it) or one the question ignores would then answer every wait forever.
    LastKey = 0;
    WaitInput(HelpYesNo, KeyBarYesNo, false, keys);
    if (MouseButtons == 1) {
      // The click areas are the same columns as the bars. A click becomes a letter, so it ends the
      // loop as a typed one does.
      if (MouseInRect(answerRow, static_cast<uint8_t>(y - 2), 1, 5)) LastKey = 'Y';
      if (MouseInRect(answerRow, static_cast<uint8_t>(y + 3), 1, 4)) LastKey = 'N';
    }
    if (LastKey == key::Left || LastKey == '4' || LastKey == 'Y' || LastKey == 'y') answer = true;
    if (LastKey == key::Right || LastKey == '6' || LastKey == 'N' || LastKey == 'n') answer = false;
    ShowYesNoChoice(answerRow, y, answer);
  } while (!isLetter() && LastKey != key::Enter);
  ShowYesNoChoice(answerRow, y, answer);
  if (LastKey != key::Enter) Delay(100);  // let the choice by letter or click be seen
  PopScreen();
  // The key that answered must not reach the caller as a command.
  LastKey = 0;
}

// Pads on the left to width, one wider with extra, but never beyond 6, the length of "-32768". 42
// with width 4 and extra gives three blanks and "42"; a number too long for its width is not cut.
std::string IntToText(int16_t value, uint8_t width, bool extra) {
  if (extra) ++width;
  std::string s = std::to_string(value);
  const size_t padded = std::min<size_t>(width, 6);
  if (s.size() < padded) s.insert(0, padded - s.size(), ' ');
  return s;
}

// Holds the program for the tone's length; with sounds off it returns at once, without the delay.
void Tone(uint16_t hz, uint16_t ms) {
  if (!Options.SoundsOn) return;
  SpeakerOn(hz);
  Delay(ms);
  SpeakerOff();
}

std::string Possessive(int seat) {
  return Possessive(Seat(seat).Name);
}

std::string Possessive(const std::string& name) {
  // toupper is undefined for negative values, which a plain char above 127 may have, hence the
  // cast.
  const bool endsInS =
      !name.empty() && std::toupper(static_cast<unsigned char>(name.back())) == 'S';
  // The cut counts the ending too: an 11-letter name not ending in S keeps the apostrophe but
  // loses the s.
  return Cut(name + (endsInS ? "'" : "'s"), 12);
}

// Goes through the video BIOS, interrupt 10h function 0Bh with BH 0, which sets the border colour;
// the mono palette leaves the border alone.
void SetBorder(uint8_t colour) {
  if (Options.MonoPalette) return;
  Registers r;
  r.setAh(0x0B);
  r.setBh(0x00);
  r.setBl(colour);
  CallInterrupt(0x10, r);
}

}  // namespace tolv
