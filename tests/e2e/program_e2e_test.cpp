// The real program end to end: its command line, its refusals, and a start in tmux.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "hosts/terminal_pty.hpp"
#include "tmux_pane.hpp"

namespace tolv::e2e {
namespace {

std::string Game() {
  return Quote(GameBinary());
}

TEST(Program, HelpAndVersionNeedNoTerminal) {
  int status = -1;
  std::string help = Shell(Game() + " --help </dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(help.find("--adapter=vga|ega|cga|mda"), std::string::npos) << help;
  for (const char* text : {"S  sounds", "M  no mouse", "--window", "--volume=0..100", "--font=PATH",
                           "--screenshot=FILE.png", "--version", "\"Reporting problems\""}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(Shell(Game() + " --version </dev/null", &status),
            "Tolv v1.0\n"
            "Copyright (c) 2026 The Tolv authors\n"
            "License MIT: <https://opensource.org/licenses/MIT>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
  EXPECT_EQ(status, 0);
  // Output that cannot be written is a failure, said on stderr.
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const std::string err = Shell(Game() + " " + option + " 2>&1 >/dev/full </dev/null", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "tolv: write error: No space left on device\n");
  }
}

// A refused command line says why on stderr, points to --help, prints nothing else and exits
// with 2 before touching the terminal.
TEST(Program, RefusesAWrongCommandLine) {
  const struct {
    const char* args;
    const char* why;
  } cases[] = {
      {"--bogus", "unrecognized option '--bogus'"},
      {"fs --Window", "unrecognized option '--Window'"},
      {"--version=3", "option '--version' doesn't allow an argument"},
      {"--adapter", "option '--adapter' requires an argument"},
      {"--adapter hercules --version", "unknown adapter 'hercules'"},
      {"--adapter=hercules", "unknown adapter 'hercules'"},
      {"--volume=101", "a number from 0 to 100 is wanted, not '101'"},
      {"--$(printf '%010000d' 0)",
       "unrecognized option '--0000000000000000000000000000000000000000...'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    int status = -1;
    const std::string out = Shell(Game() + " " + c.args + " 2>/dev/null </dev/null", &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out, "");
    const std::string err = Shell(Game() + " " + c.args + " 2>&1 >/dev/null </dev/null");
    const std::string first = err.substr(0, err.find('\n') + 1);
    EXPECT_TRUE(first.starts_with("tolv: ")) << err;
    EXPECT_EQ(err.substr(first.size()), "Try 'tolv --help' for more information.\n");
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
  }
  // "--" ends the options: what follows is read for switch letters only.
  int status = -1;
  Shell(Game() + " --version -- --bogus </dev/null", &status);
  EXPECT_EQ(status, 0);
}

TEST(Program, NotATerminalSaysSoInOneLine) {
  int status = -1;
  std::string err = Shell(Game() + " 2>&1 >/dev/null </dev/null", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("needs a terminal"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// The per-user top-ten folder is made before the terminal is taken; one that cannot be made is
// told at once, naming it, rather than after a game whose scores could not be kept.
TEST(Program, UserScoresFolderThatCannotBeMadeIsToldAtOnce) {
  char templ[] = "/tmp/tolv-user-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string dir = templ;
  Shell("touch " + Quote(dir + "/data"));
  int status = -1;
  std::string err = Shell("XDG_DATA_HOME=" + Quote(dir + "/data") + " " + Game() +
                              " --user-scores 2>&1 >/dev/null </dev/null",
                          &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "tolv: cannot make the folder " + dir + "/data/tolv for the top-ten file (" + dir +
                     "/data: not a folder)\n");
  // Made when missing, even when the game then finds no terminal.
  err = Shell("XDG_DATA_HOME=" + Quote(dir + "/new") + " " + Game() +
                  " --user-scores 2>&1 >/dev/null </dev/null",
              &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("needs a terminal"), std::string::npos) << err;
  EXPECT_EQ(Shell("test -d " + Quote(dir + "/new/tolv") + " && echo yes"), "yes\n");
  Shell("rm -rf " + Quote(dir));
}

// A --scores file whose folder is not there is told at once too, not after a game whose scores
// could not be kept; the folder is not made, as it would be for a mistyped name.
TEST(Program, ScoresFileThatCannotBeKeptIsToldAtOnce) {
  char templ[] = "/tmp/tolv-scores-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string dir = templ;
  Shell("touch " + Quote(dir + "/file") + " && mkdir " + Quote(dir + "/folder"));
  // A name that fits, but not with ".bak.tmp.", a process number and letters added beside it.
  const long longest = pathconf(dir.c_str(), _PC_NAME_MAX);
  const std::string longName(static_cast<size_t>(longest) - 14, 'n');
  const struct {
    std::string path, says;
  } cases[] = {
      {dir + "/gone/t.scr", "(" + dir + "/gone: No such file or directory)"},
      {dir + "/file/t.scr", "(" + dir + "/file: not a folder)"},
      {dir + "/folder", "(" + dir + "/folder: a folder, not a file)"},
      {dir + "/fifo", "(" + dir + "/fifo: not a regular file)"},
      {"/dev/null", "(/dev/null: not a regular file)"},
      {dir + "/" + longName,
       "(" + dir + "/" + longName + ": name too long: " + std::to_string(longName.size()) +
           " characters where this folder takes at most " + std::to_string(longest - 26) +
           ", for the names kept beside the file)"},
  };
  Shell("mkfifo " + Quote(dir + "/fifo"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int status = -1;
    const std::string err =
        Shell(Game() + " --scores=" + Quote(c.path) + " 2>&1 >/dev/null </dev/null", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "tolv: cannot keep the top ten in " + c.path + " " + c.says + "\n");
  }
  // A file not made yet in a folder that is there, also in the current one, is fine.
  for (const std::string& path : {dir + "/folder/t.scr", std::string("t.scr")}) {
    int status = -1;
    const std::string err = Shell("cd " + Quote(dir) + " && " + Game() +
                                      " --scores=" + Quote(path) + " 2>&1 >/dev/null </dev/null",
                                  &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("needs a terminal"), std::string::npos) << err;
  }
  EXPECT_EQ(Shell("test -e " + Quote(dir + "/gone") + " || echo none"), "none\n");
  // A table the player may not read, for a player who is not root.
  if (geteuid() == 0) {
    Shell("chmod 711 " + Quote(dir) + " && touch " + Quote(dir + "/t.scr") + " && chmod 0 " +
          Quote(dir + "/t.scr"));
    int status = -1;
    const std::string err =
        Shell("setpriv --reuid=65534 --regid=65534 --clear-groups " + Game() +
                  " --scores=" + Quote(dir + "/t.scr") + " 2>&1 >/dev/null </dev/null",
              &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "tolv: cannot keep the top ten in " + dir + "/t.scr (" + dir +
                       "/t.scr: Permission denied)\n");
  }
  Shell("rm -rf " + Quote(dir));
}

// A recording or a cast goes to a new file: a file that is there, a link, a folder or a FIFO is
// refused at once, before the terminal is touched, and left as it was; a FIFO holds nothing up.
TEST(Program, RecordOrCastOntoSomethingThereIsRefusedAtOnce) {
  char templ[] = "/tmp/tolv-outputs-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string dir = templ;
  Shell("cd " + Quote(dir) + " && echo mine > file && ln -s file link && ln -s gone dangling" +
        " && mkdir folder && mkfifo fifo");
  const struct {
    const char* option;
    const char* says;
  } outputs[] = {{"--record=", "cannot record to "}, {"--replay=none --cast=", "cannot write "}};
  for (const auto& out : outputs) {
    for (const char* name : {"file", "link", "dangling", "folder", "fifo"}) {
      SCOPED_TRACE(std::string(out.option) + name);
      const std::string path = dir + "/" + name;
      int status = -1;
      const std::string err = Shell(
          "timeout 5 " + Game() + " " + out.option + Quote(path) + " 2>&1 >/dev/null </dev/null",
          &status);
      EXPECT_EQ(status, 1);
      EXPECT_EQ(err, "tolv: " + std::string(out.says) + path + ": File exists\n");
    }
  }
  EXPECT_EQ(Shell("cd " + Quote(dir) + " && cat file && ls -A"),
            "mine\ndangling\nfifo\nfile\nfolder\nlink\n");
  // A new name is fine: the program goes on to the terminal, and makes nothing yet.
  int status = -1;
  const std::string err =
      Shell(Game() + " --record=" + Quote(dir + "/new") + " 2>&1 >/dev/null </dev/null", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("needs a terminal"), std::string::npos) << err;
  EXPECT_EQ(Shell("test -e " + Quote(dir + "/new") + " || echo none"), "none\n");
  Shell("rm -rf " + Quote(dir));
}

// Without a usable TERM the program says so in one line of its own and leaves the terminal as
// it was: not a byte but that line written to it, its modes the same.
TEST(Program, WithoutAUsableTermSaysWhyAndTouchesNothing) {
  const struct {
    const char* term;  // nullptr: TERM unset
    const char* says;
  } cases[] = {
      {nullptr,
       "tolv: TERM is not set; set it to your terminal's type (for example xterm-256color)"},
      {"", "tolv: TERM is not set; set it to your terminal's type (for example xterm-256color)"},
      {"no-such-terminal",
       "tolv: unknown terminal type 'no-such-terminal'; set TERM to your terminal's type (for "
       "example xterm-256color)"},
      {"dumb",
       "tolv: terminal type 'dumb' cannot place the cursor; set TERM to your terminal's own type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "(unset)");
    testing::PtyRun run(25, 80, "xterm-256color", [&](testing::PtyRun& child) {
      if (c.term)
        setenv("TERM", c.term, 1);
      else
        unsetenv("TERM");
      struct termios before {
      }, after{};
      tcgetattr(STDIN_FILENO, &before);
      const int status = std::system(Game().c_str());
      tcgetattr(STDIN_FILENO, &after);
      const bool same = std::memcmp(&before, &after, sizeof before) == 0;
      child.say("exit=" + std::to_string(WEXITSTATUS(status)) + (same ? " same" : " changed"));
    });
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.next(), "exit=1 same");
    EXPECT_EQ(run.takeOutput(), std::string(c.says) + "\r\n");
  }
}

class ProgramInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(ProgramInTmux, UnknownTerminalTypeLeavesTheTerminalUntouched) {
  TmuxPane pane(Game(), 80, 25, "no-such-terminal");
  EXPECT_EQ(pane.exitCode(), 1) << pane.dump();
  EXPECT_TRUE(pane.shows("tolv: unknown terminal type 'no-such-terminal'")) << pane.dump();
  EXPECT_TRUE(pane.modesRestored());
  EXPECT_EQ(pane.format("#{alternate_on}#{mouse_any_flag}#{keypad_cursor_flag}"), "000");
}

// Demo mode is left as a player leaves it: Esc, a look at the question, then Y.
TEST_F(ProgramInTmux, DemoModeIsLeftByEscThenYes) {
  TmuxPane pane(Game() + " ds", 80, 25);  // demo mode, sounds off
  ASSERT_TRUE(pane.waitFor("(Demo Mode) Esc-Exit", 8000)) << pane.dump();
  pane.keys("Escape");
  ASSERT_TRUE(pane.waitFor("Exit Tolv?", 5000)) << pane.dump();  // a title keeps its 2 s
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_TRUE(pane.shows("Exit Tolv?")) << pane.dump();
  EXPECT_TRUE(pane.shows("F1-Help Yes No")) << pane.dump();
  pane.keys("y");
  EXPECT_EQ(pane.exitCode(), 0) << pane.dump();
  EXPECT_TRUE(pane.shows("Thanks you for playing Tolv!")) << pane.dump();
  EXPECT_TRUE(pane.modesRestored());
}

// With the M switch the game has no mouse, and the terminal keeps it (for selecting and
// pasting): no mouse reports are asked for. Without it they are.
TEST_F(ProgramInTmux, TheMSwitchLeavesTheMouseToTheTerminal) {
  for (const char* args : {" fm", " f"}) {
    SCOPED_TRACE(args);
    TmuxPane pane(Game() + args, 80, 25);
    ASSERT_TRUE(pane.waitFor("AnyKey-Continue", 6000)) << pane.dump();
    EXPECT_EQ(pane.format("#{mouse_any_flag}#{mouse_sgr_flag}"),
              std::string(args) == " fm" ? "00" : "11");
  }
}

TEST_F(ProgramInTmux, StartsInColourAndLeavesOnSigterm) {
  TmuxPane pane(Game() + " f", 80, 25);  // fast mode: the titles without their animation
  ASSERT_TRUE(pane.waitFor("AnyKey-Continue", 6000)) << pane.dump();
  std::string all;
  for (const std::string& r : pane.screen(true)) all += r;
  EXPECT_NE(all.find("38;5;"), std::string::npos);  // the PC's colours, from the 256
  int pid = pane.pidOf("tolv");
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_EQ(pane.exitCode(), 143) << pane.dump();
  EXPECT_TRUE(pane.modesRestored());
  EXPECT_EQ(pane.format("#{alternate_on}#{mouse_any_flag}#{cursor_flag}#{keypad_cursor_flag}"),
            "0010");
}

}  // namespace
}  // namespace tolv::e2e
