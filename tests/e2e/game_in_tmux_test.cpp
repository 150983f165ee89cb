// The whole game through the real program in tmux: titles, names, a turn's screen, a full game
// against the PC in fast mode, and the exit screen left on the terminal. Every step waits for
// what the screen shows, never for a fixed time.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "game_pane.hpp"

namespace tolv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// One row as its cells: one UTF-8 character each (all the game's glyphs are one column wide).
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  for (unsigned char c : row) {
    if ((c & 0xC0) == 0x80 && !cells.empty())
      cells.back() += static_cast<char>(c);
    else
      cells.emplace_back(1, static_cast<char>(c));
  }
  return cells;
}

// The cells col .. col + count - 1 of a row (1-based) as one text.
std::string CellsAt(const std::string& row, int col, int count) {
  std::vector<std::string> cells = Cells(row);
  std::string s;
  for (int c = col; c < col + count && c <= static_cast<int>(cells.size()); ++c) s += cells[c - 1];
  return s;
}

// The 256-colour numbers of the cell at (row, col) of a screen captured with escapes, as
// "fg/bg" (-1 for the terminal's default).
std::string ColoursAt(const std::vector<std::string>& screen, int row, int col) {
  const std::vector<std::vector<PaneCell>> grid = PaneCells(screen);
  if (row < 1 || row > static_cast<int>(grid.size())) return "none";
  const std::vector<PaneCell>& cells = grid[row - 1];
  if (col < 1 || col > static_cast<int>(cells.size())) return "none";
  return std::to_string(cells[col - 1].fg) + "/" + std::to_string(cells[col - 1].bg);
}

// The colours of the palette as the terminal host shows them.
constexpr const char* kWhiteOnBlue = "231/19";
constexpr const char* kYellowOnBlue = "227/19";
constexpr const char* kWhiteOnBlack = "231/16";

// What the key bar's row says while a save waits for another game's lock.
constexpr const char* kSaving = "Saving the top ten: waiting for another game to save it...";

// The process has taken the signal: it is no longer pending, for the process or its main
// thread (or the process is gone).
bool SignalTaken(int pid, int sig) {
  std::stringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
    if ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1) return false;
  }
  return true;
}

class GameInTmux : public GameInPane {
 protected:
  void TearDown() override {
    ReleaseTheLock();
    GameInPane::TearDown();
  }

  // The game with these arguments, started in the test's own folder; after it the pane's shell
  // also keeps its terminal modes in the file after.
  void Start(const std::string& args, const std::string& env = "") {
    std::string game = env + " " + Game() + " " + args;
    if (!limits_.empty()) game = "(" + limits_ + "; " + game + ")";
    Run(prelude_ + game, afterGame_ + "stty -g > after; ");
  }

  bool RowHas(int r, const std::string& text) { return pane().rowHas(r, text); }
  bool WaitRow(int r, const std::string& text, int timeoutMs = 4000) {
    return pane().waitRow(r, text, timeoutMs);
  }

  // Sends keys and waits until the screen is no longer what it was before them.
  bool Press(const std::string& keys) {
    std::vector<std::string> before = pane().screen();
    pane().keys(keys);
    return TmuxPane::WaitUntil([&] { return pane().screen() != before; }, 3000);
  }

  // The titles, one name and the PC, up to the first turn's key bar.
  void StartGameAgainstPc(const std::string& args, const std::string& name,
                          const std::string& env = "") {
    Start(args, env);
    PlayToFirstTurn(pane(), {.name = name});
  }

  // The exit screen on the pane's rows 1 to 20 as the program leaves it, or moved up by `up`
  // rows when the terminal scrolled after it.
  void ExpectExitScreen(int up = 0) {
    std::vector<std::string> text = pane().screen();
    ASSERT_EQ(text.size(), 25u) << pane().dump();
    auto centredOn = [&](int row, const std::string& what) {
      int width = static_cast<int>(Cells(what).size());
      return CellsAt(text[row - up - 1], (80 - width) / 2 + 1, width) == what;
    };
    EXPECT_TRUE(centredOn(9, "Thanks you for playing Tolv!")) << pane().dump();
    EXPECT_TRUE(centredOn(11, "Feel free to give our BBS a call to find out more about us."));
    EXPECT_TRUE(centredOn(14, "The author welcomes any comments, questions , or complaints:"));
    EXPECT_TRUE(centredOn(17, "Donations ($5 sugg) appreciated, but by no means required."));
    EXPECT_TRUE(centredOn(18, "A diskette containing all of my games is sent to donators."));
    EXPECT_TRUE(centredOn(20, "Please share a copy of this game with friends!"));
    // The logo box of the first title screen on rows 1 to 7, its letters yellow on red.
    if (up == 0) {
      EXPECT_EQ(CellsAt(text[0], 6, 1), "█") << pane().dump();
    }
    EXPECT_NE(text[5 - up].find("Zentravox Software presents..."), std::string::npos)
        << pane().dump();
    std::vector<std::string> colours = pane().screen(true);
    EXPECT_EQ(ColoursAt(colours, 9 - up, 27), kWhiteOnBlack);
    for (int row = 2 + up; row <= 5; ++row) {
      for (int col = 8; col <= 72; ++col) {
        // A blank shows no foreground: only its background counts.
        std::string want = CellsAt(text[row - up - 1], col, 1) == " " ? "/124" : "227/124";
        ASSERT_TRUE(ColoursAt(colours, row - up, col).ends_with(want)) << row << "," << col;
      }
    }
  }

  // At Cy's first turn against the PC, in an emptied folder, with the top ten cleared by Alt-C
  // so that leaving saves it.
  void StartWithTheTopTenCleared(const std::string& args = "f", const std::string& env = "") {
    EmptyTheFolder();
    StartGameAgainstPc(args, "Cy", env);
    if (HasFatalFailure()) return;
    pane().keys("t");
    ASSERT_TRUE(pane().waitFor("ZNTOLV Top Ten Scores!")) << pane().dump();
    pane().keys("M-c");
    ASSERT_TRUE(pane().waitFor("Clear TopTenScores?")) << pane().dump();
    pane().keys("y");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return !pane().shows("Clear TopTenScores?"); }));
    pane().keys("Enter");
    ASSERT_TRUE(WaitRow(25, "PgDn-Turn")) << pane().dump();
  }
  // The top-ten file's lock, held by the test as another game's save would hold it.
  void HoldTheLock() {
    lock_ = open((dir_ + "/.ZNTOLV.SCR.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock_, 0) << std::strerror(errno);
    ASSERT_EQ(flock(lock_, LOCK_EX), 0);
  }
  void ReleaseTheLock() {
    if (lock_ >= 0) close(lock_);
    lock_ = -1;
  }

  std::string limits_;               // shell commands for the game's own subshell (ulimit)
  std::string prelude_, afterGame_;  // shell commands before the game, and after it ends
  int lock_ = -1;
};

TEST_F(GameInTmux, TitlesNamesAndThePlayScreen) {
  StartGameAgainstPc("", "Ann");
  if (HasFatalFailure()) return;
  std::vector<std::string> text = pane().screen(), colours = pane().screen(true);
  ASSERT_EQ(text.size(), 25u) << pane().dump();
  // The board frame from column 18 to 63, the game's title on its top edge, in seat 1's
  // colours.
  EXPECT_EQ(CellsAt(text[0], 18, 12), "█▀ Game  1 ▀") << pane().dump();
  EXPECT_EQ(CellsAt(text[0], 63, 1), "█");
  EXPECT_EQ(
      CellsAt(text[22], 18, 46), "█" + [] {
        std::string s;
        for (int i = 0; i < 44; ++i) s += "▄";
        return s;
      }() + "█");
  EXPECT_EQ(CellsAt(text[0], 2, 16), std::string(16, ' '));  // column 1 may hold the pointer
  // A full block covers its cell: only its foreground shows.
  EXPECT_EQ(CellsAt(text[0], 18, 1), "█");
  EXPECT_TRUE(ColoursAt(colours, 1, 18).starts_with("231/")) << colours[0];
  EXPECT_EQ(ColoursAt(colours, 1, 19), kWhiteOnBlue) << colours[0];
  EXPECT_EQ(ColoursAt(colours, 1, 22), kWhiteOnBlue);
  // The hand beside it, with its first tolv dealt.
  EXPECT_EQ(CellsAt(text[4], 2, 9), "█▀ Hand ▀");
  EXPECT_NE(CellsAt(text[6], 3, 10).find_first_not_of(' '), std::string::npos) << pane().dump();
  // The scorecard with the player's name in its colour.
  EXPECT_NE(text[1].find("▀ Scorecard ▀"), std::string::npos) << pane().dump();
  size_t at = text[2].find("Ann");
  ASSERT_NE(at, std::string::npos) << pane().dump();
  int nameCol = static_cast<int>(Cells(text[2].substr(0, at)).size()) + 1;
  EXPECT_EQ(ColoursAt(colours, 3, nameCol), kYellowOnBlue) << colours[2];
  EXPECT_NE(text[3].find("Round1\u2192   0"), std::string::npos) << pane().dump();
  EXPECT_NE(text[7].find("Total:   0"), std::string::npos);
  EXPECT_NE(text[11].find("Round:  1"), std::string::npos);
  // The credit line on row 24, white on black.
  at = text[23].find("Tolv v1.0");
  ASSERT_NE(at, std::string::npos) << pane().dump();
  EXPECT_EQ(ColoursAt(colours, 24, static_cast<int>(at) + 1), kWhiteOnBlack) << colours[23];
  // The key bar of a turn, its keys yellow on blue.
  EXPECT_EQ(CellsAt(text[24], 4, 74),
            "F1-Help Sound AllScores fast T I Esc-Exit \u2191\u2193\u2192\u2190-Move PgDn-Turn "
            "Hint \u25c4\u2518-Done")
      << text[24];
  EXPECT_EQ(ColoursAt(colours, 25, 4), kYellowOnBlue) << colours[24];
  EXPECT_EQ(ColoursAt(colours, 25, 6), "248/19") << colours[24];
  EXPECT_EQ(pane().format("#{alternate_on}"), "1");
}

TEST_F(GameInTmux, WholeFastGameAgainstThePc) {
  StartGameAgainstPc("f", "Ann");
  if (HasFatalFailure()) return;
  // Plays from the screen: every wait is told apart by its key bar and answered like a
  // person would, until the exit screen.
  std::vector<std::string> seen;  // the boxes and questions met, in order
  auto note = [&](const std::string& what) {
    if (seen.empty() || seen.back() != what) seen.push_back(what);
  };
  // Each wait: its key bar, a text on the screen that tells it from the others, and the answer.
  struct Wait {
    const char* bar;
    const char* text;
    const char* name;
    const char* keys;
  };
  static const Wait kWaits[] = {
      {"-Point", "No matches.  Take a zero?", "take a zero", "y"},
      {"-Point", "Invalid move.  End your turn?", "end turn", "y"},
      {"-Point", "Play again?", "Play again?", "n"},
      {"-Continue", "to start your round #", "round prompt", "Enter"},
      {"-Continue", "Press \u25c4\u2518 for PC's turn.", "PC's turn", "Enter"},
      {"-Continue", "Press \u25c4\u2518 for Ann's turn.", "Ann's turn", "Enter"},
      {"-Continue", "Board filled:", "bonus", "Enter"},
      {"-Done", "End Of Round 1", "End Of Round 1", "Enter"},
      {"-Done", "End Of Round 2", "End Of Round 2", "Enter"},
      {"-Done", "End Of Game  1", "End Of Game  1", "Enter"},
      {"-Done", "Top Ten Scores!", "Top Ten Scores!", "Enter"},
      {"-Done", "Stats after game  1", "Stats after game  1", "Enter"},
      {"PgDn-Turn", "", "move", "Enter"},  // a turn: place the tolv where the cursor stands
  };
  std::vector<std::string> endOfGame;  // the screen of the "End Of Game" table
  int moves = 0;
  auto deadline = Clock::now() + std::chrono::seconds(60);
  bool exited = false;
  while (!exited && Clock::now() < deadline) {
    std::vector<std::string> screen = pane().settled();
    if (Has(screen, "Thanks you for playing Tolv!")) {
      exited = true;
      break;
    }
    const std::string bar = screen.size() == 25 ? screen[24] : "";
    for (const Wait& w : kWaits) {
      if (bar.find(w.bar) == std::string::npos || !Has(screen, w.text)) continue;
      if (std::string(w.name) == "move") ++moves;
      note(w.name);
      if (std::string(w.name) == "End Of Game  1") endOfGame = screen;
      Press(w.keys);
      break;
    }
    // Anything else is the PC at work or a screen on its way: look again.
  }
  ASSERT_TRUE(exited) << "no exit screen within the time:\n" << pane().dump();
  EXPECT_EQ(ExitCode(), 0) << pane().dump();
  EXPECT_GE(moves, 3);  // at least the first placement of each of her turns

  // The road through the game, without the questions of the turns (they depend on the deal):
  // the first round's prompts were answered on the way in.
  std::vector<std::string> road;
  for (const std::string& s : seen)
    if (s != "move" && s != "take a zero" && s != "end turn" && s != "bonus") road.push_back(s);
  EXPECT_EQ(road, (std::vector<std::string>{
                      "PC's turn", "End Of Round 1",                                //
                      "Ann's turn", "round prompt", "PC's turn", "End Of Round 2",  //
                      "Ann's turn", "round prompt", "Top Ten Scores!",              //
                      "PC's turn", "Top Ten Scores!",                               //
                      "End Of Game  1", "Stats after game  1", "Play again?"}))
      << [&] {
           std::string order;
           for (const std::string& s : seen) order += s + "; ";
           return order;
         }();
  ASSERT_FALSE(endOfGame.empty());
  EXPECT_TRUE(Has(endOfGame, "Ann")) << pane().dump();
  EXPECT_TRUE(Has(endOfGame, "PC"));

  // The exit screen, and the top-ten file in the working directory: ten records of 24 bytes,
  // with both players in it.
  EXPECT_TRUE(pane().shows("Please share a copy of this game with friends!")) << pane().dump();
  std::string scores = ReadFile(dir_ + "/ZNTOLV.SCR");
  EXPECT_EQ(scores.size(), 240u);
  EXPECT_NE(scores.find(std::string("\x03") + "Ann"), std::string::npos);  // length, then name
  EXPECT_NE(scores.find(std::string("\x02") + "PC"), std::string::npos);
}

TEST_F(GameInTmux, EscYesLeavesTheExitScreenOnTheTerminal) {
  StartGameAgainstPc("f", "Bo");
  if (HasFatalFailure()) return;
  pane().keys("Escape");
  ASSERT_TRUE(pane().waitFor("Exit Tolv?")) << pane().dump();
  ASSERT_TRUE(WaitRow(25, "-Point")) << pane().dump();
  pane().keys("y");
  ASSERT_EQ(ExitCode(), 0) << pane().dump();
  // Nothing has written to the pane since the program ended: the cursor is where it left it,
  // at column 1 of row 24, below the exit screen on the normal screen.
  EXPECT_EQ(pane().format("#{cursor_x},#{cursor_y}"), "0,23");
  EXPECT_EQ(pane().format("#{alternate_on}"), "0");
  EXPECT_EQ(ReadFile(pane().dir() + "/before"), ReadFile(dir_ + "/after"));
  ExpectExitScreen();
  // Nothing was played to the end, so no top-ten file was written.
  struct stat st;
  EXPECT_NE(stat((dir_ + "/ZNTOLV.SCR").c_str(), &st), 0);
}

// --scores and --user-scores put the top-ten file where they say, and nothing in the current
// folder: the table cleared with Alt-C is saved on leaving.
TEST_F(GameInTmux, TopTenFileGoesWhereTheOptionsSay) {
  const struct {
    const char *args, *env, *file;
  } cases[] = {
      {"f --scores=mine.scr", "", "mine.scr"},
      {"f --user-scores", "XDG_DATA_HOME=\"$PWD/data\"", "data/tolv/ZNTOLV.SCR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args + std::string(" ") + c.env);
    StartWithTheTopTenCleared(c.args, c.env);
    if (HasFatalFailure()) return;
    ExitByEscYes(pane());
    if (HasFatalFailure()) return;
    ASSERT_EQ(ExitCode(), 0) << pane().dump();
    EXPECT_EQ(ReadFile(dir_ + "/" + c.file).size(), 240u);
    struct stat st;
    EXPECT_NE(stat((dir_ + "/ZNTOLV.SCR").c_str(), &st), 0);
    pane_.reset();
  }
}

// Ctrl-C, SIGTERM and SIGHUP leave as Esc then Yes do: the exit screen on the normal screen and
// the cursor below it, with the exit code of the signal.
TEST_F(GameInTmux, QuitSignalsLeaveTheExitScreenAsEscYesDoes) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Start("f");
    ASSERT_TRUE(WaitRow(25, "AnyKey-Continue", 6000)) << pane().dump();
    const int pid = GamePid();
    ASSERT_GT(pid, 0);
    kill(pid, sig);
    ASSERT_EQ(ExitCode(), 128 + sig) << pane().dump();
    EXPECT_EQ(pane().format("#{cursor_x},#{cursor_y}"), "0,23");
    EXPECT_EQ(pane().format("#{alternate_on}#{mouse_any_flag}"), "00");
    EXPECT_EQ(ReadFile(pane().dir() + "/before"), ReadFile(dir_ + "/after"));
    ExpectExitScreen();
    pane_.reset();
    std::remove((dir_ + "/after").c_str());
  }
}

// A terminal that closes hangs up more than once (its program, then the kernel as the shell
// leading the session goes): the game still leaves through its exit, with the top ten saved,
// instead of being cut short in the middle of the save. A second request of another kind still
// leaves at once. The second signal comes while the save waits for a lock the test holds.
TEST_F(GameInTmux, AHangUpToldTwiceStillSavesTheTopTen) {
  for (const int second : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(second));
    StartWithTheTopTenCleared();
    if (HasFatalFailure()) return;
    HoldTheLock();
    if (HasFatalFailure()) return;
    const int pid = GamePid();
    ASSERT_GT(pid, 0);
    kill(pid, SIGHUP);
    ASSERT_TRUE(WaitRow(25, kSaving)) << pane().dump();
    kill(pid, second);
    // The lock goes only once the game has taken the second signal: a SIGTERM has ended it.
    if (second == SIGTERM) ExitCode();
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return SignalTaken(pid, second); }));
    ReleaseTheLock();
    ASSERT_EQ(ExitCode(), 128 + second) << pane().dump();
    EXPECT_EQ(ReadFile(pane().dir() + "/before"), ReadFile(dir_ + "/after"));
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      left.insert(e.path().filename().string());
    if (second == SIGHUP) {
      EXPECT_EQ(left, (std::set<std::string>{"ZNTOLV.SCR", ".ZNTOLV.SCR.lock", "after", "code"}));
      EXPECT_EQ(ReadFile(dir_ + "/ZNTOLV.SCR").size(), 240u);
    } else {
      EXPECT_EQ(left, (std::set<std::string>{".ZNTOLV.SCR.lock", "after", "code"}));
    }
    pane_.reset();
  }
}

// A save that waits for another game's lock says so in the key bar's row, over the exit screen;
// what is typed meanwhile is discarded as the program leaves, never run by the shell. A second
// Ctrl-C in the wait leaves at once, saying on stderr that the top ten was not saved. The
// terminal keeps what was typed at a Ctrl-C (noflsh), as a second kill -INT would.
TEST_F(GameInTmux, ASaveWaitingForTheLockSaysSoAndLeavesNoKeysToTheShell) {
  for (const bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "Ctrl-C twice" : "Esc, Yes");
    prelude_ = "trap : INT; stty noflsh; ";  // the shell lives on to read what is left typed
    afterGame_ = "timeout --foreground 1 cat > typed; ";
    StartWithTheTopTenCleared();
    if (HasFatalFailure()) return;
    HoldTheLock();
    if (HasFatalFailure()) return;
    if (twice) {
      pane().keys("C-c");
    } else {
      pane().keys("Escape");
      ASSERT_TRUE(pane().waitFor("Exit Tolv?")) << pane().dump();
      pane().keys("y");
    }
    ASSERT_TRUE(WaitRow(25, kSaving)) << pane().dump();
    EXPECT_TRUE(pane().shows("Please share a copy of this game with friends!")) << pane().dump();
    pane().literal("touch LEAKED");
    pane().keys("Enter");
    // The lock goes once the typing is in the terminal, and once the second Ctrl-C has ended
    // the game.
    TmuxPane::WaitUntil([&] { return pane().typedAhead() >= 13; });
    if (twice) {
      pane().keys("C-c");
      ExitCode();
    }
    ReleaseTheLock();
    ASSERT_EQ(ExitCode(), twice ? 130 : 0) << pane().dump();
    EXPECT_EQ(ReadFile(dir_ + "/typed"), "") << "reached the shell";
    const std::string left = "tolv: left at once during the save: the top ten was not saved";
    EXPECT_EQ(pane().shows(left), twice) << pane().dump();
    if (twice) {
      EXPECT_EQ(ReadFile(dir_ + "/ZNTOLV.SCR"), "");
    } else {
      EXPECT_EQ(ReadFile(dir_ + "/ZNTOLV.SCR").size(), 240u);
      EXPECT_FALSE(pane().shows(kSaving)) << "the exit screen is left as it is\n" << pane().dump();
    }
    pane_.reset();
  }
}

// A line the program prints after giving the terminal back starts on a line of its own below
// what the screen shows.
TEST_F(GameInTmux, LinesOnStderrComeBelowTheExitScreen) {
  {
    std::ofstream damaged(dir_ + "/ZNTOLV.SCR", std::ios::binary);
    damaged << "0123456789";  // 10 bytes, not 240: reported on leaving
  }
  Start("f");
  ASSERT_TRUE(WaitRow(25, "AnyKey-Continue", 6000)) << pane().dump();
  pane().keys("Space");
  ASSERT_TRUE(pane().waitFor("Dedicated to everyone", 6000)) << pane().dump();
  ASSERT_TRUE(WaitRow(25, "AnyKey-Continue", 6000)) << pane().dump();
  pane().keys("Space");
  ASSERT_TRUE(pane().waitFor(" Player Names ")) << pane().dump();  // the file was read
  kill(GamePid(), SIGINT);
  ASSERT_EQ(ExitCode(), 130) << pane().dump();
  // The line starts at row 24, below the exit screen; as it runs on over three rows the
  // terminal scrolls, and the exit screen moves up whole.
  int up = -1;
  for (int row = 1; row <= 25 && up < 0; ++row)
    if (pane().row(row).rfind("tolv: the top-ten file", 0) == 0) up = 24 - row;
  ASSERT_GE(up, 0) << pane().dump();
  ExpectExitScreen(up);
}

// Over the file-size limit a save fails with its error and says so, instead of the signal for it
// ending the game in the middle of the save with the terminal still the game's. The top ten is
// cleared with Alt-C sent as CSI-u, as some terminals send it.
TEST_F(GameInTmux, ASaveOverTheFileSizeLimitIsAFailedSave) {
  limits_ = "ulimit -f 0";
  StartGameAgainstPc("f", "Cy");
  if (HasFatalFailure()) return;
  pane().keys("t");
  ASSERT_TRUE(pane().waitFor("Top Ten Scores!")) << pane().dump();
  Shell(pane().tmux() + " send-keys -t e2e -H 1b 5b 39 39 3b 33 75");  // ESC [ 99 ; 3 u
  ASSERT_TRUE(pane().waitFor("Clear TopTenScores?")) << pane().dump();
  pane().keys("y");
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return !pane().shows("Clear TopTenScores?"); }));
  pane().keys("Enter");
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return !pane().shows("Top Ten Scores!"); }));
  ExitByEscYes(pane());
  if (HasFatalFailure()) return;
  EXPECT_EQ(ExitCode(), 101) << pane().dump();
  EXPECT_EQ(ReadFile(pane().dir() + "/before"), ReadFile(dir_ + "/after"));
  EXPECT_TRUE(pane().shows("Runtime error 101 in SaveTopTen")) << pane().dump();
  EXPECT_TRUE(pane().shows("File too large")) << pane().dump();
}

}  // namespace
}  // namespace tolv::e2e
