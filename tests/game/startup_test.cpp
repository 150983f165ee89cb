/*
 * Checks how option letters in the program arguments change the defaults, and what the resets
 * leave in the game's state. The table feeds letters straight to ApplySwitchLetters and compares
 * the global Options with a record built by Defaults and With; a second test goes the longer way
 * through the stored program arguments. The screen type, options, arguments and game state are
 * shared globals, so the tests set what they depend on first.
 */
#include "game/startup.hpp"

#include <gtest/gtest.h>

#include "platform/console.hpp"
#include "platform/pc.hpp"
#include "platform/screen.hpp"

namespace tolv {
namespace {

struct SwitchCase {
  const char* what;
  std::vector<std::string> args;
  // Goes into ScreenInfo.DisplayType before the letters are applied; in the table 1 starts with
  // the mono palette on and 8 with it off.
  uint8_t displayType;
  OptionsRecord expected;
};

OptionsRecord Defaults(bool mono = false) {
  OptionsRecord o;
  o.MonoPalette = mono;
  return o;
}

template <typename F>
OptionsRecord With(F change, bool mono = false) {
  OptionsRecord o = Defaults(mono);
  change(o);
  return o;
}

// Compares field by field, so an option added to OptionsRecord goes unchecked until it is added
// here too.
bool Same(const OptionsRecord& a, const OptionsRecord& b) {
  return a.SoundsOn == b.SoundsOn && a.FastMode == b.FastMode &&
         a.NextPlayerPrompts == b.NextPlayerPrompts && a.RoundPrompts == b.RoundPrompts &&
         a.PictureArms == b.PictureArms && a.DemoMode == b.DemoMode &&
         a.MonoPalette == b.MonoPalette && a.TopTenFile == b.TopTenFile && a.NoMouse == b.NoMouse;
}

TEST(OptionSwitches, LettersToggleFromTheDefaults) {
  const std::string f20 = std::string(19, 'x') + "F";  // F is the 20th character
  const std::string f21 = std::string(20, 'x') + "F";  // F is the 21st: cut off
  const std::vector<SwitchCase> cases = {
      {"no parameters", {}, 8, Defaults()},
      {"no parameters, monochrome adapter", {}, 1, Defaults(true)},
      {"b on monochrome turns the mono set off", {"b"}, 1, Defaults(false)},
      {"b on colour turns it on", {"b"}, 8, Defaults(true)},
      {"SS leaves sounds on", {"SS"}, 8, Defaults()},
      {"S and S leave sounds on", {"S", "S"}, 8, Defaults()},
      {"FS: fast on, sounds off", {"FS"}, 8, With([](OptionsRecord& o) {
         o.FastMode = true, o.SoundsOn = false;
       })},
      {"slashes and hyphens are passed over", {"/d", "-m"}, 8, With([](OptionsRecord& o) {
         o.DemoMode = true, o.NoMouse = true;
       })},
      {"only non-switch letters", {"xyz", "-?!", "hello"}, 8, Defaults()},
      {"every letter once",
       {"snrfdbtmp"},
       8,
       [] {
         OptionsRecord o;
         // The nine letters split into five options that start on and go off, and four that start
         // off and go on.
         o.SoundsOn = o.NextPlayerPrompts = o.RoundPrompts = o.PictureArms = o.TopTenFile = false;
         o.FastMode = o.DemoMode = o.MonoPalette = o.NoMouse = true;
         return o;
       }()},
      {"20th character counts", {f20}, 8, With([](OptionsRecord& o) { o.FastMode = true; })},
      {"21st character does not", {f21}, 8, Defaults()},
      {"each argument has its own 20", {f21, "F"}, 8, With([](OptionsRecord& o) {
         o.FastMode = true;
       })},
  };
  for (const auto& c : cases) {
    ScreenInfo.DisplayType = c.displayType;
    Options.FastMode = true;  // stale values must not survive
    ApplySwitchLetters(c.args);
    EXPECT_TRUE(Same(Options, c.expected)) << c.what;
  }
}

TEST(OptionSwitches, ReadFromTheProgramArguments) {
  ResetPc(Adapter::Vga);
  // The palette default follows the detected display, so detection has to come before the switches
  // are applied.
  DetectScreen();
  SetProgramArgs({"tf", "R"});
  ApplyOptionSwitches();
  EXPECT_FALSE(Options.TopTenFile);
  EXPECT_TRUE(Options.FastMode);
  EXPECT_FALSE(Options.RoundPrompts);
  EXPECT_FALSE(Options.MonoPalette);
  // The arguments are global and would otherwise reach later tests.
  SetProgramArgs({});
}

TEST(GameResets, TotalsAndRoundScoresOfAllSeven) {
  ResetRulesState();
  for (int seat = 1; seat <= 7; ++seat) {
    Seat(seat).Total = 100;
    Seat(seat).RoundScore = {0, 10, 20, 70};
  }
  GameState.Round = 3;
  ResetGameTotals();
  EXPECT_EQ(GameState.Round, 0);
  EXPECT_EQ(GameState.CurrentPlayer, 7);
  ClearRoundScores();
  for (int seat = 1; seat <= 7; ++seat) {
    EXPECT_EQ(Seat(seat).Total, 0);
    EXPECT_EQ(Seat(seat).RoundScore, (std::array<int16_t, 4>{}));
  }
  // The last cell of the 7 by 7 board, so a clearing loop that stops one short is caught.
  GameState.Board[7][7].Arm = {1, 1, 1, 1};
  ClearBoard();
  for (int r = 1; r <= 7; ++r)
    for (int c = 1; c <= 7; ++c) EXPECT_TRUE(IsEmpty(GameState.Board[r][c]));
}

}  // namespace
}  // namespace tolv
