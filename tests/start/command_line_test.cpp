// The command line: switch letters outside "--" arguments, long options as getopt_long reads
// them, and refusals of what it does not know.
#include "start/command_line.hpp"

#include <gtest/gtest.h>

namespace tolv {
namespace {

using Args = std::vector<std::string>;

// The parser gets its arguments without a program name: in the row starting with "fs", that first
// entry already comes back in gameArgs. Each row is parsed on its own and the whole result
// compared, so a row also fails when an option changes a field it has no business with.
TEST(CommandLine, ReadsSwitchesAndLongOptions) {
  const struct {
    Args args;
    // Fields a row does not name keep the defaults of CommandLine, so {} means a result equal to a
    // fresh one. Designated initializers must follow the order in which CommandLine declares its
    // fields; a new field has to be named in that order here too.
    CommandLine want;
  } cases[] = {
      {{}, {}},
      // Every argument not starting with "--" is the game's, whatever it looks like.
      {{"fs", "FS", "/fs", "-fs", "-hs", "-", "x=y"},
       {.gameArgs = {"fs", "FS", "/fs", "-fs", "-hs", "-", "x=y"}}},
      // ... but "-h", which toggles nothing, asks for help; after "--" it is the game's.
      {{"-h"}, {.help = true}},
      {{"--", "-h"}, {.gameArgs = {"-h"}}},
      {{"--adapter=mda"}, {.adapterGiven = true, .adapter = Adapter::Mda}},
      {{"--adapter", "cga", "d"},
       {.adapterGiven = true, .adapter = Adapter::Cga, .gameArgs = {"d"}}},
      {{"--volume=0"}, {.volume = 0}},
      {{"--volume", "100"}, {.volume = 100}},
      {{"--level=hard"}, {.level = ComputerLevel::Hard}},
      {{"--lev", "medium"}, {.level = ComputerLevel::Medium}},
      {{"--level=hard", "--level=normal"}, {.level = ComputerLevel::Normal}},
      {{"--replay=r", "--cast=c", "--idle-limit=2.5"},
       {.replayPath = "r", .castPath = "c", .replay = true, .idleLimit = 2.5}},
      {{"--replay=3"}, {.replayPath = "3", .replay = true}},
      // A cast of the run played, with its journal or without.
      {{"--cast=c", "--record=j"}, {.recordPath = "j", .castPath = "c"}},
      {{"--cast=c", "--idle-limit=1"}, {.castPath = "c", .idleLimit = 1}},
      {{"--recordings"}, {.recordings = true}},
      // The next argument is the value even when it looks like an option.
      {{"--font", "--odd.psf"}, {.fontPath = "--odd.psf"}},
      {{"--font=a=b.psf"}, {.fontPath = "a=b.psf"}},
      {{"--screenshot=shot.png", "--window"}, {.window = true, .screenshotPath = "shot.png"}},
      // The later of --scores and --user-scores counts.
      {{"--scores=my.scr"}, {.scoresPath = "my.scr"}},
      {{"--scores", "a.scr", "--user-scores"}, {.userScores = true}},
      {{"--user-scores", "--scores=b.scr"}, {.scoresPath = "b.scr"}},
      {{"--help"}, {.help = true}},
      {{"--version", "f"}, {.version = true, .gameArgs = {"f"}}},
      // A unique beginning of a name will do.
      {{"--win", "--vol=5", "--ad", "ega"},
       {.window = true, .adapterGiven = true, .adapter = Adapter::Ega, .volume = 5}},
      // "--" ends the options: what follows is switch letters.
      {{"f", "--", "--window", "--"}, {.gameArgs = {"f", "--window", "--"}}},
  };
  for (const auto& c : cases) {
    // Brackets show where one argument ends and the next begins: {"--adapter", "cga", "d"} is
    // traced as [--adapter][cga][d], and an empty argument as [].
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    // Every row fails at the same source line, so the trace is what tells which row it was.
    SCOPED_TRACE(joined);
    // Made anew for each row, so that no option of an earlier row can leak into this comparison.
    CommandLine got;
    std::string error;
    // A refusal here ends the test, since there is no result worth comparing; a mere mismatch
    // below lets the remaining rows run.
    ASSERT_TRUE(ParseCommandLine(c.args, got, error)) << error;
    EXPECT_EQ(got, c.want);
  }
}

// Each row must make the parser return false and explain itself. What it leaves in the CommandLine
// after a refusal is not looked at, so nothing here promises that it is untouched.
TEST(CommandLine, RefusesWhatItDoesNotKnow) {
  const struct {
    Args args;
    // A part of the message, not necessarily all of it. Where several rows share a wording, one
    // has it at length and others just the end that differs: "--volume=101" spells out the range,
    // "--volume=5x" checks only "not '5x'".
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"fs", "--Window"}, "unrecognized option '--Window'"},
      {{"--=x"}, "unrecognized option '--'"},
      {{"--version=3"}, "option '--version' doesn't allow an argument"},
      {{"--win=1"}, "option '--window' doesn't allow an argument"},
      {{"--adapter"}, "option '--adapter' requires an argument"},
      {{"--adapter", "mda", "--font"}, "option '--font' requires an argument"},
      {{"--adapter=hercules"},
       "option '--adapter': unknown adapter 'hercules' (vga, ega, cga or mda)"},
      {{"--adapter="}, "option '--adapter': unknown adapter ''"},
      {{"--volume=101"}, "option '--volume': a number from 0 to 100 is wanted, not '101'"},
      {{"--volume", "-1"}, "not '-1'"},
      {{"--volume=5x"}, "not '5x'"},
      {{"--level=Hard"}, "option '--level': unknown level 'Hard' (normal, medium or hard)"},
      {{"--level="}, "unknown level ''"},
      {{"--level"}, "option '--level' requires an argument"},
      {{"--volume="}, "not ''"},
      {{"--font="}, "option '--font': the file name is empty"},
      {{"--screenshot", ""}, "option '--screenshot': the file name is empty"},
      {{"--v"}, "option '--v' is ambiguous; possibilities: '--volume' '--version'"},
      {{"--scores="}, "option '--scores': the file name is empty"},
      {{"--user-scores=x"}, "option '--user-scores' doesn't allow an argument"},
      {{"--sc=x"}, "option '--sc' is ambiguous; possibilities: '--screenshot' '--scores'"},
      {{"--recordings=2"}, "option '--recordings' doesn't allow an argument"},
      {{"--rec"}, "option '--rec' is ambiguous; possibilities: '--record' '--recordings'"},
      {{"--replay", "--idle-limit=2"}, "option '--idle-limit' is for an asciicast: give --cast"},
      {{"--replay=a", "--record=b"}, "option '--record' is for a run that is played, not a replay"},
      {{"--record=b", "--replay"}, "option '--record' is for a run that is played"},
      {{"--replay", "--level=hard"}, "option '--level' is for a run that is played: a replay"},
      {{"--level=normal", "--replay=a"}, "option '--level' is for a run that is played"},
      {{"--replay", "--cast=c", "--idle-limit=0x10"}, "above 0 is wanted, not '0x10'"},
      {{"--replay", "--cast=c", "--idle-limit=1e2"}, "not '1e2'"},
      {{"--replay", "--cast=c", "--idle-limit=-1"}, "not '-1'"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    CommandLine got;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, got, error));
    // Searched for anywhere in the message, so text may be added around a fragment without
    // breaking its row.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// A pasted screenful as an option is echoed cut, never whole; a cut never splits a character.
TEST(CommandLine, EchoesALongArgumentCut) {
  const std::string name(10000, 'x');
  // The accented letter is two bytes in UTF-8, here the 40th and 41st of the name. A cut after 40
  // bytes would keep its first byte alone, so the expected echo stops after the 39 letters before
  // it.
  const std::string accented = std::string(39, 'a') + "\xc3\xa9" + std::string(100, 'b');
  const struct {
    Args args;
    // A std::string, unlike the plain pointer in the table of refusals, because these texts are
    // put together at run time and a pointer into such a temporary would dangle.
    std::string error;
  } cases[] = {
      {{"--" + name}, "unrecognized option '--" + std::string(40, 'x') + "...'"},
      {{"--" + accented}, "unrecognized option '--" + std::string(39, 'a') + "...'"},
      {{"--volume=" + name}, "not '" + std::string(40, 'x') + "...'"},
      {{"--adapter", name}, "unknown adapter '" + std::string(40, 'x') + "...'"},
      // Up to 40 characters are echoed whole.
      {{"--" + std::string(40, 'y')}, "unrecognized option '--" + std::string(40, 'y') + "'"},
  };
  for (const auto& c : cases) {
    CommandLine got;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, got, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // Finding the cut echo does not rule out that the full argument stands elsewhere in the
    // message; the length does. The first expected fragment takes 67 bytes, while the name alone
    // has 10000.
    EXPECT_LT(error.size(), 120u);
  }
}

TEST(CommandLine, HelpListsEveryLetterAndOptionWithItsDefault) {
  const std::string help = UsageText("/usr/share/doc/tolv/README.md");
  // Each text is looked for by itself, so the order of the lines is not checked. The spaces count:
  // they pin the columns, and a text ending in a newline also pins the end of its line.
  for (const char* text :
       {"  S  sounds                 (on)\n",
        "  F  fast mode              (off)\n",
        "  N  next-player prompts    (on)\n",
        "  R  round prompts          (on)\n",
        "  P  arms as solid blocks   (on)\n",
        "  D  demo mode              (off)\n",
        "  B  monochrome colours     (on with a monochrome screen)\n",
        "  T  top-ten file           (on)\n",
        "  M  no mouse               (off)\n",
        "  --adapter=vga|ega|cga|mda  the display adapter the game sees (vga; mda on a\n"
        "                             terminal without colours)\n",
        "  --window   ",
        "(off: in the terminal)",
        "  --volume=0..100   ",
        "(30; 0 is silent)",
        "  --level=NAME   ",
        "normal (the most matches now; the default),\n",
        "  --font=PATH   ",
        "  --screenshot=FILE.png  ",
        "  --scores=PATH   ",
        "  --user-scores   ",
        "$XDG_DATA_HOME/tolv/ZNTOLV.SCR",
        "  --help   ",
        "  --version   "}) {
    EXPECT_NE(help.find(text), std::string::npos) << text << "\nin:\n" << help;
  }
  // The path handed to UsageText must come back as the last line, with its newline and nothing
  // after it.
  EXPECT_TRUE(
      help.ends_with("under \"Reporting problems\" what to send:\n"
                     "  /usr/share/doc/tolv/README.md\n"))
      << help;
  // Every line fits an 80-column terminal without wrapping at its last column.
  size_t start = 0;
  // Goes from newline to newline, so end - start is a line's length in bytes without its newline,
  // 79 at most. Text after the last newline would go unmeasured, but the check above wants the
  // help to end with one.
  for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
}

}  // namespace
}  // namespace tolv
