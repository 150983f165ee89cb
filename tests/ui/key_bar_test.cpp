/*
 * Draws the key bar in its layouts and reads back three things: the characters on row 25, the
 * attribute of each cell, and KeyBarHit, which turns a clicked column into a key code. The layout
 * tests call SetKeyBar directly, while the wait and click tests queue input first and let
 * WaitInput bring up the bar. MousePresent and Options change what is drawn, so they are set
 * before the bar is. The outcome of a wait is read from the globals LastKey and MouseButtons.
 */
#include "ui/key_bar.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.hpp"
#include "rules/state.hpp"
#include "support/kit_scenario.hpp"
#include "ui/input.hpp"
#include "ui/mouse.hpp"
#include "ui/page.hpp"
#include "ui/palette.hpp"

namespace tolv {
namespace {

using test::AttrOf;
using test::TextOf;

// The label follows the key without a gap, starting from the 1-based column col. A code of 0 marks
// text that is drawn but stands for no key.
struct Item {
  int col;
  std::string key, label;
  KeyCode code;
};

// Checks the drawn row, its colours and the click table against the item list.
void ExpectBar(const std::vector<Item>& items, const std::string& what) {
  std::string row(80, ' ');
  // Both tables have 81 entries so that a screen column from 1 to 80 is the index itself and entry
  // 0 stays unused. The row string is 0-based, hence the col - 1 when text is placed in it.
  std::vector<uint8_t> attrs(81, AttrScreen);
  std::array<KeyCode, 81> hits{};
  for (const Item& it : items) {
    const std::string text = it.key + it.label;
    row.replace(it.col - 1, text.size(), text);
    for (size_t i = 0; i < text.size(); ++i) {
      attrs[it.col + i] = i < it.key.size() ? AttrKeyBarKey : AttrKeyBarText;
      // Key and label both take the click: "F1-Help" at column 7 claims columns 7 to 13, and
      // column 14 keeps code 0.
      hits[it.col + i] = it.code;
    }
  }
  EXPECT_EQ(TextOf(KeyBarRow, 1, 80), row) << what;
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(AttrOf(KeyBarRow, c), attrs[c]) << what << " attribute at column " << c;
    EXPECT_EQ(KeyBarHit[c], hits[c]) << what << " code at column " << c;
  }
}

std::vector<Item> NamesWithMouse() {
  std::vector<Item> items = {
      {7, "F1", "-Help", 187}, {15, "F2", "-Color", 188}, {24, "F3", "-Redo", 189}};
  // The letters stand side by side, one cell each, from column 32 to 57. For i = 16 this gives Q
  // at column 48.
  for (int i = 0; i < 26; ++i)
    items.push_back({32 + i, std::string(1, char('A' + i)), "", KeyCode('A' + i)});
  items.push_back({59, EnterGlyph, "-Done", 13});
  items.push_back({67, "Esc", "-Exit", 27});
  return items;
}

TEST(KeyBarTest, EveryLayoutAtItsColumns) {
  KitScenario s;
  s.startKit();
  struct Case {
    const char* name;
    KeyBarLayout layout;
    bool mouse;
    std::vector<Item> items;
  };
  // In the Commands row the case of a letter shows an option, but its code stays upper case: the
  // "f" of "fast" has code 70, which is 'F'. The two Names cases follow each other, so the second
  // also proves that SetKeyBar redraws a layout that is already current when MousePresent has
  // changed.
  const Case cases[] = {
      {"Cleared", KeyBarCleared, true, {}},
      {"None", KeyBarNone, true, {}},
      {"Help", KeyBarHelp, true, {{32, EnterGlyph, "-Done with help", 13}}},
      {"YesNo",
       KeyBarYesNo,
       true,
       {{24, "F1", "-Help", 187},
        {32, "Y", "es", 89},
        {36, "N", "o", 78},
        {39, ArrowsGlyph, "-Point", 0},
        {48, EnterGlyph, "-Select", 0}}},
      {"Message", KeyBarMessage, true, {{33, "F1", "-Help", 187}, {41, EnterGlyph, "-Done", 13}}},
      {"Names with mouse", KeyBarNames, true, NamesWithMouse()},
      {"Names without mouse",
       KeyBarNames,
       false,
       {{15, "F1", "-Help", 187},
        {23, "F2", "-Color", 188},
        {32, "F3", "-Redo", 189},
        {40, EnterGlyph, "-Done", 0},
        {48, "Esc", "-Exit", 27}}},
      {"AnyKey", KeyBarAnyKey, true, {{33, "AnyKey", "-Continue", 0}}},
      {"Commands",
       KeyBarCommands,
       true,
       {{4, "F1", "-Help", 187},
        {12, EnterGlyph, "-Continue", 13},
        {24, "S", "ound", 83},
        {30, "f", "ast", 70},
        {35, "T", "opTen", 84},
        {42, "I", "nfo", 73},
        {47, "W", "in/Loss", 87},
        {56, "A", "llScores", 65},
        {66, "R", "", 82},
        {68, "N", "", 78},
        {70, "Esc", "-Exit", 27}}},
  };
  EXPECT_NE(KeyBarNone, KeyBarCleared);  // layouts are told apart by identity
  for (const Case& c : cases) {
    MousePresent = c.mouse;
    SetKeyBar(c.layout);
    EXPECT_EQ(CurrentKeyBar, c.layout) << c.name;
    ExpectBar(c.items, c.name);
  }
}

// An option that is off shows its letter in lower case, one that is on in upper case. Column 24
// then reads 's' but still gives the code 'S'.
TEST(KeyBarTest, CommandLettersShowTheOptionStates) {
  KitScenario s;
  s.startKit();
  Options.SoundsOn = false;
  Options.FastMode = true;
  Options.RoundPrompts = false;
  Options.NextPlayerPrompts = false;
  SetKeyBar(KeyBarCommands);
  EXPECT_EQ(TextOf(25, 24, 5), "sound");
  EXPECT_EQ(TextOf(25, 30, 4), "Fast");
  EXPECT_EQ(TextOf(25, 66, 3), "r n");
  EXPECT_EQ(KeyBarHit[24], 'S');
  EXPECT_EQ(KeyBarHit[66], 'R');
}

TEST(KeyBarTest, DemoModeShowsTheBannerForEveryLayout) {
  KitScenario s;
  s.startKit();
  Options.DemoMode = true;
  for (KeyBarLayout layout : {KeyBarYesNo, KeyBarCommands, KeyBarNone}) {
    SetKeyBar(layout);
    EXPECT_EQ(CurrentKeyBar, layout);
    // The banner has an empty key, so its cells take the text colour. Banner, gap and "Esc-Exit"
    // make 11 + 1 + 8 = 20 columns, which centred start at column 31.
    ExpectBar({{31, "", "(Demo Mode)", 0}, {43, "Esc", "-Exit", 27}}, "demo");
  }
}

TEST(KeyBarTest, MonoBarIsInverseWithPlainGaps) {
  KitScenario s;
  Options.MonoPalette = true;
  s.startKit();
  // The attributes must be filled for mono before SetKeyBar draws with them.
  SetupPalette();
  SetKeyBar(KeyBarMessage);
  EXPECT_EQ(AttrOf(25, 33), 0x70);
  EXPECT_EQ(AttrOf(25, 35), 0x70);
  EXPECT_EQ(AttrOf(25, 40), 0x0F);  // the gap
  EXPECT_EQ(AttrOf(25, 41), 0x70);
}

TEST(KeyBarTest, CurrentLayoutIsNotRedrawnByAWait) {
  KitScenario s;
  s.startKit();
  SetKeyBar(KeyBarMessage);
  // Scribble on the bar: a wait with the same layout must leave it, another must redraw.
  ThePc().video[(24 * 80 + 33 - 1) * 2] = 'x';
  // One key for each of the two waits: 'a' ends the first, 'b' the second.
  s.key('a').key('b');
  ASSERT_TRUE(s.runCode([] { WaitInput(NoHelp, KeyBarMessage, false, AnyKeys); })) << s.failure();
  EXPECT_EQ(LastKey, 'a');
  EXPECT_EQ(test::CharOf(25, 33), 'x');
  ASSERT_TRUE(s.runCode([] { WaitInput(NoHelp, KeyBarYesNo, false, AnyKeys); })) << s.failure();
  EXPECT_EQ(LastKey, 'b');
  EXPECT_EQ(TextOf(25, 24, 7), "F1-Help");
}

struct ClickCase {
  KeyBarLayout layout;
  int col;
  KeyCode expected;
};

TEST(KeyBarTest, ClicksOnTheBarGiveTheItemCode) {
  const ClickCase cases[] = {
      {KeyBarCommands, 27, 83},  // "Sound"
      {KeyBarCommands, 23, 0},   // the gap before it
      {KeyBarCommands, 12, 13},  // Enter
      {KeyBarNames, 48, 81},     // the letter Q
      {KeyBarAnyKey, 40, 0},     // an item with code 0
      {KeyBarYesNo, 80, 0},      // beyond the last item
  };
  for (const ClickCase& c : cases) {
    KitScenario s;
    s.startKit();
    s.click(25, c.col);
    ASSERT_TRUE(s.runCode([&] { WaitInput(NoHelp, c.layout, false, AnyKeys); })) << s.failure();
    EXPECT_EQ(LastKey, c.expected) << "column " << c.col;
    // LastKey is 0 in half of the cases, so the button is what shows that a click ended the wait.
    EXPECT_EQ(MouseButtons, 1) << "column " << c.col;
  }
}

// The expected columns fit (80 - width) / 2 + 1 with the remainder dropped: width 17 gives 63 / 2
// = 31, then 32. Rows do the same with 25, so heights 5 and 4 both give 11.
TEST(KeyBarTest, CentringAndCase) {
  EXPECT_EQ(CentreCol(17), 32);
  EXPECT_EQ(CentreCol(15), 33);
  EXPECT_EQ(CentreCol(74), 4);
  EXPECT_EQ(CentreCol(20), 31);
  EXPECT_EQ(CentreCol(80), 1);
  EXPECT_EQ(CentreCol(0), 41);
  EXPECT_EQ(CentreRow(5), 11);
  EXPECT_EQ(CentreRow(4), 11);
  EXPECT_EQ(CentreRow(25), 1);
  EXPECT_EQ(UpCaseIf(true, 's'), 'S');
  EXPECT_EQ(UpCaseIf(false, 's'), 's');
  EXPECT_EQ(UpCaseIf(true, 'S'), 'S');
  EXPECT_EQ(UpCaseIf(true, '1'), '1');
}

}  // namespace
}  // namespace tolv
