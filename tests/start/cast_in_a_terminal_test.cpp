// An asciicast as a player shows it: its output events, fed as they stand to a terminal model
// that has no tty to add anything (Debian's python3-pyte), show every cell of the replay's
// screen at each moment, not only at the end; and no pause between two events is longer than
// the idle limit.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "game/program.hpp"
#include "hosts/journal/journal_host.hpp"
#include "hosts/terminal/terminal_look.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "rules/state.hpp"
#include "start/journal_run.hpp"
#include "start/journal_seam.hpp"
#include "support/game_player.hpp"
#include "support/journal_bytes.hpp"

namespace tolv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";

// Reads a cast and prints, after the last event at or before each time (ms) given, the screen:
// a line per cell, "glyph fg bg" with colours as pyte holds them (hex, or "default").
constexpr const char* kScreens = R"(
import json, sys, pyte
cast = open(sys.argv[1], encoding='utf-8')
header = json.loads(cast.readline())
screen = pyte.Screen(header['width'], header['height'])
stream = pyte.ByteStream(screen)
times = [int(t) for t in sys.argv[2:]]
events = [json.loads(line) for line in cast]
def show():
    for row in range(screen.lines):
        for col in range(screen.columns):
            c = screen.buffer[row][col]
            print('%04x %s %s' % (ord(c.data[0]) if c.data else 32, c.fg, c.bg))
at = 0
for t in times:
    while at < len(events) and round(events[at][0] * 1000) <= t:
        stream.feed(events[at][2].encode('utf-8'))
        at += 1
    show()
)";

// A 256-colour index as the xterm palette holds it above the first 16: the cube, then greys.
std::string Hex256(int index) {
  int r, g, b;
  if (index >= 232) {
    r = g = b = 8 + 10 * (index - 232);
  } else {
    static constexpr int kLevel[] = {0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    r = kLevel[i / 36], g = kLevel[i / 6 % 6], b = kLevel[i % 6];
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x", r, g, b);
  return hex;
}

struct Shown {
  int64_t ms;
  std::vector<uint8_t> cells;
  bool mouse;
  int mouseRow, mouseCol;
  bool monochrome;
};

// Keeps every frame a replay shows, at the program's clock.
class FrameKeeper final : public Host {
 public:
  explicit FrameKeeper(JournalHost& journal) : journal_(journal) {}
  void present(const Frame& f) override {
    Shown s{journal_.clock(), std::vector<uint8_t>(f.cells, f.cells + 80 * 25 * 2),
            f.mouseVisible,   f.mouseRow,
            f.mouseCol,       f.monochrome};
    if (frames.empty() || frames.back().cells != s.cells || frames.back().mouse != s.mouse)
      frames.push_back(std::move(s));
  }
  void pump(InputSink&, int64_t, bool) override {}
  int64_t now() override { return journal_.clock(); }
  LocalTime localTime() override { return {}; }
  void speaker(unsigned) override {}
  void shutdown() override {}
  std::vector<Shown> frames;

 private:
  JournalHost& journal_;
};

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class CastInATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kPython, X_OK) != 0 ||
        !Output(std::string(kPython) + " -c 'import pyte' 2>&1").empty())
      GTEST_SKIP() << "python3-pyte is not installed (Debian package python3-pyte)";
    char templ[] = "/tmp/tolv-cast-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    std::ofstream(dir_ + "/screens.py") << kScreens;
    RecordAGame();
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // A whole game of two players against the PC, played by keys, as a journal on disk.
  void RecordAGame() {
    Scenario s{""};
    GamePlayer p{s, GamePlayer::Hands::Keys};
    p.names = {"Ann", "Boss"};
    p.againstPc = true;
    p.start();
    test::JournalBytes sink;
    JournalWriter writer(sink);
    JournalStart start;
    start.currentDir = "/home/ann";
    start.startedAt = 1799050000;
    writer.start(start);
    SetCurrentDirName(start.currentDir);
    JournalHost host(&s, &writer);
    JournalTopTenSeam seam(host);
    InstalledSeam installed(&seam);
    int code = -1;
    ThePc().host = &host;
    try {
      RunProgram();
    } catch (const ProgramExit& e) {
      code = e.code;
    } catch (const ScenarioStop&) {
    }
    host.finish(code, code == 0);
    ThePc().host = &s;
    ASSERT_EQ(code, 0) << s.dump();
    journal_ = dir_ + "/game.journal";
    std::ofstream(journal_, std::ios::binary)
        .write(reinterpret_cast<const char*>(sink.bytes.data()),
               static_cast<std::streamsize>(sink.bytes.size()));
  }

  JournalReader Reader() {
    JournalReader reader;
    std::string name, error;
    EXPECT_TRUE(OpenReplay(journal_, reader, name, error)) << error;
    return reader;
  }

  // The frames the journal's replay shows, with their times from its first clock reading.
  std::vector<Shown> ReplayedFrames() {
    JournalReader reader = Reader();
    int64_t first = 0;
    JournalReader all = reader;
    for (JournalRecord r; all.next(r);) {
      if (r.kind == JournalRecord::Now) {
        first = r.value;
        break;
      }
    }
    ThePc().host = nullptr;
    ResetPc(static_cast<Adapter>(reader.start().adapter));
    ResetAllState();
    SetProgramArgs(reader.start().args);
    JournalHost host(nullptr, nullptr);
    host.replay(&reader, journal_);
    FrameKeeper keeper(host);
    host.setDisplay(&keeper);
    JournalTopTenSeam seam(host);
    InstalledSeam installed(&seam);
    ThePc().host = &host;
    try {
      RunProgram();
    } catch (const HostStop&) {
    } catch (const ProgramExit&) {
    }
    ThePc().host = nullptr;
    for (Shown& f : keeper.frames) f.ms = std::max<int64_t>(0, f.ms - first);
    return keeper.frames;
  }

  std::string dir_, journal_;
};

TEST_F(CastInATerminal, ShowsEveryCellOfTheReplaysScreenAtEachMoment) {
  const std::string cast = dir_ + "/game.cast";
  {
    JournalReader reader = Reader();
    std::string error;
    ASSERT_TRUE(WriteCast(reader, journal_, cast, 0, error)) << error;
  }
  const std::vector<Shown> frames = ReplayedFrames();
  ASSERT_GT(frames.size(), 50u);
  // The cast's times: it holds at most a screen per sample of the run, each at its own time.
  std::vector<int64_t> events;
  {
    std::ifstream in(cast);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
      events.push_back(std::llround(std::atof(line.c_str() + 1) * 1000));
  }
  ASSERT_FALSE(events.empty());
  // Moments spread over the whole run, each the cast's last event at or before a frame shown,
  // up to the last frame.
  std::vector<std::pair<size_t, int64_t>> picked;  // a frame, and the moment looked at
  for (size_t k = 1; k <= 13; ++k) {
    const size_t i = k == 13 ? frames.size() - 1 : frames.size() * k / 13;
    auto after = std::upper_bound(events.begin(), events.end(), frames[i].ms);
    ASSERT_NE(after, events.begin());
    picked.emplace_back(i, *(after - 1));
  }
  std::string command = std::string(kPython) + " " + dir_ + "/screens.py " + cast;
  for (const auto& [i, moment] : picked) command += " " + std::to_string(moment);
  std::istringstream out(Output(command + " 2>&1"));

  for (const auto& [i, moment] : picked) {
    // The last frame shown at that moment is the one the terminal must show.
    size_t shown = i;
    while (shown > 0 && frames[shown].ms > moment) --shown;
    while (shown + 1 < frames.size() && frames[shown + 1].ms <= moment) ++shown;
    const Shown& f = frames[shown];
    SCOPED_TRACE("at " + std::to_string(f.ms) + " ms");
    int wrong = 0;
    std::string first;
    for (int cell = 0; cell < 80 * 25; ++cell) {
      std::string glyph, fg, bg;
      ASSERT_TRUE(out >> glyph >> fg >> bg) << "the model printed too little";
      const int row = cell / 80 + 1, col = cell % 80 + 1;
      if (f.mouse && row == f.mouseRow && col == f.mouseCol) continue;  // the pointer's cell
      const uint8_t ch = f.cells[2 * cell], attr = f.cells[2 * cell + 1];
      // A blinking cell may be in either phase.
      bool ok = false;
      for (const bool blinkOff : {false, true}) {
        if (blinkOff && !(attr & 0x80)) break;
        const CellLook look = LookOf(attr, f.monochrome, ColourMode::Palette256, blinkOff);
        const char32_t cp = look.blank ? U' ' : Cp437ToUnicode[ch];
        char want[16];
        std::snprintf(want, sizeof want, "%04x", static_cast<unsigned>(cp == 0 ? U' ' : cp));
        const bool inked = cp != U' ' && cp != 0xA0;
        const bool filled = cp == 0x2588;  // a full block shows no background
        ok = ok || (glyph == want &&
                    (!inked || fg == Hex256(TerminalColour(look.fg, ColourMode::Palette256))) &&
                    (filled || bg == Hex256(TerminalColour(look.bg, ColourMode::Palette256))));
      }
      if (!ok && wrong++ == 0)
        first = "row " + std::to_string(row) + " column " + std::to_string(col) + ": " + glyph +
                " " + fg + " " + bg;
    }
    EXPECT_EQ(wrong, 0) << "cells that differ, the first at " << first;
  }
}

// The longest pause between two events of a cast written with that limit (0: none).
double LongestPause(const std::string& journal, const std::string& cast, double limit) {
  JournalReader reader;
  std::string name, error;
  EXPECT_TRUE(OpenReplay(journal, reader, name, error)) << error;
  EXPECT_TRUE(WriteCast(reader, journal, cast, limit, error)) << error;
  std::ifstream in(cast);
  std::string line;
  EXPECT_TRUE(std::getline(in, line));
  double before = 0, longest = 0;
  while (std::getline(in, line)) {
    const double t = std::atof(line.c_str() + 1);
    EXPECT_GE(t, before) << line;
    longest = std::max(longest, t - before);
    before = t;
  }
  return longest;
}

TEST_F(CastInATerminal, NoPauseIsLongerThanTheIdleLimit) {
  ASSERT_GT(LongestPause(journal_, dir_ + "/whole.cast", 0), 0.5);
  for (const double limit : {0.1, 0.25, 0.5}) {
    SCOPED_TRACE(limit);
    EXPECT_LE(LongestPause(journal_, dir_ + "/" + std::to_string(limit) + ".cast", limit),
              limit + 0.0005);
  }
}

}  // namespace
}  // namespace tolv
