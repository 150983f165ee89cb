/*
 * Runs EditLine against queued keys and clicks, and checks the text it hands back, the key that
 * ended it, the cursor it leaves and the tones it sounded. Input is queued on the KitScenario
 * before runCode, because EditLine returns only when some key or click ends the edit. Steps queued
 * with call run in the middle of an edit and can look at the field as it is then. The helpers
 * StepUp, StepDown and TrimText are checked on their own at the end.
 */
#include "ui/line_editor.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.hpp"
#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "support/kit_scenario.hpp"
#include "ui/input.hpp"
#include "ui/mouse.hpp"
#include "ui/page.hpp"
#include "ui/palette.hpp"

namespace tolv {
namespace {

// The position pos is 1-based within the field and is where the cursor stands when the edit ends.
// The field tones counts refused moves, and halfBlock tells that insert mode was still on at the
// end.
struct EditCase {
  const char* what;
  std::string initial;
  char mode;
  bool trim;
  std::vector<KeyCode> keys;  // the last one ends the edit
  std::string text;
  int pos;
  int tones;
  bool halfBlock;
};

// The field covers columns 10 to 19, so position 10 is its last cell.
constexpr uint8_t kRow = 5, kCol = 10, kWidth = 10;

TEST(LineEditorTest, KeysOfTheEditor) {
  using namespace key;
  // Right stops on the last character and then sounds, while End goes one past it: in "Zub" they
  // reach 3 and 4. The cursor never passes position 10, even when the text does. With ten
  // characters in insert mode, End stops on the "j", so 'K' goes in before it and gives
  // "AbcdefghiKj". Ctrl-Right without a next word also goes to 10, yet a character typed there is
  // appended directly after "Zub". In the Esc case trimming shortens the text to "Kub", but the
  // cursor stays at 5, where the typed blank had put it.
  const EditCase cases[] = {
      {"End goes past the text", "Zub", 'X', false, {End, Enter}, "Zub", 4, 0, false},
      {"Right stops on the last character",
       "Zub",
       'X',
       false,
       {Right, Right, Right, Enter},
       "Zub",
       3,
       1,
       false},
      {"Right past End sounds", "Zub", 'X', false, {End, Right, Enter}, "Zub", 4, 1, false},
      {"Home then Del", "Zub", 'X', false, {End, Home, Del, Enter}, "ub", 1, 0, false},
      {"Del beyond the text", "Zub", 'X', false, {End, Del, Enter}, "Zub", 4, 0, false},
      {"Left at position 1 sounds", "Zub", 'X', false, {Left, Enter}, "Zub", 1, 1, false},
      {"overwrite replaces", "Zub", 'X', false, {'K', Enter}, "Kub", 2, 0, false},
      {"insert inserts", "Zub", 'X', false, {Ins, 'K', Enter}, "KZub", 2, 0, true},
      {"Ins twice is overwrite again",
       "Zub",
       'X',
       false,
       {Ins, Ins, 'K', Enter},
       "Kub",
       2,
       0,
       false},
      {"overwrite at the end appends", "Zub", 'X', false, {End, 's', Enter}, "Zubs", 5, 0, false},
      {"Backspace at position 1", "Zub", 'X', false, {Backspace, Enter}, "Zub", 1, 0, false},
      {"Backspace at position 2", "Zub", 'X', false, {Right, Backspace, Enter}, "ub", 1, 0, false},
      {"Backspace at the end", "Zub", 'X', false, {End, Backspace, Enter}, "Zu", 3, 0, false},
      {"Ctrl-Right to the next word",
       "Zub Tarko",
       'X',
       false,
       {CtrlRight, Enter},
       "Zub Tarko",
       5,
       0,
       false},
      {"Ctrl-Left from 7 and from 5",
       "Zub Tarko",
       'X',
       false,
       {CtrlRight, Right, Right, CtrlLeft, Enter},
       "Zub Tarko",
       5,
       0,
       false},
      {"Ctrl-Left to the start",
       "Zub Tarko",
       'X',
       false,
       {CtrlRight, CtrlLeft, Enter},
       "Zub Tarko",
       1,
       0,
       false},
      {"Ctrl-Right without a next word",
       "Zub",
       'X',
       false,
       {CtrlRight, Enter},
       "Zub",
       10,
       0,
       false},
      {"typing beyond the text appends",
       "Zub",
       'X',
       false,
       {CtrlRight, 'x', Enter},
       "Zubx",
       10,
       0,
       false},
      {"mode N takes digits only", "", 'N', false, {'a', '7', Enter}, "7", 2, 0, false},
      {"mode U upper-cases", "", 'U', false, {'a', 'b', '1', Enter}, "AB1", 4, 0, false},
      {"mode X as typed", "", 'X', false, {'a', 'B', '~', ' ', Enter}, "aB~ ", 5, 0, false},
      {"trimming both ends", "  Zub ", 'X', true, {Enter}, "Zub", 1, 0, false},
      {"Esc ends, edits kept and trimmed",
       "Zub",
       'X',
       true,
       {'K', End, ' ', Esc},
       "Kub",
       5,
       0,
       false},
      {"F2 ends", "Zub", 'X', false, {F2}, "Zub", 1, 0, false},
      {"F3 ends", "Zub", 'X', false, {F3}, "Zub", 1, 0, false},
      {"Tab ends", "Zub", 'X', false, {Tab}, "Zub", 1, 0, false},
      {"Up ends", "Zub", 'X', false, {Up}, "Zub", 1, 0, false},
      {"F1 without help ends", "Zub", 'X', false, {F1}, "Zub", 1, 0, false},
      {"an eleventh character in insert mode",
       "Abcdefghij",
       'X',
       false,
       {Ins, End, 'K', Enter},
       "AbcdefghiKj",
       10,
       0,
       true},
  };
  for (const EditCase& c : cases) {
    KitScenario s;
    s.startKit();
    for (KeyCode k : c.keys) s.key(k);
    // Starts with other content to show that the edit begins from the initial text and replaces
    // whatever the result held.
    std::string text = "junk";
    ASSERT_TRUE(s.runCode([&] {
      EditLine(kRow, kCol, kWidth, 0x70, c.mode, c.trim, c.trim, c.initial, text, NoHelp,
               KeyBarNames);
    })) << c.what
        << "\n"
        << s.failure();
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(LastKey, c.keys.back()) << c.what;
    // Position 1 is column kCol itself, so position 4 is column 13.
    EXPECT_EQ(s.frame().cursorCol, kCol + c.pos - 1) << c.what;
    EXPECT_EQ(s.frame().cursorRow, kRow) << c.what;
    EXPECT_FALSE(s.frame().cursorVisible) << c.what;
    // The cursor is hidden again by now. Bits 13 and 14 of the BIOS shape word control visibility,
    // not the scan lines, so they are masked out before the shapes are compared.
    const uint16_t shape = PeekBiosWord(bios::CursorShape) & ~0x6000;
    EXPECT_EQ(shape, c.halfBlock ? ScreenInfo.CursorHalfBlock : ScreenInfo.CursorUnderline)
        << c.what;
    int tones = 0;
    // Tone(220, 100); the machine lets back-to-back delays run on from the last deadline.
    for (const auto& t : s.speakerLog())
      tones += t.hz == 220 && t.lengthMs >= 95 && t.lengthMs <= 100;
    EXPECT_EQ(tones, c.tones) << c.what;
  }
}

TEST(LineEditorTest, FieldShowsWidthCellsAndTheCursorDuringTheWait) {
  KitScenario s;
  s.startKit();
  std::string field, fieldLater;
  bool cursorShown = false;
  uint8_t attrAfterField = 0;
  // The first call runs before any key is read and sees the untouched field. The digits then go in
  // before "Zub" in insert mode, and the short wait lets the last one be drawn before the second
  // call reads two cells more than the field has.
  s.call([&] {
     field = test::TextOf(kRow, kCol, kWidth);
     // Column 20 is the first cell to the right of the field and must keep the screen's attribute.
     attrAfterField = test::AttrOf(kRow, kCol + kWidth);
     cursorShown = s.frame().cursorVisible && s.frame().cursorCol == kCol;
   })
      .key(key::Ins)
      .type("0123456789")
      .wait(1)
      .call([&] { fieldLater = test::TextOf(kRow, kCol, kWidth + 2); })
      .key(key::Enter);
  std::string name = "Zub";
  ASSERT_TRUE(s.runCode([&] {
    // Initial text and result are the same variable, so EditLine must have taken the initial text
    // before it changes the result, or "Zub" would be lost.
    EditLine(kRow, kCol, kWidth, 0x1F, 'X', true, true, name, name, NoHelp, KeyBarNames);
  })) << s.failure();
  EXPECT_EQ(field, "Zub       ");
  EXPECT_EQ(attrAfterField, AttrScreen);
  EXPECT_TRUE(cursorShown);
  EXPECT_EQ(fieldLater, "0123456789  ");  // only the first Width characters show
  EXPECT_EQ(name, "0123456789Zub");       // the same variable as initial text and result
  for (int c = kCol; c < kCol + kWidth; ++c) EXPECT_EQ(test::AttrOf(kRow, c), 0x1F);
}

TEST(LineEditorTest, ClicksOnTheNamesAlphabetTypeOtherClicksEnd) {
  KitScenario s;
  s.startKit();
  // Columns 48 and 32 are Q and A on the bar, and these clicks act like typed letters. The click
  // at row 10 is off the bar, has code 0 and ends the edit.
  s.click(25, 48).click(25, 32).click(10, 10);
  std::string text;
  ASSERT_TRUE(s.runCode([&] {
    EditLine(kRow, kCol, kWidth, 0x70, 'X', false, false, "", text, NoHelp, KeyBarNames);
  })) << s.failure();
  EXPECT_EQ(text, "QA");
  EXPECT_EQ(LastKey, 0);
  EXPECT_EQ(MouseButtons, 1);
}

// In demo mode a wait returns a pending key at once: an F2 that ended the previous edit, or a
// typed letter, must not repeat; the edit ends with Enter after a second.
TEST(LineEditorTest, DemoModeNeitherRepeatsAPendingKeyNorATypedOne) {
  struct Case {
    // The key in pending is what LastKey holds when the edit begins; typed is queued as real
    // input. A value of 0 means none.
    KeyCode pending, typed;
    const char* text;
  } const cases[] = {{key::F2, 0, "Zub"}, {0, 'x', "xub"}};
  for (const Case& c : cases) {
    KitScenario s;
    s.startKit();
    Options.DemoMode = true;
    if (c.typed) s.key(c.typed);
    std::string text;
    int64_t start = 0;
    ASSERT_TRUE(s.runCode([&] {
      // Set directly before EditLine, as a previous edit would leave it. If it were taken as new
      // input, F2 would end the edit at once instead of after a second.
      LastKey = c.pending;
      start = s.now();
      EditLine(kRow, kCol, kWidth, 0x70, 'X', false, false, "Zub", text, NoHelp, KeyBarNames);
    })) << c.text
        << ": " << s.failure();
    // The 'x' overwrites the "Z" once. A repeat would go on to overwrite the "u" as well.
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(LastKey, key::Enter) << c.text;
    // The time is the scenario's clock in milliseconds; the 10 ms above a second leave room for
    // polling.
    EXPECT_GE(s.now() - start, 1000) << c.text;
    EXPECT_LE(s.now() - start, 1010) << c.text;
  }
}

struct StepCase {
  bool up;
  int pos, min, max;
  bool wrap;
  int result;
  bool tone;
};

// A step past the limit goes to the other end when wrap is set; otherwise the value stays and a
// tone sounds. A start outside the range wraps too: 15 with maximum 14 goes up to 8, and 0 with
// minimum 1 goes down to 10.
TEST(LineEditorTest, StepUpAndStepDown) {
  const StepCase cases[] = {
      {true, 14, 8, 14, true, 8, false},  {true, 15, 8, 14, true, 8, false},
      {true, 10, 8, 14, true, 11, false}, {true, 14, 8, 14, false, 14, true},
      {false, 1, 1, 10, false, 1, true},  {false, 1, 1, 10, true, 10, false},
      {false, 0, 1, 10, true, 10, false}, {false, 5, 1, 10, false, 4, false},
  };
  for (const StepCase& c : cases) {
    KitScenario s;
    s.startKit();
    int pos = c.pos;
    // The same step is made on an int and on an int16_t, since callers may hold either type.
    int16_t pos16 = static_cast<int16_t>(c.pos);
    ASSERT_TRUE(s.runCode([&] {
      if (c.up) {
        StepUp(pos, 1, c.min, c.max, c.wrap);
        StepUp(pos16, 1, static_cast<int16_t>(c.min), static_cast<int16_t>(c.max), c.wrap);
      } else {
        StepDown(pos, 1, c.min, c.max, c.wrap);
        StepDown(pos16, 1, static_cast<int16_t>(c.min), static_cast<int16_t>(c.max), c.wrap);
      }
    })) << s.failure();
    EXPECT_EQ(pos, c.result) << c.up << " " << c.pos;
    EXPECT_EQ(pos16, c.result) << c.up << " " << c.pos;
    // Both variables are stepped, so a refused step sounds twice.
    EXPECT_EQ(s.speakerLog().size(), c.tone ? 2u : 0u) << c.up << " " << c.pos;
  }
}

TEST(LineEditorTest, TrimText) {
  // Built by count, because a string made from the literal "\0" would be empty. TrimText takes NUL
  // characters off the ends like blanks, and leaves the blank inside "Z b" alone.
  const std::string nul(1, '\0');
  EXPECT_EQ(TrimText("  Zub ", true, true), "Zub");
  EXPECT_EQ(TrimText("  Zub ", true, false), "Zub ");
  EXPECT_EQ(TrimText("  Zub ", false, true), "  Zub");
  EXPECT_EQ(TrimText(nul + " Z b" + nul, true, true), "Z b");
  EXPECT_EQ(TrimText("   ", true, true), "");
  EXPECT_EQ(TrimText("", true, true), "");
}

}  // namespace
}  // namespace tolv
