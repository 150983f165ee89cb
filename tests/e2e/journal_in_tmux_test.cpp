// Runs recorded through the real terminal program in tmux replay headless to the same frames
// and tones; a run killed at any moment is resumed at the very screen where it stopped; a cast
// of a replay shows its last frame in a terminal; damaged journals are refused and left alone.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "game_pane.hpp"

namespace tolv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The screen once it has stopped changing for a moment.
std::vector<std::string> Settled(const TmuxPane& pane) {
  return pane.settled(80, 3000);
}

class JournalInTmux : public GameInPane {
 public:
  // The game in the test's folder, its journals in the test's state folder, logging its frames
  // and tones to log. wrap comes before the game's file.
  void Start(const std::string& args, const std::string& log = "rec.log",
             const std::string& wrap = "") {
    Run("XDG_STATE_HOME=" + Quote(dir_ + "/state") +
        " TOLV_TEST_FRAME_LOG=" + Quote(dir_ + "/" + log) + " " + wrap + Game() + " " + args);
  }
  // A run recorded to journal: the titles, the first turn, and out by Esc, Yes.
  void RecordToTheFirstTurn(const std::string& journal) {
    Start("f --record=" + journal);
    PlayToFirstTurn(pane(), {});
    if (HasFatalFailure()) return;
    ExitByEscYes(pane());
    if (HasFatalFailure()) return;
    ASSERT_EQ(ExitCode(), 0);
  }
  // What the journal's runs are played with, reached from their table.
  using GameInPane::ExitCode;
  using GameInPane::GamePid;
  using GameInPane::pane;

  // Answers every wait of a game as a player would, by keys, until the exit screen (or until the
  // screen shows stopAt).
  bool PlayToTheEnd(int seconds = 60, const std::string& stopAt = "") {
    struct Wait {
      const char *bar, *text, *keys;
    };
    static const Wait kWaits[] = {
        {"-Point", "Take a zero?", "y"}, {"-Point", "End your turn?", "y"},
        {"-Point", "Play again?", "n"},  {"-Continue", "", "Enter"},
        {"-Done", "", "Enter"},          {"PgDn-Turn", "", "Enter"},
    };
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
      const std::vector<std::string> screen = Settled(pane());
      if (Has(screen, "Thanks you for playing Tolv!")) return true;
      if (!stopAt.empty() && Has(screen, stopAt)) return true;
      const std::string bar = screen.size() == 25 ? screen[24] : "";
      for (const Wait& w : kWaits) {
        if (bar.find(w.bar) == std::string::npos || !Has(screen, w.text)) continue;
        pane().keys(w.keys);
        break;
      }
    }
    return false;
  }
  // Replays the run's journal headless (as a cast), logging its frames and tones.
  std::string Replay(const std::string& journal, const std::string& log) {
    return Shell("cd " + Quote(dir_) + " && TOLV_TEST_FRAME_LOG=" + Quote(dir_ + "/" + log) + " " +
                 Game() + " --replay=" + Quote(journal) + " --cast=" + Quote(dir_ + "/run.cast") +
                 " 2>&1; echo rc=$?");
  }
};

struct RecordedRun {
  const char* name;
  const char* args;
  void (*play)(JournalInTmux& t);
  // Runs the game on a clock sixty times as fast (libfaketime): every clock it reads, and the
  // timeouts of its waits, so that five minutes of idling pass in five seconds.
  bool fastClock = false;
};

// libfaketime's speed-up for the game's clocks, the monotonic ones too. Preloaded, it comes
// before a sanitizer's runtime, which then must not insist on coming first.
const char kFastClock[] =
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 "
    "FAKETIME_DONT_FAKE_MONOTONIC=0 faketime -f '+0 x60' ";

const RecordedRun kRuns[] = {
    {"WholeFastGameByKeys", "f",
     [](JournalInTmux& t) {
       PlayToFirstTurn(t.pane(), {});
       ASSERT_TRUE(t.PlayToTheEnd()) << t.pane().dump();
     }},
    {"ByMouse", "",
     [](JournalInTmux& t) {
       ASSERT_TRUE(t.pane().waitRow(25, "AnyKey-Continue", 6000)) << t.pane().dump();
       t.pane().click(40, 12);
       ASSERT_TRUE(t.pane().waitFor("Dedicated to everyone", 6000)) << t.pane().dump();
       ASSERT_TRUE(t.pane().waitRow(25, "AnyKey-Continue", 6000)) << t.pane().dump();
       t.pane().click(40, 12);
       ASSERT_TRUE(t.pane().waitRow(25, "F2-Color")) << t.pane().dump();
       for (char letter : std::string("ANN")) t.pane().click(32 + (letter - 'A'), 25);
       ASSERT_TRUE(t.pane().waitFor("1:ANN ")) << t.pane().dump();
       t.pane().click(60, 25);
       ASSERT_TRUE(t.pane().waitFor(" 2:")) << t.pane().dump();
       t.pane().click(60, 25);
       ASSERT_TRUE(t.pane().waitRow(11, "Yes  No")) << t.pane().dump();
       t.pane().click(51, 11);
       ASSERT_TRUE(t.pane().waitFor("for ANN's turn.")) << t.pane().dump();
       t.pane().click(40, 2);
       ASSERT_TRUE(t.pane().waitFor("to start your round #1")) << t.pane().dump();
       t.pane().click(40, 12);
       ASSERT_TRUE(t.pane().waitRow(25, "PgDn-Turn")) << t.pane().dump();
       t.pane().click(30, 20, 2);  // turns the tolv
       t.pane().click(44, 12);     // a hole: the cursor goes there
       t.pane().click(44, 12);     // and places it, if it fits
       Settled(t.pane());
       ExitByEscYes(t.pane());
     }},
    {"DemoMode", "d f",
     [](JournalInTmux& t) {
       ASSERT_TRUE(t.pane().waitFor("Game  1", 8000)) << t.pane().dump();
       std::this_thread::sleep_for(std::chrono::milliseconds(1500));
       ExitByEscYes(t.pane());
     }},
    {"HelpQuickHideAltCAndAResize", "f",
     [](JournalInTmux& t) {
       PlayToFirstTurn(t.pane(), {});
       const std::vector<std::string> turn = Settled(t.pane());
       t.pane().keys("F1");
       ASSERT_TRUE(TmuxPane::WaitUntil([&] { return t.pane().screen() != turn; }))
           << t.pane().dump();
       for (int page = 0; page < 4 && !t.pane().rowHas(25, "PgDn-Turn"); ++page) {
         Settled(t.pane());
         t.pane().keys("Enter");  // the help's pages, then back to the turn
         t.pane().waitRow(25, "PgDn-Turn", 1000);
       }
       ASSERT_TRUE(t.pane().waitRow(25, "PgDn-Turn")) << t.pane().dump();
       t.pane().keys("b");  // the quick hide's DOS prompt
       ASSERT_TRUE(t.pane().waitFor(">")) << t.pane().dump();
       t.pane().literal("ok");
       t.pane().keys("Enter");
       ASSERT_TRUE(t.pane().waitRow(25, "PgDn-Turn")) << t.pane().dump();
       t.pane().keys("t");
       ASSERT_TRUE(t.pane().waitFor("Top Ten Scores!")) << t.pane().dump();
       t.pane().keys("M-c");
       ASSERT_TRUE(t.pane().waitFor("Clear TopTenScores?")) << t.pane().dump();
       t.pane().keys("y");
       Settled(t.pane());
       t.pane().keys("Enter");
       ASSERT_TRUE(t.pane().waitRow(25, "PgDn-Turn")) << t.pane().dump();
       t.pane().resize(100, 30);
       Settled(t.pane());
       t.pane().resize(80, 25);
       Settled(t.pane());
       ExitByEscYes(t.pane());
     }},
    {"SigtermExit", "f",
     [](JournalInTmux& t) {
       PlayToFirstTurn(t.pane(), {});
       kill(t.GamePid(), SIGTERM);
     }},
    {"ScreenSaver", "f",
     [](JournalInTmux& t) {
       PlayToFirstTurn(t.pane(), {});
       const std::vector<std::string> turn = Settled(t.pane());
       // Five idle minutes of the game's clock.
       ASSERT_TRUE(t.pane().waitFor("Tolv screen save mode.  Press any key to return", 15000))
           << t.pane().dump();
       EXPECT_FALSE(t.pane().shows("PgDn-Turn")) << t.pane().dump();
       t.pane().keys("Right");
       ASSERT_TRUE(TmuxPane::WaitUntil([&] { return t.pane().screen() == turn; }))
           << t.pane().dump();
       ExitByEscYes(t.pane());
     },
     true},
};

class RecordedRunInTmux : public JournalInTmux,
                          public ::testing::WithParamInterface<RecordedRun> {};

// Every presented frame and every tone of the run in the terminal, in order, are those of its
// journal replayed headless.
TEST_P(RecordedRunInTmux, ReplaysHeadlessToTheSameFramesAndTones) {
  if (GetParam().fastClock && Shell("command -v faketime").empty())
    GTEST_SKIP() << "faketime is not installed (Debian package faketime)";
  Start(std::string(GetParam().args) + " --record=run.journal", "rec.log",
        GetParam().fastClock ? kFastClock : "");
  GetParam().play(*this);
  if (HasFatalFailure()) return;
  ASSERT_GE(ExitCode(), 0) << pane().dump();
  const std::string recorded = ReadFile(dir_ + "/rec.log");
  ASSERT_GT(recorded.size(), 100u);
  EXPECT_EQ(Replay("run.journal", "rep.log"), "rc=0\n") << pane().dump();
  const std::string replayed = ReadFile(dir_ + "/rep.log");
  EXPECT_TRUE(replayed == recorded) << "the replay's frames or tones differ from the run's ("
                                    << replayed.size() << " and " << recorded.size() << " bytes)";
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "/run.journal").c_str(), &st), 0);
  std::printf("journal of %s: %lld bytes\n", GetParam().name, static_cast<long long>(st.st_size));
}

INSTANTIATE_TEST_SUITE_P(Runs, RecordedRunInTmux, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed at a random moment of a game, the run is offered at the next start, and Yes goes on at
// the screen it stopped at; the game then played to its end saves its entries once.
TEST_F(JournalInTmux, AKilledRunResumesAtItsLastScreenAndSavesItsEntriesOnce) {
  const char* soak = std::getenv("TOLV_SOAK_KILLS");
  const int runs = soak ? std::max(1, std::atoi(soak)) : 2;
  std::mt19937 random(std::random_device{}());
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    EmptyTheFolder();
    Start("f");
    PlayToFirstTurn(pane(), {});
    if (HasFatalFailure()) return;
    // Some turns, then the kill at a moment chosen at random.
    const int moves = std::uniform_int_distribution<int>(0, 6)(random);
    for (int m = 0; m < moves; ++m) {
      const std::vector<std::string> screen = Settled(pane());
      const std::string bar = screen.size() == 25 ? screen[24] : "";
      pane().keys(bar.find("-Point") != std::string::npos ? "y" : "Enter");
    }
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
    const int pid = GamePid();
    ASSERT_GT(pid, 0);
    const std::vector<std::string> before = Settled(pane());
    kill(pid, SIGKILL);
    ASSERT_EQ(ExitCode(), 128 + SIGKILL);

    Start("f", "resumed.log");
    ASSERT_TRUE(pane().waitFor("Go on with the unfinished game (round ", 6000)) << pane().dump();
    EXPECT_TRUE(pane().shows("Ann's turn)?") || pane().shows("PC's turn)?")) << pane().dump();
    pane().keys("y");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().screen() == before; }, 4000))
        << "before the kill:\n"
        <<
        [&] {
          std::string d;
          for (const std::string& r : before) d += "|" + r + "\n";
          return d;
        }()
        << "resumed:\n"
        << pane().dump();
    ASSERT_TRUE(PlayToTheEnd()) << pane().dump();
    ASSERT_EQ(ExitCode(), 0) << pane().dump();
    const std::string table = ReadFile(dir_ + "/ZNTOLV.SCR");
    ASSERT_EQ(table.size(), 240u);
    size_t entries = 0;
    for (size_t at = table.find("Ann"); at != std::string::npos; at = table.find("Ann", at + 1))
      ++entries;
    EXPECT_EQ(entries, 1u);
    // The run is a recording now: the next start asks nothing.
    Start("f");
    ASSERT_TRUE(pane().waitFor("Zentravox Software presents...", 6000)) << pane().dump();
    EXPECT_FALSE(pane().shows("unfinished")) << pane().dump();
    // Killed again, and not offered with --no-resume: it becomes a recording all the same.
    kill(GamePid(), SIGKILL);
    ASSERT_EQ(ExitCode(), 128 + SIGKILL);
    Start("f --no-resume");
    ASSERT_TRUE(pane().waitFor("Zentravox Software presents...", 6000)) << pane().dump();
    EXPECT_EQ(Shell("ls " + Quote(dir_ + "/state/tolv") + " | grep -c 'run$'"), "1\n");
    pane_.reset();
  }
}

// A run stopped as a player or the system would stop it, again and again, each time resumed:
// a hang-up or a TERM (the game saves as it leaves), a kill, a kill that tore the journal's last
// record. Whatever the order, the entry the game earned is in the table once.
TEST_F(JournalInTmux, AResumedRunNeverSavesAnEntryTwice) {
  constexpr int kTorn = 0;  // a kill, and the journal's last bytes cut off
  const struct {
    const char* what;
    std::vector<int> stops;
  } chains[] = {
      {"hang-up, kill", {SIGHUP, SIGKILL}},
      {"hang-up, torn kill, term, kill, hang-up", {SIGHUP, kTorn, SIGTERM, SIGKILL, SIGHUP}},
  };
  for (const auto& chain : chains) {
    SCOPED_TRACE(chain.what);
    EmptyTheFolder();
    Start("f");
    PlayToFirstTurn(pane(), {.name = "Zoe"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PlayToTheEnd(90, "Top Ten Scores!")) << pane().dump();
    for (size_t i = 0; i < chain.stops.size(); ++i) {
      SCOPED_TRACE("stop " + std::to_string(i));
      if (i > 0) {
        Start("f", "resumed.log");
        ASSERT_TRUE(pane().waitFor("Go on with the unfinished game", 6000)) << pane().dump();
        pane().keys("y");
        ASSERT_TRUE(TmuxPane::WaitUntil(
            [&] { return !pane().shows("Go on with the unfinished game"); }, 6000))
            << pane().dump();
        const std::vector<std::string> back = Settled(pane());
        if (Has(back, "Top Ten Scores!")) {
          pane().keys("Enter");
          Settled(pane());
        }
      }
      const int stop = chain.stops[i];
      const int pid = GamePid();
      ASSERT_GT(pid, 0);
      kill(pid, stop == kTorn ? SIGKILL : stop);
      ASSERT_GE(ExitCode(), stop == SIGHUP || stop == SIGTERM ? 0 : 128) << pane().dump();
      if (stop == kTorn) {
        Shell("cd " + Quote(dir_ + "/state/tolv") + " && f=$(ls *.run) && truncate -s -2 \"$f\"");
      }
    }
    Start("f", "resumed.log");
    ASSERT_TRUE(pane().waitFor("Go on with the unfinished game", 6000)) << pane().dump();
    pane().keys("y");
    ASSERT_TRUE(PlayToTheEnd()) << pane().dump();
    ASSERT_EQ(ExitCode(), 0) << pane().dump();
    const std::string table = ReadFile(dir_ + "/ZNTOLV.SCR");
    ASSERT_EQ(table.size(), 240u);
    // The player's entry and the PC's, each once.
    for (const std::string name : {"Zoe", "PC"}) {
      size_t entries = 0;
      for (size_t at = table.find(name); at != std::string::npos; at = table.find(name, at + 1))
        ++entries;
      EXPECT_EQ(entries, 1u) << name;
    }
    pane_.reset();
  }
}

// A state folder that fills up: a small file system of its own where the test may mount one
// (as root), else a file size limit on the game. Either way the game's writes to its journal
// fail past about 4 KB.
class FullStateFolder {
 public:
  explicit FullStateFolder(const std::string& dir) : dir_(dir) {
    Shell("mkdir -p " + Quote(dir));
    mounted_ = Shell("mount -t tmpfs -o size=4k,mode=0700 tmpfs " + Quote(dir) +
                     " 2>/dev/null && echo ok") == "ok\n";
  }
  ~FullStateFolder() {
    if (mounted_) Shell("umount " + Quote(dir_));
  }
  // What comes before the game's command in its shell.
  std::string limit() const { return mounted_ ? "" : "ulimit -f 8 && "; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// The disk fills up in mid-game: the journal keeps what it wrote, the run keeps its lock (a
// second start does not offer it, nor take its file), and the player is told once, at exit.
TEST_F(JournalInTmux, AFullDiskStopsTheJournalButTheRunKeepsItsLock) {
  const std::string state = dir_ + "/state";
  FullStateFolder full(state);
  const std::string env = "XDG_STATE_HOME=" + Quote(state) + " ";
  Run(full.limit() + env + Game() + " f 2>" + Quote(dir_ + "/err"));
  PlayToFirstTurn(pane(), {});
  if (HasFatalFailure()) return;
  const std::string runs = Quote(state + "/tolv") + "/*.run";
  const std::string run = Shell("ls " + runs + " 2>/dev/null");
  ASSERT_EQ(std::count(run.begin(), run.end(), '\n'), 1) << run;
  // The cursor moved about the board until the journal grows no more.
  std::string size = Shell("stat -c %s " + runs), last;
  for (int batch = 0; batch < 60 && (size != last || std::atoi(size.c_str()) < 3000); ++batch) {
    last = size;
    for (int k = 0; k < 8; ++k) pane().keys(batch % 2 ? "Left" : "Right");
    Settled(pane());
    size = Shell("stat -c %s " + runs);
  }
  EXPECT_GT(std::atoi(size.c_str()), 3000) << size;
  EXPECT_LE(std::atoi(size.c_str()), 4096) << size;

  TmuxPane second("sh -c " + Quote("cd " + Quote(dir_) + " && " + full.limit() + env + Game() +
                                   " f 2>/dev/null; sleep 30"));
  ASSERT_TRUE(TmuxPane::WaitUntil(
      [&] { return second.shows("Zentravox Software presents...") || second.shows("unfinished"); },
      6000))
      << second.dump();
  EXPECT_FALSE(second.shows("unfinished")) << second.dump();
  EXPECT_EQ(Shell("ls " + Quote(run.substr(0, run.size() - 1)) + " 2>&1"), run);
  kill(second.pidOf("tolv"), SIGKILL);

  ExitByEscYes(pane());
  ASSERT_EQ(ExitCode(), 0) << pane().dump();
  const std::string err = ReadFile(dir_ + "/err");
  // Finished: a recording named after its date and player.
  std::string recording = Shell("ls " + Quote(state + "/tolv") + "/*.journal");
  ASSERT_TRUE(recording.ends_with("-Ann-PC.journal\n")) << recording;
  recording.pop_back();
  EXPECT_EQ(err, "tolv: this run's journal " + run.substr(0, run.size() - 1) + " stopped at " +
                     size.substr(0, size.size() - 1) + " bytes (" +
                     (full.limit().empty() ? "No space left on device" : "File too large") +
                     "): it keeps the run up to there\n");
  // What it kept is a journal: it replays to its last record.
  EXPECT_EQ(Replay(recording, "kept.log"), "rc=0\n");
}

// Killed before a game began (at each title), or in a game of demo mode, the run is no game to
// go on with: the next start asks nothing and goes to the titles.
TEST_F(JournalInTmux, ARunKilledAtTheTitlesOrInDemoModeIsNotOffered) {
  for (const char* title : {"Zentravox Software presents...", "Dedicated to everyone", "Game  1"}) {
    SCOPED_TRACE(title);
    EmptyTheFolder();
    const bool demo = title == std::string("Game  1");
    Start(demo ? "d f" : "f");
    // The demo's titles take their time, longer on a loaded machine.
    ASSERT_TRUE(pane().waitFor(demo ? title : "Zentravox Software presents...", 30000))
        << pane().dump();
    if (demo) {
      // Well into the demo's game: a computer's turn begun.
      ASSERT_TRUE(pane().waitFor("turn", 30000)) << pane().dump();
    } else if (title != std::string("Zentravox Software presents...")) {
      ASSERT_TRUE(pane().waitRow(25, "AnyKey-Continue", 6000)) << pane().dump();
      pane().keys("Space");
      ASSERT_TRUE(pane().waitFor(title, 6000)) << pane().dump();
    }
    kill(GamePid(), SIGKILL);
    ASSERT_EQ(ExitCode(), 128 + SIGKILL);
    Start("f");
    ASSERT_TRUE(pane().waitFor("Zentravox Software presents...", 6000)) << pane().dump();
    EXPECT_FALSE(pane().shows("unfinished")) << pane().dump();
  }
}

// The asciicast's stream, fed to a terminal, ends on the screen the run stopped at.
TEST_F(JournalInTmux, ACastShowsTheRunsLastScreenInATerminal) {
  Start("f --record=run.journal");
  PlayToFirstTurn(pane(), {});
  if (HasFatalFailure()) return;
  pane().keys("Right");
  const std::vector<std::string> last = Settled(pane());
  kill(GamePid(), SIGKILL);
  ASSERT_EQ(ExitCode(), 128 + SIGKILL);
  ASSERT_EQ(Replay("run.journal", "rep.log"), "rc=0\n");
  // The output events' strings, decoded from the cast's JSON.
  std::ifstream cast(dir_ + "/run.cast");
  std::string line, stream;
  ASSERT_TRUE(std::getline(cast, line));
  EXPECT_NE(line.find("\"version\": 2, \"width\": 80, \"height\": 25"), std::string::npos) << line;
  while (std::getline(cast, line)) {
    const size_t o = line.find(", \"o\", \"");
    ASSERT_NE(o, std::string::npos) << line;
    for (size_t i = o + 8; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] != '\\') {
        stream += line[i];
        continue;
      }
      const char e = line[++i];
      if (e == 'u') {
        stream += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
        i += 4;
      } else {
        static const std::string kShort = "b\bf\fn\nr\rt\t";
        const size_t k = kShort.find(e);
        stream += k != std::string::npos && k % 2 == 0 ? kShort[k + 1] : e;
      }
    }
  }
  {
    std::ofstream out(dir_ + "/stream");
    out << stream;
  }
  // Squeezed: no pause longer than the limit, which the header names for players.
  Shell("cd " + Quote(dir_) + " && " + Quote(GameBinary()) +
        " --replay=run.journal --cast=short.cast --idle-limit=0.5");
  std::ifstream shorter(dir_ + "/short.cast");
  ASSERT_TRUE(std::getline(shorter, line));
  EXPECT_NE(line.find("\"idle_time_limit\": 0.5"), std::string::npos) << line;
  double before = 0;
  int events = 0;
  while (std::getline(shorter, line)) {
    const double t = std::atof(line.c_str() + 1);
    EXPECT_LE(t - before, 0.5005) << line;
    EXPECT_GE(t, before) << line;
    before = t;
    ++events;
  }
  EXPECT_GT(events, 10);
  // As a player shows it: the terminal adds nothing to what it is given (no CR to a line feed).
  Run("stty -opost; cat stream", "", 80, 25, "xterm-256color");
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().screen() == last; }, 4000)) << pane().dump();
}

// The cast of a run being played is the one its journal's replay writes, event for event; the
// finished run is a recording named after its date and players, listed by --recordings and
// replayed by its number there.
TEST_F(JournalInTmux, ACastWhilePlayingIsTheReplaysAndTheRecordingIsListed) {
  Start("f --cast=live.cast --record=run.journal");
  PlayToFirstTurn(pane(), {});
  if (HasFatalFailure()) return;
  pane().keys("Right");
  Settled(pane());
  ExitByEscYes(pane());
  ASSERT_EQ(ExitCode(), 0) << pane().dump();
  ASSERT_EQ(Replay("run.journal", "rep.log"), "rc=0\n");
  // The events after the header (whose start time differs).
  const auto events = [&](const std::string& file) {
    const std::string text = ReadFile(dir_ + "/" + file);
    return text.substr(std::min(text.size(), text.find('\n') + 1));
  };
  // The times of its events, each once: frames shown at one time may be drawn as one.
  const auto times = [&](const std::string& file) {
    std::stringstream in(events(file));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      const std::string t = line.substr(0, line.find(','));
      if (out.empty() || out.back() != t) out.push_back(t);
    }
    return out;
  };
  const std::vector<std::string> live = times("live.cast");
  EXPECT_GT(live.size(), 20u);
  EXPECT_TRUE(live == times("run.cast")) << "the cast while playing differs from the replay's";

  const std::string state = Quote(dir_ + "/state");
  const std::string names = Shell("ls " + state + "/tolv");
  EXPECT_TRUE(names.size() == 31 && names.substr(4, 1) == "-" &&
              names.ends_with("-Ann-PC.journal\n"))
      << names;
  const std::string list = Shell("XDG_STATE_HOME=" + state + " " + Game() + " --recordings");
  EXPECT_EQ(list.rfind("  1  20", 0), 0u) << list;
  EXPECT_TRUE(list.ends_with("  normal  finished    Ann 0, PC 0\n")) << list;
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 1) << list;
  EXPECT_EQ(Shell("cd " + Quote(dir_) + " && XDG_STATE_HOME=" + state + " " + Game() +
                  " --replay=1 --cast=one.cast 2>&1; echo rc=$?"),
            "rc=0\n");
  EXPECT_EQ(events("one.cast"), events("run.cast"));  // the same replay
  EXPECT_EQ(Shell("XDG_STATE_HOME=" + state + " " + Game() + " --replay=2 2>&1; echo rc=$?"),
            "tolv: cannot replay recording 2: tolv --recordings lists one, number 1\nrc=1\n");
}

// Watched in a terminal taller than the screen: a line below it says where the replay is, its
// speed and every key it takes, and the viewer's keys change the speed, pause, step, jump to
// the next turn and back, and stop it.
TEST_F(JournalInTmux, AReplayWatchedInTheTerminalTakesTheViewersKeys) {
  // Demo mode until the second round: turns of more than one seat.
  Start("d f --record=run.journal");
  ASSERT_TRUE(pane().waitFor("Round2\u2192", 30000)) << pane().dump();
  ExitByEscYes(pane());
  ASSERT_EQ(ExitCode(), 0) << pane().dump();

  Run(Game() + " --replay=run.journal", "", 80, 27);
  // The screen centred on rows 2 to 26, the line on row 27.
  ASSERT_TRUE(pane().waitRow(27, "Replay 0:0")) << pane().dump();
  EXPECT_TRUE(pane().rowHas(27, "  x1  Space pause, N/P turn, +/- Right/Left speed, Esc/Q stop"))
      << pane().dump();
  pane().keys("Right");
  EXPECT_TRUE(pane().waitRow(27, "  x2  ")) << pane().dump();
  pane().keys("+");
  EXPECT_TRUE(pane().waitRow(27, "  x4  ")) << pane().dump();
  pane().keys("Left");
  EXPECT_TRUE(pane().waitRow(27, "  x2  ")) << pane().dump();
  pane().keys("Space");
  EXPECT_TRUE(pane().waitRow(27,
                             " paused  Space play, S step, N/P turn, +/- Right/Left speed, "
                             "Esc/Q stop"))
      << pane().dump();
  const std::vector<std::string> paused = Settled(pane());
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(pane().screen(), paused);

  // Whose turn the screen's prompt names, or empty.
  const auto whoseTurn = [&] {
    for (const std::string& row : pane().screen()) {
      const size_t end = row.find("'s turn.");
      const size_t from = row.find("Press \u25c4\u2518 for ");
      if (end != std::string::npos && from != std::string::npos && from < end)
        return row.substr(from + 13, end - from - 13);
    }
    return std::string();
  };
  // The game's screen, without the line below it.
  const auto game = [&] {
    std::vector<std::string> rows = Settled(pane());
    rows.resize(std::min<size_t>(rows.size(), 26));
    return rows;
  };
  // N: the next turn's start, still paused; again: the one after (of another seat, or the same
  // one in the next round); P: back to the first, as it was.
  pane().keys("n");
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return !whoseTurn().empty(); }))
      << pane().dump() << "exit code: " << ReadFile(dir_ + "/code");
  const std::vector<std::string> first = game();
  pane().keys("n");
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return !whoseTurn().empty() && game() != first; }))
      << pane().dump();
  EXPECT_TRUE(pane().rowHas(27, " paused ")) << pane().dump();
  pane().keys("p");
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return game() == first; })) << pane().dump();
  // S: on to the next frame that changes, and paused there.
  const std::vector<std::string> before = Settled(pane());
  pane().keys("s");
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().screen() != before; })) << pane().dump();
  const std::vector<std::string> stepped = Settled(pane());
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(pane().screen(), stepped);
  EXPECT_TRUE(pane().rowHas(27, " paused ")) << pane().dump();
  pane().keys("Space");
  EXPECT_TRUE(pane().waitRow(27, "  x2  ")) << pane().dump();
  pane().keys("q");
  EXPECT_EQ(ExitCode(), 0) << pane().dump();
}

// A journal that is damaged, from another version, empty, not a file or unreadable is refused
// with one line, and left as it is.
TEST_F(JournalInTmux, DamagedJournalsAreRefusedAndLeftAsTheyAre) {
  RecordToTheFirstTurn("good.journal");
  if (HasFatalFailure()) return;
  const std::string good = ReadFile(dir_ + "/good.journal");
  ASSERT_GT(good.size(), 2000u);
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  };
  std::string flipped = good;
  flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x10);
  std::string newer = good, older = good;
  newer[6] = 9;
  older[6] = 1;
  write("flipped", flipped);
  write("newer", newer);
  write("older", older);
  write("empty", "");
  write("torn", good.substr(0, good.size() - 3));
  Shell("mkfifo " + Quote(dir_ + "/fifo"));
  write("unreadable", good);
  Shell("chmod 000 " + Quote(dir_ + "/unreadable"));
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"flipped", "damaged"},  // a check that does not match, or a record that cannot be
      {"newer", "it was written by a newer version of tolv (journal format 9, this one reads 2)"},
      {"older", "it was written by an older version of tolv (journal format 1, this one reads 2)"},
      {"empty", "it is empty"},
      {"fifo", "it is not a regular file"},
      {"unreadable", "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir_ + "/" + c.file;
    const std::string before =
        c.file == std::string("fifo") ? "" : Shell("cat " + Quote(path) + " 2>/dev/null | md5sum");
    // Root reads any file: the unreadable one is tried as nobody.
    const std::string as = c.file == std::string("unreadable")
                               ? "setpriv --reuid=nobody --regid=nogroup --clear-groups "
                               : "";
    if (!as.empty() && Shell("id -u").find("0") != 0) continue;
    const std::string out =
        Shell("cd " + Quote(dir_) + " && " + as + Quote(GameBinary()) + " --replay=" + Quote(path) +
              " --cast=/dev/null 2>&1; echo rc=$?");
    EXPECT_EQ(out.rfind("tolv: cannot replay " + path + ": ", 0), 0u) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_NE(out.find("\nrc=1\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    if (!before.empty()) {
      EXPECT_EQ(Shell("cat " + Quote(path) + " 2>/dev/null | md5sum"), before);
    }
  }
  // A torn last record is dropped: the rest replays.
  EXPECT_EQ(Replay("torn", "torn.log"), "rc=0\n");
  // A cast onto the journal being replayed, by its name or another link to it, would wipe it: a
  // cast is a new file.
  Shell("ln " + Quote(dir_ + "/good.journal") + " " + Quote(dir_ + "/link.journal"));
  for (const char* cast : {"good.journal", "./good.journal", "link.journal"}) {
    SCOPED_TRACE(cast);
    const std::string out = Shell("cd " + Quote(dir_) + " && " + Quote(GameBinary()) +
                                  " --replay=good.journal --cast=" + cast + " 2>&1; echo rc=$?");
    EXPECT_EQ(out, "tolv: cannot write " + std::string(cast) + ": File exists\nrc=1\n");
    EXPECT_EQ(ReadFile(dir_ + "/good.journal"), good);
  }
}

}  // namespace
}  // namespace tolv::e2e
