/*
 * Checks how a background and a foreground are packed into one screen attribute, and how
 * SetupPalette fills the attribute globals and seat colours. Options.MonoPalette selects the set
 * in both functions when they are called, so changing the option leaves the globals as they are
 * until SetupPalette runs again. ResetUiState puts back the colour set.
 */
#include "ui/palette.hpp"

#include <gtest/gtest.h>

#include "rules/state.hpp"
#include "ui/ui_state.hpp"

namespace tolv {
namespace {

// Options and the palette are globals shared with other tests, so Options is cleared on both sides
// of a test, and the palette before it.
class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Options = OptionsRecord{};
    ResetUiState();
  }
  void TearDown() override { Options = OptionsRecord{}; }
};

struct AttrCase {
  uint8_t background, foreground, colour, mono;
};

TEST_F(PaletteTest, MakeAttrInBothColourSets) {
  // In colour the result is background * 16 + foreground, plus 112 for a foreground above 15, cut
  // to 8 bits: (7, 20) gives 112 + 20 + 112 = 244, or 0xF4. In mono, backgrounds 3 and 7 give
  // inverse 0x70 and the others normal 0x07 or bright 0x0F. A foreground above 15 adds 0x80 there
  // too.
  const AttrCase cases[] = {
      {1, 14, 0x1E, 0x0F},
      {7, 0, 0x70, 0x70},
      {0, 20, 0x84, 0x87},
      {0, 8, 0x08, 0x0F},
      {6, 3, 0x63, 0x07},
      {3, 15, 0x3F, 0x70},
      {7, 20, 0xF4, 0xF0},
      {0, 24, 0x88, 0x8F},
      {0, 7, 0x07, 0x07},
      {1, 7, 0x17, 0x07},
      {0, 15, 0x0F, 0x0F},
      {3, 23, 0xB7, 0xF0},
      {2, 16, 0xA0, 0x87},
      {7, 31, 0xFF, 0xF0},
      {0, 31, 0x8F, 0x8F},
      {5, 32, 0xE0, 0x8F},
      // A seat highlight passes Colour - 8; the arithmetic wraps at 256.
      {static_cast<uint8_t>(9 - 8), 15, 0x1F, 0x0F},
      {static_cast<uint8_t>(14 - 8), 15, 0x6F, 0x0F},
      {15, 15, 0xFF, 0x0F},
      {16, 1, 0x01, 0x07},
  };
  for (const AttrCase& c : cases) {
    Options.MonoPalette = false;
    EXPECT_EQ(MakeAttr(c.background, c.foreground), c.colour)
        << "colour (" << int(c.background) << ", " << int(c.foreground) << ")";
    Options.MonoPalette = true;
    EXPECT_EQ(MakeAttr(c.background, c.foreground), c.mono)
        << "mono (" << int(c.background) << ", " << int(c.foreground) << ")";
  }
}

struct Entry {
  const char* name;
  // A reference to the global itself, so the test can overwrite the entry through the table and
  // later read what SetupPalette wrote. This works through a const Entry as well.
  uint8_t& value;
  uint8_t colour, mono;
};

TEST_F(PaletteTest, SetupPaletteFillsEveryEntryForTheSetInForce) {
  const Entry entries[] = {
      {"ScreenBackground", ScreenBackground, 0, 0},
      {"StatsBackground", StatsBackground, 7, 7},
      {"AttrScreen", AttrScreen, 0x0F, 0x0F},
      {"AttrPlayerBox", AttrPlayerBox, 0x0F, 0x0F},
      {"AttrTolvLabel", AttrTolvLabel, 0x0F, 0x0F},
      {"AttrExitText", AttrExitText, 0x0F, 0x0F},
      {"AttrKeyBarKey", AttrKeyBarKey, 0x1E, 0x70},
      {"AttrKeyBarText", AttrKeyBarText, 0x17, 0x70},
      {"AttrHelpFrame", AttrHelpFrame, 0x1E, 0x0F},
      {"AttrHelpText", AttrHelpText, 0x1F, 0x0F},
      {"AttrTopTenFrame", AttrTopTenFrame, 0x7F, 0x70},
      {"AttrTopTenText", AttrTopTenText, 0x70, 0x70},
      {"AttrTopTenHeading", AttrTopTenHeading, 0x7E, 0x70},
      {"AttrStatsFrame", AttrStatsFrame, 0x7F, 0x70},
      {"AttrStatsText", AttrStatsText, 0x70, 0x70},
      {"AttrQuestionFrame", AttrQuestionFrame, 0x7E, 0x70},
      {"AttrQuestionText", AttrQuestionText, 0x70, 0x70},
      {"AttrShadow", AttrShadow, 0x08, 0x07},
      {"AttrAnswerHot", AttrAnswerHot, 0x0F, 0x0F},
      {"AttrAnswer", AttrAnswer, 0x0E, 0x0F},
      {"AttrOtherAnswerHot", AttrOtherAnswerHot, 0x7F, 0x70},
      {"AttrOtherAnswer", AttrOtherAnswer, 0x7E, 0x70},
  };
  // Indexed by seat number from 1 to 7; entry 0 is unused.
  const uint8_t seatColours[8] = {0, 9, 12, 11, 13, 14, 10, 15};
  // Goes to mono, to colour and back, so that each set is also filled over the other.
  for (bool mono : {true, false, true}) {
    Options.MonoPalette = mono;
    // Scribble first, so every entry must really be written.
    for (const Entry& e : entries) e.value = 0xAA;
    // The value 3 is in neither set of expected seat colours, so a seat that was skipped would
    // show.
    for (int seat = 1; seat <= 7; ++seat) Seat(seat).Colour = 3;
    SetupPalette();
    for (const Entry& e : entries) {
      EXPECT_EQ(e.value, mono ? e.mono : e.colour) << e.name << (mono ? " mono" : " colour");
    }
    for (int seat = 1; seat <= 7; ++seat) {
      EXPECT_EQ(Seat(seat).Colour, mono ? 14 : seatColours[seat]) << "seat " << seat;
      // Every seat box in mono is bright on black.
      if (mono) {
        // 14 - 8 gives background 6, which mono shows as bright on black. The colour set's 11 and
        // 15 for seats 3 and 7 would give 3 and 7 here, which come out inverse.
        EXPECT_EQ(MakeAttr(Seat(seat).Colour - 8, 15), 0x0F);
      }
    }
  }
}

TEST_F(PaletteTest, ResetGivesTheColourPalette) {
  Options.MonoPalette = true;
  SetupPalette();
  // MonoPalette is still true at this point, so the reset gives the colour values whatever the
  // option says.
  ResetUiState();
  EXPECT_EQ(AttrKeyBarKey, 0x1E);
  EXPECT_EQ(AttrShadow, 0x08);
  EXPECT_EQ(AttrHelpText, 0x1F);
}

}  // namespace
}  // namespace tolv
